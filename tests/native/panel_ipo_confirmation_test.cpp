/*
 * Checks when TovraNative::confirmed takes an observation as proof that a planned action had its
 * effect, for the compact pane, the guided tour and the calendar page. Small builders make the
 * planned target and the observation that follows it, and the rows vary their members to show
 * which ones decide. The three data functions fill the same three columns, which must be declared
 * before the first row, and their test bodies share one comparison.
 */
#include "support/test_registry.h"

#include "native/native_receiver.h"
#include "recording_callback.h"

#include <QTest>

namespace {

QJsonObject compact(const QJsonObject& members)
{
    QJsonObject after = members;
    after.insert("schemaVersion", "tovra.qt-compact-observation/v1");
    return after;
}

QJsonObject compactTarget(const QString& key, const QString& runId = QStringLiteral("r1"))
{
    return QJsonObject{{"kind", "command"}, {"canonicalActionKey", key}, {"parameters", QJsonObject{{"targetRunId", runId}}}};
}

QJsonObject guide(const QJsonObject& members)
{
    QJsonObject after = members;
    after.insert("schemaVersion", "tovra.qt-guide-observation/v1");
    return after;
}

// The tour stands at index 2 of the lists flow before the action. With the default of 6 steps the
// indexes run from 0 to 5, so a move to 3 stays inside the flow; with 3 steps index 2 is already
// the last. Rows without a move leave the guide member out.
QJsonObject listsTourTarget(const QString& key, const QJsonObject& args = {}, const QJsonValue& move = QJsonValue::Undefined,
                            int stepCount = 6)
{
    QJsonObject target{{"kind", "native-navigation"},
                       {"command", QJsonObject{{"canonicalActionKey", key}, {"args", args}}},
                       {"expectedBefore", guide({{"open", true}, {"flow", "lists"}, {"index", 2}, {"stepCount", stepCount}})}};
    return with(target, "guide", move);
}

QJsonObject calendarPage(const QJsonObject& extra = {})
{
    // A settled page: each filter equals its rendered twin, nothing is loading, and the loaded
    // month is the chosen one.
    QJsonObject after{{"schemaVersion", "tovra.native-ipo-observation/v1"},
                      {"accountId", "acct-1"},
                      {"ready", true},
                      {"loading", false},
                      {"error", QJsonValue::Null},
                      {"nativeErrorCode", QJsonValue::Null},
                      {"month", "2025-01"},
                      {"renderedMonth", "2025-01"},
                      {"market", "cn"},
                      {"renderedMarket", "cn"},
                      {"eventType", "all"},
                      {"renderedEventType", "all"},
                      {"view", "calendar"},
                      {"renderedView", "calendar"},
                      {"search", ""},
                      {"renderedSearch", ""},
                      {"requestRevision", 7},
                      {"loadedMonth", "2025-01"},
                      {"selectedDay", "2025-01-15"}};
    // insert replaces a member of the same name. An override cannot take a member out, because a
    // QJsonObject built with an Undefined value does not keep it; rows about absent members use
    // with() instead.
    for (auto it = extra.begin(); it != extra.end(); ++it)
        after.insert(it.key(), it.value());
    return after;
}

QJsonObject calendarPageTarget(const QJsonObject& members)
{
    QJsonObject target{{"kind", "native-data-control"}, {"feature", "ipo"}, {"accountId", "acct-1"}};
    for (auto it = members.begin(); it != members.end(); ++it)
        target.insert(it.key(), it.value());
    return target;
}

void addReachedColumns()
{
    QTest::addColumn<QJsonObject>("target");
    QTest::addColumn<QJsonObject>("after");
    QTest::addColumn<bool>("reached");
}

void compareReached()
{
    QFETCH(QJsonObject, target);
    QFETCH(QJsonObject, after);
    QFETCH(bool, reached);
    // The third argument is an empty object for every row, so the verdict rests on the target and
    // the observation. A failing QCOMPARE returns from this helper only, so nothing that depends
    // on it may follow in the callers.
    QCOMPARE(TovraNative::confirmed(target, after, QJsonObject()), reached);
}

}  // namespace

