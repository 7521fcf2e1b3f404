/*
 * Drives sign-in, restore, account lookup and sign-out of a client against a loopback service, and
 * checks which session cookies it keeps, sends and gives out. The session leaves the client
 * through sessionForVault() as a JSON array of base64 cookie lines and returns through
 * restoreFromVault(). Most cookie checks make a real request and compare the header the service
 * received, so they test what is sent and not just what is stored. The sign-out cases hold replies
 * at the service, which lets a test choose whether the cut-off request or the sign-out is answered
 * first.
 */
#include "api_fixtures.h"
#include "service/tovra_api.h"
#include "support/loopback_server.h"
#include "support/service_fixture.h"
#include "support/test_registry.h"

#include <QJsonArray>
#include <QJsonDocument>
#include <QNetworkCookie>
#include <QTest>

namespace {

// Builds a blob in the form the client itself exports: one raw cookie line gives an array with one
// base64 string. Base64 is plain ASCII, so the Latin-1 conversion loses nothing.
QByteArray blobOf(const QList<QByteArray>& rawCookies)
{
    QJsonArray array;
    for (const QByteArray& raw : rawCookies)
        array.append(QString::fromLatin1(raw.toBase64()));
    return QJsonDocument(array).toJson(QJsonDocument::Compact);
}

}  // namespace

class TovraApiSessionTest : public QObject {
    Q_OBJECT

    ServiceFixture fx;

    // The Cookie header the next own-service request carries.
    QByteArray sentCookies()
    {
        fx.own->on("GET", "/api/terminal/news", Reply::json(200, "{}"));
        ResultLog log;
        fx.get(QStringLiteral("/api/terminal/news"), {}, log.slot());
        // The QTRY macros leave a function with a bare return, which does not fit one that returns
        // a value. The text returned on a timeout cannot be mistaken for a header; an empty array
        // would pass the tests that expect no cookies.
        if (!TOVRA_WAIT_FOR([&] { return log.size() == 1; }))
            return "<no reply>";
        return fx.own->requests().constLast().header("Cookie");
    }

private slots:
    void init() { QVERIFY(fx.start()); }

    void signInKeepsOnlySecureHttpOnlySessionCookies()
    {
        // Of the four cookies just sid should survive. pref has neither Secure nor HttpOnly, plain
        // lacks HttpOnly, and scoped has both but is limited to /other. The far expiry date keeps
        // sid alive and is looked for in the blob later.
        fx.own->on("POST", "/api/login",
                   Reply{200,
                         {{"Set-Cookie", "sid=abc; Secure; HttpOnly; Path=/; Expires=Wed, 01 Jan 2048 00:00:00 GMT"},
                          {"Set-Cookie", "pref=dark; Path=/"},
                          {"Set-Cookie", "scoped=1; Secure; HttpOnly; Path=/other"},
                          {"Set-Cookie", "plain=1; Secure; Path=/"}},
                         R"({"ok":true})"});
        ResultLog log;
        // The user name is trimmed, but the password must go out unchanged because its spaces may
        // be part of it.
        fx.api->login(QStringLiteral("  li@example.com  "), QStringLiteral("  pass word "), log.slot());
        QTRY_COMPARE(log.size(), 1);
        QVERIFY(log.last().ok());
        const auto login = fx.own->requests().constLast();
        QCOMPARE(QJsonDocument::fromJson(login.body).object(),
                 (QJsonObject{{"username", "li@example.com"}, {"password", "  pass word "}}));

        const QByteArray blob = fx.api->sessionForVault();
        const QJsonArray entries = QJsonDocument::fromJson(blob).array();
        QCOMPARE(entries.size(), 1);
        const auto cookies = QNetworkCookie::parseCookies(QByteArray::fromBase64(entries[0].toString().toLatin1()));
        QCOMPARE(cookies.size(), 1);
        QCOMPARE(cookies[0].name(), QByteArray("sid"));
        QVERIFY(cookies[0].expirationDate().isValid());

        // A restart: a new client takes the blob back and sends the session again.
        fx.api = std::make_unique<TovraApi>();
        // The new client sends no cookie before the restore, so the header checked next can come
        // only from the blob.
        QVERIFY(sentCookies().isEmpty());
        fx.api->restoreFromVault(blob);
        QCOMPARE(sentCookies(), QByteArray("sid=abc"));
        QCOMPARE(fx.api->sessionForVault(), blob);
        // A restore brings back cookies, not the account. The account id stays empty until me()
        // gets it from the service.
        QVERIFY(fx.api->signedInAccount().isEmpty());
    }

