/*
 * Carries out one handed-over update as a transaction that can go back. Transaction::run checks
 * the task against the signed manifest, takes a lock for the installation, prepares the files and
 * waits for the calling application to end. It then swaps the AppImage or installs the package and
 * starts the new version under a health check, whose failure brings the previous version back.
 * Progress goes to transaction.json and the outcome to result.json, both beside the task file. The
 * installed program stays unchanged until the "replacing" state has been saved.
 */
#include "updater/updater_install.h"

#include "updater/debian_packages.h"
#include "updater/update_files.h"
#include "updater/updater_config.h"
#include "updater/updater_core.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QJsonObject>
#include <QLockFile>
#include <QProcess>
#include <QRegularExpression>
#include <QThread>

#include <cerrno>
#include <chrono>
#include <csignal>
#include <limits>
#include <unistd.h>

namespace TovraUpdates {

namespace {

// exists() follows links and is false for a dangling one, yet such a link still occupies the name.
bool present(const QString& path)
{
    const QFileInfo info(path);
    return info.exists() || info.isSymLink();
}

// A second name for the file at `from`, made without ever leaving `from` missing: a hard link
// where the file system has them, a copy otherwise. Fails when `to` exists.
bool keepAs(const QString& from, const QString& to)
{
    if (::link(QFile::encodeName(from).constData(), QFile::encodeName(to).constData()) == 0)
        return true;
    // errno is read at once, before another call can change it. An existing `to` is never
    // overwritten, as it may be a backup.
    if (errno == EEXIST || present(to))
        return false;
    return QFile::copy(from, to);
}

// Puts `from` in the place of `to` in one step: `to` always names a whole file.
bool replace(const QString& from, const QString& to)
{
    // rename is atomic only within one file system, which is why the staged and backup files lie
    // beside the root.
    return ::rename(QFile::encodeName(from).constData(), QFile::encodeName(to).constData()) == 0;
}

// Time since the watch was made, by the helper's clock (the configured one, else the
// system's steady clock).
class Stopwatch {
public:
    Stopwatch() : start(now()) {}
    qint64 elapsed() const { return now() - start; }

private:
    static qint64 now()
    {
        if (const auto& clock = updaterConfig().clockMs)
            return clock();
        return std::chrono::duration_cast<std::chrono::milliseconds>(std::chrono::steady_clock::now().time_since_epoch())
            .count();
    }
    const qint64 start;
};

// Serves a single run: run() fills the fields from the task file and the later steps rely on them,
// so no step may be called on its own.
class Transaction {
public:
    explicit Transaction(const QString& taskPath) : taskPath(taskPath) {}

    QString run();

private:
    QString fail(const QString& detail);
    QString recordState(const QString& state);
    void reached(const QString& point);
    QString prepareDeb();
    QString prepareAppImage();
    QString waitForParent();
    QString replaceDeb();
    QString restoreDeb();
    QString healthCheck();
    QString restoreAfterHealth();
    void startPrevious();
    QString path(const char* name) const { return taskDirectory + u'/' + QLatin1String(name); }

