/*
 * Drives single requests through the API client's pipeline against two loopback servers, one as
 * the own service and one as an outside provider. The tests cover the headers sent, how a reply
 * becomes status, message and body, when a read is repeated, and what a session drop, a sign-out,
 * a deadline or the client's destruction does to pending calls. Quant writes get the most room:
 * the client first reads /api/me and then /quant/api/session, and sends the write only if both
 * agree with what it knows. Tests that depend on timing hold a reply, wait until the server
 * reports it held, act, and then release it.
 */
#include "api_fixtures.h"
#include "service/service_config.h"
#include "service/tovra_api.h"
#include "support/loopback_server.h"
#include "support/qt_messages.h"
#include "support/service_fixture.h"
#include "support/test_registry.h"

#include <QJsonDocument>
#include <QNetworkCookie>
#include <QTest>

namespace {

// The CSRF token exists only together with an account, so an empty account stands for a session
// without sign-in. That is what the header rows without an account rely on.
TovraChatSession chatSession(const QString& account, bool desktopOriginal = false)
{
    TovraChatSession session;
    session.account = account;
    session.principalId = QStringLiteral("9f0b6a4e-2a44-4a37-b2a4-6d1c8f3e9a01");
    session.csrfToken = account.isEmpty() ? QString() : QStringLiteral("csrf-token-1");
    session.capabilities = QJsonObject{{QStringLiteral("chat"), true},
                                       {QStringLiteral("desktopOriginalEnabled"), desktopOriginal}};
    return session;
}

// The defaults give a reply that passes the identity check; a caller changes one argument to break
// one condition. authenticated is a QJsonValue so that a row can pass the string "true" in place
// of the boolean. accountId is fixed at acc-1, so tests for another account overwrite it
// afterwards.
QByteArray quantSessionReply(const QString& workspace, const QString& issuer = QStringLiteral("https://identity.tovra.test"),
                              const QJsonValue& authenticated = true, const QString& subject = QStringLiteral("acc-1"))
{
    const QJsonObject body{
        {QStringLiteral("authenticated"), authenticated},
        {QStringLiteral("accountId"), QStringLiteral("acc-1")},
        {QStringLiteral("workspaceId"), workspace},
        {QStringLiteral("workspace"), QJsonObject{{QStringLiteral("id"), workspace}}},
        {QStringLiteral("sharedIdentity"),
         QJsonObject{{QStringLiteral("issuer"), issuer}, {QStringLiteral("subject"), subject}}},
    };
    return QJsonDocument(body).toJson(QJsonDocument::Compact);
}

}  // namespace

// One fixture serves all tests, and init starts it anew before each test and data row. Slots
// ending in _data feed the slot with the same name.
class TovraApiPipelineTest : public QObject {
    Q_OBJECT

    ServiceFixture fx;

private slots:
    void init() { QVERIFY(fx.start()); }

    void headersFollowTheTarget_data()
    {
        QTest::addColumn<bool>("outside");
        QTest::addColumn<QString>("path");
        QTest::addColumn<bool>("write");
        QTest::addColumn<QString>("account");
        QTest::addColumn<bool>("desktopOriginal");
        // The two lists name only the headers that matter to a row; a header in neither list isn't
        // checked for presence.
        QTest::addColumn<QByteArrayList>("present");
        QTest::addColumn<QByteArrayList>("absent");

        const QByteArrayList assistant{"X-Assistant-Account", "X-CSRF-Token", "X-Assistant-Capabilities",
                                       "X-Assistant-Native-UI", "Cookie", "Content-Type", "Origin"};
        // The row has an account, a token and the desktop original switched on, and the cookie jar
        // is filled, so everything that could leak to a foreign host is there to leak.
        QTest::newRow("outside read carries only Accept and User-Agent")
            << true << "/v8/finance/chart/AAPL" << false << "acc-1" << true << QByteArrayList{"Accept", "User-Agent"}
            << (assistant + QByteArrayList{"X-Tovra-Quant-Account"});
        // The session does hold a CSRF token here, yet a read must not carry it, nor the headers
        // that belong to a body.
        QTest::newRow("own read with session names the account")
            << false << "/api/terminal/quote" << false << "acc-1" << false
            << QByteArrayList{"X-Assistant-Account", "Cookie"}
            << QByteArrayList{"X-CSRF-Token", "Content-Type", "Origin", "X-Assistant-Native-UI"};
        // Neither an account nor desktopOriginalEnabled is set, and still the native UI header is
        // sent: this path announces it before any capability is known. The run rows that follow
        // depend on the capability instead.
        QTest::newRow("assistant session read")
            << false << "/chat-workspace/api/assistant/session" << false << "" << false
            << QByteArrayList{"X-Assistant-Capabilities", "X-Assistant-Native-UI"}
            << QByteArrayList{"X-Assistant-Account", "X-CSRF-Token"};
        QTest::newRow("run read without desktop original")
            << false << "/chat-workspace/api/assistant/runs/r1" << false << "acc-1" << false
            << QByteArrayList{"X-Assistant-Capabilities"} << QByteArrayList{"X-Assistant-Native-UI"};
        // Differs from the row before only in desktopOriginalEnabled, so that flag alone decides
        // about the native UI header.
        QTest::newRow("run read with desktop original")
            << false << "/chat-workspace/api/assistant/runs/r1" << false << "acc-1" << true
            << QByteArrayList{"X-Assistant-Capabilities", "X-Assistant-Native-UI"} << QByteArrayList{};
        // Origin and Content-Type belong to every write here, while the account and CSRF headers
        // need a session account.
        QTest::newRow("write without session account")
            << false << "/api/feedback" << true << "" << false << QByteArrayList{"Content-Type", "Origin"}
            << QByteArrayList{"X-CSRF-Token", "X-Assistant-Account"};
        QTest::newRow("write with session account")
            << false << "/chat-workspace/api/memories" << true << "acc-1" << false
            << QByteArrayList{"Content-Type", "Origin", "X-CSRF-Token", "X-Assistant-Account"} << QByteArrayList{};
    }

