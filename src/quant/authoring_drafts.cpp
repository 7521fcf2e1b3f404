/*
 * Keeps drafts as JSON files in one folder per account digest and section. The path from folder is
 * what write, list and read work on, and they take the account from its parent folder's name, so a
 * path built another way would not fit. An empty path marks an unusable account or section and
 * makes each of them return failure or nothing. write and list share a label cache without a lock,
 * so they must not run on several threads at once.
 */
#include "quant/authoring_drafts.h"

#include "market/whole_text.h"

#include <QCoreApplication>
#include <QCryptographicHash>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QHash>
#include <QDateTime>
#include <QJsonArray>
#include <QJsonDocument>
#include <QSaveFile>
#include <QStandardPaths>

namespace AuthoringDrafts {
namespace {

constexpr QFileDevice::Permissions ownerOnly = QFileDevice::ReadOwner | QFileDevice::WriteOwner;
// A folder also needs the execute bit, or its owner could not open the files inside.
constexpr QFileDevice::Permissions ownerFolder = ownerOnly | QFileDevice::ExeOwner;

// Creates the folder and every missing parent below `base`, each for the owner only.
bool makeFolder(const QString& base, const QString& folder)
{
    // The base itself gets default permissions; only the levels below it are narrowed.
    if (!QDir().mkpath(base))
        return false;
    QString path = base;
    // `folder` must begin with `base`: for "/d" and "/d/quant-drafts/ab/projects" the parts are
    // quant-drafts, ab and projects. They are made one at a time so each gets its permissions,
    // existing ones included.
    const QStringList parts = folder.mid(base.size()).split(QLatin1Char('/'), Qt::SkipEmptyParts);
    for (const QString& part : parts) {
        path += QLatin1Char('/') + part;
        if (!QFileInfo(path).isDir() && !QDir().mkdir(path))
            return false;
        QFile::setPermissions(path, ownerFolder);
    }
    return true;
}

// The account digest a draft folder belongs to: the name of its parent folder.
QString folderAccount(const QString& folder)
{
    // For "/d/quant-drafts/ab/projects" this gives "ab".
    return QFileInfo(folder).dir().dirName();
}

// Labels of files already read, by path, kept while the file's time and size stay: the picker
// is refilled on every edit and a draft may hold megabytes of code. A write through this
// program records its file's new label itself.
struct SeenLabel {
    QDateTime modified;
    qint64 size = -1;
    QString label;
};

QHash<QString, SeenLabel>& seenLabels()
{
    static QHash<QString, SeenLabel> seen;
    return seen;
}

QJsonObject readFile(const QString& path)
{
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly) || file.size() > maxDraftBytes)
        return {};
    // The limit is repeated in case the file grew after the size check. Text that does not parse,
    // or is not an object, gives an empty object.
    return QJsonDocument::fromJson(file.read(maxDraftBytes)).object();
}

}  // namespace

bool validId(const QString& id)
{
    // Slash and dot are not allowed, so an id stays a single file name inside its folder.
    static const QRegularExpression pattern = wholePattern("[A-Za-z0-9_-]{1,100}");
    return matchesWhole(pattern, id);
}

QString accountDigest(const QString& accountId)
{
    // The account id is hashed as a quoted JSON string, made by wrapping it in an array and
    // cutting off the brackets: abc is hashed as "abc" with its quotes. Any change here would give
    // existing drafts a different folder.
    const QByteArray array = QJsonDocument(QJsonArray{accountId}).toJson(QJsonDocument::Compact);
    const QByteArray quoted = array.mid(1, array.size() - 2);
    return QString::fromLatin1(QCryptographicHash::hash(quoted, QCryptographicHash::Sha256).toHex());
}

QString base()
{
    // A profile set on the application replaces the standard location; qApp is null before the
    // application exists.
    const QString profile = qApp ? qApp->property("tovraQaProfile").toString() : QString();
    return profile.isEmpty() ? QStandardPaths::writableLocation(QStandardPaths::AppLocalDataLocation) : profile;
}

