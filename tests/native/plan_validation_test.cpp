/*
 * Checks which sealed plans TovraNative::validate lets through. A test builds an authorize input
 * around a snapshot, has sealedPlan digest the input, command and snapshot into a plan, and hands
 * plan, input and command to validate. The envelope rows disturb the seal, the schema or the
 * identities around a good target. Tests that go through accepted() keep the seal right and vary
 * the target or snapshot, so a refusal there comes from the rules for the command's key. The last
 * two tests settle which class of rules a key falls in.
 */
#include "support/test_registry.h"

#include "native/native_receiver.h"
#include "native/operation_keys.h"
#include "plan_fixtures.h"
#include "recording_callback.h"

#include <QJsonArray>
#include <QMap>
#include <QTest>

namespace {

// A chart observation as observe stamps it.
QJsonObject chartSnapshot()
{
    // Each digest has its own digit, so a check that compared the wrong pair would fail. The state
    // hash of c comes back as beforeHash in chartTarget, and the draft in interaction is what a
    // finish plan must name.
    return QJsonObject{{"schemaVersion", "tovra.native-chart-observation/v1"},
                       {"accountId", "acct-1"},
                       {"connected", true},
                       {"instanceId", "instance-1"},
                       {"instrumentKey", "stocks|cn|stock|600519.SH"},
                       {"chartId", "quote-main"},
                       {"stateHash", hexOf('c')},
                       {"ownerBindingHash", hexOf('d')},
                       {"sequence", 4},
                       {"paintEpoch", 11},
                       {"state", QJsonObject{{"activeTool", "cursor"}}},
                       {"interaction", QJsonObject{{"draftId", "draft-7"}, {"draftHash", hexOf('e')}}}};
}

// Agrees with chartSnapshot in instance, account, instrument, chart and state hash, so a row built
// from it fails only for what it changes. Left Undefined, value stays out of the target, as suits
// controls that take none.
QJsonObject chartTarget(const QString& key, const QString& controlKey, const QJsonValue& value = QJsonValue::Undefined)
{
    QJsonObject target{{"kind", "native-data-control"},
                       {"action", key},
                       {"feature", "chart"},
                       {"instanceId", "instance-1"},
                       {"accountId", "acct-1"},
                       {"instrumentKey", "stocks|cn|stock|600519.SH"},
                       {"chartId", "quote-main"},
                       {"beforeHash", hexOf('c')},
                       {"controlKey", controlKey},
                       // Members the check leaves to the service and the confirmation.
                       {"sequence", 4},
                       {"paintEpoch", 11},
                       {"ownerBindingHash", hexOf('d')}};
    return with(target, "value", value);
}

// Serves both as the route in the snapshots and as the origin of a terminal plan, which have to be
// equal.
const QJsonObject currentRoute{{"asset", "stock"}, {"symbol", "600519.SH"}, {"workspace", "stocks"},
                               {"marketId", "cn"}, {"functionId", "overview"}};

// Only the two id members follow the argument. The function stays flows even when the id names a
// market, so the rows show that a destination is judged by its id.
QJsonObject terminalCandidate(const QString& id)
{
    return QJsonObject{{"schemaVersion", "tovra.native-terminal-observation/v1"},
                       {"ready", true},
                       {"route", currentRoute},
                       {"candidate", QJsonObject{{"kind", "function"}, {"requestedTargetId", id}, {"id", id},
                                                 {"supported", true}, {"workspace", "stocks"},
                                                 {"functionId", "flows"}, {"marketId", "cn"}, {"current", false}}}};
}

QJsonObject featureCandidate(bool supported = true)
{
    return QJsonObject{{"schemaVersion", "tovra.qt-feature-observation/v1"},
                       {"ready", true},
                       {"route", currentRoute},
                       {"candidate", QJsonObject{{"kind", "feature"}, {"id", "feature:news"}, {"label", "News"},
                                                 {"supported", supported}}}};
}

// The subscription list entry of the IPO page, ready to open.
QJsonObject subscriptionEntrySnapshot()
{
    // The state hash of a and sequence 2 are the values the target below is worked out from.
    return QJsonObject{{"schemaVersion", "tovra.native-ipo-alternate-entry/v1"},
                       {"accountId", "acct-1"},
                       {"connected", true},
                       {"ready", true},
                       {"stateHash", hexOf('a')},
                       {"busy", false},
                       {"open", false},
                       {"loaded", false},
                       {"sequence", 2},
                       {"nativeErrorCode", QJsonValue::Null},
                       {"candidate", QJsonObject{{"requestedTargetId", "A股申购日历"}, {"id", "feature:ipo-subscription"},
                                                 {"available", true}}}};
}

// beforeHash repeats the snapshot's state hash, and the sequence is one past the snapshot's: 2 + 1
// = 3.
QJsonObject subscriptionEntryTarget()
{
    return QJsonObject{{"kind", "native-data-control"},  {"action", "tovra:open-feature"},
                       {"accountId", "acct-1"},          {"beforeHash", hexOf('a')},
                       {"feature", "ipo-alternate"},     {"entryId", "feature:ipo-subscription"},
                       {"sequence", 3},                  {"noop", false},
                       {"failureCodes", QJsonArray{"NATIVE_IPO_ALTERNATE_READ_FAILED"}}};
}

// Seals the target with digests taken from the very input and command that are passed on, so the
// envelope checks pass and the verdict depends on the target, the snapshot and the command's key.
bool accepted(const QJsonObject& command, const QJsonObject& snapshot, const QJsonObject& target)
{
    const QJsonObject input = authorizeInput(snapshot);
    return TovraNative::validate(sealedPlan(input, command, target), input, command);
}

}  // namespace

