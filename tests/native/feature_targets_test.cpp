/*
 * Checks how an action key, its arguments and a page snapshot are turned into a target, the object
 * that fixes what the action is expected to lead to. Snapshot builders describe pages on which
 * actions are allowed, and target builders give the matching results, so a row changes one side
 * and states the effect on the other. Most slots fill the same four columns through
 * addTargetColumns and end in compareTarget, which compares whole objects, so an additional or
 * absent member fails the row. The parameters slot instead checks acceptance first and derives the
 * expected target from the arguments.
 */
#include "support/test_registry.h"
#include "support/json_fixtures.h"

#include "native/feature_targets.h"
#include "plan_fixtures.h"
#include "recording_callback.h"

#include <QJsonArray>
#include <QTest>

namespace {

// Builds the four-member route used for origins, destinations and snapshots. The view is fixed to
// quant. Hash, mode and step are given separately because they cannot be derived from each other:
// the guided universe step has the hash #quant/easy/universe.
QJsonObject quantRoute(const char* hash, const char* mode, const char* step)
{
    return QJsonObject{{"hash", hash}, {"view", "quant"}, {"mode", mode}, {"step", step}};
}

// A quant page that was asked about key and says its step is available. The same route is used as
// the current and the drawn one, since a difference between them leads to refusal. There is no
// connected member.
QJsonObject quantSnapshot(const QString& key, const QJsonObject& route = quantRoute("#quant/modes", "guided", "modes"))
{
    return QJsonObject{{"schemaVersion", "tovra.native-quant-navigation-observation/v1"},
                       {"accountId", "acct-1"},
                       {"workspaceId", "ws-1"},
                       {"ready", true},
                       {"modalOpen", false},
                       {"requestedAction", key},
                       {"requestedStepAvailable", true},
                       {"route", route},
                       {"renderedRoute", route},
                       {"draftFingerprint", hexOf('d')}};
}

// The expected target keeps the origin next to the destination. The default origin equals the
// default route of quantSnapshot, so a row that starts the snapshot elsewhere must pass the same
// route here as well.
QJsonObject quantTarget(const QString& key, const QJsonObject& destination,
                        const QJsonObject& origin = quantRoute("#quant/modes", "guided", "modes"))
{
    return QJsonObject{{"kind", "native-quant-navigation"}, {"action", key},        {"accountId", "acct-1"},
                       {"workspaceId", "ws-1"},             {"origin", origin},     {"destination", destination},
                       {"draftFingerprint", hexOf('d')}};
}

// A workbench on which open, dataset, query and export are all permitted. Retry is not, because
// the phase is ready and retryAvailable is false. Rows that need a retry overlay the failure
// members.
QJsonObject dataSnapshot(const QJsonObject& extra = {})
{
    // One rule for each parameter type the rows exercise. The rule named start is a date, market
    // has two options, top is an integer and note is free text. The parameters slot relies on
    // these names.
    const QJsonArray rules{
        QJsonObject{{"name", "start"}, {"type", "date"}, {"value", ""}},
        QJsonObject{{"name", "market"}, {"type", "enum"}, {"options", QJsonArray{"SH", "SZ"}}, {"value", "SH"}},
        QJsonObject{{"name", "top"}, {"type", "integer"}, {"value", "10"}},
        QJsonObject{{"name", "note"}, {"type", "text"}, {"value", ""}},
        // The later of two rules with one name applies.
        QJsonObject{{"name", "twice"}, {"type", "date"}},
        QJsonObject{{"name", "twice"}, {"type", "integer"}},
    };
    // The counters here are the values before the action. Expected targets hold the value after
    // it, so querySequence 2 turns into 3 and exportSequence 0 into 1.
    return merged(QJsonObject{{"schemaVersion", "tovra.native-data-ui-observation/v1"},
                              {"accountId", "acct-1"},
                              {"connected", true},
                              {"feature", "data"},
                              {"open", true},
                              {"epoch", 3},
                              {"controlsHash", hexOf('c')},
                              {"phase", "ready"},
                              {"catalogReady", true},
                              {"catalogHash", hexOf('a')},
                              {"catalogGeneration", 3},
                              {"retryAvailable", false},
                              {"failureVisible", false},
                              {"candidate", QJsonObject{{"requested", "Fund flows"}, {"available", true}, {"id", "fund_flows"}}},
                              {"selected", "fund_flows"},
                              {"renderedSelected", "fund_flows"},
                              {"formConnected", true},
                              {"formHash", hexOf('f')},
                              {"parameterRules", rules},
                              {"maxRows", 1000},
                              {"queryAvailable", true},
                              {"parametersValid", true},
                              {"querySequence", 2},
                              {"resultReady", true},
                              {"resultRows", 40},
                              {"resultHash", hexOf('e')},
                              {"exportSequence", 0}},
                  extra);
}

// The frame common to the workbench targets: kind, action, account, epoch, controls hash and
// phase. The phase is copied from the snapshot, so retry rows replace ready with catalog-error
// through extra.
QJsonObject dataTarget(const QString& key, const QJsonObject& extra = {})
{
    return merged(QJsonObject{{"kind", "native-data-control"}, {"action", key}, {"accountId", "acct-1"},
                              {"epoch", 3}, {"controlsHash", hexOf('c')}, {"phase", "ready"}},
                  extra);
}

// Adds the catalogue, dataset and form identity to the frame for the actions that work on the
// form: parameters, query and export. The inner merge lets a row add its own members on top.
QJsonObject formTarget(const QString& key, const QJsonObject& extra = {})
{
    return dataTarget(key, merged(QJsonObject{{"catalogHash", hexOf('a')}, {"datasetId", "fund_flows"},
                                              {"formHash", hexOf('f')}},
                                  extra));
}

// A briefing that has finished reading market us at revision 7. requestedValue is hk, so ranking
// rows have to replace it with their own value before the echo fits.
QJsonObject briefingSnapshot(const QJsonObject& extra = {})
{
    return merged(QJsonObject{{"schemaVersion", "tovra.native-briefing-observation/v1"},
                              {"accountId", "acct-1"},
                              {"connected", true},
                              {"ready", true},
                              {"stateHash", hexOf('b')},
                              {"loading", false},
                              {"nativeErrorCode", QJsonValue::Null},
                              {"requestRevision", 7},
                              {"market", "us"},
                              {"renderedMarket", "us"},
                              {"loadedMarket", "us"},
                              {"ranking", "active"},
                              {"renderedRanking", "active"},
                              {"rankingAvailable", true},
                              {"requestedValue", "hk"}},
                  extra);
}

// The snapshot's stateHash reappears in the target as beforeHash, which ties the plan to the state
// it was made from. The failure code is expected for market, refresh and ranking alike.
QJsonObject briefingTarget(const QString& key, const QJsonObject& extra)
{
    return merged(QJsonObject{{"kind", "native-data-control"}, {"action", key}, {"accountId", "acct-1"},
                              {"beforeHash", hexOf('b')}, {"feature", "briefing"},
                              {"failureCodes", QJsonArray{"NATIVE_MARKET_BRIEF_READ_FAILED"}}},
                  extra);
}

// A calendar with 12 filtered events for March 2025. Month, count, hash and sequence are the
// sources from which the expected export record is derived.
QJsonObject calendarSnapshot(const QJsonObject& extra = {})
{
    return merged(QJsonObject{{"schemaVersion", "tovra.native-ipo-observation/v1"},
                              {"accountId", "acct-1"},
                              {"connected", true},
                              {"ready", true},
                              {"stateHash", hexOf('1')},
                              {"loading", false},
                              {"error", QJsonValue::Null},
                              {"exportAvailable", true},
                              {"filteredCount", 12},
                              {"filteredHash", hexOf('2')},
                              {"exportSequence", 4},
                              {"month", "2025-03"}},
                  extra);
}

// An open, loaded list for June 2024 whose displayed month is December 2024. The range and the
// month are separate state: query and export use the range, while next and previous step from the
// month.
QJsonObject listSnapshot(const QJsonObject& extra = {})
{
    return merged(QJsonObject{{"schemaVersion", "tovra.native-ipo-alternate-observation/v1"},
                              {"accountId", "acct-1"},
                              {"connected", true},
                              {"ready", true},
                              {"stateHash", hexOf('3')},
                              {"open", true},
                              {"busy", false},
                              {"loaded", true},
                              {"rangeMatches", true},
                              {"readRevision", 5},
                              {"exportSequence", 1},
                              {"start", "2024-06-01"},
                              {"end", "2024-06-30"},
                              {"month", "2024-12"},
                              {"nativeErrorCode", QJsonValue::Null},
                              {"filteredCount", 9},
                              {"filteredHash", hexOf('4')},
                              {"csvHash", hexOf('5')},
                              {"csvBytes", 812},
                              {"exportFilename", "tovra-ipo-2024-06-01-2024-06-30.csv"}},
                  extra);
}

// Shares its shape with briefingTarget but uses the list's own state hash, feature name and
// failure code. The row supplies the members that depend on the action.
QJsonObject listTarget(const QString& key, const QJsonObject& extra)
{
    return merged(QJsonObject{{"kind", "native-data-control"}, {"action", key}, {"accountId", "acct-1"},
                              {"beforeHash", hexOf('3')}, {"feature", "ipo-alternate"},
                              {"failureCodes", QJsonArray{"NATIVE_IPO_ALTERNATE_READ_FAILED"}}},
                  extra);
}

// The page from which the list is opened, before it is open. It has its own schema and state hash,
// and the candidate shows which target id was asked for and which id it resolved to.
QJsonObject entrySnapshot(const QJsonObject& extra = {})
{
    return merged(QJsonObject{{"schemaVersion", "tovra.native-ipo-alternate-entry/v1"},
                              {"accountId", "acct-1"},
                              {"connected", true},
                              {"ready", true},
                              {"stateHash", hexOf('6')},
                              {"busy", false},
                              {"open", false},
                              {"loaded", false},
                              {"sequence", 2},
                              {"nativeErrorCode", QJsonValue::Null},
                              {"candidate", QJsonObject{{"requestedTargetId", "feature:ipo-subscription"},
                                                        {"id", "feature:ipo-subscription"},
                                                        {"available", true}}}},
                  extra);
}

// sequence and noop are separate arguments because they do not follow from each other: a list that
// shows a failure keeps its sequence and is still not a noop.
QJsonObject entryTarget(int sequence, bool noop)
{
    return QJsonObject{{"kind", "native-data-control"},    {"action", "tovra:open-feature"},
                       {"accountId", "acct-1"},            {"beforeHash", hexOf('6')},
                       {"feature", "ipo-alternate"},       {"entryId", "feature:ipo-subscription"},
                       {"sequence", sequence},             {"noop", noop},
                       {"failureCodes", QJsonArray{"NATIVE_IPO_ALTERNATE_READ_FAILED"}}};
}

// Sets up the columns for compareTarget. QFETCH finds columns by name and checks their type at run
// time, so a change here needs the same change there.
void addTargetColumns()
{
    QTest::addColumn<QString>("key");
    QTest::addColumn<QJsonObject>("args");
    QTest::addColumn<QJsonObject>("snapshot");
    QTest::addColumn<QJsonObject>("expected");
}

// A failing QCOMPARE returns from this helper and not from the slot that called it. That is
// harmless while the slots do nothing after the call, so further checks belong in here.
void compareTarget()
{
    QFETCH(QString, key);
    QFETCH(QJsonObject, args);
    QFETCH(QJsonObject, snapshot);
    QFETCH(QJsonObject, expected);
    QCOMPARE(TovraNative::materializeFeature(key, args, snapshot), expected);
}

}  // namespace

