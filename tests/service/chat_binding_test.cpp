/*
 * Drives the client's chatSession against a scripted loopback server and checks the four requests
 * that bind the research chat to the signed-in account. A test scripts a good handshake, often
 * binds once, then changes one reply, cookie, clock or session state and looks at what callers
 * receive and which requests went out. ChatLog records the answers in arrival order and sent() the
 * requests, so both outcome and sequence are checked. Replies arrive through the event loop, which
 * is why most checks wait first; dropSession is the exception and answers its waiters before it
 * returns.
 */
#include "api_fixtures.h"
#include "service/session_vault.h"
#include "service/tovra_api.h"
#include "support/loopback_server.h"
#include "support/service_fixture.h"
#include "support/test_registry.h"

#include <QDateTime>
#include <QFile>
#include <QJsonDocument>
#include <QSettings>
#include <QTemporaryDir>
#include <QTest>

#include <memory>

namespace {

const QString principal = QStringLiteral("9f0b6a4e-2a44-4a37-b2a4-6d1c8f3e9a01");
const QString token = QStringLiteral("csrf-9d41c7");
// Expected when the session read answers 200 but its identity, token or expiry is not accepted. An
// HTTP error at that step brings its own error text instead.
const QString mismatchText = QStringLiteral("研究助手与 Tovra 账户不一致，请重新登录。");
const QString unavailableText = QStringLiteral("当前账号的研究助手不可用。");

// The order matters: tests compare it with sent(), cut it with mid() to get the steps before a
// refusal, and use its index as the step number in signOutDuringHandshake.
const QStringList handshake = {
    QStringLiteral("GET /api/me"),
    QStringLiteral("POST /chat-workspace/api/account/sso/embedded"),
    QStringLiteral("GET /chat-workspace/api/session"),
    QStringLiteral("GET /chat-workspace/api/assistant/session"),
};

QByteArray compact(const QJsonObject& object)
{
    return QJsonDocument(object).toJson(QJsonDocument::Compact);
}

// Milliseconds are kept because expiredSessionBindsAgain moves the clock to within 1 ms of the
// expiry. For 1500 the text is 1970-01-01T00:00:01.500Z.
QString isoAt(qint64 msSinceEpoch)
{
    return QDateTime::fromMSecsSinceEpoch(msSinceEpoch, Qt::UTC).toString(Qt::ISODateWithMs);
}

// A negative offset gives a moment in the past, as the expired row of refusedBindings uses. As a
// default argument the call is evaluated anew for each reply, so the hour counts from then.
QString isoIn(qint64 ms)
{
    return isoAt(QDateTime::currentMSecsSinceEpoch() + ms);
}

// The identity reply of the workspace session read, with the given expiry.
QJsonObject identityReply(const QString& expiresAt = isoIn(3600000))
{
    // These values have to agree with other replies: the subject with the account id from /api/me,
    // the principal and token with assistantReply(). Changing one alone makes the binding fail,
    // which is how refusedBindings builds its rows.
    return QJsonObject{
        {"authenticated", true},
        {"sharedIdentity", QJsonObject{{"issuer", ServiceFixture::identityIssuer}, {"subject", "acc-1"}}},
        {"account", QJsonObject{{"principalId", principal}}},
        {"csrfToken", token},
        {"expiresAt", expiresAt},
    };
}

// The last step repeats the owner and token of the session read so the client can compare them,
// and chat has to be granted in the capabilities.
QJsonObject assistantReply()
{
    return QJsonObject{
        {"authenticated", true},
        {"ownerAccountKey", "acc-1"},
        {"ownerPrincipalId", principal},
        {"csrfToken", token},
        {"capabilities", QJsonObject{{"chat", true}, {"nativeUI", QJsonObject{{"version", 1}}}}},
    };
}

// Collects what chat-session callers receive, in arrival order.
struct ChatLog {
    // The three lists grow together, so index i refers to the same callback in each of them.
    QList<TovraResult> results;
    QList<TovraChatSession> sessions;
    QList<int> order;

