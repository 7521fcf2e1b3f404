#include "updater/update_control.h"

#include "market/language_text.h"
#include "service/reply_body.h"
#include "service/service_config.h"
#include "service/uuid_check.h"
#include "ui/dialogs/dialog_keys.h"
#include "ui/look/desktop_labels.h"
#include "updater/update_files.h"
#include "updater/updater_common.h"
#include "updater/updater_config.h"

#include <QCheckBox>
#include <QCoreApplication>
#include <QDialog>
#include <QDir>
#include <QGuiApplication>
#include <QJsonDocument>
#include <QLabel>
#include <QNetworkReply>
#include <QSettings>
#include <QVBoxLayout>

namespace {

constexpr qint64 maxManifestBytes = 1048576;
constexpr int manifestTimeoutMs = 20000;

bool automatic()
{
    return QSettings().value(QStringLiteral("updates/automatic"), true).toBool();
}

QString idleLabel()
{
    return updateText("检查更新", "Check for updates", "檢查更新");
}

}  // namespace

UpdateControl::UpdateControl(QWidget* parent) : ElidingButton(QString(), parent)
{
    setObjectName(QStringLiteral("tovraUpdate"));
    setText(idleLabel());
    connect(this, &QPushButton::clicked, this, &UpdateControl::popup);
    connect(qApp, &QCoreApplication::aboutToQuit, this, [this] {
        if (ready && !installing && automatic())
            install();
    });
    connect(&timer, &QTimer::timeout, this, [this] {
        if (automatic())
            check();
    });
    if (auto* gui = qobject_cast<QGuiApplication*>(QCoreApplication::instance())) {
        connect(gui, &QGuiApplication::applicationStateChanged, this, [this](Qt::ApplicationState state) {
            if (state == Qt::ApplicationActive && lastCheck.isValid() && lastCheck.elapsed() > updaterConfig().waits.activationGapMs && automatic())
                check();
        });
    }
    timer.setInterval(updaterConfig().waits.checkIntervalMs);
    timer.start();
    if (automatic()) {
        QTimer::singleShot(updaterConfig().waits.startupCheckMs, Qt::CoarseTimer, this, [this] {
            if (automatic() && !lastCheck.isValid())
                check();
        });
    }
    const QJsonObject last = TovraUpdates::readJson(cacheDir() + QStringLiteral("/last-result.json"));
    if (last.value(QLatin1String("state")) == QJsonValue(QStringLiteral("failed")))
        status = last.value(QLatin1String("detail")).toString();
}

QString UpdateControl::said(const char* simplified, const char* english, const char* traditional, const QString& lead)
{
    statusForms = {lead + QString::fromUtf8(simplified), lead + QString::fromUtf8(traditional), lead + QString::fromUtf8(english)};
    return pickLanguage(desktopLanguage(), statusForms.at(0), statusForms.at(1), statusForms.at(2));
}

void UpdateControl::refresh()
{
    // A status of the control's own follows the language; any other text (a service's or the
    // system's message, the download's progress) stays as written.
    if (statusForms.size() == 3 && statusForms.contains(status))
        status = pickLanguage(desktopLanguage(), statusForms.at(0), statusForms.at(1), statusForms.at(2));
    if (statusLabel) {
        QWidget* dialog = statusLabel->parentWidget();
        dialog->setWindowTitle(updateText("Tovra 更新", "Tovra updates", "Tovra 更新"));
        if (auto* automaticBox = dialog->findChild<QCheckBox*>()) {
            automaticBox->setText(
                updateText("自动下载更新并在退出时安装", "Automatically download and install updates on exit", "自動下載更新並於結束時安裝"));
        }
        statusLabel->setText(status);
    }
    if (ready)
        setText(updateText("重启更新", "Restart to update", "重新啟動更新"));
    else if (checking)
        setText(updateText("正在更新…", "Checking updates…", "正在更新…"));
    else
        setText(idleLabel());
    if (actionButton) {
        actionButton->setEnabled(!checking && !installing);
        actionButton->setText(ready ? updateText("重启并安装", "Restart and install", "重新啟動並安裝")
                                    : updateText("立即检查", "Check now", "立即檢查"));
    }
}

