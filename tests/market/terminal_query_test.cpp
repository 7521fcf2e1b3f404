/*
 * Turns an area, a catalog function, an instrument, a year and a reference day into a terminal
 * request and checks the resulting path and query. The main test is a table: each row is looked up
 * with terminalFunction, the entry goes to terminalQuery, and the path and decoded items are
 * compared, item order included. Further tests cover date arithmetic, hand-made entries that give
 * no request, percent-encoding, and a sweep over the whole catalog. The reference day is passed in
 * on every call, so the expected dates don't depend on the clock.
 */
#include "instrument_metatype.h"
#include "market/market_model.h"
#include "market/terminal_catalog.h"
#include "support/test_registry.h"

#include <QSet>
#include <QTest>

namespace {

using Items = QList<std::pair<QString, QString>>;

// The instruments differ in type and home market, because both affect the request: an index of the
// cn market gets another dataset than a us index, and a stock's asset name joins market and type,
// as in us-stock.
const Instrument csi300{QStringLiteral("000300.SH"), QStringLiteral("CSI 300"), QStringLiteral("index"),
                        QStringLiteral("CNY"), QStringLiteral("cn")};
// The symbol here is not the one sent: the global index request is expected to carry SPX instead
// of ^GSPC.
const Instrument sp500{QStringLiteral("^GSPC"), QStringLiteral("S&P 500"), QStringLiteral("index"),
                       QStringLiteral("USD"), QStringLiteral("us")};
const Instrument apple{QStringLiteral("AAPL"), QStringLiteral("Apple"), QStringLiteral("stock"), QStringLiteral("USD"),
                       QStringLiteral("us")};
// Four digits on purpose: requests are expected to pad the number to five, so 0700.HK is sent as
// 00700.HK.
const Instrument tencent{QStringLiteral("0700.HK"), QStringLiteral("Tencent"), QStringLiteral("stock"),
                         QStringLiteral("HKD"), QStringLiteral("hk")};

// 10 March 2023: 45 days earlier is 24 January.
const QDate reference(2023, 3, 10);
// Expected tail of the requests with a rolling window. Dates are written yyyyMMdd without
// separators, and the pair is appended after any other items because the comparison is sensitive
// to order.
const Items recent{{"start", "20230124"}, {"end", "20230310"}};

// Flattens a query into a list that QCOMPARE can compare item by item. Values are fully decoded,
// so the rows can spell them plainly, as in "Money & Currency"; the encoded form has its own test
// below.
Items items(const QUrlQuery& query)
{
    Items list;
    for (const auto& [key, value] : query.queryItems(QUrl::FullyDecoded))
        list.append({key, value});
    return list;
}

// Expected items of a market request: domain, dataset and a limit of 400 come first, then whatever
// the row adds. Passing no rest describes a request without filters or dates, as for the ETF
// screener.
Items market(const QString& domain, const QString& dataset, const Items& rest = {})
{
    return Items{{"domain", domain}, {"dataset", dataset}, {"limit", "400"}} + rest;
}

}  // namespace