class PlanValidationTest : public QObject {
    Q_OBJECT

private slots:
    void envelope_data()
    {
        QTest::addColumn<QJsonObject>("plan");
        QTest::addColumn<QJsonObject>("input");
        QTest::addColumn<QJsonObject>("command");
        QTest::addColumn<bool>("valid");

        const QJsonObject command = nativeCommand("chart:zoom-in");
        const QJsonObject input = authorizeInput(chartSnapshot());
        // The good plan of this table. Rows using with() alone leave its old hash in place; rows
        // wrapped in resealed() get a fresh hash, so that some other check has to refuse them.
        const QJsonObject plan = sealedPlan(input, command, chartTarget("chart:zoom-in", "action:zoom-in"));

        QTest::newRow("sealed") << plan << input << command << true;
        // The digest is compared as text, and the same value in capitals does not count as equal.
        QTest::newRow("hash in upper case") << with(plan, "hash", plan.value("hash").toString().toUpper()) << input
                                            << command << false;
        QTest::newRow("hash absent") << with(plan, "hash", QJsonValue::Undefined) << input << command << false;
        QTest::newRow("member added after sealing") << with(plan, "note", "later") << input << command << false;
        // An unknown member is no reason to refuse. The row before adds the same member without
        // sealing again and fails, which shows that the hash covers members no rule reads.
        QTest::newRow("member added and sealed again") << resealed(with(plan, "note", "later")) << input << command
                                                       << true;
        QTest::newRow("target changed after sealing")
            << with(plan, "target", chartTarget("chart:zoom-in", "action:zoom-out")) << input << command << false;
        // From here to the instance row the hash is correct again, so each refusal is owed to the
        // one member that was changed: the schema, the source pin or the client instance.
        QTest::newRow("other schema") << resealed(with(plan, "schemaVersion", "tovra.native-ui-materialized/v2"))
                                      << input << command << false;
        QTest::newRow("other receiver build") << resealed(with(plan, "sourceSha256", hexOf('f'))) << input << command
                                              << false;
        QTest::newRow("other client instance, digests intact") << resealed(with(plan, "instanceId", "instance-2"))
                                                               << input << command << false;
        // The plan's inputHash was taken over the whole input, so a different claim token breaks
        // it even though the snapshot is the same.
        QTest::newRow("input changed") << plan << with(input, "claimToken", "other") << command << false;
        QTest::newRow("unused member of the command changed")
            << plan << with(command, "reason", "zoom please") << command << false;
        // commandHash covers the whole command as well. A reason added after sealing is enough to
        // refuse the plan, although key and arguments are unchanged.
        QTest::newRow("command with an unused member") << plan << input << with(command, "reason", "zoom please")
                                                       << false;
        // inputHash still matches here, so the snapshot's own digest must be checked separately
        // from that of the input around it.
        QTest::newRow("snapshot digest of another snapshot")
            << resealed(with(plan, "beforeHash", TerminalControls::digest(QJsonObject()))) << input << command << false;
        QTest::newRow("empty plan") << QJsonObject() << input << command << false;

        // The same key and target pass under the default category. Under data the key is not
        // honoured, although the plan is sealed for this very command.
        const QJsonObject data = nativeCommand("chart:zoom-in", {}, "data");
        QTest::newRow("category without a key") << sealedPlan(input, data, chartTarget("chart:zoom-in", "action:zoom-in"))
                                                << input << data << false;
        // Seal and target are consistent with the command, so what refuses the plan is that
        // chart:rotate is not a key the receiver offers.
        const QJsonObject unknown = nativeCommand("chart:rotate");
        QTest::newRow("key not advertised")
            << sealedPlan(input, unknown, chartTarget("chart:rotate", "action:rotate")) << input << unknown << false;
        // The plan is sealed over this altered input, so the digests agree and the refusal comes
        // from the snapshot being text.
        const QJsonObject bare = with(input, "snapshot", "chart");
        QTest::newRow("snapshot not an object")
            << sealedPlan(bare, command, chartTarget("chart:zoom-in", "action:zoom-in")) << bare << command << false;
    }
    void envelope()
    {
        QFETCH(QJsonObject, plan);
        QFETCH(QJsonObject, input);
        QFETCH(QJsonObject, command);
        QFETCH(bool, valid);
        QCOMPARE(TovraNative::validate(plan, input, command), valid);
    }

