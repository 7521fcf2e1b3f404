/*
 * Checks when an observed page counts as proof that a requested action took effect, by calling
 * TovraNative::confirmed with the target, the page seen afterwards and the page seen before. The
 * builders at the top return settled pages, and a row overrides just the members its case is
 * about, so an unexpected result points at those members. Three data-driven pairs cover the hot
 * page, the terminal and the news page; Qt Test runs a _data slot first and then its partner once
 * per row. Hot rows put the requested values in the before page, while terminal and news rows put
 * them in the target.
 */
#include "support/test_registry.h"
#include "support/json_fixtures.h"

#include "native/native_receiver.h"
#include "recording_callback.h"

#include <QTest>

namespace {

// Settled hot page at refresh revision 5, where each value with a rendered twin agrees with it. It
// satisfies requests for news, etf, desk hk or an unpaused feed without overrides, so changing a
// default here can flip rows that pass hotPage() as it is.
QJsonObject hotPage(const QJsonObject& extra = {})
{
    // Members of extra have to win over defaults of the same name, otherwise the row with
    // refreshRevision 6 would still describe revision 5.
    return merged(QJsonObject{{"schemaVersion", "tovra.native-hot-observation/v1"},
                              {"ready", true},
                              {"accountId", "acct-1"},
                              {"mode", "news"},
                              {"renderedMode", "news"},
                              {"activity", "etf"},
                              {"renderedActivity", "etf"},
                              {"activityAvailable", true},
                              {"paused", false},
                              {"renderedPaused", false},
                              {"refreshRevision", 5},
                              {"refreshAvailable", true},
                              {"requestedDesk", "hk"},
                              {"deskAvailable", true},
                              {"deskVisible", true},
                              {"lanePaused", true},
                              {"renderedLanePaused", true}},
                  extra);
}

// The plan travels under requested in the before page, because the target built in discovery()
// carries only kind, action and refreshRevision.
QJsonObject hotBefore(const QJsonObject& requested)
{
    return merged(hotPage(), {{"requested", requested}});
}

// Starting point for the terminal rows: origin of the year target and route of the before page. An
// after page with another symbol or workspace therefore describes leaving the place where the
// action began.
const QJsonObject stockCoreRoute{{"workspace", "stocks"}, {"symbol", "600519.SH"}, {"functionId", "core"}};

QJsonObject terminalPage(const QJsonObject& route, const QJsonObject& control, const QJsonObject& search = {})
{
    QJsonObject page{{"schemaVersion", "tovra.native-terminal-observation/v1"}, {"ready", true}, {"accountId", "acct-1"},
                     {"route", route}, {"control", control}};
    // An empty search leaves the key out, so year and node rows describe a page with no search
    // state rather than one with an empty search object.
    if (!search.isEmpty())
        page.insert("search", search);
    return page;
}

// Settled news page: the three read counters stand at 8, no error is set, the filters are empty
// and sort is latest. Without overrides it serves as a finished refresh, as a completed reset and
// as the result of loading a second page.
QJsonObject newsPage(const QJsonObject& extra = {})
{
    return merged(QJsonObject{{"schemaVersion", "tovra.native-news-observation/v1"},
                              {"mode", "news"},
                              {"accountId", "acct-1"},
                              {"ready", true},
                              {"connected", true},
                              {"busy", false},
                              {"filtersExpanded", false},
                              {"directoryLoaded", true},
                              {"catalogRevision", 3},
                              {"catalogError", QJsonValue::Null},
                              {"library", false},
                              {"readRevision", 8},
                              {"completedRead", 8},
                              {"successRead", 8},
                              {"readError", QJsonValue::Null},
                              {"pages", 2},
                              {"recordCount", 100},
                              {"cursorRecovered", false},
                              {"filterHash", QString(64, 'f')},
                              {"tag", "global"},
                              {"renderedTag", "global"},
                              {"q", ""},
                              {"renderedQuery", ""},
                              {"renderedMarket", ""},
                              {"window", ""},
                              {"renderedPeriod", ""},
                              {"publisher", ""},
                              {"renderedPublisher", ""},
                              {"asset", ""},
                              {"renderedAsset", ""},
                              {"sort", "latest"},
                              {"renderedSort", "latest"}},
                  extra);
}

// Derives the action from field, so refresh gives news-page:refresh, and plans read revision 8 to
// match newsPage(). Entries in extra can replace either one.
QJsonObject newsPageTarget(const QString& field, const QJsonObject& extra = {})
{
    return merged(QJsonObject{{"kind", "native-data-control"}, {"action", "news-page:" + field}, {"feature", "news"},
                              {"accountId", "acct-1"}, {"field", field}, {"readRevision", 8}},
                  extra);
}

}  // namespace