class PanelIpoConfirmationTest : public QObject {
    Q_OBJECT

private slots:
    void compactPane_data()
    {
        addReachedColumns();
        const QJsonObject open{{"compactMode", "assistant"}, {"compactOpen", true}, {"researchWindowOpen", false}};
        QTest::newRow("assistant mode") << compactTarget("compact-ui:assistant-mode") << compact(open) << true;
        QTest::newRow("navigation kind") << with(compactTarget("compact-ui:open"), "kind", "native-navigation")
                                         << compact(open) << false;
        // Research mode needs both halves of the change, the window open and the pane gone. The
        // next row differs in compactOpen alone and is refused.
        QTest::newRow("research window, pane closed")
            << compactTarget("compact-ui:research-mode")
            << compact({{"compactMode", "research"}, {"compactOpen", false}, {"researchWindowOpen", true}}) << true;
        QTest::newRow("research window, pane still open")
            << compactTarget("compact-ui:research-mode")
            << compact({{"compactMode", "research"}, {"compactOpen", true}, {"researchWindowOpen", true}}) << false;
        QTest::newRow("hidden") << compactTarget("compact-ui:hide") << compact({{"compactOpen", false}}) << true;
        // An absent compactOpen is not read as false, so an observation without that state cannot
        // confirm a hide.
        QTest::newRow("hide, open state absent") << compactTarget("compact-ui:hide") << compact({}) << false;
        QTest::newRow("answer hidden") << compactTarget("compact-ui:hide-answer") << compact({{"answerOpen", false}}) << true;

        // Run r1 is the default run of compactTarget. The rows below swap the inspection kind in
        // both directions and then the run, so neither key is satisfied by the other's view or by
        // another run.
        const QJsonObject receipt{{"sourceAvailable", true}, {"compactOpen", true}, {"inspectionRunId", "r1"},
                                  {"inspectionKind", "receipt"}};
        QTest::newRow("receipt") << compactTarget("compact-ui:receipt") << compact(receipt) << true;
        QTest::newRow("receipt shows a memory") << compactTarget("compact-ui:receipt")
                                                << compact(with(receipt, "inspectionKind", "memory")) << false;
        QTest::newRow("memory shows a receipt") << compactTarget("compact-ui:memory-replay") << compact(receipt) << false;
        QTest::newRow("memory replay") << compactTarget("compact-ui:memory-replay")
                                       << compact(with(receipt, "inspectionKind", "memory")) << true;
        QTest::newRow("receipt of another run") << compactTarget("compact-ui:receipt")
                                                << compact(with(receipt, "inspectionRunId", "r2")) << false;
        // The members say the pane is hidden, yet the guide's stamp keeps the observation from
        // counting for a compact key.
        QTest::newRow("compact key, guide observation")
            << compactTarget("compact-ui:hide") << guide({{"open", false}, {"compactOpen", false}}) << false;
    }
    void compactPane() { compareReached(); }

    void guidedTour_data()
    {
        addReachedColumns();
        // Starts from index 2, the one in expectedBefore, and ends at 3. The observation has to
        // show exactly 3; index 4 does not count as further progress.
        const QJsonObject to3{{"flow", "lists"}, {"from", 2}, {"to", 3}};
        QTest::newRow("next step reached") << listsTourTarget("terminal-guide:next", {}, to3)
                                           << guide({{"open", true}, {"flow", "lists"}, {"index", 3}}) << true;
        QTest::newRow("one step too far") << listsTourTarget("terminal-guide:next", {}, to3)
                                          << guide({{"open", true}, {"flow", "lists"}, {"index", 4}}) << false;
        // With three steps the last index is 2, so a move to 3 equals the step count and means the
        // flow is over. The tour must then be open with a null flow; the next row shows index 3 of
        // a flow still running and is refused.
        QTest::newRow("past the last step, flow ended") << listsTourTarget("terminal-guide:next", {}, to3, 3)
                                                        << guide({{"open", true}, {"flow", QJsonValue::Null}}) << true;
        QTest::newRow("past the last step, flow still on") << listsTourTarget("terminal-guide:next", {}, to3, 3)
                                                           << guide({{"open", true}, {"flow", "lists"}, {"index", 3}})
                                                           << false;
        QTest::newRow("start at the first step") << listsTourTarget("terminal-guide:start", {{"flow", "charts"}})
                                                 << guide({{"open", true}, {"flow", "charts"}, {"index", 0}}) << true;
        QTest::newRow("start at step 1") << listsTourTarget("terminal-guide:start", {{"flow", "charts"}})
                                         << guide({{"open", true}, {"flow", "charts"}, {"index", 1}}) << false;
        // Pausing and resuming share one key. The paused argument is compared with the
        // observation, which needs no open or index member here.
        QTest::newRow("resume") << listsTourTarget("terminal-guide:pause", {{"paused", false}}) << guide({{"paused", false}})
                                << true;
        QTest::newRow("still paused") << listsTourTarget("terminal-guide:pause", {{"paused", false}})
                                      << guide({{"paused", true}}) << false;
        QTest::newRow("closed") << listsTourTarget("terminal-guide:close") << guide({{"open", false}}) << true;
        // Replay ends with the tour open and no flow chosen. The flow has to be present as null:
        // the row after this one leaves it out and is refused.
        QTest::newRow("replay") << listsTourTarget("terminal-guide:replay")
                                << guide({{"open", true}, {"flow", QJsonValue::Null}}) << true;
        QTest::newRow("replay, flow absent") << listsTourTarget("terminal-guide:replay") << guide({{"open", true}}) << false;
        QTest::newRow("locate") << listsTourTarget("terminal-guide:locate")
                                << guide({{"open", true}, {"targetAvailable", true}}) << true;
        QTest::newRow("help opens the tour") << listsTourTarget("tovra-search-and-data:help") << guide({{"open", true}})
                                             << true;
        QTest::newRow("compact key with the guide") << listsTourTarget("compact-ui:open") << guide({{"open", true}}) << false;
    }
    void guidedTour() { compareReached(); }

