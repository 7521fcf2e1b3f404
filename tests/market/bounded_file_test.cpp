/*
 * Checks readBounded, which takes a path, a byte limit and an output buffer and says by its return
 * value whether the content was read. One table writes regular files around the limit, the other
 * hands over paths that are not regular files and also requires the call to come back promptly.
 * Both tests fill the buffer beforehand, so a refusal has to empty it and not merely leave it
 * alone.
 */
#include "market/bounded_file.h"
#include "support/special_files.h"
#include "support/test_registry.h"

#include <QFile>
#include <QTemporaryDir>
#include <QTest>

class BoundedFileTest : public QObject {
    Q_OBJECT

private slots:
    void regularFilesUpToTheLimit_data()
    {
        QTest::addColumn<QByteArray>("content");
        QTest::addColumn<qint64>("limit");
        QTest::addColumn<bool>("read");
        // An empty file counts as read. Success and refusal both leave the buffer empty here, so
        // only the return value tells them apart.
        QTest::newRow("empty") << QByteArray() << qint64(4) << true;
        QTest::newRow("at the limit") << QByteArray("abcd") << qint64(4) << true;
        // The limit is inclusive, and a longer file is refused whole: five bytes against a limit
        // of 4 give no bytes, not the first four.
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
        // Closing flushes what QFile still buffers, so the content is on disk before readBounded
        // opens the same path by name.
        file.close();
        QByteArray bytes("stale");
        QCOMPARE(readBounded(file.fileName(), limit, bytes), read);
        QCOMPARE(bytes, read ? content : QByteArray());
    }

    // Anything but a regular file is refused before it is opened: a FIFO without a writer
    // or a terminal would otherwise hold the caller until someone writes.
    void otherKindsAreRefused_data()
    {
        QTest::addColumn<QString>("kind");
        for (const SpecialFiles::Kind& special : SpecialFiles::notRegular())
            QTest::newRow(special.row) << special.kind;
        QTest::newRow("null device") << QStringLiteral("/dev/null");
        QTest::newRow("missing") << QStringLiteral("missing");
    }

    void otherKindsAreRefused()
    {
        QFETCH(QString, kind);
        SpecialFiles files;
        // A kind that starts with a slash is already a path, so /dev/null is used as it stands;
        // the other words, "missing" included, go through SpecialFiles.
        const QString path = kind.startsWith(QLatin1Char('/')) ? kind : files.make(kind);
        if (path.isEmpty())
            QSKIP("no pseudo-terminal can be opened here");
        QByteArray bytes("stale");
        // Starts as true, so the check below passes only if the call really assigned false.
        bool read = true;
        QVERIFY2(files.returnsPromptly([&] { read = readBounded(path, 1024, bytes); }), "the read waited on the file");
        QVERIFY(!read);
        QVERIFY(bytes.isEmpty());
    }
};

TOVRA_TEST(BoundedFileTest)

#include "bounded_file_test.moc"
