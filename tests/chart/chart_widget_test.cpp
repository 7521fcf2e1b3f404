/*
 * Drives a ChartWidget through public calls and synthetic Qt events, then checks the series,
 * viewport, studies, tools and stored settings it ends up with. The helpers at the top build valid
 * candles and send wheel, gesture and mouse events with sendEvent, which runs the handlers before
 * it returns, so a test can check the result on the next line. Long series are the exception: they
 * are prepared on a worker, and a test must wait for them or let the event loop run. QSettings is
 * the state shared between tests, and it is cleared before each one. Expected indices come from
 * slot arithmetic, where a slot is the price area's width divided by the visible count.
 */
#include "chart_fixtures.h"

#include "support/test_registry.h"

#include "chart/chart.h"
#include "chart/chart_rail.h"
#include "chart/chart_settings.h"
#include "chart/chart_study_dialog.h"

#include <QApplication>
#include <QDialogButtonBox>
#include <QLineEdit>
#include <QMessageBox>
#include <QPushButton>
#include <QJsonArray>
#include <QJsonDocument>
#include <QMenu>
#include <QMouseEvent>
#include <QNativeGestureEvent>
#include <QPointingDevice>
#include <QScrollArea>
#include <QSettings>
#include <QTest>
#include <QToolButton>
#include <QWheelEvent>

#include <algorithm>
#include <cmath>

namespace {

Candle candle(const QDateTime& time, double open, double high, double low, double close, double volume = 100)
{
    return Candle{time, open, high, low, close, volume};
}

// Builds one candle a day from 2020-01-01 UTC, already sorted and valid, so setSeries has nothing
// to drop or reorder. Candle 0 has close 100, open 99, high 102, low 98 and volume 1000. High and
// low stay 2 away from the close, which keeps the open inside them too.
QList<Candle> series(int count)
{
    QList<Candle> candles;
    const QDateTime start(QDate(2020, 1, 1), QTime(0, 0), Qt::UTC);
    for (int i = 0; i < count; ++i) {
        const double close = 100 + 5 * std::sin(i * 0.3);
        candles.append(candle(start.addDays(i), close - 1, close + 2, close - 2, close, 1000 + 10 * i));
    }
    return candles;
}

// Sends one wheel event straight to the widget. With accepted given, it reports whether the
// handler took the event or left it for a parent.
void wheel(QWidget& widget, QPointF at, QPoint pixel, QPoint angle, Qt::KeyboardModifiers modifiers = Qt::NoModifier,
           Qt::ScrollPhase phase = Qt::NoScrollPhase, bool* accepted = nullptr)
{
    QWheelEvent event(at, widget.mapToGlobal(at), pixel, angle, Qt::NoButton, modifiers, phase, false);
    QApplication::sendEvent(&widget, &event);
    // The event lives on the stack and is handled synchronously, so its accepted flag is final
    // here.
    if (accepted)
        *accepted = event.isAccepted();
}

void gesture(QWidget& widget, Qt::NativeGestureType type, QPointF at, double value, QPointF delta = {})
{
    QNativeGestureEvent event(type, QPointingDevice::primaryPointingDevice(), 2, at, at, widget.mapToGlobal(at), value,
                              delta);
    QApplication::sendEvent(&widget, &event);
}

// Sends one mouse event of the given type; a full drag needs separate press, move and release
// calls.
void mouse(QWidget& widget, QEvent::Type type, QPointF at, Qt::MouseButton button = Qt::LeftButton)
{
    // Qt's buttons() describes the state after the event, so a release reports none held. Moves
    // report none either, even between a press and a release, so the drag test only pans if the
    // chart itself remembers the press.
    const Qt::MouseButtons held = type == QEvent::MouseButtonRelease || type == QEvent::MouseMove ? Qt::MouseButtons()
                                                                                                  : Qt::MouseButtons(button);
    QMouseEvent event(type, at, widget.mapToGlobal(at), type == QEvent::MouseMove ? Qt::NoButton : button, held,
                      Qt::NoModifier);
    QApplication::sendEvent(&widget, &event);
}

}  // namespace

// Qt Test runs each private slot as a test, except init() and the slots ending in _data, which
// supply rows to the slot of the same name. A new test has to be a private slot to be run.
class ChartWidgetTest : public QObject {
    Q_OBJECT

private slots:
    // Qt Test calls this before every test function and every data row. Without it, studies,
    // magnet or visibility stored by one test would be loaded by the charts of the next.
    void init() { QSettings().clear(); }