    void headersFollowTheTarget()
    {
        QFETCH(bool, outside);
        QFETCH(QString, path);
        QFETCH(bool, write);
        QFETCH(QString, account);
        QFETCH(bool, desktopOriginal);
        QFETCH(QByteArrayList, present);
        QFETCH(QByteArrayList, absent);

        // A session cookie in the jar, so the Cookie header has something to carry.
        fx.own->queue("POST", "/api/login", Reply{200, {{"Set-Cookie", "sid=s1; Secure; HttpOnly; Path=/"}}, "{}"});
        // The login has to finish before the request under test, or the jar would still be empty.
        // It also takes the first log entry, which is why the next wait is for two.
        ResultLog log;
        fx.api->login(QStringLiteral("u"), QStringLiteral("p"), log.slot());
        QTRY_COMPARE(log.size(), 1);

        // The reply is registered on the server that the URL points to, and the sent headers are
        // read back from that same server.
        LoopbackServer& server = outside ? *fx.provider : *fx.own;
        const QUrl url = outside ? fx.providerUrl(path) : fx.ownUrl(path);
        server.on(write ? "POST" : "GET", path, Reply::json(200, "{}"));
        fx.request(url, write ? QByteArray("{}") : QByteArray(), write, log.slot(),
                        chatSession(account, desktopOriginal));
        QTRY_COMPARE(log.size(), 2);
        QVERIFY2(log.last().ok(), qPrintable(log.last().message));

        // The last request, because the own service's log also holds the login.
        const LoopbackServer::Request sent = server.requests().constLast();
        for (const QByteArray& name : present)
            QVERIFY2(sent.hasHeader(name), name.constData());
        for (const QByteArray& name : absent)
            QVERIFY2(!sent.hasHeader(name), name.constData());
        QCOMPARE(sent.header("User-Agent"), "TovraDesktop/0.3.5 (+" + fx.own->origin().toUtf8() + ")");
        // The native UI header and the vendor media type go together. When they are sent, plain
        // JSON stays in Accept with the lower weight 0.9, so a service that can't produce the
        // vendor type may still answer; otherwise JSON is asked for alone.
        if (sent.hasHeader("X-Assistant-Native-UI")) {
            QCOMPARE(sent.header("X-Assistant-Native-UI"), QByteArray("original-v1"));
            QCOMPARE(sent.header("Accept"),
                     QByteArray("application/vnd.corvellanthemis.tovra-qt+json; receiver="
                                "0123456789abcdef0123456789abcdef0123456789abcdef0123456789abcdef, "
                                "application/json;q=0.9"));
        } else {
            QCOMPARE(sent.header("Accept"), QByteArray("application/json"));
        }
        // Only the name and value go back to the service; Secure, HttpOnly and Path are
        // instructions for the jar.
        if (sent.hasHeader("Cookie"))
            QCOMPARE(sent.header("Cookie"), QByteArray("sid=s1"));
        // Origin is the service's own origin, not empty or "null" as a client without a web page
        // might send.
        if (sent.hasHeader("Origin"))
            QCOMPARE(sent.header("Origin"), fx.own->origin().toUtf8());
    }

    void replySizeCap_data()
    {
        QTest::addColumn<qint64>("size");
        QTest::addColumn<QString>("message");
        // The cap is inclusive. An empty expected message means success.
        QTest::newRow("exactly the cap") << maxReplyBytes << QString();
        QTest::newRow("one byte more") << maxReplyBytes + 1 << QStringLiteral("返回内容过大。");
    }

    void replySizeCap()
    {
        QFETCH(qint64, size);
        QFETCH(QString, message);
        Reply big = Reply::json(200, R"({"ok":true})");
        // Sets the length separately from the short JSON text, so the two rows differ by exactly
        // one byte.
        big.bodySize = size;
        fx.own->on("GET", "/api/terminal/news", big);
        ResultLog log;
        fx.get(QStringLiteral("/api/terminal/news"), {}, log.slot());
        QTRY_COMPARE(log.size(), 1);
        QCOMPARE(log.last().message, message);
        // Exactly one of the two is filled: a reply within the cap keeps its body, an oversized
        // one gives up the body for the message.
        QCOMPARE(log.last().body.isEmpty(), !message.isEmpty());
        // Terminal reads are repeated after a dropped connection, but a reply that is too large is
        // final and isn't asked for again.
        QCOMPARE(fx.own->count("GET", "/api/terminal/news"), 1);
    }

    // A reply that would stream far past the cap: the client stops at the cap instead of
    // buffering the rest, so the service hands out little more than the cap.
    void replyStreamingPastTheCapIsCutOff()
    {
        // Far longer than any client could want: only an abort ends it early.
        Reply endless = Reply::json(200, R"({"ok":true})");
        // Finite on purpose: the byte count below can then prove the cut by staying under this
        // total.
        endless.streamSize = 64 * maxReplyBytes;
        fx.own->on("GET", "/api/terminal/history", endless);
        ResultLog log;
        fx.get(QStringLiteral("/api/terminal/history"), {}, log.slot());
        QTRY_COMPARE(log.size(), 1);
        // The status had already arrived with the headers, so it is kept although the body is
        // thrown away.
        QCOMPARE(log.last().status, 200);
        QCOMPARE(log.last().message, QStringLiteral("返回内容过大。"));
        QVERIFY(log.last().body.isEmpty());
        // The client hung up: the stream was cut short. How much went out before that depends on
        // how quickly a busy machine let the client notice the cap, so no amount is asserted.
        QTest::qWait(200);
        // Being below the full length is enough to show that the stream didn't run to its end.
        QVERIFY2(fx.own->streamedBytes() < endless.streamSize, QByteArray::number(fx.own->streamedBytes()));
        QCOMPARE(fx.own->count("GET", "/api/terminal/history"), 1);
    }

