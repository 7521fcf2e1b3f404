/*
 * Feeds pairs of a chart command target and a later chart observation to TovraNative::confirmed
 * and compares its verdict with the one written in each row. Small builders make a target and an
 * observation that agree on instrument, instance and owner, so a row changes just the part it is
 * about. Qt Test calls the data function first and then runs the test function once per row. One
 * earlier observation is the third argument throughout, so zooms, pans and pinches are measured
 * against its viewport.
 */
#include "support/test_registry.h"

#include "native/native_receiver.h"
#include "recording_callback.h"

#include <QJsonArray>
#include <QTest>

namespace {

QJsonObject viewport(double start, double end)
{
    return QJsonObject{{"start", start}, {"end", end}};
}

// The identity fields here must equal those in chartTargetExpecting. If the two drift apart, rows
// expecting true fail and rows expecting false pass for the wrong reason.
QJsonObject chart(int sequence, int paintEpoch, const QJsonObject& state, const QJsonObject& extra = {})
{
    QJsonObject observation{{"schemaVersion", "tovra.native-chart-observation/v1"},
                            {"instrumentKey", "stocks|cn|stock|600519.SH"},
                            {"instanceId", "instance-1"},
                            {"ownerBindingHash", QString(64, 'o')},
                            {"sequence", sequence},
                            {"paintEpoch", paintEpoch},
                            {"state", state}};
    // Extras go in last and at the top level, so they replace a default such as instrumentKey or
    // add a sibling of state, not a member inside it.
    for (auto it = extra.begin(); it != extra.end(); ++it)
        observation.insert(it.key(), it.value());
    return observation;
}

// The plan sits at sequence 4 and paint epoch 10, the same as the earlier observation. The
// Undefined default is for commands that carry no value at all, which differs from a null one.
QJsonObject chartTargetExpecting(const QString& action, const QJsonObject& expected = {}, const QJsonValue& value = QJsonValue::Undefined)
{
    QJsonObject target{{"kind", "native-data-control"},
                       {"feature", "chart"},
                       {"action", action},
                       {"instrumentKey", "stocks|cn|stock|600519.SH"},
                       {"instanceId", "instance-1"},
                       {"ownerBindingHash", QString(64, 'o')},
                       {"sequence", 4},
                       {"paintEpoch", 10},
                       {"expected", expected}};
    return with(target, "value", value);
}

// The baseline for the zoom, pan and pinch rows: a span of 60 at paint epoch 10.
const QJsonObject before = chart(4, 10, QJsonObject{{"viewport", viewport(100, 160)}, {"activeTool", "cursor"}});

// Sequence 5 and epoch 11 are both one past the plan, so the viewport alone is left to decide the
// verdict.
QJsonObject viewAfter(double start, double end, int paintEpoch = 11)
{
    return chart(5, paintEpoch, QJsonObject{{"viewport", viewport(start, end)}});
}

// Two drawn objects share the id draft-7 and the first has another hash. A check that stops at the
// first matching id would fail the finished row, so id and hash have to match on the same object.
QJsonObject annotations(const QJsonObject& extra = {})
{
    QJsonObject store{{"status", "READY"},
                      {"revision", 12},
                      {"renderedRevision", 12},
                      {"lastFinishedDraft", QJsonObject{{"id", "draft-7"}, {"hash", QString(64, 'h')}}},
                      {"renderedObjects", QJsonArray{QJsonObject{{"id", "draft-7"}, {"hash", QString(64, 'x')}},
                                                     QJsonObject{{"id", "draft-7"}, {"hash", QString(64, 'h')}}}}};
    for (auto it = extra.begin(); it != extra.end(); ++it)
        store.insert(it.key(), it.value());
    return store;
}

}  // namespace

