/*
 * Drives a chart through its string-keyed control interface and compares what each request reports
 * with what it changed. Each test starts from the state built in init(): cleared settings and 100
 * candles, of which the first 40 are in view. Requests go through apply(), which puts the chart's
 * own id before the key, and the returned outcome is checked against the viewport, the stored
 * settings and the counters controlSequence() and interactions(). The expected positions and
 * sequence numbers rest on that starting state, so a change to init() shifts them.
 */
#include "support/candles.h"
#include "support/test_registry.h"

#include "chart/chart.h"

#include <QJsonArray>
#include <QSettings>
#include <QTest>

namespace {

// Each candle sits one price unit above the last: candle 0 has the prices 100, 102, 99 and 101,
// candle 99 has 199, 201, 198 and 200.
QList<Candle> risingSeries(int count)
{
    QList<Candle> candles;
    for (int i = 0; i < count; ++i)
        candles.append(dailyCandle(QDate(2024, 1, 1), i, 100 + i, 102 + i, 99 + i, 101 + i, 1000));
    return candles;
}

// Returns the first entry with this key. An unknown key gives an empty object, on which value()
// reads as false or an empty string.
QJsonObject entryOf(const ChartWidget& chart, const QString& key)
{
    for (const QJsonValue& e : chart.controlEntries()) {
        if (e.toObject().value("key").toString() == key)
            return e.toObject();
    }
    return {};
}

// A control is addressed as chart id, colon, key. The key holds a colon of its own, as in
// "toggle:snap".
QString idOf(const ChartWidget& chart, const QString& key)
{
    return chart.id() + QLatin1Char(':') + key;
}

}  // namespace

// Qt Test runs init() and cleanup() around each test function and each data row, so no chart is
// shared between them.
class ChartControlTest : public QObject {
    Q_OBJECT

    std::unique_ptr<ChartWidget> chart;

    // Leaving out the value sends JSON null, which is what controls without an argument, such as
    // "style:line", accept.
    QJsonObject apply(const QString& key, const QJsonValue& value = QJsonValue())
    {
        return chart->applyControl(idOf(*chart, key), value);
    }

private slots:
    void init()
    {
        // Settings outlive a chart: the snap toggle is saved under chart/magnet, and would carry
        // over into the next test if it were not cleared.
        QSettings().clear();
        chart = std::make_unique<ChartWidget>();
        chart->resize(800, 500);
        chart->setSeries(risingSeries(100), "CTRL");
        // Puts candles 0 to 39 in view, the window that the gesture rows and the observation test
        // count from.
        chart->zoom(40, 0);
    }
    void cleanup() { chart.reset(); }

    void entriesListEveryControl()
    {
        const QJsonArray entries = chart->controlEntries();
        // These three checks pin the order of the list, not just its content: the drawing tools
        // come first, from the cursor at 0 to the eraser at 24.
        QCOMPARE(entries.first().toObject().value("key").toString(), QStringLiteral("drawing-tool:cursor"));
        QCOMPARE(entries[1].toObject().value("key").toString(), QStringLiteral("drawing-tool:trend"));
        QCOMPARE(entries[24].toObject().value("key").toString(), QStringLiteral("drawing-tool:eraser"));
        const QJsonObject snap = entryOf(*chart, "toggle:snap");
        QCOMPARE(snap.value("aliases").toArray(), (QJsonArray{"snap", "吸附 K 线顶点"}));
        QCOMPARE(snap.value("valueType").toString(), QStringLiteral("boolean"));
        QCOMPARE(snap.value("value").toBool(), false);
        QCOMPARE(entryOf(*chart, "style:candle").value("current").toBool(), true);
        QCOMPARE(entryOf(*chart, "indicator:sma").value("valueType").toString(), QStringLiteral("boolean|indicator-settings"));
        // With no draft on the chart there is nothing to finish, yet the entry is still listed and
        // marked as unsupported.
        QVERIFY(!entryOf(*chart, "action:finish-drawing").value("supported").toBool());
        QVERIFY(entryOf(*chart, "action:undo").contains("supported"));
    }