    void replyTexts_data()
    {
        QTest::addColumn<int>("status");
        QTest::addColumn<QByteArray>("body");
        QTest::addColumn<QString>("message");
        // Says whether the parsed body still reaches the caller. It does for each JSON object
        // below, failed or not, so a caller can read more than the message.
        QTest::addColumn<bool>("keepsBody");

        const QString longText(800, QLatin1Char('x'));
        // A missing ok counts as success; only a reply that says otherwise is turned into a
        // failure.
        QTest::newRow("ok absent is success") << 200 << QByteArray(R"({"value":1})") << QString() << true;
        QTest::newRow("ok true is success") << 201 << QByteArray(R"({"ok":true})") << QString() << true;
        // HTTP 200 doesn't decide alone: ok false makes it a failure, and the text is taken from
        // error.message.
        QTest::newRow("ok false with error message")
            << 200 << QByteArray(R"({"ok":false,"error":{"message":"余额不足"}})") << QStringLiteral("余额不足") << true;
        QTest::newRow("ok false with nothing else") << 200 << QByteArray(R"({"ok":false})")
                                                   << QStringLiteral("服务未返回有效结果。") << true;
        // Valid JSON, but not an object, so it is treated like the HTML in the next row and no
        // body is passed on.
        QTest::newRow("2xx array") << 200 << QByteArray("[1,2]") << QStringLiteral("服务返回了无法识别的数据。") << false;
        QTest::newRow("2xx not json") << 200 << QByteArray("<html>") << QStringLiteral("服务返回了无法识别的数据。") << false;
        QTest::newRow("500 with string error") << 500 << QByteArray(R"({"error":"数据库维护中"})")
                                               << QStringLiteral("数据库维护中") << true;
        // A known code beats the service's own error text, so "whatever" never reaches the user.
        QTest::newRow("login code wins over error")
            << 500 << QByteArray(R"({"error":"whatever","code":"LOGIN_REQUIRED"})")
            << QStringLiteral("请先登录 Tovra 账户。") << true;
        // The code is also found inside the error object, not only at the top level.
        QTest::newRow("code inside error object")
            << 403 << QByteArray(R"({"error":{"code":"MEMBER_AUTH_REQUIRED"}})")
            << QStringLiteral("请先登录 Tovra 账户。") << true;
        // The code is in lower case here, unlike the two login codes above.
        QTest::newRow("bot verification")
            << 400 << QByteArray(R"({"code":"bot_verification_required"})")
            << QStringLiteral("Tovra 要求网页人机验证，本次桌面登录未完成。请使用邮箱验证码或稍后再试。") << true;
        // The status 429 has its own text, which replaces "slow down" because no known code is
        // present.
        QTest::newRow("429 without known code")
            << 429 << QByteArray(R"({"error":"slow down"})") << QStringLiteral("数据服务限制了请求频率，请稍后重试。") << true;
        // With neither an error text nor a known code, the raw code is better than nothing and
        // becomes the message.
        QTest::newRow("code used when no text") << 400 << QByteArray(R"({"code":"BAD_SYMBOL"})")
                                                << QStringLiteral("BAD_SYMBOL") << true;
        // 800 characters go in and the first 500 come out, so a service can't fill the screen with
        // one error; the body keeps the full text.
        QTest::newRow("long error cut to 500")
            << 500 << QJsonDocument(QJsonObject{{"error", longText}}).toJson(QJsonDocument::Compact)
            << longText.left(500) << true;
    }

    void replyTexts()
    {
        QFETCH(int, status);
        QFETCH(QByteArray, body);
        QFETCH(QString, message);
        QFETCH(bool, keepsBody);
        fx.own->on("GET", "/api/terminal/news", Reply::json(status, body));
        ResultLog log;
        fx.get(QStringLiteral("/api/terminal/news"), {}, log.slot());
        QTRY_COMPARE(log.size(), 1);
        // The service's status is kept in every row, even when a 200 is turned into a failure
        // because of its content.
        QCOMPARE(log.last().status, status);
        QCOMPARE(log.last().message, message);
        QCOMPARE(!log.last().body.isEmpty(), keepsBody);
    }

    // The reply is plain text, so there is no JSON error to quote and no body to pass on. The
    // message then comes from the network layer; its wording isn't ours, hence only the check that
    // there is one.
    void failedStatusFallsBackToNetworkText()
    {
        fx.own->on("GET", "/api/terminal/news", Reply{502, {{"Content-Type", "text/plain"}}, "bad gateway"});
        ResultLog log;
        fx.get(QStringLiteral("/api/terminal/news"), {}, log.slot());
        QTRY_COMPARE(log.size(), 1);
        QCOMPARE(log.last().status, 502);
        QVERIFY(!log.last().message.isEmpty());
        QVERIFY(log.last().body.isEmpty());
    }

