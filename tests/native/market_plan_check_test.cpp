/*
 * Table-driven checks of TovraNative::validMarket, which takes a command key, its arguments, a
 * page snapshot and a planned target and answers whether the plan may stand. The helpers in the
 * anonymous namespace build snapshots and targets that agree with each other, and a refused row
 * then upsets a detail of one of them. The two _data slots fill the rows, and the slots of the
 * same name without the suffix fetch one row at a time and compare the verdict. The shared objects
 * are const and the helpers return new ones, so no state passes between rows.
 */
#include "support/test_registry.h"

#include "native/plan_checks.h"
#include "plan_fixtures.h"
#include "recording_callback.h"

#include <QTest>

namespace {

// Baseline snapshot in which state and rendered state agree, so a row needs extras only for the
// detail it is about. Accepted rows pass the same object as requested and as args, because the
// snapshot must have been read for exactly those arguments.
QJsonObject hotSnapshot(const QJsonObject& requested, const QJsonObject& extra = {})
{
    // With no desk in the request, requested.value("desk") is Undefined. Qt drops a key that is
    // given an Undefined value, so requestedDesk is then absent rather than null.
    QJsonObject snapshot{{"schemaVersion", "tovra.native-hot-observation/v1"},
                         {"ready", true},
                         {"accountId", "acct-1"},
                         {"requested", requested},
                         {"mode", "all"},
                         {"renderedMode", "all"},
                         {"activity", "stocks"},
                         {"renderedActivity", "stocks"},
                         {"activityAvailable", true},
                         {"paused", false},
                         {"renderedPaused", false},
                         {"reducedMotion", false},
                         {"refreshAvailable", true},
                         {"refreshRevision", 4},
                         {"requestedDesk", requested.value("desk")},
                         {"deskAvailable", true},
                         {"deskVisible", false},
                         {"lanePaused", false},
                         {"renderedLanePaused", false}};
    // Extras go in last so that they replace a baseline value under the same key: {"ready", 1}
    // takes the place of the true above.
    for (auto it = extra.begin(); it != extra.end(); ++it)
        snapshot.insert(it.key(), it.value());
    return snapshot;
}

// Rows for commands other than refresh leave out the second argument. Its Undefined default means
// that no revision is planned, which is not the same as an explicit JSON null.
QJsonObject hotTarget(const QString& key, const QJsonValue& refreshRevision = QJsonValue::Undefined)
{
    return with(QJsonObject{{"kind", "native-hot-control"}, {"action", key}}, "refreshRevision", refreshRevision);
}

// This route and supplyRoute differ in functionId and workspace and share the rest, so swapping
// them tests where a command belongs while asset, market and symbol stay fixed.
const QJsonObject stocksRoute{{"asset", "stock"}, {"functionId", "core"}, {"marketId", "cn"},
                              {"symbol", "600519.SH"}, {"workspace", "stocks"}};
const QJsonObject supplyRoute{{"asset", "stock"}, {"functionId", "xray"}, {"marketId", "cn"},
                              {"symbol", "600519.SH"}, {"workspace", "supply"}};

// The route is passed here and again to controlTarget as the origin, so that a row can make the
// two differ.
QJsonObject terminalSnapshot(const QJsonObject& route, const QJsonObject& control)
{
    return QJsonObject{{"schemaVersion", "tovra.native-terminal-observation/v1"},
                       {"ready", true},
                       {"accountId", "acct-1"},
                       {"route", route},
                       {"control", control}};
}

// Control as read for a change from 2023 to 2024: value and renderedValue agree on the current
// year, and requestedValue holds the year asked for. yearArgs and plannedYear are built to match,
// so a new value here has to be carried over to them.
const QJsonObject yearControl{{"field", "coreYearKey"}, {"value", "2023"}, {"renderedValue", "2023"},
                              {"requestedValue", "2024"}, {"available", true}, {"optionsHash", QString(64, 'a')}};

QJsonObject controlTarget(const QString& key, const QJsonObject& route, const QJsonObject& control)
{
    return QJsonObject{{"kind", "native-terminal-action"}, {"action", key}, {"origin", route}, {"control", control}};
}

// The planned side of yearControl: beforeValue repeats its value 2023, value repeats its
// requestedValue 2024, and optionsHash is the same run of 64 letters.
const QJsonObject plannedYear{{"field", "coreYearKey"}, {"beforeValue", "2023"}, {"optionsHash", QString(64, 'a')},
                              {"value", "2024"}};

// Here the request is a name while the page works with ids. The current node is e-1, and the
// requested name resolves to materializedValue e-42, which is the id a plan has to carry.
const QJsonObject nodeControl{{"field", "entityId"},
                              {"value", "e-1"},
                              {"requestedValue", "TSMC"},
                              {"available", true},
                              {"materializedValue", "e-42"},
                              {"symbolAfter", "2330.TW"},
                              {"nodeViewApplied", true}};

// The flags vary separately so that rows can show which of them return and retry depend on. The
// queryHash is the same as in searchTarget, so it is not what gets a search row refused.
QJsonObject searchSnapshot(bool active, bool hasQuery, bool pending)
{
    return QJsonObject{{"schemaVersion", "tovra.native-terminal-observation/v1"},
                       {"ready", true},
                       {"accountId", "acct-1"},
                       {"route", stocksRoute},
                       {"search", QJsonObject{{"active", active}, {"queryHash", QString(64, 'q')},
                                              {"hasQuery", hasQuery}, {"pending", pending}}}};
}

// The mode in the target is set apart from the mode in args, which lets the last search row make
// the two disagree.
QJsonObject searchTarget(const char* mode)
{
    return QJsonObject{{"kind", "native-terminal-action"},
                       {"action", "tovra-search-and-data:search-return"},
                       {"origin", stocksRoute},
                       {"search", QJsonObject{{"mode", mode}, {"queryHash", QString(64, 'q')}}}};
}

}  // namespace

