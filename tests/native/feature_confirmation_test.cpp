/*
 * Checks how a page snapshot is judged against a planned target: TovraNative::confirmed gets both
 * and answers whether the page has reached what the target asked for. The builders produce
 * snapshots that fit the targets written beside them, sharing account, hashes and counters. A row
 * then often replaces a single member, so that an expected false can be traced to that member. Qt
 * Test runs features_data first to fill the table and then calls features once per row, so the
 * quant, data, briefing, calendar and list pages share one test body.
 */
#include "support/test_registry.h"
#include "support/json_fixtures.h"

#include "native/native_receiver.h"
#include "recording_callback.h"

#include <QJsonArray>
#include <QTest>

namespace {

// Serves both as the destination in the quant target and as the route and renderedRoute of
// quantPage. Changing it therefore moves both sides together and the positive rows keep matching.
const QJsonObject destination{{"hash", "#quant/easy/universe"}, {"view", "quant"}, {"mode", "guided"}, {"step", "universe"}};

// A quant page that has arrived: the requested and the drawn route agree and no dialog is open. It
// carries no connected member, which the first quant row relies on. Members in extra replace the
// ones given here.
QJsonObject quantPage(const QJsonObject& extra = {})
{
    return merged(QJsonObject{{"accountId", "acct-1"}, {"ready", true}, {"modalOpen", false}, {"workspaceId", "ws-1"},
                              {"route", destination}, {"renderedRoute", destination}, {"draftFingerprint", "fp"}},
                  extra);
}

// One snapshot that satisfies the open, search, dataset, parameters, query and export targets at
// once. Its counters and hashes are the values the targets below repeat, for example querySequence
// 3 and resultHash rows, so changing one here means changing the rows that name it.
QJsonObject dataPage(const QJsonObject& extra = {})
{
    return merged(QJsonObject{{"accountId", "acct-1"},
                              {"connected", true},
                              {"feature", "data"},
                              {"open", true},
                              {"headingReady", true},
                              {"phase", "ready"},
                              {"catalogGeneration", 5},
                              {"catalogReady", true},
                              {"epoch", 3},
                              {"catalogHash", "cat"},
                              {"search", "flows"},
                              {"category", "macro"},
                              {"selected", "fund_flows"},
                              {"renderedSelected", "fund_flows"},
                              {"formConnected", true},
                              {"parameterRules", QJsonArray{QJsonObject{{"name", "top"}, {"value", "10"}},
                                                            QJsonObject{{"name", "start"}, {"value", "2024-01-02"}}}},
                              {"limit", 500},
                              {"formHash", "form"},
                              {"querySequence", 3},
                              {"queryState", "succeeded"},
                              {"resultReady", true},
                              {"resultRendered", true},
                              {"resultHash", "rows"},
                              {"exportSequence", 1},
                              {"lastExport", QJsonObject{{"resultHash", "rows"}, {"sha256", QString(64, 'a')}, {"bytes", 90}}}},
                  extra);
}

// Takes just the last part of the action and puts the feature-modal-data prefix in front, so
// "open" becomes "feature-modal-data:open". Epoch, catalogue hash, dataset and form hash equal
// those of dataPage, and a row adds what its own action needs.
QJsonObject dataPageTarget(const QString& action, const QJsonObject& extra = {})
{
    return merged(QJsonObject{{"kind", "native-data-control"}, {"action", "feature-modal-data:" + action},
                              {"accountId", "acct-1"}, {"epoch", 3}, {"catalogHash", "cat"},
                              {"datasetId", "fund_flows"}, {"formHash", "form"}},
                  extra);
}

// A briefing page at rest. The market appears as chosen, drawn and loaded, and the three must be
// kept alike here, because rows make the page lag by changing one of them. The null
// nativeErrorCode stands for no failure and differs from leaving the member out.
QJsonObject briefingPage(const QJsonObject& extra = {})
{
    return merged(QJsonObject{{"accountId", "acct-1"}, {"connected", true}, {"ready", true}, {"loading", false},
                              {"nativeErrorCode", QJsonValue::Null}, {"market", "hk"}, {"renderedMarket", "hk"},
                              {"loadedMarket", "hk"}, {"ranking", "gainers"}, {"renderedRanking", "gainers"},
                              {"requestRevision", 8}, {"rendered", true}},
                  extra);
}

// The list page counts three things separately: readRevision 6 for reads, sequence 3 for opening,
// and sequence 2 inside lastExport for exports. The rows match each target against its own
// counter, so the numbers are kept different on purpose of telling them apart.
QJsonObject listPage(const QJsonObject& extra = {})
{
    return merged(QJsonObject{{"accountId", "acct-1"},
                              {"connected", true},
                              {"open", true},
                              {"busy", false},
                              {"nativeErrorCode", QJsonValue::Null},
                              {"start", "2024-01-01"},
                              {"end", "2024-12-31"},
                              {"month", "2025-01"},
                              {"loaded", true},
                              {"rangeMatches", true},
                              {"readRevision", 6},
                              {"sequence", 3},
                              {"view", "list"},
                              {"lastExport", QJsonObject{{"sequence", 2}, {"sha256", "s"}, {"bytes", 812}, {"count", 9},
                                                         {"filteredHash", "f"}, {"filename", "tovra-ipo.csv"}}}},
                  extra);
}

// Unlike dataPageTarget this takes the whole action key, because its rows use two prefixes, tovra
// and ipo-alternate-modal.
QJsonObject listPageTarget(const QString& action, const QJsonObject& extra = {})
{
    return merged(QJsonObject{{"kind", "native-data-control"}, {"action", action}, {"accountId", "acct-1"},
                              {"feature", "ipo-alternate"}},
                  extra);
}

}  // namespace