    // The appearance category carries keys as navigation does.
    void appearanceCategory()
    {
        QVERIFY(accepted(nativeCommand("chart:zoom-in", {}, "appearance"), chartSnapshot(),
                         chartTarget("chart:zoom-in", "action:zoom-in")));
    }

    void chartControls_data()
    {
        QTest::addColumn<QString>("key");
        QTest::addColumn<QJsonObject>("args");
        QTest::addColumn<QJsonObject>("target");
        QTest::addColumn<bool>("valid");

        // The gesture rows expect the whole argument object back as value, so it needs more than
        // one member for a partial copy to be told apart.
        const QJsonObject pan{{"fraction", 0.25}, {"anchor", "center"}};
        const QJsonObject settings{{"period", 20}, {"color", "#f0a"}};
        // The control key is a prefix chosen by the action key, joined to the text of the value
        // argument: chart:display with line gives style:line. Range, granularity and drawing tool
        // follow the same pattern with prefixes of their own.
        QTest::newRow("display names its style") << "chart:display" << QJsonObject{{"value", "line"}}
                                                 << chartTarget("chart:display", "style:line") << true;
        QTest::newRow("display of another style") << "chart:display" << QJsonObject{{"value", "line"}}
                                                  << chartTarget("chart:display", "style:bar") << false;
        // A number read as text gives an empty string in Qt's JSON classes, so the control key
        // ends at the colon.
        QTest::newRow("display with a numeric value") << "chart:display" << QJsonObject{{"value", 3}}
                                                      << chartTarget("chart:display", "style:") << true;
        QTest::newRow("range") << "chart:range" << QJsonObject{{"value", "1y"}} << chartTarget("chart:range", "range:1y")
                               << true;
        QTest::newRow("granularity") << "chart:granularity" << QJsonObject{{"value", "week"}}
                                     << chartTarget("chart:granularity", "interval:week") << true;
        QTest::newRow("drawing tool") << "chart:select-drawing-tool" << QJsonObject{{"value", "trend"}}
                                      << chartTarget("chart:select-drawing-tool", "drawing-tool:trend") << true;
        QTest::newRow("magnet on") << "drawing:magnet" << QJsonObject{{"enabled", true}}
                                   << chartTarget("drawing:magnet", "toggle:snap", true) << true;
        // JSON keeps numbers and booleans apart, so 1 is not equal to the true that the argument
        // calls for.
        QTest::newRow("magnet 1 for true") << "drawing:magnet" << QJsonObject{{"enabled", true}}
                                           << chartTarget("drawing:magnet", "toggle:snap", 1) << false;
        // The argument says visible and the control says hidden, so the value is turned round:
        // visible true requires false, and a plan repeating true is refused in the next row.
        QTest::newRow("eye visible plans not hidden") << "drawing:eye" << QJsonObject{{"visible", true}}
                                                      << chartTarget("drawing:eye", "toggle:drawings-hidden", false) << true;
        QTest::newRow("eye visible planned hidden") << "drawing:eye" << QJsonObject{{"visible", true}}
                                                    << chartTarget("drawing:eye", "toggle:drawings-hidden", true) << false;
        // Without the argument, visible reads as false, and turned round that requires true. The
        // row after this one plans false and is refused.
        QTest::newRow("eye without visible plans hidden") << "drawing:eye" << QJsonObject()
                                                          << chartTarget("drawing:eye", "toggle:drawings-hidden", true)
                                                          << true;
        QTest::newRow("eye without visible planned shown") << "drawing:eye" << QJsonObject()
                                                           << chartTarget("drawing:eye", "toggle:drawings-hidden", false)
                                                           << false;
        // Visible true requires the boolean false. The text no would also give false through
        // toBool, so this row fails unless the value is compared with its type.
        QTest::newRow("eye value that only reads as false")
            << "drawing:eye" << QJsonObject{{"visible", true}}
            << chartTarget("drawing:eye", "toggle:drawings-hidden", "no") << false;
        // Unlike the eye, this toggle passes its argument on unchanged: expanded false plans
        // false.
        QTest::newRow("expand") << "chart:expand" << QJsonObject{{"expanded", false}}
                                << chartTarget("chart:expand", "toggle:expanded", false) << true;
        QTest::newRow("dates repeat the arguments")
            << "chart:date-range" << QJsonObject{{"from", "2024-01-02"}, {"to", "2024-03-29"}}
            << chartTarget("chart:date-range", "dates", QJsonObject{{"from", "2024-01-02"}, {"to", "2024-03-29"}}) << true;
        QTest::newRow("pan repeats the whole arguments") << "chart:pan" << pan
                                                         << chartTarget("chart:pan", "gesture:pan", pan) << true;
        // Only fraction is repeated and anchor is lost, so the plan no longer does what the
        // command asked.
        QTest::newRow("pan missing a member") << "chart:pan" << pan
                                              << chartTarget("chart:pan", "gesture:pan", QJsonObject{{"fraction", 0.25}})
                                              << false;
        QTest::newRow("pinch") << "chart:pinch" << QJsonObject{{"scale", 1.5}}
                               << chartTarget("chart:pinch", "gesture:pinch", QJsonObject{{"scale", 1.5}}) << true;
        // The arguments are split here: the indicator's name goes into the control key and the
        // settings alone become the value. Dropping the colour from the settings, as the next row
        // does, makes the plan differ from the command.
        QTest::newRow("indicator with its settings")
            << "chart:configure-indicator" << QJsonObject{{"indicator", "MA"}, {"settings", settings}}
            << chartTarget("chart:configure-indicator", "indicator:MA", settings) << true;
        QTest::newRow("indicator with other settings")
            << "chart:configure-indicator" << QJsonObject{{"indicator", "MA"}, {"settings", settings}}
            << chartTarget("chart:configure-indicator", "indicator:MA", QJsonObject{{"period", 20}}) << false;

        // The same id and hash as in the snapshot's interaction, so a finish is tied to the draft
        // that was observed.
        const QJsonObject draft{{"draftId", "draft-7"}, {"draftHash", hexOf('e')}};
        QTest::newRow("finish names the snapshot's draft")
            << "chart-object-edit:finish" << QJsonObject()
            << with(chartTarget("chart-object-edit:finish", "action:finish-drawing"), "expected", draft) << true;
        // The id is still draft-7 and only the hash differs. A draft that was changed after the
        // snapshot must not be finished under its old name.
        QTest::newRow("finish of another draft")
            << "chart-object-edit:finish" << QJsonObject()
            << with(chartTarget("chart-object-edit:finish", "action:finish-drawing"), "expected",
                    with(draft, "draftHash", hexOf('f')))
            << false;
        // Cancelling passes without an expected draft, unlike finishing.
        QTest::newRow("cancel") << "chart-object-edit:cancel" << QJsonObject()
                                << chartTarget("chart-object-edit:cancel", "action:cancel-drawing") << true;
        QTest::newRow("latest") << "chart:latest" << QJsonObject() << chartTarget("chart:latest", "action:latest") << true;
        QTest::newRow("reset") << "chart:reset" << QJsonObject() << chartTarget("chart:reset", "action:reset") << true;
        QTest::newRow("zoom-out") << "chart:zoom-out" << QJsonObject()
                                  << chartTarget("chart:zoom-out", "action:zoom-out") << true;

        // The rows that follow change one member of a good target each, which shows that each of
        // these members is checked by itself.
        const QJsonObject base = chartTarget("chart:zoom-in", "action:zoom-in");
        // The snapshot's state hash is made of c and the plan's beforeHash of 9, so the plan was
        // made for a different chart state.
        QTest::newRow("state changed since the snapshot") << "chart:zoom-in" << QJsonObject()
                                                          << with(base, "beforeHash", hexOf('9')) << false;
        QTest::newRow("action of another key") << "chart:zoom-in" << QJsonObject() << with(base, "action", "chart:zoom-out")
                                               << false;
        QTest::newRow("navigation kind") << "chart:zoom-in" << QJsonObject()
                                         << with(base, "kind", "native-terminal-action") << false;
        QTest::newRow("other feature") << "chart:zoom-in" << QJsonObject() << with(base, "feature", "news") << false;
        QTest::newRow("other instance") << "chart:zoom-in" << QJsonObject() << with(base, "instanceId", "instance-2")
                                        << false;
        QTest::newRow("other account") << "chart:zoom-in" << QJsonObject() << with(base, "accountId", "acct-2") << false;
        QTest::newRow("other instrument") << "chart:zoom-in" << QJsonObject()
                                          << with(base, "instrumentKey", "stocks|us|stock|AAPL") << false;
        QTest::newRow("other chart") << "chart:zoom-in" << QJsonObject() << with(base, "chartId", "quote-side") << false;
        QTest::newRow("control key absent") << "chart:zoom-in" << QJsonObject()
                                            << with(base, "controlKey", QJsonValue::Undefined) << false;
    }
    void chartControls()
    {
        QFETCH(QString, key);
        QFETCH(QJsonObject, args);
        QFETCH(QJsonObject, target);
        QFETCH(bool, valid);
        QCOMPARE(accepted(nativeCommand(key, args), chartSnapshot(), target), valid);
    }