// Qt Test runs private slots as test functions and treats a slot ending in _data as the row source
// for the slot it is named after, so a rename has to cover both halves of a pair.
class MarketPlanCheckTest : public QObject {
    Q_OBJECT

private slots:
    // Rows for the hot-page commands. Columns must be added before the first row, and the values
    // streamed into a row must follow their order and types, which Qt Test checks at run time
    // rather than when compiling.
    void discovery_data()
    {
        QTest::addColumn<QString>("key");
        QTest::addColumn<QJsonObject>("args");
        QTest::addColumn<QJsonObject>("snapshot");
        QTest::addColumn<QJsonObject>("target");
        QTest::addColumn<bool>("valid");

        const QJsonObject none;
        // The snapshot's refreshRevision is 4, so the plan has to name 4 + 1 = 5.
        QTest::newRow("refresh to the next revision") << "hot-page:refresh" << none << hotSnapshot(none)
                                                      << hotTarget("hot-page:refresh", 5) << true;
        // JSON has a single number type, so 5.0 counts as revision 5, while the text "5" in the
        // next row does not.
        QTest::newRow("refresh as 5.0") << "hot-page:refresh" << none << hotSnapshot(none)
                                        << hotTarget("hot-page:refresh", 5.0) << true;
        QTest::newRow("refresh as text") << "hot-page:refresh" << none << hotSnapshot(none)
                                         << hotTarget("hot-page:refresh", "5") << false;
        // Being newer is not enough: 6 is greater than 4 but is not the next revision.
        QTest::newRow("refresh skipping one") << "hot-page:refresh" << none << hotSnapshot(none)
                                              << hotTarget("hot-page:refresh", 6) << false;
        // A missing revision counts as 0, which makes 1 the next one.
        QTest::newRow("refresh of a page never refreshed")
            << "hot-page:refresh" << none << with(hotSnapshot(none), "refreshRevision", QJsonValue::Undefined)
            << hotTarget("hot-page:refresh", 1) << true;
        // The planned 5 is right here, so the refusal rests on refreshAvailable being false.
        QTest::newRow("refresh while one runs") << "hot-page:refresh" << none
                                                << hotSnapshot(none, {{"refreshAvailable", false}})
                                                << hotTarget("hot-page:refresh", 5) << false;
        // The action in the target must repeat the command key. The revision is still the right
        // one, which leaves the action as the reason.
        QTest::newRow("action of another key") << "hot-page:refresh" << none << hotSnapshot(none)
                                               << hotTarget("hot-page:kind", 5) << false;
        // The number 1 must not pass for the JSON boolean true.
        QTest::newRow("ready as 1") << "hot-page:refresh" << none << hotSnapshot(none, {{"ready", 1}})
                                    << hotTarget("hot-page:refresh", 5) << false;
        // This is the kind that the targets in searchAndData_data carry; a hot-page command needs
        // native-hot-control even when all else matches.
        QTest::newRow("terminal kind") << "hot-page:refresh" << none << hotSnapshot(none)
                                       << with(hotTarget("hot-page:refresh", 5), "kind", "native-terminal-action") << false;
        // The request in the snapshot has the same value but one key more than args, so the two
        // have to match as whole objects and not just in the key the command uses.
        QTest::newRow("read for other arguments") << "hot-page:kind" << QJsonObject{{"value", "news"}}
                                                  << hotSnapshot({{"value", "news"}, {"extra", 1}})
                                                  << hotTarget("hot-page:kind") << false;
        QTest::newRow("kind") << "hot-page:kind" << QJsonObject{{"value", "news"}} << hotSnapshot({{"value", "news"}})
                              << hotTarget("hot-page:kind") << true;
        // Args and snapshot agree on "News", so the refusal rests on the spelling. The lower-case
        // form passes in the row above.
        QTest::newRow("kind capitalised") << "hot-page:kind" << QJsonObject{{"value", "News"}}
                                          << hotSnapshot({{"value", "News"}}) << hotTarget("hot-page:kind") << false;
        // mode is still "all" while renderedMode is "analysis". A plan must not start from a page
        // whose display has yet to catch up with its state.
        QTest::newRow("mode shown lags") << "hot-page:kind" << QJsonObject{{"value", "news"}}
                                         << hotSnapshot({{"value", "news"}}, {{"renderedMode", "analysis"}})
                                         << hotTarget("hot-page:kind") << false;
        QTest::newRow("activity") << "hot-page:activity" << QJsonObject{{"value", "etf"}} << hotSnapshot({{"value", "etf"}})
                                  << hotTarget("hot-page:activity") << true;
        QTest::newRow("activity unavailable") << "hot-page:activity" << QJsonObject{{"value", "etf"}}
                                              << hotSnapshot({{"value", "etf"}}, {{"activityAvailable", false}})
                                              << hotTarget("hot-page:activity") << false;
        // Reduced motion blocks one direction: pausing is accepted here, and resuming is refused
        // in the next row.
        QTest::newRow("pause under reduced motion") << "hot-page:pause" << QJsonObject{{"paused", true}}
                                                    << hotSnapshot({{"paused", true}}, {{"reducedMotion", true}})
                                                    << hotTarget("hot-page:pause") << true;
        QTest::newRow("resume under reduced motion") << "hot-page:pause" << QJsonObject{{"paused", false}}
                                                     << hotSnapshot({{"paused", false}}, {{"reducedMotion", true}})
                                                     << hotTarget("hot-page:pause") << false;
        // The baseline is not paused, so this also shows that a resume which changes nothing is
        // still accepted.
        QTest::newRow("resume") << "hot-page:pause" << QJsonObject{{"paused", false}} << hotSnapshot({{"paused", false}})
                                << hotTarget("hot-page:pause") << true;
        // Args and snapshot carry the same text, so they match; the value is refused for not being
        // a boolean.
        QTest::newRow("paused as text") << "hot-page:pause" << QJsonObject{{"paused", "true"}}
                                        << hotSnapshot({{"paused", "true"}}) << hotTarget("hot-page:pause") << false;
        QTest::newRow("desk") << "hot-page:desk" << QJsonObject{{"desk", "hk"}} << hotSnapshot({{"desk", "hk"}})
                              << hotTarget("hot-page:desk") << true;
        // lanePaused is false while renderedLanePaused is true. The two must agree even for a
        // command that only picks a desk.
        QTest::newRow("desk whose lane menu disagrees") << "hot-page:desk" << QJsonObject{{"desk", "hk"}}
                                                        << hotSnapshot({{"desk", "hk"}}, {{"renderedLanePaused", true}})
                                                        << hotTarget("hot-page:desk") << false;
        QTest::newRow("desk that does not exist") << "hot-page:desk" << QJsonObject{{"desk", "hk"}}
                                                  << hotSnapshot({{"desk", "hk"}}, {{"deskAvailable", false}})
                                                  << hotTarget("hot-page:desk") << false;
        // deskVisible is false in the baseline, so this row and the plain desk row show that a
        // desk need not be visible to be addressed.
        QTest::newRow("lane pause") << "hot-page:lane-pause" << QJsonObject{{"desk", "hk"}, {"paused", true}}
                                    << hotSnapshot({{"desk", "hk"}, {"paused", true}}) << hotTarget("hot-page:lane-pause")
                                    << true;
        // A missing paused is refused rather than read as false. Args and snapshot both lack it,
        // so they still match each other.
        QTest::newRow("lane pause without a boolean") << "hot-page:lane-pause" << QJsonObject{{"desk", "hk"}}
                                                      << hotSnapshot({{"desk", "hk"}}) << hotTarget("hot-page:lane-pause")
                                                      << false;
        // Action and request fit the key, which leaves the unknown key itself as the reason for
        // refusal.
        QTest::newRow("key outside the six") << "hot-page:scroll" << none << hotSnapshot(none)
                                             << hotTarget("hot-page:scroll") << false;
    }
    // Runs once per row. QFETCH finds a column by its name, so these names and types have to stay
    // equal to those given to addColumn.
    void discovery()
    {
        QFETCH(QString, key);
        QFETCH(QJsonObject, args);
        QFETCH(QJsonObject, snapshot);
        QFETCH(QJsonObject, target);
        QFETCH(bool, valid);
        QCOMPARE(TovraNative::validMarket(key, args, snapshot, target), valid);
    }

