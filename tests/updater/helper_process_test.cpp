#include "support/test_registry.h"
#include "debian_fixture.h"

#include <QDirIterator>
#include <QProcess>
#include <QStandardPaths>
#include <QTest>

#include <pwd.h>
#include <unistd.h>

// The install helper as the update control starts it: the program under test with
// "--tovra-update-helper" and a task, in a process of its own.
class HelperProcessTest : public QObject {
    Q_OBJECT

    static void startHelper(QProcess& helper, const InstallFixture& fx)
    {
        helper.setProgram(fx.programUnderTest);
        helper.setArguments({QStringLiteral("--tovra-update-helper"), fx.taskPath});
        helper.start();
    }

private slots:
    void initTestCase() { useLoopbackReleaseHost(); }

    // Exit status 0, and the new version goes on running after the helper has ended.
    void success()
    {
        InstallFixture fx;
        QVERIFY(fx.setUp());
        fx.exportConfig(QStringLiteral("reply=100"));
        QProcess helper;
        startHelper(helper, fx);
        QVERIFY(helper.waitForFinished(30000));
        QCOMPARE(helper.exitStatus(), QProcess::NormalExit);
        QCOMPARE(helper.exitCode(), 0);
        const int pid = InstallFixture::read(fx.path("pids")).trimmed().toInt();
        QVERIFY(pid > 0);
        QVERIFY(signalProcess(pid, 0));
        fx.endPrograms();
        QCOMPARE(InstallFixture::read(fx.root), fx.newProgram);
    }

    void rolledBack()
    {
        InstallFixture fx;
        QVERIFY(fx.setUp(InstallFixture().failsAtOnce()));
        fx.exportConfig(QString());
        QProcess helper;
        startHelper(helper, fx);
        QVERIFY(helper.waitForFinished(30000));
        QCOMPARE(helper.exitCode(), 1);
        QCOMPARE(InstallFixture::read(fx.root), fx.oldProgram);
        QCOMPARE(fx.result().value("detail").toString(), QStringLiteral("新版本启动检查失败，已恢复 0.3.4。"));
    }

    // Whenever the helper dies, a whole, runnable program is at the installation root: also
    // halfway through a swap, once the previous version has its second name and before the
    // new one has taken the root's. The helper is held at each point and killed there.
    void killedAtEachStep_data()
    {
        QTest::addColumn<QString>("point");
        QTest::addColumn<QString>("state");
        QTest::addColumn<QString>("marker");
        QTest::addColumn<bool>("healthy");
        QTest::addColumn<bool>("newInPlace");
        QTest::newRow("prepared") << "prepared" << "prepared" << QString() << true << false;
        QTest::newRow("replacing") << "replacing" << "replacing" << QString() << true << false;
        QTest::newRow("swapping") << "swapping" << "replacing" << ".tovra-previous-" << true << false;
        QTest::newRow("testing") << "testing" << "testing" << QString() << true << true;
        QTest::newRow("complete") << "complete" << "complete" << QString() << true << true;
        QTest::newRow("restoring") << "restoring" << "restoring" << QString() << false << true;
        QTest::newRow("swapping back") << "swapping back" << "restoring" << ".tovra-rejected-" << false << true;
        QTest::newRow("restored") << "restored" << "restored" << QString() << false << false;
    }

    void killedAtEachStep()
    {
        QFETCH(QString, point);
        QFETCH(QString, state);
        QFETCH(QString, marker);
        QFETCH(bool, healthy);
        QFETCH(bool, newInPlace);
        InstallFixture fx;
        QVERIFY(fx.setUp(healthy ? QByteArray() : InstallFixture().failsAtOnce()));
        fx.exportConfig(QStringLiteral("reply=100"));
        QProcess helper;
        holdHelperAt(helper, point);
        startHelper(helper, fx);
        const QString failure = killWhenHeld(helper, point);
        QVERIFY2(failure.isEmpty(), qPrintable(failure));
        fx.endPrograms();
        QCOMPARE(fx.state(), state);
        // Only a restore starts the previous version again.
        QTRY_COMPARE(fx.starts(), state == "restored" ? fx.startedAgain() : QByteArray());
        if (!marker.isEmpty())
            QVERIFY(QFileInfo::exists(fx.root + marker + fx.token));
        QVERIFY(fx.rootWorks());
        QCOMPARE(InstallFixture::read(fx.root), newInPlace ? fx.newProgram : fx.oldProgram);
    }
};