    // A restored cookie is the same cookie the service set: host-only stays host-only, so the
    // service can still replace or expire it, under an address and under a host name alike.
    void restoredCookiesStayHostOnly_data()
    {
        QTest::addColumn<QString>("host");
        QTest::newRow("address") << QStringLiteral("127.0.0.1");
        QTest::newRow("host name") << QStringLiteral("localhost");
    }

    void restoredCookiesStayHostOnly()
    {
        QFETCH(QString, host);
        // init() has already started the fixture; this second start puts it under the host name of
        // the row.
        QVERIFY(fx.start(ServiceConfig{}, host));
        fx.own->on("POST", "/api/login",
                   Reply{200,
                         {{"Set-Cookie", "sid=one; Secure; HttpOnly; Path=/"},
                          {"Set-Cookie", "__Host-sorvanel_lab=c1; Secure; HttpOnly; Path=/"}},
                         R"({"ok":true})"});
        ResultLog log;
        fx.api->login(QStringLiteral("li"), QStringLiteral("pw"), log.slot());
        QTRY_COMPARE(log.size(), 1);
        const QByteArray blob = fx.api->sessionForVault();
        QCOMPARE(QJsonDocument::fromJson(blob).array().size(), 2);

        fx.api = std::make_unique<TovraApi>();
        fx.api->restoreFromVault(blob);
        QCOMPARE(fx.api->sessionForVault(), blob);
        QCOMPARE(sentCookies(), QByteArray("sid=one; __Host-sorvanel_lab=c1"));

        // A cookie is replaced only when name, domain and path all match. Had the restore turned
        // the host-only cookies into domain cookies, the old and new values would stand side by
        // side and the header would carry sid twice.
        fx.own->on("GET", "/api/me",
                   Reply{200,
                         {{"Set-Cookie", "sid=two; Secure; HttpOnly; Path=/"},
                          {"Set-Cookie", "__Host-sorvanel_lab=c2; Secure; HttpOnly; Path=/"}},
                         R"({"accountId":"acc-1"})"});
        fx.api->me(log.slot());
        QTRY_COMPARE(log.size(), 2);
        QCOMPARE(sentCookies(), QByteArray("sid=two; __Host-sorvanel_lab=c2"));

        // An expiry date in the past deletes the cookie it matches. The second cookie is not
        // mentioned in this reply and has to stay.
        fx.own->on("GET", "/api/me",
                   Reply{200, {{"Set-Cookie", "sid=gone; Secure; HttpOnly; Path=/; Expires=Thu, 01 Jan 1970 00:00:00 GMT"}},
                         R"({"accountId":"acc-1"})"});
        fx.api->me(log.slot());
        QTRY_COMPARE(log.size(), 3);
        QCOMPARE(sentCookies(), QByteArray("__Host-sorvanel_lab=c2"));
    }

    void restoreTakesWhatIsValidAndNothingElse_data()
    {
        QTest::addColumn<QByteArray>("blob");
        QTest::addColumn<QByteArray>("cookies");
        QTest::newRow("empty array") << QByteArray("[]") << QByteArray();
        QTest::newRow("object") << QByteArray("{}") << QByteArray();
        QTest::newRow("not json") << QByteArray("sid=abc") << QByteArray();
        QTest::newRow("numbers") << QByteArray("[1,2]") << QByteArray();
        QTest::newRow("not secure") << blobOf({"sid=abc; HttpOnly; path=/"}) << QByteArray();
        // One array element may decode to several lines, and each line is read as a cookie of its
        // own.
        QTest::newRow("two lines in one element")
            << blobOf({"a=1; secure; HttpOnly; path=/\nb=2; secure; HttpOnly; path=/"}) << QByteArray("a=1; b=2");
        // The two exclamation marks are outside the base64 alphabet. Decoding passes over them, so
        // the cookie before them is still restored.
        QTest::newRow("bad base64 characters are skipped")
            << QByteArray("[\"" + QByteArray("sid=abc; secure; HttpOnly; path=/").toBase64() + "!!\"]")
            << QByteArray("sid=abc");
    }