// Whole targets the desktop derives for the feature pages; an empty expectation means refused.
class FeatureTargetsTest : public QObject {
    Q_OBJECT

private slots:
    // Covers conditions that several page families share, above all the account and the
    // connection. Each family is represented by one action that succeeds on its unchanged
    // snapshot.
    void common_data()
    {
        addTargetColumns();
        const QJsonObject none;
        // The elements must have one common type to form the list. std::pair deduces const char*
        // for the names, so their different lengths do not matter.
        for (const auto& [name, snapshot] : {std::pair{"quant", quantSnapshot("quant-workspaces:mode")},
                                             std::pair{"data", dataSnapshot()},
                                             std::pair{"briefing", briefingSnapshot()}}) {
            // name is a plain const char*, so comparing it with == against a literal would compare
            // addresses. Wrapping both sides in QLatin1String compares the text.
            const QString key = QLatin1String(name) == QLatin1String("quant") ? "quant-workspaces:mode"
                : QLatin1String(name) == QLatin1String("data")               ? "feature-modal-data:open"
                                                                             : "market-briefing-page:refresh";
            // The loop yields nine rows, three per family. addRow formats the family into the row
            // name, which keeps the names distinct in the test output.
            QTest::addRow("%s without an account", name) << key << none << with(snapshot, "accountId", QJsonValue::Undefined) << none;
            // The account must be a string. A number is refused and not converted to the text 42.
            QTest::addRow("%s with a numeric account", name) << key << none << with(snapshot, "accountId", 42) << none;
            QTest::addRow("%s with an empty account", name) << key << none << with(snapshot, "accountId", "") << none;
        }
        // A quant move is planned even though the page says it is disconnected, in line with its
        // confirmation. The target is the same as for a page that reports no connection at all.
        QTest::newRow("quant while disconnected") << "quant-workspaces:mode" << none
                                                  << with(quantSnapshot("quant-workspaces:mode"), "connected", false)
                                                  << quantTarget("quant-workspaces:mode", quantRoute("#quant/modes", "guided", "modes"));
        QTest::newRow("data while disconnected") << "feature-modal-data:open" << none << with(dataSnapshot(), "connected", false) << none;
        // The connection state has to be a real boolean, so the number 1 does not pass for true.
        QTest::newRow("data, connected 1") << "feature-modal-data:open" << none << with(dataSnapshot(), "connected", 1) << none;
        QTest::newRow("briefing, connected absent") << "market-briefing-page:refresh" << none
                                                   << with(briefingSnapshot(), "connected", QJsonValue::Undefined) << none;
        // The state hash is copied into the target as beforeHash and has to be a lower-case
        // digest. This one is refused for its letter case.
        QTest::newRow("upper-case state digest") << "market-briefing-page:refresh" << none
                                                 << with(briefingSnapshot(), "stateHash", QString(64, 'B')) << none;
        QTest::newRow("briefing not ready") << "market-briefing-page:refresh" << none
                                            << with(briefingSnapshot(), "ready", false) << none;
        // The calendar snapshot is fit for an export and even has a month, so the refusal comes
        // from the key: ipo-page has no month action.
        QTest::newRow("key outside the families") << "ipo-page:month" << none << calendarSnapshot() << none;
    }
    void common() { compareTarget(); }