    void redirectsAreNotFollowed()
    {
        // The target is on the same origin, so this shows that redirects aren't followed even
        // within the own service.
        fx.own->on("GET", "/api/terminal/news",
                  Reply{302, {{"Location", fx.own->origin().toUtf8() + "/api/elsewhere"}}, "{}"});
        ResultLog log;
        fx.get(QStringLiteral("/api/terminal/news"), {}, log.slot());
        QTRY_COMPARE(log.size(), 1);
        // The redirect itself is the answer: its status comes through and counts as a failure,
        // although "{}" is a valid object.
        QCOMPARE(log.last().status, 302);
        QVERIFY(!log.last().ok());
        QCOMPARE(fx.own->count("GET", "/api/elsewhere"), 0);
    }

    void transientReadFailureRetriesOnce_data()
    {
        QTest::addColumn<QString>("path");
        QTest::addColumn<bool>("secondSucceeds");
        QTest::addColumn<int>("expectedRequests");
        QTest::addColumn<bool>("ok");
        // The network layer repeats nothing by itself: each attempt is one request on the wire.
        QTest::newRow("terminal read recovers") << "/api/terminal/quote" << true << 2 << true;
        // Two requests and then failure: the retry happens once, not until it works.
        QTest::newRow("terminal read fails twice") << "/api/terminal/quote" << false << 2 << false;
        QTest::newRow("news read recovers") << "/news/api/article/a1" << true << 2 << true;
        // The second reply would succeed, so a hidden retry would turn this row into a success as
        // well as raise the count.
        QTest::newRow("chat read is not retried") << "/chat-workspace/api/session" << true << 1 << false;
    }

    void transientReadFailureRetriesOnce()
    {
        QFETCH(QString, path);
        QFETCH(bool, secondSucceeds);
        QFETCH(int, expectedRequests);
        QFETCH(bool, ok);
        Reply drop;
        drop.drop = true;
        // Queued replies are used up before the standing one. The first attempt is therefore
        // dropped, and any further attempt gets whatever the next line registers.
        fx.own->queue("GET", path, drop);
        fx.own->on("GET", path, secondSucceeds ? Reply::json(200, R"({"ok":true})") : drop);
        ResultLog log;
        fx.request(fx.ownUrl(path), {}, false, log.slot());
        QTRY_COMPARE(log.size(), 1);
        // Leaves time for a late extra request or a second answer to show up before the counts are
        // checked.
        QTest::qWait(100);
        QCOMPARE(log.size(), 1);
        QCOMPARE(log.last().ok(), ok);
        QCOMPARE(fx.own->count("GET", path), expectedRequests);
        // No HTTP reply arrived, so there is no status to report and 0 stands for that.
        if (!ok)
            QCOMPARE(log.last().status, 0);
    }

    // The same dropped connection that a terminal read repeats is final for a provider: one
    // request, one failure.
    void outsideReadFailureIsNotRetried()
    {
        Reply drop;
        drop.drop = true;
        fx.provider->on("GET", "/v8/finance/chart/AAPL", drop);
        ResultLog log;
        fx.request(fx.providerUrl(QStringLiteral("/v8/finance/chart/AAPL")), {}, false,
                        log.slot());
        QTRY_COMPARE(log.size(), 1);
        QVERIFY(!log.last().ok());
        QCOMPARE(fx.provider->count("GET", "/v8/finance/chart/AAPL"), 1);
    }

    void sessionDropEndsRequestsInFlight()
    {
        Reply held = Reply::json(200, R"({"ok":true})");
        held.hold = true;
        fx.own->on("GET", "/api/terminal/stock-detail", held);
        fx.own->on("GET", "/api/account/tovra", held);
        fx.provider->on("GET", "/v1/finance/search", held);
        // The three calls share one log, and their answers may come in any order. The number given
        // to slot tells them apart afterwards.
        ResultLog log;
        fx.get(QStringLiteral("/api/terminal/stock-detail"), {}, log.slot(1));
        fx.get(QStringLiteral("/api/account/tovra"), {}, log.slot(2));
        fx.request(fx.providerUrl(QStringLiteral("/v1/finance/search")), {}, false,
                        log.slot(3));
        // All three must be out before the session is dropped; otherwise the test would cover
        // requests not yet sent.
        QTRY_COMPARE(fx.own->heldCount(), 2);
        QTRY_COMPARE(fx.provider->heldCount(), 1);
        // The replies are released only after the drop, so an own-service answer would be a good
        // 200 if it were still accepted.
        fx.api->dropSession();
        fx.own->releaseAll();
        fx.provider->releaseAll();
        QTRY_COMPARE(log.size(), 3);
        for (int i = 0; i < 3; ++i) {
            // The provider read isn't tied to the login session and completes normally. The two
            // own reads answer 409 without a body, so nothing fetched for the old session is shown
            // in a new one.
            if (log.order[i] == 3) {
                QVERIFY(log.results[i].ok());
            } else {
                QCOMPARE(log.results[i].status, 409);
                QCOMPARE(log.results[i].message.toUtf8(), staleSessionText.toUtf8());
                QVERIFY(log.results[i].body.isEmpty());
            }
        }
    }

    // The jar takes cookies by where they came from, not by whether the request succeeded: a
    // provider's 200 leaves nothing behind, while the own service's 500 does store its cookie.
    void cookiesStoredOnlyFromOwnService()
    {
        fx.provider->on("GET", "/v1/finance/search",
                       Reply{200, {{"Set-Cookie", "tracker=1; Secure; HttpOnly; Path=/"}}, "{}"});
        fx.own->on("GET", "/api/terminal/news",
                  Reply{500, {{"Set-Cookie", "sid=abc; Secure; HttpOnly; Path=/"}}, R"({"error":"x"})"});
        fx.own->on("GET", "/api/me", Reply::json(200, R"({"accountId":"a"})"));
        ResultLog log;
        fx.request(fx.providerUrl(QStringLiteral("/v1/finance/search")), {}, false,
                        log.slot());
        QTRY_COMPARE(log.size(), 1);
        // Checked before the own service sets anything, so a kept tracker cookie can't be hidden
        // by a later one.
        QVERIFY(fx.api->sessionForVault().isEmpty());

        fx.get(QStringLiteral("/api/terminal/news"), {}, log.slot());
        QTRY_COMPARE(log.size(), 2);
        QVERIFY(!log.last().ok());
        fx.get(QStringLiteral("/api/me"), {}, log.slot());
        QTRY_COMPARE(log.size(), 3);
        // The exact match also shows that tracker=1 isn't sent along.
        QCOMPARE(fx.own->requests().constLast().header("Cookie"), QByteArray("sid=abc"));
    }

