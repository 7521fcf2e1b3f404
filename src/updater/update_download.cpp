#include "updater/update_control.h"

#include "service/reply_body.h"
#include "service/uuid_check.h"
#include "updater/update_files.h"
#include "updater/updater_common.h"
#include "updater/updater_config.h"

#include <QCoreApplication>
#include <QFile>
#include <QFileInfo>
#include <QNetworkReply>
#include <QProcess>
#include <QSaveFile>
#include <QSettings>

#include <memory>
#include <unistd.h>

namespace {

constexpr int artifactTimeoutMs = 60000;
constexpr qint64 readBufferBytes = 4 * 1048576;
constexpr double megabyte = 1048576.0;

// One transfer, shared by the reply's two slots.
struct Transfer {
    explicit Transfer(const QString& path) : file(path), path(path) {}
    QSaveFile file;
    qint64 received = 0;
    bool cut = false;  // aborted here: too long or a short write
    TovraUpdates::Release release;
    QString path;
    std::function<void()> done;
};

QString megabytes(qint64 bytes)
{
    return QString::number(static_cast<double>(bytes) / megabyte, 'g', -1);
}

}  // namespace

void UpdateControl::download(const TovraUpdates::Release& artifact, const QString& path, std::function<void()> done)
{
    auto transfer = std::make_shared<Transfer>(path);
    transfer->release = artifact;
    transfer->done = std::move(done);
    if (!transfer->file.open(QIODevice::WriteOnly)) {
        stop(transfer->file.errorString());
        return;
    }
    QUrl url = artifact.url;
    if (const int port = updaterConfig().releasePort; port > 0)
        url.setPort(port);
    QNetworkRequest request(url);
    request.setAttribute(QNetworkRequest::RedirectPolicyAttribute, QNetworkRequest::SameOriginRedirectPolicy);
    request.setTransferTimeout(artifactTimeoutMs);
    QNetworkReply* reply = network.get(request);
    // The network side waits for the disk instead of holding what it got ahead of it.
    reply->setReadBufferSize(readBufferBytes);

    // Every chunk goes to disk at once; one byte past the signed size ends the transfer.
    const auto consume = [this, transfer, reply] {
        if (transfer->cut)
            return;
        const QByteArray chunk = replyBody(reply);
        if (chunk.isEmpty())
            return;
        transfer->received += chunk.size();
        if (transfer->received > transfer->release.size || transfer->file.write(chunk) != chunk.size()) {
            transfer->cut = true;
            reply->abort();
            return;
        }
        status = QStringLiteral("Tovra %1 · %2 / %3 MB")
                     .arg(release.version, megabytes(transfer->received), megabytes(transfer->release.size));
        refresh();
    };
    connect(reply, &QNetworkReply::readyRead, this, consume);
    connect(reply, &QNetworkReply::finished, this, [this, transfer, reply, consume] {
        consume();
        reply->deleteLater();
        const int code = reply->attribute(QNetworkRequest::HttpStatusCodeAttribute).toInt();
        if (transfer->cut || reply->error() != QNetworkReply::NoError || code != 200
            || transfer->received != transfer->release.size || !transfer->file.commit()) {
            transfer->file.cancelWriting();
            stop(said("更新下载未完成，请重新检查。", "The download did not finish. Check again to retry.", "更新下載未完成，請重新檢查。"));
            return;
        }
        if (QString failure = TovraUpdates::verifyFile(transfer->path, transfer->release); !failure.isEmpty()) {
            QFile::remove(transfer->path);
            stop(failure);
            return;
        }
        transfer->done();
    });
}

void UpdateControl::payloadDownloaded()
{
    if (release.kind != QLatin1String("deb")) {
        becomeReady();
        return;
    }
    // The package of the running version goes along, so the helper can put it back.
    TovraUpdates::Release rollback;
    const QString failure = TovraUpdates::select(release.manifest, TovraUpdates::trustedKey(), TovraUpdates::platform(),
                                                 QCoreApplication::applicationVersion(), release.sequence, rollback, false);
    if (!failure.isEmpty() || rollback.version.isEmpty()) {
        stop(QStringLiteral("发布渠道缺少当前版本的恢复安装包。"));
        return;
    }
    download(rollback, taskDirectory + QStringLiteral("/rollback.deb"), [this] { rollbackDownloaded(); });
}

