/*
 * Checks the arithmetic behind a candle chart without creating a widget: which candles are in
 * view, where panes, prices and labels fall, and which text is shown. Small builders make the
 * candles, the views and the study lines, and the tests compare the results with figures worked
 * out by hand. A view carries state between calls, since zooming and panning keep fractions of a
 * candle, so the order of calls within a test matters. A seeded random walk then mixes these calls
 * and checks the view's rules after each one.
 */
#include "chart_fixtures.h"

#include "support/test_registry.h"

#include "chart/chart_format.h"
#include "chart/cloud_geometry.h"

#include <QRandomGenerator>
#include <QTest>

#include <cmath>
#include <limits>

namespace {

QList<Candle> daily(int count, double price = 20)
{
    QList<Candle> candles;
    for (int i = 0; i < count; ++i) {
        Candle c;
        c.time = QDateTime(QDate(2024, 1, 1).addDays(i), QTime(0, 0), Qt::UTC);
        c.open = c.high = c.low = c.close = price;
        c.volume = 100;
        candles.append(c);
    }
    return candles;
}

// A negative visible count keeps the range that reset() chose. Otherwise the count is set before
// moveRange(), because the highest allowed first index is total - visibleCount.
ChartViewport viewport(int total, int visible = -1, int first = 0)
{
    ChartViewport view;
    view.reset(total);
    if (visible >= 0) {
        view.visibleCount = visible;
        view.moveRange(first);
    }
    return view;
}

// A failed check returns from this helper alone, so a caller that loops has to ask
// QTest::currentTestFailed() before going on.
void checkInvariants(const ChartViewport& view)
{
    QVERIFY(view.visibleCount >= 0 && view.visibleCount <= view.total);
    QVERIFY(view.firstIndex >= 0 && view.firstIndex <= view.total - view.visibleCount);
    QCOMPARE(view.visibleCount == 0, view.total == 0);
    // Five candles are the smallest view when there are that many; a shorter series is shown
    // whole.
    if (view.total >= 5)
        QVERIFY(view.visibleCount >= 5);
    else
        QCOMPARE(view.visibleCount, view.total);
}

// Value i belongs to candle i, and kNaN marks a candle for which the study has no value.
ChartStudies::Line studyLine(const QString& study, bool overlay, QList<double> values)
{
    ChartStudies::Line l;
    l.study = study;
    l.name = study.toUpper();
    l.overlay = overlay;
    l.values = std::move(values);
    return l;
}

}  // namespace

class ChartGeometryTest : public QObject {
    Q_OBJECT

private slots:
    void zoom_data()
    {
        QTest::addColumn<int>("total");
        QTest::addColumn<int>("visible");
        QTest::addColumn<int>("first");
        QTest::addColumn<int>("count");
        QTest::addColumn<double>("anchor");
        QTest::addColumn<int>("expectedVisible");
        QTest::addColumn<int>("expectedFirst");
        QTest::newRow("fewer than five candles") << 3 << 3 << 0 << 1 << 0.5 << 3 << 0;
        QTest::newRow("at least five") << 100 << 100 << 0 << 2 << 0.0 << 5 << 0;
        // The candle under the anchor stays put: 0 + 0.5 * (100 - 80) = 10.
        QTest::newRow("centre stays") << 100 << 100 << 0 << 80 << 0.5 << 80 << 10;
        QTest::newRow("right edge stays") << 100 << 100 << 0 << 50 << 1.0 << 50 << 50;
        // An anchor of 7 counts as 1, the right edge, which gives the same result as the row
        // above.
        QTest::newRow("anchor clamped") << 100 << 100 << 0 << 50 << 7.0 << 50 << 50;
        // Anchor 0 would keep 80 as the first index, but 80 + 60 runs past 100 candles, so the
        // view moves back to 40.
        QTest::newRow("zoom out stops at the data") << 100 << 20 << 80 << 60 << 0.0 << 60 << 40;
        QTest::newRow("more than all") << 100 << 20 << 10 << 500 << 0.5 << 100 << 0;
        // 20 + 0.5 * (11 - 10) = 20.5, which becomes 21.
        QTest::newRow("half rounds away from zero") << 100 << 11 << 20 << 10 << 0.5 << 10 << 21;
        // 20 + 0.5 * (10 - 11) = 19.5, which becomes 20. Rounding the shift of -0.5 by itself
        // would give -1 and so 19, hence the sum is what gets rounded.
        QTest::newRow("zoom out rounds the new index") << 100 << 10 << 20 << 11 << 0.5 << 11 << 20;
    }

