/*
 * Checks what the API client's data endpoints put on the wire to a loopback server, which calls it
 * refuses before sending, and which simultaneous reads share one request. Apart from the plus-sign
 * test, the tests come in pairs: a _data() method fills rows, and Qt Test runs the method it is
 * named after once per row. A row carries its call as an ApiCall, so one test body can drive many
 * endpoints. Where traffic is expected, the body first registers a reply on fx.own, then makes the
 * call with a ResultLog slot, waits for the callback and inspects the recorded requests.
 */
#include "api_fixtures.h"
#include "service/tovra_api.h"
#include "support/loopback_server.h"
#include "support/service_fixture.h"
#include "support/test_registry.h"

#include <QDateTime>
#include <QJsonDocument>
#include <QTest>

namespace {

// Gives the compact form the endpoints expect, so 1 March 2024 becomes 20240301.
QString day(QDate date)
{
    return date.toString(QStringLiteral("yyyyMMdd"));
}

// Taken in UTC, so the expected ranges do not depend on the time zone of the machine running the
// tests.
QDate today()
{
    return QDateTime::currentDateTimeUtc().date();
}

}  // namespace

class DataEndpointsTest : public QObject {
    Q_OBJECT

    ServiceFixture fx;

private slots:
    // Qt Test calls this before every row, not once per class. The tests count requests from zero,
    // so they depend on start() leaving none behind from the row before. If it fails, the test
    // body is skipped.
    void init() { QVERIFY(fx.start()); }

