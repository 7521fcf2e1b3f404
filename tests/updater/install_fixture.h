#pragma once

#include "service/service_config.h"
#include "updater/update_files.h"
#include "updater/updater_config.h"
#include "release_kit.h"
#include "support/process_signal.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QProcess>
#include <QProcessEnvironment>
#include <QTemporaryDir>
#include <QUuid>

#include <functional>
#include <memory>

// One AppImage installation with an update waiting: the installed program (version 0.3.4, a
// script that records its starts), a downloaded new version, a signed manifest listing both,
// and the task file the update control would write. The new version is by default a script
// that runs the program under test, whose version (0.3.5) answers the health check.
struct InstallFixture {
    QTemporaryDir dir;
    ReleaseKey key;
    QString root, cache, taskDirectory, taskPath, profile;
    QByteArray oldProgram, newProgram;
    QString token = QUuid::createUuid().toString(QUuid::WithoutBraces).remove(u'-');
    QJsonObject task;
    // The program under test as the helper and the scripts below run it.
    QString programUnderTest = QStringLiteral(TOVRA_SEAMED_PROGRAM);

    static constexpr QFileDevice::Permissions runnable{QFileDevice::ReadOwner | QFileDevice::WriteOwner
                                                       | QFileDevice::ExeOwner | QFileDevice::ReadGroup
                                                       | QFileDevice::ExeGroup | QFileDevice::ReadOther
                                                       | QFileDevice::ExeOther};

    QString path(const QString& name) const { return dir.filePath(name); }
    QString inTask(const QString& name) const { return taskDirectory + u'/' + name; }

    // A program that runs the built program (the new version) and notes its process id.
    QByteArray runsProgram() const
    {
        return "#!/bin/sh\necho $$ >> '" + QFile::encodeName(path("pids")) + "'\nexec '" + QFile::encodeName(programUnderTest)
               + "' \"$@\"\n";
    }
    // Runs a copy of the program under test kept in the fixture's folder instead of the one in
    // the build tree, which a process of another user may not reach. Before setUp, whose
    // scripts name the program.
    bool copyProgramUnderTest()
    {
        const QString copy = path(QStringLiteral("bin/tovra-seamed"));
        if (!QDir().mkpath(path(QStringLiteral("bin"))) || !QFile::copy(QStringLiteral(TOVRA_SEAMED_PROGRAM), copy)
            || !QFile::setPermissions(copy, runnable))
            return false;
        programUnderTest = copy;
        return true;
    }
    // A new version that ends at once without answering.
    QByteArray failsAtOnce() const { return "#!/bin/sh\n# a broken build\nexit 1\n"; }

    bool setUp(const QByteArray& newVersionProgram = {}, const QString& newVersion = QStringLiteral("0.3.5"))
    {
        root = path("opt/Tovra.AppImage");
        cache = path("cache");
        profile = path("profile");
        taskDirectory = cache + u'/' + QUuid::createUuid().toString(QUuid::WithoutBraces);
        taskPath = taskDirectory + QStringLiteral("/task.json");
        oldProgram = "#!/bin/sh\necho \"old $*\" >> '" + QFile::encodeName(path("starts")) + "'\n";
        newProgram = newVersionProgram.isEmpty() ? runsProgram() : newVersionProgram;
        if (!QDir().mkpath(path("opt")) || !QDir().mkpath(taskDirectory) || !QDir().mkpath(profile))
            return false;
        if (!write(root, oldProgram, true) || !write(inTask("payload"), newProgram, false))
            return false;

        const QJsonObject envelope = key.envelope(manifestPayload(
            {releaseEntry("0.3.4", {artifactEntry("linux-appimage-x86_64", "0.3.4", oldProgram)}),
             releaseEntry(newVersion, {artifactEntry("linux-appimage-x86_64", newVersion, newProgram)})},
            9));
        task = {{"root", root},
                {"backup", TovraUpdates::backupPath(root, token)},
                {"current", "0.3.4"},
                {"platform", "linux-appimage-x86_64"},
                {"kind", "appimage"},
                {"token", token},
                {"sequence", 9},
                {"manifest", envelope},
                {"parentPid", 0},
                {"qaProfile", profile}};
        return writeTask();
    }

    bool writeTask() const { return TovraUpdates::writeJson(taskPath, task).isEmpty(); }