    // Four replies lead to two calls: sid=one is new and counts, the same cookie again changes
    // nothing, pref=dark leaves the blob as it was, and sid=two counts again. Without this rule
    // the hook would run for replies that bring nothing new to store.
    void sessionChangedRunsOnlyWhenTheBlobChanges()
    {
        int calls = 0;
        fx.api->sessionChanged = [&calls] { ++calls; };
        fx.own->queue("GET", "/api/terminal/news", Reply{200, {{"Set-Cookie", "sid=one; Secure; HttpOnly; Path=/"}}, "{}"});
        fx.own->queue("GET", "/api/terminal/news", Reply{200, {{"Set-Cookie", "sid=one; Secure; HttpOnly; Path=/"}}, "{}"});
        fx.own->queue("GET", "/api/terminal/news", Reply{200, {{"Set-Cookie", "pref=dark; Path=/"}}, "{}"});
        fx.own->queue("GET", "/api/terminal/news", Reply{200, {{"Set-Cookie", "sid=two; Secure; HttpOnly; Path=/"}}, "{}"});
        ResultLog log;
        // One request at a time, so that the queued replies are met in the order they were
        // registered.
        for (int i = 1; i <= 4; ++i) {
            fx.get(QStringLiteral("/api/terminal/news"), {}, log.slot());
            QTRY_COMPARE(log.size(), i);
        }
        QCOMPARE(calls, 2);
    }

    void quantWriteVerifiesIdentityFirst()
    {
        const QByteArray workspace = "5b1e9a52-93a4-4c1e-8f0e-1c2d3e4f5a6b";
        fx.own->on("GET", "/api/me", Reply::json(200, R"({"accountId":"acc-1","username":"li"})"));
        fx.own->on("GET", "/quant/api/session", Reply::json(200, quantSessionReply(QString::fromLatin1(workspace))));
        fx.own->on("POST", "/quant/api/strategies", Reply::json(200, R"({"ok":true})"));
        ResultLog log;
        fx.request(fx.ownUrl(QStringLiteral("/quant/api/strategies")), R"({"name":"s"})", true, log.slot());
        QTRY_COMPARE(log.size(), 1);
        QVERIFY2(log.last().ok(), qPrintable(log.last().message));
        const auto sent = fx.own->requests();
        // One write by the caller makes three requests on the wire, but gives one answer. The
        // order matters: the account must be settled before the workspace can be checked against
        // it, and the write comes last.
        QCOMPARE(sent.size(), 3);
        QCOMPARE(sent[0].path, QStringLiteral("/api/me"));
        QCOMPARE(sent[1].path, QStringLiteral("/quant/api/session"));
        QCOMPARE(sent[2].path, QStringLiteral("/quant/api/strategies"));
        QCOMPARE(sent[2].header("X-Tovra-Quant-Account"), QByteArray("acc-1"));
        QCOMPARE(sent[2].header("X-Tovra-Quant-Workspace"), workspace);
        // The body waits through both identity reads and must arrive unchanged.
        QCOMPARE(sent[2].body, QByteArray(R"({"name":"s"})"));

        // The service now reports another workspace: nothing is written.
        const QByteArray other = "7c2f0b63-04b5-4d2f-9a1f-2d3e4f5a6b7c";
        fx.own->on("GET", "/quant/api/session", Reply::json(200, quantSessionReply(QString::fromLatin1(other))));
        fx.request(fx.ownUrl(QStringLiteral("/quant/api/strategies")), "{}", true, log.slot());
        QTRY_COMPARE(log.size(), 2);
        QCOMPARE(log.last().status, 409);
        QCOMPARE(log.last().message, QStringLiteral("量化私有工作区已变化或无法核验，请重新打开账户工作区。"));
        // Still the one POST from the first write. That write also fixed the workspace, which is
        // why a different but otherwise valid one is now refused.
        QCOMPARE(fx.own->count("POST", "/quant/api/strategies"), 1);
    }

