/*
 * Runs the administrator's step of a Debian update against fake package tools and judges it by the
 * message it returns, where an empty one means success, and by the tools' records.
 * installThenRestore goes through installDeb, with and without pkexec; the refusals rows call
 * runPrivilegedStep directly on a fixture that one function has spoiled. The cases share a single
 * FakePackageTools, whose folders and links initTestCase must have made before a DebianFixture is
 * built on it.
 */
#include "support/test_registry.h"
#include "updater/privileged_install.h"
#include "debian_fixture.h"

#include <QTest>

#include <functional>
#include <sys/stat.h>

namespace {

const QString notRegular = QStringLiteral("更新文件不是普通文件。");
const QString invalidTask = QStringLiteral("更新任务无效。");
const QString changedInstall = QStringLiteral("系统已安装版本发生变化，请重新检查更新。");
const QString noRecord = QStringLiteral("没有此更新替换前的版本记录，未恢复。");

// How a case reaches the step: an install, a restore after this task's install, a restore alone.
enum Run { Install, RestoreAfterInstall, RestoreAlone };

using Spoil = std::function<void(DebianFixture&)>;

// Opening a FIFO for reading blocks until a writer comes, and none does here, so a step that
// opened the path in the plain way would hang instead of refusing it.
void replaceWithFifo(const QString& path)
{
    QFile::remove(path);
    ::mkfifo(QFile::encodeName(path).constData(), 0600);
}

// Unlike the FIFO, this link to a device opens at once and reads as empty, so the case can't be
// noticed by waiting or by a failed open.
void replaceWithDevNull(const QString& path)
{
    QFile::remove(path);
    QFile::link(QStringLiteral("/dev/null"), path);
}

}  // namespace

// The administrator's step takes only a task path from a user process: it installs the signed
// newer release of that task and restores only what its own install of the task replaced.
class PrivilegedStepTest : public QObject {
    Q_OBJECT

    FakePackageTools fake;

private slots:
    void initTestCase()
    {
        useLoopbackReleaseHost();
        QVERIFY(fake.setUp());
    }

    // Through pkexec the given programs run in processes of their own with the task alone.
    void installThenRestore_data()
    {
        QTest::addColumn<bool>("root");
        QTest::newRow("as the administrator") << true;
        QTest::newRow("through pkexec") << false;
    }

    void installThenRestore()
    {
        QFETCH(bool, root);
        DebianFixture fx(fake);
        QVERIFY(fx.setUpDeb());
        overrideUpdaterConfig(fx.debConfig(root));
        QCOMPARE(TovraUpdates::installDeb(TovraUpdates::DebStep::Install, fx.taskPath, fx.program()), QString());
        QCOMPARE(fx.installed(), QStringLiteral("installed\n0.3.5"));
        QCOMPARE(TovraUpdates::installDeb(TovraUpdates::DebStep::Restore, fx.taskPath, fx.inTask("helper")), QString());
        QCOMPARE(fx.installed(), QStringLiteral("installed\n0.3.4"));
        // The digests tell which bytes apt-get received and in which order: the new package first,
        // then the old one.
        QCOMPARE(fake.read("apt-get.digest"), (QStringList{sha256Hex(fx.newPackage), sha256Hex(fx.oldPackage)}));
        const QStringList calls = fake.calls();
        // A recorded call is the tool's name and its arguments joined by bars, so these lines also
        // prove that no further argument goes along.
        const QStringList throughPkexec{"pkexec|" + fx.program() + "|--tovra-update-deb-install|" + fx.taskPath,
                                        "pkexec|" + fx.inTask("helper") + "|--tovra-update-deb-restore|" + fx.taskPath};
        QCOMPARE(calls.filter(QStringLiteral("pkexec|")), root ? QStringList() : throughPkexec);
        // The package tool never sees the user's file, only the checked copy.
        for (const QString& call : calls.filter(QStringLiteral("apt-get|")))
            QVERIFY(!call.contains(fx.taskDirectory));
        // One restore per install.
        QCOMPARE(TovraUpdates::installDeb(TovraUpdates::DebStep::Restore, fx.taskPath, fx.inTask("helper")), noRecord);
    }