    void setSeriesValidatesAndSortsStably()
    {
        const QDateTime t(QDate(2024, 2, 1), QTime(0, 0), Qt::UTC);
        QList<Candle> input{
            candle(t.addDays(2), 11, 12, 10, 11.5, 300),
            candle(t.addDays(1), 11, 12, 10, 11, 201),
            candle(t, 11, 11.5, 10, 12, 5),             // high below close: dropped
            candle(t, 10, 11, 9, 10, -5),               // kept, volume becomes NaN
            candle(t.addDays(1), 11, 12, 10, 11, 202),  // same time as an earlier one: keeps its place
            candle(QDateTime(), 1, 1, 1, 1),            // no time: dropped
            candle(t.addDays(3), kNaN, 1, 1, 1),        // not a price: dropped
        };
        ChartWidget chart;
        chart.setSeries(input, "KEY");
        const QList<Candle>& kept = chart.series();
        // Seven candles go in and three are dropped. The remaining four sort to t, t+1 (volume
        // 201), t+1 (202) and t+2 (300); an unstable sort could swap the middle two.
        QCOMPARE(kept.size(), 4);
        QCOMPARE(kept[0].time, t);
        // A negative volume costs the candle its volume, not its place: the prices are still good.
        QVERIFY(std::isnan(kept[0].volume));
        QCOMPARE(kept[1].volume, 201.0);
        QCOMPARE(kept[2].volume, 202.0);
        QCOMPARE(kept[3].volume, 300.0);
        QCOMPARE(chart.viewport().visibleCount, 4);
        QCOMPARE(chart.viewport().firstIndex, 0);
        QVERIFY(chart.findChild<QToolButton*>("chartDrawingTools")->isEnabled());
        // Passes the chart a reference to its own list, so setSeries must not empty that list
        // before reading it. It also shows that a candle whose volume is already NaN passes the
        // check again.
        chart.setSeries(chart.series(), "KEY");
        QCOMPARE(chart.series().size(), 4);

        // The only candle is invalid, so the result is an empty series: nothing is visible and the
        // drawing tools are switched off.
        chart.setSeries({input[2]}, "KEY");
        QCOMPARE(chart.viewport().visibleCount, 0);
        QVERIFY(!chart.findChild<QToolButton*>("chartDrawingTools")->isEnabled());
    }

    // A long series is checked in strips side by side: a fault at a strip's first candle, at
    // the seam between two strips or deep inside one is found as in a short series.
    void longSeriesValidatesAndSortsStably_data()
    {
        QTest::addColumn<int>("at");
        QTest::addColumn<QString>("fault");
        // 1 is the lowest index that still has a candle before it to swap with, 32768 and 65536
        // sit on seams, and 99999 is the last of the 100000 candles. With three faults each, this
        // makes twelve rows.
        for (const int at : {1, 32768, 65536, 99999}) {
            for (const char* fault : {"order", "invalid", "volume"})
                QTest::addRow("%s at %d", fault, at) << at << QString::fromLatin1(fault);
        }
    }

    void longSeriesValidatesAndSortsStably()
    {
        QFETCH(int, at);
        QFETCH(QString, fault);
        QList<Candle> input = series(100000);
        QList<Candle> expected = input;
        if (fault == "order") {
            // Only the input is disturbed; expected stays in time order. At 32768 the swap puts
            // two neighbours on the wrong sides of a seam, which a check confined to each strip
            // would miss.
            std::swap(input[at - 1], input[at]);
        } else if (fault == "invalid") {
            // A high below the close makes the candle invalid, so expected loses it and every
            // later candle moves down by one.
            input[at].high = input[at].close - 1;
            expected.removeAt(at);
        } else {
            input[at].volume = -1;
            expected[at].volume = kNaN;
        }
        ChartWidget chart;
        chart.setSeries(input, "LONG");
        // Blocks until the worker's result is in place. Without it, series() would still return
        // the empty list the chart started with.
        chart.waitForSeries();
        const QList<Candle>& kept = chart.series();
        QCOMPARE(kept.size(), expected.size());
        for (qsizetype i = 0; i < kept.size(); ++i) {
            QCOMPARE(kept[i].time, expected[i].time);
            // NaN never equals NaN, so a blanked volume needs the second test.
            QVERIFY(kept[i].volume == expected[i].volume || (std::isnan(kept[i].volume) && std::isnan(expected[i].volume)));
        }
        // Each row contains a fault, so the chart has to hold a corrected copy instead of sharing
        // the caller's buffer.
        QVERIFY(kept.constData() != input.constData());
    }