void UpdateControl::popup()
{
    auto* dialog = new QDialog(window());
    dialog->setAttribute(Qt::WA_DeleteOnClose);
    // Its texts are set by refresh, below and on every language switch.
    auto* layout = new QVBoxLayout(dialog);
    layout->setContentsMargins(20, 20, 20, 20);
    layout->addWidget(new QLabel(QStringLiteral("Tovra ") + QCoreApplication::applicationVersion(), dialog));
    auto* automaticBox = new QCheckBox(dialog);
    automaticBox->setChecked(automatic());
    layout->addWidget(automaticBox);
    // The status may carry release notes and file system messages: shown as plain text.
    auto* label = new QLabel(dialog);
    label->setTextFormat(Qt::PlainText);
    label->setWordWrap(true);
    label->setMinimumWidth(340);
    layout->addWidget(label);
    auto* button = new QPushButton(dialog);
    // Its action restarts the program or reaches the release channel, and the dialog has
    // nothing to fill in that a Return would be meant for.
    deliberateOnly(button);
    layout->addWidget(button);
    statusLabel = label;
    actionButton = button;
    connect(automaticBox, &QCheckBox::toggled, this, [this](bool on) {
        QSettings().setValue(QStringLiteral("updates/automatic"), on);
        if (on)
            check();
    });
    connect(button, &QPushButton::clicked, this, [this] {
        if (ready)
            install();
        else
            check();
    });
    refresh();
    dialog->show();
}

void UpdateControl::check()
{
    if (checking || installing || ready)
        return;
    checking = true;
    lastCheck.start();
    timer.start();
    status = said("正在连接 Tovra 发布渠道…", "Connecting to the Tovra release channel…", "正在連接 Tovra 發佈渠道…");
    refresh();

    QNetworkRequest request(QUrl(tovraOrigin() + QStringLiteral("/desktop/stable.json")));
    request.setAttribute(QNetworkRequest::CacheLoadControlAttribute, QNetworkRequest::AlwaysNetwork);
    request.setAttribute(QNetworkRequest::CacheSaveControlAttribute, false);
    request.setAttribute(QNetworkRequest::RedirectPolicyAttribute, QNetworkRequest::SameOriginRedirectPolicy);
    request.setTransferTimeout(manifestTimeoutMs);
    QNetworkReply* reply = network.get(request);
    // Cut off during the transfer, not after it.
    connect(reply, &QNetworkReply::readyRead, this, [reply] {
        if (reply->bytesAvailable() > maxManifestBytes)
            reply->abort();
    });
    connect(reply, &QNetworkReply::finished, this, [this, reply] { finishCheck(reply); });
}

void UpdateControl::finishCheck(QNetworkReply* reply)
{
    const QByteArray body = replyBody(reply);
    const int code = reply->attribute(QNetworkRequest::HttpStatusCodeAttribute).toInt();
    const bool failed = reply->error() != QNetworkReply::NoError;
    reply->deleteLater();
    if (failed || code != 200 || body.size() > maxManifestBytes) {
        stop(said("暂时无法获取更新，请稍后重试。", "Unable to check for updates. Try again later.", "暫時無法取得更新，請稍後重試。"));
        return;
    }
    const QJsonObject manifest = QJsonDocument::fromJson(body).object();
    QSettings settings;
    const qint64 stored = settings.value(QStringLiteral("updates/sequence"), 0).toLongLong();
    TovraUpdates::Release chosen;
    const QString failure = TovraUpdates::select(manifest, TovraUpdates::trustedKey(), TovraUpdates::platform(),
                                                 QCoreApplication::applicationVersion(), stored, chosen, true);
    if (!failure.isEmpty()) {
        stop(failure);
        return;
    }
    settings.setValue(QStringLiteral("updates/sequence"), chosen.sequence);
    if (chosen.version.isEmpty()) {
        stop(said("当前已是最新版本。", "You have the latest version.", "目前已是最新版本。"));
        return;
    }
    release = chosen;
    taskDirectory = cacheDir() + u'/' + newUuid();
    QDir().mkpath(taskDirectory);
    download(release, taskDirectory + QStringLiteral("/payload"), [this] { payloadDownloaded(); });
}

void UpdateControl::stop(const QString& text)
{
    checking = false;
    status = text;
    refresh();
}
