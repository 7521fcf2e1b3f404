/*
 * Runs a client against a loopback service that can hold its replies, and counts the requests that
 * arrive there. The cases cover three behaviours of reads: identical reads in flight share a
 * request, a catalogue reply is reused for a signed-in account, and a dropped session turns its
 * pending answers into status 409. A test scripts the service first, then issues reads and waits
 * on a ResultLog, whose entries stand in the order the callbacks ran. The exact counts need a
 * service that starts from zero, so init() starts the shared fixture again for every test row.
 */
#include "api_fixtures.h"
#include "service/service_config.h"
#include "service/tovra_api.h"
#include "support/loopback_server.h"
#include "support/service_fixture.h"
#include "support/test_registry.h"

#include <QTest>

namespace {

const QString catalogPath = QStringLiteral("/api/terminal/equity/catalog");
// The ticker is lower case while the reads ask for AAPL, so the test that expects a cached reply
// also shows that the match ignores case.
const QByteArray catalogBody = R"({"data":{"company":{"ticker":"aapl"},"latest":{"run_id":"run-7"}}})";

}  // namespace

class TovraApiReadsTest : public QObject {
    Q_OBJECT

    ServiceFixture fx;

    // Signs the client in as acc-1 (the account id comes from "/api/me").
    void signIn()
    {
        fx.own->on("GET", "/api/me", Reply::json(200, R"({"accountId":"acc-1","username":"li"})"));
        ResultLog log;
        fx.api->me(log.slot());
        QTRY_COMPARE(log.size(), 1);
        QCOMPARE(fx.api->signedInAccount(), QStringLiteral("acc-1"));
    }

    // Reads the AAPL catalogue twice, one after the other; how many reached the service.
    int requestsForTwoCatalogueReads()
    {
        ResultLog log;
        const QUrlQuery q = query({{"symbol", "AAPL"}});
        for (int i = 1; i <= 2; ++i) {
            fx.get(catalogPath, q, log.slot());
            // The second read goes out only after the first was answered, so the two cannot merge
            // in flight and a count of 1 can come only from the cache. A timeout gives -1, which
            // equals no expected count.
            if (!TOVRA_WAIT_FOR([&] { return log.size() == i; }))
                return -1;
        }
        return fx.own->count("GET", catalogPath);
    }

private slots:
    // The catalogue cache keeps its full age, so a reply counts as cached however slow the
    // machine; the test of its expiry shortens it.
    void init() { QVERIFY(fx.start()); }

    void identicalReadsInFlightShareOneRequest()
    {
        Reply held = Reply::json(200, R"({"price":1})");
        // Holding the reply keeps the first read in flight while the second is issued; an
        // immediate reply could end it too early for them to meet.
        held.hold = true;
        fx.own->on("GET", "/api/terminal/quote", held);
        ResultLog log;
        const QUrlQuery q = query({{"symbol", "AAPL"}, {"asset", "stock"}});
        fx.get(QStringLiteral("/api/terminal/quote"), q, log.slot(1));
        fx.get(QStringLiteral("/api/terminal/quote"), q, log.slot(2));
        QTRY_COMPARE(fx.own->heldCount(), 1);
        // The wait above passes as soon as one request arrives. This pause gives a wrongly sent
        // second one time to show up before the count is taken again.
        QTest::qWait(50);
        QCOMPARE(fx.own->heldCount(), 1);
        fx.own->releaseAll();
        QTRY_COMPARE(log.size(), 2);
        QCOMPARE(log.order, (QList<int>{1, 2}));
        QCOMPARE(log.results[0].body, log.results[1].body);
        QCOMPARE(fx.own->count("GET", "/api/terminal/quote"), 1);
    }

    void readsThatDoNotMerge_data()
    {
        QTest::addColumn<QString>("path");
        QTest::addColumn<QUrlQuery>("first");
        QTest::addColumn<QUrlQuery>("second");
        // The order of the query items matters to merging: these two reads ask for the same thing,
        // yet each gets its own request.
        QTest::newRow("same items, other order")
            << "/api/terminal/quote" << query({{"symbol", "AAPL"}, {"asset", "stock"}})
            << query({{"asset", "stock"}, {"symbol", "AAPL"}});
        // From here on both queries are equal, so it is the path alone that keeps the reads apart.
        QTest::newRow("stock detail is never merged")
            << "/api/terminal/stock-detail" << query({{"symbol", "AAPL"}}) << query({{"symbol", "AAPL"}});
        QTest::newRow("search is never merged") << "/api/terminal/search" << query({{"q", "a"}}) << query({{"q", "a"}});
        QTest::newRow("account document is never merged") << "/api/account/tovra" << QUrlQuery() << QUrlQuery();
    }

