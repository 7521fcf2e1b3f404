#include "support/test_registry.h"
#include "updater/updater_install.h"
#include "debian_fixture.h"

#include <QCoreApplication>
#include <QElapsedTimer>
#include <QLockFile>
#include <QTest>

#include <functional>
#include <unistd.h>

namespace {

const QString restoredText = QStringLiteral("新版本启动检查失败，已恢复 0.3.4。");

}  // namespace

// The install transaction run in this process; the new version it health-checks is a real
// child process of the program under test.
class InstallTransactionTest : public QObject {
    Q_OBJECT

private slots:
    void initTestCase() { useLoopbackReleaseHost(); }

    // The helper's clock goes back to the system's.
    void cleanup()
    {
        UpdaterConfig config = updaterConfig();
        config.clockMs = {};
        overrideUpdaterConfig(config);
    }

    void appImageSuccess()
    {
        InstallFixture fx;
        QVERIFY(fx.setUp());
        fx.exportConfig(QStringLiteral("reply=100"));
        overrideUpdaterConfig(fx.config());
        QCOMPARE(TovraUpdates::runInstaller(fx.taskPath), QString());
        fx.endPrograms();
        QCOMPARE(InstallFixture::read(fx.root), fx.newProgram);
        QVERIFY(QFileInfo(fx.root).isExecutable());
        QCOMPARE(InstallFixture::read(TovraUpdates::backupPath(fx.root, fx.token)), fx.oldProgram);
        QVERIFY(!QFileInfo::exists(TovraUpdates::stagedPath(fx.root, fx.token)));
        QCOMPARE(fx.state(), QStringLiteral("complete"));
        QCOMPARE(fx.result(), (QJsonObject{{"state", "complete"}, {"version", "0.3.5"}}));
        QVERIFY(QFileInfo::exists(fx.inTask("startup.log")));
        // The health check ran with the profile of the task.
        QCOMPARE(TovraUpdates::readJson(fx.inTask("healthy.json")), (QJsonObject{{"token", fx.token}, {"version", "0.3.5"}}));
    }

    // A new version that ends without answering is replaced by the previous one at once,
    // which is started again with the task's profile: the health window's time never passes
    // here (but for a safety net of minutes), so only the new version's end closes it.
    void neverHealthy()
    {
        InstallFixture fx;
        QVERIFY(fx.setUp(InstallFixture().failsAtOnce()));
        UpdaterConfig config = fx.config();
        QElapsedTimer safetyNet;
        safetyNet.start();
        const HelperClock clock{[safetyNet] { return safetyNet.elapsed() > 180000; }};
        config.clockMs = clock.clock();
        overrideUpdaterConfig(config);
        QCOMPARE(TovraUpdates::runInstaller(fx.taskPath), restoredText);
        QVERIFY(!clock.moved());
        QCOMPARE(InstallFixture::read(fx.root), fx.oldProgram);
        QCOMPARE(InstallFixture::read(TovraUpdates::rejectedPath(fx.root, fx.token)), fx.newProgram);
        QVERIFY(!QFileInfo::exists(TovraUpdates::backupPath(fx.root, fx.token)));
        QCOMPARE(fx.state(), QStringLiteral("restored"));
        QCOMPARE(fx.result(), (QJsonObject{{"state", "failed"}, {"detail", restoredText}, {"version", "0.3.5"}}));
        QTRY_COMPARE(fx.starts(), fx.startedAgain());
    }

    // The reply must name the version that was installed, not only carry the token. The
    // health window's time passes only once the new version has replied: the helper reads
    // that reply several times before the window closes.
    void healthReplyOfAnotherVersion()
    {
        InstallFixture fx;
        QVERIFY(fx.setUp(InstallFixture().runsProgram(), QStringLiteral("0.3.6")));
        fx.newProgram = InstallFixture::read(fx.inTask("payload"));
        fx.exportConfig(QStringLiteral("reply=100"));
        UpdaterConfig config = fx.config();
        config.waits.healthMs = 4000;
        const HelperClock clock{[reply = fx.inTask("healthy.json")] { return QFileInfo::exists(reply); }};
        config.clockMs = clock.clock();
        overrideUpdaterConfig(config);
        QCOMPARE(TovraUpdates::runInstaller(fx.taskPath), restoredText);
        fx.endPrograms();
        QCOMPARE(TovraUpdates::readJson(fx.inTask("healthy.json")), (QJsonObject{{"token", fx.token}, {"version", "0.3.5"}}));
        QCOMPARE(InstallFixture::read(fx.root), fx.oldProgram);
        QCOMPARE(fx.result().value("version").toString(), QStringLiteral("0.3.6"));
    }

