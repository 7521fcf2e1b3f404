/*
 * Answers the two read-only calls that go to the service: chat history and the personal watchlist.
 * Both follow one path: a bounded "limit" is taken from the arguments, the read is started through
 * `stepRead`, and the reply handler drops out if the call is no longer live. The reply is then
 * checked and rebuilt as a smaller object holding just the chosen fields, with long texts
 * shortened and lists cut to the limit.
 */
#include "assistant/operator/operator_records.h"
#include "assistant/operator/operator_tools.h"
#include "native/json_values.h"

#include <QUrlQuery>

namespace {

// "limit" as a whole number within [low, high]; `fallback` when absent or not whole.
qint64 limitOf(const QJsonObject& arguments, qint64 fallback, qint64 low, qint64 high)
{
    // For history (fallback 8, range 1 to 20), 50 becomes 20, 0 becomes 1 and 2.5 becomes 8.
    const qint64 limit = TovraNative::exactInteger(arguments.value(QLatin1String("limit"))).value_or(fallback);
    return std::clamp(limit, low, high);
}

// A key missing in the source stays missing in the copy, so the reader can tell "not given" from
// an explicit null.
void copyPresent(QJsonObject& to, const QJsonObject& from, const char* key)
{
    if (from.contains(QLatin1String(key)))
        to.insert(QLatin1String(key), from.value(QLatin1String(key)));
}

// Shortens one turn to at most 500 characters of question and 1200 of answer; both keys are
// written even when the text is empty.
QJsonObject turnOf(const QJsonObject& turn)
{
    QJsonObject out;
    copyPresent(out, turn, "id");
    out.insert(QStringLiteral("message"), TovraNative::textOf(turn.value(QLatin1String("message"))).left(500));
    // A reply may be a plain string or an object with a "text" field; both end up as plain text.
    const QJsonValue reply = turn.value(QLatin1String("reply"));
    const QString replyText = reply.isString() ? reply.toString()
                                               : TovraNative::textOf(reply.toObject().value(QLatin1String("text")));
    out.insert(QStringLiteral("reply"), replyText.left(1200));
    copyPresent(out, turn, "status");
    return out;
}

// An index entry carries the title but no messages; the turns are read by a second call with the
// conversation's id.
QJsonObject conversationOf(const QJsonObject& conversation)
{
    QJsonObject out;
    copyPresent(out, conversation, "id");
    out.insert(QStringLiteral("title"), TovraNative::textOf(conversation.value(QLatin1String("title"))).left(180));
    copyPresent(out, conversation, "updatedAt");
    return out;
}

}  // namespace

namespace operatorTools {

// One tool serves two reads: the turns of a single conversation, or the index of conversations
// when no usable id is given.
void readHistory(const ToolFinish& finish)
{
    const QJsonObject arguments = finish.arguments();
    const qint64 limit = limitOf(arguments, 8, 1, 20);
    const QString conversationId = TovraNative::textOf(arguments.value(QLatin1String("conversationId")));
    // An id that is malformed or nil is not an error; the call falls back to the index.
    const bool oneConversation = runRecords::nonNilUuid(conversationId);
    QUrlQuery query;
    query.addQueryItem(QStringLiteral("limit"), QString::number(limit));
    if (oneConversation) {
        query.addQueryItem(QStringLiteral("conversationId"), conversationId);
        query.addQueryItem(QStringLiteral("channel"), QStringLiteral("main"));
    }
    // The same key names the array in the service's reply and in the result, and also selects the
    // converter for its elements.
    const QString key = oneConversation ? QStringLiteral("turns") : QStringLiteral("conversations");
    const QString path = oneConversation ? QStringLiteral("conversations") : QStringLiteral("conversations/index");
    TovraOperator* op = finish.op;
    op->stepRead(finish.id(), [op, path, query](TovraCallback done) {
        op->api->workspaceRead(op->session, path, query, std::move(done));
    }, [finish, key, limit](const TovraResult& result) {
        if (!finish.live())
            return;
        if (!result.succeeded()) {
            finish({}, failureText(result));
            return;
        }
        const QJsonValue listed = result.body.value(key);
        // A missing list is reported as an invalid response, so it cannot be mistaken for an empty
        // history.
        if (!listed.isArray()) {
            finish({}, QStringLiteral("CHAT_HISTORY_RESPONSE_INVALID"));
            return;
        }
        QJsonArray items;
        for (const QJsonValue& element : listed.toArray()) {
            // The limit was already sent to the service; applying it here as well bounds the
            // result if more entries come back.
            if (items.size() >= limit)
                break;
            items.append(key == QLatin1String("turns") ? turnOf(element.toObject()) : conversationOf(element.toObject()));
        }
        finish({{key, items}, {QStringLiteral("hasMore"), result.body.value(QLatin1String("hasMore"))}});
    });
}

// Gives the start of the watchlist together with a summary of the folders.
void readPersonal(const ToolFinish& finish)
{
    // The fallback and the upper bound are both 60, so "limit" can only make the list shorter.
    const qint64 limit = limitOf(finish.arguments(), 60, 1, 60);
    TovraOperator* op = finish.op;
    op->stepRead(finish.id(), [op](TovraCallback done) { op->api->getPersonal(std::move(done)); },
                 [finish, limit](const TovraResult& result) {
        if (!finish.live())
            return;
        // A failed read and data of another account end with the same code, and none of the data
        // is passed on.
        if (!result.succeeded()
            || result.body.value(QLatin1String("accountId")) != QJsonValue(finish.op->session.account)) {
            finish({}, QStringLiteral("ACCOUNT_CHANGED"));
            return;
        }
        const QJsonObject state = result.body.value(QLatin1String("state")).toObject();
        const QJsonArray watchlist = state.value(QLatin1String("watchlist")).toArray();
        // Never more than the list holds, which keeps the index in the loop below valid; an empty
        // list gives an empty array.
        const qsizetype shown = std::min<qsizetype>(limit, watchlist.size());
        QJsonArray first;
        for (qsizetype i = 0; i < shown; ++i)
            first.append(watchlist.at(i));
        QJsonArray folders;
        for (const QJsonValue& value : state.value(QLatin1String("folders")).toArray()) {
            const QJsonObject folder = value.toObject();
            // The instrument ids themselves are left out; a folder with 40 of them is given as its
            // id, its name and a count of 40.
            folders.append(QJsonObject{
                {QStringLiteral("id"), folder.value(QLatin1String("id"))},
                {QStringLiteral("name"), folder.value(QLatin1String("name"))},
                {QStringLiteral("count"), folder.value(QLatin1String("instrumentIds")).toArray().size()},
            });
        }
        // "total" is the length before the cut: 75 entries with a limit of 60 give 60 entries, a
        // total of 75 and "truncated" true.
        finish({
            {QStringLiteral("watchlist"), first},
            {QStringLiteral("folders"), folders},
            {QStringLiteral("total"), watchlist.size()},
            {QStringLiteral("truncated"), shown < watchlist.size()},
            {QStringLiteral("revision"), result.body.value(QLatin1String("revision"))},
        });
    });
}

}  // namespace operatorTools
