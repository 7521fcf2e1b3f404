/*
 * Feeds hand-built update bundles to TovraUpdates::extractBundle and compares the text it returns,
 * where an empty string means success. Tables of damaged framing, paths, entries and data blocks
 * pair the bytes with one exact message, so they also fix which check answers first. BundleKit
 * builds the bytes; extract() writes them to a numbered file and unpacks that into a directory of
 * the same number. Both lie in one temporary directory that lasts for the whole run, so names must
 * not repeat.
 */
#include "support/test_registry.h"
#include "updater/update_bundle.h"
#include "bundle_kit.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QTemporaryDir>
#include <QTest>

namespace {

const QString badPath = QStringLiteral("更新包路径无效。");
const QString badLink = QStringLiteral("更新包链接无效。");
const QString outOfRange = QStringLiteral("更新包文件超出范围。");
const QString incompleteStream = QStringLiteral("更新压缩数据不完整或超出声明容量。");

}  // namespace

class UpdateBundleTest : public QObject {
    Q_OBJECT

    QTemporaryDir dir;
    // Never reset, because the data rows share this object and its directory, and extractBundle
    // refuses a target that already exists.
    int serial = 0;

    // Extracts the bytes into a fresh staging directory, which is returned through `staging`.
    QString extract(const QByteArray& bytes, QString* staging = nullptr)
    {
        const QString bundle = dir.filePath(QStringLiteral("bundle-%1").arg(++serial));
        QFile file(bundle);
        // A short write is reported with a text that matches no expected message; otherwise it
        // would look like a truncated bundle.
        if (!file.open(QIODevice::WriteOnly) || file.write(bytes) != bytes.size())
            return QStringLiteral("test could not write the bundle");
        // Closing flushes the buffered bytes before extractBundle opens the file by its path.
        file.close();
        const QString target = dir.filePath(QStringLiteral("staging-%1").arg(serial));
        if (staging)
            *staging = target;
        return TovraUpdates::extractBundle(bundle, target);
    }

private slots:
    void unpacksEveryKind()
    {
        BundleKit kit;
        // Nothing declares a/b/c as a directory, so unpacking has to create the parents of a file
        // itself.
        kit.file("a/b/c/tool", "#!/bin/sh\necho tovra\n", true)
            .directory("docs")
            .file("docs/readme", "read me")
            .file("empty", "")
            .link("a/docs", "../docs/readme");
        QString staging;
        QCOMPARE(extract(kit.bytes(), &staging), QString());
        QFile tool(staging + "/a/b/c/tool");
        QVERIFY(tool.open(QIODevice::ReadOnly));
        QCOMPARE(tool.readAll(), QByteArray("#!/bin/sh\necho tovra\n"));
        // Qt keeps one hex digit each for owner, current user, group and others. 0x7755 is
        // therefore Unix mode 755, and 0x6644 below is 644.
        QCOMPARE(int(tool.permissions() & 0x7777), 0x7755);
        QCOMPARE(int(QFileInfo(staging + "/docs/readme").permissions() & 0x7777), 0x6644);
        QCOMPARE(QFileInfo(staging + "/empty").size(), 0);
        QCOMPARE(QFileInfo(staging + "/a/docs").symLinkTarget(), QFileInfo(staging + "/docs/readme").absoluteFilePath());
    }

    void framing_data()
    {
        QTest::addColumn<QByteArray>("bytes");
        QTest::addColumn<QString>("expected");
        const QByteArray good = BundleKit().directory("d").bytes();
        // Only the first eight bytes differ from the valid bundle, so nothing but the magic can
        // cause the refusal.
        QTest::newRow("wrong magic") << QByteArray("TOVRAUP2") + good.mid(8) << "更新包格式无效。";
        QTest::newRow("short length") << good.left(10) << "更新包头已损坏。";
        QTest::newRow("header of 9") << BundleKit::framed(QByteArray(9, ' ')) << "更新包头超出范围。";
        // Ten spaces pass the length check and then fail as JSON, so the change of message between
        // 9 and 10 marks the lower limit.
        QTest::newRow("header of 10") << BundleKit::framed(QByteArray(10, ' ')) << "更新包目录无效。";
        QTest::newRow("header of 1048577") << BundleKit::framed(QByteArray(1048577, ' ')) << "更新包头超出范围。";
        // JSON allows trailing white space, so padding with spaces brings a valid header to
        // exactly the upper limit of 1 MiB.
        QTest::newRow("header of 1048576")
            << BundleKit::framed(QByteArray("{\"schema\":1,\"entries\":[{\"path\":\"d\",\"type\":\"directory\"}]}").leftJustified(1048576, ' '))
            << QString();
        QTest::newRow("no entries") << BundleKit().bytes() << "更新包目录无效。";
        BundleKit many;
        for (int i = 0; i <= 20000; ++i)
            many.directory(QStringLiteral("d%1").arg(i));
        QTest::newRow("20001 entries") << many.bytes() << "更新包目录无效。";
        // A directory entry has no data block, so the bundle should end with its header and a
        // single further byte is surplus.
        QTest::newRow("extra byte at the end") << good + 'x' << "更新包含多余数据。";
    }