    void readsAskForTheirPathAndItems_data()
    {
        QTest::addColumn<ApiCall>("call");
        QTest::addColumn<QString>("path");
        QTest::addColumn<QueryItems>("items");

        const QDate now = today();
        QTest::newRow("getPersonal") << ApiCall([](TovraApi& api, TovraCallback cb) { api.getPersonal(cb); })
                                     << "/api/account/tovra" << QueryItems{};
        QTest::newRow("news") << ApiCall([](TovraApi& api, TovraCallback cb) { api.news(cb); }) << "/news/api/feed"
                              << QueryItems{{"lang", "cn"}, {"limit", "35"}};
        // Both ends count towards the fourteen days, hence 13 in the subtraction: a call on the
        // 14th of a month starts on the 1st.
        QTest::newRow("market asks for fourteen days")
            << ApiCall([](TovraApi& api, TovraCallback cb) { api.market(cb); }) << "/api/terminal/market"
            << QueryItems{{"domain", "Market"}, {"dataset", "index_global"}, {"start", day(now.addDays(-13))},
                          {"end", day(now)}, {"limit", "400"}};
        // The outer blanks go, but the case, the inner blanks and the ampersand stay. Symbols in
        // the history, quote and company rows are upper-cased as well.
        QTest::newRow("search trims only")
            << ApiCall([](TovraApi& api, TovraCallback cb) { api.search(QStringLiteral("  brk+b & co "), cb); })
            << "/api/terminal/search"
            << QueryItems{{"q", "brk+b & co"}, {"domain", "Stocks"}, {"limit", "35"}, {"phase", "directory"}};
        // A search of nothing but blanks is still a request, and q stays in the query with an
        // empty value.
        QTest::newRow("search of blanks sends an empty q")
            << ApiCall([](TovraApi& api, TovraCallback cb) { api.search(QStringLiteral("   "), cb); })
            << "/api/terminal/search"
            << QueryItems{{"q", ""}, {"domain", "Stocks"}, {"limit", "35"}, {"phase", "directory"}};
        // Pairs of days asked for and days expected. The count is held to 1 through 6000: 0 and -5
        // both become 1, so start and end are the same day, while 10000 becomes 6000 and starts
        // 5999 days before today.
        const QList<std::pair<int, int>> spans = {{0, 1}, {-5, 1}, {1, 1}, {30, 30}, {10000, 6000}};
        for (const auto& [days, span] : spans) {
            // The stored call runs long after this loop has ended, so days is captured by value.
            QTest::addRow("history of %d days", days)
                << ApiCall([days](TovraApi& api, TovraCallback cb) {
                      api.history(QStringLiteral(" aapl "), QStringLiteral("us-stock"), days, cb);
                   })
                << "/api/terminal/history"
                << QueryItems{{"symbol", "AAPL"}, {"asset", "us-stock"}, {"start", day(now.addDays(-(span - 1)))},
                              {"end", day(now)}, {"limit", "6000"}};
        }
        // Trimming covers the tab as well as the blank, and the letters of the symbol are
        // upper-cased. The asset goes out as given.
        QTest::newRow("quote") << ApiCall([](TovraApi& api, TovraCallback cb) {
            api.quote(QStringLiteral(" 00700.hk\t"), QStringLiteral("hk-stock"), cb);
        }) << "/api/terminal/quote" << QueryItems{{"symbol", "00700.HK"}, {"asset", "hk-stock"}};
        QTest::newRow("company") << ApiCall([](TovraApi& api, TovraCallback cb) {
            api.company(QStringLiteral("msft "), cb);
        }) << "/api/terminal/stock-detail" << QueryItems{{"symbol", "MSFT"}};
        QTest::newRow("workbenchCatalog") << ApiCall([](TovraApi& api, TovraCallback cb) { api.workbenchCatalog(cb); })
                                          << "/api/tovra-workbench/catalog" << QueryItems{};
        // Both dataset items of the caller, x and y, are dropped in favour of the first argument.
        // The remaining items keep their order, b before a, and fund_daily follows them.
        QTest::newRow("workbenchQuery keeps one dataset, last")
            << ApiCall([](TovraApi& api, TovraCallback cb) {
                  api.workbenchQuery(QStringLiteral("fund_daily"),
                                     query({{"dataset", "x"}, {"b", "2"}, {"dataset", "y"}, {"a", "1"}}), cb);
               })
            << "/api/tovra-workbench/query" << QueryItems{{"b", "2"}, {"a", "1"}, {"dataset", "fund_daily"}};
        QTest::newRow("ipo of one day")
            << ApiCall([](TovraApi& api, TovraCallback cb) { api.ipo(QDate(2024, 3, 1), QDate(2024, 3, 1), cb); })
            << "/api/tovra-workbench/ipo" << QueryItems{{"start_date", "20240301"}, {"end_date", "20240301"}};
        // The limit is measured as the distance between the dates. 2024 is a leap year, so 1
        // January to 1 January is exactly 366 and still goes out; one day more is a row of
        // refusalsSendNothing.
        QTest::newRow("ipo of 366 days")
            << ApiCall([](TovraApi& api, TovraCallback cb) { api.ipo(QDate(2024, 1, 1), QDate(2025, 1, 1), cb); })
            << "/api/tovra-workbench/ipo" << QueryItems{{"start_date", "20240101"}, {"end_date", "20250101"}};
        QTest::newRow("briefing") << ApiCall([](TovraApi& api, TovraCallback cb) {
            api.briefing(QStringLiteral("hk"), cb);
        }) << "/api/terminal/market-briefing" << QueryItems{{"market", "hk"}, {"lang", "cn"}};

        // The path cannot be derived from the kind: facts is served by module, evidence sits below
        // core, and news lies outside the equity folder.
        const QList<std::pair<QString, QString>> kinds = {
            {"catalog", "/api/terminal/equity/catalog"},     {"facts", "/api/terminal/equity/module"},
            {"documents", "/api/terminal/equity/documents"}, {"evidence", "/api/terminal/equity/core/evidence"},
            {"news", "/api/terminal/news"},
        };
        for (const auto& [kind, path] : kinds) {
            // The ampersand in the module value must arrive as part of that value and not split it
            // into two items.
            QTest::addRow("equity %s", qPrintable(kind))
                << ApiCall([kind](TovraApi& api, TovraCallback cb) {
                      api.equity(kind, query({{"symbol", "AAPL"}, {"module", "a&b"}}), cb);
                   })
                << path << QueryItems{{"symbol", "AAPL"}, {"module", "a&b"}};
        }
    }