QString folder(const QString& base, const QString& accountId, const QString& mode)
{
    static const QStringList sections{QStringLiteral("projects"), QStringLiteral("comparisons"), QStringLiteral("inputs")};
    // Takes the part after the last slash, so "x/inputs" and "inputs" both give "inputs".
    const QString section = mode.section(QLatin1Char('/'), -1);
    if (base.isEmpty() || accountId.isEmpty() || !sections.contains(section))
        return {};
    return base + QStringLiteral("/quant-drafts/") + accountDigest(accountId) + QLatin1Char('/') + section;
}

bool writeWhole(QSaveFile& file, const QByteArray& bytes)
{
    if (!file.isOpen())
        return false;
    // Narrowed before the first byte is written, so the content is not readable by others in the
    // meantime.
    file.setPermissions(ownerOnly);
    if (file.write(bytes) != bytes.size()) {
        // Committing after a cancel discards the temporary file and leaves the earlier draft in
        // place.
        file.cancelWriting();
        file.commit();
        return false;
    }
    return file.commit();
}

bool write(const QString& folder, const QString& id, const QJsonObject& draft)
{
    if (folder.isEmpty() || !validId(id))
        return false;
    const QString root = folder.left(folder.indexOf(QStringLiteral("/quant-drafts/")));
    if (!makeFolder(root, folder))
        return false;
    const QString path = folder + QLatin1Char('/') + id + QStringLiteral(".json");
    // Dropped before writing, so a failed write leaves no label behind and list reads the file
    // again.
    seenLabels().remove(path);
    QSaveFile file(path);
    if (!file.open(QIODevice::WriteOnly))
        return false;
    QJsonObject stamped = draft;
    // These two overwrite members of the same name in the draft; read refuses a file where either
    // differs.
    stamped.insert(QStringLiteral("schema"), QLatin1String(draftSchema));
    stamped.insert(QStringLiteral("account"), folderAccount(folder));
    if (!writeWhole(file, QJsonDocument(stamped).toJson(QJsonDocument::Indented)))
        return false;
    // What was just written needs no reading back for its label.
    const QFileInfo written(path);
    const QJsonValue name = draft.value(QLatin1String("name"));
    seenLabels().insert(path, SeenLabel{written.lastModified(), written.size(),
                                        name.isString() ? name.toString() : QStringLiteral("未命名草稿")});
    return true;
}

QList<Entry> list(const QString& folder)
{
    QHash<QString, SeenLabel>& seen = seenLabels();
    QList<Entry> entries;
    if (folder.isEmpty())
        return entries;
    // Newest first; a folder not created yet gives an empty list.
    const QFileInfoList files = QDir(folder).entryInfoList({QStringLiteral("*.json")}, QDir::Files, QDir::Time);
    for (const QFileInfo& info : files) {
        const QString path = info.filePath();
        // Opened even when the label is cached, so a file that can no longer be read is left out.
        QFile probe(path);
        if (!probe.open(QIODevice::ReadOnly))
            continue;
        probe.close();
        const QDateTime modified = info.lastModified();
        auto known = seen.constFind(path);
        if (known == seen.constEnd() || known->modified != modified || known->size != info.size()) {
            const QJsonValue name = readFile(path).value(QLatin1String("name"));
            // A file that cannot be parsed is still listed, under the placeholder label. Schema
            // and account are not checked here, so read may return nothing for a listed entry.
            known = seen.insert(path, SeenLabel{modified, info.size(), name.isString() ? name.toString() : QStringLiteral("未命名草稿")});
        }
        const QString fileName = info.fileName();
        // Cuts the five characters of ".json": "ab.json" gives "ab".
        entries.append({fileName.left(fileName.size() - 5), known->label});
    }
    return entries;
}

QJsonObject read(const QString& folder, const QString& id)
{
    // An empty object stands for every failure, so callers cannot tell a missing file from a
    // refused one.
    if (folder.isEmpty() || !validId(id))
        return {};
    const QJsonObject draft = readFile(folder + QLatin1Char('/') + id + QStringLiteral(".json"));
    // A file of another format, or copied in from another account's folder, is not this draft.
    if (draft.value(QLatin1String("schema")) != QJsonValue(QLatin1String(draftSchema))
        || draft.value(QLatin1String("account")) != QJsonValue(folderAccount(folder)))
        return {};
    return draft;
}

}  // namespace AuthoringDrafts