    void zoom()
    {
        QFETCH(int, total);
        QFETCH(int, visible);
        QFETCH(int, first);
        QFETCH(int, count);
        QFETCH(double, anchor);
        QFETCH(int, expectedVisible);
        QFETCH(int, expectedFirst);
        ChartViewport view = viewport(total, visible, first);
        view.zoom(count, anchor);
        QCOMPARE(view.visibleCount, expectedVisible);
        QCOMPARE(view.firstIndex, expectedFirst);
    }

    void wheelNotchAtCentre()
    {
        // x = 250 in a pane that starts at 0 and is 500 wide is an anchor of 0.5. The inverse
        // factor has to bring back the full range exactly.
        ChartViewport view = viewport(100);
        QVERIFY(view.zoomBy(0.8, 250, 0, 500));
        QCOMPARE(view.visibleCount, 80);
        QCOMPARE(view.firstIndex, 10);
        QVERIFY(view.zoomBy(1 / 0.8, 250, 0, 500));
        QCOMPARE(view.visibleCount, 100);
        QCOMPARE(view.firstIndex, 0);
    }

    void smallZoomStepsAccumulate()
    {
        // 100 * 0.996 = 99.6 still shows 100 candles; the next step makes 99.2016 and shows 99.
        // Starting again from the rounded count would give 100 each time, and slow scrolling would
        // never zoom.
        ChartViewport view = viewport(100);
        QVERIFY(view.zoomBy(0.996, 0, 0, 500));
        QCOMPARE(view.visibleCount, 100);
        QVERIFY(view.zoomBy(0.996, 0, 0, 500));
        QCOMPARE(view.visibleCount, 99);
        QCOMPARE(view.firstIndex, 0);
    }

    void zoomByRefusals()
    {
        ChartViewport view = viewport(100, 50, 10);
        for (double factor : {0.0, -1.0, kNaN, std::numeric_limits<double>::infinity()})
            QVERIFY(!view.zoomBy(factor, 100, 0, 500));
        // A pane without width has no position for an anchor, so this is refused as well.
        QVERIFY(!view.zoomBy(0.5, 100, 0, 0));
        QCOMPARE(view.visibleCount, 50);
        // A refused zoom must not leave a fractional target behind for the next one to build on.
        QCOMPARE(view.zoomTarget, 0.0);
        ChartViewport empty = viewport(0);
        QVERIFY(!empty.zoomBy(0.5, 0, 0, 500));
        // With no candles these calls have to leave both the count and the first index at 0.
        empty.zoom(3, 0.5);
        empty.panPixels(50, 500);
        checkInvariants(empty);
    }

    void panKeepsTheFraction()
    {
        // 50 candles over 500 pixels make 10 pixels a candle. Dragging right moves to earlier
        // candles, so the remainder runs -0.4, -0.8, -1.2; the third step takes one whole candle
        // and leaves -0.2.
        ChartViewport view = viewport(100, 50, 25);
        view.panPixels(4, 500);  // 0.4 of a candle
        QCOMPARE(view.firstIndex, 25);
        view.panPixels(4, 500);
        QCOMPARE(view.firstIndex, 25);
        view.panPixels(4, 500);
        QCOMPARE(view.firstIndex, 24);
        QVERIFY(std::abs(view.panRemainder + 0.2) < 1e-9);
        view.panPixels(-30, 500);  // 3 candles back: -0.2 + 3 leaves 2 whole ones
        QCOMPARE(view.firstIndex, 26);
        QVERIFY(std::abs(view.panRemainder - 0.8) < 1e-9);
    }

    void panAgainstTheStartDropsTheRemainder()
    {
        // 50 pixels ask for 5 candles, but just one lies before the view. The rest is dropped, or
        // a drag the other way would first have to work it off.
        ChartViewport view = viewport(100, 50, 1);
        view.panPixels(50, 500);
        QCOMPARE(view.firstIndex, 0);
        QCOMPARE(view.panRemainder, 0.0);
        // A shift this large doesn't fit an int, so it has to be limited before it becomes an
        // index. The opposite pull ends at 100 - 50 = 50.
        view.panPixels(1e300, 500);
        QCOMPARE(view.firstIndex, 0);
        view.panPixels(-1e300, 500);
        QCOMPARE(view.firstIndex, 50);
        QCOMPARE(view.panRemainder, 0.0);
    }

