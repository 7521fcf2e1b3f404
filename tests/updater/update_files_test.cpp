/*
 * Exercises the helpers that handle update files on disk: checking a payload against its release,
 * reading and writing JSON, copying a program tree and naming the paths around an installation.
 * The tests that touch the disk build their own temporary directory, so they share no state and
 * can run in any order. Failures are compared by their exact user-visible text, and an empty
 * string stands for success, so rewording a message in the updater means changing it here too.
 */
#include "support/test_registry.h"
#include "updater/update_files.h"
#include "release_kit.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QTemporaryDir>
#include <QTest>

#include <sys/stat.h>

namespace {

// Creates missing parent folders, since QFile does not. WriteOnly truncates, so a second call on
// the same path replaces the content, and the file is closed on return, before the caller reads
// it. A failed QVERIFY leaves this helper only, not the calling test.
void writeFile(const QString& path, const QByteArray& bytes)
{
    QDir().mkpath(QFileInfo(path).path());
    QFile file(path);
    QVERIFY(file.open(QIODevice::WriteOnly));
    file.write(bytes);
}

// Takes size and hash from the same bytes, so only a file with exactly this content verifies.
TovraUpdates::Release releaseOf(const QByteArray& content)
{
    TovraUpdates::Release release;
    release.size = content.size();
    release.sha256 = sha256Hex(content);
    return release;
}

}  // namespace

class UpdateFilesTest : public QObject {
    Q_OBJECT

private slots:
    void verification()
    {
        QTemporaryDir dir;
        const QString path = dir.filePath("payload");
        const TovraUpdates::Release release = releaseOf("the new version");
        // Nothing has been written yet: a missing file is reported as a wrong size, not as an
        // error of its own.
        QCOMPARE(TovraUpdates::verifyFile(path, release), QStringLiteral("更新文件大小不匹配。"));
        writeFile(path, "the new version!");
        QCOMPARE(TovraUpdates::verifyFile(path, release), QStringLiteral("更新文件大小不匹配。"));
        // Still 15 bytes, with only the last letter changed, so the size check passes and the hash
        // alone must catch it.
        writeFile(path, "the new versioN");
        QCOMPARE(TovraUpdates::verifyFile(path, release), QStringLiteral("更新文件校验失败，请重新下载。"));
        writeFile(path, "the new version");
        QCOMPARE(TovraUpdates::verifyFile(path, release), QString());
    }

    // Update files never load a megabyte or more, and only objects count.
    void jsonReading_data()
    {
        QTest::addColumn<QByteArray>("content");
        QTest::addColumn<bool>("read");
        const QByteArray start = "{\"state\":\"failed\"";
        // The start is 17 bytes, so 1048557 blanks and the brace make 1048575. Blanks before the
        // brace are valid JSON, which leaves size as the only difference from the next row.
        QTest::newRow("one byte under the limit") << start + QByteArray(1048575 - start.size() - 1, ' ') + '}' << true;
        QTest::newRow("at the limit") << start + QByteArray(1048576 - start.size() - 1, ' ') + '}' << false;
        QTest::newRow("array") << QByteArray("[{\"state\":\"failed\"}]") << false;
        QTest::newRow("broken") << QByteArray("{\"state\":") << false;
    }

    void jsonReading()
    {
        QFETCH(QByteArray, content);
        QFETCH(bool, read);
        QTemporaryDir dir;
        writeFile(dir.filePath("result.json"), content);
        // A refused document comes back as an object without "state", whose value reads as an
        // empty string.
        QCOMPARE(TovraUpdates::readJson(dir.filePath("result.json")).value("state").toString(), read ? QStringLiteral("failed") : QString());
        QVERIFY(TovraUpdates::readJson(dir.filePath("missing.json")).isEmpty());
    }

