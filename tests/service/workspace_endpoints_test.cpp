/*
 * Drives the workspace calls of TovraApi against a loopback server and checks what leaves the
 * client. Table rows wrap a call in a WorkspaceCall, so two short test bodies run them: one for
 * calls that must send a single request, one for calls that must be refused locally with a given
 * message. The two tables are best read together, since a value accepted in the first often has a
 * near miss in the second. A last test logs in, lets requests succeed and fail, and searches log
 * lines, result messages and settings for the cookie and the CSRF token. The tests share the
 * fixture fx, which init() has to start first.
 */
#include "api_fixtures.h"
#include "service/tovra_api.h"
#include "support/json_fixtures.h"
#include "support/loopback_server.h"
#include "support/service_fixture.h"
#include "support/test_registry.h"

#include <QJsonArray>
#include <QJsonDocument>
#include <QSettings>
#include <QTest>

namespace {

using WorkspaceCall = std::function<void(TovraApi&, const TovraChatSession&, TovraCallback)>;

// Besides building the expected paths, it decides below whether the capabilities header is
// expected, so a path outside it expects none.
const QString prefix = QStringLiteral("/chat-workspace/api/");
// Lower case without braces is the canonical form that calls which normalise an id are expected to
// put in the path.
const QString runId = QStringLiteral("3f2b8c1e-6d4a-4b7e-9c2d-1a2b3c4d5e6f");
// The same UUID as runId in another spelling. A row that passes it in shows whether a call
// forwards the text or rewrites it to the canonical form.
const QString runIdBracedUpper = QStringLiteral("{3F2B8C1E-6D4A-4B7E-9C2D-1A2B3C4D5E6F}");
// Has to be a UUID: operatorMemory is expected to refuse a body whose claim token is not one.
const QString claimToken = QStringLiteral("0c7d9e1f-2a3b-4c5d-8e6f-7a8b9c0d1e2f");
// A distinctive text, so that a search through logs and settings finds it if it leaks and matches
// nothing else by chance.
const QString csrfSecret = QStringLiteral("csrf-secret-5f1d");

// A session complete enough for the calls in the first table. The refusal rows start from it and
// spoil one field, so its account must stay equal to the default account in runBody().
TovraChatSession boundSession()
{
    TovraChatSession session;
    session.account = QStringLiteral("acc-1");
    session.principalId = QStringLiteral("9f0b6a4e-2a44-4a37-b2a4-6d1c8f3e9a01");
    session.csrfToken = csrfSecret;
    session.capabilities = QJsonObject{{QStringLiteral("chat"), true}};
    return session;
}

// Takes a QJsonValue and not a QString so that a row can also pass a number as the account, as the
// numeric-account refusal does with 7.
QJsonObject runBody(const QJsonValue& accountId = QStringLiteral("acc-1"))
{
    return QJsonObject{{QStringLiteral("runId"), runId},
                       {QStringLiteral("claimToken"), claimToken},
                       {QStringLiteral("accountId"), accountId}};
}

}  // namespace

// Makes the function type known to Qt's meta-type system, through which addColumn and QFETCH store
// and fetch it. The macro belongs at global scope, hence its place after the anonymous namespace.
Q_DECLARE_METATYPE(WorkspaceCall)

class WorkspaceEndpointsTest : public QObject {
    Q_OBJECT

    ServiceFixture fx;

private slots:
    // Qt Test runs init() before each data row as well as each test function, and skips the row if
    // it fails. The exact request counts below rely on no request being left over from an earlier
    // row.
    void init() { QVERIFY(fx.start()); }