    // A chart plan made against something other than the desktop's chart observation.
    void chartPlanNeedsTheChartSnapshot()
    {
        // The plan is sealed over the snapshot without its schemaVersion, so the digests agree.
        // The target is good for this key too, which leaves the missing stamp as the reason to
        // refuse.
        const QJsonObject target = chartTarget("chart:latest", "action:latest");
        QVERIFY(!accepted(nativeCommand("chart:latest"), with(chartSnapshot(), "schemaVersion", QJsonValue::Undefined),
                          target));
    }

    void terminalActions_data()
    {
        QTest::addColumn<QString>("key");
        QTest::addColumn<QJsonObject>("snapshot");
        QTest::addColumn<QJsonObject>("target");
        QTest::addColumn<bool>("valid");

        // The id is the resolved one, with the workspace stocks in the place where the command
        // says current.
        const QJsonObject snapshot = terminalCandidate("function:stocks:flows");
        // The service may add what the confirmation reads.
        const QJsonObject target{{"kind", "native-terminal-action"},
                                 {"action", "tovra:navigate-function"},
                                 {"origin", currentRoute},
                                 {"navigation", QJsonObject{{"id", "function:stocks:flows"}, {"kind", "function"},
                                                            {"workspace", "stocks"}, {"functionId", "flows"}}}};
        QTest::newRow("planned as resolved") << "tovra:navigate-function" << snapshot << target << true;
        // tovra:select-market is a terminal action as well, but the plan has to name the key of
        // the command it answers.
        QTest::newRow("action of another navigation key") << "tovra:navigate-function" << snapshot
                                                          << with(target, "action", "tovra:select-market") << false;
        QTest::newRow("other kind") << "tovra:navigate-function" << snapshot << with(target, "kind", "native-navigation")
                                    << false;
        // The origin must equal the route in the snapshot. Here only the symbol differs, so the
        // plan would leave from a page the user is not on.
        QTest::newRow("from another route") << "tovra:navigate-function" << snapshot
                                            << with(target, "origin", with(currentRoute, "symbol", "AAPL")) << false;
        QTest::newRow("to another destination")
            << "tovra:navigate-function" << snapshot
            << with(target, "navigation", QJsonObject{{"id", "function:stocks:news"}}) << false;
        QTest::newRow("to an empty destination")
            << "tovra:navigate-function" << terminalCandidate("") << with(target, "navigation", QJsonObject{{"id", ""}})
            << false;
        // A navigation holding nothing but the id passes, so the further members in the target
        // above are not required. The id is compared with the snapshot's candidate.
        QTest::newRow("market") << "tovra:select-market" << terminalCandidate("market:stocks:hk")
                                << with(with(target, "action", "tovra:select-market"), "navigation",
                                        QJsonObject{{"id", "market:stocks:hk"}})
                                << true;
    }
    void terminalActions()
    {
        QFETCH(QString, key);
        QFETCH(QJsonObject, snapshot);
        QFETCH(QJsonObject, target);
        QFETCH(bool, valid);
        // The command's targetId stays function:current:flows for every row, even the market one.
        // Plans are measured against the candidate resolved in the snapshot and not against this
        // text.
        QCOMPARE(accepted(nativeCommand(key, {{"targetId", "function:current:flows"}}), snapshot, target), valid);
    }