    void jsonWriting()
    {
        QTemporaryDir dir;
        const QString path = dir.filePath("task.json");
        writeFile(path, "old");
        // The old file is readable by others, so the mode check below fails if writing keeps the
        // permissions it finds.
        QFile::setPermissions(path, QFileDevice::ReadOwner | QFileDevice::WriteOwner | QFileDevice::ReadOther);
        QCOMPARE(TovraUpdates::writeJson(path, {{"token", "abc"}, {"n", 1}}), QString());
        QFile file(path);
        QVERIFY(file.open(QIODevice::ReadOnly));
        // QJsonObject sorts its keys, so "n" precedes "token" although it was given second. The
        // output is compact, with no line break at the end.
        QCOMPARE(file.readAll(), QByteArray("{\"n\":1,\"token\":\"abc\"}"));
        struct stat info {};
        QCOMPARE(::stat(QFile::encodeName(path).constData(), &info), 0);
        QCOMPARE(info.st_mode & 0777, 0600u);
        // The parent folder is not created on demand; the caller gets an error text instead.
        QVERIFY(!TovraUpdates::writeJson(dir.filePath("no/such/dir/task.json"), {}).isEmpty());
    }

    void treeCopy()
    {
        QTemporaryDir dir;
        const QString source = dir.filePath("app");
        writeFile(source + "/bin/tovra", "program");
        QFile::setPermissions(source + "/bin/tovra", QFileDevice::ReadOwner | QFileDevice::WriteOwner | QFileDevice::ExeOwner);
        // Directory listings in Qt skip dot names unless asked for them, so a copy can lose this
        // folder unnoticed.
        writeFile(source + "/.hidden/settings", "hidden");
        writeFile(source + "/lib/libreal.so", "library");
        QVERIFY(QFile::link("libreal.so", source + "/lib/libtovra.so"));
        // Unlike the relative link above, this one stores an absolute path into the source and
        // leads to a folder. Copied word for word, it would still point at the original tree.
        QVERIFY(QFile::link(source + "/lib", source + "/bin/lib"));

        const QString target = dir.filePath("helper");
        QCOMPARE(TovraUpdates::copyTree(source, target), QString());
        QCOMPARE(QFileInfo(target + "/bin/tovra").permissions() & QFileDevice::ExeOwner, QFileDevice::ExeOwner);
        QVERIFY(QFile::exists(target + "/.hidden/settings"));
        // Links stay links and point into the copy, also those stored as absolute paths.
        QCOMPARE(QFile::symLinkTarget(target + "/lib/libtovra.so"), QFileInfo(target + "/lib/libreal.so").absoluteFilePath());
        QVERIFY(QFileInfo(target + "/bin/lib").isSymLink());
        QCOMPARE(QFileInfo(target + "/bin/lib").canonicalFilePath(), QFileInfo(target + "/lib").canonicalFilePath());

        // The target now exists from the first copy. An existing target is refused, even an empty
        // folder, and is left untouched.
        QCOMPARE(TovraUpdates::copyTree(source, target), QStringLiteral("无法建立更新助手。"));
        QDir().mkpath(dir.filePath("existing"));
        QCOMPARE(TovraUpdates::copyTree(source, dir.filePath("existing")), QStringLiteral("无法建立更新助手。"));
        QVERIFY(QDir(dir.filePath("existing")).isEmpty());
    }

    void transactionPaths()
    {
        const QString token = QStringLiteral("0123456789abcdef0123456789abcdef");
        QCOMPARE(TovraUpdates::backupPath("/opt/Tovra.AppImage", token), "/opt/Tovra.AppImage.tovra-previous-" + token);
        QCOMPARE(TovraUpdates::stagedPath("/opt/Tovra.AppImage", token), "/opt/Tovra.AppImage.tovra-new-" + token);
        QCOMPARE(TovraUpdates::rejectedPath("/opt/Tovra.AppImage", token), "/opt/Tovra.AppImage.tovra-rejected-" + token);
        // One lock per installation, however its path is spelt.
        QCOMPARE(TovraUpdates::installLockPath("/c", "/opt//x/../Tovra.AppImage"), TovraUpdates::installLockPath("/c", "/opt/Tovra.AppImage"));
        // Pins the name itself: the hash covers the cleaned path, and processes that derived it
        // differently would take different locks.
        QCOMPARE(TovraUpdates::installLockPath("/c", "/opt/Tovra.AppImage"),
                 "/c/install-" + sha256Hex("/opt/Tovra.AppImage") + ".lock");
    }
};

TOVRA_TEST(UpdateFilesTest)
#include "update_files_test.moc"