    void viewNeverLeavesTheData()
    {
        // The fixed seed repeats the same sequence on each run, so a failure can be reproduced.
        QRandomGenerator random(7);
        for (int total : {0, 1, 3, 5, 6, 100, 2000}) {
            ChartViewport view = viewport(total);
            for (int step = 0; step < 400; ++step) {
                switch (random.bounded(5)) {
                case 0:
                    // Counts from -10 to total + 19 and anchors from -0.2 to 1.2 go past both ends
                    // of what is valid.
                    view.zoom(random.bounded(-10, total + 20), random.generateDouble() * 1.4 - 0.2);
                    break;
                case 1:
                    // The factor lies between about 0.17 and 6, eight wheel notches either way,
                    // and x may fall outside the pane, which spans 10 to 510.
                    view.zoomBy(std::pow(0.8, random.generateDouble() * 16 - 8), random.bounded(600), 10, 500);
                    break;
                case 2:
                    view.panPixels(random.generateDouble() * 2000 - 1000, 500);
                    break;
                case 3:
                    view.moveRange(random.bounded(-50, total + 50));
                    break;
                default:
                    view.resetRange();
                }
                checkInvariants(view);
                // Stops at the first broken rule; the later steps would start from a view that is
                // already wrong.
                if (QTest::currentTestFailed())
                    return;
            }
        }
    }

    void layoutAndRail_data()
    {
        QTest::addColumn<QSize>("size");
        QTest::addColumn<bool>("rail");
        // The first two sizes each miss one limit by a single pixel; the third meets both exactly.
        QTest::newRow("399 wide") << QSize(399, 300) << false;
        QTest::newRow("244 high") << QSize(600, 244) << false;
        QTest::newRow("400 x 245") << QSize(400, 245) << true;
    }

    void layoutAndRail()
    {
        QFETCH(QSize, size);
        QFETCH(bool, rail);
        const double fh = 16;
        const ChartLayout layout = chartLayout(size.width(), size.height(), fh, 70, 0);
        QCOMPARE(layout.railVisible, rail);
        QCOMPARE(layout.price.left(), rail ? 32.0 : 10.0);
        QCOMPARE(layout.price.top(), fh + 15);
        QCOMPARE(layout.axisWidth, 80.0);
        QCOMPARE(layout.price.width(), size.width() - 80.0 - layout.price.left() - 6);
        QCOMPARE(layout.volume.top(), layout.price.bottom() + 8);
        QCOMPARE(layout.volume.bottom(), size.height() - 29.0);
        // What is left between the top of the price pane and the bottom margin. At 245 high it is
        // 185, so the volume pane gets 35.15, within its limits of 22 and 90.
        const double available = size.height() - 29 - (fh + 15);
        QCOMPARE(layout.volume.height(), std::clamp(0.19 * available, 22.0, 90.0));
    }

    void studyPanesStackUnderTheVolume()
    {
        const ChartLayout one = chartLayout(800, 600, 16, 40, 1);
        // 74 is the upper limit: the share used below for three panes would give a single one (600
        // - 65) * 0.48 = 256.8.
        QCOMPARE(one.oscillatorHeight, 74.0);
        QCOMPARE(one.axisWidth, 62.0);
        const ChartLayout three = chartLayout(800, 300, 16, 40, 3);
        // 235 * 0.48 / 3 = 37.6 for each pane, so the volume pane ends at 300 - 29 - 112.8 =
        // 158.2.
        QCOMPARE(three.oscillatorHeight, (300 - 65) * 0.48 / 3);
        QCOMPARE(three.volume.bottom(), 300 - 29 - 3 * three.oscillatorHeight);
        const QRectF second = studyPaneRect(three, 1);
        // Each pane gives up its top pixel as a gap: the second starts at 158.2 + 37.6 + 1 = 196.8
        // and is 36.6 high.
        QCOMPARE(second.top(), three.volume.bottom() + three.oscillatorHeight + 1);
        QCOMPARE(second.height(), three.oscillatorHeight - 1);
        QVERIFY(qFuzzyCompare(studyPaneRect(three, 2).bottom(), 300.0 - 29));
        // The share would be 55 * 0.48 / 6 = 4.4, so the lower limit of 21 applies.
        QCOMPARE(chartLayout(800, 120, 16, 40, 6).oscillatorHeight, 21.0);
    }