    void quantIdentityRefusals_data()
    {
        QTest::addColumn<QByteArray>("me");
        QTest::addColumn<int>("meStatus");
        QTest::addColumn<QByteArray>("session");
        QTest::addColumn<int>("status");
        QTest::addColumn<QString>("message");

        // The two texts show which stage refused: the first belongs to the account read, the
        // second to the workspace read.
        const QString accountText = QStringLiteral("量化账户已变化或尚未核验，请重新登录后再保存。");
        const QString workspaceText = QStringLiteral("量化私有工作区已变化或无法核验，请重新打开账户工作区。");
        const QString workspace = QStringLiteral("5b1e9a52-93a4-4c1e-8f0e-1c2d3e4f5a6b");
        const QByteArray good = quantSessionReply(workspace);
        const QByteArray meOk = R"({"accountId":"acc-1"})";
        // A failed account read passes its own status on, here 503, but the service's text "down"
        // is replaced by the account text.
        QTest::newRow("me fails") << QByteArray(R"({"error":"down"})") << 503 << good << 503 << accountText;
        // The read itself worked, so there is no failed status to hand on and the refusal is
        // reported as 409.
        QTest::newRow("me without account") << QByteArray("{}") << 200 << good << 409 << accountText;
        QTest::newRow("authenticated as string")
            << meOk << 200 << quantSessionReply(workspace, QStringLiteral("https://identity.tovra.test"), QStringLiteral("true"))
            << 409 << workspaceText;
        QTest::newRow("other issuer") << meOk << 200 << quantSessionReply(workspace, QStringLiteral("https://other.test"))
                                      << 409 << workspaceText;
        // The two copies of the id agree, so the nil value itself is what is refused.
        QTest::newRow("nil workspace") << meOk << 200 << quantSessionReply(QStringLiteral("00000000-0000-0000-0000-000000000000"))
                                       << 409 << workspaceText;
        // The issuer is the right one; only the subject doesn't match accountId acc-1.
        QTest::newRow("subject of another account")
            << meOk << 200 << quantSessionReply(workspace, QStringLiteral("https://identity.tovra.test"), true, QStringLiteral("acc-2"))
            << 409 << workspaceText;
    }

    void quantIdentityRefusals()
    {
        QFETCH(QByteArray, me);
        QFETCH(int, meStatus);
        QFETCH(QByteArray, session);
        QFETCH(int, status);
        QFETCH(QString, message);
        fx.own->on("GET", "/api/me", Reply::json(meStatus, me));
        fx.own->on("GET", "/quant/api/session", Reply::json(200, session));
        ResultLog log;
        fx.request(fx.ownUrl(QStringLiteral("/quant/api/runs")), "{}", true, log.slot());
        QTRY_COMPARE(log.size(), 1);
        QCOMPARE(log.last().status, status);
        QCOMPARE(log.last().message, message);
        QVERIFY(log.last().body.isEmpty());
        // Whatever the reason for the refusal, the write itself must not have left the client.
        QCOMPARE(fx.own->count("POST", "/quant/api/runs"), 0);
    }

    // The identity read must name the account the client knows, both as signed in and as
    // the quant account it pinned before; otherwise nothing is written.
    void quantIdentityOfAnotherAccount_data()
    {
        QTest::addColumn<QString>("known");
        QTest::newRow("signed in as another account") << QStringLiteral("signed in");
        QTest::newRow("quant account pinned for another") << QStringLiteral("pinned");
    }

    void quantIdentityOfAnotherAccount()
    {
        QFETCH(QString, known);
        const QString workspace = QStringLiteral("5b1e9a52-93a4-4c1e-8f0e-1c2d3e4f5a6b");
        ResultLog log;
        // Two separate memories of acc-1 are set up: the signed-in account through me, or the
        // quant account through a session read with nobody signed in. Each has to stop the write
        // by itself.
        if (known == QLatin1String("signed in")) {
            fx.own->on("GET", "/api/me", Reply::json(200, R"({"accountId":"acc-1"})"));
            fx.api->me(log.slot());
        } else {
            fx.own->on("GET", "/quant/api/session", Reply::json(200, quantSessionReply(workspace)));
            fx.api->terminalRead(QStringLiteral("/quant/api/session"), {}, log.slot());
        }
        QTRY_COMPARE(log.size(), 1);
        // From here on the service speaks for acc-2, consistently in both identity reads.
        fx.own->on("GET", "/api/me", Reply::json(200, R"({"accountId":"acc-2"})"));
        // The subject is changed by argument, but accountId is fixed in the helper and has to be
        // overwritten. If one were left at acc-1, the session reply would contradict itself and
        // the test would no longer be about the account known before.
        QJsonObject other = QJsonDocument::fromJson(quantSessionReply(workspace, QStringLiteral("https://identity.tovra.test"),
                                                                      true, QStringLiteral("acc-2")))
                                .object();
        other.insert(QStringLiteral("accountId"), QStringLiteral("acc-2"));
        fx.own->on("GET", "/quant/api/session", Reply::json(200, QJsonDocument(other).toJson()));
        fx.own->on("POST", "/quant/api/runs", Reply::json(200, R"({"ok":true})"));
        fx.request(fx.ownUrl(QStringLiteral("/quant/api/runs")), "{}", true, log.slot());
        QTRY_COMPARE(log.size(), 2);
        QCOMPARE(log.last().status, 409);
        // The account text, not the workspace text: the mismatch is found in the first of the two
        // reads.
        QCOMPARE(log.last().message, QStringLiteral("量化账户已变化或尚未核验，请重新登录后再保存。"));
        QCOMPARE(fx.own->count("POST", "/quant/api/runs"), 0);
    }

    // The workspace session itself names another account than "/api/me" does.
    void quantSessionOfAnotherAccount()
    {
        const QString workspace = QStringLiteral("5b1e9a52-93a4-4c1e-8f0e-1c2d3e4f5a6b");
        // Only accountId is changed; the subject stays acc-1. Each of the two identity reads is
        // accepted by status, and just their disagreement refuses the write.
        QJsonObject other = QJsonDocument::fromJson(quantSessionReply(workspace)).object();
        other.insert(QStringLiteral("accountId"), QStringLiteral("acc-2"));
        fx.own->on("GET", "/api/me", Reply::json(200, R"({"accountId":"acc-1"})"));
        fx.own->on("GET", "/quant/api/session", Reply::json(200, QJsonDocument(other).toJson()));
        ResultLog log;
        fx.request(fx.ownUrl(QStringLiteral("/quant/api/runs")), "{}", true, log.slot());
        QTRY_COMPARE(log.size(), 1);
        QCOMPARE(log.last().status, 409);
        // The account read passed, so the refusal comes from the workspace stage and carries its
        // text.
        QCOMPARE(log.last().message, QStringLiteral("量化私有工作区已变化或无法核验，请重新打开账户工作区。"));
        QCOMPARE(fx.own->count("POST", "/quant/api/runs"), 0);
    }