    void readsAskForTheirPathAndItems()
    {
        QFETCH(ApiCall, call);
        QFETCH(QString, path);
        QFETCH(QueryItems, items);
        fx.own->on("GET", path, Reply::json(200, R"({"rows":[1]})"));
        ResultLog log;
        call(*fx.api, log.slot());
        // Runs the event loop until the callback has come, and fails the row if it does not come
        // in time.
        QTRY_COMPARE(log.size(), 1);
        QVERIFY2(log.last().ok(), qPrintable(log.last().message));
        const auto sent = fx.own->requests();
        // Counts all recorded requests, so a repeated or additional one fails the row even if the
        // result was right.
        QCOMPARE(sent.size(), 1);
        QCOMPARE(sent[0].method, QByteArray("GET"));
        QCOMPARE(sent[0].path, path);
        // Compares decoded values, which says nothing about how they were escaped;
        // plusSignsAreEncoded looks at the raw bytes.
        QCOMPARE(decodedItems(sent[0].query), items);
        QVERIFY(sent[0].body.isEmpty());
        // Reads go out without an Origin header, whereas writesPostTheirDocument requires one.
        QVERIFY(!sent[0].hasHeader("Origin"));
    }

    // A "+" in a value is sent encoded, so a form-style decoder does not turn it into a space.
    void plusSignsAreEncoded()
    {
        fx.own->on("GET", "/api/terminal/search", Reply::json(200, "{}"));
        ResultLog log;
        fx.api->search(QStringLiteral("BRK+B"), log.slot());
        QTRY_COMPARE(log.size(), 1);
        // The raw query is compared because decoding could hide the difference between a bare plus
        // and %2B.
        QCOMPARE(fx.own->requests().first().rawQuery,
                 QByteArray("q=BRK%2BB&domain=Stocks&limit=35&phase=directory"));
    }

    void writesPostTheirDocument_data()
    {
        QTest::addColumn<ApiCall>("call");
        QTest::addColumn<QString>("path");
        QTest::addColumn<QByteArray>("body");
        // QJsonObject keeps its keys sorted, so the expected bytes list them alphabetically
        // whatever the order here.
        const QJsonObject document{{QStringLiteral("accountId"), QStringLiteral("acc-1")},
                                   {QStringLiteral("expectedRevision"), 4}};
        const QJsonObject submission{{QStringLiteral("schemaVersion"), 1}, {QStringLiteral("text"), QStringLiteral("好")}};
        QTest::newRow("savePersonal")
            << ApiCall([document](TovraApi& api, TovraCallback cb) { api.savePersonal(document, cb); })
            << "/api/account/tovra" << QByteArray(R"({"accountId":"acc-1","expectedRevision":4})");
        QTest::newRow("feedback") << ApiCall([submission](TovraApi& api, TovraCallback cb) {
            api.feedback(submission, cb);
        }) << "/api/feedback" << QByteArray(R"({"schemaVersion":1,"text":"好"})");
    }

    void writesPostTheirDocument()
    {
        QFETCH(ApiCall, call);
        QFETCH(QString, path);
        QFETCH(QByteArray, body);
        // getPersonal and savePersonal share one path, so the method is what tells the read from
        // the write.
        fx.own->on("POST", path, Reply::json(200, R"({"ok":true})"));
        ResultLog log;
        call(*fx.api, log.slot());
        QTRY_COMPARE(log.size(), 1);
        QVERIFY2(log.last().ok(), qPrintable(log.last().message));
        const auto sent = fx.own->requests();
        QCOMPARE(sent.size(), 1);
        QCOMPARE(sent[0].method, QByteArray("POST"));
        QCOMPARE(sent[0].path, path);
        QVERIFY(sent[0].rawQuery.isEmpty());
        // A byte comparison, so the JSON has to be compact: added blanks or line breaks would fail
        // it.
        QCOMPARE(sent[0].body, body);
        QCOMPARE(sent[0].header("Content-Type"), QByteArray("application/json"));
        QCOMPARE(sent[0].header("Origin"), fx.own->origin().toUtf8());
        QVERIFY(!sent[0].hasHeader("X-CSRF-Token"));
    }

