#include "support/test_registry.h"
#include "install_fixture.h"

#include <QProcess>
#include <QTest>

#include <csignal>

// The install helper as the update control starts it: the program under test with
// "--tovra-update-helper" and a task, in a process of its own.
class HelperProcessTest : public QObject {
    Q_OBJECT

    static void startHelper(QProcess& helper, const InstallFixture& fx)
    {
        helper.setProgram(QStringLiteral(TOVRA_SEAMED_PROGRAM));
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
        QCOMPARE(::kill(pid, 0), 0);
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
    // new one has taken the root's.
    void killedAtEachStep_data()
    {
        QTest::addColumn<QString>("state");
        QTest::addColumn<QString>("marker");
        QTest::addColumn<bool>("healthy");
        QTest::addColumn<bool>("newInPlace");
        QTest::newRow("prepared") << "prepared" << QString() << true << false;
        QTest::newRow("replacing") << "replacing" << QString() << true << false;
        QTest::newRow("swapping") << "replacing" << ".tovra-previous-" << true << false;
        QTest::newRow("testing") << "testing" << QString() << true << true;
        QTest::newRow("restoring") << "restoring" << QString() << false << true;
        QTest::newRow("swapping back") << "restoring" << ".tovra-rejected-" << false << true;
        QTest::newRow("restored") << "restored" << QString() << false << false;
    }

    void killedAtEachStep()
    {
        QFETCH(QString, state);
        QFETCH(QString, marker);
        QFETCH(bool, healthy);
        QFETCH(bool, newInPlace);
        InstallFixture fx;
        QVERIFY(fx.setUp(healthy ? QByteArray() : InstallFixture().failsAtOnce()));
        fx.exportConfig(QStringLiteral("reply=100,step=300"));
        QProcess helper;
        startHelper(helper, fx);
        QTRY_COMPARE_WITH_TIMEOUT(fx.state(), state, 20000);
        if (!marker.isEmpty())
            QTRY_VERIFY_WITH_TIMEOUT(QFileInfo::exists(fx.root + marker + fx.token), 5000);
        ::kill(static_cast<pid_t>(helper.processId()), SIGKILL);
        QVERIFY(helper.waitForFinished(5000));
        fx.endPrograms();
        QVERIFY(fx.rootWorks());
        QCOMPARE(InstallFixture::read(fx.root), newInPlace ? fx.newProgram : fx.oldProgram);
    }
};

TOVRA_TEST(HelperProcessTest)
#include "helper_process_test.moc"