// Column names and types must match between a _data slot and its QFETCH calls, and row values must
// be streamed in the order of the addColumn calls; Qt Test checks this only at run time.
class MarketNewsConfirmationTest : public QObject {
    Q_OBJECT

private slots:
    void discovery_data()
    {
        QTest::addColumn<QString>("action");
        QTest::addColumn<QJsonObject>("requested");
        QTest::addColumn<QJsonObject>("after");
        QTest::addColumn<bool>("reached");

        // Refresh needs no requested value, but a row must still supply one value per column, so
        // this empty object fills the second.
        const QJsonObject none;
        QTest::newRow("refresh reached") << "hot-page:refresh" << none << hotPage() << true;
        // The target plans revision 5, so a page already at 6 shows a different refresh and must
        // not confirm this one.
        QTest::newRow("refreshed twice") << "hot-page:refresh" << none << hotPage({{"refreshRevision", 6}}) << false;
        QTest::newRow("refresh still running") << "hot-page:refresh" << none << hotPage({{"refreshAvailable", false}})
                                               << false;
        // A missing ready flag must not pass for true.
        QTest::newRow("ready absent") << "hot-page:refresh" << none << with(hotPage(), "ready", QJsonValue::Undefined)
                                      << false;
        // The target names no account; acct-2 differs from the acct-1 held in the before page.
        QTest::newRow("account changed") << "hot-page:refresh" << none << hotPage({{"accountId", "acct-2"}}) << false;
        QTest::newRow("kind shown") << "hot-page:kind" << QJsonObject{{"value", "news"}} << hotPage() << true;
        // mode is already news here, but that is not enough while renderedMode still says all.
        QTest::newRow("kind not drawn yet") << "hot-page:kind" << QJsonObject{{"value", "news"}}
                                            << hotPage({{"renderedMode", "all"}}) << false;
        QTest::newRow("activity") << "hot-page:activity" << QJsonObject{{"value", "etf"}} << hotPage() << true;
        // The wanted value is itself false, so the check has to compare values rather than test
        // for a true flag.
        QTest::newRow("resumed") << "hot-page:pause" << QJsonObject{{"paused", false}} << hotPage() << true;
        QTest::newRow("pause not drawn") << "hot-page:pause" << QJsonObject{{"paused", true}}
                                         << hotPage({{"paused", true}}) << false;
        QTest::newRow("desk shown") << "hot-page:desk" << QJsonObject{{"desk", "hk"}} << hotPage() << true;
        // deskAvailable stays true, which shows that availability alone does not confirm a desk
        // switch.
        QTest::newRow("desk exists, not shown") << "hot-page:desk" << QJsonObject{{"desk", "hk"}}
                                                << hotPage({{"deskVisible", false}}) << false;
        // Unlike a desk switch, a lane pause does not need the desk to be visible; lanePaused and
        // renderedLanePaused are both still true here.
        QTest::newRow("lane paused on a desk not shown") << "hot-page:lane-pause"
                                                         << QJsonObject{{"desk", "hk"}, {"paused", true}}
                                                         << hotPage({{"deskVisible", false}}) << true;
        QTest::newRow("lane menu lags") << "hot-page:lane-pause" << QJsonObject{{"desk", "hk"}, {"paused", true}}
                                        << hotPage({{"renderedLanePaused", false}}) << false;
    }
    void discovery()
    {
        QFETCH(QString, action);
        QFETCH(QJsonObject, requested);
        QFETCH(QJsonObject, after);
        QFETCH(bool, reached);
        const QJsonObject target{{"kind", "native-hot-control"}, {"action", action}, {"refreshRevision", 5}};
        // All three arguments are QJsonObject, so swapping the after and before pages would still
        // compile.
        QCOMPARE(TovraNative::confirmed(target, after, hotBefore(requested)), reached);
    }