void UpdateControl::rollbackDownloaded()
{
    if (!QFile::copy(taskDirectory + QStringLiteral("/payload"), taskDirectory + QStringLiteral("/payload.deb"))) {
        stop(QStringLiteral("无法准备 Debian 安装文件。"));
        return;
    }
    becomeReady();
}

void UpdateControl::becomeReady()
{
    checking = false;
    ready = true;
    status = said("更新已通过签名校验。退出时安装，或立即重启。", "The update signature is verified. Install on exit or restart now.",
                  "更新已通過簽名驗證。結束時安裝，或立即重新啟動。", QStringLiteral("Tovra %1\n%2\n").arg(release.version, release.notes));
    refresh();
}

void UpdateControl::install()
{
    if (!ready || installing)
        return;
    installing = true;
    const QString root = TovraUpdates::installedRoot();
    if (release.kind != QLatin1String("deb")
        && ::access(QFile::encodeName(QFileInfo(root).absolutePath()).constData(), W_OK) != 0) {
        failInstall(said("请先把 Tovra 安装到可写入的应用目录，再重启更新。",
                         "Install Tovra in a writable applications folder, then retry the update.",
                         "請先把 Tovra 安裝至可寫入的應用程式目錄，再重新啟動更新。"));
        return;
    }
    if (release.kind == QLatin1String("bundle")
        && TovraUpdates::readJson(QStringLiteral("/usr/share/tovra-terminal/tovra-install.json")).value(QLatin1String("application"))
            != QJsonValue(QStringLiteral("com.corvellanthemis.tovra"))) {
        failInstall(QStringLiteral("请先将新版 Tovra 安装到可写入的应用目录。"));
        return;
    }
    const QString token = newUuid().remove(u'-');
    QJsonObject task{{QStringLiteral("root"), root},
                     {QStringLiteral("backup"), TovraUpdates::backupPath(root, token)},
                     {QStringLiteral("current"), QCoreApplication::applicationVersion()},
                     {QStringLiteral("platform"), TovraUpdates::platform()},
                     {QStringLiteral("kind"), release.kind},
                     {QStringLiteral("token"), token},
                     {QStringLiteral("sequence"), release.sequence},
                     {QStringLiteral("manifest"), release.manifest},
                     {QStringLiteral("parentPid"), QCoreApplication::applicationPid()}};
    const QString profile = qApp->property("tovraQaProfile").toString();
    if (!profile.isEmpty())
        task.insert(QStringLiteral("qaProfile"), profile);
    const QString taskPath = taskDirectory + QStringLiteral("/task.json");
    if (QString failure = TovraUpdates::writeJson(taskPath, task); !failure.isEmpty()) {
        failInstall(failure);
        return;
    }
    QString program;
    if (QString failure = placeHelper(root); !failure.isEmpty()) {
        failInstall(failure);
        return;
    }
    program = release.kind == QLatin1String("bundle") ? TovraUpdates::executableIn(taskDirectory + QStringLiteral("/helper"))
                                                      : taskDirectory + QStringLiteral("/helper");
    if (!QProcess::startDetached(program, {QStringLiteral("--tovra-update-helper"), taskPath})) {
        failInstall(QStringLiteral("无法启动更新助手。"));
        return;
    }
    QSettings().setValue(QStringLiteral("updates/pendingTask"), taskPath);
    ready = false;
    QCoreApplication::quit();
}

QString UpdateControl::placeHelper(const QString& root)
{
    const QString helper = taskDirectory + QStringLiteral("/helper");
    if (release.kind == QLatin1String("bundle"))
        return TovraUpdates::copyTree(root, helper);
    const QString source = release.kind == QLatin1String("appimage") ? root : QCoreApplication::applicationFilePath();
    return QFile::copy(source, helper) ? QString() : QStringLiteral("无法准备更新助手。");
}

void UpdateControl::failInstall(const QString& text)
{
    installing = false;
    checking = false;
    status = text;
    refresh();
}
