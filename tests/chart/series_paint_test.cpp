/*
 * Holds the summary-based painting of dense charts to a plain reference that visits each candle or
 * point. walk() makes repeatable candles, and draw() paints them on the same scene by either pass,
 * paintSeriesInOrder or paintSeries with its SeriesIndex; the two images must be equal.
 * LinePainter gets the same treatment, point by point against addAll(). The summaries themselves,
 * RangeExtremes and SeriesIndex, are checked against simple loops over half-open ranges, and
 * forEachStrip against counters.
 */
#include "chart_fixtures.h"

#include "support/test_registry.h"

#include "chart/chart_line_painter.h"
#include "chart/chart_series_paint.h"
#include "chart/paint_strips.h"
#include "chart/range_extremes.h"

#include <QImage>
#include <QPainter>
#include <QPalette>
#include <QTest>

#include <atomic>
#include <cmath>
#include <limits>
#include <vector>

namespace {

// A random walk whose candles rise and fall in no order, some without volume, some flat.
QList<Candle> walk(int count, double volatility)
{
    QList<Candle> candles;
    candles.reserve(count);
    // The fixed seed gives the same candles on each run, so a failing row can be repeated.
    quint32 state = 2024;
    const auto next = [&state] {
        // The product wraps at 32 bits, which unsigned arithmetic defines. The top 24 bits are
        // then divided by 2^24, giving a number from 0 up to but not including 1.
        state = state * 1664525u + 1013904223u;
        return double(state >> 8) / double(1u << 24);
    };
    double price = 100;
    const QDateTime start(QDate(2020, 1, 1), QTime(0, 0), Qt::UTC);
    for (int i = 0; i < count; ++i) {
        Candle c;
        c.time = start.addSecs(60LL * i);
        c.open = price;
        // Indexes 5, 102, 199 and so on stay flat. Elsewhere the close moves by up to half the
        // volatility either way: 0.2 gives a factor from 0.9 to 1.1.
        c.close = i % 97 == 5 ? price : price * (1 + (next() - 0.5) * volatility);
        // The wicks only extend the body, so high and low enclose open and close whatever numbers
        // are drawn.
        c.high = std::max(c.open, c.close) * (1 + next() * volatility / 3);
        c.low = std::min(c.open, c.close) * (1 - next() * volatility / 3);
        c.volume = i % 13 == 0 ? kNaN : 1e4 + next() * 1e6;
        price = c.close;
        candles.append(c);
    }
    return candles;
}

ChartColors colorsOf(bool light)
{
    QPalette palette;
    palette.setColor(QPalette::Base, light ? QColor("#ffffff") : QColor("#16181a"));
    return chartColors(palette);
}

// A finished rendering with the number of pixels that have exactly the rising or the falling
// colour; blended edge pixels add to neither count.
struct Drawn {
    QImage image;
    int up = 0;
    int down = 0;
};

// The series of `candles` in a pane of `paneWidth` at device ratio `ratio`, by either pass.
Drawn draw(const QList<Candle>& candles, double paneWidth, double ratio, bool light, SeriesStyle style, bool inOrder)
{
    // Rounding up keeps the last partial pixel: 201 units at ratio 1.5 are 301.5 pixels, so the
    // image is 302 wide.
    const QSizeF size(paneWidth + 40, 300);
    QImage image(QSize(int(std::ceil(size.width() * ratio)), int(std::ceil(size.height() * ratio))),
                 QImage::Format_ARGB32_Premultiplied);
    image.setDevicePixelRatio(ratio);
    SeriesScene scene;
    // The scene keeps a pointer to the caller's list, which has to outlive the painting.
    scene.candles = &candles;
    scene.view.reset(int(candles.size()));
    scene.pane = QRectF(10.5, 20.25, paneWidth, 190);
    scene.volume = QRectF(10.5, 218.25, paneWidth, 60);
    scene.limits = priceLimits(candles, scene.view, {});
    SeriesIndex index;
    index.assign(candles);
    // Even the reference pass takes this figure from the index, so a wrong maximum would change
    // both images alike; seriesExtremes is what checks the query itself.
    scene.largestVolume = index.query(0, candles.size()).volume;
    scene.style = style;
    scene.colors = colorsOf(light);
    {
        QPainter painter(&image);
        ChartRaster raster;
        raster.begin(painter, size, scene.colors.base);
        raster.fillRect(scene.volume, scene.colors.volumeBackground);
        // One clip spans both areas, from y 19.25, a unit above the pane, down to the volume's
        // bottom at 278.25.
        raster.setClip(QRectF(scene.pane.left(), scene.pane.top() - 1, scene.pane.width(),
                              scene.volume.bottom() - scene.pane.top() + 1));
        if (inOrder)
            paintSeriesInOrder(raster, scene);
        else
            paintSeries(raster, scene, index);
    }
    Drawn drawn{image};
    const QRgb up = scene.colors.up.rgb();
    const QRgb down = scene.colors.down.rgb();
    for (int y = 0; y < image.height(); ++y) {
        for (int x = 0; x < image.width(); ++x) {
            const QRgb pixel = image.pixel(x, y);
            drawn.up += pixel == up;
            drawn.down += pixel == down;
        }
    }
    return drawn;
}

}  // namespace