TOVRA_TEST(HelperProcessTest)

namespace {

// Makes `user` the owner of a directory tree, links included.
void giveTree(const QString& directory, const passwd& user)
{
    ::lchown(QFile::encodeName(directory).constData(), user.pw_uid, user.pw_gid);
    QDirIterator walk(directory, QDir::AllEntries | QDir::Hidden | QDir::System | QDir::NoDotAndDotDot,
                      QDirIterator::Subdirectories);
    while (walk.hasNext())
        ::lchown(QFile::encodeName(walk.next()).constData(), user.pw_uid, user.pw_gid);
}

// setpriv's arguments that run `command` as `user`, with none of the administrator's groups.
QStringList asUser(const passwd& user, const QStringList& command)
{
    return QStringList{QStringLiteral("--reuid=%1").arg(user.pw_uid), QStringLiteral("--regid=%1").arg(user.pw_gid),
                       QStringLiteral("--clear-groups")}
        + command;
}

// Whether `user` may create files in each folder, which takes passing through every folder above.
bool writableBy(const passwd& user, const QStringList& folders)
{
    QProcess probe;
    probe.start(QStandardPaths::findExecutable(QStringLiteral("setpriv")),
                asUser(user, QStringList{QStringLiteral("/bin/sh"), QStringLiteral("-c"),
                                         QStringLiteral("for f; do test -w \"$f\" || exit 1; done"), QStringLiteral("sh")}
                                 + folders));
    return probe.waitForFinished(10000) && probe.exitStatus() == QProcess::NormalExit && probe.exitCode() == 0;
}

}  // namespace

// The Debian helper as a process of its own, run by the administrator or by an ordinary user,
// whose administrator's steps then go through the fake pkexec to the programs it names.
class DebianHelperProcessTest : public QObject {
    Q_OBJECT

    // Starts the helper, as `user` when one is given, in the fixture's folder: the user may
    // not enter the one this test runs in.
    static void startHelper(QProcess& helper, const DebianFixture& fx, const passwd* user)
    {
        QStringList arguments{fx.programUnderTest, QStringLiteral("--tovra-update-helper"), fx.taskPath};
        if (user) {
            helper.setProgram(QStandardPaths::findExecutable(QStringLiteral("setpriv")));
            arguments = asUser(*user, arguments);
            helper.setWorkingDirectory(fx.dir.path());
        } else {
            helper.setProgram(arguments.takeFirst());
        }
        helper.setArguments(arguments);
        helper.start();
    }

private slots:
    void initTestCase() { useLoopbackReleaseHost(); }

    // A new build that cannot start at all is replaced by the kept package, which is then
    // started again. As an ordinary user the restore goes through pkexec: it must not run
    // the failed build to do so.
    void failedBuildReplaced_data()
    {
        QTest::addColumn<bool>("ordinaryUser");
        QTest::newRow("as the administrator") << false;
        QTest::newRow("as an ordinary user") << true;
    }

