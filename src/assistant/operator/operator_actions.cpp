/*
 * Runs the tool calls that act on the window, and the one that cuts the operator's message list
 * back to the current request. The window's preview ties the steps together: its target id goes
 * into the authorisation request, the reply handler keeps the whole object, and a second preview
 * has to equal it before the action is asked for real. The answer to that action must then carry
 * its own proof. A new chat shares the authorisation but has no window step.
 */
#include "assistant/operator/operator_records.h"
#include "assistant/operator/operator_tools.h"
#include "native/json_values.h"

namespace {

// A string "targetId" wins even when it is empty; "id" is read only when "targetId" is absent or
// of another type.
QString targetOf(const QJsonObject& preview)
{
    const QJsonValue target = preview.value(QLatin1String("targetId"));
    return target.isString() ? target.toString() : TovraNative::textOf(preview.value(QLatin1String("id")));
}

// Whether the window's answer to the performed action shows that it took place.
QString unconfirmedCode(const QString& name, const QJsonObject& outcome, const QString& target)
{
    // Compared as JSON values, so an id that comes back as a number does not match the string
    // target.
    const bool sameId = outcome.value(QLatin1String("id")) == QJsonValue(target);
    if (name == QLatin1String("perform_control"))
        return outcome.value(QLatin1String("acted")) == QJsonValue(true) && sameId
            ? QString() : QStringLiteral("CHART_CONTROL_UNCONFIRMED");
    const bool requested = outcome.value(QLatin1String("navigationRequested")) == QJsonValue(true);
    if (name == QLatin1String("navigate_tovra"))
        return requested && sameId ? QString() : QStringLiteral("NAVIGATION_UNCONFIRMED");
    // What is left here is open_asset: the navigation request alone confirms it, and no id is
    // compared.
    return requested ? QString() : QStringLiteral("ASSET_UNCONFIRMED");
}

}  // namespace

namespace operatorTools {

// Previewed without changing anything, authorised by the service for that target, previewed
// again and only then performed.
void interfaceAction(const ToolFinish& finish)
{
    TovraOperator* op = finish.op;
    const QString name = finish.name();
    const QJsonObject arguments = finish.arguments();
    const bool newChat = name == QLatin1String("new_chat");
    QJsonObject preview;
    if (newChat) {
        // The user's own message has to ask for a new chat; the tool call alone is not enough.
        if (!runRecords::asksForNewChat(op->message)) {
            finish({}, QStringLiteral("EXPLICIT_NEW_CHAT_REQUEST_REQUIRED"));
            return;
        }
        preview = {{QStringLiteral("ok"), true}};
    } else {
        preview = finish.ask(name, arguments, true, {{QStringLiteral("error"), QStringLiteral("TOOL_UNSUPPORTED")}});
    }
    if (preview.isEmpty()) {
        finish({});
        return;
    }
    if (preview.contains(QLatin1String("error"))) {
        finish(preview, TovraNative::textOf(preview.value(QLatin1String("error"))));
        return;
    }
    // The question goes back as the result, and nothing is authorised until a later call names its
    // target.
    if (preview.value(QLatin1String("clarificationRequired")) == QJsonValue(true)) {
        finish(preview);
        return;
    }
    const QString target = targetOf(preview);
    if (target.isEmpty() && (name == QLatin1String("navigate_tovra") || name == QLatin1String("perform_control"))) {
        finish({}, QStringLiteral("TARGET_NOT_RESOLVED"));
        return;
    }
    QJsonObject body{{QStringLiteral("claimToken"), finish.claimToken}};
    // open_asset is authorised without a target id, which is also why an empty target did not stop
    // it above.
    if (!target.isEmpty() && name != QLatin1String("open_asset"))
        body.insert(QStringLiteral("targetId"), target);
    op->api->operatorTool(op->session, op->runId, finish.id(), QStringLiteral("authorize"), body,
                          op->stepBound(finish.id(), [finish, preview, target, newChat](const TovraResult& reply) {
        if (!finish.live())
            return;
        TovraOperator* op = finish.op;
        const QString name = finish.name();
        const QJsonObject commit = reply.body.value(QLatin1String("commit")).toObject();
        // The grant has to repeat this call's id and name; success of the request by itself
        // authorises nothing.
        const bool granted = reply.succeeded() && commit.value(QLatin1String("authorized")) == QJsonValue(true)
            && commit.value(QLatin1String("callId")) == QJsonValue(finish.id())
            && commit.value(QLatin1String("name")) == QJsonValue(name);
        // Stopped while the reply was under way: a grant is closed with an explicit "not executed"
        // result, while without a grant there is nothing to report.
        if (op->stopping) {
            if (granted)
                finish({{QStringLiteral("ok"), false}, {QStringLiteral("notExecuted"), true}},
                       QStringLiteral("RUN_CANCELLED"));
            return;
        }
        // The expiry instant itself already counts as too late.
        if (!granted || op->now() >= finish.expiresAt) {
            finish({}, QStringLiteral("ASSISTANT_TOOL_COMMIT_NOT_AUTHORIZED"));
            return;
        }
        if (newChat) {
            // The current message stays as the sole entry, so the run goes on with its request but
            // without the earlier turns.
            op->messages = QJsonArray{QJsonObject{{QStringLiteral("role"), QStringLiteral("user")},
                                                  {QStringLiteral("content"), op->message}}};
            finish({{QStringLiteral("created"), true}, {QStringLiteral("kind"), QStringLiteral("COMPACT_CHAT_CONTEXT")}});
            return;
        }
        // The re-preview and the perform run back to back: nothing moves the interface between.
        const QJsonObject arguments = finish.arguments();
        // The whole object is compared, so a change in any field of the preview stops the action,
        // even when the target id is the same.
        if (finish.ask(name, arguments, true, {}) != preview) {
            finish({}, QStringLiteral("TARGET_CHANGED"));
            return;
        }
        const QJsonObject outcome = finish.ask(name, arguments, false, {});
        // Proof comes first: an answer without it ends with the unconfirmed code, and its "error"
        // text is used only once the proof is there.
        const QString unconfirmed = unconfirmedCode(name, outcome, target);
        if (!unconfirmed.isEmpty()) {
            finish({}, unconfirmed);
            return;
        }
        finish(outcome, TovraNative::textOf(outcome.value(QLatin1String("error"))));
    }));
}

}  // namespace operatorTools
