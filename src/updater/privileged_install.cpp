/*
 * Carries out the administrator's step of an update task, either installing the new release or
 * putting back the one it replaced. Both directions stage the package the same way: copy it into a
 * private temporary directory, check the copy, then install that copy. An install leaves a record
 * of the replaced version, its digest and its size, tied to the task's token; a restore works from
 * that record and removes it once it succeeds. Failures come back as a non-empty text, and the
 * first one ends the step.
 */
#include "updater/privileged_install.h"

#include "updater/update_files.h"
#include "updater/updater_config.h"
#include "updater/updater_core.h"

#include <QCryptographicHash>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QJsonObject>
#include <QTemporaryDir>

#include <algorithm>
#include <cerrno>
#include <sys/stat.h>
#include <unistd.h>

namespace TovraUpdates {

namespace {

const QString changedInstall = QStringLiteral("系统已安装版本发生变化，请重新检查更新。");
constexpr qint64 copyChunk = 1 << 20;

// A directory that only this user can change, created when missing.
bool privateDirectory(const QString& path)
{
    // An existing directory is accepted by mkdir() but still has to pass the checks below. lstat()
    // does not follow links, so a link to a directory fails, as does another owner. Mode 0755
    // passes, while 0775 fails because the group could write.
    const QByteArray name = QFile::encodeName(path);
    if (::mkdir(name.constData(), S_IRWXU) != 0 && errno != EEXIST)
        return false;
    struct stat info{};
    return ::lstat(name.constData(), &info) == 0 && S_ISDIR(info.st_mode) && info.st_uid == ::geteuid()
        && (info.st_mode & (S_IWGRP | S_IWOTH)) == 0;
}

// The package file taken out of the user's reach: copied into a directory of the
// administrator's own, then checked and installed from there.
class Staging {
public:
    // Copies `source` (a regular file, not a link) reading no byte past the release's size,
    // then checks the copy's digest and package identity against the release.
    QString take(const QString& source, const Release& release)
    {
        if (!directory.isValid())
            return QStringLiteral("无法准备 Debian 安装文件。");
        // From here on the file is read through this one descriptor, so replacing the path
        // meanwhile does not change what is copied.
        const int descriptor = openRegular(source, false);
        if (descriptor < 0)
            return QStringLiteral("更新文件不是普通文件。");
        QFile input;
        // QFile closes the descriptor only once it has opened it, so the failure branch closes it
        // by hand.
        if (!input.open(descriptor, QIODevice::ReadOnly, QFileDevice::AutoCloseHandle)) {
            ::close(descriptor);
            return QStringLiteral("无法准备 Debian 安装文件。");
        }
        QFile output(copy());
        if (!output.open(QIODevice::WriteOnly | QIODevice::NewOnly))
            return QStringLiteral("无法准备 Debian 安装文件。");
        QCryptographicHash hash(QCryptographicHash::Sha256);
        qint64 total = 0;
        for (;;) {
            // Asks for up to one byte more than is due, so that a longer file shows itself. With a
            // size of 1500000 the first read takes 1048576 bytes and the second asks for 451425: a
            // correct file yields 451424 and then nothing, a longer one brings the total to
            // 1500001 and is refused. A read error also ends the loop, and a copy cut short by it
            // fails the size check after it.
            const QByteArray chunk = input.read(std::min(copyChunk, release.size + 1 - total));
            if (chunk.isEmpty())
                break;
            total += chunk.size();
            if (total > release.size)
                return QStringLiteral("更新文件大小不匹配。");
            hash.addData(chunk);
            if (output.write(chunk) != chunk.size())
                return QStringLiteral("无法准备 Debian 安装文件。");
        }
        if (total != release.size)
            return QStringLiteral("更新文件大小不匹配。");
        if (QString::fromLatin1(hash.result().toHex()) != release.sha256)
            return QStringLiteral("更新文件校验失败，请重新下载。");
        // Writes are buffered, so a full disk may show only here. The data must be in the file
        // before debIdentity() has another process read it by name.
        if (!output.flush())
            return QStringLiteral("无法准备 Debian 安装文件。");
        output.close();
        return debIdentity(copy(), release.version);
    }

    // Call it only after take() has returned an empty text, as it installs whatever the copy
    // holds.
    QString install()
    {
        // The package tools' own unprivileged reader must see the checked copy; nobody may change it.
        QFile::setPermissions(copy(), QFileDevice::ReadOwner | QFileDevice::WriteOwner | QFileDevice::ReadGroup
                                          | QFileDevice::ReadOther);
        // QTemporaryDir creates its directory for the owner alone, so the copy can be reached by
        // others only from this point, after its checks.
        QFile::setPermissions(directory.path(), QFileDevice::ReadOwner | QFileDevice::WriteOwner | QFileDevice::ExeOwner
                                                    | QFileDevice::ReadGroup | QFileDevice::ExeGroup
                                                    | QFileDevice::ReadOther | QFileDevice::ExeOther);
        const UpdaterConfig& config = updaterConfig();
        // A restore goes from a newer version to an older one, which apt-get refuses under --yes
        // unless downgrades are allowed.
        return command(config.tools.aptGet,
                       {QStringLiteral("install"), QStringLiteral("--yes"), QStringLiteral("--allow-downgrades"), copy()},
                       config.waits.toolMs);
    }

private:
    QString copy() const { return directory.path() + QStringLiteral("/tovra-terminal.deb"); }

