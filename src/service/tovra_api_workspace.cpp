/*
 * Checks and sends the chat, drawing, assistant tool and model connection requests of the research
 * workspace. Each method validates its arguments, answers a bad one through `reject`, and
 * otherwise builds a URL under one prefix, the watchlist action being the exception. Reads go
 * through `readWorkspace`, so one cut off by a sign-out can be held and asked again; writes call
 * `request` directly and are not repeated that way, since a second copy could take effect twice.
 */
#include "service/tovra_api.h"

#include "service/json_text.h"
#include "service/service_config.h"
#include "service/service_endpoint.h"
#include "service/uuid_check.h"

#include <QJsonArray>
#include <QJsonDocument>
#include <QRegularExpression>

namespace {

// Every UUID argument is checked in full: it may end up in a path.
bool isUuidText(const QString& text)
{
    // The nil UUID, all zeros, also counts as invalid, because it is the same value that marks a
    // failed parse.
    return !strictUuid(text).isNull();
}

// Lower-case, hyphenated, without braces.
QString canonicalUuid(const QString& text)
{
    // Text that is no UUID would come out as the all-zero one, so callers check `isUuidText`
    // first.
    return strictUuid(text).toString(QUuid::WithoutBraces);
}

// Ends in a slash, so the paths appended to it start without one.
const QString workspacePrefix = QStringLiteral("/chat-workspace/api/");

// Whole-argument matches only: "$" alone would also accept a trailing newline.
const QRegularExpression& callIdPattern()
{
    // No slash or dot is allowed, so the id stays one path segment.
    static const QRegularExpression pattern = wholePattern("[a-zA-Z0-9_-]{1,100}");
    return pattern;
}

const QRegularExpression& connectionIdPattern()
{
    // One to 128 characters, the first a letter or digit, so "." and ".." cannot become a path
    // segment although dots are allowed further on.
    static const QRegularExpression pattern = wholePattern("[A-Za-z0-9][A-Za-z0-9_.:-]{0,127}");
    return pattern;
}

const QRegularExpression& workspaceReadPattern()
{
    // Matched without prefix or query: "conversations/index" passes, "conversations/" does not.
    static const QRegularExpression pattern = wholePattern(
        "(session|account/(credits|usage)|assistant/(history|memories)|conversations(/index|/turns)?|goals"
        "|goals/[a-fA-F0-9-]{36}(/report(/open|/pages)?)?|model-connections)");
    return pattern;
}

const QRegularExpression& workspaceWritePattern()
{
    // "conversations/turns" is in both lists because it can be read and written; "goals" alone can
    // only be read.
    static const QRegularExpression pattern = wholePattern(
        "(assistant/transcribe|assistant/memories(/[a-fA-F0-9-]{36}/(remove|restore))?|conversations/turns"
        "|goals/[a-fA-F0-9-]{36}/(answers|cancel))");
    return pattern;
}

bool completeSession(const TovraChatSession& session)
{
    return !session.account.isEmpty() && isUuidText(session.principalId) && !session.csrfToken.isEmpty();
}

bool validInstrumentKey(const QString& key)
{
    // Length is counted in UTF-16 units. The characters are free because the key travels as a
    // query value, not in the path.
    return !key.isEmpty() && key.size() <= 256;
}

bool uuidMember(const QJsonObject& body, const char* name)
{
    // The member is only tested; the body goes out as the caller built it.
    return isUuidText(jsonStringOrNumber(body.value(QLatin1String(name))));
}

QUrl workspaceUrl(const QString& path, const QUrlQuery& query = {})
{
    return endpoint(tovraOrigin(), workspacePrefix + path, query);
}

}  // namespace

void TovraApi::sendChat(const TovraChatSession& session, const QString& clientRequestId, const QString& message,
                        const QJsonArray& history, TovraCallback callback)
{
    if (!isUuidText(clientRequestId) || session.csrfToken.isEmpty()) {
        reject(QStringLiteral("研究会话无效。"), std::move(callback));
        return;
    }
    const QJsonObject body{
        {QStringLiteral("clientRequestId"), clientRequestId},
        {QStringLiteral("message"), message},
        {QStringLiteral("context"), QJsonObject()},
        {QStringLiteral("history"), history},
    };
    request(workspaceUrl(QStringLiteral("assistant/runs")), compactJson(body), true, std::move(callback), session);
}