    void restoreTakesWhatIsValidAndNothingElse()
    {
        QFETCH(QByteArray, blob);
        QFETCH(QByteArray, cookies);
        fx.api->restoreFromVault(blob);
        const QByteArray sent = sentCookies();
        QCOMPARE(sent, cookies);
    }

    void restoreHonoursTheSizeLimit()
    {
        const QByteArray entry = "\"" + QByteArray("sid=abc; secure; HttpOnly; path=/").toBase64() + "\"";
        QByteArray exact = "[" + entry + "]";
        // Spaces after the opening bracket are legal JSON, so they change the size and not the
        // content. The entry is 46 bytes and the array 48, so 65488 spaces bring it to exactly
        // 65536.
        exact.insert(1, QByteArray(65536 - exact.size(), ' '));
        QCOMPARE(exact.size(), 65536);
        fx.api->restoreFromVault(exact);
        QCOMPARE(sentCookies(), QByteArray("sid=abc"));

        // One more byte makes 65537, still valid JSON, and the blob is refused. The client held
        // sid=abc from the restore above, so the empty header also shows that a refused blob
        // clears the old session instead of leaving it.
        fx.api->restoreFromVault(" " + exact);
        QVERIFY(sentCookies().isEmpty());
    }

    void logoutOutcomes_data()
    {
        QTest::addColumn<int>("status");
        QTest::addColumn<bool>("dropped");
        QTest::newRow("confirmed") << 200 << true;
        QTest::newRow("already signed out") << 401 << true;
        QTest::newRow("service failure keeps the session") << 500 << false;
    }

    void logoutOutcomes()
    {
        QFETCH(int, status);
        QFETCH(bool, dropped);
        // Both a cookie and an account id are set up first; without them the final checks for an
        // emptied session would pass on their own.
        fx.api->restoreFromVault(blobOf({"sid=abc; secure; HttpOnly; path=/"}));
        fx.own->on("GET", "/api/me", Reply::json(200, R"({"accountId":"acc-1"})"));
        ResultLog log;
        fx.api->me(log.slot());
        QTRY_COMPARE(log.size(), 1);

        Reply held = Reply::json(200, "{}");
        held.hold = true;
        fx.own->on("GET", "/api/terminal/stock-detail", held);
        fx.get(QStringLiteral("/api/terminal/stock-detail"), {}, log.slot(7));
        QTRY_COMPARE(fx.own->heldCount(), 1);

        fx.own->on("POST", "/api/logout", Reply::json(status, "{}"));
        fx.api->logout(log.slot(8));
        // The sign-out is answered while the read is still held, so it is the second entry, after
        // me().
        QTRY_COMPARE(log.size(), 2);
        QCOMPARE(log.order.last(), 8);
        QCOMPARE(fx.own->requests().constLast().body, QByteArray("{}"));
        fx.own->releaseAll();
        QTRY_COMPARE(log.size(), 3);
        // This holds for the 500 row too: the read is cut off although the sign-out failed and the
        // session itself stays.
        QCOMPARE(log.last().status, 409);
        QCOMPARE(log.last().message, QStringLiteral("账户会话已变更。"));

        QCOMPARE(fx.api->signedInAccount().isEmpty(), dropped);
        QCOMPARE(fx.api->sessionForVault().isEmpty(), dropped);
    }