    // The callback keeps a pointer to this log, so the log has to live until the answer has
    // arrived. The tag tells callers apart when their order is checked.
    TovraChatCallback slot(int tag = 0)
    {
        return [this, tag](const TovraResult& result, const TovraChatSession& session) {
            results.append(result);
            sessions.append(session);
            order.append(tag);
        };
    }
    int size() const { return results.size(); }
};

bool sameSession(const TovraChatSession& a, const TovraChatSession& b)
{
    return a.account == b.account && a.principalId == b.principalId && a.csrfToken == b.csrfToken
        && a.capabilities == b.capabilities;
}

// One fixture object serves all the tests, and init() starts it again before each test function
// and each data row. Tests compare sent() from its first entry, so they rely on beginning with no
// recorded requests.
class ChatBindingTest : public QObject {
    Q_OBJECT

    ServiceFixture fx;

    // Scripts a service that binds account acc-1; the embedded sign-in sets the workspace cookie.
    void serveHandshake(const QJsonObject& identity = identityReply(), const QJsonObject& assistant = assistantReply())
    {
        fx.own->on("GET", "/api/me", Reply::json(200, R"({"accountId":"acc-1","username":"li"})"));
        // A cookie with the __Host- prefix is only accepted with Secure, with Path=/ and without a
        // Domain, so these attributes have to stay for the later steps to carry it.
        fx.own->on("POST", "/chat-workspace/api/account/sso/embedded",
                   Reply{200, {{"Set-Cookie", "__Host-sorvanel_lab=lab-1; Secure; HttpOnly; Path=/"}},
                         R"({"authenticated":true})"});
        fx.own->on("GET", "/chat-workspace/api/session", Reply::json(200, compact(identity)));
        fx.own->on("GET", "/chat-workspace/api/assistant/session", Reply::json(200, compact(assistant)));
    }

    QStringList sent() const
    {
        QStringList lines;
        for (const LoopbackServer::Request& request : fx.own->requests())
            lines << QString::fromLatin1(request.method) + QLatin1Char(' ') + request.path;
        return lines;
    }

    // Returns an empty session when no answer comes in time, and a refused binding yields one too.
    // The caller therefore has to check the session before relying on it.
    TovraChatSession bind()
    {
        ChatLog log;
        fx.api->chatSession(log.slot());
        if (!TOVRA_WAIT_FOR([&] { return log.size() == 1; }))
            return {};
        return log.sessions.constFirst();
    }

private slots:
    void init() { QVERIFY(fx.start()); }

    void concurrentCallersShareOneHandshake()
    {
        serveHandshake();
        ChatLog log;
        fx.api->chatSession(log.slot(1));
        fx.api->chatSession(log.slot(2));
        // Both calls are made before the event loop runs, so no caller may be answered from inside
        // its own call. The second joins the binding under way: four requests go out, not eight.
        QCOMPARE(log.size(), 0);
        QTRY_COMPARE(log.size(), 2);

        QCOMPARE(sent(), handshake);
        QCOMPARE(log.order, (QList<int>{1, 2}));
        for (int i = 0; i < 2; ++i) {
            QCOMPARE(log.results[i].status, 200);
            QVERIFY(log.results[i].ok());
            // The result reports the binding as a whole, so the body of the last reply is not
            // passed on.
            QVERIFY(log.results[i].body.isEmpty());
        }
        const TovraChatSession session = log.sessions[0];
        QVERIFY(sameSession(session, log.sessions[1]));
        QCOMPARE(session.account, QStringLiteral("acc-1"));
        QCOMPARE(session.principalId, principal);
        QCOMPARE(session.csrfToken, token);
        QCOMPARE(session.capabilities, assistantReply().value("capabilities").toObject());
        QVERIFY(fx.api->chatSessionCurrent(session));
        // An empty session does not count as current even while another one is bound.
        QVERIFY(!fx.api->chatSessionCurrent(TovraChatSession{}));

        // The handshake itself carries no assistant identity; the embedded sign-in is a plain write.
        const auto requests = fx.own->requests();
        for (const LoopbackServer::Request& request : requests) {
            QVERIFY(!request.hasHeader("X-Assistant-Account"));
            QVERIFY(!request.hasHeader("X-CSRF-Token"));
        }
        QCOMPARE(requests[1].body, QByteArray("{}"));
        // Index 3 is the assistant read; it has to return the cookie that the sign-in at index 1
        // set.
        QCOMPARE(requests[3].header("Cookie"), QByteArray("__Host-sorvanel_lab=lab-1"));
    }

