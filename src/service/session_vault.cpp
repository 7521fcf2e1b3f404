/*
 * Runs secret-tool once for each lookup, store or clear and waits for it under the shared
 * deadlines. The three public calls differ in the command word they give one helper; a failure
 * comes back as an empty blob or false, and erase drops it.
 */
#include "service/session_vault.h"

#include "service/service_config.h"

#include <QCoreApplication>
#include <QProcess>
#include <QStandardPaths>
#include <QStringList>
#include <QUrl>
#include <QVariant>

namespace {

SessionVaultDeadlines& deadlines()
{
    static SessionVaultDeadlines current;
    return current;
}

// A QA profile keeps its hands off the user's keyring.
bool qaProfile()
{
    const QCoreApplication* app = QCoreApplication::instance();
    return app && !app->property("tovraQaProfile").toString().isEmpty();
}

// Runs one keyring command. The secret travels only on standard input and output, never on
// the command line.
bool secret(const QString& command, QByteArray* data)
{
    const QString program = QStandardPaths::findExecutable(QStringLiteral("secret-tool"));
    if (program.isEmpty())
        return false;

    QStringList arguments{command};
    if (command == QLatin1String("store"))
        arguments << QStringLiteral("--label=Tovra desktop session");
    // Store, lookup and clear must use the same two attributes, or a stored item would not be
    // found again. The host keeps the items of different origins apart.
    arguments << QStringLiteral("application") << QStringLiteral("com.corvellanthemis.tovra")
              << QStringLiteral("host") << QUrl(tovraOrigin()).host();

    const SessionVaultDeadlines& limits = deadlines();
    QProcess process;
    // Its diagnostics are not read; a pipe nobody drains could stall the tool.
    process.setStandardErrorFile(QProcess::nullDevice());
    process.start(program, arguments, QIODevice::ReadWrite);
    if (!process.waitForStarted(limits.startMs))
        return false;
    // Base64 makes any bytes plain text, so the trim at lookup removes only a line end and no
    // data.
    if (command == QLatin1String("store"))
        process.write(data->toBase64());
    // Ends the tool's input; a store that reads up to the end would otherwise wait until the
    // finish deadline.
    process.closeWriteChannel();
    // With the default values the three waits add up to at most 1500 + 5000 + 30000 = 36500 ms.
    if (!process.waitForFinished(limits.finishMs)) {
        process.kill();
        process.waitForFinished(limits.afterKillMs);
        return false;
    }
    if (process.exitStatus() != QProcess::NormalExit || process.exitCode() != 0)
        return false;
    if (command == QLatin1String("lookup"))
        *data = QByteArray::fromBase64(process.readAllStandardOutput().trimmed());
    return true;
}

}  // namespace

QByteArray SessionVault::read()
{
    if (qaProfile())
        return {};
    QByteArray data;
    secret(QStringLiteral("lookup"), &data);
    return data;
}

bool SessionVault::write(const QByteArray& blob)
{
    if (qaProfile())
        return false;
    QByteArray copy = blob;
    return secret(QStringLiteral("store"), &copy);
}

void SessionVault::erase()
{
    if (qaProfile())
        return;
    QByteArray empty;
    secret(QStringLiteral("clear"), &empty);
}

void overrideSessionVaultDeadlines(const SessionVaultDeadlines& limits)
{
    deadlines() = limits;
}
