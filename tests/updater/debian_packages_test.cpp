/*
 * Tests the functions that check a package's identity, look up the installed version and run the
 * package tools. Fake tools stand in for the system's: a test puts the answer or the mode it wants
 * under a name, calls the function, then compares the returned text and, for the two queries, the
 * exact command line logged. The one set of fake tools is shared by the whole class, so init()
 * must clear what the row before left.
 */
#include "support/test_registry.h"
#include "updater/debian_packages.h"
#include "debian_fixture.h"

#include <QTest>

namespace {

// The one message for an identity turned down, whichever field is wrong, and also when the tool
// gives no answer.
const QString mismatch = QStringLiteral("Debian 安装包身份或版本不匹配。");

}  // namespace

class DebianPackagesTest : public QObject {
    Q_OBJECT

    FakePackageTools fake;
    QString package;
    // The rows of identity() supply what the tool prints, so these bytes need not form a real
    // package.
    QByteArray packageBytes = QByteArrayLiteral("!<arch>\ndebian-binary tovra 0.3.6");

private slots:
    void initTestCase()
    {
        useLoopbackReleaseHost();
        QVERIFY(fake.setUp());
        package = fake.dir.filePath(QStringLiteral("payload.deb"));
        QFile file(package);
        QVERIFY(file.open(QIODevice::WriteOnly));
        file.write(packageBytes);
    }

    // Runs before each data row. The configuration is set again because toolFailures() leaves its
    // own in force. Old answers are removed because some rows put none: "tool fails" would
    // otherwise be given the text of "other package" and pass for the wrong reason.
    void init()
    {
        overrideUpdaterConfig(fake.config(true));
        fake.clearCalls();
        for (const char* name : {"identity", "status", "apt-get.mode", "apt-get.pid", "stderr"})
            fake.remove(QLatin1String(name));
    }

    void identity_data()
    {
        QTest::addColumn<QByteArray>("printed");
        QTest::addColumn<QString>("expected");
        // An empty expected text means the package is accepted. The rows below each depart from
        // this one in a single point, down to a trailing line end, so the comparison has to be
        // exact.
        QTest::newRow("exact") << QByteArray("tovra-terminal\n0.3.6\namd64") << QString();
        QTest::newRow("any architecture") << QByteArray("tovra-terminal\n0.3.6\nall") << mismatch;
        QTest::newRow("version in other case") << QByteArray("tovra-terminal\n0.3.6A\namd64") << mismatch;
        QTest::newRow("trailing line end") << QByteArray("tovra-terminal\n0.3.6\namd64\n") << mismatch;
        QTest::newRow("other package") << QByteArray("tovra\n0.3.6\namd64") << mismatch;
        QTest::newRow("tool fails") << QByteArray() << mismatch;
    }

    void identity()
    {
        QFETCH(QByteArray, printed);
        QFETCH(QString, expected);
        if (!printed.isEmpty())
            fake.put(QStringLiteral("identity"), printed);
        QCOMPARE(TovraUpdates::debIdentity(package, QStringLiteral("0.3.6")), expected);
        // The format reaches the tool untouched: no shell, the backslash-n pairs as written.
        QCOMPARE(fake.calls(), QStringList{"dpkg-deb|--show|--showformat=${Package}\\n${Version}\\n${Architecture}|" + package});
    }

    void installedVersion_data()
    {
        QTest::addColumn<QByteArray>("status");
        QTest::addColumn<QString>("expected");
        // The version comes back just as printed, with its trailing space.
        QTest::newRow("installed") << QByteArray("installed\n0.3.5+deb1 ") << QStringLiteral("0.3.5+deb1 ");
        // A package in one of these states still has a version in the database, so the version
        // alone does not show that it is installed.
        QTest::newRow("configuration files only") << QByteArray("config-files\n0.3.5") << QString();
        QTest::newRow("half configured") << QByteArray("half-configured\n0.3.5") << QString();
        QTest::newRow("not in the database") << QByteArray() << QString();
    }