    void currentSessionIsReused()
    {
        serveHandshake();
        const TovraChatSession first = bind();
        QVERIFY(fx.api->chatSessionCurrent(first));
        const int before = fx.own->requests().size();

        ChatLog log;
        fx.api->chatSession(log.slot());
        // Even a reused session is handed over later through the event loop, so callers see the
        // same order of events as with a fresh binding. The account is still asked for first,
        // which costs one request.
        QCOMPARE(log.size(), 0);
        QTRY_COMPARE(log.size(), 1);
        QCOMPARE(sent().mid(before), QStringList{QStringLiteral("GET /api/me")});
        QCOMPARE(log.results[0].status, 200);
        QVERIFY(sameSession(log.sessions[0], first));
    }

    // The session's expiry passes by the client's clock, which here moves only when the test
    // moves it: however long the handshake takes, the session is bound before it expires.
    void expiredSessionBindsAgain()
    {
        // The test and the client's clock function share this number, so adding to it moves the
        // client's time without any waiting.
        const auto now = std::make_shared<qint64>(QDateTime::currentMSecsSinceEpoch());
        ServiceConfig stoppedClock;
        stoppedClock.clockMs = [now] { return *now; };
        // Starts the fixture a second time, because the one from init() runs without this clock.
        QVERIFY(fx.start(stoppedClock));
        serveHandshake(identityReply(isoAt(*now + 2000)));
        const TovraChatSession first = bind();
        QVERIFY(fx.api->chatSessionCurrent(first));
        *now += 1999;
        // The expiry lies 2000 ms ahead. At 1999 the session is still current, and at exactly 2000
        // it is not, so the moment of expiry itself already counts as expired.
        QVERIFY(fx.api->chatSessionCurrent(first));
        *now += 1;
        QVERIFY(!fx.api->chatSessionCurrent(first));

        // The first expiry has passed on the test's clock, so a new one is scripted an hour from
        // real time. Without it the second binding would be refused as expired.
        serveHandshake();
        const int before = fx.own->requests().size();
        const TovraChatSession second = bind();
        QCOMPARE(sent().mid(before), handshake);
        QVERIFY(fx.api->chatSessionCurrent(second));
    }

    void replacedWorkspaceCookieMakesCopiesStale()
    {
        serveHandshake();
        const TovraChatSession session = bind();
        QVERIFY(fx.api->chatSessionCurrent(session));
        // An unrelated request replaces the workspace cookie. The session was bound under the old
        // value, so copies of it go stale although they have neither expired nor been dropped.
        fx.own->on("GET", "/api/terminal/news",
                   Reply{200, {{"Set-Cookie", "__Host-sorvanel_lab=lab-2; Secure; HttpOnly; Path=/"}}, "{}"});
        ResultLog log;
        fx.get(QStringLiteral("/api/terminal/news"), {}, log.slot());
        QTRY_COMPARE(log.size(), 1);
        QVERIFY(!fx.api->chatSessionCurrent(session));
    }

