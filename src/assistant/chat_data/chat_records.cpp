/*
 * Reads turns, goals, runs and submissions as loose JSON and answers questions about them. A
 * missing or wrongly typed value is mostly read as empty, so callers get an empty string, an empty
 * object or false rather than an error. For recovery, submissionIdentity makes the record that
 * turnMatches and digestDiffers later compare with a returned turn. validUuid decides which ids
 * are accepted when a turn is matched, continued or searched for its goal. Only appendIndexPage
 * changes an argument, its held list.
 */
#include "assistant/chat_data/chat_records.h"

#include "service/uuid_check.h"

#include <QCryptographicHash>
#include <QSet>

namespace chat {

bool validUuid(const QString& text)
{
    return !strictUuid(text).isNull();
}

bool turnInProgress(const QJsonObject& turn)
{
    const QString state = turn.value(QLatin1String("status")).toString();
    return state == QLatin1String("RUNNING") || state == QLatin1String("QUEUED") || state == QLatin1String("PENDING");
}

bool goalInProgress(const QJsonObject& goal)
{
    static const QStringList working = {QStringLiteral("RUNNING"), QStringLiteral("QUEUED"),
                                        QStringLiteral("PLANNING"), QStringLiteral("ACTIVE")};
    const QJsonValue state = goal.value(QLatin1String("status"));
    return state.isString() && working.contains(state.toString());
}

QString field(const QJsonObject& object, const QStringList& keys)
{
    for (const QString& key : keys) {
        const QJsonValue value = object.value(key);
        if (value.isString() && !value.toString().isEmpty())
            return value.toString();
    }
    return {};
}

// A direct question object wins over the list, in the order of the keys. An empty object under an
// earlier key also ends the search.
QJsonObject question(const QJsonObject& goal)
{
    for (const char* key : {"currentQuestion", "pendingQuestion", "question"}) {
        const QJsonValue value = goal.value(QLatin1String(key));
        if (value.isObject())
            return value.toObject();
    }
    const QJsonArray questions = goal.value(QLatin1String("questions")).toArray();
    for (const QJsonValue& entry : questions) {
        if (!entry.isObject())
            continue;
        const QJsonObject candidate = entry.toObject();
        const QJsonValue state = candidate.value(QLatin1String("status"));
        // An entry with no "answer" counts as open whatever its status says, and an answered one
        // still counts while it is PENDING or OPEN.
        if (state == QJsonValue(QStringLiteral("PENDING")) || state == QJsonValue(QStringLiteral("OPEN"))
            || !candidate.contains(QLatin1String("answer")))
            return candidate;
    }
    return {};
}

QString reply(const QJsonObject& turn)
{
    const QJsonValue value = turn.value(QLatin1String("reply"));
    // A string is returned even when it is empty. An object is searched for its text, and any
    // other type turns into an empty object and so an empty reply.
    if (value.isString())
        return value.toString();
    return field(value.toObject(), {QStringLiteral("text"), QStringLiteral("content")});
}

QString companionStateOf(bool runOpen, const QJsonObject& run)
{
    const QJsonValue state = run.value(QLatin1String("status"));
    // The open flag outranks the stored status: a run that is open but already says SUCCEEDED
    // still shows "thinking".
    if (runOpen)
        return state == QJsonValue(QStringLiteral("WAITING_TOOL")) ? QStringLiteral("working") : QStringLiteral("thinking");
    if (state == QJsonValue(QStringLiteral("SUCCEEDED")))
        return QStringLiteral("done");
    if (state == QJsonValue(QStringLiteral("FAILED")))
        return QStringLiteral("error");
    return QStringLiteral("idle");
}

QString sha256Hex(const QString& text)
{
    return QString::fromLatin1(QCryptographicHash::hash(text.toUtf8(), QCryptographicHash::Sha256).toHex());
}

QString recoveryKey(const QString& memberId)
{
    // Hashing gives a key of fixed length in hexadecimal digits, so a slash in the member id
    // cannot add a level to the settings path.
    return QStringLiteral("chat/pending/") + sha256Hex(memberId);
}

void appendIndexPage(QJsonArray& held, const QJsonArray& page)
{
    // Held entries a, b and a page b, c give a, b, c. The set also grows while the page is read,
    // so a repeat within one page is dropped too. Entries without an "id" share the empty string,
    // so at most one of them is added.
    QSet<QString> seen;
    for (const QJsonValue& entry : std::as_const(held))
        seen.insert(entry.toObject().value(QLatin1String("id")).toString());
    for (const QJsonValue& entry : page) {
        const QString id = entry.toObject().value(QLatin1String("id")).toString();
        if (seen.contains(id))
            continue;
        seen.insert(id);
        held.append(entry);
    }
}

QString latestGoalId(const QJsonArray& turns)
{
    for (qsizetype i = turns.size() - 1; i >= 0; --i) {
        const QString goal = turns.at(i).toObject().value(QLatin1String("researchGoalId")).toString();
        if (validUuid(goal))
            return goal;
    }
    return {};
}

QString parentTurnId(const QJsonArray& turns)
{
    // Walks from the newest turn back and passes over those that cannot be continued, such as a
    // running one. With A SUCCEEDED and then B FAILED without a reply, the result is A.
    for (qsizetype i = turns.size() - 1; i >= 0; --i) {
        const QJsonObject turn = turns.at(i).toObject();
        const QString id = turn.value(QLatin1String("id")).toString();
        if (!validUuid(id))
            continue;
        const QString state = turn.value(QLatin1String("status")).toString();
        if (state == QLatin1String("SUCCEEDED"))
            return id;
        // A failed turn carrying its own request id never reached the model: nothing to continue.
        const bool ended = state == QLatin1String("FAILED") || state == QLatin1String("UNKNOWN");
        if (ended && id != turn.value(QLatin1String("clientRequestId")).toString() && !reply(turn).isEmpty())
            return id;
    }
    return {};
}

QJsonObject submissionIdentity(const QJsonObject& body)
{
    QJsonObject identity = body;
    identity.remove(QLatin1String("message"));
    // The digest stands in for the message, so the stored record can recognise the text without
    // holding it. A body without a message gets the digest of the empty string.
    identity.insert(QLatin1String("digest"), sha256Hex(body.value(QLatin1String("message")).toString()));
    return identity;
}

bool turnMatches(const QJsonObject& turn, const QString& requestId, const QJsonObject& identity)
{
    // The request id is compared as a JSON string, so a missing or non-string "clientRequestId"
    // fails. The turn's own id and its conversation id need only be valid.
    if (!validUuid(turn.value(QLatin1String("id")).toString())
        || turn.value(QLatin1String("clientRequestId")) != QJsonValue(requestId)
        || !validUuid(turn.value(QLatin1String("conversationId")).toString()))
        return false;
    static const QStringList settled = {QStringLiteral("SUCCEEDED"), QStringLiteral("RUNNING"),
                                        QStringLiteral("FAILED"), QStringLiteral("UNKNOWN")};
    const QJsonValue state = turn.value(QLatin1String("status"));
    if (!state.isString() || !settled.contains(state.toString()))
        return false;
    // Only fields present in the identity are compared. A field the identity holds but the turn
    // lacks is a mismatch, because a missing value is undefined and differs even from null.
    for (const char* key : {"model", "mode", "channel", "goalId", "parentTurnId"}) {
        const QLatin1String name(key);
        if (identity.contains(name) && turn.value(name) != identity.value(name))
            return false;
    }
    return true;
}

bool digestDiffers(const QJsonObject& turn, const QJsonObject& identity)
{
    // Without a stored digest there is nothing to compare, so the answer is "no difference" rather
    // than a mismatch.
    if (!identity.contains(QLatin1String("digest")))
        return false;
    return identity.value(QLatin1String("digest"))
        != QJsonValue(sha256Hex(turn.value(QLatin1String("message")).toString()));
}

QString byLanguage(const QString& language, const QString& cn, const QString& en, const QString& tw)
{
    if (language == QLatin1String("en"))
        return en;
    // Only "tw" falls back to another text. An unknown language code gets the simplified text.
    if (language == QLatin1String("tw"))
        return tw.isEmpty() ? cn : tw;
    return cn;
}

}  // namespace chat