class FeatureConfirmationTest : public QObject {
    Q_OBJECT

private slots:
    // Each row holds a planned target, the page seen afterwards and the expected answer. The
    // column names and types must match the QFETCH lines in features, which look them up by name
    // at run time.
    void features_data()
    {
        QTest::addColumn<QJsonObject>("target");
        QTest::addColumn<QJsonObject>("after");
        QTest::addColumn<bool>("reached");

        const QJsonObject quant{{"kind", "native-quant-navigation"}, {"action", "quant-workspaces:universe"},
                                {"accountId", "acct-1"}, {"workspaceId", "ws-1"}, {"destination", destination},
                                {"draftFingerprint", "fp"}};
        // quantPage reports no connection state, and the next row reports false. Both are
        // confirmed, so a quant move must not be made to depend on connected, unlike the data and
        // list pages.
        QTest::newRow("quant moved, connection not reported") << quant << quantPage() << true;
        QTest::newRow("quant while disconnected") << quant << quantPage({{"connected", false}}) << true;
        // The route itself is already the destination and just the drawn one differs, in its step.
        // A page that has accepted the move but not drawn it yet is not confirmed.
        QTest::newRow("quant route drawn elsewhere")
            << quant << quantPage({{"renderedRoute", merged(destination, {{"step", "state"}})}}) << false;
        QTest::newRow("quant under a dialog") << quant << quantPage({{"modalOpen", true}}) << false;
        QTest::newRow("quant of another account") << quant << quantPage({{"accountId", "acct-2"}}) << false;
        // The target pins the draft as it was at planning time. A fingerprint of fq instead of fp
        // means the draft changed along with the navigation, so arriving at the right route is not
        // enough.
        QTest::newRow("quant draft changed") << quant << quantPage({{"draftFingerprint", "fq"}}) << false;

        QTest::newRow("data disconnected") << dataPageTarget("open") << dataPage({{"connected", false}}) << false;
        // An absent connection state counts like false here, the opposite of the quant rows above.
        QTest::newRow("data connected absent") << dataPageTarget("open") << with(dataPage(), "connected", QJsonValue::Undefined)
                                               << false;
        QTest::newRow("open") << dataPageTarget("open") << dataPage() << true;
        // Open is tied to the epoch it was planned in: the target says 3 and the page says 4.
        QTest::newRow("open in another epoch") << dataPageTarget("open") << dataPage({{"epoch", 4}}) << false;
        // Retry is the exception to the epoch rule. It is recognised by the catalogue generation,
        // 5 on both sides, and so survives the epoch moving from 3 to 4.
        QTest::newRow("retry in another epoch") << dataPageTarget("retry", {{"catalogGeneration", 5}})
                                                << dataPage({{"epoch", 4}}) << true;
        // The generation has been reached, but the catalogue is not usable yet, so the retry has
        // not succeeded.
        QTest::newRow("retry, catalogue not ready") << dataPageTarget("retry", {{"catalogGeneration", 5}})
                                                    << dataPage({{"catalogReady", false}}) << false;
        QTest::newRow("heading not ready") << dataPageTarget("open") << dataPage({{"headingReady", false}}) << false;
        QTest::newRow("search") << dataPageTarget("search", {{"value", "flows"}}) << dataPage() << true;
        // The target asks for equity while the page holds macro, so a filter change is judged by
        // the value the page ends up with.
        QTest::newRow("category") << dataPageTarget("category", {{"value", "equity"}}) << dataPage() << false;
        QTest::newRow("dataset") << dataPageTarget("dataset") << dataPage() << true;
        // The selection is fund_flows as planned, but the form still draws another dataset. Both
        // members have to agree with the target.
        QTest::newRow("dataset drawn lags") << dataPageTarget("dataset") << dataPage({{"renderedSelected", "other"}}) << false;

        // The page lists its rules as top, then start, while these values are keyed by name.
        // Matching therefore has to go by name and not by position.
        const QJsonObject parameters{{"values", QJsonObject{{"start", "2024-01-02"}, {"top", "10"}}}, {"limit", 500}};
        QTest::newRow("parameters in any order") << dataPageTarget("parameters", {{"parameters", parameters}}) << dataPage()
                                                 << true;
        // The page has rules for top and start but none for end, so a planned value without a rule
        // on the form cannot be confirmed.
        QTest::newRow("parameter the form lacks")
            << dataPageTarget("parameters",
                              {{"parameters", merged(parameters, {{"values", QJsonObject{{"end", "2024-02-01"}}}})}})
            << dataPage() << false;
        QTest::newRow("parameters, other limit")
            << dataPageTarget("parameters", {{"parameters", merged(parameters, {{"limit", 100}})}}) << dataPage() << false;
        // With no planned values there is nothing to compare among the rules, and the equal limit
        // of 500 decides.
        QTest::newRow("parameters, only the limit")
            << dataPageTarget("parameters", {{"parameters", QJsonObject{{"values", QJsonObject()}, {"limit", 500}}}})
            << dataPage() << true;

        QTest::newRow("query") << dataPageTarget("query", {{"querySequence", 3}}) << dataPage() << true;
        QTest::newRow("query failed") << dataPageTarget("query", {{"querySequence", 3}}) << dataPage({{"queryState", "failed"}})
                                      << false;
        // The query has succeeded and its result is ready, yet it is not on screen. Success of the
        // read alone does not confirm the query.
        QTest::newRow("query not drawn") << dataPageTarget("query", {{"querySequence", 3}})
                                         << dataPage({{"resultRendered", false}}) << false;
        // The sequence matches, but the form hash shows that the parameters on the page are no
        // longer the ones the query was planned with.
        QTest::newRow("query of another form") << dataPageTarget("query", {{"querySequence", 3}})
                                               << dataPage({{"formHash", "other"}}) << false;
        // An export is matched by sequence 1 and by the hash of the rows it was made from, which
        // must also be the hash recorded in lastExport.
        const QJsonObject exported = dataPageTarget("export", {{"resultHash", "rows"}, {"exportSequence", 1}});
        QTest::newRow("export") << exported << dataPage() << true;
        // The digest has the full 64 characters and differs from the accepted one in letter case
        // alone, so the format check must stay case-sensitive.
        QTest::newRow("export digest in upper case")
            << exported
            << dataPage({{"lastExport", QJsonObject{{"resultHash", "rows"}, {"sha256", QString(64, 'A')}, {"bytes", 90}}}})
            << false;
        QTest::newRow("empty export file")
            << exported
            << dataPage({{"lastExport", QJsonObject{{"resultHash", "rows"}, {"sha256", QString(64, 'a')}, {"bytes", 0}}}})
            << false;

        // This target has no kind member and its first row still expects true, so the action is
        // what selects the rule here.
        const QJsonObject market{{"action", "market-briefing-page:market"}, {"accountId", "acct-1"}, {"field", "market"},
                                 {"value", "hk"}, {"requestRevision", 8}};
        QTest::newRow("briefing market") << market << briefingPage() << true;
        // The failure member has to be present and null. A page that leaves it out has not said
        // that the read went well.
        QTest::newRow("briefing without its failure member")
            << market << with(briefingPage(), "nativeErrorCode", QJsonValue::Undefined) << false;
        // All market members already read hk, but revision 7 is older than the planned 8, so the
        // page still shows the state from before this read.
        QTest::newRow("briefing market loaded, older revision") << market << briefingPage({{"requestRevision", 7}}) << false;
        // A ranking target plans no requestRevision. The drawn market must still agree with the
        // chosen one, as the row with us against hk shows.
        const QJsonObject ranking{{"action", "market-briefing-page:ranking"}, {"accountId", "acct-1"},
                                  {"field", "ranking"}, {"value", "gainers"}};
        QTest::newRow("ranking") << ranking << briefingPage() << true;
        QTest::newRow("ranking while the market lags") << ranking << briefingPage({{"renderedMarket", "us"}}) << false;

        const QJsonObject source{{"action", "ipo-page:source"}, {"accountId", "acct-1"}, {"sourceHash", "s"},
                                 {"calendarStateHash", "c"}, {"calendarSourceSha256", "d"}, {"sourceCards", 3}};
        const QJsonObject sourcePage{{"accountId", "acct-1"}, {"connected", true}, {"ready", true}, {"open", true},
                                     {"sourceHash", "s"}, {"calendarStateHash", "c"}, {"calendarSourceSha256", "d"},
                                     {"sourceCards", 3}};
        QTest::newRow("source shown") << source << sourcePage << true;
        QTest::newRow("source closed") << source << with(sourcePage, "open", false) << false;

        // planned holds what is known before the export, and written adds the digest and size
        // known afterwards. The confirmation has to find the planned members inside the fuller
        // record, so the two objects are not expected to be equal.
        const QJsonObject planned{{"sequence", 5}, {"eventsHash", "e"}, {"eventCount", 12}, {"filename", "Tovra-IPO-2025-03.ics"}};
        const QJsonObject written = merged(planned, {{"sha256", QString(64, 'b')}, {"bytes", 2048}});
        const QJsonObject ics{{"action", "ipo-page:export-ics"}, {"accountId", "acct-1"}, {"export", planned}};
        const QJsonObject icsPage{{"accountId", "acct-1"}, {"connected", true}, {"loading", false},
                                  {"error", QJsonValue::Null}, {"exportSequence", 5}, {"lastExport", written}};
        QTest::newRow("calendar exported") << ics << icsPage << true;
        QTest::newRow("calendar export, error absent") << ics << with(icsPage, "error", QJsonValue::Undefined) << false;
        // Sequence, hash and file name still match, but 11 events were written where 12 were
        // planned.
        QTest::newRow("calendar export of other events")
            << ics << with(icsPage, "lastExport", merged(written, {{"eventCount", 11}})) << false;

        QTest::newRow("entry opened") << listPageTarget("tovra:open-feature", {{"sequence", 3}}) << listPage() << true;
        QTest::newRow("entry at another sequence") << listPageTarget("tovra:open-feature", {{"sequence", 4}}) << listPage()
                                                   << false;
        // The list opened at the right sequence 3 but carries an error code, so an opened list
        // that shows a failure does not count as reached.
        QTest::newRow("entry showing its failure")
            << listPageTarget("tovra:open-feature", {{"sequence", 3}})
            << listPage({{"nativeErrorCode", "NATIVE_IPO_ALTERNATE_READ_FAILED"}}) << false;
        // Choosing a range is confirmed by the dates together with a list that is not loaded. The
        // next two rows differ in loaded alone, and the loaded page is refused.
        const QJsonObject range = listPageTarget("ipo-alternate-modal:range", {{"start", "2024-01-01"}, {"end", "2024-12-31"}});
        QTest::newRow("range chosen, not loaded") << range << listPage({{"loaded", false}}) << true;
        QTest::newRow("range chosen and loaded") << range << listPage() << false;
        // A relative month step plans a read, so it waits for readRevision 6 and a matching range.
        // A month chosen by name carries no revision and is confirmed below on an unloaded list.
        const QJsonObject next = listPageTarget("ipo-alternate-modal:month", {{"month", "2025-01"}, {"relative", true},
                                                                              {"readRevision", 6}});
        QTest::newRow("next month read") << next << listPage() << true;
        QTest::newRow("next month, range not matched") << next << listPage({{"rangeMatches", false}}) << false;
        QTest::newRow("month by name, not loaded")
            << listPageTarget("ipo-alternate-modal:month", {{"month", "2025-01"}, {"relative", false}})
            << listPage({{"loaded", false}}) << true;
        QTest::newRow("query read") << listPageTarget("ipo-alternate-modal:query", {{"start", "2024-01-01"}, {"end", "2024-12-31"},
                                                                                   {"readRevision", 6}})
                                    << listPage() << true;
        QTest::newRow("view") << listPageTarget("ipo-alternate-modal:view", {{"field", "view"}, {"value", "list"}}) << listPage()
                              << true;
        QTest::newRow("list exported")
            << listPageTarget("ipo-alternate-modal:export", {{"export", listPage().value("lastExport")}}) << listPage() << true;
        // Planned and recorded export are both empty and thus equal. Equality alone must not pass
        // as proof of an export.
        QTest::newRow("list export planned empty")
            << listPageTarget("ipo-alternate-modal:export", {{"export", QJsonObject()}})
            << listPage({{"lastExport", QJsonObject()}}) << false;
        QTest::newRow("unknown list action") << listPageTarget("ipo-alternate-modal:sort") << listPage() << false;
        QTest::newRow("list disconnected") << listPageTarget("tovra:open-feature", {{"sequence", 3}})
                                           << listPage({{"connected", false}}) << false;
    }
    // The third argument is an empty object for every row, so no expectation here depends on its
    // content.
    void features()
    {
        QFETCH(QJsonObject, target);
        QFETCH(QJsonObject, after);
        QFETCH(bool, reached);
        QCOMPARE(TovraNative::confirmed(target, after, QJsonObject()), reached);
    }
};

// The class uses Q_OBJECT inside a .cpp file, so the moc output has to be included here, after the
// class definition, or its meta-object code would not be linked.
TOVRA_TEST(FeatureConfirmationTest)
#include "feature_confirmation_test.moc"