void TovraApi::readChat(const TovraChatSession& session, const QString& runId, TovraCallback callback)
{
    if (!isUuidText(runId)) {
        reject(QStringLiteral("任务编号无效。"), std::move(callback));
        return;
    }
    readWorkspace(workspaceUrl(QStringLiteral("assistant/runs/") + runId), session, std::move(callback));
}

void TovraApi::cancelChat(const TovraChatSession& session, const QString& runId, TovraCallback callback)
{
    if (!isUuidText(runId) || session.csrfToken.isEmpty()) {
        reject(QStringLiteral("研究会话无效。"), std::move(callback));
        return;
    }
    // The body is an empty JSON object, as the run id in the path already says what to cancel.
    request(workspaceUrl(QStringLiteral("assistant/runs/") + runId + QStringLiteral("/cancel")), "{}", true,
            std::move(callback), session);
}

void TovraApi::drawingRead(const TovraChatSession& session, const QString& instrumentKey, TovraCallback callback)
{
    if (!completeSession(session) || !validInstrumentKey(instrumentKey)) {
        reject(QStringLiteral("无效的画线账户或品种。"), std::move(callback));
        return;
    }
    QUrlQuery query;
    query.addQueryItem(QStringLiteral("instrumentKey"), instrumentKey);
    readWorkspace(workspaceUrl(QStringLiteral("assistant/domain/annotations"), query), session, std::move(callback));
}

void TovraApi::drawingWrite(const TovraChatSession& session, const QString& action, const QJsonObject& body,
                            TovraCallback callback)
{
    static const QStringList actions = {QStringLiteral("patch"), QStringLiteral("undo"), QStringLiteral("redo")};
    // The action becomes the last path segment, so just these three words pass; the content of the
    // body is not examined here.
    if (!completeSession(session) || !actions.contains(action)) {
        reject(QStringLiteral("无效的画线写入。"), std::move(callback));
        return;
    }
    request(workspaceUrl(QStringLiteral("assistant/domain/annotations/") + action), compactJson(body), true,
            std::move(callback), session);
}

void TovraApi::drawingReceipt(const TovraChatSession& session, const QString& instrumentKey,
                              const QString& operationId, TovraCallback callback)
{
    if (!completeSession(session) || !isUuidText(operationId) || !validInstrumentKey(instrumentKey)) {
        reject(QStringLiteral("无效的画线回执。"), std::move(callback));
        return;
    }
    QUrlQuery query;
    query.addQueryItem(QStringLiteral("instrumentKey"), instrumentKey);
    // Upper case or braces in the argument do not change the URL. This asks about an operation by
    // its id without sending the write again.
    readWorkspace(workspaceUrl(QStringLiteral("assistant/domain/annotations/operations/") + canonicalUuid(operationId),
                               query),
                  session, std::move(callback));
}

void TovraApi::operatorRequest(const TovraChatSession& session, const QJsonObject& body, TovraCallback callback)
{
    // Same address as `sendChat`, but the caller builds the whole body, so the request id is
    // looked up inside it.
    if (!completeSession(session) || !uuidMember(body, "clientRequestId")) {
        reject(QStringLiteral("助手会话无效。"), std::move(callback));
        return;
    }
    request(workspaceUrl(QStringLiteral("assistant/runs")), compactJson(body), true, std::move(callback), session);
}

void TovraApi::operatorTool(const TovraChatSession& session, const QString& runId, const QString& callId,
                            const QString& phase, const QJsonObject& body, TovraCallback callback)
{
    static const QStringList phases = {QStringLiteral("claim"), QStringLiteral("execute"),
                                       QStringLiteral("authorize"), QStringLiteral("result")};
    // All three variable segments are checked because they form the path: call "c1" in phase
    // "claim" ends in "/tools/c1/claim".
    if (!completeSession(session) || !isUuidText(runId) || !matchesWhole(callIdPattern(), callId)
        || !phases.contains(phase)) {
        reject(QStringLiteral("无效的操作回执。"), std::move(callback));
        return;
    }
    const QString path = QStringLiteral("assistant/runs/") + canonicalUuid(runId) + QStringLiteral("/tools/") + callId
        + QLatin1Char('/') + phase;
    request(workspaceUrl(path), compactJson(body), true, std::move(callback), session);
}