    // A row holds the call and the request it must produce. withSession is false where the lambda
    // ignores the session it is given and passes an empty one, so no account or token header is
    // expected.
    void requestsThatAreSent_data()
    {
        QTest::addColumn<WorkspaceCall>("call");
        QTest::addColumn<bool>("withSession");
        QTest::addColumn<QByteArray>("method");
        QTest::addColumn<QString>("path");
        QTest::addColumn<QueryItems>("items");
        QTest::addColumn<QByteArray>("body");  // compact JSON text; empty when nothing is sent

        // The lambda below copies it, because the data function has returned by the time the row
        // runs. The other rows that use local values capture by copy for the same reason.
        const QJsonArray history{QJsonObject{{QStringLiteral("role"), QStringLiteral("user")}}};
        // QJsonObject keeps its keys sorted, so the body reads clientRequestId, context, history,
        // message in whatever order the call fills them. The context is present as {} although the
        // caller passes none, and the Chinese text goes out as plain UTF-8, not as escapes.
        QTest::newRow("sendChat posts an empty context")
            << WorkspaceCall([history](TovraApi& api, const TovraChatSession& s, TovraCallback cb) {
                   api.sendChat(s, runId, QStringLiteral("看看"), history, cb);
               })
            << true << QByteArray("POST") << prefix + "assistant/runs" << QueryItems{}
            << QByteArray(R"({"clientRequestId":"3f2b8c1e-6d4a-4b7e-9c2d-1a2b3c4d5e6f","context":{},)"
                          R"("history":[{"role":"user"}],"message":"看看"})");
        // Reading a run needs no account, unlike drawingRead, which the second table expects to be
        // refused without one.
        QTest::newRow("readChat without a session")
            << WorkspaceCall([](TovraApi& api, const TovraChatSession&, TovraCallback cb) {
                   api.readChat({}, runId, cb);
               })
            << false << QByteArray("GET") << prefix + "assistant/runs/" + runId << QueryItems{} << QByteArray();
        // The id must parse as a UUID, yet the path is built from the caller's text: braces and
        // upper case survive here, while drawingReceipt and operatorTool turn the same input into
        // runId.
        QTest::newRow("readChat keeps the id as given")
            << WorkspaceCall([](TovraApi& api, const TovraChatSession& s, TovraCallback cb) {
                   api.readChat(s, runIdBracedUpper, cb);
               })
            << true << QByteArray("GET") << prefix + "assistant/runs/" + runIdBracedUpper << QueryItems{} << QByteArray();
        // There is nothing to tell the service beyond the path, but the POST still carries an
        // empty JSON object as its body.
        QTest::newRow("cancelChat")
            << WorkspaceCall([](TovraApi& api, const TovraChatSession& s, TovraCallback cb) {
                   api.cancelChat(s, runId, cb);
               })
            << true << QByteArray("POST") << prefix + "assistant/runs/" + runId + "/cancel" << QueryItems{}
            << QByteArray("{}");
        // The key holds the characters that break a query when left unescaped: "&" would split it
        // into "us:AAPL " and " co=1+2", and "+" would be read as a space. It must come back as
        // one item with the same text.
        QTest::newRow("drawingRead sends the key unchanged")
            << WorkspaceCall([](TovraApi& api, const TovraChatSession& s, TovraCallback cb) {
                   api.drawingRead(s, QStringLiteral("us:AAPL & co=1+2"), cb);
               })
            << true << QByteArray("GET") << prefix + "assistant/domain/annotations"
            << QueryItems{{"instrumentKey", "us:AAPL & co=1+2"}} << QByteArray();
        // The longest accepted key; the refusal table has the same call with 257 characters.
        QTest::newRow("drawingRead of 256 characters")
            << WorkspaceCall([](TovraApi& api, const TovraChatSession& s, TovraCallback cb) {
                   api.drawingRead(s, QString(256, QLatin1Char('k')), cb);
               })
            << true << QByteArray("GET") << prefix + "assistant/domain/annotations"
            << QueryItems{{"instrumentKey", QString(256, QLatin1Char('k'))}} << QByteArray();
        // The action name becomes the last path segment, and the object is sent as given.
        QTest::newRow("drawingWrite")
            << WorkspaceCall([](TovraApi& api, const TovraChatSession& s, TovraCallback cb) {
                   api.drawingWrite(s, QStringLiteral("undo"), jsonObject(R"({"instrumentKey":"k","revision":3})"), cb);
               })
            << true << QByteArray("POST") << prefix + "assistant/domain/annotations/undo" << QueryItems{}
            << QByteArray(R"({"instrumentKey":"k","revision":3})");
        // The operation id arrives braced and in upper case and must end the path as
        // 3f2b8c1e-6d4a-4b7e-9c2d-1a2b3c4d5e6f, while the instrument key travels in the query.
        QTest::newRow("drawingReceipt puts the canonical id")
            << WorkspaceCall([](TovraApi& api, const TovraChatSession& s, TovraCallback cb) {
                   api.drawingReceipt(s, QStringLiteral("k1"), runIdBracedUpper, cb);
               })
            << true << QByteArray("GET") << prefix + "assistant/domain/annotations/operations/" + runId
            << QueryItems{{"instrumentKey", "k1"}} << QByteArray();
        // Posts to the same path as sendChat, but the caller's object is the whole body: no
        // context, history or message is added.
        QTest::newRow("operatorRequest")
            << WorkspaceCall([](TovraApi& api, const TovraChatSession& s, TovraCallback cb) {
                   api.operatorRequest(s, QJsonObject{{QStringLiteral("clientRequestId"), runId}}, cb);
               })
            << true << QByteArray("POST") << prefix + "assistant/runs" << QueryItems{}
            << QByteArray(R"({"clientRequestId":"3f2b8c1e-6d4a-4b7e-9c2d-1a2b3c4d5e6f"})");
        // Run id, call id and phase become path segments. The run id is rewritten to its canonical
        // form, while the call id keeps its letter case, underscore and hyphen.
        QTest::newRow("operatorTool puts the canonical run id")
            << WorkspaceCall([](TovraApi& api, const TovraChatSession& s, TovraCallback cb) {
                   api.operatorTool(s, runIdBracedUpper, QStringLiteral("call_1-A"), QStringLiteral("claim"),
                                    jsonObject(R"({"n":1})"), cb);
               })
            << true << QByteArray("POST") << prefix + "assistant/runs/" + runId + "/tools/call_1-A/claim" << QueryItems{}
            << QByteArray(R"({"n":1})");
        // Because this path does not start with the prefix, the test body expects no capabilities
        // header, though the account and token headers must still be there.
        QTest::newRow("operatorWatch is outside the workspace prefix")
            << WorkspaceCall([](TovraApi& api, const TovraChatSession& s, TovraCallback cb) {
                   api.operatorWatch(s, runBody(), cb);
               })
            << true << QByteArray("POST") << QStringLiteral("/api/assistant/actions/watchlist") << QueryItems{}
            << QJsonDocument(runBody()).toJson(QJsonDocument::Compact);
        // The body's accountId equals the session's account and its claim token is a UUID; the
        // refusal rows for operatorWatch and operatorMemory change one of these.
        QTest::newRow("operatorMemory")
            << WorkspaceCall([](TovraApi& api, const TovraChatSession& s, TovraCallback cb) {
                   api.operatorMemory(s, runBody(), cb);
               })
            << true << QByteArray("POST") << prefix + "assistant/memories" << QueryItems{}
            << QJsonDocument(runBody()).toJson(QJsonDocument::Compact);
        // With z added before a, a call that sorted the items or passed them through a map would
        // swap them and fail. The 36 hyphens in place of an id show that the path rule looks at
        // characters and length and does not parse a UUID.
        QTest::newRow("workspaceRead keeps the query order")
            << WorkspaceCall([](TovraApi& api, const TovraChatSession& s, TovraCallback cb) {
                   QUrlQuery query;
                   query.addQueryItem(QStringLiteral("z"), QStringLiteral("1"));
                   query.addQueryItem(QStringLiteral("a"), QStringLiteral("2"));
                   api.workspaceRead(s, QStringLiteral("goals/") + QString(36, QLatin1Char('-')), query, cb);
               })
            << true << QByteArray("GET") << prefix + "goals/" + QString(36, QLatin1Char('-'))
            << QueryItems{{"z", "1"}, {"a", "2"}} << QByteArray();
        // Sub-paths of a goal are accepted by name: report/pages passes, and report/download is
        // among the refusals.
        QTest::newRow("workspaceRead of report pages")
            << WorkspaceCall([](TovraApi& api, const TovraChatSession& s, TovraCallback cb) {
                   api.workspaceRead(s, QStringLiteral("goals/") + runId + QStringLiteral("/report/pages"), {}, cb);
               })
            << true << QByteArray("GET") << prefix + "goals/" + runId + "/report/pages" << QueryItems{} << QByteArray();
        QTest::newRow("workspaceWrite")
            << WorkspaceCall([](TovraApi& api, const TovraChatSession& s, TovraCallback cb) {
                   api.workspaceWrite(s, QStringLiteral("assistant/memories/") + runId + QStringLiteral("/restore"),
                                      jsonObject(R"({"why":"x"})"), cb);
               })
            << true << QByteArray("POST") << prefix + "assistant/memories/" + runId + "/restore" << QueryItems{}
            << QByteArray(R"({"why":"x"})");
        // An empty id addresses the collection itself, so the path must end without a slash.
        QTest::newRow("modelConnection create")
            << WorkspaceCall([](TovraApi& api, const TovraChatSession& s, TovraCallback cb) {
                   api.modelConnection(s, QStringLiteral("POST"), {}, jsonObject(R"({"name":"m"})"), cb);
               })
            << true << QByteArray("POST") << prefix + "model-connections" << QueryItems{} << QByteArray(R"({"name":"m"})");
        // "default" stands where an id would, and the connection it refers to is named in the
        // body. That connectionId may contain a dot and a colon, as in gpt.4:mini, but ".x" is
        // refused below.
        QTest::newRow("modelConnection default")
            << WorkspaceCall([](TovraApi& api, const TovraChatSession& s, TovraCallback cb) {
                   api.modelConnection(s, QStringLiteral("POST"), QStringLiteral("default"),
                                       jsonObject(R"({"connectionId":"gpt.4:mini"})"), cb);
               })
            << true << QByteArray("POST") << prefix + "model-connections/default" << QueryItems{}
            << QByteArray(R"({"connectionId":"gpt.4:mini"})");
        QTest::newRow("modelConnection change")
            << WorkspaceCall([](TovraApi& api, const TovraChatSession& s, TovraCallback cb) {
                   api.modelConnection(s, QStringLiteral("PUT"), QStringLiteral("conn_1"), jsonObject(R"({"name":"n"})"), cb);
               })
            << true << QByteArray("PUT") << prefix + "model-connections/conn_1" << QueryItems{}
            << QByteArray(R"({"name":"n"})");
        // The object passed in must be dropped. The request still counts as a write in the checks,
        // so token, Origin and Content-Type are expected although the body is empty.
        QTest::newRow("modelConnection remove sends no body")
            << WorkspaceCall([](TovraApi& api, const TovraChatSession& s, TovraCallback cb) {
                   api.modelConnection(s, QStringLiteral("DELETE"), QStringLiteral("conn_1"), jsonObject(R"({"x":1})"), cb);
               })
            << true << QByteArray("DELETE") << prefix + "model-connections/conn_1" << QueryItems{} << QByteArray();
    }

