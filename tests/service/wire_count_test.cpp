#include "api_fixtures.h"
#include "service/tovra_api.h"
#include "support/loopback_server.h"
#include "support/service_fixture.h"
#include "support/test_registry.h"

#include <QJsonDocument>
#include <QJsonObject>
#include <QTest>

namespace {

Reply dropped()
{
    Reply reply;
    reply.drop = true;
    return reply;
}

}  // namespace

// What reaches the wire when the service closes the connection after reading a request:
// a write exactly once, an eligible read once more through the client's own retry, any
// other read once; the network layer repeats nothing by itself.
class RequestWireCountTest : public QObject {
    Q_OBJECT

    ServiceFixture fx;

private slots:
    void init() { QVERIFY(fx.start()); }

    void droppedConnectionSendsOnce_data()
    {
        QTest::addColumn<bool>("outside");
        QTest::addColumn<QByteArray>("method");
        QTest::addColumn<QString>("path");
        QTest::addColumn<bool>("write");
        QTest::addColumn<int>("sent");
        QTest::newRow("feedback post") << false << QByteArray("POST") << "/api/feedback" << true << 1;
        QTest::newRow("watchlist save") << false << QByteArray("POST") << "/api/account/tovra" << true << 1;
        QTest::newRow("workspace put") << false << QByteArray("PUT") << "/chat-workspace/api/model-connections/c1"
                                       << true << 1;
        QTest::newRow("terminal read retried once") << false << QByteArray("GET") << "/api/terminal/quote" << false
                                                    << 2;
        QTest::newRow("news read retried once") << false << QByteArray("GET") << "/news/api/feed" << false << 2;
        QTest::newRow("account read") << false << QByteArray("GET") << "/api/me" << false << 1;
        QTest::newRow("outside chart read") << true << QByteArray("GET") << "/v8/finance/chart/AAPL" << false << 1;
    }

    void droppedConnectionSendsOnce()
    {
        QFETCH(bool, outside);
        QFETCH(QByteArray, method);
        QFETCH(QString, path);
        QFETCH(bool, write);
        QFETCH(int, sent);
        LoopbackServer& server = outside ? *fx.provider : *fx.own;
        server.on(method, path, dropped());
        const QUrl url = outside ? fx.providerUrl(path) : fx.ownUrl(path);
        const QByteArray verb = method == "PUT" ? method : QByteArray();
        ResultLog log;
        fx.request(url, write ? QByteArray(R"({"n":1})") : QByteArray(), write, log.slot(), {}, verb);
        QTRY_COMPARE(log.size(), 1);
        QTest::qWait(200);
        QCOMPARE(log.size(), 1);
        QCOMPARE(server.count(method, path), sent);
        QCOMPARE(log.last().status, 0);
        QVERIFY(!log.last().ok());
        QVERIFY(log.last().body.isEmpty());
    }

    // A service that ends an idle kept connection costs nothing: the next read and write go
    // out once each on a new connection and succeed, although neither may be resent.
    void connectionClosedWhileIdleIsReplaced()
    {
        Reply idle = Reply::json(200, R"({"accountId":"a"})");
        idle.closeWhenIdle = true;
        fx.own->on("GET", "/api/me", idle);
        fx.own->on("POST", "/api/feedback", Reply::json(200, R"({"ok":true})"));
        fx.provider->on("GET", "/v8/finance/chart/AAPL", idle);
        ResultLog log;
        fx.request(fx.ownUrl("/api/me"), {}, false, log.slot());
        fx.request(fx.providerUrl("/v8/finance/chart/AAPL"), {}, false, log.slot());
        QTRY_COMPARE(log.size(), 2);
        QTest::qWait(300);
        fx.request(fx.ownUrl("/api/me"), {}, false, log.slot());
        fx.request(fx.providerUrl("/v8/finance/chart/AAPL"), {}, false, log.slot());
        QTRY_COMPARE(log.size(), 4);
        QTest::qWait(300);
        fx.request(fx.ownUrl("/api/feedback"), "{}", true, log.slot());
        QTRY_COMPARE(log.size(), 5);
        for (const TovraResult& result : std::as_const(log.results))
            QVERIFY2(result.status == 200, qPrintable(result.message));
        QCOMPARE(fx.own->count("GET", "/api/me"), 2);
        QCOMPARE(fx.provider->count("GET", "/v8/finance/chart/AAPL"), 2);
        QCOMPARE(fx.own->count("POST", "/api/feedback"), 1);
        QCOMPARE(fx.own->connectionCount(), 3);
    }

    // The quant identity reads go out, the write itself once; the caller sees the failure.
    void quantWriteWithUnknownOutcomeIsNotRepeated()
    {
        const QString workspace = QStringLiteral("5b1e9a52-93a4-4c1e-8f0e-1c2d3e4f5a6b");
        fx.own->on("GET", "/api/me", Reply::json(200, R"({"accountId":"acc-1"})"));
        const QJsonObject session{
            {"authenticated", true},
            {"accountId", "acc-1"},
            {"workspaceId", workspace},
            {"workspace", QJsonObject{{"id", workspace}}},
            {"sharedIdentity", QJsonObject{{"issuer", ServiceFixture::identityIssuer}, {"subject", "acc-1"}}},
        };
        fx.own->on("GET", "/quant/api/session", Reply::json(200, QJsonDocument(session).toJson()));
        fx.own->on("POST", "/quant/api/runs", dropped());
        ResultLog log;
        fx.api->terminalQuantPost(QStringLiteral("/quant/api/runs"), QJsonObject{{"strategy", "s1"}}, log.slot());
        QTRY_COMPARE(log.size(), 1);
        QTest::qWait(200);
        QCOMPARE(fx.own->count("POST", "/quant/api/runs"), 1);
        QCOMPARE(log.last().status, 0);
        QVERIFY(!log.last().ok());
    }

    // Reads and writes still share one kept connection, before and after a dropped read that
    // its retry recovered. The retry goes without HTTP/2, which the network layer keeps on a
    // connection of its own, so the dropped connection is replaced once, no more.
    void keptConnectionsAreStillShared()
    {
        fx.own->queue("GET", "/api/terminal/quote", dropped());
        fx.own->on("GET", "/api/terminal/quote", Reply::json(200, R"({"ok":true})"));
        fx.own->on("GET", "/api/me", Reply::json(200, R"({"accountId":"a"})"));
        fx.own->on("POST", "/api/feedback", Reply::json(200, R"({"ok":true})"));
        ResultLog log;
        auto readsAndWrites = [&] {
            for (int i = 0; i < 3; ++i) {
                const int before = log.size();
                fx.request(fx.ownUrl("/api/me"), {}, false, log.slot());
                QTRY_COMPARE(log.size(), before + 1);
                fx.request(fx.ownUrl("/api/feedback"), "{}", true, log.slot());
                QTRY_COMPARE(log.size(), before + 2);
            }
        };
        readsAndWrites();
        QCOMPARE(fx.own->connectionCount(), 1);

        fx.request(fx.ownUrl("/api/terminal/quote"), {}, false, log.slot());
        QTRY_COMPARE(log.size(), 7);
        QCOMPARE(fx.own->count("GET", "/api/terminal/quote"), 2);
        const int afterRetry = fx.own->connectionCount();
        QCOMPARE(afterRetry, 2);

        readsAndWrites();
        QCOMPARE(fx.own->connectionCount(), afterRetry + 1);
        for (const TovraResult& result : std::as_const(log.results))
            QVERIFY2(result.ok(), qPrintable(result.message));
    }
};

TOVRA_TEST(RequestWireCountTest)

#include "wire_count_test.moc"
