#include "updater/debian_packages.h"

#include "updater/update_files.h"
#include "updater/updater_config.h"

#include <QDir>
#include <QFile>
#include <QProcess>
#include <QTemporaryDir>

#include <fcntl.h>
#include <unistd.h>

namespace TovraUpdates {

namespace {

const QString packageName = QStringLiteral("tovra-terminal");
const QString identityMismatch = QStringLiteral("Debian 安装包身份或版本不匹配。");
constexpr int keptErrorChars = 700;
constexpr qint64 copyChunk = 1 << 20;

// Standard output of a query tool that ended normally with code 0 within the bound.
bool query(const QString& program, const QStringList& arguments, QByteArray& output)
{
    QProcess process;
    process.start(program, arguments);
    if (!process.waitForFinished(updaterConfig().waits.queryMs) || process.exitStatus() != QProcess::NormalExit
        || process.exitCode() != 0)
        return false;
    output = process.readAllStandardOutput();
    return true;
}

QStringList installArguments(const QString& packageFile)
{
    return {QStringLiteral("install"), QStringLiteral("--yes"), QStringLiteral("--allow-downgrades"), packageFile};
}

// Copies without following a link at the source, into a file nobody else can read yet.
bool copyPrivately(const QString& source, const QString& target)
{
    const int in = ::open(QFile::encodeName(source).constData(), O_RDONLY | O_NOFOLLOW | O_CLOEXEC);
    if (in < 0)
        return false;
    QFile input;
    QFile output(target);
    const bool opened = input.open(in, QIODevice::ReadOnly, QFileDevice::AutoCloseHandle)
        && output.open(QIODevice::WriteOnly | QIODevice::NewOnly)
        && output.setPermissions(QFileDevice::ReadOwner | QFileDevice::WriteOwner);
    if (!opened) {
        if (!input.isOpen())
            ::close(in);
        return false;
    }
    while (!input.atEnd()) {
        const QByteArray chunk = input.read(copyChunk);
        if (chunk.isEmpty() || output.write(chunk) != chunk.size())
            return false;
    }
    return output.flush();
}

}  // namespace

QString debIdentity(const QString& packageFile, const QString& version)
{
    QByteArray output;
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
    return text.startsWith(installed) ? text.mid(installed.size()) : QString();
}

QString installDeb(const QString& packageFile, const QString& sha256)
{
    const UpdaterConfig& config = updaterConfig();
    if (config.effectiveRoot())
        return installVerifiedCopy(packageFile, sha256);
    // The privileged step runs the installed program, which only the administrator can change,
    // never the helper copy in the user's cache.
    return command(config.tools.pkexec,
                   {config.tools.debRoot, QString::fromLatin1(privilegedInstallOption), packageFile, sha256},
                   config.waits.toolMs);
}

QString installVerifiedCopy(const QString& packageFile, const QString& sha256)
{
    QTemporaryDir directory(QDir::tempPath() + QStringLiteral("/tovra-package-XXXXXX"));
    const QString copy = directory.path() + QStringLiteral("/tovra-terminal.deb");
    if (!directory.isValid() || !copyPrivately(packageFile, copy))
        return QStringLiteral("无法准备 Debian 安装文件。");
    if (fileDigest(copy) != sha256)
        return QStringLiteral("更新文件校验失败，请重新下载。");
    // The package tools' own unprivileged reader must see the checked copy; nobody may change it.
    QFile::setPermissions(copy, QFileDevice::ReadOwner | QFileDevice::WriteOwner | QFileDevice::ReadGroup
                                    | QFileDevice::ReadOther);
    QFile::setPermissions(directory.path(), QFileDevice::ReadOwner | QFileDevice::WriteOwner | QFileDevice::ExeOwner
                                                | QFileDevice::ReadGroup | QFileDevice::ExeGroup
                                                | QFileDevice::ReadOther | QFileDevice::ExeOther);
    const UpdaterConfig& config = updaterConfig();
    return command(config.tools.aptGet, installArguments(copy), config.waits.toolMs);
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
        process.waitForFinished(waits.toolKillMs);
        return QStringLiteral("系统更新工具超时。");
    }
    if (process.exitStatus() == QProcess::NormalExit && process.exitCode() == 0)
        return {};
    const QString error = QString::fromUtf8(process.readAllStandardError()).right(keptErrorChars).trimmed();
    if (!error.isEmpty())
        return error;
    return QStringLiteral("系统更新工具未完成操作（退出码 %1）。").arg(process.exitCode());
}

}  // namespace TovraUpdates