    // A long series is prepared on a worker: the chart goes on showing the series before until
    // the event loop hands the new one over, and of two handed over in a row only the second
    // shows, also when the first finishes later. A chart gone before its series is ready is
    // left alone.
    void longSeriesShowWhenReady()
    {
        ChartWidget chart;
        chart.resize(640, 420);
        const QList<Candle> shortSeries = series(50);
        chart.setSeries(shortSeries, "A");
        chart.changeStudy("sma", true);
        QVERIFY(!chart.seriesPending());
        // Equal data pointers mean the list is shared, not copied: a series that needs no
        // correction keeps the caller's buffer. constData() is used because it does not detach a
        // shared QList.
        QCOMPARE(chart.series().constData(), shortSeries.constData());

        const QList<Candle> first = series(90000);
        const QList<Candle> second = series(120000);
        chart.setSeries(first, "B");
        chart.setSeries(second, "C");
        // Nothing has run the event loop since the two calls, so even a finished worker cannot
        // have delivered its result yet. Series and symbol must both still be the old ones, as
        // they change together.
        QVERIFY(chart.seriesPending());
        QCOMPARE(chart.series().constData(), shortSeries.constData());
        QCOMPARE(chart.symbol(), "A");
        // Runs the event loop while it polls, which is what lets the result arrive.
        QTRY_VERIFY(!chart.seriesPending());
        QCOMPARE(chart.series().constData(), second.constData());
        QCOMPARE(chart.symbol(), "C");
        QCOMPARE(chart.viewport().visibleCount, 120000);
        // Nothing older lands afterwards.
        QTest::qWait(50);
        QCOMPARE(chart.series().constData(), second.constData());

        // A short series handed over after a long one shows at once and stays.
        chart.setSeries(first, "B");
        chart.setSeries(shortSeries, "A");
        QVERIFY(!chart.seriesPending());
        QCOMPARE(chart.series().constData(), shortSeries.constData());
        // Gives the abandoned long series time to finish and be delivered, so that a late arrival
        // would show up in the next check.
        QTest::qWait(50);
        QCOMPARE(chart.series().constData(), shortSeries.constData());

        // A study switched on while a series is prepared is on in the series shown, beside
        // those it was prepared with.
        chart.setSeries(second, "A");
        // "sma" was switched on for "A" earlier and came back with that key, so it is part of what
        // the worker prepares. "ema" arrives after the work has started and must still be worked
        // out for the new series.
        chart.changeStudy("ema", true);
        chart.waitForSeries();
        QCOMPARE(chart.series().constData(), second.constData());
        // A line holds one value per candle, so 120000 values prove it belongs to the new series
        // and not to the 50 candles shown before.
        QVERIFY(std::any_of(chart.lines().cbegin(), chart.lines().cend(),
                            [](const ChartStudies::Line& line) { return line.study == "sma" && line.values.size() == 120000; }));
        QVERIFY(std::any_of(chart.lines().cbegin(), chart.lines().cend(),
                            [](const ChartStudies::Line& line) { return line.study == "ema" && line.values.size() == 120000; }));

        // Deletes the chart while its series is still being prepared. There is nothing to compare
        // afterwards: the test passes if the late result does not touch the deleted chart during
        // the wait.
        auto* gone = new ChartWidget;
        gone->setSeries(second, "GONE");
        delete gone;
        QTest::qWait(50);
    }

    void chartsAreNumbered()
    {
        ChartWidget first;
        ChartWidget second;
        QVERIFY(first.id().startsWith("chart:"));
        // "chart:" is six characters long, so mid(6) leaves the number. The test compares two
        // neighbours because the absolute number depends on how many charts were made before.
        QCOMPARE(second.id(), "chart:" + QString::number(first.id().mid(6).toInt() + 1));
    }

    void settingsPrefix_data()
    {
        QTest::addColumn<QString>("key");
        QTest::addColumn<QString>("prefix");
        QTest::newRow("plain") << "600519.SS" << "chart/600519.SS/";
        QTest::newRow("caret") << "^GSPC" << "chart/%5EGSPC/";
        // QSettings treats a slash as a group separator, so a slash inside a key has to be encoded
        // or "A/B C" would split into two groups.
        QTest::newRow("slash and blank") << "A/B C" << "chart/A%2FB%20C/";
        QTest::newRow("unreserved") << "a-b_c~d" << "chart/a-b_c~d/";
        // Characters outside ASCII are encoded byte by byte from UTF-8, three bytes for each of
        // these two.
        QTest::newRow("not ascii") << QStringLiteral("茅台") << "chart/%E8%8C%85%E5%8F%B0/";
    }