void TovraApi::operatorWatch(const TovraChatSession& session, const QJsonObject& body, TovraCallback callback)
{
    const QJsonValue account = body.value(QLatin1String("accountId"));
    // The account named in the body must be the session's own, and a string: a number is refused
    // even if its digits are the same.
    if (!completeSession(session) || !uuidMember(body, "runId") || !uuidMember(body, "claimToken")
        || !account.isString() || account.toString() != session.account) {
        reject(QStringLiteral("自选股授权无效。"), std::move(callback));
        return;
    }
    request(endpoint(tovraOrigin(), QStringLiteral("/api/assistant/actions/watchlist"), {}), compactJson(body), true,
            std::move(callback), session);
}

void TovraApi::operatorMemory(const TovraChatSession& session, const QJsonObject& body, TovraCallback callback)
{
    // `workspaceWrite` also admits this path; here the body must in addition carry a run id and a
    // claim token in UUID form.
    if (!completeSession(session) || !uuidMember(body, "runId") || !uuidMember(body, "claimToken")) {
        reject(QStringLiteral("记忆保存授权无效。"), std::move(callback));
        return;
    }
    request(workspaceUrl(QStringLiteral("assistant/memories")), compactJson(body), true, std::move(callback), session);
}

void TovraApi::workspaceRead(const TovraChatSession& session, const QString& path, const QUrlQuery& query,
                             TovraCallback callback)
{
    if (!completeSession(session) || !matchesWhole(workspaceReadPattern(), path)) {
        reject(QStringLiteral("无效的研究工作区请求。"), std::move(callback));
        return;
    }
    readWorkspace(workspaceUrl(path, query), session, std::move(callback));
}

void TovraApi::workspaceWrite(const TovraChatSession& session, const QString& path, const QJsonObject& body,
                              TovraCallback callback)
{
    if (!completeSession(session) || !matchesWhole(workspaceWritePattern(), path)) {
        reject(QStringLiteral("无效的研究工作区操作。"), std::move(callback));
        return;
    }
    request(workspaceUrl(path), compactJson(body), true, std::move(callback), session);
}

void TovraApi::modelConnection(const TovraChatSession& session, const QString& method, const QString& id,
                               const QJsonObject& body, TovraCallback callback)
{
    const bool create = method == QLatin1String("POST") && id.isEmpty();
    // POST with the id "default" takes the chosen connection from the body; POST with any other
    // non-empty id fits no case and is refused.
    const bool chooseDefault = method == QLatin1String("POST") && id == QLatin1String("default")
        && matchesWhole(connectionIdPattern(), jsonStringOrNumber(body.value(QLatin1String("connectionId"))));
    // "default" fits the id pattern, so it is excluded by name: PUT or DELETE on it would
    // otherwise reach the address that sets the default.
    const bool changeOrRemove = (method == QLatin1String("PUT") || method == QLatin1String("DELETE"))
        && id != QLatin1String("default") && matchesWhole(connectionIdPattern(), id);
    if (!completeSession(session) || !(create || chooseDefault || changeOrRemove)) {
        reject(QStringLiteral("无效的模型连接操作。"), std::move(callback));
        return;
    }
    QString path = QStringLiteral("model-connections");
    if (!id.isEmpty())
        path += QLatin1Char('/') + id;
    const bool remove = method == QLatin1String("DELETE");
    const QByteArray payload = remove ? QByteArray() : compactJson(body);
    // POST goes with an empty verb, while the other writes here pass none at all; PUT and DELETE
    // have to be named.
    const QByteArray verb = create || chooseDefault ? QByteArray() : method.toLatin1();
    request(workspaceUrl(path), payload, true, std::move(callback), session, verb);
}
