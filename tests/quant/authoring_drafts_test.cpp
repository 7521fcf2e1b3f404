/*
 * Checks how drafts are stored on disk: where an account's folder lies, who may read it, and what
 * happens to files that are cut short, badly named or not the account's own. The cases work on
 * real files under one temporary directory, going through AuthoringDrafts for folder, write, list
 * and read. Listing and reading differ on purpose in what they accept: a file can appear in the
 * list and still come back empty when read. The base folder also depends on an application-wide
 * property, which the case that sets it clears again.
 */
#include "quant/authoring_drafts.h"
#include "support/test_registry.h"

#include <QCoreApplication>
#include <QCryptographicHash>
#include <QDir>
#include <QFile>
#include <QJsonDocument>
#include <QSaveFile>
#include <QStandardPaths>
#include <QTemporaryDir>
#include <QTest>

namespace {

// A save file whose device takes only half of what it is given, as a full disk does.
class ShortSaveFile : public QSaveFile {
public:
    using QSaveFile::QSaveFile;

protected:
    // Reports the shortened count as a real device would: of 36 bytes offered, 18 are written and
    // 18 is returned. The caller must compare that count with the length it asked for.
    qint64 writeData(const char* data, qint64 length) override
    {
        return QSaveFile::writeData(data, length / 2);
    }
};

// A file that is missing or cannot be opened looks the same as an empty one.
QByteArray contents(const QString& path)
{
    QFile file(path);
    return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray();
}

}  // namespace

// All the cases share one directory. Two of them use the account "acc", but under the modes
// financial/inputs and code/projects, so their drafts end up in different folders.
class AuthoringDraftsTest : public QObject {
    Q_OBJECT

    QTemporaryDir dir;

private slots:
    void foldersFollowAccountAndMode()
    {
        // The digest is taken over the id as a JSON string, quotes included: abc is hashed as the
        // five bytes "abc". An id with a quote in it is escaped first, so a"b becomes six bytes.
        const QByteArray quoted = QCryptographicHash::hash("\"abc\"", QCryptographicHash::Sha256).toHex();
        QCOMPARE(AuthoringDrafts::accountDigest(QStringLiteral("abc")), QString::fromLatin1(quoted));
        const QByteArray escaped = QCryptographicHash::hash("\"a\\\"b\"", QCryptographicHash::Sha256).toHex();
        QCOMPARE(AuthoringDrafts::accountDigest(QStringLiteral("a\"b")), QString::fromLatin1(escaped));

        const QString base = dir.path();
        // Only the last part of the mode, here projects, becomes a folder name beneath the
        // account's digest.
        const QString projects = AuthoringDrafts::folder(base, QStringLiteral("abc"), QStringLiteral("code/projects"));
        QCOMPARE(projects, base + QStringLiteral("/quant-drafts/") + QString::fromLatin1(quoted) + QStringLiteral("/projects"));
        QCOMPARE(AuthoringDrafts::folder(base, QStringLiteral("abc"), QStringLiteral("statistical-quant/comparisons")),
                 base + QStringLiteral("/quant-drafts/") + QString::fromLatin1(quoted) + QStringLiteral("/comparisons"));
        QVERIFY(AuthoringDrafts::folder(base, QStringLiteral("abd"), QStringLiteral("code/projects")) != projects);
        // Without an account there is no folder at all, so drafts cannot gather in a place shared
        // by nobody in particular. Modes that are not known give an empty path too, including one
        // whose last part is "..".
        QVERIFY(AuthoringDrafts::folder(base, QString(), QStringLiteral("code/projects")).isEmpty());
        QVERIFY(AuthoringDrafts::folder(base, QStringLiteral("abc"), QStringLiteral("universes")).isEmpty());
        QVERIFY(AuthoringDrafts::folder(base, QStringLiteral("abc"), QStringLiteral("x/../projects/..")).isEmpty());

        // This has to come before the property is set, as it expects the platform's own location.
        // The invalid QVariant at the end removes the property, so later cases start without it.
        QCOMPARE(AuthoringDrafts::base(), QStandardPaths::writableLocation(QStandardPaths::AppLocalDataLocation));
        qApp->setProperty("tovraQaProfile", base);
        QCOMPARE(AuthoringDrafts::base(), base);
        qApp->setProperty("tovraQaProfile", QVariant());
    }