    // The login session changes while the identity is being checked, or while the verified
    // write is on its way: nothing is written for the old session, and the caller hears 409.
    // A held reply lets the session be dropped while a request is out. A rotated session
    // cookie makes the client's session-changed hook (here a caller that signs out on a
    // rotation) run after the pipeline's own stale check passed an identity read, but before
    // the identity check sees its answer: that the check itself must notice.
    void quantWriteAcrossASessionChange_data()
    {
        QTest::addColumn<bool>("rotate");
        QTest::addColumn<QString>("at");
        QTest::addColumn<QString>("message");
        QTest::addColumn<int>("writes");
        const QString account = QStringLiteral("量化账户已变化或尚未核验，请重新登录后再保存。");
        const QString workspace = QStringLiteral("量化私有工作区已变化或无法核验，请重新打开账户工作区。");
        QTest::newRow("during the account read") << false << "/api/me" << account << 0;
        QTest::newRow("during the workspace read") << false << "/quant/api/session" << workspace << 0;
        // The only row with a write: the POST had already reached the service when the session was
        // dropped and can't be taken back, so the caller gets the general session text instead of
        // a refusal by the check.
        QTest::newRow("during the write") << false << "/quant/api/runs" << "账户会话已变更。" << 1;
        QTest::newRow("hook on the account read") << true << "/api/me" << account << 0;
        QTest::newRow("hook on the workspace read") << true << "/quant/api/session" << workspace << 0;
    }

    void quantWriteAcrossASessionChange()
    {
        QFETCH(bool, rotate);
        QFETCH(QString, at);
        QFETCH(QString, message);
        QFETCH(int, writes);
        const QString workspace = QStringLiteral("5b1e9a52-93a4-4c1e-8f0e-1c2d3e4f5a6b");
        // Only the reply at the chosen path is special, either held or carrying a new cookie; the
        // others answer at once. The run thus reaches exactly that point before the session
        // changes.
        auto reply = [&](const QString& path, const QByteArray& body) {
            Reply r = Reply::json(200, body);
            if (path == at && rotate)
                r.headers.append({QByteArray("Set-Cookie"), QByteArray("sid=rotated; Secure; HttpOnly; Path=/")});
            r.hold = path == at && !rotate;
            return r;
        };
        fx.own->on("GET", "/api/me", reply("/api/me", R"({"accountId":"acc-1"})"));
        fx.own->on("GET", "/quant/api/session", reply("/quant/api/session", quantSessionReply(workspace)));
        fx.own->on("POST", "/quant/api/runs", reply("/quant/api/runs", R"({"ok":true})"));
        int hooks = 0;
        if (rotate) {
            // Dropping the session from inside the hook must not call the hook again; the count of
            // 1 below checks that.
            fx.api->sessionChanged = [this, &hooks] {
                ++hooks;
                fx.api->dropSession();
            };
        }
        ResultLog log;
        fx.request(fx.ownUrl(QStringLiteral("/quant/api/runs")), "{}", true, log.slot());
        if (!rotate) {
            // Waiting for the held reply makes sure the drop falls while that request is out, and
            // not before it.
            QTRY_COMPARE(fx.own->heldCount(), 1);
            fx.api->dropSession();
            fx.own->releaseAll();
        }
        QTRY_COMPARE(log.size(), 1);
        // Gives a second answer time to appear; the caller must hear of the write exactly once.
        QTest::qWait(100);
        QCOMPARE(hooks, rotate ? 1 : 0);
        QCOMPARE(log.size(), 1);
        QCOMPARE(log.last().status, 409);
        QCOMPARE(log.last().message, message);
        QVERIFY(log.last().body.isEmpty());
        // 0 when the check was interrupted, 1 when the write itself was.
        QCOMPARE(fx.own->count("POST", "/quant/api/runs"), writes);
    }

    // The user's own sign-out cuts off the identity check of a quant write, which is then never
    // sent: after a failed sign-out the caller hears that it may send it again; after a
    // confirmed one, the check's refusal as before.
    void quantWriteCheckCutOffBySignOut_data()
    {
        QTest::addColumn<QString>("at");
        // The HTTP status with which the service answers the sign-out: 500 for a failed one, 200
        // for a confirmed one.
        QTest::addColumn<int>("signOut");
        QTest::addColumn<int>("status");
        QTest::addColumn<QString>("message");
        // This text comes with status 0, because the session still stands and nothing was sent, so
        // the user can save again. A 409 would wrongly say that the account had changed.
        const QString unsent = QStringLiteral("退出账户未完成，本次保存未发送，可以再次保存。");
        QTest::newRow("account read, sign-out failed") << "/api/me" << 500 << 0 << unsent;
        QTest::newRow("workspace read, sign-out failed") << "/quant/api/session" << 500 << 0 << unsent;
        QTest::newRow("account read, signed out") << "/api/me" << 200 << 409
                                                  << QStringLiteral("量化账户已变化或尚未核验，请重新登录后再保存。");
        QTest::newRow("workspace read, signed out")
            << "/quant/api/session" << 200 << 409 << QStringLiteral("量化私有工作区已变化或无法核验，请重新打开账户工作区。");
    }