class SeriesPaintTest : public QObject {
    Q_OBJECT

private slots:
    // Each column shows exactly what drawing every candle in order shows, however many
    // candles share it: the last candle over a pixel decides its colour.
    void denseColumnsMatchDrawingEveryCandle_data()
    {
        QTest::addColumn<double>("perColumn");
        QTest::addColumn<double>("ratio");
        QTest::addColumn<bool>("light");
        QTest::addColumn<int>("style");
        QTest::addColumn<double>("volatility");
        for (const bool light : {true, false}) {
            const char* theme = light ? "light" : "dark";
            // Candles per device pixel column: 0.5 spreads one candle over two columns, 500 packs
            // 80,500 into the 161 columns of the pane.
            for (const double perColumn : {0.5, 1.0, 3.0, 500.0}) {
                QTest::addRow("%s, %g a column", theme, perColumn)
                    << perColumn << 1.0 << light << int(SeriesStyle::Candles) << 0.004;
            }
        }
        QTest::newRow("wild prices, 3 a column") << 3.0 << 1.0 << true << int(SeriesStyle::Candles) << 0.2;
        QTest::newRow("ohlc, 3 a column") << 3.0 << 1.0 << true << int(SeriesStyle::Ohlc) << 0.01;
        QTest::newRow("ohlc, 500 a column") << 500.0 << 1.0 << false << int(SeriesStyle::Ohlc) << 0.004;
        QTest::newRow("close line, 500 a column") << 500.0 << 1.0 << true << int(SeriesStyle::Line) << 0.004;
        QTest::newRow("twice the pixels, 7 a column") << 7.0 << 2.0 << true << int(SeriesStyle::Candles) << 0.004;
        QTest::newRow("one and a half, 40 a column") << 40.0 << 1.5 << false << int(SeriesStyle::Ohlc) << 0.004;
        // Long enough to be painted in strips side by side, split at odd columns.
        QTest::newRow("one and a half, 900 a column") << 900.0 << 1.5 << true << int(SeriesStyle::Candles) << 0.004;
        QTest::newRow("twice the pixels, 300 a column") << 300.0 << 2.0 << false << int(SeriesStyle::Ohlc) << 0.004;
    }

    void denseColumnsMatchDrawingEveryCandle()
    {
        QFETCH(double, perColumn);
        QFETCH(double, ratio);
        QFETCH(bool, light);
        QFETCH(int, style);
        QFETCH(double, volatility);
        const double paneWidth = 161;
        // Scaling by the ratio keeps the density per device pixel: 40 a column at ratio 1.5 makes
        // 40 * 161 * 1.5 = 9660 candles.
        const QList<Candle> candles = walk(int(perColumn * paneWidth * ratio), volatility);
        const Drawn every = draw(candles, paneWidth, ratio, light, SeriesStyle(style), true);
        const Drawn fast = draw(candles, paneWidth, ratio, light, SeriesStyle(style), false);
        QCOMPARE(fast.image, every.image);
        // Both colours show, interleaved, so the order of the candles mattered.
        if (SeriesStyle(style) != SeriesStyle::Line) {
            QVERIFY(every.up > 50);
            QVERIFY(every.down > 50);
        }
    }

    // Every strip runs exactly once and all have run when the call returns, whether workers
    // take them or the calling thread does.
    void stripsRunOnceEach()
    {
        for (const int count : {0, 1, 3, 1000}) {
            std::vector<std::atomic<int>> runs(static_cast<size_t>(count));
            // Strips may run on several threads, so the counters are atomic. Each strip owns the
            // one at its index, which shows a skipped strip as well as a repeated one.
            forEachStrip(count, [&](int strip) { runs[size_t(strip)].fetch_add(1); });
            for (const std::atomic<int>& run : runs)
                QCOMPARE(run.load(), 1);
        }
    }

    void rangeExtremes()
    {
        QList<double> values;
        for (int i = 0; i < 1000; ++i)
            values.append(i % 97 == 0 ? kNaN : std::sin(i * 0.37) * (i % 11));
        const RangeExtremes extremes(values.size(), [&](qsizetype i) { return values[i]; });
        // The end of a range is left out. 97 to 98 holds only a gap, 500 to 500 nothing, 3 to 4
        // one value, and 64 to 128 sits on powers of two.
        for (const auto& [from, to] : {std::pair(0, 1000), std::pair(3, 4), std::pair(5, 700), std::pair(64, 128),
                                       std::pair(97, 98), std::pair(500, 500), std::pair(999, 1000)}) {
            // Starting with low above high means an empty or all-gap range stays that way, which
            // is what empty() is compared with below.
            double low = std::numeric_limits<double>::infinity();
            double high = -low;
            bool gap = false;
            for (int i = from; i < to; ++i) {
                gap = gap || !std::isfinite(values[i]);
                if (std::isfinite(values[i])) {
                    low = std::min(low, values[i]);
                    high = std::max(high, values[i]);
                }
            }
            const RangeExtremes::Span span = extremes.query(from, to);
            QCOMPARE(span.low, low);
            QCOMPARE(span.high, high);
            QCOMPARE(span.gap, gap);
            QCOMPARE(span.empty(), !(low <= high));
        }
    }