class ChartConfirmationTest : public QObject {
    Q_OBJECT

private slots:
    void chartControls_data()
    {
        // Qt Test pairs streamed values with columns by position and type, so a row must stream
        // target, observation and verdict in this order.
        QTest::addColumn<QJsonObject>("target");
        QTest::addColumn<QJsonObject>("after");
        QTest::addColumn<bool>("reached");

        const QJsonObject snap{{"snap", true}};
        const QJsonObject snapped{{"snap", true}, {"range", "1y"}};
        // The state also holds range, which was not asked for: extra members do not spoil a match.
        QTest::newRow("expected state shown") << chartTargetExpecting("drawing:magnet", snap) << chart(5, 11, snapped) << true;
        // Epoch 10 equals the planned epoch, and the newer sequence does not make up for it: the
        // paint has to be strictly later.
        QTest::newRow("painted only before the command") << chartTargetExpecting("drawing:magnet", snap)
                                                         << chart(5, 10, snapped) << false;
        QTest::newRow("newer sequence, older paint")
            << chartTargetExpecting("drawing:magnet", snap) << chart(9, 9, snapped) << false;
        // The mirror case: epoch 11 is late enough, but sequence 3 lies below the planned 4.
        QTest::newRow("older sequence") << chartTargetExpecting("drawing:magnet", snap) << chart(3, 11, snapped) << false;
        // The target's epoch is raised to 11 while the earlier observation stays at 10. Paint 11
        // is later than that observation but not later than the plan, so the target's own epoch
        // has to count.
        QTest::newRow("painted after the command, not after the plan")
            << with(chartTargetExpecting("drawing:magnet", snap), "paintEpoch", 11) << chart(5, 11, snapped) << false;
        QTest::newRow("another instrument") << chartTargetExpecting("drawing:magnet", snap)
                                            << chart(5, 11, snapped, {{"instrumentKey", "stocks|us|stock|AAPL"}}) << false;
        QTest::newRow("another instance") << chartTargetExpecting("drawing:magnet", snap)
                                          << chart(5, 11, snapped, {{"instanceId", "instance-2"}}) << false;
        QTest::newRow("another owner") << chartTargetExpecting("drawing:magnet", snap)
                                       << chart(5, 11, snapped, {{"ownerBindingHash", QString(64, 'p')}}) << false;
        QTest::newRow("snap absent") << chartTargetExpecting("drawing:magnet", snap) << chart(5, 11, {{"range", "1y"}}) << false;
        QTest::newRow("snap false") << chartTargetExpecting("drawing:magnet", snap) << chart(5, 11, {{"snap", false}}) << false;
        // An empty expectation is not met by default, even by a fresh paint of the right chart.
        QTest::newRow("nothing expected") << chartTargetExpecting("chart:latest") << chart(5, 11, snapped) << false;

        const QJsonObject settings{{"period", 20}, {"color", "#f0a"}};
        const QJsonObject indicator{{"indicator", "MA"}, {"settings", settings}};
        // The indicator name picks the entry under indicators, and the settings are compared with
        // that entry; RSI beside it has no effect.
        QTest::newRow("indicator settings shown")
            << chartTargetExpecting("chart:configure-indicator", indicator)
            << chart(5, 11, {{"indicators", QJsonObject{{"MA", settings}, {"RSI", QJsonObject{{"period", 14}}}}}}) << true;
        QTest::newRow("indicator differing in one setting")
            << chartTargetExpecting("chart:configure-indicator", indicator)
            << chart(5, 11, {{"indicators", QJsonObject{{"MA", with(settings, "period", 21)}}}}) << false;
        QTest::newRow("indicator not shown") << chartTargetExpecting("chart:configure-indicator", indicator)
                                             << chart(5, 11, {{"indicators", QJsonObject()}}) << false;

        QTest::newRow("zoom in") << chartTargetExpecting("chart:zoom-in") << viewAfter(110, 150) << true;
        // The span stays 60, and an unchanged span is not a zoom in, even when the chart could go
        // no narrower.
        QTest::newRow("zoom in at the narrowest") << chartTargetExpecting("chart:zoom-in") << viewAfter(100, 160) << false;
        // From 80 to 170 is a span of 90, wider than 60.
        QTest::newRow("zoom out") << chartTargetExpecting("chart:zoom-out") << viewAfter(80, 170) << true;
        QTest::newRow("empty viewport") << chartTargetExpecting("chart:zoom-out") << viewAfter(80, 80) << false;
        QTest::newRow("viewport without an end")
            << chartTargetExpecting("chart:zoom-out") << chart(5, 11, {{"viewport", QJsonObject{{"start", 0}}}}) << false;

        const QJsonObject quarter{{"fraction", 0.25}};
        // A quarter of the span of 60 is 15, so 100 to 160 becomes 115 to 175 with the span kept.
        QTest::newRow("pan") << chartTargetExpecting("chart:pan", {}, quarter) << viewAfter(115, 175) << true;
        QTest::newRow("pan that did not move") << chartTargetExpecting("chart:pan", {}, quarter) << viewAfter(100, 160) << false;
        // The start is right, but the span is now 61 instead of 60, which a pan must not cause.
        QTest::newRow("pan that changed the span") << chartTargetExpecting("chart:pan", {}, quarter) << viewAfter(115, 176)
                                                   << false;
        // Fraction 0 asks for no movement, so the unmoved viewport that fails the 0.25 pan is the
        // right result here.
        QTest::newRow("pan by nothing") << chartTargetExpecting("chart:pan", {}, QJsonObject{{"fraction", 0}})
                                        << viewAfter(100, 160) << true;
        QTest::newRow("neutral pinch") << chartTargetExpecting("chart:pinch", {}, QJsonObject{{"scale", 1.0}})
                                       << viewAfter(100, 160) << true;
        // The viewport moved by 10 but still spans 60; movement alone does not confirm a pinch.
        QTest::newRow("pinch that kept the span") << chartTargetExpecting("chart:pinch", {}, QJsonObject{{"scale", 1.5}})
                                                  << viewAfter(90, 150) << false;
        // 60 divided by 1.5 is 40, the span from 110 to 150.
        QTest::newRow("pinch") << chartTargetExpecting("chart:pinch", {}, QJsonObject{{"scale", 1.5}}) << viewAfter(110, 150)
                               << true;

        // The id, hash and minimum revision 12 all agree with the defaults of annotations(), so
        // each failing row below breaks one condition.
        const QJsonObject draft{{"draftId", "draft-7"}, {"draftHash", QString(64, 'h')}, {"minimumAnnotationRevision", 12}};
        const QJsonObject cleared{{"draftCleared", true}};
        QTest::newRow("drawing finished") << chartTargetExpecting("chart-object-edit:finish", draft)
                                          << chart(5, 11, cleared, {{"annotations", annotations()}}) << true;
        QTest::newRow("finished, store busy")
            << chartTargetExpecting("chart-object-edit:finish", draft)
            << chart(5, 11, cleared, {{"annotations", annotations({{"status", "BUSY"}})}}) << false;
        // The store is at revision 12 but has drawn only 11: storing the drawing is not enough, it
        // must be on screen.
        QTest::newRow("finished, older revision drawn")
            << chartTargetExpecting("chart-object-edit:finish", draft)
            << chart(5, 11, cleared, {{"annotations", annotations({{"renderedRevision", 11}})}}) << false;
        QTest::newRow("finished, store behind the plan")
            << chartTargetExpecting("chart-object-edit:finish", with(draft, "minimumAnnotationRevision", 13))
            << chart(5, 11, cleared, {{"annotations", annotations()}}) << false;
        // The last finished draft still has the right hash, so this fails on the drawn objects
        // alone.
        QTest::newRow("finished, not drawn with its hash")
            << chartTargetExpecting("chart-object-edit:finish", draft)
            << chart(5, 11, cleared,
                     {{"annotations",
                       annotations({{"renderedObjects", QJsonArray{QJsonObject{{"id", "draft-7"}, {"hash", "x"}}}}})}})
            << false;
        QTest::newRow("finished, draft still held")
            << chartTargetExpecting("chart-object-edit:finish", draft)
            << chart(5, 11, {{"draftCleared", false}}, {{"annotations", annotations()}}) << false;
        // The same store that confirms the first row is ignored when nested in state; it has to be
        // a top-level member.
        QTest::newRow("store inside the state")
            << chartTargetExpecting("chart-object-edit:finish", draft)
            << chart(5, 11, QJsonObject{{"draftCleared", true}, {"annotations", annotations()}}) << false;

        const QJsonObject idle{{"draftVisible", false}, {"cancelAvailable", false}};
        QTest::newRow("cancelled") << chartTargetExpecting("chart-object-edit:cancel")
                                   << chart(5, 11, {{"activeTool", "cursor"}}, {{"interaction", idle}}) << true;
        // Missing interaction flags do not block a cancel; the cursor tool is then enough.
        QTest::newRow("cancelled, flags absent") << chartTargetExpecting("chart-object-edit:cancel")
                                                 << chart(5, 11, {{"activeTool", "cursor"}}) << true;
        QTest::newRow("tool still armed") << chartTargetExpecting("chart-object-edit:cancel")
                                          << chart(5, 11, {{"activeTool", "trend"}}, {{"interaction", idle}}) << false;
        // A visible draft outweighs the cursor tool, so both signs have to agree when the flags
        // are present.
        QTest::newRow("draft still visible")
            << chartTargetExpecting("chart-object-edit:cancel")
            << chart(5, 11, {{"activeTool", "cursor"}}, {{"interaction", with(idle, "draftVisible", true)}}) << false;
    }
    // QFETCH looks columns up by name, so these variables must be spelled like the columns.
    void chartControls()
    {
        QFETCH(QJsonObject, target);
        QFETCH(QJsonObject, after);
        QFETCH(bool, reached);
        QCOMPARE(TovraNative::confirmed(target, after, before), reached);
    }
};

// The moc include below must stay after the class, because a Q_OBJECT class defined in a source
// file needs its generated code compiled in the same unit.
TOVRA_TEST(ChartConfirmationTest)
#include "chart_confirmation_test.moc"