    // Checks which route each workspace key leads to and which page states stop the move. Refusing
    // rows start from a snapshot that would succeed and spoil one thing.
    void quant_data()
    {
        addTargetColumns();
        const QJsonObject none;
        // An origin in studio mode. It shows where the destination depends on the current mode and
        // where it does not.
        const QJsonObject studio = quantRoute("#quant/studio/state", "studio", "state");
        // The universe step exists in both modes and stays in the one the page is in. From a
        // guided origin it becomes #quant/easy/universe.
        QTest::newRow("universe from the guided mode")
            << "quant-workspaces:universe" << none << quantSnapshot("quant-workspaces:universe")
            << quantTarget("quant-workspaces:universe", quantRoute("#quant/easy/universe", "guided", "universe"));
        // The same key from a studio origin gives #quant/studio/universe with mode studio, so the
        // origin's mode has to be read before the destination is chosen.
        QTest::newRow("universe from the studio")
            << "quant-workspaces:universe" << none << quantSnapshot("quant-workspaces:universe", studio)
            << quantTarget("quant-workspaces:universe", quantRoute("#quant/studio/universe", "studio", "universe"), studio);
        // Overview does not stay in the studio: the move from #quant/studio/state ends in guided
        // mode at the statistical step.
        QTest::newRow("overview from the studio")
            << "quant-workspaces:overview" << none << quantSnapshot("quant-workspaces:overview", studio)
            << quantTarget("quant-workspaces:overview", quantRoute("#quant/statistical", "guided", "statistical"), studio);
        // The datasets key moves a guided page into the studio. Its hash has a further part,
        // source, which does not appear in the step, so the step must not be read off the end of
        // the hash.
        QTest::newRow("datasets step") << "quant-workspaces:datasets" << none << quantSnapshot("quant-workspaces:datasets")
                                       << quantTarget("quant-workspaces:datasets",
                                                      quantRoute("#quant/studio/datasets/source", "studio", "datasets"));
        // Destination and origin are equal here. The target is still produced, so being on the
        // requested page already is no ground for refusal.
        QTest::newRow("to the route already shown")
            << "quant-workspaces:mode" << none << quantSnapshot("quant-workspaces:mode")
            << quantTarget("quant-workspaces:mode", quantRoute("#quant/modes", "guided", "modes"));
        QTest::newRow("dialog open") << "quant-workspaces:mode" << none
                                     << with(quantSnapshot("quant-workspaces:mode"), "modalOpen", true) << none;
        QTest::newRow("not ready") << "quant-workspaces:mode" << none
                                   << with(quantSnapshot("quant-workspaces:mode"), "ready", false) << none;
        // Availability has to be stated. If the page leaves the member out, the step counts as
        // unavailable.
        QTest::newRow("step availability absent")
            << "quant-workspaces:mode" << none
            << with(quantSnapshot("quant-workspaces:mode"), "requestedStepAvailable", QJsonValue::Undefined) << none;
        // The snapshot answers a question about compare, so its availability says nothing about
        // mode. The echoed action has to equal the key.
        QTest::newRow("answered for another key") << "quant-workspaces:mode" << none
                                                  << quantSnapshot("quant-workspaces:compare") << none;
        // Hash and mode agree and just the step differs, so comparing hashes would not notice it.
        // The whole route object has to match the drawn one.
        QTest::newRow("shows another step")
            << "quant-workspaces:mode" << none
            << with(quantSnapshot("quant-workspaces:mode"), "renderedRoute", quantRoute("#quant/modes", "guided", "x"))
            << none;
        QTest::newRow("numeric workspace") << "quant-workspaces:mode" << none
                                           << with(quantSnapshot("quant-workspaces:mode"), "workspaceId", 7) << none;
        QTest::newRow("empty workspace") << "quant-workspaces:mode" << none
                                         << with(quantSnapshot("quant-workspaces:mode"), "workspaceId", "") << none;
        // The fingerprint is copied into the target so that a changed draft can be noticed
        // afterwards. Without it there is nothing to compare against, and no target is made.
        QTest::newRow("no draft fingerprint")
            << "quant-workspaces:mode" << none
            << with(quantSnapshot("quant-workspaces:mode"), "draftFingerprint", QJsonValue::Undefined) << none;
        // The snapshot echoes this key and reports its step as available, so nothing on the page
        // side stops it. The refusal comes from having no destination for settings.
        QTest::newRow("workspace the table lacks") << "quant-workspaces:settings" << none
                                                   << quantSnapshot("quant-workspaces:settings") << none;
    }
    void quant() { compareTarget(); }