    // The combined summaries of the series pass answer every range as a walk over its candles.
    void seriesExtremes()
    {
        const QList<Candle> candles = walk(1000, 0.05);
        SeriesIndex index;
        // The index is filled with another series first, so anything the second assign() left
        // behind from it would show in the queries.
        index.assign(walk(77, 0.05));
        index.assign(candles);
        for (const auto& [from, to] : {std::pair(0, 1000), std::pair(3, 4), std::pair(5, 700), std::pair(64, 128),
                                       std::pair(13, 14), std::pair(500, 500), std::pair(999, 1000)}) {
            const double infinity = std::numeric_limits<double>::infinity();
            // Each field starts at the value that loses every comparison: minus infinity for the
            // maxima, plus infinity for the minima. The empty range 500 to 500 keeps them all, and
            // candle 13, which has no volume, keeps the last.
            SeriesIndex::Extremes expected{-infinity, infinity, infinity, infinity, -infinity};
            for (int i = from; i < to; ++i) {
                const Candle& c = candles[i];
                expected.high = std::max(expected.high, c.high);
                expected.lowestHigh = std::min(expected.lowestHigh, c.high);
                expected.low = std::min(expected.low, c.low);
                // The lowest body top in the range, not the highest.
                expected.bodyTop = std::min(expected.bodyTop, std::max(c.open, c.close));
                if (std::isfinite(c.volume))
                    expected.volume = std::max(expected.volume, c.volume);
            }
            const SeriesIndex::Extremes found = index.query(from, to);
            QCOMPARE(found.high, expected.high);
            QCOMPARE(found.lowestHigh, expected.lowestHigh);
            QCOMPARE(found.low, expected.low);
            QCOMPARE(found.bodyTop, expected.bodyTop);
            QCOMPARE(found.volume, expected.volume);
        }
    }

    // A dense line drawn from the summaries is the line drawn point by point, gaps included.
    void denseLinesMatchPointByPoint_data()
    {
        QTest::addColumn<int>("points");
        QTest::addColumn<double>("ratio");
        QTest::newRow("sparse") << 90 << 1.0;
        QTest::newRow("3 a column") << 600 << 1.0;
        QTest::newRow("300 a column") << 60000 << 1.0;
        QTest::newRow("twice the pixels") << 5000 << 2.0;
    }

    void denseLinesMatchPointByPoint()
    {
        QFETCH(int, points);
        QFETCH(double, ratio);
        QList<double> values;
        // Gaps sit at the first seven points and in a run after the first third: 201 to 211 with
        // 600 points. The row with 90 points has only the leading gap, as 90 / 50 is 1 and leaves
        // no index in between.
        for (int i = 0; i < points; ++i)
            values.append((i > points / 3 && i < points / 3 + points / 50) || i < 7 ? kNaN
                                                                                 : 50 + 30 * std::sin(i * 37.0 / points));
        const RangeExtremes extremes(values.size(), [&](qsizetype i) { return values[i]; });
        const QRectF rect(5.5, 3, 200, 100);
        const double slot = rect.width() / points;
        // Maps 10 to the bottom of the rectangle and 100 to its top; the curve runs between 20 and
        // 80, so it stays inside.
        const auto y = [&](double v) { return rect.top() + rect.height() - (v - 10) / 90 * rect.height(); };
        const auto render = [&](bool summaries) {
            QImage image(QSize(int(220 * ratio), int(110 * ratio)), QImage::Format_ARGB32_Premultiplied);
            image.setDevicePixelRatio(ratio);
            QPainter painter(&image);
            ChartRaster raster;
            raster.begin(painter, QSizeF(220, 110), Qt::white);
            {
                LinePainter line(raster, 1.25, QColor("#3981c6"), true, slot * ratio < 1);
                // The last argument is true when a slot is narrower than a device pixel: 600
                // points in 200 units give a third, while 90 points give 2.2 and false.
                if (summaries) {
                    line.addAll(extremes, 0, points, 0, slot, rect.left(), y);
                } else {
                    // A point sits in the middle of its slot, and addAll() has to place it there
                    // too. A NaN breaks the line instead of joining its neighbours.
                    for (int i = 0; i < points; ++i) {
                        if (std::isfinite(values[i]))
                            line.add((i + 0.5) * slot + rect.left(), y(values[i]));
                        else
                            line.gap();
                    }
                }
            }
            // The line's block has closed by now, so its destructor ran while the painter was
            // still active.
            painter.end();
            return image;
        };
        const QImage expected = render(false);
        QCOMPARE(render(true), expected);
        // Two blank images would match as well, so the line has to have left a fair amount of ink.
        int inked = 0;
        for (int x = 0; x < expected.width(); ++x) {
            for (int row = 0; row < expected.height(); ++row)
                inked += expected.pixel(x, row) != qRgb(255, 255, 255);
        }
        QVERIFY(inked > 150 * ratio);
    }
};

TOVRA_TEST(SeriesPaintTest)
#include "series_paint_test.moc"