    void settingsPrefix()
    {
        QFETCH(QString, key);
        QFETCH(QString, prefix);
        QCOMPARE(chartSettingsPrefix(key), prefix);
        ChartWidget chart;
        chart.setSeries(series(3), key);
        QCOMPARE(chart.prefix(), prefix);
    }

    void studiesArePerSymbol()
    {
        ChartWidget chart;
        chart.setSeries(series(40), "AAA");
        QVERIFY(chart.changeStudy("rsi", true));
        QVERIFY(chart.changeStudy("macd", QJsonObject{{"fast", 5}}));
        // A refused change returns false and leaves the settings alone: the stored value read
        // below still has fast at 5.
        QVERIFY(!chart.changeStudy("macd", QJsonObject{{"fast", 99}}));
        // Setting a parameter does not enable the study, so "macd" is missing here although its
        // fast value was changed.
        QCOMPARE(chart.oscillators(), QStringList{"rsi"});
        const QByteArray stored = QSettings().value("chart/AAA/indicators").toByteArray();
        // QJsonObject writes its keys in sorted order, which makes the start of the stored text
        // predictable: "atr" first, and "enabled" before "period".
        QVERIFY(stored.startsWith(R"({"atr":{"enabled":false,"period":14},"bollinger":{"deviations":2,"enabled":false)"));
        QCOMPARE(QJsonDocument::fromJson(stored).object(), chart.studySettings());

        // The same key keeps the studies in use, whatever the store holds now.
        QSettings().setValue("chart/AAA/indicators", QByteArray("{}"));
        chart.setSeries(series(50), "AAA");
        QVERIFY(chart.studySettings().value("rsi").toObject().value("enabled").toBool());
        // The studies are kept but their values are worked out again, 50 now instead of 40.
        QCOMPARE(chart.lines().front().values.size(), 50);

        chart.setSeries(series(50), "BBB");
        QCOMPARE(chart.studySettings(), ChartStudies::defaults());
        QVERIFY(chart.lines().isEmpty());

        // Puts back the text saved earlier, since the entry was overwritten with "{}" above.
        // Coming from "BBB", the key changes, so this time the store is read.
        QSettings().setValue("chart/AAA/indicators", stored);
        chart.setSeries(series(50), "AAA");
        QCOMPARE(chart.studySettings().value("macd").toObject().value("fast").toInt(), 5);
        QCOMPARE(chart.oscillators(), (QStringList{"rsi"}));
    }

    void storedStudiesAreCheckedMemberByMember()
    {
        QSettings().setValue("chart/CCC/indicators",
                             QByteArray(R"({"rsi":{"enabled":true,"period":0},"sma":{"enabled":true},"kdj":true})"));
        QSettings().setValue("chart/DDD/indicators", QByteArray("not json at all"));
        ChartWidget chart;
        chart.setSeries(series(10), "CCC");
        // A period of 0 is refused, and the whole "rsi" entry falls back to its defaults, so its
        // stored "enabled" is lost as well. The valid "sma" entry beside it is still used.
        QCOMPARE(chart.studySettings().value("rsi"), ChartStudies::defaults().value("rsi"));
        QVERIFY(chart.studySettings().value("sma").toObject().value("enabled").toBool());
        chart.setSeries(series(10), "DDD");
        QCOMPARE(chart.studySettings(), ChartStudies::defaults());
    }

    void drawingVisibilityAndMagnetAreStored()
    {
        // Both values are stored before the chart exists, because the magnet is read without any
        // series being set. Visibility belongs to a symbol and is read when its series is set.
        QSettings().setValue("chart/EEE/visible", false);
        QSettings().setValue("chart/magnet", true);
        ChartWidget chart;
        QVERIFY(chart.magnetOn());
        chart.setSeries(series(10), "EEE");
        QVERIFY(!chart.drawingsShown());
        chart.setSeries(series(10), "FFF");
        // "FFF" has no stored value, so drawings are shown; the hidden state of "EEE" does not
        // carry over.
        QVERIFY(chart.drawingsShown());
        const qint64 before = chart.interactions();
        chart.setDrawingVisibility(false);
        chart.setMagnet(false);
        QCOMPARE(chart.interactions(), before + 2);
        QCOMPARE(QSettings().value("chart/FFF/visible").toBool(), false);
        QCOMPARE(QSettings().value("chart/magnet").toBool(), false);
    }

