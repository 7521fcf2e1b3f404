#pragma once

#include <QByteArray>
#include <QJsonObject>
#include <QList>
#include <QString>

class QSaveFile;

// The authoring workbench's local drafts: one owner-only JSON file per draft, in a folder per
// account and mode. Paths are built only from the account's digest, a fixed mode section and
// a draft id that passed the id pattern, never from other service or user text.
namespace AuthoringDrafts {

struct Entry {
    QString id;
    QString label;
};

inline constexpr const char* draftSchema = "tovra.quant-draft/v1";

// Largest draft file read back; bigger files are listed as unnamed and never restored.
inline constexpr qint64 maxDraftBytes = 32 * 1024 * 1024;

bool validId(const QString& id);
// SHA-256 hex of the account id written as a JSON string (quotes and escapes included).
QString accountDigest(const QString& accountId);
// The QA profile directory when the application names one, else the local data location.
QString base();
// base + "/quant-drafts/" + digest + "/" + the mode's last path segment; empty when the mode
// has no section of its own or no account is given.
QString folder(const QString& base, const QString& accountId, const QString& mode);

// Writes the whole text through an open-for-write save file: owner-only permissions, and a
// commit only when every byte was written; otherwise the previous file stays.
bool writeWhole(QSaveFile& file, const QByteArray& bytes);
// Writes one draft, stamped with the schema and the folder's account digest; false (writing
// nothing) for an id outside the pattern.
bool write(const QString& folder, const QString& id, const QJsonObject& draft);
// The drafts of a folder, newest first.
QList<Entry> list(const QString& folder);
// One draft's object; empty for a bad id, a missing, oversized or unparsable file, or one of
// another schema or account.
QJsonObject read(const QString& folder, const QString& id);

}  // namespace AuthoringDrafts