// Qt Test runs each private slot as a test. A slot whose name ends in _data instead fills the
// table for the slot without that suffix, which then runs once per row.
class TerminalQueryTest : public QObject {
    Q_OBJECT

private slots:
    void catalogFunctions_data()
    {
        // The values streamed into each row must follow the order and types of these columns, and
        // QFETCH must later ask for the same names and types. Plain string literals are stored as
        // QString.
        QTest::addColumn<QString>("area");
        QTest::addColumn<QString>("function");
        QTest::addColumn<Instrument>("instrument");
        QTest::addColumn<int>("year");
        QTest::addColumn<QString>("path");
        QTest::addColumn<Items>("expected");

        const QString marketPath = QStringLiteral("/api/terminal/market");
        // A cn index selects index_daily and is filtered by its own symbol; the us index in the
        // next row selects index_global instead.
        QTest::newRow("index of the home market") << "market" << "indices" << csi300 << 2023 << marketPath
            << market("Market", "index_daily", Items{{"ts_code", "000300.SH"}} + recent);
        QTest::newRow("global index") << "market" << "indices" << sp500 << 2023 << marketPath
            << market("Market", "index_global", Items{{"ts_code", "SPX"}} + recent);
        // A stock can't filter a list of indices, so ts_code is left out and the request covers
        // the global dataset as a whole. The row without a security expects the same.
        QTest::newRow("indices with a stock") << "market" << "indices" << apple << 2023 << marketPath
            << market("Market", "index_global", recent);
        QTest::newRow("indices without a security") << "market" << "indices" << Instrument{} << 2023 << marketPath
            << market("Market", "index_global", recent);
        // A path with no items at all: neither the stock nor the year leaves a trace in the query.
        QTest::newRow("market status") << "market" << "status" << apple << 2023 << "/api/terminal/status" << Items{};
        // An empty path means that the function has no request. The catalog must still contain the
        // entry, since the test fails when the lookup returns null.
        QTest::newRow("market overview has no view") << "market" << "overview" << apple << 2023 << "" << Items{};

        const QString detail = QStringLiteral("/api/terminal/stock-detail");
        // A year before the reference year is asked for in full, from 1 January to 31 December.
        QTest::newRow("description of an earlier year") << "stocks" << "overview" << apple << 2022 << detail
            << Items{{"symbol", "AAPL"}, {"start", "20220101"}, {"end", "20221231"}};
        // In the reference year the range stops at the reference day, here 10 March 2023, not at
        // the end of December.
        QTest::newRow("financials of this year end today") << "stocks" << "financials" << apple << 2023 << detail
            << Items{{"symbol", "AAPL"}, {"start", "20230101"}, {"end", "20230310"}};
        // For 2024 the end is still capped at the reference day while the start stays at 1 January
        // 2024, so start lies after end. The row pins this: the range is neither swapped nor moved
        // back into 2023.
        QTest::newRow("warehouse module of a later year is not clamped") << "stocks" << "research" << apple << 2024
            << detail << Items{{"symbol", "AAPL"}, {"start", "20240101"}, {"end", "20230310"}};
        // The one stock-detail row without dates: the asset and a fixed view replace them, and the
        // symbol is padded to 00700.HK.
        QTest::newRow("valuation") << "stocks" << "valuation" << tencent << 2023 << detail
            << Items{{"symbol", "00700.HK"}, {"asset", "hk-stock"}, {"view", "customer"}};
        QTest::newRow("core") << "stocks" << "core" << apple << 2023 << "/api/terminal/equity/catalog"
                              << Items{{"symbol", "AAPL"}};
        // Without a security both items remain with empty values, unlike ts_code in the index
        // rows, which disappears altogether.
        QTest::newRow("quote without a security keeps the items") << "stocks" << "quote" << Instrument{} << 2023
            << "/api/terminal/quote" << Items{{"symbol", ""}, {"asset", ""}};
        // Combines the padded symbol, the full earlier year and the history limit of 6000, which
        // differs from the 400 of market requests.
        QTest::newRow("price history of an earlier year") << "stocks" << "price-history" << tencent << 2022
            << "/api/terminal/history"
            << Items{{"symbol", "00700.HK"}, {"asset", "hk-stock"}, {"start", "20220101"}, {"end", "20221231"},
                     {"limit", "6000"}};
        QTest::newRow("stock news has no view") << "stocks" << "news" << apple << 2023 << "" << Items{};

        // Labels come before the dates. Of the debt rows, the two cb_daily ones carry this item;
        // the others have dates alone.
        QTest::newRow("debt overview") << "debt" << "overview" << apple << 2023 << marketPath
            << market("Debt", "cb_daily", Items{{"labels", "1"}} + recent);
        QTest::newRow("convertibles") << "debt" << "convertibles" << apple << 2023 << marketPath
            << market("Debt", "cb_daily", Items{{"labels", "1"}} + recent);
        QTest::newRow("sovereign") << "debt" << "sovereign" << apple << 2023 << marketPath << market("Debt", "yc_cb", recent);
        QTest::newRow("debt curves") << "debt" << "curves" << apple << 2023 << marketPath << market("Debt", "yc_cb", recent);
        QTest::newRow("issuance") << "debt" << "issuance" << apple << 2023 << marketPath << market("Debt", "cb_issue", recent);
        QTest::newRow("debt calendar") << "debt" << "calendar" << apple << 2023 << marketPath
                                       << market("Debt", "cb_redeem", recent);
        QTest::newRow("credit has no view") << "debt" << "credit" << apple << 2023 << "" << Items{};

        // Supply requests name no dataset and use a limit of 1000, so the market helper doesn't
        // fit. Both rows share this list, and the second changes instrument and year to show that
        // neither matters.
        const Items supply{{"domain", "Supply"}, {"limit", "1000"}};
        QTest::newRow("supply overview") << "supply" << "overview" << apple << 2023 << marketPath << supply;
        QTest::newRow("supply status is the same request") << "supply" << "status" << tencent << 2020 << marketPath
                                                            << supply;

        QTest::newRow("etf overview") << "etf" << "overview" << apple << 2023 << marketPath
            << market("ETF", "fund_daily", Items{{"labels", "1"}} + recent);
        QTest::newRow("etf screener has no dates") << "etf" << "screener" << apple << 2023 << marketPath
                                                   << market("ETF", "etf_basic");
        QTest::newRow("etf flows") << "etf" << "flows" << apple << 2023 << marketPath
            << market("ETF", "etf_share_size", Items{{"labels", "1"}} + recent);
        // Uses the same history route as the stock price history, here in the reference year, so
        // the end is the reference day.
        QTest::newRow("etf chart") << "etf" << "chart" << apple << 2023 << "/api/terminal/history"
            << Items{{"symbol", "AAPL"}, {"asset", "us-stock"}, {"start", "20230101"}, {"end", "20230310"},
                     {"limit", "6000"}};

        QTest::newRow("futures") << "derivatives" << "futures" << apple << 2023 << marketPath
            << market("Derivatives", "fut_daily", Items{{"labels", "1"}} + recent);
        QTest::newRow("options") << "derivatives" << "options" << apple << 2023 << marketPath
                                 << market("Derivatives", "opt_daily", recent);
        QTest::newRow("open interest") << "derivatives" << "open-interest" << apple << 2023 << marketPath
                                       << market("Derivatives", "fut_holding", recent);
        // Positioning and open interest are two functions with one and the same request, so a
        // change to either must leave the other's row intact.
        QTest::newRow("positioning") << "derivatives" << "positioning" << apple << 2023 << marketPath
                                     << market("Derivatives", "fut_holding", recent);

        QTest::newRow("currencies") << "money" << "fx" << apple << 2023 << marketPath
                                    << market("Money & Currency", "fx_daily", recent);
        QTest::newRow("money-market rates") << "money" << "rates" << apple << 2023 << marketPath
                                            << market("Money & Currency", "shibor", recent);
        // Monthly data uses its own item names and yyyyMM values. The past year 2021 gives 202101
        // to 202112, the full twelve months, instead of the rolling window.
        QTest::newRow("money supply by month of the year") << "money" << "money-supply" << apple << 2021 << marketPath
            << market("Money & Currency", "cn_m", Items{{"start_m", "202101"}, {"end_m", "202112"}});
        QTest::newRow("money overview has no view") << "money" << "overview" << apple << 2023 << "" << Items{};
    }