    void featureNavigation_data()
    {
        QTest::addColumn<QJsonObject>("snapshot");
        QTest::addColumn<QJsonObject>("target");
        QTest::addColumn<bool>("valid");

        // The target copies this command's inner object, so the command built in
        // featureNavigation() has to stay the same as this one; if they drift apart, the rows
        // expected to pass will fail.
        const QJsonObject command = nativeCommand("tovra:open-feature", {{"targetId", "News"}});
        const QJsonObject target{{"kind", "native-navigation"},
                                 {"command", command.value("command")},
                                 {"expectedBefore", featureCandidate()}};
        QTest::newRow("as observed") << featureCandidate() << target << true;
        // A plain navigation target may carry members beyond the three it needs. The recomputed
        // targets further down allow no such addition.
        QTest::newRow("no action member needed") << featureCandidate() << with(target, "action", "tovra:open-feature")
                                                 << true;
        // The snapshot and expectedBefore agree, both with supported false, so the flag itself
        // refuses the plan.
        QTest::newRow("candidate not supported") << featureCandidate(false)
                                                 << with(target, "expectedBefore", featureCandidate(false)) << false;
        // expectedBefore has to equal the whole snapshot. The candidate is the same here, and the
        // changed ready flag is enough to refuse.
        QTest::newRow("before state of another observation")
            << featureCandidate() << with(target, "expectedBefore", with(featureCandidate(), "ready", false)) << false;
        // The key is right but the arguments are gone. The inner command is compared as a whole,
        // so the plan cannot drop what it should open.
        QTest::newRow("another command")
            << featureCandidate() << with(target, "command", QJsonObject{{"canonicalActionKey", "tovra:open-feature"}})
            << false;
        QTest::newRow("terminal action kind") << featureCandidate() << with(target, "kind", "native-terminal-action")
                                              << false;
    }
    void featureNavigation()
    {
        QFETCH(QJsonObject, snapshot);
        QFETCH(QJsonObject, target);
        QFETCH(bool, valid);
        QCOMPARE(accepted(nativeCommand("tovra:open-feature", {{"targetId", "News"}}), snapshot, target), valid);
    }

