/*
 * Checks which rule TovraNative::confirmed applies to a target and observation, and then the
 * verdicts of the personal panel, companion, feature navigation and terminal navigation rules. One
 * test makes direct calls to pin the order of dispatch; the others are data tables whose rows
 * start from a matching pair and alter a member or two. The builders hold the matching defaults,
 * so target and observation values have to be changed together. What is passed as the earlier
 * observation varies: feature navigation needs a real one, while the tables for the other rules
 * pass an empty object.
 */
#include "support/test_registry.h"

#include "native/native_receiver.h"
#include "recording_callback.h"

#include <QTest>

namespace {

// Account, revision and draft hash equal the defaults of personalAfter, so an unaltered pair
// passes the identity checks. Extras are inserted last and can replace them.
QJsonObject personalPanelTarget(const QString& action, const QJsonObject& extra = {})
{
    QJsonObject target{{"kind", "native-personal-panel"}, {"action", action}, {"accountId", "acct-1"},
                       {"revision", 7}, {"draftHash", QString(64, 'd')}};
    for (auto it = extra.begin(); it != extra.end(); ++it)
        target.insert(it.key(), it.value());
    return target;
}

// An open panel on the watchlist tab with folder f-2 chosen and an active instrument, which lets
// the folder and asset rows share it. Extras replace whole members: a new activeInstrument drops
// all the default fields within it.
QJsonObject personalAfter(const QJsonObject& extra = {})
{
    QJsonObject after{{"schemaVersion", "tovra.native-personal-panel-observation/v1"},
                      {"accountId", "acct-1"},
                      {"revision", 7},
                      {"draftHash", QString(64, 'd')},
                      {"open", true},
                      {"tab", "watchlist"},
                      {"folderId", "f-2"},
                      {"portfolioId", ""},
                      {"activeInstrument", QJsonObject{{"id", "stocks|cn|stock|600519.SH"}, {"workspace", "stocks"},
                                                       {"marketId", "cn"}, {"asset", "stock"}, {"symbol", "600519.SH"}}}};
    for (auto it = extra.begin(); it != extra.end(); ++it)
        after.insert(it.key(), it.value());
    return after;
}

QJsonObject point(double x, double y)
{
    return QJsonObject{{"x", x}, {"y", y}};
}

// The rendered point comes first and the requested one second; swapping them would still compile.
// The two sizes differ on purpose, so a rule that mixes them up is caught.
QJsonObject petAfter(const QJsonObject& rendered, const QJsonObject& requested)
{
    return QJsonObject{{"petControlsAvailable", true}, {"petPoint", requested}, {"renderedPetPoint", rendered},
                       {"petSize", 232}, {"renderedPetSize", 220}};
}

// Leaving out the route gives an empty one, which suits feature navigation because its rows turn
// on the candidate alone.
QJsonObject candidateObservation(const QJsonObject& candidate, const QJsonObject& route = {})
{
    return QJsonObject{{"schemaVersion", "tovra.native-terminal-observation/v1"},
                       {"ready", true},
                       {"route", route},
                       {"candidate", candidate}};
}

}  // namespace