    // Refusals before anything is prepared leave the installation and every path alone and
    // write only the result.
    void refusals_data()
    {
        QTest::addColumn<std::function<void(InstallFixture&)>>("spoil");
        QTest::addColumn<QString>("expected");
        const QString invalid = QStringLiteral("更新任务无效。");
        QTest::newRow("nothing newer") << std::function([](InstallFixture& fx) { fx.task["current"] = "0.3.5"; }) << invalid;
        QTest::newRow("other kind") << std::function([](InstallFixture& fx) { fx.task["kind"] = "deb"; }) << invalid;
        QTest::newRow("relative root") << std::function([](InstallFixture& fx) { fx.task["root"] = "opt/Tovra.AppImage"; }) << invalid;
        QTest::newRow("relative profile") << std::function([](InstallFixture& fx) { fx.task["qaProfile"] = "profile"; }) << invalid;
        QTest::newRow("root is a link") << std::function([](InstallFixture& fx) {
            QFile::rename(fx.root, fx.root + ".real");
            QFile::link(fx.root + ".real", fx.root);
        }) << invalid;
        QTest::newRow("not this system") << std::function([](InstallFixture& fx) {
            fx.task["platform"] = "mac-universal";
            fx.task["kind"] = "bundle";
            QJsonObject payload = manifestPayload(
                {releaseEntry("0.3.5", {artifactEntry("mac-universal", "0.3.5", InstallFixture::read(fx.inTask("payload")))})}, 9);
            fx.task["manifest"] = fx.key.envelope(payload);
        }) << QStringLiteral("更新包不适用于此操作系统。");
        QTest::newRow("token in upper case") << std::function([](InstallFixture& fx) {
            fx.token = fx.token.toUpper();
            fx.task["token"] = fx.token;
            fx.task["backup"] = TovraUpdates::backupPath(fx.root, fx.token);
        }) << QStringLiteral("更新事务路径无效。");
        QTest::newRow("backup elsewhere") << std::function([](InstallFixture& fx) { fx.task["backup"] = fx.path("elsewhere"); })
                                          << QStringLiteral("更新事务路径无效。");
        QTest::newRow("backup exists") << std::function([](InstallFixture& fx) {
            InstallFixture::write(TovraUpdates::backupPath(fx.root, fx.token), "kept", false);
        }) << QStringLiteral("已有安装备份，请保留并重新检查更新。");
        QTest::newRow("payload changed") << std::function([](InstallFixture& fx) {
            InstallFixture::write(fx.inTask("payload"), fx.newProgram.toUpper(), false);
        }) << QStringLiteral("更新文件校验失败，请重新下载。");
        QTest::newRow("installed program differs") << std::function([](InstallFixture& fx) {
            InstallFixture::write(fx.root, fx.oldProgram.toUpper(), true);
        }) << QStringLiteral("当前 AppImage 与发布记录不一致，未替换程序。更新文件校验失败，请重新下载。");
        QTest::newRow("signed by another key") << std::function([](InstallFixture& fx) {
            fx.task["manifest"] = ReleaseKey().envelope(manifestPayload({}, 9));
        }) << QStringLiteral("更新发布信息不完整。");
    }

    void refusals()
    {
        QFETCH(std::function<void(InstallFixture&)>, spoil);
        QFETCH(QString, expected);
        InstallFixture fx;
        QVERIFY(fx.setUp());
        spoil(fx);
        QVERIFY(fx.writeTask());
        overrideUpdaterConfig(fx.config());
        const QByteArray before = InstallFixture::read(fx.root);
        QCOMPARE(TovraUpdates::runInstaller(fx.taskPath), expected);
        QCOMPARE(fx.result().value("state").toString(), QStringLiteral("failed"));
        QCOMPARE(fx.result().value("detail").toString(), expected);
        QVERIFY(!QFileInfo::exists(fx.inTask("transaction.json")));
        QCOMPARE(InstallFixture::read(fx.root), before);
        QVERIFY(!QFileInfo::exists(TovraUpdates::stagedPath(fx.root, fx.token)));
    }

    void missingTask()
    {
        InstallFixture fx;
        QVERIFY(fx.setUp());
        overrideUpdaterConfig(fx.config());
        const QString missing = fx.inTask("gone.json");
        QCOMPARE(TovraUpdates::runInstaller(missing), QStringLiteral("更新发布信息不完整。"));
        QCOMPARE(fx.result(), (QJsonObject{{"state", "failed"}, {"detail", "更新发布信息不完整。"}, {"version", ""}}));
    }