    void catalogFunctions()
    {
        QFETCH(QString, area);
        QFETCH(QString, function);
        QFETCH(Instrument, instrument);
        QFETCH(int, year);
        QFETCH(QString, path);
        QFETCH(Items, expected);
        const TerminalFunction* entry = terminalFunction(area, function);
        // A failed QVERIFY leaves the slot at once, so a function missing from the catalog is
        // reported here and the null pointer is not dereferenced below.
        QVERIFY(entry);
        const TerminalRequest request = terminalQuery(area, *entry, instrument, year, reference);
        QCOMPARE(request.path, path);
        QCOMPARE(items(request.query), expected);
    }

    // Counts the window back across 29 February. From 10 March 2024, 10 days lead to 29 February,
    // 29 more to 31 January and the last 6 to 25 January: 45 in all. In 2023 the same count ends a
    // day earlier, on 24 January.
    void recentWindowCrossesLeapDays()
    {
        const TerminalFunction* options = terminalFunction(QStringLiteral("derivatives"), QStringLiteral("options"));
        QVERIFY(options);
        const TerminalRequest request =
            terminalQuery(QStringLiteral("derivatives"), *options, apple, 2024, QDate(2024, 3, 10));
        QCOMPARE(request.query.queryItemValue(QStringLiteral("start")), QStringLiteral("20240125"));
        QCOMPARE(request.query.queryItemValue(QStringLiteral("end")), QStringLiteral("20240310"));
    }