    // A request on its way as the user signs out: its reply is cut off. A read is no answer
    // while the sign-out is on its way: once it failed the read is sent again, once, wherever
    // its reply came; once confirmed the read is answered as cut off. A write (the service may
    // have done it) and a read sent without the hold hear the cut-off at once and nothing is
    // sent again.
    void signOutHoldsTheReadsItCutsOff_data()
    {
        // The column held tells whether the call waits for the outcome of the sign-out, answer is
        // the status the sign-out gets, and repliedFirst is true when the reply to the call is
        // released before that status.
        QTest::addColumn<ApiCall>("call");
        QTest::addColumn<QByteArray>("method");
        QTest::addColumn<QString>("path");
        QTest::addColumn<bool>("held");
        QTest::addColumn<int>("answer");
        QTest::addColumn<bool>("repliedFirst");
        const TovraChatSession session{QStringLiteral("acc-1"), QStringLiteral("9f0b6a4e-2a44-4a37-b2a4-6d1c8f3e9a01"),
                                       QStringLiteral("csrf-1"), {}};
        const ApiCall personal = [](TovraApi& api, TovraCallback done) { api.getPersonal(std::move(done)); };
        // The inner lambda takes done by reference, so it must run before this call returns.
        const ApiCall unheld = [](TovraApi& api, TovraCallback done) {
            api.withoutSignOutHold([&] { api.getPersonal(std::move(done)); });
        };
        const ApiCall index = [session](TovraApi& api, TovraCallback done) {
            api.workspaceRead(session, QStringLiteral("conversations/index"), {}, std::move(done));
        };
        const ApiCall save = [](TovraApi& api, TovraCallback done) {
            api.savePersonal(QJsonObject{{"revision", 1}}, std::move(done));
        };
        const ApiCall turn = [session](TovraApi& api, TovraCallback done) {
            api.workspaceWrite(session, QStringLiteral("conversations/turns"), QJsonObject{{"message", "x"}}, std::move(done));
        };
        const QString personalPath = QStringLiteral("/api/account/tovra");
        const QString indexPath = QStringLiteral("/chat-workspace/api/conversations/index");
        const QString turnsPath = QStringLiteral("/chat-workspace/api/conversations/turns");
        QTest::newRow("read, refused, reply during it") << personal << QByteArray("GET") << personalPath << true << 500 << true;
        QTest::newRow("read, refused, reply after its answer") << personal << QByteArray("GET") << personalPath << true << 500
                                                               << false;
        QTest::newRow("workspace read, refused") << index << QByteArray("GET") << indexPath << true << 500 << true;
        QTest::newRow("read, signed out") << personal << QByteArray("GET") << personalPath << true << 200 << true;
        // A 401 means the session is already gone, so it counts as a confirmed sign-out just like
        // 200.
        QTest::newRow("workspace read, signed out (401)") << index << QByteArray("GET") << indexPath << true << 401 << false;
        QTest::newRow("read without the hold, refused") << unheld << QByteArray("GET") << personalPath << false << 500 << true;
        QTest::newRow("write, refused") << save << QByteArray("POST") << personalPath << false << 500 << true;
        QTest::newRow("workspace write, refused, reply after its answer") << turn << QByteArray("POST") << turnsPath << false
                                                                          << 500 << false;
        QTest::newRow("write, signed out") << save << QByteArray("POST") << personalPath << false << 200 << true;
    }
    void signOutHoldsTheReadsItCutsOff()
    {
        QFETCH(ApiCall, call);
        QFETCH(QByteArray, method);
        QFETCH(QString, path);
        QFETCH(bool, held);
        QFETCH(int, answer);
        QFETCH(bool, repliedFirst);
        // A repeat needs both conditions: a read that is held, and a sign-out that failed. For a
        // write, or after a 200 or 401, the first request stays the only one.
        const bool askedAgain = held && answer == 500;
        Reply cut = Reply::json(200, R"({"reply":"cut off"})");
        cut.hold = true;
        // The queued reply serves the first request and the fixed one serves those after it, so
        // the body tells whether an answer came from the repeated read.
        fx.own->queue(method, path, cut);
        fx.own->on(method, path, Reply::json(200, R"({"reply":"asked again"})"));
        ResultLog log;
        call(*fx.api, log.slot(1));
        QTRY_COMPARE(fx.own->heldCount(), 1);
        // The sign-out is now held behind the call, so index 0 is the call and index 1 the
        // sign-out.
        QVERIFY(fx.signOutHeld(answer, log.slot(9)));

        if (repliedFirst) {
            fx.own->release(0);
            if (held) {
                // The reply has been released but must not reach the caller while the sign-out is
                // undecided. The pause gives a premature answer time to appear.
                QTest::qWait(150);
                QCOMPARE(log.size(), 0);
            } else {
                QTRY_COMPARE(log.size(), 1);
                QCOMPARE(log.order.first(), 1);
            }
            // Releasing the call moved the sign-out up from index 1 to index 0.
            fx.own->release(0);
        } else {
            // The call still occupies index 0 here, so the sign-out is released by index 1 and its
            // callback, tag 9, has to run first.
            fx.own->release(1);
            QTRY_COMPARE(log.size(), 1);
            QCOMPARE(log.order.first(), 9);
            fx.own->release(0);
        }
        QTRY_COMPARE(log.size(), 2);
        // Which of the two answers came first depends on the row, so the result of the call is
        // found by its tag.
        const TovraResult& reply = log.results.at(log.order.indexOf(1));
        if (askedAgain) {
            QCOMPARE(reply.status, 200);
            QCOMPARE(reply.body.value("reply"), QJsonValue("asked again"));
            QCOMPARE(fx.own->count(method, path), 2);
        } else {
            QCOMPARE(reply.status, 409);
            QCOMPARE(reply.message, staleSessionText);
            QVERIFY(reply.body.isEmpty());
        }
        // A repeat could still be sent after the answers are in. Counting again after a pause
        // shows that a refused sign-out leads to one repeat at most, and that the other calls are
        // not sent again.
        QTest::qWait(150);
        QCOMPARE(fx.own->count(method, path), askedAgain ? 2 : 1);
    }

