#pragma once

#include "install_fixture.h"
#include "package_tools.h"

// A Debian installation of 0.3.4 with 0.3.5 ready: both packages in the task directory, a
// signed manifest listing them, fake package tools that install them, the installed program
// and the helper copy beside the task (the previous version, which runs the program under
// test).
struct DebianFixture : InstallFixture {
    explicit DebianFixture(const FakePackageTools& tools) : fake(tools) {}

    const FakePackageTools& fake;
    QByteArray newPackage = QByteArrayLiteral("package of 0.3.5");
    QByteArray oldPackage = QByteArrayLiteral("package of 0.3.4");

    QString program() const { return path("usr/bin/tovra-terminal"); }

    // An installed program that, once 0.3.5 is installed, is a build that cannot start: it
    // exits 1 at once, whatever it is asked to do. The previous version only notes its starts
    // and runs the administrator's steps.
    QByteArray failsWhenNew() const
    {
        const QByteArray program = QFile::encodeName(programUnderTest);
        return "#!/bin/sh\ngrep -q 0.3.5 '" + QFile::encodeName(fake.records()) + "/status' && exit 1\n"
               "case \"$1\" in --tovra-update-deb-*) exec '" + program + "' \"$@\" ;; esac\n"
               "echo \"old $*\" >> '" + QFile::encodeName(path("starts")) + "'\n";
    }

    // `installed` is the installed program; by default it runs the program under test.
    bool setUpDeb(const QByteArray& installed = {})
    {
        if (!setUp() || !QDir().mkpath(path("usr/bin")) || !write(program(), installed.isEmpty() ? runsProgram() : installed, true)
            || !write(inTask("helper"), "#!/bin/sh\nexec '" + QFile::encodeName(programUnderTest) + "' \"$@\"\n", true))
            return false;
        for (const char* name : {"payload", "payload.deb"})
            write(inTask(QLatin1String(name)), newPackage, false);
        write(inTask("rollback.deb"), oldPackage, false);
        task["root"] = program();
        task["platform"] = "linux-deb-x86_64";
        task["kind"] = "deb";
        task["backup"] = TovraUpdates::backupPath(program(), token);
        task["manifest"] = key.envelope(manifestPayload(
            {releaseEntry("0.3.4", {artifactEntry("linux-deb-x86_64", "0.3.4", oldPackage)}),
             releaseEntry("0.3.5", {artifactEntry("linux-deb-x86_64", "0.3.5", newPackage)})},
            9));
        fake.clearCalls();
        for (const char* name : {"apt-get.mode", "stderr", "restore/record.json"})
            fake.remove(QLatin1String(name));
        fake.put("identity." + sha256Hex(newPackage), "tovra-terminal\n0.3.5\namd64");
        fake.put("identity." + sha256Hex(oldPackage), "tovra-terminal\n0.3.4\namd64");
        fake.put("status", "installed\n0.3.4");
        fake.put("installs." + sha256Hex(newPackage), "installed\n0.3.5");
        fake.put("installs." + sha256Hex(oldPackage), "installed\n0.3.4");
        overrideUpdaterConfig(debConfig(true));
        exportConfig(QStringLiteral("reply=100"));
        qputenv("TOVRA_TEST_DEB_ROOT", QFile::encodeName(program()));
        return writeTask();
    }

    // The helper's configuration, with or without the administrator's rights.
    UpdaterConfig debConfig(bool root) const
    {
        UpdaterConfig config = InstallFixture::config();
        const UpdaterConfig tools = fake.config(root);
        config.tools = tools.tools;
        config.tools.debRoot = program();
        config.effectiveRoot = tools.effectiveRoot;
        return config;
    }

    QString installed() const { return fake.read(QStringLiteral("status")).join(u'\n'); }

    bool aptGetRan() const
    {
        const QStringList calls = fake.calls();
        return std::any_of(calls.begin(), calls.end(), [](const QString& call) { return call.startsWith(QLatin1String("apt-get|")); });
    }
};
