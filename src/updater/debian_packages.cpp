/*
 * Runs the system package tools as child processes, blocking the caller until each ends or its
 * bound runs out. Two queries read package facts from a tool's output, and an install goes either
 * straight to the administrator's step or through pkexec, which starts a helper program to run
 * that same step.
 */
#include "updater/debian_packages.h"

#include "updater/privileged_install.h"
#include "updater/updater_config.h"

#include <QFileInfo>
#include <QProcess>

namespace TovraUpdates {

namespace {

const QString packageName = QStringLiteral("tovra-terminal");
const QString identityMismatch = QStringLiteral("Debian 安装包身份或版本不匹配。");
constexpr int keptErrorChars = 700;

// Standard output of a query tool that ended normally with code 0 within the bound.
bool query(const QString& program, const QStringList& arguments, QByteArray& output)
{
    QProcess process;
    process.start(program, arguments);
    // After a timeout the tool may still be running; the QProcess destructor kills it on return.
    if (!process.waitForFinished(updaterConfig().waits.queryMs) || process.exitStatus() != QProcess::NormalExit
        || process.exitCode() != 0)
        return false;
    output = process.readAllStandardOutput();
    return true;
}

}  // namespace

QString debIdentity(const QString& packageFile, const QString& version)
{
    QByteArray output;
    // The doubled backslash hands the tool a backslash and an n, which it prints as a line break.
    // The format ends without one, so the output can be compared without trimming.
    const QStringList arguments{QStringLiteral("--show"), QStringLiteral("--showformat=${Package}\\n${Version}\\n${Architecture}"),
                                packageFile};
    if (!query(updaterConfig().tools.dpkgDeb, arguments, output))
        return identityMismatch;
    const QString expected = packageName + u'\n' + version + QStringLiteral("\namd64");
    return QString::fromUtf8(output) == expected ? QString() : identityMismatch;
}

QString installedDebVersion()
{
    QByteArray output;
    const QStringList arguments{QStringLiteral("--show"), QStringLiteral("--showformat=${db:Status-Status}\\n${Version}"),
                                packageName};
    if (!query(updaterConfig().tools.dpkgQuery, arguments, output))
        return {};
    const QString text = QString::fromUtf8(output);
    const QString installed = QStringLiteral("installed\n");
    // Output "installed", line break, "1.4.0" gives "1.4.0". A removed package whose configuration
    // files remain has another status and gives an empty version.
    return text.startsWith(installed) ? text.mid(installed.size()) : QString();
}

QString installDeb(DebStep step, const QString& taskPath, const QString& program)
{
    const UpdaterConfig& config = updaterConfig();
    // The step refuses a relative path, and pkexec may start the program in another working
    // directory.
    const QString task = QFileInfo(taskPath).absoluteFilePath();
    if (config.effectiveRoot())
        return runPrivilegedStep(step, task);
    // Long enough for the authentication and then every bound of the step: once the step runs
    // as the administrator, this process can no longer end it.
    const QString option = QString::fromLatin1(step == DebStep::Install ? debInstallOption : debRestoreOption);
    return command(config.tools.pkexec, {program, option, task}, config.waits.promptMs + privilegedStepMs());
}

QString command(const QString& program, const QStringList& arguments, int finishMs)
{
    const UpdaterWaits& waits = updaterConfig().waits;
    QProcess process;
    process.setStandardOutputFile(QProcess::nullDevice());
    process.start(program, arguments);
    if (!process.waitForStarted(waits.toolStartMs))
        return QStringLiteral("无法启动系统更新工具。");
    if (!process.waitForFinished(finishMs)) {
        process.kill();
        // kill() does not wait, so this gives the process a bounded time to go before the QProcess
        // is destroyed.
        process.waitForFinished(waits.toolKillMs);
        return QStringLiteral("系统更新工具超时。");
    }
    if (process.exitStatus() == QProcess::NormalExit && process.exitCode() == 0)
        return {};
    // Keeps the last 700 characters, since a tool's final error tends to stand at the end of its
    // output.
    const QString error = QString::fromUtf8(process.readAllStandardError()).right(keptErrorChars).trimmed();
    if (!error.isEmpty())
        return error;
    return QStringLiteral("系统更新工具未完成操作（退出码 %1）。").arg(process.exitCode());
}

}  // namespace TovraUpdates