    void refusedBindings_data()
    {
        QTest::addColumn<QString>("path");
        QTest::addColumn<int>("status");
        QTest::addColumn<QByteArray>("reply");
        QTest::addColumn<int>("expectedStatus");
        QTest::addColumn<QString>("message");
        // Counts the handshake steps sent, the refused one included: a session read that is turned
        // down gives 3, and the assistant read is never asked.
        QTest::addColumn<int>("requests");

        // Overwrites one key of an otherwise good reply, so a row fails for that single reason.
        // The same holds for the assistant reply below.
        const auto identity = [](const char* key, const QJsonValue& value) {
            QJsonObject reply = identityReply();
            reply.insert(key, value);
            return compact(reply);
        };
        const auto assistant = [](const char* key, const QJsonValue& value) {
            QJsonObject reply = assistantReply();
            reply.insert(key, value);
            return compact(reply);
        };
        const QString me = QStringLiteral("/api/me");
        const QString embedded = QStringLiteral("/chat-workspace/api/account/sso/embedded");
        const QString session = QStringLiteral("/chat-workspace/api/session");
        const QString owner = QStringLiteral("/chat-workspace/api/assistant/session");

        QTest::newRow("me fails") << me << 500 << QByteArray(R"({"error":"维护中"})") << 500 << "维护中" << 1;
        QTest::newRow("me names no account") << me << 200 << QByteArray(R"({"username":"li"})") << 401
                                             << "无法确认 Tovra 账户。" << 1;
        // A numeric id is not converted to text; it is treated like a missing one and turns a 200
        // reply into a 401 for the caller.
        QTest::newRow("me names the account as a number") << me << 200 << QByteArray(R"({"accountId":12345})") << 401
                                                          << "无法确认 Tovra 账户。" << 1;
        // The string "true" is not the boolean true, so a 200 reply still does not count as signed
        // in.
        QTest::newRow("embedded not authenticated") << embedded << 200 << QByteArray(R"({"authenticated":"true"})") << 403
                                                    << "未建立研究助手会话。" << 2;
        QTest::newRow("embedded refused") << embedded << 403 << QByteArray(R"({"error":"FORBIDDEN"})") << 403
                                          << "FORBIDDEN" << 2;
        QTest::newRow("principal not a uuid") << session << 200 << identity("account", QJsonObject{{"principalId", "p-1"}})
                                              << 403 << mismatchText << 3;
        QTest::newRow("principal with trailing text")
            << session << 200 << identity("account", QJsonObject{{"principalId", principal + "x"}}) << 403 << mismatchText << 3;
        // The nil value has the form of a UUID, so checking the form alone would let it through.
        QTest::newRow("nil principal")
            << session << 200 << identity("account", QJsonObject{{"principalId", "00000000-0000-0000-0000-000000000000"}})
            << 403 << mismatchText << 3;
        QTest::newRow("empty token") << session << 200 << identity("csrfToken", "") << 403 << mismatchText << 3;
        QTest::newRow("token as a number") << session << 200 << identity("csrfToken", 12345) << 403 << mismatchText << 3;
        QTest::newRow("expired") << session << 200 << identity("expiresAt", isoIn(-1000)) << 403 << mismatchText << 3;
        QTest::newRow("no expiry") << session << 200 << identity("expiresAt", QJsonValue()) << 403 << mismatchText << 3;
        QTest::newRow("other subject")
            << session << 200
            << identity("sharedIdentity", QJsonObject{{"issuer", ServiceFixture::identityIssuer}, {"subject", "acc-2"}})
            << 403 << mismatchText << 3;
        QTest::newRow("other issuer")
            << session << 200 << identity("sharedIdentity", QJsonObject{{"issuer", "https://x.test"}, {"subject", "acc-1"}})
            << 403 << mismatchText << 3;
        QTest::newRow("session read fails") << session << 503 << QByteArray(R"({"error":"busy"})") << 503 << "busy" << 3;
        // The reply is well formed, but its token differs from the one in the session read, so the
        // two steps do not describe the same session.
        QTest::newRow("token changed") << owner << 200 << assistant("csrfToken", "csrf-other") << 403 << unavailableText << 4;
        QTest::newRow("chat denied")
            << owner << 200 << assistant("capabilities", QJsonObject{{"nativeUI", true}}) << 403 << unavailableText << 4;
        QTest::newRow("other owner") << owner << 200 << assistant("ownerAccountKey", "acc-2") << 403 << unavailableText << 4;
        QTest::newRow("other principal")
            << owner << 200 << assistant("ownerPrincipalId", "7c2f0b63-04b5-4d2f-9a1f-2d3e4f5a6b7c") << 403 << unavailableText << 4;
    }