    void readsThatDoNotMerge()
    {
        QFETCH(QString, path);
        QFETCH(QUrlQuery, first);
        QFETCH(QUrlQuery, second);
        Reply held = Reply::json(200, "{}");
        held.hold = true;
        fx.own->on("GET", path, held);
        ResultLog log;
        fx.get(path, first, log.slot());
        fx.get(path, second, log.slot());
        // Both replies are still held here, so a count of 2 proves that neither read waited for
        // the other. Merged reads would stay at 1 and time out.
        QTRY_COMPARE(fx.own->heldCount(), 2);
        fx.own->releaseAll();
        QTRY_COMPARE(log.size(), 2);
    }

    void sessionDropAnswersMergedWaitersAndSplitsNewReads()
    {
        Reply held = Reply::json(200, R"({"items":[]})");
        held.hold = true;
        fx.own->on("GET", "/news/api/feed", held);
        ResultLog log;
        fx.get(QStringLiteral("/news/api/feed"), {}, log.slot(1));
        fx.get(QStringLiteral("/news/api/feed"), {}, log.slot(2));
        QTRY_COMPARE(fx.own->heldCount(), 1);
        // Reads 1 and 2 share one request of the old session. Read 3 has the same path and query
        // but comes after the drop, so it must not join them: the held count goes from 1 to 2.
        fx.api->dropSession();
        fx.get(QStringLiteral("/news/api/feed"), {}, log.slot(3));
        QTRY_COMPARE(fx.own->heldCount(), 2);
        fx.own->releaseAll();
        QTRY_COMPARE(log.size(), 3);
        for (int i = 0; i < 3; ++i) {
            // The test does not fix the order of the three answers, so the expected outcome is
            // chosen by tag: 1 and 2 get 409 with a message, 3 gets 200 with none.
            const bool fresh = log.order[i] == 3;
            QCOMPARE(log.results[i].status, fresh ? 200 : 409);
            QCOMPARE(log.results[i].message, fresh ? QString() : QStringLiteral("账户会话已变更。"));
        }
    }

    void waiterAskingAgainStartsANewRead()
    {
        fx.own->on("GET", "/api/terminal/market", Reply::json(200, "{}"));
        ResultLog log;
        // The callback issues the same read from inside its own answer. By then the finished
        // request must no longer accept waiters, or the inner read would be tied to a reply
        // already handed out. Two results and two requests show that it started afresh.
        fx.get(QStringLiteral("/api/terminal/market"), {}, [&](const TovraResult& result) {
            log.results.append(result);
            fx.get(QStringLiteral("/api/terminal/market"), {}, log.slot());
        });
        QTRY_COMPARE(log.size(), 2);
        QCOMPARE(fx.own->count("GET", "/api/terminal/market"), 2);
    }

    // A waiter may end the client's life (the window closes); the waiters after it are
    // dropped uncalled and nothing of the gone client is touched.
    void waiterDestroyingTheClientEndsTheFanOut()
    {
        fx.own->on("GET", "/api/terminal/quote", Reply::json(200, "{}"));
        ResultLog log;
        fx.api->quote(QStringLiteral("AAPL"), QStringLiteral("stock"), [&](const TovraResult& result) {
            log.results.append(result);
            fx.api.reset();
        });
        fx.api->quote(QStringLiteral("AAPL"), QStringLiteral("stock"), log.slot(2));
        QTRY_COMPARE(log.size(), 1);
        // The second waiter must stay silent, which no condition can signal, so the test allows
        // time for a stray call and then checks that the log still has one entry.
        QTest::qWait(100);
        QCOMPARE(log.size(), 1);
        QVERIFY(!fx.api);
    }