    void searchAndData_data()
    {
        QTest::addColumn<QJsonObject>("target");
        QTest::addColumn<QJsonObject>("after");
        QTest::addColumn<bool>("reached");

        const QJsonObject shown{{"field", "coreYearKey"}, {"available", true}, {"value", "2024"}, {"renderedValue", "2024"}};
        const QJsonObject year{{"kind", "native-terminal-action"},
                               {"action", "tovra-search-and-data:core-year"},
                               {"origin", stockCoreRoute},
                               {"control", QJsonObject{{"field", "coreYearKey"}, {"value", "2024"}}}};
        QTest::newRow("year shown") << year << terminalPage(stockCoreRoute, shown) << true;
        QTest::newRow("year not drawn") << year << terminalPage(stockCoreRoute, with(shown, "renderedValue", "2023")) << false;
        // The control still reads 2024, but for another symbol, so a matching control does not
        // count once the route has left the origin.
        QTest::newRow("security changed") << year << terminalPage(with(stockCoreRoute, "symbol", "000001.SZ"), shown)
                                          << false;
        QTest::newRow("workspace changed") << year << terminalPage(with(stockCoreRoute, "workspace", "supply"), shown)
                                           << false;
        QTest::newRow("schema changed")
            << year << with(terminalPage(stockCoreRoute, shown), "schemaVersion", "tovra.native-hot-observation/v1") << false;

        const QJsonObject xray{{"workspace", "supply"}, {"symbol", "2330.TW"}, {"functionId", "xray"}};
        const QJsonObject node{{"field", "entityId"}, {"available", true}, {"value", "e-42"}, {"nodeViewApplied", true}};
        // Choosing a node may change the symbol: origin holds 600519.SH, while the accepted page
        // is on 2330.TW, the value of expectedSymbol.
        const QJsonObject nodeTarget{{"kind", "native-terminal-action"},
                                     {"action", "tovra-search-and-data:supply-node"},
                                     {"origin", with(xray, "symbol", "600519.SH")},
                                     {"control", QJsonObject{{"field", "entityId"}, {"value", "e-42"}}},
                                     {"expectedSymbol", "2330.TW"}};
        QTest::newRow("node in its x-ray") << nodeTarget << terminalPage(xray, node) << true;
        QTest::newRow("node, not the x-ray") << nodeTarget << terminalPage(with(xray, "functionId", "graph"), node)
                                             << false;
        // The value is already e-42; the node is confirmed only once nodeViewApplied is true as
        // well.
        QTest::newRow("node view not applied") << nodeTarget
                                               << terminalPage(xray, with(node, "nodeViewApplied", false)) << false;
        QTest::newRow("node, other symbol") << nodeTarget << terminalPage(with(xray, "symbol", "TSM"), node) << false;

        const QJsonObject search{{"active", true}, {"pending", false}, {"queryHash", QString(64, 'q')}};
        const QJsonObject back{{"kind", "native-terminal-action"},
                               {"action", "tovra-search-and-data:search-return"},
                               {"search", QJsonObject{{"mode", "return"}, {"queryHash", QString(64, 'q')}}}};
        // Returning is confirmed by active being false. The hash z differs from the planned one
        // and pending is absent, and neither matters.
        QTest::newRow("returned, any query") << back
                                             << terminalPage(stockCoreRoute, {}, {{"active", false}, {"queryHash", "z"}})
                                             << true;
        QTest::newRow("still on the results") << back << terminalPage(stockCoreRoute, {}, search) << false;
        // Retry wants the opposite end state: results still active, nothing pending, and the same
        // query hash as planned.
        const QJsonObject retry = with(back, "search", QJsonObject{{"mode", "retry"}, {"queryHash", QString(64, 'q')}});
        QTest::newRow("retried") << retry << terminalPage(stockCoreRoute, {}, search) << true;
        QTest::newRow("retry pending") << retry << terminalPage(stockCoreRoute, {}, with(search, "pending", true)) << false;
        QTest::newRow("retried another query") << retry
                                               << terminalPage(stockCoreRoute, {}, with(search, "queryHash", QString(64, 'r')))
                                               << false;
        // The content decides the branch: a control key that plans a search is judged as one.
        QTest::newRow("search member on a control key")
            << with(back, "action", "tovra-search-and-data:core-year")
            << terminalPage(stockCoreRoute, shown, {{"active", false}}) << true;
    }
    void searchAndData()
    {
        QFETCH(QJsonObject, target);
        QFETCH(QJsonObject, after);
        QFETCH(bool, reached);
        // This page has an empty control and no search, so the expected values can come only from
        // the target.
        const QJsonObject before = terminalPage(stockCoreRoute, {});
        QCOMPARE(TovraNative::confirmed(target, after, before), reached);
    }

