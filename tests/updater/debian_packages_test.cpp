#include "support/test_registry.h"
#include "updater/debian_packages.h"
#include "package_tools.h"
#include "release_kit.h"

#include <QTest>

using namespace TovraUpdates;

namespace {

const QString mismatch = QStringLiteral("Debian 安装包身份或版本不匹配。");

}  // namespace

class DebianPackagesTest : public QObject {
    Q_OBJECT

    FakePackageTools fake;
    QString package;
    QByteArray packageBytes = QByteArrayLiteral("!<arch>\ndebian-binary tovra 0.3.6");

private slots:
    void initTestCase()
    {
        QVERIFY(fake.setUp());
        package = fake.dir.filePath(QStringLiteral("payload.deb"));
        QFile file(package);
        QVERIFY(file.open(QIODevice::WriteOnly));
        file.write(packageBytes);
    }

    void init()
    {
        overrideUpdaterConfig(fake.config(true));
        fake.clearCalls();
        for (const char* name : {"identity", "status", "apt-get.mode", "stderr"})
            fake.remove(QLatin1String(name));
    }

    void identity_data()
    {
        QTest::addColumn<QByteArray>("printed");
        QTest::addColumn<QString>("expected");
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
        QCOMPARE(debIdentity(package, QStringLiteral("0.3.6")), expected);
        // The format reaches the tool untouched: no shell, the backslash-n pairs as written.
        QCOMPARE(fake.calls(), QStringList{"dpkg-deb|--show|--showformat=${Package}\\n${Version}\\n${Architecture}|" + package});
    }

    void installedVersion_data()
    {
        QTest::addColumn<QByteArray>("status");
        QTest::addColumn<QString>("expected");
        QTest::newRow("installed") << QByteArray("installed\n0.3.5+deb1 ") << QStringLiteral("0.3.5+deb1 ");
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
        QCOMPARE(installedDebVersion(), expected);
        QCOMPARE(fake.calls(), QStringList{"dpkg-query|--show|--showformat=${db:Status-Status}\\n${Version}|tovra-terminal"});
    }

    // As the administrator the package tool gets its four arguments, for a private copy
    // whose digest was checked; the user's file itself never reaches it.
    void installAsAdministrator()
    {
        QCOMPARE(installDeb(package, sha256Hex(packageBytes)), QString());
        const QStringList calls = fake.calls();
        QCOMPARE(calls.size(), 1);
        const QStringList parts = calls.first().split(u'|');
        QCOMPARE(parts.mid(0, 4), (QStringList{"apt-get", "install", "--yes", "--allow-downgrades"}));
        QCOMPARE(parts.size(), 5);
        QVERIFY(parts[4] != package);
        QVERIFY(parts[4].endsWith(QLatin1String("/tovra-terminal.deb")));
        QVERIFY(!QFile::exists(parts[4]));
        QCOMPARE(fake.read(QStringLiteral("apt-get.digest")), QStringList{sha256Hex(packageBytes)});
    }

    // A file that changed since it was verified is never installed.
    void changedPackageRefused()
    {
        QCOMPARE(installDeb(package, sha256Hex("what was verified")), QStringLiteral("更新文件校验失败，请重新下载。"));
        QVERIFY(fake.calls().isEmpty());

        overrideUpdaterConfig(fake.config(false));
        QCOMPARE(installDeb(package, sha256Hex("what was verified")), QStringLiteral("更新文件校验失败，请重新下载。"));
        QCOMPARE(fake.calls().size(), 1);
        QVERIFY(fake.calls().first().startsWith(QLatin1String("pkexec|")));
    }

    // Anyone else goes through pkexec to the installed program's privileged step, which
    // checks its own copy and then runs the package tool.
    void installThroughPkexec()
    {
        overrideUpdaterConfig(fake.config(false));
        QCOMPARE(installDeb(package, sha256Hex(packageBytes)), QString());
        const QStringList calls = fake.calls();
        QCOMPARE(calls.size(), 2);
        QCOMPARE(calls[0], "pkexec|/usr/bin/tovra-terminal|--tovra-update-deb-install|" + package + u'|' + sha256Hex(packageBytes));
        QVERIFY(calls[1].startsWith(QLatin1String("apt-get|install|--yes|--allow-downgrades|")));
        QVERIFY(!calls[1].endsWith(package));
        QCOMPARE(fake.read(QStringLiteral("apt-get.digest")), QStringList{sha256Hex(packageBytes)});
    }

    void toolFailures_data()
    {
        QTest::addColumn<QByteArray>("mode");
        QTest::addColumn<QByteArray>("error");
        QTest::addColumn<QString>("expected");
        QTest::newRow("refused") << QByteArray("fail") << QByteArray() << QStringLiteral("E: refused by the test");
        const QByteArray noise = "  head " + QByteArray(800, 'x') + "tail  \n";
        QTest::newRow("long error output") << QByteArray("fail") << noise
                                           << QString::fromLatin1(noise.right(700)).trimmed();
        QTest::newRow("no error output") << QByteArray("silent") << QByteArray()
                                         << QStringLiteral("系统更新工具未完成操作（退出码 3）。");
        QTest::newRow("never ends") << QByteArray("hang") << QByteArray() << QStringLiteral("系统更新工具超时。");
    }

    void toolFailures()
    {
        QFETCH(QByteArray, mode);
        QFETCH(QByteArray, error);
        QFETCH(QString, expected);
        UpdaterConfig config = fake.config(true);
        config.waits.toolMs = 1500;
        overrideUpdaterConfig(config);
        fake.put(QStringLiteral("apt-get.mode"), mode);
        if (!error.isEmpty())
            fake.put(QStringLiteral("stderr"), error);
        QCOMPARE(installDeb(package, sha256Hex(packageBytes)), expected);
        QCOMPARE(expected.size() <= 700, true);
    }

    void missingTool()
    {
        QCOMPARE(command(fake.tools() + QStringLiteral("/no-such-tool"), {}, 1000), QStringLiteral("无法启动系统更新工具。"));
    }
};

TOVRA_TEST(DebianPackagesTest)
#include "debian_packages_test.moc"