    void refusedBindings()
    {
        QFETCH(QString, path);
        QFETCH(int, status);
        QFETCH(QByteArray, reply);
        QFETCH(int, expectedStatus);
        QFETCH(QString, message);
        QFETCH(int, requests);
        serveHandshake();
        // Replaces one route after the good handshake is in place. The embedded sign-in is the
        // only step sent as POST, so the method follows from the path.
        fx.own->on(path == QLatin1String("/chat-workspace/api/account/sso/embedded") ? "POST" : "GET", path,
                   Reply::json(status, reply));
        ChatLog log;
        fx.api->chatSession(log.slot());
        QTRY_COMPARE(log.size(), 1);
        QCOMPARE(log.results[0].status, expectedStatus);
        QCOMPARE(log.results[0].message, message);
        QVERIFY(log.sessions[0].account.isEmpty());
        QVERIFY(log.sessions[0].csrfToken.isEmpty());
        // A refusal ends the sequence: with 2 expected requests only the account read and the
        // sign-in may appear.
        QCOMPARE(sent(), handshake.mid(0, requests));
    }

    void workspaceCookieChangedBetweenSteps()
    {
        serveHandshake();
        // The reply's content is valid, but it changes the cookie under which the earlier steps
        // ran. The binding is refused rather than tied to a cookie that the session read never
        // saw.
        fx.own->on("GET", "/chat-workspace/api/assistant/session",
                   Reply{200, {{"Set-Cookie", "__Host-sorvanel_lab=lab-2; Secure; HttpOnly; Path=/"}},
                         compact(assistantReply())});
        ChatLog log;
        fx.api->chatSession(log.slot());
        QTRY_COMPARE(log.size(), 1);
        QCOMPARE(log.results[0].status, 403);
        QCOMPARE(log.results[0].message, unavailableText);
    }

    void meFailureKeepsOrDropsTheBoundSession_data()
    {
        QTest::addColumn<int>("status");
        QTest::addColumn<bool>("kept");
        QTest::newRow("server error keeps it") << 500 << true;
        QTest::newRow("401 drops it") << 401 << false;
        QTest::newRow("403 drops it") << 403 << false;
    }

    // A 500 says nothing about the account, so the bound session stays current, while 401 and 403
    // end it. In all three cases this caller gets the failure and an empty session.
    void meFailureKeepsOrDropsTheBoundSession()
    {
        QFETCH(int, status);
        QFETCH(bool, kept);
        serveHandshake();
        const TovraChatSession session = bind();
        QVERIFY(fx.api->chatSessionCurrent(session));

        fx.own->on("GET", "/api/me", Reply::json(status, R"({"error":"no"})"));
        ChatLog log;
        fx.api->chatSession(log.slot());
        QTRY_COMPARE(log.size(), 1);
        QCOMPARE(log.results[0].status, status);
        QVERIFY(log.sessions[0].account.isEmpty());
        QCOMPARE(fx.api->chatSessionCurrent(session), kept);
    }

