/*
 * Checks that readBounded hands over a file's bytes only when the path is a regular file within
 * the given limit, and that a refusal leaves the output array empty. One data-driven test writes
 * known content into a temporary folder and compares it with the limit. The other points the
 * function at paths that are not regular files.
 */
#include "quant/bounded_file.h"
#include "support/test_registry.h"

#include <QDir>
#include <QFile>
#include <QTemporaryDir>
#include <QTest>

#include <sys/stat.h>

class BoundedFileTest : public QObject {
    Q_OBJECT

private slots:
    void regularFilesUpToTheLimit_data()
    {
        QTest::addColumn<QByteArray>("content");
        QTest::addColumn<qint64>("limit");
        QTest::addColumn<bool>("read");
        QTest::newRow("empty") << QByteArray() << qint64(4) << true;
        QTest::newRow("at the limit") << QByteArray("abcd") << qint64(4) << true;
        QTest::newRow("one byte over") << QByteArray("abcde") << qint64(4) << false;
        QTest::newRow("nothing allowed") << QByteArray("a") << qint64(0) << false;
    }

    void regularFilesUpToTheLimit()
    {
        QFETCH(QByteArray, content);
        QFETCH(qint64, limit);
        QFETCH(bool, read);
        QTemporaryDir dir;
        QFile file(dir.filePath(QStringLiteral("f.txt")));
        QVERIFY(file.open(QIODevice::WriteOnly));
        file.write(content);
        // Closing flushes the buffered bytes, so the reader opened next sees the full size on
        // disk.
        file.close();
        // Filled beforehand so that a refusal which left the argument untouched would fail the
        // comparison below.
        QByteArray bytes("stale");
        QCOMPARE(readBounded(file.fileName(), limit, bytes), read);
        QCOMPARE(bytes, read ? content : QByteArray());
    }

    // Anything but a regular file is refused before it is opened: a FIFO without a writer
    // would otherwise hold the caller until one comes.
    void otherKindsAreRefused_data()
    {
        QTest::addColumn<QString>("kind");
        QTest::newRow("FIFO") << QStringLiteral("fifo");
        // The device rows serve as paths unchanged; the other kinds are words that the test turns
        // into paths in its temporary folder.
        QTest::newRow("terminal device") << QStringLiteral("/dev/tty");
        QTest::newRow("null device") << QStringLiteral("/dev/null");
        QTest::newRow("folder") << QStringLiteral("folder");
        QTest::newRow("missing") << QStringLiteral("missing");
    }

    void otherKindsAreRefused()
    {
        QFETCH(QString, kind);
        QTemporaryDir dir;
        QString path = kind;
        if (kind == QLatin1String("fifo")) {
            path = dir.filePath(QStringLiteral("pipe.json"));
            // mkfifo needs the path as a C string in the file system's encoding. Checking its
            // result keeps a failed setup from passing as a refusal of a missing path.
            QCOMPARE(mkfifo(QFile::encodeName(path).constData(), 0600), 0);
        } else if (kind == QLatin1String("folder")) {
            path = dir.path();
        } else if (kind == QLatin1String("missing")) {
            path = dir.filePath(QStringLiteral("missing.json"));
        }
        QByteArray bytes("stale");
        QVERIFY(!readBounded(path, 1024, bytes));
        QVERIFY(bytes.isEmpty());
    }
};

TOVRA_TEST(BoundedFileTest)

#include "bounded_file_test.moc"