    // The A-share subscription calendar is opened only by the desktop's own recomputed target.
    void protectedFeatureIsRecomputed()
    {
        const QJsonObject command = nativeCommand("tovra:open-feature", {{"targetId", "A股申购日历"}});
        QVERIFY(accepted(command, subscriptionEntrySnapshot(), subscriptionEntryTarget()));
        // The added note is sealed with the rest, so the digests hold. The recomputed target has
        // no such member, and equality with it is required.
        QVERIFY(!accepted(command, subscriptionEntrySnapshot(), with(subscriptionEntryTarget(), "note", "extra")));
        // Sequence 2 is the one the snapshot already has; the recomputed target asks for the next,
        // 3.
        QVERIFY(!accepted(command, subscriptionEntrySnapshot(), with(subscriptionEntryTarget(), "sequence", 2)));
        // A navigation plan that would pass the plain navigation rule.
        const QJsonObject navigation{{"kind", "native-navigation"}, {"command", command.value("command")},
                                     {"expectedBefore", subscriptionEntrySnapshot()}};
        QVERIFY(!accepted(command, with(subscriptionEntrySnapshot(), "candidate", featureCandidate().value("candidate")), navigation));
    }

    // Every advertised key falls in exactly one class of the plan check, in the check's order.
    void everyKeyHasOneClass()
    {
        QMap<QString, int> classes;
        // The first matching test decides, so the order of this chain matters: a key with the
        // ipo-page: prefix that belongs to a feature family is counted as feature, not as
        // calendar. Chart has no test of its own and takes whatever is left, so a new key that no
        // predicate knows raises the chart count.
        for (const QString& key : TovraNative::keys()) {
            const char* name = !TovraNative::featureFamily(key).isEmpty()       ? "feature"
                : TovraNative::guideKey(key)                                    ? "guide"
                : key.startsWith("compact-ui:")                                 ? "compact"
                : TovraNative::marketKey(key)                                   ? "market"
                : TovraNative::newsKey(key)                                     ? "news"
                : TovraNative::personalKey(key)                                 ? "personal"
                : TovraNative::petKey(key)                                      ? "companion"
                : key.startsWith("ipo-page:")                                   ? "calendar"
                : key.startsWith("tovra:")                                      ? "navigation"
                                                                                : "chart";
            // operator[] starts a class at 0 when it is first met. A class without keys would
            // therefore be absent from the map, not present with 0.
            ++classes[name];
        }
        // The counts add up to 117 keys. Adding, removing or reclassifying a key means changing
        // the figures here, and a key that moves from one class to another changes two of them.
        const QMap<QString, int> expected{{"feature", 29}, {"guide", 11},    {"compact", 7},   {"market", 14},
                                          {"news", 16},    {"personal", 6},  {"companion", 5}, {"calendar", 8},
                                          {"navigation", 4}, {"chart", 17}};
        QCOMPARE(classes, expected);
    }