    void priceLimits()
    {
        const QList<Candle> flat = daily(10);
        ChartViewport view = viewport(10);
        // The :: is needed because the test method of the same name hides the free function. A
        // flat series is widened by 0.0002 on each side, so the range is never zero.
        auto limits = ::priceLimits(flat, view, {});
        QCOMPARE(limits.first, 20 - 20 * 1e-5);
        QCOMPARE(limits.second, 20 + 20 * 1e-5);

        QList<Candle> candles = daily(10);
        // The view covers candles 0 to 4: the high of 30 counts, the low of 5 doesn't.
        candles[2].high = 30;
        candles[8].low = 5;
        view = viewport(10, 5, 0);
        // The overlay takes the visible range to 18 and 40, with its gaps skipped and its 1s out
        // of view. The rsi line has a pane of its own and must not stretch the price scale.
        const QList<ChartStudies::Line> lines{studyLine("sma", true, {kNaN, 40, kNaN, 18, 19, 1, 1, 1, 1, 1}),
                                              studyLine("rsi", false, {100, 100, 100, 100, 100, 0, 0, 0, 0, 0})};
        limits = ::priceLimits(candles, view, lines);
        // 22 * 0.055 = 1.21, so the limits are 16.79 and 41.21.
        const double margin = (40 - 18) * 0.055;
        QCOMPARE(limits.first, 18 - margin);
        QCOMPARE(limits.second, 40 + margin);
    }

    void screenPointMapsAnchors()
    {
        QList<Candle> candles = daily(4);
        // The candles now fall on days 0, 1, 2 and 4, so equal times no longer mean equal
        // distances on screen.
        candles[3].time = candles[2].time.addDays(2);  // a wider last interval
        const ChartViewport view = viewport(4);
        const QRectF pane(10, 20, 400, 100);
        const std::pair<double, double> limits{0, 100};
        const auto at = [&](const QDateTime& time, double price) {
            return screenPoint(candles, view, pane, double(time.toMSecsSinceEpoch()), price, limits);
        };
        // Each candle has a slot of 100 pixels and is drawn at its centre, hence index 1 + 0.5.
        // Price 25 of 0 to 100 lies 75 pixels below the top.
        QCOMPARE(at(candles[1].time, 25), QPointF(10 + 1.5 * 100, 20 + 75));
        // Day 3 is halfway between candles 2 and 3: index 2.5, plus 0.5 for the centre.
        QCOMPARE(at(candles[2].time.addDays(1), 0).x(), 10 + 3.0 * 100);
        // One and a half last intervals after the last candle.
        QCOMPARE(at(candles[3].time.addDays(3), 0).x(), 10 + 5.0 * 100);
        // Times before the first candle use the first interval: index -1 + 0.5. The point may lie
        // outside the pane.
        QCOMPARE(at(candles[0].time.addDays(-1), 0).x(), 10 - 0.5 * 100);
        // Without candles a time has no place, so x falls back to the middle of the pane while the
        // price still sets y.
        QCOMPARE(screenPoint(QList<Candle>{}, ChartViewport{}, pane, 0, 50, limits), QPointF(10 + 0.5 * 400, 70));
    }

    void hoveredIndex()
    {
        const QRectF pane(10, 20, 400, 100);
        const ChartViewport view = viewport(100, 40, 30);
        // 40 candles over 400 pixels make 10 pixels each: (15 - 10) / 10 rounds down to 0, so this
        // is the view's first index, 30.
        QCOMPARE(::hoveredIndex({15, 50}, pane, 300, view), 30);
        QCOMPARE(::hoveredIndex({409.9, 50}, pane, 300, view), 69);
        QCOMPARE(::hoveredIndex({110, 250}, pane, 300, view), 40);  // over a lower pane
        // The lowest pane ends at 300 - 29 = 271.
        QCOMPARE(::hoveredIndex({110, 273}, pane, 300, view), -1);  // below the lowest pane
        QCOMPARE(::hoveredIndex({5, 50}, pane, 300, view), -1);
        QCOMPARE(::hoveredIndex({110, 10}, pane, 300, view), -1);
        QCOMPARE(::hoveredIndex({-1, -1}, pane, 300, view), -1);
        QCOMPARE(::hoveredIndex({110, 50}, pane, 300, ChartViewport{}), -1);
    }