    void dropDuringHandshakeAnswersWaitersAtOnce()
    {
        serveHandshake();
        // A session cookie, so the jar has something to lose.
        fx.own->queue("POST", "/api/login", Reply{200, {{"Set-Cookie", "sid=s1; Secure; HttpOnly; Path=/"}}, "{}"});
        ResultLog login;
        fx.api->login(QStringLiteral("u"), QStringLiteral("p"), login.slot());
        QTRY_COMPARE(login.size(), 1);
        QVERIFY(!fx.api->sessionForVault().isEmpty());

        // The held reply stops the handshake at its third step, so both callers are still waiting
        // when the session is dropped.
        Reply held = Reply::json(200, compact(identityReply()));
        held.hold = true;
        fx.own->on("GET", "/chat-workspace/api/session", held);
        ChatLog log;
        bool jarEmptyForFirst = false;
        // Looks at the stored cookies from inside the first callback, to prove that they are
        // cleared before any waiter is told.
        fx.api->chatSession([&](const TovraResult& result, const TovraChatSession& session) {
            jarEmptyForFirst = fx.api->sessionForVault().isEmpty();
            log.slot(1)(result, session);
        });
        fx.api->chatSession(log.slot(2));
        QTRY_COMPARE(fx.own->heldCount(), 1);
        QCOMPARE(log.size(), 0);

        fx.api->dropSession();
        // No waiting here: the waiters have to be answered before dropSession returns.
        QCOMPARE(log.size(), 2);
        QVERIFY(jarEmptyForFirst);
        QCOMPARE(log.order, (QList<int>{1, 2}));
        for (int i = 0; i < 2; ++i) {
            QCOMPARE(log.results[i].status, 409);
            QCOMPARE(log.results[i].message, staleSessionText);
            QVERIFY(log.results[i].body.isEmpty());
            QVERIFY(log.sessions[i].account.isEmpty());
        }

        // The late reply of the abandoned binding changes nothing and sends nothing more.
        const int before = fx.own->requests().size();
        fx.own->releaseAll();
        QTest::qWait(200);
        QCOMPARE(log.size(), 2);
        QCOMPARE(fx.own->requests().size(), before);
        // The account, principal and token are the right ones, yet a session put together by hand
        // is not current, since the abandoned binding never completed.
        QVERIFY(!fx.api->chatSessionCurrent(TovraChatSession{"acc-1", principal, token, {}}));
    }

    // A handshake step cut off by the user's own sign-out is no failure: once the sign-out has
    // failed the binding starts again, the steps up to the cut one asked once more, and the
    // waiters get the bound session; once it is confirmed they hear that the session changed
    // and nothing more is sent.
    void signOutDuringHandshake_data()
    {
        QTest::addColumn<int>("step");
        QTest::addColumn<int>("answer");
        // A refused sign-out is tried at each of the four steps, a confirmed one at the first and
        // third.
        for (int step = 0; step < handshake.size(); ++step)
            QTest::newRow(qPrintable(handshake.at(step) + QStringLiteral(", sign-out refused"))) << step << 500;
        QTest::newRow("GET /api/me, signed out") << 0 << 200;
        QTest::newRow("GET /chat-workspace/api/session, signed out") << 2 << 200;
    }
    void signOutDuringHandshake()
    {
        QFETCH(int, step);
        QFETCH(int, answer);
        serveHandshake();
        const QStringList cutStep = handshake.at(step).split(QLatin1Char(' '));
        Reply cut = Reply::json(200, "{}");
        cut.hold = true;
        // The queued reply serves one request only. When the binding starts again, the same step
        // gets the good reply from serveHandshake().
        fx.own->queue(cutStep.first().toLatin1(), cutStep.last(), cut);
        ChatLog log;
        fx.api->chatSession(log.slot(1));
        QTRY_COMPARE(fx.own->heldCount(), 1);
        ResultLog signedOut;
        QVERIFY(fx.signOutHeld(answer, signedOut.slot()));
        // The first release lets the reply of the cut step go, and the waiter must hear nothing of
        // it. The sign-out's answer is then at index 0, so the second release sends it and decides
        // whether the binding restarts or ends with 409.
        fx.own->release(0);
        QTest::qWait(150);
        QCOMPARE(log.size(), 0);
        fx.own->release(0);
        QTRY_COMPARE(log.size(), 1);

        // For step 2 this is three handshake requests and the logout. A refused sign-out adds a
        // whole new handshake, eight requests in total, and a confirmed one adds none.
        const QStringList beforeTheEnd = handshake.mid(0, step + 1) << QStringLiteral("POST /api/logout");
        if (answer == 200) {
            QCOMPARE(log.results[0].status, 409);
            QCOMPARE(log.results[0].message, staleSessionText);
            QVERIFY(log.sessions[0].account.isEmpty());
            QTest::qWait(150);
            QCOMPARE(sent(), beforeTheEnd);
            return;
        }
        QCOMPARE(log.results[0].status, 200);
        QCOMPARE(log.sessions[0].account, QStringLiteral("acc-1"));
        QVERIFY(fx.api->chatSessionCurrent(log.sessions[0]));
        QCOMPARE(sent(), beforeTheEnd + handshake);
    }