    void wheelZoomsAtThePointer()
    {
        ChartWidget chart;
        chart.resize(800, 500);
        chart.setSeries(series(100), "W");
        const QRectF pane = chart.priceArea();
        const qint64 before = chart.interactions();
        bool accepted = false;
        wheel(chart, pane.center(), {}, {0, 120}, Qt::NoModifier, Qt::NoScrollPhase, &accepted);
        QVERIFY(accepted);
        // One wheel step of 120 keeps 0.8 of the candles: 100 becomes 80. With the pointer in the
        // middle, the 20 that go are split evenly, so the first index is 10. The step back gives
        // 80 / 0.8 = 100.
        QCOMPARE(chart.viewport().visibleCount, 80);
        QCOMPARE(chart.viewport().firstIndex, 10);
        QCOMPARE(chart.interactions(), before + 1);
        wheel(chart, pane.center(), {}, {0, -120});
        QCOMPARE(chart.viewport().visibleCount, 100);

        // A touchpad: pixel deltas, 65 pixels to a step.
        wheel(chart, QPointF(pane.left(), pane.center().y()), {0, 65}, {0, 120});
        QCOMPARE(chart.viewport().visibleCount, 80);
        // At the left edge the candle under the pointer is the first one, so all 20 candles go
        // from the right.
        QCOMPARE(chart.viewport().firstIndex, 0);
    }

    void wheelPans()
    {
        ChartWidget chart;
        chart.resize(800, 500);
        chart.setSeries(series(100), "W");
        // The zero anchors the zoom at the left edge, so the first index stays 0 and moveRange
        // then brings it to 20.
        chart.zoom(50, 0);
        chart.moveRange(20);
        const double slot = chart.priceArea().width() / 50;
        const QPointF at = chart.priceArea().center();

        // Ends the scroll, which clears the fraction of a slot left over, so that it is not added
        // to the next scroll.
        const auto scrollEnd = [&] { wheel(chart, at, {}, {}, Qt::NoModifier, Qt::ScrollEnd); };

        // Distances end in half a slot so that rounding to whole pixels cannot change the number
        // of whole slots. Shift makes the vertical wheel pan: 3.5 slots move the range three back,
        // from 20 to 17.
        wheel(chart, at, {0, int(std::lround(slot * 3.5))}, {0, 120}, Qt::ShiftModifier);
        QCOMPARE(chart.viewport().visibleCount, 50);
        QCOMPARE(chart.viewport().firstIndex, 17);
        scrollEnd();
        QCOMPARE(chart.viewport().panRemainder, 0.0);

        // A diagonal touchpad scroll whose horizontal part is at least as large pans.
        const int diagonal = int(std::lround(slot * 2.5));
        wheel(chart, at, {-diagonal, diagonal}, {0, 0});
        QCOMPARE(chart.viewport().visibleCount, 50);
        // Moving left shows later candles: 2.5 slots count as two, so 17 becomes 19. The visible
        // count stays 50, so the vertical part did not zoom.
        QCOMPARE(chart.viewport().firstIndex, 19);
        scrollEnd();

        // A mouse's horizontal wheel: a third of the angle in pixels.
        wheel(chart, at, {}, {int(std::lround(slot * 3 * 4.5)), 0});
        // The angle is worth 13.5 slots, a third of it 4.5, and the four whole slots take 19 to
        // 15.
        QCOMPARE(chart.viewport().firstIndex, 15);
    }

    void wheelWithoutCandlesIsIgnored()
    {
        ChartWidget chart;
        chart.resize(800, 500);
        // Starts as true so that the false checked below can only come from the event.
        bool accepted = true;
        wheel(chart, {300, 200}, {}, {0, 120}, Qt::NoModifier, Qt::NoScrollPhase, &accepted);
        QVERIFY(!accepted);
        QCOMPARE(chart.interactions(), 0);
    }

