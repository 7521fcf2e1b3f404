/*
 * Carries out the assistant's watchlist and memory tools by sending one request to the service and
 * reporting through the given ToolFinish. Both functions put the run, call and claim token in the
 * request body and check the reply before they report success. A reply that does not confirm the
 * change ends in an "unknown" code, since the service may or may not have saved it.
 */
#include "assistant/operator/operator_records.h"
#include "assistant/operator/operator_tools.h"
#include "native/json_values.h"
#include "service/uuid_check.h"

namespace operatorTools {

void watchAction(const ToolFinish& finish)
{
    TovraOperator* op = finish.op;
    const QString name = finish.name();
    const QJsonObject arguments = finish.arguments();
    QJsonObject body{
        {QStringLiteral("accountId"), op->session.account},
        {QStringLiteral("runId"), op->runId},
        {QStringLiteral("callId"), finish.id()},
        {QStringLiteral("claimToken"), finish.claimToken},
    };
    const bool read = name == QLatin1String("read_watchlist");
    if (read) {
        body.insert(QStringLiteral("operation"), QStringLiteral("read"));
        // An absent folderName reads as undefined, and inserting an undefined value into a
        // QJsonObject leaves the key out.
        body.insert(QStringLiteral("folderName"), arguments.value(QLatin1String("folderName")));
        if (arguments.contains(QLatin1String("limit")))
            body.insert(QStringLiteral("limit"), arguments.value(QLatin1String("limit")));
    } else {
        body.insert(QStringLiteral("fast"), true);
        // Adding a watch needs a resolved instrument unless current is exactly true. If none is
        // found, the call ends here and no watchlist request is sent.
        if (name == QLatin1String("add_watch") && arguments.value(QLatin1String("current")) != QJsonValue(true)) {
            const QJsonObject instrument =
                finish.ask(QStringLiteral("resolve_asset"), arguments, true, {}).value(QLatin1String("instrument")).toObject();
            if (instrument.isEmpty()) {
                finish({}, QStringLiteral("INSTRUMENT_NOT_RESOLVED"));
                return;
            }
            body.insert(QStringLiteral("instrument"), instrument);
        }
    }
    const auto answered = [finish, read](const TovraResult& reply) {
        // The reply arrives later, so the call is checked to be live before the operator is used
        // or a result is reported.
        if (!finish.live())
            return;
        TovraOperator* op = finish.op;
        if (!reply.succeeded()) {
            finish({}, failureText(reply));
            return;
        }
        // A reply for another account, or one without a numeric revision, cannot be taken as proof
        // of what was stored.
        if (reply.body.value(QLatin1String("accountId")) != QJsonValue(op->session.account)
            || !reply.body.value(QLatin1String("revision")).isDouble()) {
            finish({}, QStringLiteral("SAVE_UNKNOWN"));
            return;
        }
        QJsonObject result = reply.body;
        result.remove(QLatin1String("state"));
        result.remove(QLatin1String("accountId"));
        // A write must say whether it changed anything or ask for clarification. With a matching
        // account, revision 7 and changed false is a confirmed result, while revision 7 alone ends
        // in SAVE_UNKNOWN. A read needs neither field.
        const bool confirmed = read || result.value(QLatin1String("changed")).isBool()
            || result.value(QLatin1String("clarificationRequired")) == QJsonValue(true);
        if (!confirmed) {
            finish({}, QStringLiteral("SAVE_UNKNOWN"));
            return;
        }
        // The personal document and the chart's drawings are refreshed before the result goes out.
        if (op->afterRun)
            op->afterRun();
        finish(result);
    };
    // The body is captured by value, so the request does not depend on this function's locals
    // still existing.
    const auto ask = [op, body](TovraCallback done) { op->api->operatorWatch(op->session, body, std::move(done)); };
    if (read)
        op->stepRead(finish.id(), ask, answered);
    else
        ask(answered);
}

void memoryAction(const ToolFinish& finish)
{
    TovraOperator* op = finish.op;
    // Tests the message held by the operator, not the tool's arguments, so a call alone is not
    // enough to store a memory.
    if (!runRecords::asksToRemember(op->message)) {
        finish({}, QStringLiteral("EXPLICIT_MEMORY_REQUEST_REQUIRED"));
        return;
    }
    const QJsonObject arguments = finish.arguments();
    // A string in content wins, even an empty one; otherwise preference supplies the text.
    const QJsonValue given = arguments.value(QLatin1String("content"));
    const QString content = given.isString() ? given.toString()
                                             : TovraNative::textOf(arguments.value(QLatin1String("preference")));
    const QString type = finish.name() == QLatin1String("remember_preference")
        ? QStringLiteral("preference")
        : TovraNative::textOf(arguments.value(QLatin1String("type")));
    const QJsonValue scope = arguments.value(QLatin1String("scope"));
    QJsonObject body{
        {QStringLiteral("clientRequestId"), newUuid()},
        {QStringLiteral("type"), type},
        {QStringLiteral("content"), content},
        {QStringLiteral("scope"), scope.isObject() ? scope : QJsonObject{{QStringLiteral("surface"), QStringLiteral("all")}}},
        {QStringLiteral("runId"), op->runId},
        {QStringLiteral("callId"), finish.id()},
        {QStringLiteral("claimToken"), finish.claimToken},
    };
    if (arguments.contains(QLatin1String("title")))
        body.insert(QStringLiteral("title"), arguments.value(QLatin1String("title")));
    op->api->operatorMemory(op->session, body, [finish, type, content](const TovraResult& reply) {
        const QJsonObject memory = reply.body.value(QLatin1String("memory")).toObject();
        const QString id = TovraNative::textOf(memory.value(QLatin1String("id")));
        // The service must return a usable id and echo the type and content exactly. If "tea "
        // came back as "tea", the result would be MEMORY_SAVE_UNKNOWN, the same code a failed
        // request gets.
        const bool saved = reply.succeeded() && runRecords::nonNilUuid(id)
            && memory.value(QLatin1String("type")) == QJsonValue(type)
            && memory.value(QLatin1String("content")) == QJsonValue(content);
        if (!saved) {
            finish({}, QStringLiteral("MEMORY_SAVE_UNKNOWN"));
            return;
        }
        finish({{QStringLiteral("saved"), true},
                {QStringLiteral("type"), type},
                {QStringLiteral("id"), id},
                {QStringLiteral("content"), content}});
    });
}

}  // namespace operatorTools