    void waiterThatDropsTheSessionStalesTheRest()
    {
        serveHandshake();
        ChatLog log;
        fx.api->chatSession([&](const TovraResult& result, const TovraChatSession& session) {
            log.slot(1)(result, session);
            // The second caller is still to be answered at this point. It must get 409 and an
            // empty session, not the one that was bound a moment earlier.
            fx.api->dropSession();
        });
        fx.api->chatSession(log.slot(2));
        QTRY_COMPARE(log.size(), 2);
        QCOMPARE(log.results[0].status, 200);
        QCOMPARE(log.sessions[0].account, QStringLiteral("acc-1"));
        QCOMPARE(log.results[1].status, 409);
        QCOMPARE(log.results[1].message, staleSessionText);
        QVERIFY(log.sessions[1].account.isEmpty());
    }

    void waiterThatAsksAgainStartsANewBinding()
    {
        serveHandshake();
        ChatLog log;
        fx.api->chatSession([&](const TovraResult& result, const TovraChatSession& session) {
            log.slot(1)(result, session);
            // Asks again while the waiters are being served. The new call must not join the round
            // that is ending, so tag 3 arrives after tag 2.
            fx.api->chatSession(log.slot(3));
        });
        fx.api->chatSession(log.slot(2));
        QTRY_COMPARE(log.size(), 3);
        QCOMPARE(log.order, (QList<int>{1, 2, 3}));
        for (int i = 0; i < 3; ++i)
            QCOMPARE(log.results[i].status, 200);
        // The new binding found the session current and reused it.
        QCOMPARE(sent(), handshake + QStringList{QStringLiteral("GET /api/me")});
    }

    void forbiddenReplyDropsOnlyTheBoundSession_data()
    {
        QTest::addColumn<int>("status");
        QTest::addColumn<QByteArray>("reply");
        QTest::addColumn<int>("carried");  // 0 the bound session, 1 no token, 2 another account
        QTest::addColumn<bool>("dropped");
        // A 403 drops the session only for certain codes, found either as the error text or as a
        // top-level code. The match is exact, so the lower-case spelling leaves the session bound.
        QTest::newRow("csrf denied as error text") << 403 << QByteArray(R"({"error":"CSRF_DENIED"})") << 0 << true;
        QTest::newRow("csrf denied as top-level code")
            << 403 << QByteArray(R"({"error":{"message":"denied"},"code":"CSRF_DENIED"})") << 0 << true;
        QTest::newRow("session expired") << 403 << QByteArray(R"({"error":"SESSION_EXPIRED"})") << 0 << true;
        QTest::newRow("code in other case") << 403 << QByteArray(R"({"error":"csrf_denied"})") << 0 << false;
        QTest::newRow("other code") << 403 << QByteArray(R"({"error":"QUOTA_EXCEEDED"})") << 0 << false;
        QTest::newRow("request without token") << 403 << QByteArray(R"({"error":"CSRF_DENIED"})") << 1 << false;
        QTest::newRow("request of another account") << 403 << QByteArray(R"({"error":"CSRF_DENIED"})") << 2 << false;
        // A 401 needs no particular code, but the request must have carried the bound session;
        // without its token nothing is dropped.
        QTest::newRow("401 of the bound session") << 401 << QByteArray(R"({"error":"x"})") << 0 << true;
        QTest::newRow("401 without token") << 401 << QByteArray(R"({"error":"x"})") << 1 << false;
    }