    void quantWriteCheckCutOffBySignOut()
    {
        QFETCH(QString, at);
        QFETCH(int, signOut);
        QFETCH(int, status);
        QFETCH(QString, message);
        const QString workspace = QStringLiteral("5b1e9a52-93a4-4c1e-8f0e-1c2d3e4f5a6b");
        fx.own->on("GET", "/api/me", Reply::json(200, R"({"accountId":"acc-1"})"));
        fx.own->on("GET", "/quant/api/session", Reply::json(200, quantSessionReply(workspace)));
        fx.own->on("POST", "/quant/api/runs", Reply::json(200, R"({"ok":true})"));
        // The queued held copy is used for the first read of this path, ahead of the standing
        // reply registered above. It has the same content as that reply, so only the timing
        // differs.
        Reply held = Reply::json(200, at == QLatin1String("/api/me") ? R"({"accountId":"acc-1"})" : quantSessionReply(workspace));
        held.hold = true;
        fx.own->queue("GET", at, held);
        ResultLog log;
        fx.request(fx.ownUrl(QStringLiteral("/quant/api/runs")), "{}", true, log.slot());
        // The identity read must be out before the sign-out starts, or there would be nothing to
        // cut off.
        QTRY_COMPARE(fx.own->heldCount(), 1);
        ResultLog signedOut;
        QVERIFY(fx.signOutHeld(signOut, signedOut.slot()));
        // Now the identity read is held at position 0 and the sign-out at position 1. After the
        // first release the sign-out moves up, so the second release also uses 0.
        QTRY_COMPARE(fx.own->heldCount(), 2);
        fx.own->release(0);
        // The cut-off check waits for the sign-out's end.
        QTest::qWait(150);
        // The identity reply has been let go, but the caller hears nothing yet: which answer is
        // right depends on how the sign-out ends.
        QCOMPARE(log.size(), 0);
        fx.own->release(0);
        QTRY_COMPARE(signedOut.size(), 1);
        QTRY_COMPARE(log.size(), 1);
        QCOMPARE(log.last().status, status);
        QCOMPARE(log.last().message, message);
        QVERIFY(log.last().body.isEmpty());
        QTest::qWait(150);
        // The released identity reply and the end of the sign-out could each lead to an answer;
        // only one may reach the caller.
        QCOMPARE(log.size(), 1);
        QCOMPARE(fx.own->count("POST", "/quant/api/runs"), 0);
    }

    // A reply cut off by a deadline is answered once, and never read: the cut closed it.
    void deadlinesAnswerOnce_data()
    {
        QTest::addColumn<int>("transferTimeoutMs");
        QTest::addColumn<int>("hardAbortMs");
        // In each row one limit is 300 ms and the other over a minute, far beyond the time
        // QTRY_COMPARE waits, so it is certain which of the two ended the request.
        QTest::newRow("hard abort") << 65000 << 300;
        QTest::newRow("transfer timeout") << 300 << 70000;
    }

    void deadlinesAnswerOnce()
    {
        QFETCH(int, transferTimeoutMs);
        QFETCH(int, hardAbortMs);
        ServiceConfig quick;
        quick.transferTimeoutMs = transferTimeoutMs;
        quick.hardAbortMs = hardAbortMs;
        // Starts the fixture a second time, since init has already started it with the default
        // limits, which are not the ones wanted here.
        QVERIFY(fx.start(quick));
        Reply never;
        never.never = true;
        fx.own->on("GET", "/api/terminal/news", never);
        // Created before the request so that it sees Qt's warnings from the whole exchange.
        const QtMessages messages;
        ResultLog log;
        fx.get(QStringLiteral("/api/terminal/news"), {}, log.slot());
        QTRY_COMPARE(log.size(), 1);
        QTest::qWait(200);
        QCOMPARE(log.size(), 1);
        // The deadline passed before any HTTP status came, so it is reported like a lost
        // connection: status 0 and a message.
        QCOMPARE(log.last().status, 0);
        QVERIFY(!log.last().message.isEmpty());
        // Qt prints this warning when a closed device is read, so its absence shows that the
        // cut-off reply was left alone.
        QVERIFY2(!messages.contain(QStringLiteral("device not open")), qPrintable(messages.texts.join(u'\n')));
    }

    // A refusal made without any request still answers through the event loop. A caller can
    // therefore finish its own setup after the call and handles refusals and real replies in the
    // same way.
    void localRefusalAnswersLater()
    {
        ResultLog log;
        TovraApiTestAccess::reject(*fx.api, QStringLiteral("无效的请求。"), log.slot());
        // Must be checked before anything lets the event loop run; the next line does.
        QCOMPARE(log.size(), 0);
        QTRY_COMPARE(log.size(), 1);
        QCOMPARE(log.last().status, 0);
        QCOMPARE(log.last().message, QStringLiteral("无效的请求。"));
        QVERIFY(log.last().body.isEmpty());
    }

    // Two answers are pending when the client goes away: a reply held at the server and a local
    // refusal waiting for the event loop. Neither may call back, since the receiver could be gone
    // by then as well.
    void destroyedClientCallsNothing()
    {
        Reply held = Reply::json(200, "{}");
        held.hold = true;
        fx.own->on("GET", "/api/terminal/news", held);
        ResultLog log;
        fx.get(QStringLiteral("/api/terminal/news"), {}, log.slot());
        QTRY_COMPARE(fx.own->heldCount(), 1);
        // Queued right before the reset, with no wait in between, so that it is still undelivered
        // when the client is destroyed.
        TovraApiTestAccess::reject(*fx.api, QStringLiteral("x"), log.slot());
        fx.api.reset();
        fx.own->releaseAll();
        // Runs the event loop long enough for either answer to arrive if it were still connected.
        QTest::qWait(100);
        QCOMPARE(log.size(), 0);
    }
};

TOVRA_TEST(TovraApiPipelineTest)

#include "tovra_api_pipeline_test.moc"