    void news_data()
    {
        QTest::addColumn<QJsonObject>("target");
        QTest::addColumn<QJsonObject>("after");
        QTest::addColumn<bool>("reached");

        QTest::newRow("refresh read 8/8/8") << newsPageTarget("refresh") << newsPage() << true;
        // completedRead reaches 8 but successRead stays at 7: a read that ended is not yet one
        // that succeeded.
        QTest::newRow("read failed") << newsPageTarget("refresh") << newsPage({{"successRead", 7}}) << false;
        // The counters agree with each other at 9, yet the target planned 8, so agreement alone is
        // not enough.
        QTest::newRow("a second read") << newsPageTarget("refresh")
                                       << newsPage({{"readRevision", 9}, {"completedRead", 9}, {"successRead", 9}}) << false;
        // The text "8" must not match the number 8.
        QTest::newRow("revision as text") << newsPageTarget("refresh", {{"readRevision", "8"}}) << newsPage() << false;
        QTest::newRow("read error shown") << newsPageTarget("refresh") << newsPage({{"readError", "NATIVE_NEWS_READ_FAILED"}})
                                          << false;
        QTest::newRow("analysis page for news") << newsPageTarget("refresh") << newsPage({{"mode", "analysis"}}) << false;
        QTest::newRow("read in flight") << newsPageTarget("refresh") << newsPage({{"busy", true}}) << false;
        QTest::newRow("disconnected") << newsPageTarget("refresh") << newsPage({{"connected", false}}) << false;

        // Opening the filters is judged by catalogue revision 4. The accepted page has
        // readRevision 2 against the target's 8, so the read counter plays no part.
        const QJsonObject filters = newsPageTarget("filters", {{"catalogRevision", 4}});
        QTest::newRow("filters open") << filters
                                      << newsPage({{"filtersExpanded", true}, {"catalogRevision", 4}, {"readRevision", 2}})
                                      << true;
        QTest::newRow("catalogue one behind") << filters << newsPage({{"filtersExpanded", true}}) << false;
        QTest::newRow("catalogue failed")
            << filters
            << newsPage({{"filtersExpanded", true}, {"catalogRevision", 4}, {"catalogError", "NATIVE_NEWS_CATALOG_READ_FAILED"}})
            << false;

        // With noop set no new read is expected, so readRevision 3 is accepted because the library
        // is open.
        QTest::newRow("library already open") << newsPageTarget("library", {{"noop", true}})
                                              << newsPage({{"library", true}, {"readRevision", 3}}) << true;
        QTest::newRow("library opened") << newsPageTarget("library") << newsPage({{"library", true}}) << true;

        // Starts from 1 page and 50 records. The default page with 2 and 100 adds exactly one
        // page; 3 pages is one too many, and 40 records is fewer than before.
        const QJsonObject more = newsPageTarget("more", {{"filterHash", QString(64, 'f')}, {"beforeCount", 50}, {"beforePages", 1}});
        QTest::newRow("more appended") << more << newsPage() << true;
        QTest::newRow("more, two pages") << more << newsPage({{"pages", 3}}) << false;
        QTest::newRow("more lost records") << more << newsPage({{"recordCount", 40}}) << false;
        // A recovered cursor starts the list again, so 1 page with 20 records is accepted although
        // the usual growth from 1 and 50 did not happen.
        QTest::newRow("cursor expired, reloaded") << more << newsPage({{"cursorRecovered", true}, {"pages", 1}, {"recordCount", 20}})
                                                  << true;
        QTest::newRow("more under other filters") << more << newsPage({{"filterHash", QString(64, 'g')}}) << false;

        QTest::newRow("reset") << newsPageTarget("reset") << newsPage() << true;
        QTest::newRow("reset, period still set") << newsPageTarget("reset") << newsPage({{"window", "7d"}}) << false;
        QTest::newRow("reset, library open") << newsPageTarget("reset") << newsPage({{"library", true}}) << false;
        // An absent library flag must not be taken for a closed library.
        QTest::newRow("reset, library state absent") << newsPageTarget("reset") << with(newsPage(), "library", QJsonValue::Undefined)
                                                     << false;
        QTest::newRow("reset, other sort") << newsPageTarget("reset") << newsPage({{"sort", "hot"}}) << false;

        const QJsonObject query = newsPageTarget("query", {{"action", "news-page:search"}, {"value", "chips"}});
        QTest::newRow("query applied and shown") << query << newsPage({{"q", "chips"}, {"renderedQuery", "chips"}}) << true;
        // q holds chips but renderedQuery is still empty, so the query was applied without being
        // shown.
        QTest::newRow("query not in the box") << query << newsPage({{"q", "chips"}}) << false;

        // A market needs three matches: tag and renderedTag equal to market:hk, and renderedMarket
        // equal to hk.
        const QJsonObject market = newsPageTarget("market", {{"value", "hk"}, {"tag", "market:hk"}});
        QTest::newRow("market") << market
                                << newsPage({{"tag", "market:hk"}, {"renderedTag", "market:hk"}, {"renderedMarket", "hk"}})
                                << true;
        QTest::newRow("market tag, market not shown") << market
                                                      << newsPage({{"tag", "market:hk"}, {"renderedTag", "market:hk"}})
                                                      << false;
        // The value x appears nowhere on the page; the match rests on desk:fund in tag and
        // renderedTag.
        QTest::newRow("workspace by its tag") << newsPageTarget("workspace", {{"value", "x"}, {"tag", "desk:fund"}})
                                              << newsPage({{"tag", "desk:fund"}, {"renderedTag", "desk:fund"}}) << true;
        // The target calls this field period, while the page reports it as window and
        // renderedPeriod.
        QTest::newRow("period as window") << newsPageTarget("period", {{"value", "7d"}})
                                          << newsPage({{"window", "7d"}, {"renderedPeriod", "7d"}}) << true;
        QTest::newRow("period not drawn") << newsPageTarget("period", {{"value", "7d"}}) << newsPage({{"window", "7d"}})
                                          << false;
        QTest::newRow("publisher") << newsPageTarget("publisher", {{"value", "Wire"}})
                                   << newsPage({{"publisher", "Wire"}, {"renderedPublisher", "Wire"}}) << true;
        QTest::newRow("sort") << newsPageTarget("sort", {{"value", "hot"}}) << newsPage({{"sort", "hot"}, {"renderedSort", "hot"}})
                              << true;
    }
    void news()
    {
        QFETCH(QJsonObject, target);
        QFETCH(QJsonObject, after);
        QFETCH(bool, reached);
        // The before page is empty, so a news target has to carry earlier facts itself, as more
        // does with beforeCount and beforePages.
        QCOMPARE(TovraNative::confirmed(target, after, QJsonObject()), reached);
    }
};

// Because Q_OBJECT is used in a source file, the moc output is included below, after the class
// definition it depends on.
TOVRA_TEST(MarketNewsConfirmationTest)
#include "market_news_confirmation_test.moc"