    // Runs one row: sets up the reply for the expected method and path, makes the call, waits for
    // its single result and then compares the recorded request part by part.
    void requestsThatAreSent()
    {
        QFETCH(WorkspaceCall, call);
        QFETCH(bool, withSession);
        QFETCH(QByteArray, method);
        QFETCH(QString, path);
        QFETCH(QueryItems, items);
        QFETCH(QByteArray, body);
        // The id in the reply is checked in the result, which shows that the service's JSON
        // reaches the callback and not just a success flag.
        fx.own->on(method, path, Reply::json(200, R"({"ok":true,"id":7})"));

        ResultLog log;
        // The complete session is offered to each row; a row that must do without it ignores the
        // argument.
        call(*fx.api, boundSession(), log.slot());
        QTRY_COMPARE(log.size(), 1);
        QVERIFY2(log.last().ok(), qPrintable(log.last().message));
        QCOMPARE(log.last().body.value(QLatin1String("id")).toInt(), 7);

        const auto sent = fx.own->requests();
        // Exactly one request also means that the call sends no lookup of its own, such as an
        // identity read, before or after.
        QCOMPARE(sent.size(), 1);
        const LoopbackServer::Request& request = sent.first();
        QCOMPARE(request.method, method);
        QCOMPARE(request.path, path);
        // Compared after decoding and in order, so escaping may differ in form while the items and
        // their sequence may not.
        QCOMPARE(decodedItems(request.query), items);
        QVERIFY2(!request.rawQuery.contains('+'), request.rawQuery.constData());  // "+" would arrive as a space
        QCOMPARE(request.body, body);

        // Derived from the method, so DELETE counts as a write although it has no body.
        const bool write = method != "GET";
        // A header that is not sent is expected to read as an empty value, which is why the row
        // without a session compares with an empty QByteArray.
        QCOMPARE(request.header("X-Assistant-Account"), withSession ? QByteArray("acc-1") : QByteArray());
        // The token belongs to writes made with a session: cancelChat must carry it, while
        // drawingRead with the same session must not.
        QCOMPARE(request.header("X-CSRF-Token"), withSession && write ? csrfSecret.toUtf8() : QByteArray());
        QCOMPARE(request.hasHeader("Content-Type"), write);
        QCOMPARE(request.hasHeader("Origin"), write);
        // Depends on the path alone. Even readChat without a session must send the header, since
        // its path lies under assistant/, whereas goals/ and model-connections must not.
        QCOMPARE(request.hasHeader("X-Assistant-Capabilities"), path.startsWith(prefix + "assistant/"));
    }