// The dispatch of the confirmation and the rules it applies itself: personal panel, companion,
// feature navigation and terminal navigation.
class ConfirmationTest : public QObject {
    Q_OBJECT

private slots:
    void dispatchOrder()
    {
        // A personal open-asset target that an empty observation would otherwise satisfy.
        QVERIFY(!TovraNative::confirmed(personalPanelTarget("personal-list-details:open-asset"), QJsonObject(), QJsonObject()));

        // Feature families come before the panels' schemas.
        const QJsonObject route{{"hash", "#quant/modes"}, {"view", "quant"}, {"mode", "guided"}, {"step", "modes"}};
        const QJsonObject quant{{"kind", "native-quant-navigation"}, {"action", "quant-workspaces:mode"},
                                {"accountId", "acct-1"}, {"workspaceId", "ws"}, {"destination", route},
                                {"draftFingerprint", "f"}};
        // The page is described by the same schema as the guide below, so the schema alone cannot
        // choose the rule. Both route and renderedRoute equal the destination, the draft
        // fingerprint matches and no modal is open.
        const QJsonObject quantPage{{"schemaVersion", "tovra.qt-guide-observation/v1"}, {"accountId", "acct-1"},
                                    {"ready", true}, {"modalOpen", false}, {"workspaceId", "ws"}, {"route", route},
                                    {"renderedRoute", route}, {"draftFingerprint", "f"}};
        QVERIFY(TovraNative::confirmed(quant, quantPage, QJsonObject()));

        // A guide observation goes to the panel confirmer whatever the target's kind.
        const QJsonObject guideTarget{{"kind", "native-navigation"},
                                      {"command", QJsonObject{{"canonicalActionKey", "terminal-guide:open"}}}};
        // There is no candidate here, so the terminal navigation rule would have nothing to
        // confirm; the open flag answers the target's guide command.
        const QJsonObject guide{{"schemaVersion", "tovra.qt-guide-observation/v1"}, {"open", true}};
        QVERIFY(TovraNative::confirmed(guideTarget, guide, QJsonObject()));

        // A search-and-data target is the market confirmer's, never the terminal navigation rule's.
        const QJsonObject navigation{{"id", "x"}, {"kind", "workspace"}, {"workspace", "stocks"}};
        // This observation serves as both the later and the earlier one below. The candidate was
        // therefore current already, and confirmation does not depend on a change.
        const QJsonObject reached = candidateObservation(QJsonObject{{"id", "x"}, {"current", true}},
                                                         QJsonObject{{"workspace", "stocks"}});
        QVERIFY(TovraNative::confirmed(QJsonObject{{"kind", "native-terminal-action"}, {"navigation", navigation}},
                                       reached, reached));
        // Only the action is added compared with the call above, so the changed verdict comes from
        // the dispatch and not from the navigation data.
        QVERIFY(!TovraNative::confirmed(QJsonObject{{"kind", "native-terminal-action"},
                                                    {"action", "tovra-search-and-data:core-year"},
                                                    {"navigation", navigation}},
                                        reached, reached));
    }