    void calendar_data()
    {
        addReachedColumns();
        const QJsonObject month = calendarPageTarget({{"action", "ipo-page:month"}, {"requestRevision", 7}, {"month", "2025-01"}});
        QTest::newRow("month loaded") << month << calendarPage() << true;
        QTest::newRow("loading absent") << month << with(calendarPage(), "loading", QJsonValue::Undefined) << false;
        QTest::newRow("ready absent") << month << with(calendarPage(), "ready", QJsonValue::Undefined) << false;
        // The revision matches and the chosen and rendered months are right, but loadedMonth still
        // names the earlier month, so the page does not yet hold the data asked for.
        QTest::newRow("answered, old month still loaded") << month << calendarPage({{"loadedMonth", "2024-12"}}) << false;
        QTest::newRow("another request") << month << calendarPage({{"requestRevision", 8}}) << false;
        QTest::newRow("error true") << month << calendarPage({{"error", true}}) << false;
        QTest::newRow("failure code shown")
            << month << calendarPage({{"nativeErrorCode", "NATIVE_IPO_CALENDAR_READ_FAILED"}}) << false;
        QTest::newRow("another account") << month << calendarPage({{"accountId", "acct-2"}}) << false;
        // The month target carries no selectedDay, so the day is free. The today target below adds
        // 2025-01-15, and from then on the day has to agree.
        QTest::newRow("month ignores the day") << month << calendarPage({{"selectedDay", "2025-01-02"}}) << true;

        const QJsonObject today = with(with(month, "action", "ipo-page:today"), "selectedDay", "2025-01-15");
        QTest::newRow("today") << today << calendarPage() << true;
        QTest::newRow("today, another day selected") << today << calendarPage({{"selectedDay", "2025-01-16"}}) << false;

        const QJsonObject market = calendarPageTarget({{"action", "ipo-page:market"}, {"field", "market"}, {"value", "hk"}});
        QTest::newRow("market") << market << calendarPage({{"market", "hk"}, {"renderedMarket", "hk"}}) << true;
        // The market itself is right here. The row fails because search is empty while
        // renderedSearch is abc: a filter the target does not name must be rendered as chosen too.
        QTest::newRow("market, search still shows other text")
            << market << calendarPage({{"market", "hk"}, {"renderedMarket", "hk"}, {"renderedSearch", "abc"}}) << false;
        // With view and renderedView both removed the two sides would compare equal, so absence
        // has to be refused in its own right.
        QTest::newRow("market, view filter absent")
            << market
            << with(with(calendarPage({{"market", "hk"}, {"renderedMarket", "hk"}}), "view", QJsonValue::Undefined),
                    "renderedView", QJsonValue::Undefined)
            << false;
        QTest::newRow("empty field") << with(market, "field", "") << calendarPage({{"market", "hk"}, {"renderedMarket", "hk"}})
                                     << false;
    }
    void calendar() { compareReached(); }
};

TOVRA_TEST(PanelIpoConfirmationTest)
#include "panel_ipo_confirmation_test.moc"