    // A row pairs a call with the message its callback must receive. Several rules of a call can
    // share one message, so the row name is what tells which rule failed.
    void refusalsSendNothing_data()
    {
        QTest::addColumn<WorkspaceCall>("call");
        QTest::addColumn<QString>("message");

        // Changes a copy of the complete session. The parameter is a plain function pointer, so
        // the lambdas passed to it cannot capture anything.
        const auto sessionWith = [](void (*change)(TovraChatSession&)) {
            TovraChatSession session = boundSession();
            change(session);
            return session;
        };
        const TovraChatSession noToken = sessionWith([](TovraChatSession& s) { s.csrfToken.clear(); });
        const TovraChatSession badPrincipal = sessionWith([](TovraChatSession& s) { s.principalId = "p-1"; });
        const TovraChatSession noAccount = sessionWith([](TovraChatSession& s) { s.account.clear(); });
        // A valid UUID with more path behind it, which a check of the first 36 characters would
        // let through. Put into a run path, the three steps up would drop the id, runs and
        // assistant and lead to another endpoint.
        const QString traversal = runId + QStringLiteral("/../../../api/logout");

        // Shared by sendChat and cancelChat, for a bad id as well as for a session without a
        // token.
        const QString chatText = QStringLiteral("研究会话无效。");
        QTest::newRow("sendChat with a request id that is no UUID")
            << WorkspaceCall([](TovraApi& api, const TovraChatSession& s, TovraCallback cb) {
                   api.sendChat(s, QStringLiteral("req-1"), QStringLiteral("m"), {}, cb);
               })
            << chatText;
        QTest::newRow("sendChat without a token")
            << WorkspaceCall([noToken](TovraApi& api, const TovraChatSession&, TovraCallback cb) {
                   api.sendChat(noToken, runId, QStringLiteral("m"), {}, cb);
               })
            << chatText;
        QTest::newRow("cancelChat without a token")
            << WorkspaceCall([noToken](TovraApi& api, const TovraChatSession&, TovraCallback cb) {
                   api.cancelChat(noToken, runId, cb);
               })
            << chatText;
        QTest::newRow("cancelChat with a path behind the id")
            << WorkspaceCall([traversal](TovraApi& api, const TovraChatSession& s, TovraCallback cb) {
                   api.cancelChat(s, traversal, cb);
               })
            << chatText;

        // readChat has a message of its own about the id, in keeping with its working without a
        // session.
        const QString runText = QStringLiteral("任务编号无效。");
        QTest::newRow("readChat with a path behind the id")
            << WorkspaceCall([traversal](TovraApi& api, const TovraChatSession& s, TovraCallback cb) {
                   api.readChat(s, traversal, cb);
               })
            << runText;
        // Well formed but still refused, so a test of the shape alone is not enough.
        QTest::newRow("readChat with the nil UUID")
            << WorkspaceCall([](TovraApi& api, const TovraChatSession& s, TovraCallback cb) {
                   api.readChat(s, QStringLiteral("00000000-0000-0000-0000-000000000000"), cb);
               })
            << runText;
        // Braces count as a pair: runId bare and the fully braced form are both accepted by calls
        // in the first table, a single brace is not.
        QTest::newRow("readChat with an open brace")
            << WorkspaceCall([](TovraApi& api, const TovraChatSession& s, TovraCallback cb) {
                   api.readChat(s, QLatin1Char('{') + runId, cb);
               })
            << runText;

        // One message covers a bad key and a bad session, so the rows below vary the key first and
        // the session after it.
        const QString drawingText = QStringLiteral("无效的画线账户或品种。");
        QTest::newRow("drawingRead of 257 characters")
            << WorkspaceCall([](TovraApi& api, const TovraChatSession& s, TovraCallback cb) {
                   api.drawingRead(s, QString(257, QLatin1Char('k')), cb);
               })
            << drawingText;
        QTest::newRow("drawingRead of an empty key")
            << WorkspaceCall([](TovraApi& api, const TovraChatSession& s, TovraCallback cb) {
                   api.drawingRead(s, {}, cb);
               })
            << drawingText;
        // The key is valid here, so the refusal comes from the principal, which has to be a UUID
        // even for a read.
        QTest::newRow("drawingRead with a principal that is no UUID")
            << WorkspaceCall([badPrincipal](TovraApi& api, const TovraChatSession&, TovraCallback cb) {
                   api.drawingRead(badPrincipal, QStringLiteral("k"), cb);
               })
            << drawingText;
        QTest::newRow("drawingRead without an account")
            << WorkspaceCall([noAccount](TovraApi& api, const TovraChatSession&, TovraCallback cb) {
                   api.drawingRead(noAccount, QStringLiteral("k"), cb);
               })
            << drawingText;
        // Action names are compared with their letter case, since the name goes straight into the
        // path.
        QTest::newRow("drawingWrite of another letter case")
            << WorkspaceCall([](TovraApi& api, const TovraChatSession& s, TovraCallback cb) {
                   api.drawingWrite(s, QStringLiteral("Patch"), {}, cb);
               })
            << QStringLiteral("无效的画线写入。");
        QTest::newRow("drawingReceipt of an id that is no UUID")
            << WorkspaceCall([](TovraApi& api, const TovraChatSession& s, TovraCallback cb) {
                   api.drawingReceipt(s, QStringLiteral("k"), QStringLiteral("op-1"), cb);
               })
            << QStringLiteral("无效的画线回执。");
        QTest::newRow("drawingReceipt of an empty key")
            << WorkspaceCall([](TovraApi& api, const TovraChatSession& s, TovraCallback cb) {
                   api.drawingReceipt(s, {}, runId, cb);
               })
            << QStringLiteral("无效的画线回执。");
        // The object is otherwise sent as it is, so the request id is what the call has to insist
        // on before posting.
        QTest::newRow("operatorRequest without a request id")
            << WorkspaceCall([](TovraApi& api, const TovraChatSession& s, TovraCallback cb) {
                   api.operatorRequest(s, jsonObject(R"({"message":"m"})"), cb);
               })
            << QStringLiteral("助手会话无效。");

        const QString toolText = QStringLiteral("无效的操作回执。");
        // Call ids follow a stricter rule than connection ids, where a dot is accepted as in
        // gpt.4:mini; one shared pattern would break one of the two tables.
        QTest::newRow("operatorTool with a dot in the call id")
            << WorkspaceCall([](TovraApi& api, const TovraChatSession& s, TovraCallback cb) {
                   api.operatorTool(s, runId, QStringLiteral("call.1"), QStringLiteral("claim"), {}, cb);
               })
            << toolText;
        QTest::newRow("operatorTool with a call id of 101 characters")
            << WorkspaceCall([](TovraApi& api, const TovraChatSession& s, TovraCallback cb) {
                   api.operatorTool(s, runId, QString(101, QLatin1Char('c')), QStringLiteral("claim"), {}, cb);
               })
            << toolText;
        QTest::newRow("operatorTool with another phase")
            << WorkspaceCall([](TovraApi& api, const TovraChatSession& s, TovraCallback cb) {
                   api.operatorTool(s, runId, QStringLiteral("c1"), QStringLiteral("Claim"), {}, cb);
               })
            << toolText;

        const QString watchText = QStringLiteral("自选股授权无效。");
        // The body is complete and valid on its own. It is refused because acc-2 differs from the
        // session's acc-1, so an approval for one account cannot be used under another.
        QTest::newRow("operatorWatch for another account")
            << WorkspaceCall([](TovraApi& api, const TovraChatSession& s, TovraCallback cb) {
                   api.operatorWatch(s, runBody(QStringLiteral("acc-2")), cb);
               })
            << watchText;
        // Session account "7" and JSON number 7 would look equal if the value were converted to
        // text first. The refusal requires the body's account to be a JSON string.
        QTest::newRow("operatorWatch with a numeric account")
            << WorkspaceCall([](TovraApi& api, const TovraChatSession& s, TovraCallback cb) {
                   // The session arrives as a const reference, so the row changes its own copy.
                   TovraChatSession numeric = s;
                   numeric.account = QStringLiteral("7");
                   api.operatorWatch(numeric, runBody(7), cb);
               })
            << watchText;
        QTest::newRow("operatorMemory with a claim token that is no UUID")
            << WorkspaceCall([](TovraApi& api, const TovraChatSession& s, TovraCallback cb) {
                   // insert() replaces the value of a key that is already there, so run id and
                   // account stay valid and the token alone is wrong.
                   QJsonObject body = runBody();
                   body.insert(QStringLiteral("claimToken"), QStringLiteral("tok"));
                   api.operatorMemory(s, body, cb);
               })
            << QStringLiteral("记忆保存授权无效。");

        const QString readText = QStringLiteral("无效的研究工作区请求。");
        // Near misses of the path rule: an unlisted sub-path, a trailing line break, a step
        // upwards, another letter case and an empty path. The line break matters because "$" in a
        // regular expression also matches just before a final one, so a pattern ending in it would
        // accept that path.
        for (const QString& path : {QStringLiteral("goals/") + runId + QStringLiteral("/report/download"),
                                    QStringLiteral("session\n"), QStringLiteral("../api/me"),
                                    QStringLiteral("Session"), QString()}) {
            QTest::addRow("workspaceRead of \"%s\"", qPrintable(path))
                << WorkspaceCall([path](TovraApi& api, const TovraChatSession& s, TovraCallback cb) {
                       api.workspaceRead(s, path, {}, cb);
                   })
                << readText;
        }
        // The bare collection is no target for a write, while conversations/turns is one, as the
        // last test uses it.
        QTest::newRow("workspaceWrite of conversations")
            << WorkspaceCall([](TovraApi& api, const TovraChatSession& s, TovraCallback cb) {
                   api.workspaceWrite(s, QStringLiteral("conversations"), {}, cb);
               })
            << QStringLiteral("无效的研究工作区操作。");

        const QString connectionText = QStringLiteral("无效的模型连接操作。");
        // Holds row name, method, id and body. Together the rows fix which pairs are allowed: POST
        // with an unnamed or the default connection, the latter with a well-formed connectionId in
        // its body, and PUT with an id. Methods must be in upper case, and an id may hold no slash
        // and not reach 129 characters.
        const QList<std::tuple<const char*, QString, QString, QJsonObject>> connections = {
            {"DELETE the default", "DELETE", "default", {}},
            {"POST with another id", "POST", "conn_1", {}},
            {"POST default without a connection id", "POST", "default", {}},
            {"POST default with a bad connection id", "POST", "default", jsonObject(R"({"connectionId":".x"})")},
            {"PUT without id", "PUT", "", {}},
            {"lower-case method", "put", "conn_1", {}},
            {"PATCH", "PATCH", "conn_1", {}},
            {"id with a slash", "PUT", "a/b", {}},
            {"id of 129 characters", "PUT", QString(129, QLatin1Char('a')), {}},
        };
        // The row copies method, id and body because the list is gone when it runs. Capturing
        // structured bindings this way needs C++20.
        for (const auto& [name, method, id, body] : connections) {
            QTest::newRow(name) << WorkspaceCall([method, id, body](TovraApi& api, const TovraChatSession& s,
                                                                    TovraCallback cb) {
                api.modelConnection(s, method, id, body, cb);
            }) << connectionText;
        }
    }