    void searchAndData_data()
    {
        QTest::addColumn<QString>("key");
        QTest::addColumn<QJsonObject>("args");
        QTest::addColumn<QJsonObject>("snapshot");
        QTest::addColumn<QJsonObject>("target");
        QTest::addColumn<bool>("valid");

        const QString year = "tovra-search-and-data:core-year";
        const QJsonObject yearArgs{{"value", "2024"}};
        // The matching case: args ask for 2024, the control was read for 2024, and the plan goes
        // from 2023 to 2024 under the same optionsHash. The refused year rows below start from it.
        QTest::newRow("core year") << year << yearArgs << terminalSnapshot(stocksRoute, yearControl)
                                   << controlTarget(year, stocksRoute, plannedYear) << true;
        // Snapshot and origin share the supply route and so agree; the command is refused because
        // it does not belong to that route.
        QTest::newRow("core year in the supply workspace")
            << year << yearArgs << terminalSnapshot(supplyRoute, yearControl) << controlTarget(year, supplyRoute, plannedYear)
            << false;
        // The origin differs from the page's route in the symbol alone, which is enough to make
        // the plan stale.
        QTest::newRow("planned from another route")
            << year << yearArgs << terminalSnapshot(stocksRoute, yearControl)
            << controlTarget(year, with(stocksRoute, "symbol", "000001.SZ"), plannedYear) << false;
        QTest::newRow("shown value lags") << year << yearArgs
                                          << terminalSnapshot(stocksRoute, with(yearControl, "renderedValue", "2022"))
                                          << controlTarget(year, stocksRoute, plannedYear) << false;
        // Args and plan both say 2021, but the control was read for 2024, so its available flag
        // says nothing about 2021.
        QTest::newRow("read for another value") << year << QJsonObject{{"value", "2021"}}
                                                << terminalSnapshot(stocksRoute, yearControl)
                                                << controlTarget(year, stocksRoute, with(plannedYear, "value", "2021"))
                                                << false;
        QTest::newRow("value not offered") << year << yearArgs
                                           << terminalSnapshot(stocksRoute, with(yearControl, "available", false))
                                           << controlTarget(year, stocksRoute, plannedYear) << false;
        // The reverse of the row for another value: args and control agree on 2024 and the plan
        // alone says 2022.
        QTest::newRow("planned value other than asked") << year << yearArgs << terminalSnapshot(stocksRoute, yearControl)
                                                        << controlTarget(year, stocksRoute, with(plannedYear, "value", "2022"))
                                                        << false;
        // The value is still on offer, but the plan was made against a different list of options.
        QTest::newRow("options changed") << year << yearArgs << terminalSnapshot(stocksRoute, yearControl)
                                         << controlTarget(year, stocksRoute, with(plannedYear, "optionsHash", QString(64, 'b')))
                                         << false;
        // Key and action agree on core-period, while control and plan both name coreYearKey. A
        // command is tied to its own field, so their agreement does not help.
        QTest::newRow("control of another field")
            << "tovra-search-and-data:core-period" << yearArgs << terminalSnapshot(stocksRoute, yearControl)
            << controlTarget("tovra-search-and-data:core-period", stocksRoute, plannedYear) << false;

        const QString node = "tovra-search-and-data:supply-node";
        const QJsonObject plannedNode{{"field", "entityId"}, {"beforeValue", "e-1"}, {"value", "e-42"}};
        // The argument is the name, the plan holds the resolved id e-42, and expectedSymbol equals
        // the control's symbolAfter.
        QTest::newRow("node resolved from a name")
            << node << QJsonObject{{"value", "TSMC"}} << terminalSnapshot(supplyRoute, nodeControl)
            << with(controlTarget(node, supplyRoute, plannedNode), "expectedSymbol", "2330.TW") << true;
        // Repeating the name from args is refused: the plan must hold materializedValue, not
        // requestedValue.
        QTest::newRow("node planned as named")
            << node << QJsonObject{{"value", "TSMC"}} << terminalSnapshot(supplyRoute, nodeControl)
            << with(controlTarget(node, supplyRoute, with(plannedNode, "value", "TSMC")), "expectedSymbol", "2330.TW")
            << false;
        QTest::newRow("node with another symbol")
            << node << QJsonObject{{"value", "TSMC"}} << terminalSnapshot(supplyRoute, nodeControl)
            << with(controlTarget(node, supplyRoute, plannedNode), "expectedSymbol", "TSM") << false;
        // The mirror of the core year row in the supply workspace: both sides share stocksRoute,
        // and the node command does not belong there.
        QTest::newRow("node in the stocks workspace")
            << node << QJsonObject{{"value", "TSMC"}} << terminalSnapshot(stocksRoute, nodeControl)
            << with(controlTarget(node, stocksRoute, plannedNode), "expectedSymbol", "2330.TW") << false;

        const QString back = "tovra-search-and-data:search-return";
        // Return passes with hasQuery false and pending true, the two states that get a retry
        // refused below. It does need active, as the next row shows.
        QTest::newRow("return ignores query and pending") << back << QJsonObject{{"mode", "return"}}
                                                          << searchSnapshot(true, false, true) << searchTarget("return")
                                                          << true;
        QTest::newRow("return from no results") << back << QJsonObject{{"mode", "return"}}
                                                << searchSnapshot(false, false, false) << searchTarget("return") << false;
        QTest::newRow("retry") << back << QJsonObject{{"mode", "retry"}} << searchSnapshot(true, true, false)
                               << searchTarget("retry") << true;
        QTest::newRow("retry while pending") << back << QJsonObject{{"mode", "retry"}} << searchSnapshot(true, true, true)
                                             << searchTarget("retry") << false;
        QTest::newRow("retry without a query") << back << QJsonObject{{"mode", "retry"}}
                                               << searchSnapshot(true, false, false) << searchTarget("retry") << false;
        // The plan's mode must equal the one asked for. The flags here would allow either mode.
        QTest::newRow("mode other than planned") << back << QJsonObject{{"mode", "retry"}}
                                                 << searchSnapshot(true, true, false) << searchTarget("return") << false;
    }
    void searchAndData()
    {
        QFETCH(QString, key);
        QFETCH(QJsonObject, args);
        QFETCH(QJsonObject, snapshot);
        QFETCH(QJsonObject, target);
        QFETCH(bool, valid);
        QCOMPARE(TovraNative::validMarket(key, args, snapshot, target), valid);
    }
};

// Because the Q_OBJECT class is defined in a .cpp file, the moc output has to be included below,
// after the class is complete.
TOVRA_TEST(MarketPlanCheckTest)
#include "market_plan_check_test.moc"
