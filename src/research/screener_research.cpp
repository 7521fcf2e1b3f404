/*
 * Writes the prompt for a stock screen and reads the service's JSON answers about it. A Receipt
 * identifies the request by its ids, message digest and status, and can be stored as a list of
 * four texts. checkTurn matches an answer with the receipt and yields the goal id; readGoal and
 * readSnapshot then accept only data that carries that id. Each of the three marks its result as
 * good only after its checks have passed, so callers must look at that mark before the other
 * members.
 */
#include "research/screener_research.h"

#include "market/whole_text.h"
#include "service/uuid_check.h"

#include <QCryptographicHash>
#include <QJsonArray>

namespace screener {

namespace {

// Both are compared as whole texts, version included. A feed with another version gives no
// progress lines, and a manifest with another version makes the snapshot invalid.
const QString progressSchema = QStringLiteral("sorvanel.public-research-progress/v1");
const QString reportSchema = QStringLiteral("sorvanel.series-report/v33");

// Strict on type: a missing member is undefined and a number is no text, so neither matches.
bool isText(const QJsonObject& object, const char* key, const QString& expected)
{
    return object.value(QLatin1String(key)) == QJsonValue(expected);
}

// A missing or null flag does not count as false; the answer has to state it.
bool isFalse(const QJsonObject& object, const char* key)
{
    return object.value(QLatin1String(key)) == QJsonValue(false);
}

// A result given as text, or the "summary" text of an object.
QString resultText(const QJsonValue& value)
{
    if (value.isString())
        return value.toString();
    return value.toObject().value(QLatin1String("summary")).toString();
}

}  // namespace

// Gives 64 lowercase hex digits over the UTF-8 bytes. checkTurn compares such digests, so a single
// changed space in a message makes it a different one.
QString digest(const QString& text)
{
    return QString::fromLatin1(QCryptographicHash::hash(text.toUtf8(), QCryptographicHash::Sha256).toHex());
}

// Both spellings of cancelled count. RUNNING and UNKNOWN are not final, and neither is a status in
// lower case.
bool finalStatus(const QString& status)
{
    static const QStringList finals{"FAILED", "REJECTED", "CANCELLED", "CANCELED", "SUCCEEDED"};
    return finals.contains(status);
}

// The language changes only the heading and the requested output language; the instructions stay
// English. Any code but "en" and "tw" asks for Simplified Chinese. The date is passed in, so equal
// arguments give equal text.
QString prompt(const Screen& screen, const QString& language, QDate today)
{
    const bool english = language == QLatin1String("en");
    const QString outputLanguage = english ? QStringLiteral("English")
        : language == QLatin1String("tw")  ? QStringLiteral("Traditional Chinese")
                                           : QStringLiteral("Simplified Chinese");
    // Blank symbols are replaced by a sentence that says so, which keeps the line from ending in
    // nothing.
    const QString symbols = screen.symbols.trimmed();
    const QStringList lines{
        english ? QStringLiteral("TOVRA AI STOCK RESEARCH") : QStringLiteral("TOVRA AI 选股研究"),
        QStringLiteral("Create a NEW independent research task. Do not modify, reuse, or resume unrelated existing tasks."),
        QStringLiteral("Research date: ") + today.toString(Qt::ISODate) + QStringLiteral(". Output language: ")
            + outputLanguage + u'.',
        QStringLiteral("Market: ") + screen.market,
        QStringLiteral("Universe: ") + screen.universe.trimmed(),
        QStringLiteral("User supplied symbols (verify identities): ")
            + (symbols.isEmpty() ? QStringLiteral("No individual symbols supplied") : symbols),
        QStringLiteral("Screening criteria: ") + screen.criteria.trimmed(),
        QStringLiteral("Maximum candidates: ") + QString::number(screen.candidates),
        QStringLiteral("Use the requested universe only. Use current primary sources, filings, exchange data and "
                       "attributable market observations. State the exact data dates and coverage; do not claim an "
                       "exhaustive screen unless the full universe was actually screened."),
        QStringLiteral("Return a comparison table with verified ticker, company, market, each available screening metric "
                       "and its date, reason for inclusion, key risks and source URLs. Separate measured facts from "
                       "estimates and judgments. Mark unavailable metrics UNKNOWN, do not invent prices, ratios, returns "
                       "or evidence. Exclude any candidate whose essential required criterion cannot be verified and "
                       "explain the gap."),
        QStringLiteral("Explain the screening method, important exclusions and limitations. This is research, not a trade "
                       "order or personalized recommendation. Do not place trades. If sources are unavailable, return "
                       "that failure and the missing evidence rather than hypothetical picks."),
    };
    return lines.join(u'\n');
}

// The order is the storage format: decodeReceipt reads the four texts by position, so a changed
// order would misread receipts already stored.
QStringList encodeReceipt(const Receipt& receipt)
{
    return {receipt.clientRequestId, receipt.researchGoalId, receipt.messageHash, receipt.status};
}

std::optional<Receipt> decodeReceipt(const QVariant& stored)
{
    // A string list and a variant list are both accepted, and toList() makes them one form.
    if (stored.typeId() != QMetaType::QStringList && stored.typeId() != QMetaType::QVariantList)
        return std::nullopt;
    const QVariantList items = stored.toList();
    if (items.size() != 4)
        return std::nullopt;
    // Each item must already be text. Without this check, toString() would quietly turn a stored
    // number into text.
    for (const QVariant& item : items) {
        if (item.typeId() != QMetaType::QString)
            return std::nullopt;
    }
    Receipt receipt{items.at(0).toString(), items.at(1).toString(), items.at(2).toString(), items.at(3).toString()};
    // Only the request id must be a UUID. The goal id may still be empty, because a later turn can
    // supply it.
    if (strictUuid(receipt.clientRequestId).isNull())
        return std::nullopt;
    return receipt;
}

// A text code inside "error" comes first, then the top-level "code". That one goes through a
// variant, so the number 404 becomes "404"; with no code at all the result is empty.
QString errorCode(const QJsonObject& body)
{
    const QJsonValue nested = body.value(QLatin1String("error")).toObject().value(QLatin1String("code"));
    if (nested.isString())
        return nested.toString();
    return body.value(QLatin1String("code")).toVariant().toString();
}

TurnCheck checkTurn(const QJsonObject& turn, const Receipt& pending)
{
    TurnCheck check;
    const QJsonValue status = turn.value(QLatin1String("status"));
    const QJsonValue goal = turn.value(QLatin1String("researchGoalId"));
    // Filled before the checks, so the goal id is there even when the turn turns out not to be
    // consistent.
    check.goalId = goal.isString() ? goal.toString() : QString();
    static const QStringList accepted{"RUNNING", "UNKNOWN", "FAILED", "SUCCEEDED"};
    const QJsonValue message = turn.value(QLatin1String("message"));
    // The turn must repeat the request id, channel, mode and model. A goal id may be absent; if
    // present it must be a UUID and, once the receipt knows a goal, the same one. A message is
    // compared by its digest, and only if it is given as text.
    const bool consistent = isText(turn, "clientRequestId", pending.clientRequestId) && isText(turn, "channel", QStringLiteral("main"))
        && isText(turn, "mode", QStringLiteral("research")) && isText(turn, "model", QStringLiteral("sorvanel"))
        && status.isString() && accepted.contains(status.toString()) && turn.value(QLatin1String("id")).isString()
        && (check.goalId.isEmpty()
            || (!strictUuid(check.goalId).isNull()
                && (pending.researchGoalId.isEmpty() || pending.researchGoalId == check.goalId)))
        && (!message.isString() || digest(message.toString()) == pending.messageHash);
    if (!consistent)
        return check;
    check.consistent = true;
    const QString goalId = check.goalId.isEmpty() ? pending.researchGoalId : check.goalId;
    // An unknown schedule state outranks the rest. Once a goal is known, the turn's own status
    // gives way to RUNNING: a turn that says SUCCEEDED with a goal id is still RUNNING, since the
    // goal has a status of its own that readGoal reads.
    if (turn.value(QLatin1String("scheduleState")) == QJsonValue(QStringLiteral("UNKNOWN")))
        check.status = QStringLiteral("UNKNOWN");
    else if (!goalId.isEmpty())
        check.status = QStringLiteral("RUNNING");
    else
        check.status = status.toString();
    const QJsonValue reply = turn.value(QLatin1String("reply"));
    check.reply = reply.isString() ? reply.toString() : reply.toObject().value(QLatin1String("text")).toString();
    return check;
}

// The text comes from the progress feed if that has usable rows; otherwise from the result, unless
// a series report exists.
GoalRead readGoal(const QJsonObject& goal, const QString& goalId)
{
    GoalRead read;
    const QJsonValue status = goal.value(QLatin1String("status"));
    if (!isText(goal, "id", goalId) || !status.isString())
        return read;
    read.valid = true;
    read.status = status.toString();

    QStringList lines;
    const QJsonObject feed = goal.value(QLatin1String("progressFeed")).toObject();
    // The feed is used only if it states that no private reasoning is included. Of its rows, three
    // kinds are shown, each cut to 1200 characters.
    if (isText(feed, "schemaVersion", progressSchema) && isFalse(feed, "privateReasoningIncluded")) {
        for (const QJsonValue& entry : feed.value(QLatin1String("rows")).toArray()) {
            const QJsonObject row = entry.toObject();
            const QString kind = row.value(QLatin1String("kind")).toString();
            const QJsonValue text = row.value(QLatin1String("text"));
            if ((kind == QLatin1String("SCOPE") || kind == QLatin1String("EVIDENCE") || kind == QLatin1String("SUMMARY"))
                && text.isString())
                lines.append(row.value(QLatin1String("title")).toString() + u'\n' + text.toString().left(1200));
        }
        // Keeps the last six rows: of 9, mid(3) leaves those at index 3 to 8.
        if (lines.size() > 6)
            lines = lines.mid(lines.size() - 6);
    }
    const QJsonValue series = goal.value(QLatin1String("seriesReport"));
    if (lines.isEmpty() && !series.isObject()) {
        // A finalResult that is present wins even when it is null, and the text is then empty.
        const QJsonValue result = goal.contains(QLatin1String("finalResult")) ? goal.value(QLatin1String("finalResult"))
                                                                              : goal.value(QLatin1String("result"));
        lines.append(resultText(result).left(12000));
    }
    read.text = lines.join(QStringLiteral("\n\n"));
    // The address must be exactly the one built from this goal's id, so a manifest elsewhere is
    // not followed.
    read.readReport = isText(series.toObject(), "manifestUrl", QStringLiteral("/api/goals/") + goalId + QStringLiteral("/report"));
    return read;
}

Snapshot readSnapshot(const QJsonObject& body, const QString& goalId)
{
    Snapshot snapshot;
    // The manifest may be wrapped in "manifest" or be the body itself.
    const QJsonObject manifest = body.contains(QLatin1String("manifest")) ? body.value(QLatin1String("manifest")).toObject() : body;
    const QString hash = manifest.value(QLatin1String("reportHash")).toString();
    static const QRegularExpression hashPattern = wholePattern("[a-f0-9]{64}");
    const QJsonObject provenance = manifest.value(QLatin1String("provenance")).toObject();
    // Ties the manifest to its own hash and to this goal: the first cursor has to be the hash
    // followed by ":0", and both privacy flags must be stated as false.
    snapshot.valid = isText(manifest, "schemaVersion", reportSchema) && matchesWhole(hashPattern, hash)
        && isText(manifest, "firstCursor", hash + QStringLiteral(":0")) && isText(provenance, "goalId", goalId)
        && isFalse(provenance, "privateReasoningIncluded") && isFalse(provenance, "contextPackageBodiesIncluded");
    if (!snapshot.valid)
        return snapshot;
    snapshot.reportHash = hash;
    const QJsonObject summary = manifest.value(QLatin1String("summary")).toObject();
    // Separate from valid: a well-formed manifest can belong to a report that is not fully
    // delivered. The text "true" does not count as true.
    snapshot.delivered = isText(summary, "status", QStringLiteral("SUCCEEDED"))
        && summary.value(QLatin1String("delivery")).toObject().value(QLatin1String("completeDelivery")) == QJsonValue(true);
    snapshot.paragraph = u'\n' + summary.value(QLatin1String("title")).toString() + u'\n'
        + summary.value(QLatin1String("summary")).toString() + u'\n' + hash;
    return snapshot;
}

// Takes the first 12 characters of the id. For a UUID these are eight digits, a hyphen and three
// more, so goals that share them share a file name.
QString reportFileName(const QString& goalId)
{
    return QStringLiteral("sorvanel-report-") + goalId.left(12) + QStringLiteral(".md");
}

}  // namespace screener