    void emptyChartSupportsOnlyLocalHistory()
    {
        // Leaves one step in the history, so that undo has something to act on once the candles
        // are gone.
        chart->commit(QJsonArray{QJsonObject{{"id", "a"}, {"type", "vertical"},
                                             {"points", QJsonArray{QJsonObject{{"time", 1}, {"price", 1}}}}}});
        // The symbol stays the same and only the candles go, so the drawing history is kept.
        chart->setSeries({}, "CTRL");
        for (const QJsonValue& e : chart->controlEntries()) {
            const QJsonObject entry = e.toObject();
            // One comparison covers both directions: undo has to be supported and each other entry
            // has to be unsupported.
            QCOMPARE(entry.value("supported").toBool(), entry.value("key").toString() == QLatin1String("action:undo"));
        }
        QCOMPARE(apply("toggle:snap", true).value("error").toString(), QStringLiteral("TOVRA_CONTROL_UNSUPPORTED"));
    }

    void gesturesCheckTheirValues_data()
    {
        QTest::addColumn<QString>("key");
        QTest::addColumn<QJsonValue>("value");
        // A first of -1 marks a value that must be refused; otherwise first and count give the
        // expected viewport.
        QTest::addColumn<int>("first");
        QTest::addColumn<int>("count");
        // Half of the 40 visible candles is 20, so the view moves from candle 0 to candle 20.
        QTest::newRow("pan half") << "gesture:pan" << QJsonValue(QJsonObject{{"fraction", 0.5}}) << 20 << 40;
        // A fraction of -1 is a legal value. The view already starts at candle 0, so it stays
        // there and the gesture still counts as acted.
        QTest::newRow("pan back at the start") << "gesture:pan" << QJsonValue(QJsonObject{{"fraction", -1}}) << 0 << 40;
        QTest::newRow("pan with extra key") << "gesture:pan" << QJsonValue(QJsonObject{{"fraction", 0.5}, {"x", 1}}) << -1 << 0;
        QTest::newRow("pan too far") << "gesture:pan" << QJsonValue(QJsonObject{{"fraction", 1.5}}) << -1 << 0;
        QTest::newRow("pinch scale 0") << "gesture:pinch" << QJsonValue(QJsonObject{{"scale", 0}, {"anchor", 0.5}}) << -1 << 0;
        QTest::newRow("pinch anchor 1.5") << "gesture:pinch" << QJsonValue(QJsonObject{{"scale", 2}, {"anchor", 1.5}}) << -1 << 0;
        // Scale 2 shows half as many candles, 40 / 2 = 20, and anchor 0 holds the left edge at
        // candle 0.
        QTest::newRow("pinch halves") << "gesture:pinch" << QJsonValue(QJsonObject{{"scale", 2}, {"anchor", 0}}) << 0 << 20;
        QTest::newRow("snap as number") << "toggle:snap" << QJsonValue(1) << -1 << 0;
        QTest::newRow("style with a value") << "style:line" << QJsonValue(true) << -1 << 0;
    }

    void gesturesCheckTheirValues()
    {
        QFETCH(QString, key);
        QFETCH(QJsonValue, value);
        QFETCH(int, first);
        QFETCH(int, count);
        const QJsonObject outcome = apply(key, value);
        if (first < 0) {
            // The whole object is compared, so a refusal may carry no further fields. It also
            // leaves the sequence and the view untouched.
            QCOMPARE(outcome, (QJsonObject{{"acted", false}, {"error", "TOVRA_CONTROL_VALUE_INVALID"}}));
            QCOMPARE(chart->controlSequence(), 0);
            QCOMPARE(chart->viewport().firstIndex, 0);
            return;
        }
        QCOMPARE(outcome.value("acted").toBool(), true);
        QCOMPARE(chart->viewport().firstIndex, first);
        QCOMPARE(chart->viewport().visibleCount, count);
    }