    const QString taskPath;
    QString taskDirectory;
    // Kept whole, because later steps still read the parent's process id, the backup path and the
    // token from it.
    QJsonObject task;
    QString root, platform, kind, current, qaProfile, token;
    QStringList relaunch;
    // Its version is empty until the first select succeeds, so an early failure records an empty
    // version.
    Release chosen;
    Release installed;  // the release of the current version, from the same manifest
};

// Returns the text it recorded, so that a caller can record and leave in one statement.
QString Transaction::fail(const QString& detail)
{
    writeJson(path("result.json"),
              {{QStringLiteral("state"), QStringLiteral("failed")}, {QStringLiteral("detail"), detail},
               {QStringLiteral("version"), chosen.version}});
    return detail;
}

// Before the swap an error here stops the update. Afterwards callers ignore it, since going on or
// going back matters more than the record. The hook runs in both cases.
QString Transaction::recordState(const QString& state)
{
    const QString error = writeJson(path("transaction.json"),
                                    {{QStringLiteral("state"), state},
                                     {QStringLiteral("root"), root},
                                     {QStringLiteral("version"), chosen.version},
                                     {QStringLiteral("previous"), current},
                                     {QStringLiteral("backup"), task.value(QLatin1String("backup"))}});
    reached(state);
    return error;
}

// Tests stop the helper here to end it at exactly this point; the program passes straight on.
void Transaction::reached(const QString& point)
{
    if (const auto& hook = updaterConfig().stepReached)
        hook(point);
}

QString Transaction::run()
{
    task = readJson(taskPath);
    taskDirectory = QFileInfo(taskPath).absolutePath();
    root = task.value(QLatin1String("root")).toString();
    platform = task.value(QLatin1String("platform")).toString();
    kind = task.value(QLatin1String("kind")).toString();
    current = task.value(QLatin1String("current")).toString();
    qaProfile = task.value(QLatin1String("qaProfile")).toString();
    token = task.value(QLatin1String("token")).toString();
    if (!qaProfile.isEmpty())
        relaunch = {QStringLiteral("--tovra-qa-profile"), qaProfile};

    const QJsonObject manifest = task.value(QLatin1String("manifest")).toObject();
    const qint64 sequence = task.value(QLatin1String("sequence")).toInteger(0);
    // The choice is made again from the signed manifest; the version and digest to install are not
    // taken from the task's own members.
    if (QString failure = select(manifest, trustedKey(), platform, current, sequence, chosen, true); !failure.isEmpty())
        return fail(failure);
    // An empty version means that nothing newer than `current` qualifies. A link as root is
    // refused because rename would replace the link and not the program it points to.
    if (chosen.version.isEmpty() || chosen.kind != kind || QDir::isRelativePath(root) || QFileInfo(root).isSymLink()
        || (!qaProfile.isEmpty() && QDir::isRelativePath(qaProfile)))
        return fail(invalidTask);
    const bool appImage = platform == appImagePlatform && kind == QLatin1String("appimage");
    if (!appImage && !(platform == debPlatform && kind == QLatin1String("deb")))
        return fail(QStringLiteral("更新包不适用于此操作系统。"));

    // Held until this function returns, on every path. A lock left by a killed helper is
    // recognised as stale by its process id; its age alone never frees it.
    QLockFile lock(installLockPath(QFileInfo(taskDirectory).absolutePath(), root));
    lock.setStaleLockTime(0);
    // Does not wait: a second helper for the same root gives up at once.
    if (!lock.tryLock(0))
        return fail(QStringLiteral("另一个更新任务正在执行。"));

    if (QString failure = verifyFile(path("payload"), chosen); !failure.isEmpty())
        return fail(failure);
    static const QRegularExpression tokenPattern(QStringLiteral("\\A[a-f0-9]{32}\\z"));
    // Must come before the first access to a path built from the token, so that a token of another
    // shape cannot lead to other files.
    if (task.value(QLatin1String("backup")).toString() != backupPath(root, token) || !tokenPattern.match(token).hasMatch())
        return fail(QStringLiteral("更新事务路径无效。"));
    // Leftovers under this token belong to an earlier run, and the backup may be the last copy of
    // the previous version.
    if (present(stagedPath(root, token)) || present(backupPath(root, token)))
        return fail(QStringLiteral("已有安装备份，请保留并重新检查更新。"));

    // Done while the application may still be running, so a bad file is found before the user's
    // program is touched.
    if (QString failure = appImage ? prepareAppImage() : prepareDeb(); !failure.isEmpty())
        return fail(failure);
    if (!recordState(QStringLiteral("prepared")).isEmpty())
        return fail(recordFailed);
    if (QString failure = waitForParent(); !failure.isEmpty())
        return fail(failure);
    if (!recordState(QStringLiteral("replacing")).isEmpty())
        return fail(recordFailed);

    if (appImage) {
        const QString backup = backupPath(root, token);
        // Trace: root and backup both name the old file, then the rename puts the staged file at
        // root and backup alone names the old one. A helper killed between the two steps leaves
        // the old program in place.
        if (!keepAs(root, backup))
            return fail(QStringLiteral("无法保留当前版本，请检查安装目录权限。"));
        reached(QStringLiteral("swapping"));
        if (!replace(stagedPath(root, token), root)) {
            // The root was never changed, so dropping its second name is the whole undo.
            QFile::remove(backup);
            return fail(QStringLiteral("无法切换新版本，已恢复原版本。"));
        }
    } else if (QString failure = replaceDeb(); !failure.isEmpty()) {
        return fail(failure);
    }
    return healthCheck();
}

QString Transaction::prepareDeb()
{
    // The same manifest must also list the current version, because its digest vouches for the
    // package that a restore would install. Passing the sequence just accepted keeps the order
    // check satisfied.
    if (QString failure = select(chosen.manifest, trustedKey(), platform, current, chosen.sequence, installed, false);
        !failure.isEmpty())
        return failure;
    if (installed.version.isEmpty())
        return QStringLiteral("发布渠道缺少当前版本的恢复安装包。");
    // The way back is checked before anything is installed. Both files are hashed before the loop
    // starts, and a bad rollback package is reported first.
    for (const QString& failure : {verifyFile(path("rollback.deb"), installed), verifyFile(path("payload.deb"), chosen)}) {
        if (!failure.isEmpty())
            return failure;
    }
    if (QString failure = debIdentity(path("payload.deb"), chosen.version); !failure.isEmpty())
        return failure;
    if (QString failure = debIdentity(path("rollback.deb"), current); !failure.isEmpty())
        return failure;
    // The installed version is asked for again, as another tool may have changed it since the task
    // was written.
    if (root != updaterConfig().tools.debRoot || installedDebVersion() != current)
        return QStringLiteral("系统已安装版本发生变化，请重新检查更新。");
    return {};
}

// No rollback file is needed here: the AppImage in place becomes the backup, so it must match the
// manifest's record of the current version.
QString Transaction::prepareAppImage()
{
    const QString mismatch = QStringLiteral("当前 AppImage 与发布记录不一致，未替换程序。");
    if (QString failure = select(chosen.manifest, trustedKey(), platform, current, chosen.sequence, installed, false);
        !failure.isEmpty())
        return mismatch + failure;
    if (installed.version.isEmpty())
        return mismatch + QStringLiteral("发布渠道缺少当前 AppImage 的身份记录。");
    if (QString failure = verifyFile(root, installed); !failure.isEmpty())
        return mismatch + failure;
    const QString staged = stagedPath(root, token);
    // The copy fails if the staged name exists. Copying now leaves only a rename for the moment of
    // the swap.
    if (!QFile::copy(path("payload"), staged))
        return QStringLiteral("无法准备 AppImage 更新。");
    // Mode 0755. The copy takes over the payload's permissions, which need not include execution.
    QFile::setPermissions(staged, QFileDevice::ReadOwner | QFileDevice::WriteOwner | QFileDevice::ExeOwner
                                      | QFileDevice::ReadGroup | QFileDevice::ExeGroup | QFileDevice::ReadOther
                                      | QFileDevice::ExeOther);
    return {};
}

QString Transaction::waitForParent()
{
    const UpdaterWaits& waits = updaterConfig().waits;
    // A missing process id reads as 0, which running() reports as not running, so there is no
    // wait.
    const qint64 parent = task.value(QLatin1String("parentPid")).toInteger(0);
    const Stopwatch timer;
    while (running(parent) && timer.elapsed() <= waits.parentMs)
        QThread::msleep(static_cast<unsigned long>(waits.parentPollMs));
    // Asked again because the loop ends either way, by exit or by timeout (89999 ms by default).
    if (running(parent))
        return QStringLiteral("Tovra 仍在运行，下次退出时再更新。");
    // The file was checked before a wait that can last over a minute; without this second check a
    // changed program would become the backup.
    if (platform == appImagePlatform && (QFileInfo(root).isSymLink() || !verifyFile(root, installed).isEmpty()))
        return QStringLiteral("等待退出期间 AppImage 文件已改变，未替换程序。");
    return {};
}

// The package of the previous version goes back through the helper copy beside the task,
// never through the installed program: that may be the very build being replaced.
QString Transaction::restoreDeb()
{
    return installDeb(DebStep::Restore, taskPath, path("helper"));
}

QString Transaction::replaceDeb()
{
    // The installed program, still the previous version here, runs the install step.
    QString installError = installDeb(DebStep::Install, taskPath, updaterConfig().tools.debRoot);
    // Success of the tool is not enough; the package database must name the new version.
    if (installError.isEmpty() && installedDebVersion() != chosen.version)
        installError = QStringLiteral("系统未确认安装目标版本。");
    if (installError.isEmpty())
        return {};
    // The previous version runs again, but the text is not empty, so run() still records the
    // update as failed.
    const auto keptPrevious = [&] {
        recordState(QStringLiteral("restored"));
        startPrevious();
        return QStringLiteral("系统软件管理器未完成更新，已保留原版本。") + installError;
    };
    // What is installed decides, not the error. Going from 1.2.0 to 1.3.0, a database that still
    // says 1.2.0 needs no restore; any other answer does.
    if (installedDebVersion() == current)
        return keptPrevious();
    const QString rollbackError = restoreDeb();
    if (rollbackError.isEmpty() && installedDebVersion() == current)
        return keptPrevious();
    // The installed state is unknown here, so no program is started.
    return QStringLiteral("系统更新未完成，恢复也未完成。") + installError + rollbackError;
}

QString Transaction::healthCheck()
{
    const UpdaterWaits& waits = updaterConfig().waits;
    recordState(QStringLiteral("testing"));
    // An old reply must not satisfy the poll below.
    QFile::remove(path("healthy.json"));

    // Not parented and, on success, never destroyed: the new version goes on as the user's
    // application after this helper has ended.
    auto* process = new QProcess;
    // Files rather than pipes, because the new version outlives this helper and would be left
    // writing to a pipe without a reader.
    process->setStandardOutputFile(path("startup.log"), QIODevice::Truncate);
    process->setStandardErrorFile(path("startup.log"), QIODevice::Append);
    // The new version finds the directory for its reply through this task path.
    process->start(executableIn(root), QStringList{QStringLiteral("--tovra-update-health"), taskPath} + relaunch);
    bool healthy = false;
    if (process->waitForStarted(waits.healthStartMs)) {
        const Stopwatch timer;
        while (timer.elapsed() <= waits.healthMs) {
            // Read before the exit test, so a version that answered and then closed still counts
            // as healthy.
            const QJsonObject reply = readJson(path("healthy.json"));
            if (reply.value(QLatin1String("token")) == task.value(QLatin1String("token"))
                && reply.value(QLatin1String("version")) == QJsonValue(chosen.version)) {
                healthy = true;
                break;
            }
            // Also serves as the pause between polls (250 ms by default). waitForFinished returns
            // false for a process that had already ended, hence the state test.
            if (process->waitForFinished(waits.healthPollMs) || process->state() == QProcess::NotRunning)
                break;
        }
    }
    if (healthy) {
        recordState(QStringLiteral("complete"));
        writeJson(path("result.json"), {{QStringLiteral("state"), QStringLiteral("complete")},
                                        {QStringLiteral("version"), chosen.version}});
        return {};
    }

    // The failed version must be gone before the previous one is put back and started: up to 7 s
    // to close by itself, then 3 s after the kill.
    if (process->state() != QProcess::NotRunning) {
        process->terminate();
        if (!process->waitForFinished(7000)) {
            process->kill();
            process->waitForFinished(3000);
        }
    }
    // Deleted on this path only, since destroying a QProcess kills a process that is still
    // running.
    delete process;
    recordState(QStringLiteral("restoring"));
    // The restore gives a text even when it succeeds, so a failed health check always ends as a
    // failed update.
    return fail(restoreAfterHealth());
}

QString Transaction::restoreAfterHealth()
{
    if (kind == QLatin1String("deb")) {
        const QString unfinished = QStringLiteral("系统软件管理器未完成版本恢复。");
        if (QString failure = restoreDeb(); !failure.isEmpty())
            return unfinished + failure;
        if (installedDebVersion() != current)
            return unfinished + QStringLiteral("系统未确认恢复上一版本。");
    } else {
        const QString backup = backupPath(root, token);
        // Trace: rejected becomes a second name of the new file, then the backup is renamed over
        // root, and the backup name is gone. If the first step fails, the rename is skipped and
        // the backup stays where the message says.
        const bool kept = keepAs(root, rejectedPath(root, token));
        reached(QStringLiteral("swapping back"));
        if (!kept || !replace(backup, root))
            return QStringLiteral("自动恢复未完成。上一版本已保留于 ") + backup;
    }
    startPrevious();
    recordState(QStringLiteral("restored"));
    return QStringLiteral("新版本启动检查失败，已恢复 ") + current + QStringLiteral("。");
}

void Transaction::startPrevious()
{
    // Detached, so it lives on after the helper, and without the health option, so it sends no
    // reply.
    QProcess::startDetached(executableIn(root), relaunch);
}

}  // namespace

QString runInstaller(const QString& taskPath)
{
    return Transaction(taskPath).run();
}

bool running(qint64 pid)
{
    // 0 and negative numbers address process groups in kill, and a number too large for pid_t
    // would turn into another id in the cast.
    if (pid <= 0 || pid > std::numeric_limits<pid_t>::max())
        return false;
    // Signal 0 only tests for existence. EPERM means that the process exists but belongs to
    // another user.
    return ::kill(static_cast<pid_t>(pid), 0) == 0 || errno == EPERM;
}

}  // namespace TovraUpdates