    // Follows the workbench through its actions: opening, retrying a failed catalogue, filtering
    // and choosing, then querying and exporting. Later actions need more of the snapshot to be in
    // order than earlier ones.
    void data_data()
    {
        addTargetColumns();
        const QJsonObject none;
        const QJsonArray queryCodes{"NATIVE_DATA_QUERY_FAILED"};
        // Turns the ready snapshot into one with a visible, repeatable catalogue failure. The
        // generation is 4 here, so a planned retry aims at 5.
        const QJsonObject failed{{"phase", "catalog-error"}, {"retryAvailable", true}, {"failureVisible", true},
                                 {"catalogGeneration", 4}};
        // Opening adds nothing to the frame, so the target has no catalogue, dataset or form
        // members even though the snapshot holds them all.
        QTest::newRow("open: the six frame members") << "feature-modal-data:open" << none << dataSnapshot()
                                                     << dataTarget("feature-modal-data:open");
        // A workbench that opened into a catalogue failure is no successful opening. Retry is the
        // action that fits this state.
        QTest::newRow("open after a catalogue failure") << "feature-modal-data:open" << none
                                                        << dataSnapshot(failed) << none;
        QTest::newRow("closed workbench") << "feature-modal-data:open" << none << with(dataSnapshot(), "open", false)
                                          << none;
        QTest::newRow("another feature's observation") << "feature-modal-data:open" << none
                                                       << with(dataSnapshot(), "feature", "briefing") << none;
        // The generation rises by one, from 4 to 5, which is how a confirmation can recognise the
        // new catalogue. The phase stays catalog-error because it describes the page before the
        // retry.
        QTest::newRow("retry") << "feature-modal-data:retry" << none << dataSnapshot(failed)
                               << dataTarget("feature-modal-data:retry",
                                             {{"phase", "catalog-error"}, {"catalogGeneration", 5},
                                              {"failureCodes", QJsonArray{"NATIVE_DATA_CATALOG_FAILED"}}});
        // When no catalogue was ever loaded the page has no generation. It then counts as 0, and
        // the first retry plans 1.
        QTest::newRow("retry of a first catalogue")
            << "feature-modal-data:retry" << none << with(dataSnapshot(failed), "catalogGeneration", QJsonValue::Undefined)
            << dataTarget("feature-modal-data:retry", {{"phase", "catalog-error"}, {"catalogGeneration", 1},
                                                      {"failureCodes", QJsonArray{"NATIVE_DATA_CATALOG_FAILED"}}});
        // The failure is real and can be retried, but the user does not see it. Retry needs
        // retryAvailable and failureVisible both to be true.
        QTest::newRow("retry with the failure not shown") << "feature-modal-data:retry" << none
                                                          << with(dataSnapshot(failed), "failureVisible", false) << none;
        QTest::newRow("retry while ready") << "feature-modal-data:retry" << none << dataSnapshot() << none;

        // A page answer for text that matches no entry: it repeats the text and says nothing is
        // available. The three rows below use it to separate the echo check from the availability
        // check.
        const QJsonObject unknownName{{"candidate", QJsonObject{{"requested", "zzz"}, {"available", false}}}};
        // Searching accepts any text the page echoes, so an unavailable candidate does not matter.
        // The plan has the catalogue hash but no dataset or form, since a search does not need
        // one.
        QTest::newRow("search for any echoed text")
            << "feature-modal-data:search" << QJsonObject{{"value", "zzz"}} << dataSnapshot(unknownName)
            << dataTarget("feature-modal-data:search", {{"catalogHash", hexOf('a')}, {"value", "zzz"}});
        // A category must be one the page offers. The echo is right, but available is false, so
        // the same snapshot that allowed the search refuses this.
        QTest::newRow("category the list lacks") << "feature-modal-data:category" << QJsonObject{{"value", "zzz"}}
                                                 << dataSnapshot(unknownName) << none;
        // The argument is abc while the page answered for zzz. The snapshot belongs to a different
        // request and cannot support this one.
        QTest::newRow("search echoed for other text") << "feature-modal-data:search" << QJsonObject{{"value", "abc"}}
                                                      << dataSnapshot(unknownName) << none;
        // The argument is the displayed name, and the target holds the id the page resolved it to.
        // From here on the dataset is known as fund_flows and not as Fund flows.
        QTest::newRow("dataset") << "feature-modal-data:dataset" << QJsonObject{{"value", "Fund flows"}} << dataSnapshot()
                                 << dataTarget("feature-modal-data:dataset",
                                               {{"catalogHash", hexOf('a')}, {"datasetId", "fund_flows"}});
        // An ambiguous name is reported as not available. No first match is picked, because the
        // wrong dataset might be chosen.
        QTest::newRow("dataset matching two")
            << "feature-modal-data:dataset" << QJsonObject{{"value", "Fund flows"}}
            << dataSnapshot({{"candidate", QJsonObject{{"requested", "Fund flows"}, {"available", false}}}}) << none;
        // The id comes from the page and is checked before it is planned. The echo and
        // availability are in order, so the length of 81 is what refuses it.
        QTest::newRow("dataset id of 81 characters")
            << "feature-modal-data:dataset" << QJsonObject{{"value", "Fund flows"}}
            << dataSnapshot({{"candidate", QJsonObject{{"requested", "Fund flows"}, {"available", true},
                                                       {"id", QString(81, 'a')}}}})
            << none;
        // A short id with a dot is refused as well, while the underscore in fund_flows is
        // accepted, so the set of permitted characters is limited.
        QTest::newRow("dataset id with a dot")
            << "feature-modal-data:dataset" << QJsonObject{{"value", "Fund flows"}}
            << dataSnapshot({{"candidate", QJsonObject{{"requested", "Fund flows"}, {"available", true},
                                                       {"id", "fund.flows"}}}})
            << none;
        QTest::newRow("catalogue not ready") << "feature-modal-data:dataset" << QJsonObject{{"value", "Fund flows"}}
                                             << with(dataSnapshot(), "catalogReady", false) << none;

        // The selection has moved on, but the form still draws the former dataset. The next rows
        // show which actions care about that.
        const QJsonObject lagging{{"renderedSelected", "other"}};
        // Choosing a dataset replaces whatever the form shows, so the lag does not matter and the
        // target is the usual one.
        QTest::newRow("dataset while the form shows another") << "feature-modal-data:dataset"
                                                              << QJsonObject{{"value", "Fund flows"}} << dataSnapshot(lagging)
                                                              << dataTarget("feature-modal-data:dataset",
                                                                            {{"catalogHash", hexOf('a')}, {"datasetId", "fund_flows"}});
        // A query would run with the form on screen, which belongs to another dataset, so it has
        // to wait until selected and renderedSelected agree. The same holds for the export below.
        QTest::newRow("query while the form shows another") << "feature-modal-data:query" << none << dataSnapshot(lagging)
                                                            << none;
        QTest::newRow("export while the form shows another") << "feature-modal-data:export" << none
                                                             << dataSnapshot(lagging) << none;
        // The sequence is planned as 2 + 1 = 3, the number the page should report once this query
        // has run. The failure code tells which error belongs to it.
        QTest::newRow("query") << "feature-modal-data:query" << none << dataSnapshot()
                               << formTarget("feature-modal-data:query", {{"querySequence", 3}, {"failureCodes", queryCodes}});
        QTest::newRow("query with invalid parameters") << "feature-modal-data:query" << none
                                                       << with(dataSnapshot(), "parametersValid", false) << none;
        // The export names the result by its hash, so a result replaced in the meantime can be
        // told apart. No failure codes are planned for it, unlike for the query.
        QTest::newRow("first export") << "feature-modal-data:export" << none << dataSnapshot()
                                      << formTarget("feature-modal-data:export", {{"resultHash", hexOf('e')}, {"exportSequence", 1}});
        // The result is ready and has a hash, but zero rows leave nothing to export.
        QTest::newRow("export of no rows") << "feature-modal-data:export" << none << with(dataSnapshot(), "resultRows", 0)
                                           << none;
        QTest::newRow("key the workbench lacks") << "feature-modal-data:close" << none << dataSnapshot() << none;
    }
    void data() { compareTarget(); }