    static bool write(const QString& file, const QByteArray& bytes, bool executable)
    {
        QFile out(file);
        if (!out.open(QIODevice::WriteOnly) || out.write(bytes) != bytes.size())
            return false;
        out.close();
        return !executable || out.setPermissions(runnable);
    }

    static QByteArray read(const QString& file)
    {
        QFile in(file);
        return in.open(QIODevice::ReadOnly) ? in.readAll() : QByteArray();
    }

    // The starts of the previous version: once again after a restore, with the task's profile.
    QByteArray starts() const { return read(path("starts")); }
    QByteArray startedAgain() const { return "old --tovra-qa-profile " + QFile::encodeName(profile) + '\n'; }

    QString state() const { return TovraUpdates::readJson(inTask("transaction.json")).value("state").toString(); }
    QJsonObject result() const { return TovraUpdates::readJson(inTask("result.json")); }

    // The configuration of the helper in this process: the test key, a short wait for the
    // parent and a health window that only a new version which never answers waits out, far
    // longer than a start of the program takes on a busy machine.
    UpdaterConfig config() const
    {
        UpdaterConfig config = updaterConfig();
        config.releaseKeyHex = QString::fromLatin1(key.publicKey.toHex());
        config.waits.parentMs = 300;
        config.waits.healthMs = 120000;
        return config;
    }

    // The same for a helper process, and the short health reply of the new version.
    void exportConfig(const QString& waits) const
    {
        qputenv("TOVRA_TEST_RELEASE_KEY", key.publicKey.toHex());
        qputenv("TOVRA_TEST_ORIGIN", QByteArrayLiteral("https://127.0.0.1:9"));
        qputenv("TOVRA_TEST_WAITS", waits.toUtf8());
    }

    // Ends every new version that a health check left running.
    void endPrograms() const
    {
        for (const QByteArray& line : read(path("pids")).split('\n'))
            signalProcess(line.toLongLong(), SIGKILL);
        QFile::remove(path("pids"));
    }

    // The root is a whole program: the previous or the new version, runnable.
    bool rootWorks() const
    {
        const QByteArray now = read(root);
        return (now == oldProgram || now == newProgram) && QFileInfo(root).isExecutable();
    }
};

// The install helper's clock in a test: it stands still until `passes` says that the test's
// time has come, then moves on a second at each look. A wait of the helper so ends when the
// test says, never because a busy machine was slow; `moved` tells whether it ever did.
struct HelperClock {
    std::function<bool()> passes;
    std::shared_ptr<qint64> ms = std::make_shared<qint64>(0);

    std::function<qint64()> clock() const
    {
        return [passes = passes, ms = ms] {
            if (passes())
                *ms += 1000;
            return *ms;
        };
    }
    bool moved() const { return *ms > 0; }
};

// The release host of the manifests above, for the checks made in this process.
inline void useLoopbackReleaseHost()
{
    ServiceConfig config = serviceConfig();
    config.tovraOrigin = QStringLiteral("https://127.0.0.1:9");
    overrideServiceConfig(config);
}

// A helper process started after this stops at `point` of its transaction (a recorded state,
// "swapping" or "swapping back"), says so on its output and waits there until its input
// closes.
inline void holdHelperAt(QProcess& helper, const QString& point)
{
    QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
    environment.insert(QStringLiteral("TOVRA_TEST_HOLD"), point);
    helper.setProcessEnvironment(environment);
}

// Waits until the helper says it is held at `point` and kills it there. A held helper cannot
// end by itself, so the process id it gives is the running helper's and the kill lands at that
// point. Empty when it did; else what happened instead.
inline QString killWhenHeld(QProcess& helper, const QString& point)
{
    while (!helper.canReadLine()) {
        if (!helper.waitForReadyRead(60000))
            return QStringLiteral("the helper ended or stayed silent without being held at ") + point;
    }
    const QByteArray note = helper.readLine();
    if (note != "held " + point.toUtf8() + ' ' + QByteArray::number(helper.processId()) + '\n')
        return QStringLiteral("the helper said: ") + QString::fromUtf8(note);
    if (!killRunning(helper) || !helper.waitForFinished(30000) || helper.exitStatus() != QProcess::CrashExit)
        return QStringLiteral("the held helper was not killed");
    return {};
}