    void timeAxisLabels()
    {
        QCOMPARE(timeAxisIndices(2000, viewport(2)), (QList<int>{0, 1}));
        // However wide the axis is, a candle gets no second label.
        QCOMPARE(timeAxisIndices(2000, viewport(1)), (QList<int>{0}));
        QCOMPARE(timeAxisIndices(100, viewport(100, 50, 10)), (QList<int>{10, 59}));
        // Seven labels spaced 16.5 apart: 16.5, 49.5 and 82.5 round up to 17, 50 and 83.
        QCOMPARE(timeAxisIndices(1000, viewport(100)), (QList<int>{0, 17, 33, 50, 66, 83, 99}));
        QCOMPARE(centredLabelLeft(100, 40, 10, 400), 80.0);
        QCOMPARE(centredLabelLeft(15, 40, 10, 400), 10.0);
        QCOMPARE(centredLabelLeft(395, 40, 10, 400), 360.0);
        // A label wider than the room between 10 and 400 fits neither edge; the left one wins.
        QCOMPARE(centredLabelLeft(100, 500, 10, 400), 10.0);
    }

    void studyPaneScales()
    {
        // Candles 1 to 5 are in view, so the first value of each line must have no effect.
        const ChartViewport view = viewport(6, 5, 1);
        const QList<ChartStudies::Line> lines{
            studyLine("macd", false, {-50, 2, 3, kNaN, 4, 5}),  studyLine("macd", false, {kNaN, 1, 6, 2, 2, 2}),
            studyLine("obv", false, {1, 7, 7, 7, 7, 7}),        studyLine("atr", false, {kNaN, kNaN, kNaN, kNaN, kNaN, kNaN}),
            studyLine("rsi", false, {500, 500, 500, 500, 500, 500}), studyLine("stochastic", false, {kNaN, 1, 1, 1, 1, 1}),
        };
        // Both macd lines share one scale. Their visible values run from 1 to 6, and the range is
        // extended to include 0.
        QCOMPARE(studyPaneScale("macd", lines, view), std::make_pair(0.0, 6.0));
        // A constant line is widened by 0.5 each way to keep the scale from being zero high.
        QCOMPARE(studyPaneScale("obv", lines, view), std::make_pair(6.5, 7.5));
        QCOMPARE(studyPaneScale("atr", lines, view), std::make_pair(-0.5, 0.5));
        // This study has a fixed scale, even with values of 500.
        QCOMPARE(studyPaneScale("rsi", lines, view), std::make_pair(0.0, 100.0));
        QCOMPARE(studyPaneScale("stochastic", lines, view), std::make_pair(0.0, 100.0));
        // With nothing but gaps there is no finite range, so callers must test for that before
        // mapping values.
        const auto blank = studyPaneScale("obv", {studyLine("obv", false, {kNaN, kNaN})}, viewport(2));
        QVERIFY(!std::isfinite(blank.second));
        // One entry per study in order of first appearance: the second macd line adds none, and
        // the overlay is left out.
        QCOMPARE(oscillatorStudies(lines + QList<ChartStudies::Line>{studyLine("sma", true, {})}),
                 (QStringList{"macd", "obv", "atr", "rsi", "stochastic"}));
    }

    void volumeTexts_data()
    {
        QTest::addColumn<double>("volume");
        QTest::addColumn<QString>("text");
        QTest::newRow("NaN") << kNaN << QStringLiteral("\u2014");
        QTest::newRow("infinite") << std::numeric_limits<double>::infinity() << QStringLiteral("\u2014");
        // 999 is the last whole number without a suffix; from 1000 on the text has one decimal.
        QTest::newRow("999") << 999.0 << "999";
        QTest::newRow("1000") << 1000.0 << "1.0K";
        QTest::newRow("1.5 million") << 1.5e6 << "1.5M";
        QTest::newRow("2.26 billion") << 2.26e9 << "2.3B";
        QTest::newRow("zero") << 0.0 << "0";
    }

    void volumeTexts()
    {
        QFETCH(double, volume);
        QFETCH(QString, text);
        QCOMPARE(volumeText(volume, QLocale::c()), text);
    }

    void priceDecimals()
    {
        QCOMPARE(::priceDecimals(100, 110), 2);
        QCOMPARE(::priceDecimals(1, 1.1), 3);
        // The span of 0.0004 has its first digit in the fourth decimal, and two more are shown.
        // The result stays between 2 and 8, and equal prices get 8.
        QCOMPARE(::priceDecimals(20 - 0.0002, 20 + 0.0002), 6);
        QCOMPARE(::priceDecimals(1, 1 + 1e-12), 8);
        QCOMPARE(::priceDecimals(0, 1e9), 2);
        QCOMPARE(::priceDecimals(5, 5), 8);
    }