    void framing()
    {
        QFETCH(QByteArray, bytes);
        QFETCH(QString, expected);
        QCOMPARE(extract(bytes), expected);
    }

    void pathRules_data()
    {
        QTest::addColumn<QString>("path");
        QTest::addColumn<bool>("accepted");
        QTest::newRow("nested") << "a/b/c" << true;
        // Ten segments of 99 characters: long, yet every name fits the file system.
        const QString longest = QStringList(10, QString(99, u'p')).join(u'/');
        // Ten times 99 characters plus nine slashes makes 999. The next row's last name has 100
        // characters, still fine for a file system, so only the total length can refuse it.
        QTest::newRow("999 characters") << longest << true;
        QTest::newRow("1000 characters") << longest + u'p' << false;
        // This would fold to b, inside the staging directory, yet it is refused: the rule looks at
        // the segments as written, not at where they lead.
        QTest::newRow("folded dot-dot") << "a/../b" << false;
        QTest::newRow("dot segment") << "a/./b" << false;
        QTest::newRow("doubled slash") << "a//b" << false;
        QTest::newRow("trailing slash") << "a/" << false;
        QTest::newRow("absolute") << "/etc/passwd" << false;
        QTest::newRow("colon") << "c:x" << false;
        QTest::newRow("backslash") << "a\\b" << false;
        QTest::newRow("dot-dot") << ".." << false;
        QTest::newRow("climbing") << "../x" << false;
        QTest::newRow("empty") << "" << false;
    }

    void pathRules()
    {
        QFETCH(QString, path);
        QFETCH(bool, accepted);
        QCOMPARE(TovraUpdates::cleanPath(path), accepted);
        // The same row goes through cleanPath and a whole extraction, so the two cannot come to
        // disagree unnoticed.
        QCOMPARE(extract(BundleKit().directory(path).bytes()), accepted ? QString() : badPath);
    }

    void entryRules_data()
    {
        QTest::addColumn<QByteArray>("bytes");
        QTest::addColumn<QString>("expected");
        // Paths are compared without regard to case, since these two names would be one on some
        // file systems.
        QTest::newRow("same path in other case") << BundleKit().directory("Docs").file("docs", "x").bytes() << badPath;
        QTest::newRow("unknown type") << BundleKit().entry(QJsonObject{{"path", "a"}, {"type", "File"}}).bytes() << badPath;
        QTest::newRow("not an object") << BundleKit().entry(QJsonValue(3)).bytes() << badPath;
        // Targets are resolved from the directory holding the link: from a, ../b is b in the
        // staging directory, while ../../etc in the next row climbs out of it.
        QTest::newRow("link climbing one level") << BundleKit().directory("b").link("a/x", "../b").bytes() << QString();
        QTest::newRow("link out of the staging") << BundleKit().link("a/x", "../../etc").bytes() << badLink;
        QTest::newRow("absolute link") << BundleKit().link("x", "/etc/passwd").bytes() << badLink;
        QTest::newRow("link to the staging itself") << BundleKit().link("x", ".").bytes() << badLink;
        QTest::newRow("link with colon") << BundleKit().link("x", "c:y").bytes() << badLink;
        QTest::newRow("file below a link") << BundleKit().link("lib", "real").file("LIB/x", "y").bytes()
                                           << "更新包不能写入链接目录。";
        // With the link listed after the file, the check cannot rely on the entries seen so far;
        // it has to know all links first.
        QTest::newRow("file below a later link") << BundleKit().file("lib/x", "y").link("Lib", "real").bytes()
                                                 << "更新包不能写入链接目录。";
        QTest::newRow("no packed size") << BundleKit().entry(QJsonObject{{"path", "a"}, {"type", "file"}, {"size", 1}}).bytes()
                                        << outOfRange;
        // A size of 0 is allowed, as the empty file in unpacksEveryKind shows, so the packed size
        // is what fails here.
        QTest::newRow("packed size of 3")
            << BundleKit().entry(QJsonObject{{"path", "a"}, {"type", "file"}, {"size", 0}, {"packedSize", 3}}).bytes() << outOfRange;
        // 256 times 1048576 is 268435456, so this is one byte too many.
        QTest::newRow("size over 256 MiB")
            << BundleKit().entry(QJsonObject{{"path", "a"}, {"type", "file"}, {"size", 268435457}, {"packedSize", 10}}).bytes()
            << outOfRange;
        BundleKit huge;
        // Each entry is exactly at the single-file limit; 17 times 256 MiB is 4352 MiB, so only
        // the sum, with 4096 MiB allowed, can be refused.
        for (int i = 0; i < 17; ++i)
            huge.entry(QJsonObject{{"path", QStringLiteral("f%1").arg(i)}, {"type", "file"}, {"size", 268435456}, {"packedSize", 10}});
        QTest::newRow("more than 4 GiB in all") << huge.bytes() << "更新包容量超出范围。";
    }

