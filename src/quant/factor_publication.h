#pragma once

#include <QJsonArray>
#include <QJsonObject>
#include <QString>
#include <QStringList>

// The widget-free rules of the factor community: what a contribution may hold, when a factor
// read back is the one that was published, and the per-account publish journal that keeps a
// publication from ever being sent twice.
namespace FactorPublication {

inline constexpr const char* journalSchema = "tovra.factor-publish/v1";

const QStringList& categories();
const QStringList& licenses();

// A factor id the service client may read back.
bool validId(const QString& id);
// An optional https reference link without user information.
bool safeSource(const QString& text);
// The first refusal text for a contribution body, or an empty text.
QString validate(const QJsonObject& body);

// Settings key of an account's journal: "quant/factor-publish/" + SHA-256 of the bare id.
QString journalKey(const QString& accountId);
// A stored journal this desktop may adopt: right schema, an object body, a UUID request id.
bool acceptable(const QJsonObject& journal);
// A new "pending" journal, written before the one POST.
QJsonObject newJournal(const QJsonObject& body, const QJsonArray& baselineIds, const QString& workspaceId);

// Two definitions are the same factor: texts compared trimmed, direction as an integer and,
// when asked, the first must say the account owns it.
bool matches(const QJsonObject& a, const QJsonObject& b, bool requireOwner);

// The workspace id the quant session vouches for, or an empty text when the session is not
// the signed-in account's, names another issuer, or another workspace than the page's
// (`pageWorkspace`, empty for none) or the journal's (empty journal for none).
QString verifiedWorkspace(const QJsonObject& session, const QString& accountId, const QString& issuer,
                          const QString& pageWorkspace, const QJsonObject& journal);

// What an answer of the POST means.
enum class Outcome { Created, Refused, Unknown };
Outcome outcome(int status, const QString& message, bool bodyEmpty, const QString& itemId);

// Factors of a list that are new since the baseline and carry exactly the journalled body.
QList<QJsonObject> candidates(const QJsonArray& items, const QJsonObject& journal);

}  // namespace FactorPublication
