/*
 * Checks SessionVault's write, read and erase through the commands they run and the data they
 * pass. Each test gets a new directory, named in FAKE_SECRET_DIR, where setMode() steers the fake
 * tool and file() and calls() read what it recorded. PATH, the profile property on qApp and the
 * deadlines belong to the whole process, so init() and cleanup() both reset them to keep one test
 * from affecting the next.
 */
#include "service/service_config.h"
#include "service/session_vault.h"
#include "support/process_signal.h"
#include "support/test_registry.h"

#include <QCoreApplication>
#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QTemporaryDir>
#include <QTest>

#include <cerrno>
#include <memory>

namespace {

// The host is that of the origin set in initTestCase(), so the two have to change together.
const QByteArray attributes = "application|com.corvellanthemis.tovra|host|vault.tovra.test|";

}  // namespace

// The keyring calls run a fake `secret-tool` placed first on PATH, which records what it was
// given and plays the keyring, a failing tool or a hanging one.
class SessionVaultTest : public QObject {
    Q_OBJECT

    QTemporaryDir bin;
    // Held by pointer so that init() can replace it; the assignment deletes the previous test's
    // directory.
    std::unique_ptr<QTemporaryDir> keyring;
    QByteArray savedPath;

    // A missing file reads as empty, so calls() gives an empty list when the tool never ran.
    QByteArray file(const QString& name) const
    {
        QFile f(keyring->filePath(name));
        return f.open(QIODevice::ReadOnly) ? f.readAll() : QByteArray();
    }
    QList<QByteArray> calls() const
    {
        QList<QByteArray> lines = file(QStringLiteral("calls")).split('\n');
        lines.removeAll(QByteArray());
        return lines;
    }
    void setMode(const QByteArray& mode)
    {
        QFile f(keyring->filePath(QStringLiteral("mode")));
        QVERIFY(f.open(QIODevice::WriteOnly | QIODevice::Truncate));
        f.write(mode);
    }

private slots:
    void initTestCase()
    {
        QVERIFY(bin.isValid());
        QVERIFY(QFile::link(QStringLiteral(TOVRA_TEST_SOURCE_DIR "/support/fake-secret-tool"),
                            bin.filePath(QStringLiteral("secret-tool"))));
        // Saved once, before init() changes PATH. Building each new PATH from this copy keeps the
        // bin directory from being added again for every test.
        savedPath = qgetenv("PATH");
        ServiceConfig config;
        config.tovraOrigin = QStringLiteral("https://vault.tovra.test");
        overrideServiceConfig(config);
    }

    void init()
    {
        keyring = std::make_unique<QTemporaryDir>();
        QVERIFY(keyring->isValid());
        qputenv("FAKE_SECRET_DIR", QFile::encodeName(keyring->path()));
        qputenv("PATH", QFile::encodeName(bin.path()) + ':' + savedPath);
        // Setting an invalid QVariant removes a dynamic property.
        qApp->setProperty("tovraQaProfile", QVariant());
        overrideSessionVaultDeadlines({});
    }

    void cleanup()
    {
        // Qt Test runs this after a failed test as well, so a replaced PATH or short deadlines do
        // not carry over.
        qputenv("PATH", savedPath);
        qApp->setProperty("tovraQaProfile", QVariant());
        overrideSessionVaultDeadlines({});
    }

    void blobTravelsOnlyOnStandardStreams()
    {
        QByteArray blob = R"(["c2lkPWFiYzsgc2VjdXJlOyBIdHRwT25seQ=="])";
        // Adds every byte value from 0 to 255, including zero and line ends, which the base64 form
        // on stdin has to carry unchanged.
        for (int i = 0; i < 256; ++i)
            blob.append(char(i));

        QVERIFY(SessionVault::write(blob));
        QCOMPARE(file(QStringLiteral("stdin")), blob.toBase64());
        QCOMPARE(SessionVault::read(), blob);
        SessionVault::erase();
        QVERIFY(SessionVault::read().isEmpty());

        const QList<QByteArray> made = calls();
        QCOMPARE(made, (QList<QByteArray>{"store|--label=Tovra desktop session|" + attributes, "lookup|" + attributes,
                                          "clear|" + attributes, "lookup|" + attributes}));
        for (const QByteArray& call : made) {
            QVERIFY(!call.contains(blob.toBase64()));
            // Looks for the start of the plain text too, in case the blob was passed without
            // encoding.
            QVERIFY(!call.contains("c2lkPWFiYz"));
        }
    }