    void touchpadGestures()
    {
        ChartWidget chart;
        chart.resize(800, 500);
        chart.setSeries(series(100), "G");
        chart.zoom(10, 0);
        const QPointF at(chart.priceArea().left(), chart.priceArea().center().y());
        gesture(chart, Qt::BeginNativeGesture, at, 0);
        gesture(chart, Qt::ZoomNativeGesture, at, -1);  // clamped to -0.9: ten times as many
        // The scale is 1 plus the clamped value: 10 / 0.1 = 100 candles, then 100 / 6 = 16.7,
        // rounded to 17.
        QCOMPARE(chart.viewport().visibleCount, 100);
        gesture(chart, Qt::ZoomNativeGesture, at, 9);  // clamped to 5: a sixth
        QCOMPARE(chart.viewport().visibleCount, 17);
        const double slot = chart.priceArea().width() / 17;
        chart.moveRange(40);
        gesture(chart, Qt::PanNativeGesture, at, 0, QPointF(slot * 2.5, 0));
        // Panning right by 2.5 slots is an offset of -2.5. The whole part, -2, takes 40 to 38, and
        // -0.5 is kept for the next event of the gesture.
        QCOMPARE(chart.viewport().firstIndex, 38);
        QVERIFY(std::abs(chart.viewport().panRemainder + 0.5) < 1e-4);  // the event keeps floats
        gesture(chart, Qt::EndNativeGesture, at, 0);
        QCOMPARE(chart.viewport().panRemainder, 0.0);
        QCOMPARE(chart.viewport().zoomTarget, 0.0);
        // The two zooms and the pan count as interactions; the begin and end events and the direct
        // zoom() and moveRange() calls do not.
        QCOMPARE(chart.interactions(), 3);
    }

    void pointerSelectsTheSlotInEveryPane()
    {
        ChartWidget chart;
        chart.resize(800, 500);
        chart.setSeries(series(10), "H");
        const QRectF pane = chart.priceArea();
        const double slot = pane.width() / 10;
        // The panes share one horizontal scale, so 3.5 slots from the left is candle 3 in the
        // volume pane too. Ten pixels above the bottom edge lies outside the panes and gives -1.
        mouse(chart, QEvent::MouseMove, QPointF(pane.left() + slot * 3.5, chart.volumeArea().center().y()));
        QCOMPARE(chart.hoveredIndex(), 3);
        mouse(chart, QEvent::MouseMove, QPointF(pane.left() + slot * 3.5, chart.height() - 10));
        QCOMPARE(chart.hoveredIndex(), -1);
        QEvent leave(QEvent::Leave);
        mouse(chart, QEvent::MouseMove, QPointF(pane.left() + slot * 6.5, pane.center().y()));
        // Selects a candle first, so that the -1 after the leave event is a real change.
        QCOMPARE(chart.hoveredIndex(), 6);
        QApplication::sendEvent(&chart, &leave);
        QCOMPARE(chart.hoveredIndex(), -1);
    }

    void dragPansAndDoubleClickShowsAll()
    {
        ChartWidget chart;
        chart.resize(800, 500);
        chart.setSeries(series(100), "D");
        chart.zoom(40, 0);
        chart.moveRange(30);
        const QRectF pane = chart.priceArea();
        const double slot = pane.width() / 40;
        const QPointF start = pane.center();
        mouse(chart, QEvent::MouseButtonPress, start);
        mouse(chart, QEvent::MouseMove, start + QPointF(slot * 4.4, 0));
        // Dragging right brings back earlier candles: 4.4 slots move the range four back, from 30
        // to 26.
        QCOMPARE(chart.viewport().firstIndex, 26);
        mouse(chart, QEvent::MouseMove, start - QPointF(slot * 100, 0));
        // The range stops at its last position, 100 candles less the 40 visible, however far the
        // pointer goes.
        QCOMPARE(chart.viewport().firstIndex, 60);
        mouse(chart, QEvent::MouseButtonRelease, start);
        // After the release a move must no longer pan.
        mouse(chart, QEvent::MouseMove, start);
        QCOMPARE(chart.viewport().firstIndex, 60);
        mouse(chart, QEvent::MouseButtonDblClick, start);
        QCOMPARE(chart.viewport().visibleCount, 100);
        QCOMPARE(chart.viewport().firstIndex, 0);
    }