    void entryRules()
    {
        QFETCH(QByteArray, bytes);
        QFETCH(QString, expected);
        QCOMPARE(extract(bytes), expected);
    }

    void dataBlocks_data()
    {
        QTest::addColumn<QByteArray>("block");
        QTest::addColumn<QString>("expected");
        const QByteArray data = "declared content";
        const QByteArray prefix = BundleKit::bigEndian(data.size());
        // The content has 16 bytes and the prefix says 17, while the compressed stream itself is
        // sound.
        QTest::newRow("size prefix disagrees") << BundleKit::bigEndian(data.size() + 1) + BundleKit::compressed(data)
                                               << "更新文件被截断。";
        QTest::newRow("stream one byte longer") << prefix + BundleKit::compressed(data + 'x') << incompleteStream;
        QTest::newRow("stream one byte shorter") << prefix + BundleKit::compressed(data.chopped(1)) << incompleteStream;
        // The stream yields all 16 bytes but leaves one byte of its block unused, which counts as
        // damage too.
        QTest::newRow("stream ends before the block") << prefix + BundleKit::compressed(data) + '\0' << incompleteStream;
        QTest::newRow("stream cut short") << prefix + BundleKit::compressed(data).chopped(3) << incompleteStream;
    }

    void dataBlocks()
    {
        QFETCH(QByteArray, block);
        QFETCH(QString, expected);
        // The header goes on describing the proper content; the last argument only replaces the
        // block that follows it.
        QCOMPARE(extract(BundleKit().file("f", "declared content", false, block).bytes()), expected);
    }

    void truncatedBundle()
    {
        QCOMPARE(extract(BundleKit().file("f", "content").bytes().chopped(1)), QStringLiteral("更新文件被截断。"));
    }

    // Surplus data is found after the files are written; links are then not made.
    void surplusLeavesNoLinks()
    {
        QString staging;
        QCOMPARE(extract(BundleKit().file("f", "content").link("l", "f").bytes() + 'x', &staging),
                 QStringLiteral("更新包含多余数据。"));
        // A refused bundle can leave files behind, so an existing staging directory is no sign of
        // success.
        QVERIFY(QFile::exists(staging + "/f"));
        // Asks for the link itself, because exists() follows links and would call a dangling one
        // absent.
        QVERIFY(!QFileInfo(staging + "/l").isSymLink());
    }

    void existingStaging()
    {
        const QString bundle = dir.filePath("existing.bundle");
        QFile file(bundle);
        QVERIFY(file.open(QIODevice::WriteOnly));
        file.write(BundleKit().file("f", "content").bytes());
        file.close();
        QDir().mkpath(dir.filePath("taken"));
        QCOMPARE(TovraUpdates::extractBundle(bundle, dir.filePath("taken")), QStringLiteral("无法创建更新暂存目录。"));
        // Even an empty directory is refused as a target, and nothing is unpacked into it.
        QVERIFY(QDir(dir.filePath("taken")).isEmpty());
    }
};

TOVRA_TEST(UpdateBundleTest)
#include "update_bundle_test.moc"