    // A second helper for the same installation stays out of the way of the first.
    void lockHeld()
    {
        InstallFixture fx;
        QVERIFY(fx.setUp());
        overrideUpdaterConfig(fx.config());
        QLockFile lock(TovraUpdates::installLockPath(fx.cache, fx.root));
        QVERIFY(lock.tryLock(0));
        QCOMPARE(TovraUpdates::runInstaller(fx.taskPath), QStringLiteral("另一个更新任务正在执行。"));
        QCOMPARE(QDir(fx.taskDirectory).entryList(QDir::Files),
                 (QStringList{"payload", "result.json", "task.json"}));
    }

    // The application that handed over the install is still running after the wait.
    void parentStillRunning()
    {
        InstallFixture fx;
        QVERIFY(fx.setUp());
        fx.task["parentPid"] = QCoreApplication::applicationPid();
        QVERIFY(fx.writeTask());
        overrideUpdaterConfig(fx.config());
        QElapsedTimer timer;
        timer.start();
        QCOMPARE(TovraUpdates::runInstaller(fx.taskPath), QStringLiteral("Tovra 仍在运行，下次退出时再更新。"));
        QVERIFY(timer.elapsed() >= 300);
        QCOMPARE(fx.state(), QStringLiteral("prepared"));
        QCOMPARE(InstallFixture::read(fx.root), fx.oldProgram);
        QCOMPARE(InstallFixture::read(TovraUpdates::stagedPath(fx.root, fx.token)), fx.newProgram);
        // Once it has been run, the same task is refused: the staged copy stays for a person.
        fx.task["parentPid"] = 0;
        QVERIFY(fx.writeTask());
        QCOMPARE(TovraUpdates::runInstaller(fx.taskPath), QStringLiteral("已有安装备份，请保留并重新检查更新。"));
    }

    // After a swap the same task is refused: its backup is there.
    void sameTaskTwice()
    {
        InstallFixture fx;
        QVERIFY(fx.setUp(InstallFixture().failsAtOnce()));
        overrideUpdaterConfig(fx.config());
        QCOMPARE(TovraUpdates::runInstaller(fx.taskPath), restoredText);
        InstallFixture::write(TovraUpdates::backupPath(fx.root, fx.token), fx.oldProgram, true);
        QCOMPARE(TovraUpdates::runInstaller(fx.taskPath), QStringLiteral("已有安装备份，请保留并重新检查更新。"));
    }
};

TOVRA_TEST(InstallTransactionTest)

// The Debian installation in this process, as the administrator: package tools faked, the
// installed program a script that runs the program under test.
class DebianTransactionTest : public QObject {
    Q_OBJECT

    FakePackageTools fake;

private slots:
    void initTestCase()
    {
        useLoopbackReleaseHost();
        QVERIFY(fake.setUp());
    }

    void installs()
    {
        DebianFixture fx(fake);
        QVERIFY(fx.setUpDeb());
        QCOMPARE(TovraUpdates::runInstaller(fx.taskPath), QString());
        fx.endPrograms();
        QCOMPARE(fx.installed(), QStringLiteral("installed\n0.3.5"));
        QCOMPARE(fake.read("apt-get.digest"), QStringList{sha256Hex(fx.newPackage)});
        QCOMPARE(fx.state(), QStringLiteral("complete"));
        // Installed once, the same task finds another version in place.
        QCOMPARE(TovraUpdates::runInstaller(fx.taskPath), QStringLiteral("系统已安装版本发生变化，请重新检查更新。"));
    }

    // The package manager refused and left the previous version: that one is started again.
    void refusedInstallKeepsPrevious()
    {
        DebianFixture fx(fake);
        QVERIFY(fx.setUpDeb());
        fake.put("apt-get.mode", "fail");
        QCOMPARE(TovraUpdates::runInstaller(fx.taskPath),
                 QStringLiteral("系统软件管理器未完成更新，已保留原版本。E: refused by the test"));
        QCOMPARE(fx.state(), QStringLiteral("restored"));
        QTRY_VERIFY(!InstallFixture::read(fx.path("pids")).isEmpty());
        fx.endPrograms();
    }

    void packageIdentityChecked()
    {
        DebianFixture fx(fake);
        QVERIFY(fx.setUpDeb());
        fake.put("identity." + sha256Hex(fx.oldPackage), "tovra-terminal\n0.3.4\nall");
        QCOMPARE(TovraUpdates::runInstaller(fx.taskPath), QStringLiteral("Debian 安装包身份或版本不匹配。"));
        QVERIFY(!fx.aptGetRan());
        QVERIFY(!QFileInfo::exists(fx.inTask("transaction.json")));
    }
};

TOVRA_TEST(DebianTransactionTest)
#include "install_transaction_test.moc"