    void meUpdatesTheAccountOnlyOnSuccess()
    {
        ResultLog log;
        // The three replies are used up in this order, one for each me() call: a good account, a
        // failure, and a success whose id is not a string.
        fx.own->queue("GET", "/api/me", Reply::json(200, R"({"accountId":"acc-1","username":"li"})"));
        fx.own->queue("GET", "/api/me", Reply::json(500, R"({"error":"down"})"));
        fx.own->queue("GET", "/api/me", Reply::json(200, R"({"accountId":42})"));
        fx.api->me(log.slot());
        QTRY_COMPARE(log.size(), 1);
        QCOMPARE(fx.api->signedInAccount(), QStringLiteral("acc-1"));
        fx.api->me(log.slot());
        QTRY_COMPARE(log.size(), 2);
        QCOMPARE(fx.api->signedInAccount(), QStringLiteral("acc-1"));
        fx.api->me(log.slot());
        QTRY_COMPARE(log.size(), 3);
        // The failure left acc-1 in place, but a successful reply is taken at its word: the number
        // 42 is no usable id, so the account becomes empty.
        QVERIFY(fx.api->signedInAccount().isEmpty());
        QCOMPARE(fx.own->count("GET", "/api/me"), 3);
    }

    void emailCodeRequestLeavesTheSession()
    {
        fx.api->restoreFromVault(blobOf({"sid=abc; secure; HttpOnly; path=/"}));
        fx.own->on("POST", "/api/login/code/request", Reply::json(200, R"({"ok":true})"));
        ResultLog log;
        fx.api->requestEmailCode(QStringLiteral(" li@example.com "), log.slot());
        QTRY_COMPARE(log.size(), 1);
        QCOMPARE(fx.own->requests().constLast().body, QByteArray(R"({"email":"li@example.com"})"));
        // Asking for a code does not touch the session, so the cookie still goes along.
        QCOMPARE(fx.own->requests().constLast().header("Cookie"), QByteArray("sid=abc"));

        fx.own->on("POST", "/api/login/code/verify", Reply::json(400, R"({"error":"验证码错误"})"));
        fx.api->verifyEmailCode(QStringLiteral("li@example.com"), QStringLiteral(" 123456 "), log.slot());
        QTRY_COMPARE(log.size(), 2);
        QCOMPARE(log.last().message, QStringLiteral("验证码错误"));
        // Verifying a code is a sign-in attempt and gives up the old session before the request is
        // sent. The header is therefore missing, and the session stays empty even though the
        // service rejected the code.
        QVERIFY(!fx.own->requests().constLast().hasHeader("Cookie"));
        QVERIFY(fx.api->sessionForVault().isEmpty());
    }
};

TOVRA_TEST(TovraApiSessionTest)

#include "tovra_api_session_test.moc"