    // The directory and the copy are deleted with this object, so it has to outlive the apt-get
    // run; command() waits for that run.
    QTemporaryDir directory{QDir::tempPath() + QStringLiteral("/tovra-package-XXXXXX")};
};

QString install(const QJsonObject& task, const QString& taskDirectory, const QString& record)
{
    const QString installed = installedDebVersion();
    // An empty version is refused separately, as it would otherwise equal a task that names no
    // current version.
    if (installed.isEmpty() || installed != task.value(QLatin1String("current")).toString())
        return changedInstall;
    // Chosen as the install helper chose it, by the same code, against the installed version:
    // nothing older, nothing unsigned.
    Release chosen;
    Release previous;
    const QJsonObject manifest = task.value(QLatin1String("manifest")).toObject();
    const qint64 sequence = task.value(QLatin1String("sequence")).toInteger(0);
    if (QString failure = select(manifest, trustedKey(), debPlatform, installed, sequence, chosen, true); !failure.isEmpty())
        return failure;
    if (chosen.version.isEmpty())
        return invalidTask;
    // Runs second because it takes the sequence of the release chosen above. It looks for the
    // package to return to, and without one nothing is installed.
    if (QString failure = select(manifest, trustedKey(), debPlatform, installed, chosen.sequence, previous, false);
        !failure.isEmpty())
        return failure;
    if (previous.version.isEmpty())
        return QStringLiteral("发布渠道缺少当前版本的恢复安装包。");

    Staging staging;
    if (QString failure = staging.take(taskDirectory + QStringLiteral("/payload.deb"), chosen); !failure.isEmpty())
        return failure;
    const QJsonObject kept{{QStringLiteral("token"), task.value(QLatin1String("token")).toString()},
                           {QStringLiteral("previous"), previous.version},
                           {QStringLiteral("version"), chosen.version},
                           {QStringLiteral("sha256"), previous.sha256},
                           {QStringLiteral("size"), previous.size}};
    // Written before the package is replaced, so that an install that fails halfway can still be
    // undone. Digest and size come from the manifest, which lets restore() check rollback.deb
    // against them.
    if (!writeJson(record, kept).isEmpty())
        return recordFailed;
    return staging.install();
}

QString restore(const QJsonObject& task, const QString& taskDirectory, const QString& record)
{
    const QJsonObject kept = readJson(record);
    const QString token = task.value(QLatin1String("token")).toString();
    // Without the empty check, a task and a record that both lack a token would match.
    if (token.isEmpty() || kept.value(QLatin1String("token")).toString() != token)
        return QStringLiteral("没有此更新替换前的版本记录，未恢复。");
    Release previous;
    previous.version = kept.value(QLatin1String("previous")).toString();
    previous.sha256 = kept.value(QLatin1String("sha256")).toString();
    previous.size = kept.value(QLatin1String("size")).toInteger(0);
    // Only back from this task's own replacement, and from nothing newer.
    const QString installed = installedDebVersion();
    // After 1.4 was replaced by 1.5, a restore goes ahead with 1.4, 1.5 or no version reported as
    // installed, the last covering an interrupted install; 1.6 is refused.
    if (!installed.isEmpty() && installed != previous.version
        && installed != kept.value(QLatin1String("version")).toString())
        return changedInstall;

    Staging staging;
    if (QString failure = staging.take(taskDirectory + QStringLiteral("/rollback.deb"), previous); !failure.isEmpty())
        return failure;
    // The record stays when this fails, so the same task can try its restore again.
    const QString failure = staging.install();
    // One restore per replacement.
    if (failure.isEmpty())
        QFile::remove(record);
    return failure;
}

}  // namespace

QString runPrivilegedStep(DebStep step, const QString& taskPath)
{
    if (!QDir::isAbsolutePath(taskPath))
        return invalidTask;
    const QString record = updaterConfig().tools.restoreRecord;
    // Checked before either direction reads or writes the record, since restore() takes the
    // expected digest from it.
    if (!privateDirectory(QFileInfo(record).absolutePath()))
        return recordFailed;
    const QJsonObject task = readJson(taskPath);
    if (task.isEmpty())
        return invalidTask;
    const QString taskDirectory = QFileInfo(taskPath).absolutePath();
    return step == DebStep::Install ? install(task, taskDirectory, record) : restore(task, taskDirectory, record);
}

int privilegedStepMs()
{
    const UpdaterWaits& waits = updaterConfig().waits;
    // Covers the longest path of either direction: one query for the installed version, one for
    // the package's identity, then one apt-get run with its start and kill bounds. A further tool
    // call in the step needs its bound added here, or installDeb() may stop waiting too early.
    return 2 * waits.queryMs + waits.toolStartMs + waits.toolMs + waits.toolKillMs;
}

}  // namespace TovraUpdates