    void refusalsSendNothing_data()
    {
        QTest::addColumn<ApiCall>("call");
        QTest::addColumn<QString>("message");
        const QString range = QStringLiteral("请选择不超过 366 天的日期区间。");
        // One day past the longest accepted range, 367 days from start to end.
        QTest::newRow("ipo of 367 days")
            << ApiCall([](TovraApi& api, TovraCallback cb) { api.ipo(QDate(2024, 1, 1), QDate(2025, 1, 2), cb); })
            << range;
        QTest::newRow("ipo ending before it starts")
            << ApiCall([](TovraApi& api, TovraCallback cb) { api.ipo(QDate(2024, 3, 2), QDate(2024, 3, 1), cb); })
            << range;
        // A default QDate is invalid and gets the same message as a range that is too long or
        // reversed.
        QTest::newRow("ipo with an invalid date")
            << ApiCall([](TovraApi& api, TovraCallback cb) { api.ipo(QDate(), QDate(2024, 3, 1), cb); }) << range;
        const QString kind = QStringLiteral("未知研究数据集。");
        // Kinds are matched by exact case, so Catalog is refused although catalog is known. An
        // empty name is refused too, and so is module, which is part of a path while its kind is
        // called facts.
        for (const QString& name : {QStringLiteral("Catalog"), QString(), QStringLiteral("module")}) {
            QTest::addRow("equity \"%s\"", qPrintable(name))
                << ApiCall([name](TovraApi& api, TovraCallback cb) { api.equity(name, {}, cb); }) << kind;
        }
    }

    void refusalsSendNothing()
    {
        QFETCH(ApiCall, call);
        QFETCH(QString, message);
        ResultLog log;
        // No reply is registered beforehand, since the call has to end inside the client with the
        // row's message.
        call(*fx.api, log.slot());
        fx.expectLocalRefusal(log, message);
    }

    void mergedAndSeparateReads_data()
    {
        QTest::addColumn<ApiCall>("call");
        QTest::addColumn<QString>("path");
        // How many requests two identical calls cause: 1 when the second joins the first, 2 when
        // each sends its own.
        QTest::addColumn<int>("requests");
        QTest::newRow("news merges") << ApiCall([](TovraApi& api, TovraCallback cb) { api.news(cb); })
                                     << "/news/api/feed" << 1;
        QTest::newRow("quote merges") << ApiCall([](TovraApi& api, TovraCallback cb) {
            api.quote(QStringLiteral("aapl"), QStringLiteral("us-stock"), cb);
        }) << "/api/terminal/quote" << 1;
        QTest::newRow("company does not") << ApiCall([](TovraApi& api, TovraCallback cb) {
            api.company(QStringLiteral("aapl"), cb);
        }) << "/api/terminal/stock-detail" << 2;
    }

    void mergedAndSeparateReads()
    {
        QFETCH(ApiCall, call);
        QFETCH(QString, path);
        QFETCH(int, requests);
        Reply held = Reply::json(200, R"({"v":1})");
        // Holding the reply keeps the first request open while the second call is made, and lets
        // the open requests be counted.
        held.hold = true;
        fx.own->on("GET", path, held);
        ResultLog log;
        call(*fx.api, log.slot(1));
        call(*fx.api, log.slot(2));
        QTRY_COMPARE(fx.own->heldCount(), requests);
        // The count reaches 1 as soon as the first request arrives, when an unwanted second one
        // could still be on its way. The pause gives it time to show up before the count is
        // compared again.
        QTest::qWait(50);
        QCOMPARE(fx.own->heldCount(), requests);
        fx.own->releaseAll();
        QTRY_COMPARE(log.size(), 2);
        // Only a shared request fixes the order of the callbacks; two separate replies may finish
        // either way round.
        if (requests == 1) {
            QCOMPARE(log.order, (QList<int>{1, 2}));  // the earlier caller first
            QCOMPARE(log.results[0].body, log.results[1].body);
        }
        // Counted again after the release, so a request sent late, once the first reply was in,
        // also fails the row.
        QCOMPARE(fx.own->count("GET", path), requests);
    }
};

TOVRA_TEST(DataEndpointsTest)

#include "data_endpoints_test.moc"