    // Checks the argument rules for parameters in isolation. The key is the same for every row and
    // the expected target follows from args, so these columns replace the common four.
    void parameters_data()
    {
        QTest::addColumn<QJsonObject>("args");
        QTest::addColumn<QJsonObject>("snapshot");
        QTest::addColumn<bool>("accepted");
        // The limit is taken as a QJsonValue so that a row can also pass text in place of a
        // number. The default of 500 is within the snapshot's maxRows of 1000.
        const auto args = [](const QJsonObject& values, const QJsonValue& limit = 500) {
            return QJsonObject{{"values", values}, {"limit", limit}};
        };
        // Fills p0 to p32, which makes 33 members.
        QJsonObject many;
        for (int i = 0; i < 33; ++i)
            many.insert(QStringLiteral("p%1").arg(i), "");
        // An empty values object is a valid plan that changes just the limit. The next row leaves
        // the member out altogether, and that is refused.
        QTest::newRow("no values") << args({}) << dataSnapshot() << true;
        QTest::newRow("values absent") << QJsonObject{{"limit", 10}} << dataSnapshot() << false;
        QTest::newRow("33 values") << args(many) << dataSnapshot() << false;
        // The maximum itself is allowed: 1000 against maxRows 1000. At the lower end 0 is refused.
        QTest::newRow("limit at the maximum") << args({}, 1000) << dataSnapshot() << true;
        QTest::newRow("limit 0") << args({}, 0) << dataSnapshot() << false;
        QTest::newRow("limit as text") << args({}, "10") << dataSnapshot() << false;
        // 600 would fit the usual maximum of 1000, but this page states 500. The bound has to be
        // taken from the snapshot.
        QTest::newRow("limit above the maximum") << args({}, 600) << with(dataSnapshot(), "maxRows", 500) << false;
        // The limit of 10 is harmless here. The page's own maximum of 1001 is what is refused, so
        // a snapshot cannot raise the bound beyond 1000.
        QTest::newRow("maximum above 1000") << args({}, 10) << with(dataSnapshot(), "maxRows", 1001) << false;
        // 2024 is a leap year, so 29 February exists and 30 February does not. Dates are checked
        // against the calendar and not just for their shape.
        QTest::newRow("leap day") << args({{"start", "2024-02-29"}}) << dataSnapshot() << true;
        QTest::newRow("no such day") << args({{"start", "2024-02-30"}}) << dataSnapshot() << false;
        QTest::newRow("option") << args({{"market", "SZ"}}) << dataSnapshot() << true;
        // The rule offers SH and SZ, and a value outside that list is refused.
        QTest::newRow("not an option") << args({{"market", "BJ"}}) << dataSnapshot() << false;
        // The whole text has to be an integer. Reading the leading 12 and dropping the rest would
        // plan a value the user did not enter.
        QTest::newRow("integer text") << args({{"top", "12a"}}) << dataSnapshot() << false;
        // This is 2 to the power 53. Above 2^53 - 1 a double can no longer tell neighbouring
        // integers apart, and JSON numbers are commonly held as doubles. The next row takes the
        // limit on the negative side, which is still accepted.
        QTest::newRow("integer beyond exact") << args({{"top", "9007199254740992"}}) << dataSnapshot() << false;
        QTest::newRow("smallest exact integer") << args({{"top", "-9007199254740991"}}) << dataSnapshot() << true;
        // Values are planned as text, the way the form holds them. The number 12 is refused even
        // though the text "12" would be a valid integer.
        QTest::newRow("integer as a number") << args({{"top", 12}}) << dataSnapshot() << false;
        QTest::newRow("empty date, option and integer") << args({{"start", ""}, {"market", ""}, {"top", ""}})
                                                        << dataSnapshot() << true;
        QTest::newRow("201 characters") << args({{"note", QString(201, 'x')}}) << dataSnapshot() << false;
        // Free text is still restricted: angle brackets, tabs and line feeds are refused, each
        // tested in otherwise short and ordinary text.
        QTest::newRow("angle bracket") << args({{"note", "<b>"}}) << dataSnapshot() << false;
        QTest::newRow("tab") << args({{"note", "a\tb"}}) << dataSnapshot() << false;
        QTest::newRow("line feed") << args({{"note", "a\nb"}}) << dataSnapshot() << false;
        // The date is valid, but the form has no rule named end, so nothing says how to check or
        // apply it.
        QTest::newRow("undeclared parameter") << args({{"end", "2024-01-01"}}) << dataSnapshot() << false;
        // The name twice has a date rule followed by an integer rule. The text 12 fits just the
        // second, and the date in the next row fits just the first, so the pair shows which rule
        // is in force.
        QTest::newRow("later rule decides") << args({{"twice", "12"}}) << dataSnapshot() << true;
        QTest::newRow("earlier rule ignored") << args({{"twice", "2024-01-01"}}) << dataSnapshot() << false;
    }
    // An empty target means refusal, so acceptance is read from isEmpty. The whole target is
    // compared only for accepted rows, because a refused one has no content to check.
    void parameters()
    {
        QFETCH(QJsonObject, args);
        QFETCH(QJsonObject, snapshot);
        QFETCH(bool, accepted);
        const QJsonObject target = TovraNative::materializeFeature("feature-modal-data:parameters", args, snapshot);
        QCOMPARE(!target.isEmpty(), accepted);
        // The whole argument object is planned, limit and all.
        if (accepted)
            QCOMPARE(target, formTarget("feature-modal-data:parameters", {{"parameters", args}}));
    }