    void readDropsTheToolsLineEnd()
    {
        const QByteArray blob = "[\"session\"]";
        QVERIFY(SessionVault::write(blob));
        setMode("newline");
        QCOMPARE(SessionVault::read(), blob);
    }

    void failingToolReportsFailure()
    {
        QVERIFY(SessionVault::write("kept"));
        setMode("fail");
        QVERIFY(!SessionVault::write("other"));
        QVERIFY(SessionVault::read().isEmpty());
        SessionVault::erase();
        // The first write, then the failed write, read and erase: each of them did reach the tool.
        QCOMPARE(calls().size(), 4);
        setMode("");
        QCOMPARE(SessionVault::read(), QByteArray("kept"));
    }

    void missingToolFailsAtOnce()
    {
        QTemporaryDir empty;
        // Replaces PATH instead of extending it, so a real secret-tool on the machine cannot be
        // found either.
        qputenv("PATH", QFile::encodeName(empty.path()));
        QElapsedTimer clock;
        clock.start();
        QVERIFY(!SessionVault::write("blob"));
        QVERIFY(SessionVault::read().isEmpty());
        SessionVault::erase();
        // A missing tool must be noticed when it fails to start, not after a long wait.
        QVERIFY(clock.elapsed() < 1000);
        QVERIFY(calls().isEmpty());
    }

    void qaProfileLeavesTheKeyringAlone()
    {
        QVERIFY(SessionVault::write("real session"));
        qApp->setProperty("tovraQaProfile", keyring->path());
        QVERIFY(!SessionVault::write("qa session"));
        QVERIFY(SessionVault::read().isEmpty());
        SessionVault::erase();
        // Still only the first write: with the property set, the three calls did not start the
        // tool.
        QCOMPARE(calls().size(), 1);
        qApp->setProperty("tovraQaProfile", QVariant());
        QCOMPARE(SessionVault::read(), QByteArray("real session"));
    }

    void hangingToolIsKilled_data()
    {
        QTest::addColumn<bool>("store");
        QTest::newRow("store") << true;
        QTest::newRow("lookup") << false;
    }

    void hangingToolIsKilled()
    {
        QFETCH(bool, store);
        // A second for the tool to start and note its pid, also on a busy machine.
        overrideSessionVaultDeadlines({1500, 1000, 5000});
        setMode("hang");
        QElapsedTimer clock;
        clock.start();
        if (store)
            QVERIFY(!SessionVault::write("blob"));
        else
            QVERIFY(SessionVault::read().isEmpty());
        // The lower bound shows that the call really waited; a tool that failed at startup would
        // give the same result, only sooner.
        QVERIFY(clock.elapsed() >= 1000);
        QVERIFY(clock.elapsed() < 4500);

        // The tool is gone, not left running behind the failed call.
        const int pid = file(QStringLiteral("pid")).trimmed().toInt();
        // toInt() gives 0 for a missing or unreadable pid, and on POSIX signalling pid 0 addresses
        // the caller's own process group.
        QVERIFY(pid > 0);
        // Signal 0 delivers nothing and only tests whether the process exists. ESRCH means it does
        // not, while a lack of permission would give another error.
        QVERIFY(!signalProcess(pid, 0));
        QCOMPARE(errno, ESRCH);
    }
};

TOVRA_TEST(SessionVaultTest)

#include "session_vault_test.moc"