    void personal_data()
    {
        QTest::addColumn<QJsonObject>("target");
        QTest::addColumn<QJsonObject>("after");
        QTest::addColumn<bool>("reached");

        // The selected field names the observation member to read, here folderId, and id is the
        // value it must hold, f-2.
        const QJsonObject folder = personalPanelTarget(
            "personal-list-details:folder-select",
            {{"tab", "watchlist"}, {"selected", QJsonObject{{"field", "folderId"}, {"id", "f-2"}}}});
        QTest::newRow("folder selected") << folder << personalAfter() << true;
        // JSON numbers compare by value, so 7.0 is the same revision as 7. The next row shows that
        // the text "7" is not converted.
        QTest::newRow("revision 7.0") << folder << personalAfter({{"revision", 7.0}}) << true;
        QTest::newRow("revision as text") << folder << personalAfter({{"revision", "7"}}) << false;
        // The revision has to be equal, not just at least as new: 8 fails against a target of 7.
        QTest::newRow("document moved on") << folder << personalAfter({{"revision", 8}}) << false;
        QTest::newRow("another account") << folder << personalAfter({{"accountId", "acct-2"}}) << false;
        QTest::newRow("draft changed") << folder << personalAfter({{"draftHash", QString(64, 'e')}}) << false;
        QTest::newRow("another folder") << folder << personalAfter({{"folderId", "f-3"}}) << false;
        // The folder is still f-2, but the selection counts only on the requested tab.
        QTest::newRow("other tab") << folder << personalAfter({{"tab", "portfolios"}}) << false;
        QTest::newRow("panel closed") << folder << personalAfter({{"open", false}}) << false;
        // With nothing selected in the target, the open panel and its tab are enough.
        QTest::newRow("tab without a selection")
            << personalPanelTarget("personal:open-portfolios", {{"tab", "portfolios"}}) << personalAfter({{"tab", "portfolios"}})
            << true;

        // Closing turns the open check round: the panel must report open as false, while the
        // account, revision and draft defaults still match.
        const QJsonObject close = personalPanelTarget("personal-list-details:dialog-close");
        QTest::newRow("closed") << close << personalAfter({{"open", false}}) << true;
        // A missing open member is not read as closed; only a reported false confirms the close.
        QTest::newRow("close without an open member") << close << with(personalAfter(), "open", QJsonValue::Undefined)
                                                      << false;

        // The observation has no instrumentId member, so this selection is matched through
        // activeInstrument. The target gives both the full id and its separate parts.
        const QJsonObject asset = personalPanelTarget(
            "personal-list-details:open-asset",
            {{"selected", QJsonObject{{"field", "instrumentId"}, {"id", "stocks|cn|stock|600519.SH"}}},
             {"selection", QJsonObject{{"workspace", "stocks"}, {"marketId", "cn"}, {"symbol", "600519.SH"},
                                       {"asset", "stock"}}}});
        QTest::newRow("asset opened") << asset << personalAfter() << true;
        // The id is still the requested one, but marketId is hk instead of cn. The id alone is not
        // enough; the parts are compared too.
        QTest::newRow("asset of another market")
            << asset
            << personalAfter({{"activeInstrument", QJsonObject{{"id", "stocks|cn|stock|600519.SH"}, {"workspace", "stocks"},
                                                               {"marketId", "hk"}, {"asset", "stock"},
                                                               {"symbol", "600519.SH"}}}})
            << false;
        QTest::newRow("another asset") << asset
                                       << personalAfter({{"activeInstrument", QJsonObject{{"id", "stocks|us|stock|AAPL"}}}})
                                       << false;
    }
    // The earlier observation is empty, so these verdicts rest on the target and the later
    // observation alone.
    void personal()
    {
        QFETCH(QJsonObject, target);
        QFETCH(QJsonObject, after);
        QFETCH(bool, reached);
        QCOMPARE(TovraNative::confirmed(target, after, QJsonObject()), reached);
    }

    void companion_data()
    {
        QTest::addColumn<QJsonObject>("target");
        QTest::addColumn<QJsonObject>("after");
        QTest::addColumn<bool>("reached");

        // The tolerance includes 0.5: 100.5 against 100 and 199.5 against 200 both pass, while a
        // distance of 0.52 on one axis fails in the row after.
        const QJsonObject moved{{"kind", "pet-point"}, {"x", 100}, {"y", 200}};
        QTest::newRow("within half a pixel") << moved << petAfter(point(100.5, 199.5), point(100.5, 199.5)) << true;
        QTest::newRow("0.52 off") << moved << petAfter(point(100.52, 200), point(100.52, 200)) << false;
        // The rendered point is exact, but the requested point has y 201 against 200. Both points
        // have to agree with the target.
        QTest::newRow("shown elsewhere than asked") << moved << petAfter(point(100, 200), point(100, 201)) << false;
        QTest::newRow("controls unavailable")
            << moved << with(petAfter(point(100, 200), point(100, 200)), "petControlsAvailable", false) << false;

        // The target names two sizes, 232 as set and 220 as rendered, because the shown size may
        // be smaller than the chosen one. Each is compared with its own member of the observation.
        const QJsonObject grown{{"kind", "pet-size"}, {"size", 232}, {"renderedSize", 220}};
        QTest::newRow("grown, shown within the screen") << grown << petAfter(point(0, 0), point(0, 0)) << true;
        QTest::newRow("not grown") << with(grown, "size", 244) << petAfter(point(0, 0), point(0, 0)) << false;
        // Size 232 was set as asked, but 220 is rendered where the target now wants 232, so the
        // set size does not stand in for the shown one.
        QTest::newRow("shown at another size") << with(grown, "renderedSize", 232) << petAfter(point(0, 0), point(0, 0))
                                               << false;
    }
    // As with the personal panel, no earlier observation is needed: the target carries absolute
    // positions and sizes.
    void companion()
    {
        QFETCH(QJsonObject, target);
        QFETCH(QJsonObject, after);
        QFETCH(bool, reached);
        QCOMPARE(TovraNative::confirmed(target, after, QJsonObject()), reached);
    }