    void failedBuildReplaced()
    {
        QFETCH(bool, ordinaryUser);
        const passwd* user = nullptr;
        if (ordinaryUser && ::geteuid() == 0) {
            user = ::getpwnam("nobody");
            if (!user || QStandardPaths::findExecutable(QStringLiteral("setpriv")).isEmpty())
                QSKIP("no ordinary user to run the helper as");
        } else if (!ordinaryUser && ::geteuid() != 0) {
            QSKIP("not run by the administrator");
        }
        FakePackageTools fake;
        QVERIFY(fake.setUp());
        DebianFixture fx(fake);
        // The user runs nothing from the checkout or the build tree, which it may not reach:
        // the fake tools and this copy of the program lie in the test's temporary folders.
        if (user)
            QVERIFY(fx.copyProgramUnderTest());
        QVERIFY(fx.setUpDeb());
        QVERIFY(InstallFixture::write(fx.program(), fx.failsWhenNew(), true));
        if (user) {
            giveTree(fake.dir.path(), *user);
            giveTree(fx.dir.path(), *user);
            // The administrator's step stages its copy of the package in the temporary folder.
            if (!writableBy(*user, {QDir::tempPath(), fake.dir.path(), fx.dir.path()}))
                QSKIP("the temporary folder is out of the ordinary user's reach");
        }
        QProcess helper;
        startHelper(helper, fx, user);
        QVERIFY(helper.waitForFinished(60000));
        QCOMPARE(helper.exitCode(), 1);
        QCOMPARE(fx.result().value("detail").toString(), QStringLiteral("新版本启动检查失败，已恢复 0.3.4。"));
        QCOMPARE(fx.state(), QStringLiteral("restored"));
        QCOMPARE(fx.installed(), QStringLiteral("installed\n0.3.4"));
        QCOMPARE(fake.read("apt-get.digest"), (QStringList{sha256Hex(fx.newPackage), sha256Hex(fx.oldPackage)}));
        QTRY_COMPARE(fx.starts(), fx.startedAgain());
    }

    // Whenever the helper dies, a whole installed version is in place: the previous one until
    // the new one is installed, the new one until the previous one is back. The helper is held
    // at each state and killed there.
    void killedAtEachStep_data()
    {
        QTest::addColumn<QString>("state");
        QTest::addColumn<bool>("healthy");
        QTest::addColumn<bool>("refused");
        QTest::addColumn<QString>("installed");
        QTest::addColumn<bool>("startedAgain");
        QTest::newRow("prepared") << "prepared" << true << false << "0.3.4" << false;
        QTest::newRow("replacing") << "replacing" << true << false << "0.3.4" << false;
        QTest::newRow("testing") << "testing" << true << false << "0.3.5" << false;
        QTest::newRow("complete") << "complete" << true << false << "0.3.5" << false;
        QTest::newRow("restoring") << "restoring" << false << false << "0.3.5" << false;
        QTest::newRow("restored") << "restored" << false << false << "0.3.4" << true;
        // The package tools refused the new package and left the previous one installed; the
        // helper records that before it starts the previous version again.
        QTest::newRow("restored, install refused") << "restored" << false << true << "0.3.4" << false;
    }

    void killedAtEachStep()
    {
        QFETCH(QString, state);
        QFETCH(bool, healthy);
        QFETCH(bool, refused);
        QFETCH(QString, installed);
        QFETCH(bool, startedAgain);
        FakePackageTools fake;
        QVERIFY(fake.setUp());
        DebianFixture fx(fake);
        QVERIFY(fx.setUpDeb());
        if (!healthy)
            QVERIFY(InstallFixture::write(fx.program(), fx.failsWhenNew(), true));
        if (refused)
            fake.put(QStringLiteral("apt-get.mode"), "fail");
        QProcess helper;
        holdHelperAt(helper, state);
        startHelper(helper, fx, nullptr);
        const QString failure = killWhenHeld(helper, state);
        QVERIFY2(failure.isEmpty(), qPrintable(failure));
        fx.endPrograms();
        QCOMPARE(fx.state(), state);
        QTRY_COMPARE(fx.starts(), startedAgain ? fx.startedAgain() : QByteArray());
        QCOMPARE(fx.installed(), "installed\n" + installed);
        QVERIFY(QFileInfo(fx.program()).isExecutable());
    }
};

TOVRA_TEST(DebianHelperProcessTest)
#include "helper_process_test.moc"
