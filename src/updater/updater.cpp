/*
 * Decides at start-up which role this process plays. An exact option plus a task file makes it the
 * install helper or the administrator's package step, and both end the process inside
 * tovraUpdaterCommandLine. Otherwise a health-check task is kept in a process-wide string that
 * tovraUpdaterStarted reads, so the command line must be handled first. The health reply and the
 * results of finished installs travel as JSON files in the task's directory.
 */
#include "updater/updater.h"

#include "updater/privileged_install.h"
#include "updater/update_control.h"
#include "updater/update_files.h"
#include "updater/updater_common.h"
#include "updater/updater_config.h"
#include "updater/updater_install.h"

#include <QCoreApplication>
#include <QFileInfo>
#include <QSettings>
#include <QTimer>

#include <cstdio>
#include <cstdlib>

namespace {

// The health-check task of this process; empty unless the option named one.
QString& healthTask()
{
    static QString task;
    return task;
}

QStringList argumentsOf(int argc, char** argv)
{
    QStringList arguments;
    for (int i = 0; i < argc; ++i)
        arguments.append(QString::fromLocal8Bit(argv[i]));
    return arguments;
}

// Answers the poll in Transaction::healthCheck, which compares both members. The version is the
// one this build reports, so a wrong build cannot pass with the right token. A missing task file
// reads as an empty object and gives no reply.
void writeHealthReply()
{
    const QJsonObject task = TovraUpdates::readJson(healthTask());
    if (task.value(QLatin1String("token")).toString().size() != 32)
        return;
    TovraUpdates::writeJson(QFileInfo(healthTask()).absolutePath() + QStringLiteral("/healthy.json"),
                            {{QStringLiteral("token"), task.value(QLatin1String("token"))},
                             {QStringLiteral("version"), QCoreApplication::applicationVersion()}});
}

}  // namespace

QString healthTaskIn(const QStringList& arguments)
{
    QString task;
    // Starting at 2 keeps the program name from being taken for the option. An option in last
    // place has no value and is ignored; with two values, "a" then "b", the result is "b".
    for (qsizetype i = 2; i < arguments.size(); ++i) {
        if (arguments[i - 1] == QLatin1String("--tovra-update-health"))
            task = arguments[i];
    }
    return task;
}

bool tovraUpdaterCommandLine(int argc, char** argv, [[maybe_unused]] int& exitCode)
{
    const QStringList arguments = argumentsOf(argc, argv);
    if (argc == 3 && arguments[1] == QLatin1String("--tovra-update-helper")) {
        QCoreApplication application(argc, argv);
        // The failure text is not printed here, because Transaction::fail puts it in result.json
        // for the next start of the program.
        std::exit(TovraUpdates::runInstaller(arguments[2]).isEmpty() ? 0 : 1);
    }
    // The administrator's step of a package install or restore, run through pkexec by the
    // install helper with the task file alone.
    const bool installStep = argc == 3 && arguments[1] == QLatin1String(TovraUpdates::debInstallOption);
    if (installStep || (argc == 3 && arguments[1] == QLatin1String(TovraUpdates::debRestoreOption))) {
        QCoreApplication application(argc, argv);
        const QString failure = TovraUpdates::runPrivilegedStep(
            installStep ? TovraUpdates::DebStep::Install : TovraUpdates::DebStep::Restore, arguments[2]);
        if (!failure.isEmpty())
            std::fputs(failure.toUtf8().constData(), stderr);
        std::exit(failure.isEmpty() ? 0 : 1);
    }
    if (const QString task = healthTaskIn(arguments); !task.isEmpty())
        healthTask() = task;
    return false;
}

void tovraUpdaterStarted()
{
    // A version that crashes within the delay (4000 ms by default) never answers and so counts as
    // failed. With qApp as context, the timer is dropped if the application goes first.
    if (!healthTask().isEmpty())
        QTimer::singleShot(updaterConfig().waits.healthReplyDelayMs, Qt::CoarseTimer, qApp, writeHealthReply);

    QSettings settings;
    const QString pending = settings.value(QStringLiteral("updates/pendingTask")).toString();
    if (pending.isEmpty())
        return;
    const QJsonObject result = TovraUpdates::readJson(QFileInfo(pending).absolutePath() + QStringLiteral("/result.json"));
    // No result yet: the setting stays, so a later start looks again.
    if (result.isEmpty())
        return;
    // Copied before the setting goes, so a process ended between the two steps merely repeats the
    // copy next time.
    TovraUpdates::writeJson(cacheDir() + QStringLiteral("/last-result.json"), result);
    settings.remove(QStringLiteral("updates/pendingTask"));
}

QWidget* makeTovraUpdateControl(QWidget* parent)
{
    return new UpdateControl(parent);
}