    void keys()
    {
        ChartWidget chart;
        chart.resize(800, 500);
        chart.setSeries(series(100), "K");
        QTest::keyClick(&chart, Qt::Key_Plus);
        QCOMPARE(chart.viewport().visibleCount, 80);
        QCOMPARE(chart.viewport().firstIndex, 10);
        QTest::keyClick(&chart, Qt::Key_Left);
        // An arrow key moves a tenth of the visible candles: 80 give 8, so 10 becomes 2, and two
        // steps right make it 18.
        QCOMPARE(chart.viewport().firstIndex, 2);
        QTest::keyClick(&chart, Qt::Key_Right);
        QTest::keyClick(&chart, Qt::Key_Right);
        QCOMPARE(chart.viewport().firstIndex, 18);
        QTest::keyClick(&chart, Qt::Key_Minus);
        QCOMPARE(chart.viewport().visibleCount, 100);
        QTest::keyClick(&chart, Qt::Key_Equal);
        chart.zoom(15, 0);
        QTest::keyClick(&chart, Qt::Key_Right);
        // Equal zooms to 80 from index 10, and zoom(15, 0) keeps that left edge. A tenth of 15 is
        // rounded down to 1, so the range moves to 11.
        QCOMPARE(chart.viewport().firstIndex, 11);
        QTest::keyClick(&chart, Qt::Key_Home);
        QCOMPARE(chart.viewport().visibleCount, 100);
        // Eight key presses, eight interactions; the direct zoom() call is not counted.
        QCOMPARE(chart.interactions(), 8);
    }

    void railAndToolsButtonFollowTheSize()
    {
        ChartWidget chart;
        chart.resize(399, 300);
        // Qt holds back resize events while a widget is hidden, so the chart is shown to have the
        // rail placed at each resize.
        chart.show();
        auto* rail = chart.findChild<QScrollArea*>();
        QVERIFY(rail);
        QVERIFY(rail->isHidden());
        QCOMPARE(chart.priceArea().left(), 10.0);
        chart.resize(400, 245);
        QVERIFY(!rail->isHidden());
        // The visible rail takes its room from the price area, whose left edge moves from 10 to
        // 32.
        QCOMPARE(chart.priceArea().left(), 32.0);
        QCOMPARE(rail->geometry().top(), int(std::lround(chart.priceArea().top())));
        auto* tools = chart.findChild<QToolButton*>("chartDrawingTools");
        // QRect::right() is left + width - 1, hence the extra 1 beside the margin of 4.
        QCOMPARE(tools->geometry().right(), 400 - 4 - 1);
        QCOMPARE(tools->geometry().top(), 0);
        QVERIFY(tools->height() <= int(std::lround(chart.priceArea().top())));
        QCOMPARE(chart.minimumSize(), QSize(260, 175));
    }

    void railButtons()
    {
        ChartWidget chart;
        QList<ChartRailButton*> buttons;
        for (QToolButton* button : chart.findChildren<QToolButton*>()) {
            // Other tool buttons, such as the drawing tools button, are left out by name. The cast
            // gives null for a button of another class, which the loop below checks before using
            // it.
            if (button->objectName().startsWith("drawingRail-"))
                buttons << dynamic_cast<ChartRailButton*>(button);
        }
        QCOMPARE(buttons.size(), 12);
        QStringList keys;
        for (ChartRailButton* button : buttons) {
            QVERIFY(button);
            keys << button->key;
            QCOMPARE(button->objectName(), "drawingRail-" + button->key);
            QCOMPARE(button->size(), QSize(28, 25));
            QVERIFY(!railIconPath(button->key).isEmpty());
        }
        // findChildren returns children in the order they were added, so this also fixes the order
        // of the buttons on the rail.
        QCOMPARE(keys, (QStringList{"cursor", "lines", "indicators", "position", "eraser", "text", "icons", "ruler",
                                    "magnet", "eye", "undo", "redo"}));
        QCOMPARE(buttons[0]->toolTip(), QStringLiteral("选择／移动"));
        QVERIFY(railIconPath("none").isEmpty());
        const QRectF undo = railIconPath("undo").boundingRect();
        const QRectF redo = railIconPath("redo").boundingRect();
        // Redo is undo mirrored in a box 24 wide, so its left edge lies at 24 minus undo's right
        // edge.
        QCOMPARE(redo.left(), 24 - undo.right());

        chart.setSeries(series(10), "R");
        chart.findChild<QToolButton*>("drawingRail-magnet")->click();
        QVERIFY(chart.magnetOn());
        QCOMPARE(QSettings().value("chart/magnet").toBool(), true);
        chart.findChild<QToolButton*>("drawingRail-eye")->click();
        QVERIFY(!chart.drawingsShown());
    }