    void forbiddenReplyDropsOnlyTheBoundSession()
    {
        QFETCH(int, status);
        QFETCH(QByteArray, reply);
        QFETCH(int, carried);
        QFETCH(bool, dropped);
        serveHandshake();
        const TovraChatSession bound = bind();
        QVERIFY(fx.api->chatSessionCurrent(bound));

        // Only this copy is altered. The original is kept to ask afterwards whether the bound
        // session survived.
        TovraChatSession used = bound;
        if (carried == 1)
            used.csrfToken.clear();
        else if (carried == 2)
            used.account = QStringLiteral("acc-2");
        fx.own->on("POST", "/chat-workspace/api/memories", Reply::json(status, reply));
        ResultLog log;
        fx.request(fx.ownUrl(QStringLiteral("/chat-workspace/api/memories")), "{}", true, log.slot(), used);
        QTRY_COMPARE(log.size(), 1);
        QCOMPARE(log.last().status, status);
        QCOMPARE(fx.api->chatSessionCurrent(bound), !dropped);
    }

    void secretsStayOutOfLogsSettingsAndArguments()
    {
        QStringList messages;
        // A message handler is a plain function pointer, so the lambda cannot capture the list.
        // The static pointer gives it access, and null switches the collecting off.
        static QStringList* sink = nullptr;
        sink = &messages;
        const QtMessageHandler previous = qInstallMessageHandler([](QtMsgType, const QMessageLogContext&, const QString& text) {
            if (sink)
                sink->append(text);
        });

        serveHandshake();
        fx.own->queue("POST", "/api/login", Reply{200, {{"Set-Cookie", "sid=s-7f3a; Secure; HttpOnly; Path=/"}}, "{}"});
        ResultLog login;
        fx.api->login(QStringLiteral("u"), QStringLiteral("p"), login.slot());
        QTRY_COMPARE(login.size(), 1);
        const TovraChatSession session = bind();
        // Makes sure that a real binding took place; otherwise the search below would have no
        // token in play and prove nothing.
        QCOMPARE(session.csrfToken, token);

        // The keyring tool sees the session only on its standard input.
        QTemporaryDir bin;
        QTemporaryDir keyring;
        QVERIFY(QFile::link(QStringLiteral(TOVRA_TEST_SOURCE_DIR "/support/fake-secret-tool"),
                            bin.filePath(QStringLiteral("secret-tool"))));
        const QByteArray path = qgetenv("PATH");
        qputenv("PATH", QFile::encodeName(bin.path()) + ':' + path);
        qputenv("FAKE_SECRET_DIR", QFile::encodeName(keyring.path()));
        const QByteArray blob = fx.api->sessionForVault();
        QVERIFY(!blob.isEmpty());
        // The result is kept and PATH restored before the check, because a failing QVERIFY returns
        // at once.
        const bool stored = SessionVault::write(blob);
        qputenv("PATH", path);
        QVERIFY(stored);
        fx.api->dropSession();

        // The old handler goes back in before the pointer is cleared and the list goes out of
        // scope. Dropping the session comes earlier, so its messages are collected too.
        qInstallMessageHandler(previous);
        sink = nullptr;

        QFile calls(keyring.filePath(QStringLiteral("calls")));
        QVERIFY(calls.open(QIODevice::ReadOnly));
        const QByteArray arguments = calls.readAll();
        QSettings settings;
        QStringList settingTexts;
        for (const QString& key : settings.allKeys())
            settingTexts << key << settings.value(key).toString();
        // Covers the login cookie, the workspace cookie, the token and the stored session, the
        // last both raw and in Base64, since an encoded copy would escape a search for the raw
        // bytes.
        const QList<QByteArray> secrets = {"s-7f3a", "lab-1", token.toUtf8(), blob, blob.toBase64()};
        for (const QByteArray& secret : secrets) {
            QVERIFY2(!arguments.contains(secret), secret.constData());
            for (const QString& line : messages)
                QVERIFY2(!line.toUtf8().contains(secret), qPrintable(line));
            for (const QString& text : settingTexts)
                QVERIFY2(!text.toUtf8().contains(secret), qPrintable(text));
        }
    }
};

}  // namespace

TOVRA_TEST(ChatBindingTest)

#include "chat_binding_test.moc"