    // Each refused before the package tool runs; the installed version stays.
    void refusals_data()
    {
        QTest::addColumn<int>("run");
        // The damage is kept as a function because a row is made before the fixture it applies to
        // exists.
        QTest::addColumn<Spoil>("spoil");
        QTest::addColumn<QString>("expected");
        // Upper case keeps the length, so the size still agrees and the digest alone gives the
        // change away.
        QTest::newRow("package not the signed one") << int(Install) << Spoil([](DebianFixture& fx) {
            InstallFixture::write(fx.inTask("payload.deb"), fx.newPackage.toUpper(), false);
        }) << QStringLiteral("更新文件校验失败，请重新下载。");
        // Four more bytes spoil size and digest alike, and the size is what gets reported.
        QTest::newRow("package longer than signed") << int(Install) << Spoil([](DebianFixture& fx) {
            InstallFixture::write(fx.inTask("payload.deb"), fx.newPackage + "tail", false);
        }) << QStringLiteral("更新文件大小不匹配。");
        // The bytes stay as signed; only the identity filed for their digest changes, here the
        // name and in the next row the architecture.
        QTest::newRow("package of another name") << int(Install) << Spoil([](DebianFixture& fx) {
            fx.fake.put("identity." + sha256Hex(fx.newPackage), "tovra-viewer\n0.3.5\namd64");
        }) << QStringLiteral("Debian 安装包身份或版本不匹配。");
        QTest::newRow("package of another architecture") << int(Install) << Spoil([](DebianFixture& fx) {
            fx.fake.put("identity." + sha256Hex(fx.newPackage), "tovra-terminal\n0.3.5\narm64");
        }) << QStringLiteral("Debian 安装包身份或版本不匹配。");
        // 0.3.4 is the version installed, so the best signed release is no newer and the task is
        // refused.
        QTest::newRow("only older releases signed") << int(Install) << Spoil([](DebianFixture& fx) {
            fx.task["manifest"] = fx.key.envelope(manifestPayload(
                {releaseEntry("0.3.3", {artifactEntry("linux-deb-x86_64", "0.3.3", fx.newPackage)}),
                 releaseEntry("0.3.4", {artifactEntry("linux-deb-x86_64", "0.3.4", fx.oldPackage)})},
                9));
            fx.writeTask();
        }) << invalidTask;
        QTest::newRow("newer version installed") << int(Install) << Spoil([](DebianFixture& fx) {
            fx.fake.put("status", "installed\n0.3.6");
        }) << changedInstall;
        // A fresh key pair brings another key id too, so the answer is the incomplete message and
        // not the one for a bad signature.
        QTest::newRow("release signed by another key") << int(Install) << Spoil([](DebianFixture& fx) {
            fx.task["manifest"] = ReleaseKey().envelope(manifestPayload(
                {releaseEntry("0.3.5", {artifactEntry("linux-deb-x86_64", "0.3.5", fx.newPackage)})}, 9));
            fx.writeTask();
        }) << QStringLiteral("更新发布信息不完整。");
        QTest::newRow("package is a FIFO") << int(Install) << Spoil([](DebianFixture& fx) {
            replaceWithFifo(fx.inTask("payload.deb"));
        }) << notRegular;
        QTest::newRow("package is /dev/null") << int(Install) << Spoil([](DebianFixture& fx) {
            replaceWithDevNull(fx.inTask("payload.deb"));
        }) << notRegular;
        QTest::newRow("task is a FIFO") << int(Install) << Spoil([](DebianFixture& fx) { replaceWithFifo(fx.taskPath); })
                                        << invalidTask;
        QTest::newRow("task is /dev/null") << int(Install) << Spoil([](DebianFixture& fx) { replaceWithDevNull(fx.taskPath); })
                                           << invalidTask;
        QTest::newRow("restore with nothing replaced") << int(RestoreAlone) << Spoil([](DebianFixture&) {}) << noRecord;
        // The record belongs to the task that installed, so a new token makes this a different
        // task.
        QTest::newRow("restore for another task") << int(RestoreAfterInstall) << Spoil([](DebianFixture& fx) {
            fx.task["token"] = QString(32, u'a');
            fx.writeTask();
        }) << noRecord;
        QTest::newRow("kept package changed") << int(RestoreAfterInstall) << Spoil([](DebianFixture& fx) {
            InstallFixture::write(fx.inTask("rollback.deb"), fx.oldPackage.toUpper(), false);
        }) << QStringLiteral("更新文件校验失败，请重新下载。");
        QTest::newRow("kept package is a FIFO") << int(RestoreAfterInstall) << Spoil([](DebianFixture& fx) {
            replaceWithFifo(fx.inTask("rollback.deb"));
        }) << notRegular;
        // The install left 0.3.5; restoring over 0.3.6 would undo a later update.
        QTest::newRow("newer version installed since") << int(RestoreAfterInstall) << Spoil([](DebianFixture& fx) {
            fx.fake.put("status", "installed\n0.3.6");
        }) << changedInstall;
    }

    void refusals()
    {
        QFETCH(int, run);
        QFETCH(Spoil, spoil);
        QFETCH(QString, expected);
        DebianFixture fx(fake);
        QVERIFY(fx.setUpDeb());
        // The install runs on an unspoiled fixture. Clearing the calls afterwards makes aptGetRan
        // speak for the restore alone; the restore record lies elsewhere and stays.
        if (run == RestoreAfterInstall) {
            QCOMPARE(TovraUpdates::runPrivilegedStep(TovraUpdates::DebStep::Install, fx.taskPath), QString());
            fake.clearCalls();
        }
        spoil(fx);
        // Taken after spoiling, because some rows change the installed version themselves, to
        // 0.3.6 for instance.
        const QString before = fx.installed();
        const TovraUpdates::DebStep step = run == Install ? TovraUpdates::DebStep::Install : TovraUpdates::DebStep::Restore;
        QCOMPARE(TovraUpdates::runPrivilegedStep(step, fx.taskPath), expected);
        QVERIFY(!fx.aptGetRan());
        QCOMPARE(fx.installed(), before);
    }
};

TOVRA_TEST(PrivilegedStepTest)
#include "privileged_install_test.moc"