    // Keys that two classes could claim go to the earlier one.
    void overlappingClasses()
    {
        // "ipo-page:source" is the feature family's: recomputed whole, failure codes an empty array.
        const QJsonObject source{{"schemaVersion", "tovra.native-ipo-source-observation/v1"},
                                 {"accountId", "acct-1"}, {"connected", true}, {"ready", true},
                                 {"stateHash", hexOf('1')}, {"calendarStateHash", hexOf('2')},
                                 {"calendarSourceSha256", hexOf('3')}, {"sourceHash", hexOf('4')}, {"sourceCards", 3}};
        // The state hash turns into beforeHash; the other three digests and the card count keep
        // their names. The digits 1 to 4 make a swap between the four digests visible.
        QJsonObject sourceTarget{{"kind", "native-data-control"}, {"action", "ipo-page:source"}, {"accountId", "acct-1"},
                                 {"beforeHash", hexOf('1')}, {"feature", "ipo-source"}, {"failureCodes", QJsonArray()},
                                 {"calendarStateHash", hexOf('2')}, {"calendarSourceSha256", hexOf('3')},
                                 {"sourceHash", hexOf('4')}, {"sourceCards", 3}};
        QVERIFY(accepted(nativeCommand("ipo-page:source"), source, sourceTarget));
        // An absent failureCodes is not the same as an empty array, since the target is compared
        // whole.
        QVERIFY(!accepted(nativeCommand("ipo-page:source"), source, with(sourceTarget, "failureCodes", QJsonValue::Undefined)));

        // "tovra-search-and-data:help" is a guide key, not a market key.
        const QJsonObject guide{{"schemaVersion", "tovra.qt-guide-observation/v1"}, {"open", false},
                                {"flow", QJsonValue::Null}, {"index", 0}};
        // The prefix is tovra-search-and-data: and not tovra:, so the navigation class does not
        // claim this key either.
        const QJsonObject help = nativeCommand("tovra-search-and-data:help");
        // A guide plan repeats the inner command and the whole snapshot, and here the tour is
        // still closed with no flow chosen.
        QVERIFY(accepted(help, guide, QJsonObject{{"kind", "native-navigation"}, {"command", help.value("command")},
                                                  {"expectedBefore", guide}}));
    }
};

TOVRA_TEST(PlanValidationTest)
#include "plan_validation_test.moc"