    void timeFormats()
    {
        const QDateTime morning(QDate(2024, 5, 6), QTime(9, 30));
        const ChartTimeFormats sameDay = chartTimeFormats(morning, morning.addSecs(3600));
        QCOMPARE(sameDay.axis, QStringLiteral("HH:mm"));
        QCOMPARE(sameDay.legend, QStringLiteral("yyyy-MM-dd HH:mm"));
        // Exactly 24 hours apart is already another date, so the clock time is dropped unless the
        // bars are intraday.
        const ChartTimeFormats twoDays = chartTimeFormats(morning, morning.addDays(1));
        QCOMPARE(twoDays.axis, QStringLiteral("yyyy-MM-dd"));
        QCOMPARE(twoDays.legend, QStringLiteral("yyyy-MM-dd"));
        // Intraday bars over several days: the date alone would repeat along the axis.
        const ChartTimeFormats intradayDays = chartTimeFormats(morning, morning.addDays(4), true);
        QCOMPARE(intradayDays.axis, QStringLiteral("MM-dd HH:mm"));
        QCOMPARE(intradayDays.legend, QStringLiteral("yyyy-MM-dd HH:mm"));
        QCOMPARE(chartTimeFormats(morning, morning.addSecs(600), true).axis, QStringLiteral("HH:mm"));
    }

    void intradaySpacing_data()
    {
        QTest::addColumn<qint64>("stepSeconds");
        QTest::addColumn<bool>("intraday");
        QTest::newRow("15 minutes") << qint64(900) << true;
        QTest::newRow("hourly") << qint64(3600) << true;
        // A day on which clocks go forward has 23 hours and must still count as daily.
        QTest::newRow("daily across a clock change (23 hours)") << qint64(23 * 3600) << false;
        QTest::newRow("daily") << qint64(86400) << false;
        QTest::newRow("weekly") << qint64(7 * 86400) << false;
    }

    void intradaySpacing()
    {
        QFETCH(qint64, stepSeconds);
        QFETCH(bool, intraday);
        QList<Candle> candles;
        const QDateTime start(QDate(2024, 3, 4), QTime(14, 30), Qt::UTC);
        for (int i = 0; i < 5; ++i)
            candles.append(Candle{start.addSecs(stepSeconds * i), 1, 1, 1, 1, 1});
        QCOMPARE(hasIntradaySpacing(candles), intraday);
        // A single candle has no interval to judge by.
        QVERIFY(!hasIntradaySpacing(candles.mid(0, 1)));
    }

    void legendPriority()
    {
        ChartLegendInput input;
        input.symbol = "600519.SS";
        input.time = "2024-05-06";
        input.open = "1.00";
        input.high = "2.00";
        input.low = "0.50";
        input.close = "1.50";
        input.volume = "1.5M";
        QCOMPARE(chartLegendText(input), QStringLiteral("600519.SS  2024-05-06   开 1.00   高 2.00   低 0.50   收 1.50   量 1.5M"));
        input.symbol.clear();
        QVERIFY(chartLegendText(input).startsWith(QStringLiteral("2024-05-06")));

        // From here on each message has to displace the one before it, while the prices stay set
        // underneath.
        input.alertMessage = QStringLiteral("价格提醒已触发");
        QCOMPARE(chartLegendText(input), input.alertMessage);
        input.accountBound = true;
        // A finished sync ranks below the alert; one still running, as set next, ranks above it.
        input.storeStatus = QStringLiteral("画线已同步 · 修订 3");
        QCOMPARE(chartLegendText(input), input.alertMessage);
        input.storeStatus = QStringLiteral("正在同步画线…");
        QCOMPARE(chartLegendText(input), input.storeStatus);
        input.activeTool = "trend";
        // One anchor is placed, so the prompt asks for number 2. Until a label is set, the tool's
        // id stands in for it.
        input.anchors = 1;
        QCOMPARE(chartLegendText(input), QStringLiteral("trend · 选择锚点 2 · Enter 完成 · Esc 取消"));
        input.toolLabel = QStringLiteral("趋势线");
        QCOMPARE(chartLegendText(input), QStringLiteral("趋势线 · 选择锚点 2 · Enter 完成 · Esc 取消"));
    }
};

TOVRA_TEST(ChartGeometryTest)
#include "geometry_test.moc"