    void featureNavigation_data()
    {
        QTest::addColumn<QJsonObject>("after");
        QTest::addColumn<bool>("reached");

        const QJsonObject shown{{"id", "feature:news"}, {"current", true}, {"supported", true}};
        QTest::newRow("current") << candidateObservation(shown) << true;
        QTest::newRow("not yet current") << candidateObservation(with(shown, "current", false)) << false;
        QTest::newRow("no longer supported") << candidateObservation(with(shown, "supported", false)) << false;
        // Being current is not enough. The id must be the one the earlier observation offered,
        // feature:news.
        QTest::newRow("another candidate, current") << candidateObservation(with(shown, "id", "feature:hot")) << false;
    }
    void featureNavigation()
    {
        QFETCH(QJsonObject, after);
        QFETCH(bool, reached);
        // The target below names no feature, so the wanted id can come only from this earlier
        // candidate. It is not yet current here, as it would be before the command took effect.
        const QJsonObject before =
            candidateObservation(QJsonObject{{"id", "feature:news"}, {"current", false}, {"supported", true}});
        QCOMPARE(TovraNative::confirmed(QJsonObject{{"kind", "native-navigation"}, {"action", "tovra:open-feature"}},
                                        after, before),
                 reached);
    }

    void terminalNavigation_data()
    {
        QTest::addColumn<QJsonObject>("navigation");
        QTest::addColumn<QJsonObject>("after");
        QTest::addColumn<bool>("reached");

        // Route, candidate and navigation all describe the same function, so each row below can
        // break one link between them.
        const QJsonObject route{{"workspace", "stocks"}, {"functionId", "flows"}, {"marketId", "cn"}};
        const QJsonObject current{{"id", "function:stocks:flows"}, {"current", true}};
        const QJsonObject function{{"id", "function:stocks:flows"}, {"kind", "function"}, {"workspace", "stocks"},
                                   {"functionId", "flows"}, {"marketId", "cn"}};
        QTest::newRow("function shown") << function << candidateObservation(current, route) << true;
        QTest::newRow("another function shown")
            << function << candidateObservation(current, with(route, "functionId", "news")) << false;
        QTest::newRow("another workspace") << function << candidateObservation(current, with(route, "workspace", "fund"))
                                           << false;
        // Undefined takes the member out, and a candidate without a current flag does not count as
        // current.
        QTest::newRow("candidate not current")
            << function << candidateObservation(with(current, "current", QJsonValue::Undefined), route) << false;
        // The route is exactly right, yet the candidate has another id; route and candidate are
        // both required.
        QTest::newRow("another candidate")
            << function << candidateObservation(with(current, "id", "function:stocks:news"), route) << false;
        // Only the kind and marketId change, so the candidate id still matches. The verdict then
        // turns on the route's market: hk passes, and the unchanged cn fails.
        const QJsonObject market = with(with(function, "kind", "market"), "marketId", "hk");
        QTest::newRow("market shown") << market << candidateObservation(current, with(route, "marketId", "hk")) << true;
        QTest::newRow("market not shown") << market << candidateObservation(current, route) << false;
        // Neither a function nor a market: the candidate and the workspace decide.
        QTest::newRow("workspace") << with(with(function, "kind", "workspace"), "functionId", "other")
                                   << candidateObservation(current, route) << true;
    }
    // The wanted candidate is named in the navigation object, unlike in feature navigation, so an
    // empty earlier observation is enough.
    void terminalNavigation()
    {
        QFETCH(QJsonObject, navigation);
        QFETCH(QJsonObject, after);
        QFETCH(bool, reached);
        const QJsonObject target{{"kind", "native-terminal-action"},
                                 {"action", "tovra:navigate-function"},
                                 {"navigation", navigation}};
        QCOMPARE(TovraNative::confirmed(target, after, QJsonObject()), reached);
    }
};

TOVRA_TEST(ConfirmationTest)
#include "confirmation_test.moc"