    // Uses a hand-made entry to show that the source and the area must fit together. The catalog's
    // supply overview does have a request, so the area and the id alone don't rule one out; this
    // entry with the market source does.
    void marketSourceOutsideTheMarketAreasHasNoRequest()
    {
        TerminalFunction custom;
        custom.id = QStringLiteral("overview");
        custom.source = QStringLiteral("market");
        // "Market" differs from a real area id in its capital letter alone, which shows that areas
        // are matched by exact case. The empty string stands for no area.
        for (const QString& area : {QStringLiteral("supply"), QStringLiteral("stocks"), QStringLiteral("Market"),
                                    QString()}) {
            const TerminalRequest request = terminalQuery(area, custom, apple, 2023, reference);
            // The loop has no row names, so the area is passed as the message to tell which round
            // failed.
            QVERIFY2(request.path.isEmpty(), qPrintable(area));
            QVERIFY(request.query.isEmpty());
        }
        custom.source = QStringLiteral("Quote");  // sources compare case-sensitively
        QVERIFY(terminalQuery(QStringLiteral("stocks"), custom, apple, 2023, reference).path.isEmpty());
    }

    // The domain contains an ampersand, which separates items in a query. Left bare it would cut
    // the value after "Money ", so it must be sent as %26 and the spaces as %20. The trailing
    // ampersand in the expected prefix proves that the value ends there and another item follows.
    void reservedCharactersArriveUnchanged()
    {
        const TerminalFunction* fx = terminalFunction(QStringLiteral("money"), QStringLiteral("fx"));
        QVERIFY(fx);
        const TerminalRequest request = terminalQuery(QStringLiteral("money"), *fx, apple, 2023, reference);
        QVERIFY(request.query.query(QUrl::FullyEncoded).startsWith(QLatin1String("domain=Money%20%26%20Currency&")));
    }

    // Every request goes through the terminal read allow-list, so it must name one of its routes.
    void everyCatalogRequestIsAnAllowedRoute()
    {
        // The routes are written out instead of being taken from the catalog, so an entry that
        // starts using another route fails here until the list is extended.
        const QSet<QString> routes = {
            QStringLiteral("/api/terminal/market"),       QStringLiteral("/api/terminal/status"),
            QStringLiteral("/api/terminal/quote"),        QStringLiteral("/api/terminal/history"),
            QStringLiteral("/api/terminal/stock-detail"), QStringLiteral("/api/terminal/equity/catalog"),
        };
        // Counts the requests that were checked. Without it the test would also pass if the
        // catalog were empty or every entry gave an empty path.
        int served = 0;
        for (const TerminalArea& area : terminalAreas()) {
            for (const TerminalFunction& function : area.functions) {
                // Each function is tried with every kind of instrument, including none, because
                // the request may depend on it.
                for (const Instrument& instrument : {csi300, sp500, apple, tencent, Instrument{}}) {
                    const TerminalRequest request = terminalQuery(area.id, function, instrument, 2023, reference);
                    // Having no request is allowed, but then the query must be empty too; items
                    // without a path would point to a half-built request.
                    if (request.path.isEmpty()) {
                        QVERIFY(request.query.isEmpty());
                        continue;
                    }
                    QVERIFY2(routes.contains(request.path), qPrintable(area.id + '/' + function.id));
                    ++served;
                }
            }
        }
        QVERIFY(served > 0);
    }
};

TOVRA_TEST(TerminalQueryTest)

#include "terminal_query_test.moc"