    // Covers the three briefing actions. Market and refresh plan a revision because they lead to a
    // read, whereas ranking plans none.
    void briefing_data()
    {
        addTargetColumns();
        const QJsonObject none;
        // Going from us to hk needs a read, so the revision is planned as 7 + 1 = 8.
        QTest::newRow("another market reads") << "market-briefing-page:market" << QJsonObject{{"value", "hk"}}
                                              << briefingSnapshot()
                                              << briefingTarget("market-briefing-page:market",
                                                                {{"field", "market"}, {"value", "hk"}, {"requestRevision", 8}});
        // The market is already loaded, so no read follows and the revision stays 7. Planning 8
        // would wait for a read that never comes. The snapshot's requestedValue is hk, which shows
        // that market does not depend on the echo.
        QTest::newRow("the market shown reads nothing")
            << "market-briefing-page:market" << QJsonObject{{"value", "us"}} << briefingSnapshot()
            << briefingTarget("market-briefing-page:market", {{"field", "market"}, {"value", "us"}, {"requestRevision", 7}});
        // Market codes are matched exactly. HK is refused and not folded to hk, so the caller has
        // to pass the code as the page uses it.
        QTest::newRow("market in upper case") << "market-briefing-page:market" << QJsonObject{{"value", "HK"}}
                                              << briefingSnapshot() << none;
        QTest::newRow("unknown market") << "market-briefing-page:market" << QJsonObject{{"value", "eu"}}
                                        << briefingSnapshot() << none;
        QTest::newRow("numeric market") << "market-briefing-page:market" << QJsonObject{{"value", 3}}
                                        << briefingSnapshot() << none;
        // The planned market comes from the snapshot, us, and not from the argument zz. A refresh
        // always reads, so the revision rises to 8 although the market stays the same.
        QTest::newRow("refresh ignores the value")
            << "market-briefing-page:refresh" << QJsonObject{{"value", "zz"}} << briefingSnapshot()
            << briefingTarget("market-briefing-page:refresh", {{"field", "market"}, {"value", "us"}, {"requestRevision", 8}});
        // Ranking needs the page to echo the requested value, so the row sets requestedValue to
        // gainers. It reorders what is loaded, and the target has no requestRevision.
        QTest::newRow("ranking") << "market-briefing-page:ranking" << QJsonObject{{"value", "gainers"}}
                                 << with(briefingSnapshot(), "requestedValue", "gainers")
                                 << briefingTarget("market-briefing-page:ranking", {{"field", "ranking"}, {"value", "gainers"}});
        // The echo matches the argument here, so the refusal is due to the capital letter.
        QTest::newRow("ranking capitalised") << "market-briefing-page:ranking" << QJsonObject{{"value", "Gainers"}}
                                             << with(briefingSnapshot(), "requestedValue", "Gainers") << none;
        QTest::newRow("ranking unavailable")
            << "market-briefing-page:ranking" << QJsonObject{{"value", "gainers"}}
            << briefingSnapshot({{"requestedValue", "gainers"}, {"rankingAvailable", false}}) << none;
        // The ranking is chosen and available but nothing is drawn for it yet. The drawn value has
        // to agree with the chosen one before a new choice is planned.
        QTest::newRow("ranking not shown")
            << "market-briefing-page:ranking" << QJsonObject{{"value", "gainers"}}
            << briefingSnapshot({{"requestedValue", "gainers"}, {"renderedRanking", QJsonValue::Null}}) << none;
        // The snapshot still has its default requestedValue of hk, so its statement about
        // availability does not concern gainers.
        QTest::newRow("ranking echoed for another value") << "market-briefing-page:ranking"
                                                          << QJsonObject{{"value", "gainers"}} << briefingSnapshot() << none;
        QTest::newRow("while loading") << "market-briefing-page:refresh" << none << with(briefingSnapshot(), "loading", true)
                                       << none;
        // Revision 0 means that no read has happened yet, so there is no briefing to refresh.
        QTest::newRow("before any read") << "market-briefing-page:refresh" << none
                                         << with(briefingSnapshot(), "requestRevision", 0) << none;
        // The page draws cn while us is chosen. Even a ranking change waits until the market on
        // screen has caught up.
        QTest::newRow("shown market lags") << "market-briefing-page:ranking" << QJsonObject{{"value", "gainers"}}
                                           << briefingSnapshot({{"requestedValue", "gainers"}, {"renderedMarket", "cn"}})
                                           << none;
    }
    void briefing() { compareTarget(); }