    // The study dialog and the tools menu open without a nested event loop, so the chart may
    // go away while either is open.
    void studyDialogAndToolsMenuDoNotBlock()
    {
        // Created on the heap because the test deletes it while its dialog, warning and menu are
        // still open. The QPointers below turn null when their objects are destroyed.
        auto* chart = new ChartWidget;
        chart->resize(600, 400);
        chart->setSeries(series(30), "OPEN");
        chart->show();
        chart->configureStudies();
        const QPointer<ChartStudyDialog> dialog = chart->findChild<ChartStudyDialog*>();
        QVERIFY(dialog);
        QVERIFY(dialog->isVisible());
        // A second call must reuse the open dialog, not stack another on top.
        chart->configureStudies();
        QCOMPARE(chart->findChildren<ChartStudyDialog*>().size(), 1);

        chart->showTools(QPoint(), chart->mapToGlobal(QPoint(20, 20)), true);
        // Direct children only, so that menus nested deeper in the object tree are not counted.
        const auto openMenus = [chart] { return chart->findChildren<QMenu*>(QString(), Qt::FindDirectChildrenOnly); };
        QCOMPARE(openMenus().size(), 1);
        const QPointer<QMenu> menu = openMenus().first();
        QVERIFY(menu->isVisible());
        // Finds an action by its exact visible text, so a changed label has to be changed here as
        // well.
        const auto action = [&menu](const QString& text) {
            for (QAction* candidate : menu->actions()) {
                if (candidate->text() == text)
                    return candidate;
            }
            // The cast gives both returns the type QAction*; a bare nullptr would stop the
            // lambda's return type from being deduced.
            return static_cast<QAction*>(nullptr);
        };
        action(QStringLiteral("使用收盘价折线"))->trigger();
        QCOMPARE(chart->displayStyle(), QStringLiteral("line"));
        action(QStringLiteral("使用 OHLC 价格棒"))->trigger();
        QCOMPARE(chart->displayStyle(), QStringLiteral("ohlc"));
        chart->showTools(QPoint(), chart->mapToGlobal(QPoint(20, 20)), false);
        // Objects given to deleteLater() go only when this event is delivered. Sending it by hand
        // removes the first menu without running a full event loop, and leaves the one that
        // replaced it.
        QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
        QVERIFY(!menu);
        QCOMPARE(openMenus().size(), 1);

        // The rail's tool menus: a choice made in the popup picks the tool.
        const auto railMenu = [chart] { return chart->findChild<QMenu*>("railPopup", Qt::FindDirectChildrenOnly); };
        chart->findChild<QToolButton*>("drawingRail-lines")->click();
        const QPointer<QMenu> rail = railMenu();
        QVERIFY(rail);
        QVERIFY(rail->isVisible());
        // value(0) gives null for an empty list, so a menu without actions fails the check below
        // instead of stopping in an assertion.
        QAction* first = rail->actions().value(0);
        QVERIFY(first && first->isEnabled());
        first->trigger();
        // The action carries the tool's key as its data, and choosing it must make that the
        // chart's tool.
        QCOMPARE(chart->tool(), first->data().toString());
        rail->close();
        QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
        QVERIFY(!rail);

        // A refused study change warns in a box over the dialog; the chart then goes away while
        // the dialog, its warning and a rail menu are all open.
        dialog->findChild<QLineEdit*>("studyField-period")->setText("abc");
        dialog->findChild<QDialogButtonBox*>()->button(QDialogButtonBox::Apply)->click();
        const QPointer<QMessageBox> warning = dialog->findChild<QMessageBox*>();
        QVERIFY(warning);
        QVERIFY(warning->isVisible());
        chart->findChild<QToolButton*>("drawingRail-position")->click();
        const QPointer<QMenu> again = railMenu();
        QVERIFY(again);

        // Deleting the chart destroys its children at once, so all three pointers must be null
        // without the event loop running.
        delete chart;
        QVERIFY(!dialog);
        QVERIFY(!warning);
        QVERIFY(!again);
    }

    void displayStyles()
    {
        ChartWidget chart;
        QCOMPARE(chart.displayStyle(), "candle");
        chart.setDisplayStyle("ohlc");
        QCOMPARE(chart.displayStyle(), "ohlc");
        chart.setDisplayStyle("line");
        QCOMPARE(chart.displayStyle(), "line");
        // An unknown style does not leave the current "line" in place but goes back to "candle".
        chart.setDisplayStyle("anything");
        QCOMPARE(chart.displayStyle(), "candle");
    }
};

// Because the Q_OBJECT class is declared in a .cpp file, its moc output has to be included after
// it, or the meta-object code would not be built.
TOVRA_TEST(ChartWidgetTest)
#include "chart_widget_test.moc"