    void equityCatalogueIsCachedForTheSignedInAccount()
    {
        signIn();
        fx.own->on("GET", catalogPath, Reply::json(200, catalogBody));
        ResultLog log;
        const QUrlQuery q = query({{"symbol", "AAPL"}});
        fx.get(catalogPath, q, log.slot());
        QTRY_COMPARE(log.size(), 1);
        fx.get(catalogPath, q, log.slot());
        QCOMPARE(log.size(), 1);  // answered later, never synchronously
        QTRY_COMPARE(log.size(), 2);
        QCOMPARE(log.results[1].body, log.results[0].body);
        QCOMPARE(fx.own->count("GET", catalogPath), 1);

        ServiceConfig shorter = serviceConfig();
        // The entry was stored under the full age. It is 450 ms old or more when read again, past
        // the new limit of 400 ms, so the age has to be judged at the time of the read and not
        // fixed when the reply is stored.
        shorter.equityCacheMs = 400;
        overrideServiceConfig(shorter);
        QTest::qWait(450);  // past the cache age
        fx.get(catalogPath, q, log.slot());
        QTRY_COMPARE(log.size(), 3);
        QCOMPARE(fx.own->count("GET", catalogPath), 2);
    }

    void catalogueRepliesThatAreNotCached_data()
    {
        QTest::addColumn<int>("status");
        QTest::addColumn<QByteArray>("body");
        QTest::newRow("other ticker") << 200 << QByteArray(R"({"company":{"ticker":"MSFT"},"latest":{"run_id":"r"}})");
        QTest::newRow("no run id") << 200 << QByteArray(R"({"company":{"ticker":"AAPL"},"latest":{}})");
        QTest::newRow("empty run id") << 200 << QByteArray(R"({"company":{"ticker":"AAPL"},"latest":{"run_id":""}})");
        // This body is the one that does get cached with status 200, so here the status alone must
        // prevent it.
        QTest::newRow("failed") << 500 << catalogBody;
    }

    void catalogueRepliesThatAreNotCached()
    {
        QFETCH(int, status);
        QFETCH(QByteArray, body);
        signIn();
        fx.own->on("GET", catalogPath, Reply::json(status, body));
        QCOMPARE(requestsForTwoCatalogueReads(), 2);
    }

    void guestsAreNeverAnsweredFromTheCache()
    {
        // There is no signIn() here. The reply is the same one that is cached for acc-1, so the
        // missing account is what sends the second read to the service.
        fx.own->on("GET", catalogPath, Reply::json(200, catalogBody));
        QCOMPARE(requestsForTwoCatalogueReads(), 2);
    }

    void unauthorisedReplyEmptiesTheCache()
    {
        signIn();
        fx.own->on("GET", catalogPath, Reply::json(200, catalogBody));
        // The 401 comes from a different path than the catalogue, so the cache must be emptied by
        // any read that hits it, not just by a catalogue read. The third read below then makes the
        // catalogue count 2.
        fx.own->on("GET", "/api/terminal/news", Reply::json(401, R"({"code":"LOGIN_REQUIRED"})"));
        ResultLog log;
        const QUrlQuery q = query({{"symbol", "AAPL"}});
        fx.get(catalogPath, q, log.slot());
        QTRY_COMPARE(log.size(), 1);
        fx.get(QStringLiteral("/api/terminal/news"), {}, log.slot());
        QTRY_COMPARE(log.size(), 2);
        fx.get(catalogPath, q, log.slot());
        QTRY_COMPARE(log.size(), 3);
        QCOMPARE(fx.own->count("GET", catalogPath), 2);
    }

    void cacheHitAfterSessionDropAnswersConflict()
    {
        signIn();
        fx.own->on("GET", catalogPath, Reply::json(200, catalogBody));
        ResultLog log;
        const QUrlQuery q = query({{"symbol", "AAPL"}});
        fx.get(catalogPath, q, log.slot());
        QTRY_COMPARE(log.size(), 1);
        fx.get(catalogPath, q, log.slot());
        // The cached answer is delivered later, and the drop happens before control returns to the
        // event loop. The session must therefore be checked again on delivery; otherwise the old
        // account's catalogue would still be handed out.
        fx.api->dropSession();
        QTRY_COMPARE(log.size(), 2);
        QCOMPARE(log.last().status, 409);
        QCOMPARE(log.last().message, QStringLiteral("证券目录或账户会话已变更，请重试。"));
        QVERIFY(log.last().body.isEmpty());
    }
};

TOVRA_TEST(TovraApiReadsTest)

#include "tovra_api_reads_test.moc"