    void draftFilesAreOwnerOnly()
    {
        // Nothing has been created yet; write has to make the whole chain of folders itself.
        const QString folder = AuthoringDrafts::folder(dir.path(), QStringLiteral("acc"), QStringLiteral("financial/inputs"));
        QVERIFY(AuthoringDrafts::write(folder, QStringLiteral("d1"), QJsonObject{{QStringLiteral("name"), QStringLiteral("N")}}));
        const QString path = folder + QStringLiteral("/d1.json");
        // Qt reports the rights of the file's owner under both the Owner and the User flags when
        // that is the current user, so plain owner read and write appears as four flags.
        QCOMPARE(QFile::permissions(path),
                 QFileDevice::ReadOwner | QFileDevice::WriteOwner | QFileDevice::ReadUser | QFileDevice::WriteUser);
        // Walks up from inputs to the account's folder and then to quant-drafts, since an open
        // parent would reveal the names below it.
        for (const QString& made : {folder, QFileInfo(folder).path(), QFileInfo(QFileInfo(folder).path()).path()}) {
            const auto permissions = QFile::permissions(made);
            QVERIFY2(!(permissions & (QFileDevice::ReadGroup | QFileDevice::ReadOther | QFileDevice::ExeOther)), qPrintable(made));
        }
        QVERIFY(contents(path).contains("\n    \"name\": \"N\""));  // indented
        QCOMPARE(AuthoringDrafts::read(folder, QStringLiteral("d1")).value(QLatin1String("name")).toString(), QStringLiteral("N"));
    }

    void shortWriteKeepsThePreviousFile()
    {
        const QString path = dir.filePath(QStringLiteral("short.json"));
        {
            QSaveFile first(path);
            QVERIFY(first.open(QIODevice::WriteOnly));
            // The test never commits the file itself, so writeWhole has to do it; otherwise the
            // destructor would throw the new text away.
            QVERIFY(AuthoringDrafts::writeWhole(first, "{\"name\":\"kept\"}"));
        }
        ShortSaveFile second(path);
        QVERIFY(second.open(QIODevice::WriteOnly));
        QVERIFY(!AuthoringDrafts::writeWhole(second, "{\"name\":\"a much longer replacement\"}"));
        QCOMPARE(contents(path), QByteArray("{\"name\":\"kept\"}"));
        // The pattern would also match a temporary file left beside the target. The second file
        // object is still alive here, so the clean-up cannot have been left to its destructor.
        QCOMPARE(QDir(dir.path()).entryList({QStringLiteral("short.json*")}, QDir::Files | QDir::Hidden).size(), 1);
    }

    void badIdsAndForeignFiles()
    {
        const QString folder = AuthoringDrafts::folder(dir.path(), QStringLiteral("acc"), QStringLiteral("code/projects"));
        for (const char* id : {"../escape", "a/b", "a\\b", "..", "", "a b"})
            QVERIFY2(!AuthoringDrafts::write(folder, QString::fromLatin1(id), QJsonObject{{QStringLiteral("name"), 1}}), id);
        // This is where "../escape" would have landed, one level above projects.
        QVERIFY(!QFile::exists(QFileInfo(folder).path() + QStringLiteral("/escape.json")));
        QVERIFY(!AuthoringDrafts::write(folder, QString(101, QLatin1Char('a')), {}));

        // This write also creates the folder, which the planted files need because QFile does not
        // make directories.
        QVERIFY(AuthoringDrafts::write(folder, QStringLiteral("mine"), QJsonObject{{QStringLiteral("name"), QStringLiteral("M")}}));
        auto plant = [&folder](const char* name, const QByteArray& bytes) {
            QFile file(folder + QLatin1Char('/') + QString::fromLatin1(name));
            QVERIFY(file.open(QIODevice::WriteOnly));
            file.write(bytes);
        };
        plant("broken.json", "{not json");
        plant("old.json", R"({"name":"Old","schema":"tovra.quant-draft/v0","account":"x"})");
        plant("with space.json", R"({"name":"Spaced"})");
        // A draft of another account's folder copied into this one.
        const QString other = AuthoringDrafts::folder(dir.path(), QStringLiteral("other"), QStringLiteral("code/projects"));
        QVERIFY(AuthoringDrafts::write(other, QStringLiteral("theirs"), QJsonObject{{QStringLiteral("name"), QStringLiteral("T")}}));
        QVERIFY(QFile::copy(other + QStringLiteral("/theirs.json"), folder + QStringLiteral("/theirs.json")));

        QStringList labels;
        for (const auto& entry : AuthoringDrafts::list(folder))
            labels << entry.id + QLatin1Char('=') + entry.label;
        // The order of the list is not part of what is tested. A file that is not valid JSON still
        // appears, under the label for unnamed drafts.
        labels.sort();
        QCOMPARE(labels, (QStringList{QStringLiteral("broken=未命名草稿"), QStringLiteral("mine=M"), QStringLiteral("old=Old"),
                                      QStringLiteral("theirs=T"), QStringLiteral("with space=Spaced")}));
        QVERIFY(!AuthoringDrafts::read(folder, QStringLiteral("mine")).isEmpty());
        // Of the five listed files only mine can be read. The id "../projects/mine" leads back to
        // that very file, so it is the check on the id, not the content, that must turn it down.
        for (const char* id : {"broken", "old", "theirs", "with space", "../projects/mine"})
            QVERIFY2(AuthoringDrafts::read(folder, QString::fromLatin1(id)).isEmpty(), id);
    }
};

TOVRA_TEST(AuthoringDraftsTest)

#include "authoring_drafts_test.moc"