    // Rows with a spoiled session ignore the complete one passed here and use their own copy.
    void refusalsSendNothing()
    {
        QFETCH(WorkspaceCall, call);
        QFETCH(QString, message);
        ResultLog log;
        call(*fx.api, boundSession(), log.slot());
        fx.expectLocalRefusal(log, message);
    }

    // Cookies and the CSRF token reach the service in headers only: never a log line or a setting.
    void secretsStayOutOfLogsAndSettings()
    {
        // Static because a message handler is a plain function pointer: its lambda cannot capture,
        // but it can use a static local. The list outlives the test function, so it is emptied
        // before use.
        static QStringList lines;
        lines.clear();
        // The handler is process-wide. While it is installed, messages go into lines and not to
        // the previous handler.
        const QtMessageHandler previous = qInstallMessageHandler(
            [](QtMsgType, const QMessageLogContext&, const QString& text) { lines.append(text); });

        const QByteArray cookieSecret = "cookie-secret-93ad";
        Reply login = Reply::json(200, R"({"ok":true})");
        // With Path=/ the cookie applies to the workspace paths as well, so the later calls should
        // send it back.
        login.headers.append({"Set-Cookie", "sid=" + cookieSecret + "; Path=/; Secure; HttpOnly"});
        fx.own->on("POST", "/api/login", login);
        // The two failing replies take the calls through their error handling, so messages made
        // from a failed request are searched too.
        fx.own->on("POST", prefix + "assistant/runs", Reply::json(403, R"({"error":"CSRF_DENIED"})"));
        fx.own->on("POST", prefix + "conversations/turns", Reply::json(500, R"({"error":"boom"})"));

        ResultLog log;
        fx.api->login(QStringLiteral("li"), QStringLiteral("pw"), log.slot());
        // The login has to finish before the next calls start, or they would go out without the
        // cookie.
        QTRY_COMPARE(log.size(), 1);
        fx.api->sendChat(boundSession(), runId, QStringLiteral("m"), {}, log.slot());
        fx.api->workspaceWrite(boundSession(), QStringLiteral("conversations/turns"), {}, log.slot());
        // Refused locally because of its id: it adds a fourth result but no request, hence four
        // results and three requests below.
        fx.api->readChat(boundSession(), QStringLiteral("bad"), log.slot());
        QTRY_COMPARE(log.size(), 4);
        // Put back before the checks, so that their own failures are printed as usual and lines no
        // longer grows while it is searched.
        qInstallMessageHandler(previous);

        const auto sent = fx.own->requests();
        QCOMPARE(sent.size(), 3);
        // Shows that both secrets were really in use. Without this, the searches below would also
        // pass if no cookie or token had ever been sent.
        QCOMPARE(sent[1].header("Cookie"), "sid=" + cookieSecret);
        QCOMPARE(sent[1].header("X-CSRF-Token"), csrfSecret.toUtf8());

        for (const QString& line : std::as_const(lines)) {
            QVERIFY2(!line.contains(QString::fromLatin1(cookieSecret)), qPrintable(line));
            QVERIFY2(!line.contains(csrfSecret), qPrintable(line));
        }
        // The results' messages are searched as well, since callers receive them and may show or
        // log them.
        for (const TovraResult& result : std::as_const(log.results)) {
            QVERIFY(!result.message.contains(csrfSecret));
            QVERIFY(!result.message.contains(QString::fromLatin1(cookieSecret)));
        }
        QSettings settings;
        for (const QString& key : settings.allKeys()) {
            const QString value = settings.value(key).toString();
            // A failure prints the key alone, so the value that holds the secret does not end up
            // in the test output.
            QVERIFY2(!value.contains(csrfSecret) && !value.contains(QString::fromLatin1(cookieSecret)), qPrintable(key));
        }
    }
};

// The moc file included below is needed because a class with Q_OBJECT is defined in this source
// file and not in a header.
TOVRA_TEST(WorkspaceEndpointsTest)

#include "workspace_endpoints_test.moc"