    void installedVersion()
    {
        QFETCH(QByteArray, status);
        QFETCH(QString, expected);
        if (!status.isEmpty())
            fake.put(QStringLiteral("status"), status);
        QCOMPARE(TovraUpdates::installedDebVersion(), expected);
        QCOMPARE(fake.calls(), QStringList{"dpkg-query|--show|--showformat=${db:Status-Status}\\n${Version}|tovra-terminal"});
    }

    // Through pkexec the administrator's step reports the tool's text itself, and ends a tool
    // that never does within its own bound: once it runs, this process could not end it. A
    // tool that ends gets a bound far longer than it takes, so its own answer comes back.
    void toolFailures_data()
    {
        QTest::addColumn<bool>("root");
        QTest::addColumn<QByteArray>("mode");
        QTest::addColumn<QByteArray>("error");
        QTest::addColumn<QString>("expected");
        QTest::newRow("refused") << true << QByteArray("fail") << QByteArray() << QStringLiteral("E: refused by the test");
        // The text is cut to its last 700 characters first and trimmed afterwards. Of these 814
        // bytes the cut keeps 693 x's and the seven of "tail  \n"; trimming then leaves 697
        // characters. Trimming first would give a full 700.
        const QByteArray noise = "  head " + QByteArray(800, 'x') + "tail  \n";
        QTest::newRow("long error output") << true << QByteArray("fail") << noise
                                           << QString::fromLatin1(noise.right(700)).trimmed();
        const QString exitCode3 = QStringLiteral("系统更新工具未完成操作（退出码 3）。");
        QTest::newRow("no error output") << true << QByteArray("silent") << QByteArray() << exitCode3;
        QTest::newRow("never ends") << true << QByteArray("hang") << QByteArray() << QStringLiteral("系统更新工具超时。");
        QTest::newRow("refused, through pkexec") << false << QByteArray("fail") << QByteArray()
                                                 << QStringLiteral("E: refused by the test");
        QTest::newRow("no error output, through pkexec") << false << QByteArray("silent") << QByteArray() << exitCode3;
        QTest::newRow("never ends, through pkexec") << false << QByteArray("hang") << QByteArray()
                                                    << QStringLiteral("系统更新工具超时。");
    }

    void toolFailures()
    {
        QFETCH(bool, root);
        QFETCH(QByteArray, mode);
        QFETCH(QByteArray, error);
        QFETCH(QString, expected);
        DebianFixture fx(fake);
        QVERIFY(fx.setUpDeb());
        const int toolMs = mode == "hang" ? 1500 : 300000;
        // The bound is given twice, in the exported text and in this process's configuration,
        // since through pkexec the step runs in a process of its own.
        fx.exportConfig(QStringLiteral("tool=%1").arg(toolMs));
        UpdaterConfig config = fx.debConfig(root);
        config.waits.toolMs = toolMs;
        config.waits.promptMs = 60000;
        // Must follow setUpDeb(), which puts a configuration of its own in force. The mode and the
        // error text below must follow it too, because it removes both.
        overrideUpdaterConfig(config);
        fake.put(QStringLiteral("apt-get.mode"), mode);
        if (!error.isEmpty())
            fake.put(QStringLiteral("stderr"), error);
        QCOMPARE(TovraUpdates::installDeb(TovraUpdates::DebStep::Install, fx.taskPath, fx.program()), expected);
        // The tool that never ends was ended by the step that ran it, not left behind by a
        // wait outside it.
        for (const QString& pid : fake.read(QStringLiteral("apt-get.pid")))
            QVERIFY2(!signalProcess(pid.toLongLong(), 0), qPrintable(pid));
        // The comparison above has shown the returned text equal to the expected one, so this
        // limits what the step may return.
        QCOMPARE(expected.size() <= 700, true);
    }

    void missingTool()
    {
        // A tool that cannot be started has its own message, distinct from the one for a tool that
        // runs out of time.
        QCOMPARE(TovraUpdates::command(fake.tools() + QStringLiteral("/no-such-tool"), {}, 1000),
                 QStringLiteral("无法启动系统更新工具。"));
    }
};

TOVRA_TEST(DebianPackagesTest)
#include "debian_packages_test.moc"