    // Covers the source page, the calendar export, opening the list and the actions inside it.
    // Each part has its own snapshot and state hash, so a row that mixes them up is noticed.
    void ipo_data()
    {
        addTargetColumns();
        const QJsonObject none;
        // The source page has a schema of its own. It carries the hash and digest of the calendar
        // next to those of its own state, and all of them go into the target.
        const QJsonObject source{{"schemaVersion", "tovra.native-ipo-source-observation/v1"},
                                 {"accountId", "acct-1"}, {"connected", true}, {"ready", true},
                                 {"stateHash", hexOf('7')}, {"calendarStateHash", hexOf('8')},
                                 {"calendarSourceSha256", hexOf('9')}, {"sourceHash", hexOf('0')}, {"sourceCards", 3}};
        // Showing the source has no failure codes, but the member is still present as an empty
        // array. Leaving it out would make the whole-object comparison fail.
        QTest::newRow("source: an empty failure list")
            << "ipo-page:source" << none << source
            << QJsonObject{{"kind", "native-data-control"}, {"action", "ipo-page:source"}, {"accountId", "acct-1"},
                           {"beforeHash", hexOf('7')}, {"feature", "ipo-source"}, {"failureCodes", QJsonArray()},
                           {"calendarStateHash", hexOf('8')}, {"calendarSourceSha256", hexOf('9')},
                           {"sourceHash", hexOf('0')}, {"sourceCards", 3}};
        QTest::newRow("source without cards") << "ipo-page:source" << none << with(source, "sourceCards", 0) << none;

        // Derived from calendarSnapshot: sequence 4 + 1 = 5, filteredHash as eventsHash,
        // filteredCount as eventCount, and month 2025-03 inside the file name.
        const QJsonObject calendarExport{{"kind", "native-data-control"},
                                         {"action", "ipo-page:export-ics"},
                                         {"accountId", "acct-1"},
                                         {"beforeHash", hexOf('1')},
                                         {"feature", "ipo"},
                                         {"failureCodes", QJsonArray{"NATIVE_IPO_CALENDAR_READ_FAILED"}},
                                         {"export", QJsonObject{{"sequence", 5}, {"eventsHash", hexOf('2')},
                                                                {"eventCount", 12}, {"filename", "Tovra-IPO-2025-03.ics"}}}};
        QTest::newRow("calendar export") << "ipo-page:export-ics" << none << calendarSnapshot() << calendarExport;
        QTest::newRow("export while loading") << "ipo-page:export-ics" << none
                                              << with(calendarSnapshot(), "loading", true) << none;
        // Any error text stops the export, not just known codes. The member has to be present and
        // null, so the next row, which removes it, is refused too.
        QTest::newRow("export with an error text") << "ipo-page:export-ics" << none
                                                   << with(calendarSnapshot(), "error", "超时") << none;
        QTest::newRow("export without an error member") << "ipo-page:export-ics" << none
                                                        << with(calendarSnapshot(), "error", QJsonValue::Undefined) << none;
        QTest::newRow("export of no events") << "ipo-page:export-ics" << none
                                             << with(calendarSnapshot(), "filteredCount", 0) << none;

        // The list is closed, so opening it starts a new sequence: 2 + 1 = 3.
        QTest::newRow("open a closed list") << "tovra:open-feature" << QJsonObject{{"targetId", "feature:ipo-subscription"}}
                                            << entrySnapshot() << entryTarget(3, false);
        // The list is already open and loaded without a failure. Nothing will change, so the plan
        // keeps sequence 2 and marks itself as a noop.
        QTest::newRow("open a loaded list")
            << "tovra:open-feature" << QJsonObject{{"targetId", "feature:ipo-subscription"}}
            << entrySnapshot({{"open", true}, {"loaded", true}}) << entryTarget(2, true);
        // The list is open and loaded, so the sequence stays at 2, but the failure it shows keeps
        // the plan from being a noop. Sequence and noop must therefore be worked out separately.
        QTest::newRow("open a list showing its failure")
            << "tovra:open-feature" << QJsonObject{{"targetId", "feature:ipo-subscription"}}
            << entrySnapshot({{"open", true}, {"loaded", true}, {"nativeErrorCode", "NATIVE_IPO_ALTERNATE_READ_FAILED"}})
            << entryTarget(2, false);
        QTest::newRow("open while busy") << "tovra:open-feature" << QJsonObject{{"targetId", "feature:ipo-subscription"}}
                                         << entrySnapshot({{"busy", true}}) << none;
        // The argument is a display name, while the snapshot answered for the id
        // feature:ipo-subscription. The two texts have to be equal, even if both might mean the
        // same entry.
        QTest::newRow("echoed another target") << "tovra:open-feature" << QJsonObject{{"targetId", "A股申购日历"}}
                                               << entrySnapshot() << none;
        // The echo is right and the candidate is available, but it resolved to feature:ipo. Just
        // the list entry may be planned through this action.
        QTest::newRow("resolved to another feature")
            << "tovra:open-feature" << QJsonObject{{"targetId", "feature:ipo-subscription"}}
            << entrySnapshot({{"candidate", QJsonObject{{"requestedTargetId", "feature:ipo-subscription"},
                                                       {"id", "feature:ipo"}, {"available", true}}}})
            << none;

        // From 1 January to 31 December of the leap year 2024 is a difference of 365 days, which
        // is still accepted. One day more, to 1 January 2025, gives 366 and is refused.
        const QJsonObject range{{"start", "2024-01-01"}, {"end", "2024-12-31"}};
        QTest::newRow("range of 365 days") << "ipo-alternate-modal:range" << range << listSnapshot()
                                           << listTarget("ipo-alternate-modal:range", range);
        QTest::newRow("range of 366 days") << "ipo-alternate-modal:range" << with(range, "end", "2025-01-01")
                                           << listSnapshot() << none;
        // Start and end may be the same day. An end before the start is refused by the row below.
        QTest::newRow("range of one day") << "ipo-alternate-modal:range" << with(range, "end", "2024-01-01")
                                          << listSnapshot() << listTarget("ipo-alternate-modal:range", with(range, "end", "2024-01-01"));
        QTest::newRow("range ending before it starts") << "ipo-alternate-modal:range" << with(range, "end", "2023-12-31")
                                                       << listSnapshot() << none;
        // Dates need two digits for month and day. 2024-1-5 names a real day but is refused for
        // its form.
        QTest::newRow("date without padding") << "ipo-alternate-modal:range" << with(range, "start", "2024-1-5")
                                              << listSnapshot() << none;
        QTest::newRow("list closed") << "ipo-alternate-modal:range" << range << with(listSnapshot(), "open", false)
                                     << none;
        QTest::newRow("list busy") << "ipo-alternate-modal:range" << range << with(listSnapshot(), "busy", true) << none;
        // With readRevision 0 the list has not been read once, so it is not ready for a change of
        // range even though it is open and idle.
        QTest::newRow("list never read") << "ipo-alternate-modal:range" << range
                                         << with(listSnapshot(), "readRevision", 0) << none;

        // The step starts at the snapshot's month and carries into the year: 2024-12 becomes
        // 2025-01. A relative step reads at once, so the revision is planned as 5 + 1 = 6.
        QTest::newRow("next month across the year end")
            << "ipo-alternate-modal:month" << QJsonObject{{"value", "next"}} << listSnapshot()
            << listTarget("ipo-alternate-modal:month", {{"month", "2025-01"}, {"relative", true}, {"readRevision", 6}});
        // The same carry in the other direction, from 2024-01 to 2023-12. Subtracting from the
        // month alone would give month 0.
        QTest::newRow("previous month across the year start")
            << "ipo-alternate-modal:month" << QJsonObject{{"value", "previous"}} << with(listSnapshot(), "month", "2024-01")
            << listTarget("ipo-alternate-modal:month", {{"month", "2023-12"}, {"relative", true}, {"readRevision", 6}});
        // A named month is taken as given and does not depend on the month shown. It plans no
        // readRevision, because no read is expected from the choice itself.
        QTest::newRow("a month by name") << "ipo-alternate-modal:month" << QJsonObject{{"value", "2024-07"}}
                                         << listSnapshot()
                                         << listTarget("ipo-alternate-modal:month", {{"month", "2024-07"}, {"relative", false}});
        // Both this month and 2201-01 below are well formed, so it is the year that is refused.
        // The two rows guard the lower and the upper bound.
        QTest::newRow("1899-12") << "ipo-alternate-modal:month" << QJsonObject{{"value", "1899-12"}} << listSnapshot()
                                 << none;
        QTest::newRow("2201-01") << "ipo-alternate-modal:month" << QJsonObject{{"value", "2201-01"}} << listSnapshot()
                                 << none;
        // The words next and previous are matched with their exact case, and Next is no month in
        // the year-month form either.
        QTest::newRow("Next capitalised") << "ipo-alternate-modal:month" << QJsonObject{{"value", "Next"}}
                                          << listSnapshot() << none;
        // There is no month 13, so there is nothing to step back from. The snapshot's month is
        // checked and not silently turned into another one.
        QTest::newRow("previous of an unreadable month")
            << "ipo-alternate-modal:month" << QJsonObject{{"value", "previous"}} << with(listSnapshot(), "month", "2024-13")
            << none;

        // The arguments ask for the whole of 2024, but the target holds the June range of the
        // snapshot. Query ignores its arguments, and the range has to be changed by the range
        // action first. The revision goes from 5 to 6.
        QTest::newRow("query reruns the held range")
            << "ipo-alternate-modal:query" << range << listSnapshot()
            << listTarget("ipo-alternate-modal:query", {{"start", "2024-06-01"}, {"end", "2024-06-30"}, {"readRevision", 6}});

        QTest::newRow("exchange cleared") << "ipo-alternate-modal:view" << QJsonObject{{"field", "exchange"}, {"value", ""}}
                                          << listSnapshot()
                                          << listTarget("ipo-alternate-modal:view", {{"field", "exchange"}, {"value", ""}});
        // Exchange codes are matched in their exact case, so sh is refused.
        QTest::newRow("exchange in lower case") << "ipo-alternate-modal:view"
                                                << QJsonObject{{"field", "exchange"}, {"value", "sh"}} << listSnapshot()
                                                << none;
        // 160 characters is the longest query text accepted, and the next row with 161 is refused.
        QTest::newRow("query text of 160") << "ipo-alternate-modal:view"
                                           << QJsonObject{{"field", "query"}, {"value", QString(160, 'q')}} << listSnapshot()
                                           << listTarget("ipo-alternate-modal:view",
                                                         {{"field", "query"}, {"value", QString(160, 'q')}});
        QTest::newRow("query text of 161") << "ipo-alternate-modal:view"
                                           << QJsonObject{{"field", "query"}, {"value", QString(161, 'q')}}
                                           << listSnapshot() << none;
        // View values must be text, so a number is refused before it is compared with any list of
        // permitted values.
        QTest::newRow("numeric view value") << "ipo-alternate-modal:view" << QJsonObject{{"field", "view"}, {"value", 1}}
                                            << listSnapshot() << none;
        // The value list is a valid one for the field view, but there is no field called sort.
        QTest::newRow("unknown view field") << "ipo-alternate-modal:view"
                                            << QJsonObject{{"field", "sort"}, {"value", "list"}} << listSnapshot() << none;

        // The record is put together from the snapshot: sequence 1 + 1 = 2, csvHash as sha256,
        // csvBytes as bytes and filteredCount as count. The file name contains the start and end
        // of the held range.
        QTest::newRow("list export")
            << "ipo-alternate-modal:export" << none << listSnapshot()
            << listTarget("ipo-alternate-modal:export",
                          {{"export", QJsonObject{{"sequence", 2}, {"filteredHash", hexOf('4')}, {"count", 9},
                                                  {"sha256", hexOf('5')}, {"bytes", 812},
                                                  {"filename", "tovra-ipo-2024-06-01-2024-06-30.csv"}}}});
        // The loaded rows belong to a range other than the one chosen, so a file named after the
        // chosen range would hold the wrong rows.
        QTest::newRow("export of another range") << "ipo-alternate-modal:export" << none
                                                 << with(listSnapshot(), "rangeMatches", false) << none;
        // The name the page reports is checked and not simply copied. ipo.csv lacks the range that
        // an accepted name contains.
        QTest::newRow("export under another name") << "ipo-alternate-modal:export" << none
                                                   << with(listSnapshot(), "exportFilename", "ipo.csv") << none;
        QTest::newRow("unknown list action") << "ipo-alternate-modal:sort" << none << listSnapshot() << none;
    }
    void ipo() { compareTarget(); }
};

// As in the other test, the moc output is included after the class because Q_OBJECT is used in a
// .cpp file.
TOVRA_TEST(FeatureTargetsTest)
#include "feature_targets_test.moc"