    void controlsActWithoutCountingAsTheUser()
    {
        const qint64 manual = chart->interactions();
        QJsonObject outcome = apply("toggle:snap", true);
        QCOMPARE(outcome.value("semantic").toString(), QStringLiteral("control_changed"));
        QCOMPARE(outcome.value("changed").toBool(), true);
        QCOMPARE(QSettings().value("chart/magnet").toBool(), true);
        // Setting the value it already has is accepted but reports no change. It still advances
        // the sequence, which is why 2 is expected below.
        QCOMPARE(apply("toggle:snap", true).value("changed").toBool(), false);
        QCOMPARE(chart->controlSequence(), 2);
        QCOMPARE(chart->interactions(), manual);

        outcome = apply("style:line");
        QCOMPARE(outcome.value("changed").toBool(), true);
        QCOMPARE(outcome.value("after").toObject().value("display").toString(), QStringLiteral("line"));
        outcome = apply("style:candle");
        QCOMPARE(outcome.value("changed").toBool(), true);
        QCOMPARE(outcome.value("after").toObject().value("display").toString(), QStringLiteral("candle"));

        outcome = apply("drawing-tool:trend");
        QCOMPARE(outcome.value("semantic").toString(), QStringLiteral("tool_selected"));
        QCOMPARE(outcome.value("after").toObject().value("activeTool").toString(), QStringLiteral("trend"));
        // The dispatched target shows the control as it was before the action, and target shows it
        // afterwards.
        QCOMPARE(outcome.value("dispatchedTarget").toObject().value("current").toBool(), false);
        QCOMPARE(outcome.value("target").toObject().value("current").toBool(), true);
        QCOMPARE(chart->nativeObservation().value("state").toObject().value("draftCleared").toBool(), false);
        QCOMPARE(chart->interactions(), manual);

        QCOMPARE(apply("indicator:rsi", true).value("acted").toBool(), true);
        QVERIFY(chart->oscillators().contains("rsi"));
        // The indicator takes a boolean or a settings object, so a string is refused as a value,
        // not as an unknown control.
        QCOMPARE(apply("indicator:rsi", QJsonValue("on")).value("error").toString(), QStringLiteral("TOVRA_CONTROL_VALUE_INVALID"));
        // The key is known, but the prefix is not this chart's id, so the request does not apply
        // here.
        QCOMPARE(chart->applyControl("chart:0:toggle:snap", true).value("error").toString(), QStringLiteral("TOVRA_CONTROL_UNSUPPORTED"));
    }

    void observationDescribesTheChart()
    {
        QJsonObject seen = chart->nativeObservation();
        // A chart that has not painted yet is not ready and reports the rendered revision as -1.
        QCOMPARE(seen.value("ready").toBool(), false);
        QCOMPARE(seen.value("chartId").toString(), chart->id());
        QCOMPARE(seen.value("state").toObject().value("custom").toBool(), true);
        QCOMPARE(seen.value("state").toObject().value("viewport").toObject(), (QJsonObject{{"start", 0}, {"end", 40}}));
        QCOMPARE(seen.value("annotations").toObject().value("renderedRevision").toInt(), -1);
        chart->show();
        // Painting happens in the event loop, so the test has to wait for it before it observes
        // the chart again.
        QTRY_VERIFY(chart->paints() > 0);
        seen = chart->nativeObservation();
        QCOMPARE(seen.value("ready").toBool(), true);
        QCOMPARE(seen.value("geometry").toObject().value("width").toInt(), 800);

        // A finished drawing is reported with the hash of its draft.
        QVERIFY(chart->selectTool("horizontal"));
        // One anchor completes a horizontal line, so this single call finishes the drawing.
        chart->beginAt(chart->priceArea().center());
        const QJsonObject annotations = chart->nativeObservation().value("annotations").toObject();
        const QJsonObject finished = annotations.value("lastFinishedDraft").toObject();
        QCOMPARE(finished.value("id").toString(), chart->drawings()[0].toObject().value("id").toString());
        QCOMPARE(annotations.value("renderedObjects").toArray(),
                 (QJsonArray{QJsonObject{{"id", finished.value("id")}, {"hash", finished.value("hash")}}}));
        QCOMPARE(finished.value("hash").toString().size(), 64);

        const QJsonObject state = chart->drawingState();
        // The state names the resting tool "cursor" once the drawing is finished, and the new
        // object stays selected.
        QCOMPARE(state.value("tool").toString(), QStringLiteral("cursor"));
        QCOMPARE(state.value("objects").toArray().size(), 1);
        QCOMPARE(state.value("selected").toString(), finished.value("id").toString());
    }
};

TOVRA_TEST(ChartControlTest)

#include "chart_control_test.moc"
