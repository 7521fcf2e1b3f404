#include "support/candles.h"
#include "support/test_registry.h"

#include "chart/chart.h"
#include "chart/cloud_geometry.h"

#include <QApplication>
#include <QFontMetricsF>
#include <QImage>
#include <QJsonObject>
#include <QKeyEvent>
#include <QMouseEvent>
#include <QPalette>
#include <QPainter>
#include <QPicture>
#include <QScreen>
#include <QSet>
#include <QSettings>
#include <QTest>
#include <QWheelEvent>

#include <cmath>
#include <limits>
#include <utility>

namespace {

const QColor kBase("#ffffff");
const QColor kText("#000000");
const QColor kMid("#a0a0a4");
const QColor kAxis("#61655d");
const QColor kGrid("#e7e8e2");
const QColor kUp("#087e67");
const QColor kDown("#b94755");
const QColor kVolumeBackground("#f7f8f4");

Candle marchCandle(int day, double open, double high, double low, double close, double volume)
{
    return dailyCandle(QDate(2024, 3, 1), day, open, high, low, close, volume);
}

// An up candle, a down candle, a doji and a candle without volume.
QList<Candle> candleKinds()
{
    return {marchCandle(0, 10, 13, 9, 12, 1000), marchCandle(1, 12, 12.5, 10, 10.5, 2000), marchCandle(2, 10.5, 11, 10.5, 10.5, 500),
            marchCandle(3, 10.5, 12, 10, 11.5, std::numeric_limits<double>::quiet_NaN())};
}

// A smooth series of rising and falling candles, one a day.
QList<Candle> smoothWave(int count)
{
    QList<Candle> candles;
    for (int i = 0; i < count; ++i) {
        const double close = 50 + 8 * std::sin(i * 0.05) + 2 * std::sin(i * 0.9);
        candles.append(marchCandle(i, close - 0.7, close + 1.2, close - 1.5, close, 1000 + (i * 37) % 900));
    }
    return candles;
}

void lightPalette(QWidget& widget)
{
    QPalette palette = widget.palette();
    for (QPalette::ColorGroup group : {QPalette::Active, QPalette::Inactive, QPalette::Disabled}) {
        palette.setColor(group, QPalette::Base, kBase);
        palette.setColor(group, QPalette::Text, kText);
        palette.setColor(group, QPalette::Mid, kMid);
        palette.setColor(group, QPalette::Window, kBase);
    }
    widget.setPalette(palette);
}

// Volume bars lie over their pane with the candle colour at alpha 142.
QColor volumeColor(const QColor& candle)
{
    const auto mix = [](int source, int destination) { return (source * 142 + destination * (255 - 142)) / 255.0; };
    return QColor(int(std::lround(mix(candle.red(), kVolumeBackground.red()))),
                  int(std::lround(mix(candle.green(), kVolumeBackground.green()))),
                  int(std::lround(mix(candle.blue(), kVolumeBackground.blue()))));
}

bool near(const QColor& a, const QColor& b, int tolerance = 2)
{
    return std::abs(a.red() - b.red()) <= tolerance && std::abs(a.green() - b.green()) <= tolerance
        && std::abs(a.blue() - b.blue()) <= tolerance;
}

QColor pixel(const QImage& image, double x, double y)
{
    return image.pixelColor(int(std::floor(x)), int(std::floor(y)));
}

// The device row whose centre lies in [y, y + 1): where a one pixel high rectangle at y lands.
int rowAt(double y)
{
    return int(std::ceil(y - 0.5));
}

int countNear(const QImage& image, const QRect& area, const QColor& color, int tolerance = 2)
{
    int count = 0;
    for (int y = area.top(); y <= area.bottom(); ++y) {
        for (int x = area.left(); x <= area.right(); ++x) {
            if (near(image.pixelColor(x, y), color, tolerance))
                ++count;
        }
    }
    return count;
}

struct Scene {
    QRectF pane;
    QRectF volume;
    std::pair<double, double> limits;
    ChartViewport view;

    double x(int index) const { return candleCentre(pane, view, index); }
    double y(double price) const { return valueY(pane, limits, price); }
};

Scene scene(const ChartWidget& chart)
{
    return {chart.priceArea(), chart.volumeArea(), chart.priceLimits(), chart.viewport()};
}

void hover(ChartWidget& chart, QPointF at)
{
    QMouseEvent move(QEvent::MouseMove, at, chart.mapToGlobal(at), Qt::NoButton, Qt::NoButton, Qt::NoModifier);
    QApplication::sendEvent(&chart, &move);
}

// A chart on screen showing the wave series, for checks of what pointer moves repaint.
[[nodiscard]] bool showWave(ChartWidget& chart, const QString& symbol)
{
    lightPalette(chart);
    chart.resize(640, 420);
    chart.setSeries(smoothWave(400), symbol);
    chart.show();
    return QTest::qWaitForWindowExposed(&chart);
}

// What the screen shows now, then what a whole fresh paint of the chart shows.
std::pair<QImage, QImage> shownAndFresh(ChartWidget& chart)
{
    const QImage shown = chart.screen()->grabWindow(chart.winId()).toImage().convertToFormat(QImage::Format_RGB32);
    chart.invalidatePicture();
    return {shown, chart.grab().toImage().convertToFormat(QImage::Format_RGB32)};
}

}  // namespace

class ChartPaintTest : public QObject {
    Q_OBJECT

private slots:
    void init() { QSettings().clear(); }

    void emptyChartShowsOnlyTheMessage()
    {
        ChartWidget chart;
        lightPalette(chart);
        chart.resize(500, 300);
        const QImage image = chart.grab().toImage();
        int message = 0;
        for (int y = 0; y < image.height(); ++y) {
            for (int x = 40; x < image.width() - 80; ++x) {  // away from the rail and the tools button
                const QColor c = image.pixelColor(x, y);
                if (c == kBase)
                    continue;
                // Text edges blend the axis colour into the base colour, nothing else.
                const double t = (255.0 - c.red()) / (255.0 - kAxis.red());
                QVERIFY2(std::abs(255 - t * (255 - kAxis.green()) - c.green()) < 4, qPrintable(c.name()));
                if (near(c, kAxis, 12))
                    ++message;
            }
        }
        QVERIFY(message > 10);
        QVERIFY(!near(pixel(image, 250, 20), kAxis, 60));
    }

    void candlesVolumeAndWicks()
    {
        ChartWidget chart;
        lightPalette(chart);
        chart.resize(600, 400);
        chart.setSeries(candleKinds(), "TEST");
        const Scene s = scene(chart);
        const QImage image = chart.grab().toImage();

        // Bodies in the candle colours.
        QCOMPARE(pixel(image, s.x(0), s.y(11)), kUp);
        QCOMPARE(pixel(image, s.x(0) + 8, s.y(11)), kUp);
        QCOMPARE(pixel(image, s.x(1), s.y(11.25)), kDown);
        // A body without height is one pixel high, in the up colour.
        QCOMPARE(image.pixelColor(int(std::floor(s.x(2))) + 6, rowAt(s.y(10.5))), kUp);
        QCOMPARE(image.pixelColor(int(std::floor(s.x(2))) + 6, rowAt(s.y(10.5)) - 2), kBase);
        // The wick above the body is thin.
        const int wick = int(std::ceil(s.x(0) - 1));
        QCOMPARE(image.pixelColor(wick, int(s.y(12.5))), kUp);
        QCOMPARE(image.pixelColor(wick + 3, int(s.y(12.5))), kBase);
        QVERIFY(image.pixelColor(wick, int(s.y(13)) - 3) != kUp);

        // The largest volume fills its pane; a candle without volume has no bar.
        QVERIFY(near(pixel(image, s.x(1) + 5, s.volume.bottom() - 2), volumeColor(kDown)));
        QVERIFY(near(pixel(image, s.x(1) + 5, s.volume.top() + 2), volumeColor(kDown)));
        QVERIFY(near(pixel(image, s.x(0) + 5, s.volume.bottom() - 2), volumeColor(kUp)));
        QCOMPARE(pixel(image, s.x(0) + 5, s.volume.top() + 3), kVolumeBackground);
        QCOMPARE(pixel(image, s.x(3) + 5, s.volume.bottom() - 2), kVolumeBackground);

        // Grid: a price line at the pane's top quarter, away from any candle.
        QCOMPARE(image.pixelColor(int(s.x(1) + 40), rowAt(s.pane.top() + s.pane.height() * 0.25 - 0.5)), kGrid);
    }

    // The volume scale under its title: the largest visible volume, or the no-volume dash.
    void volumeScaleText_data()
    {
        QTest::addColumn<double>("volume");
        QTest::newRow("traded") << 2500.0;
        QTest::newRow("no volume") << std::numeric_limits<double>::quiet_NaN();
    }

    void volumeScaleText()
    {
        QFETCH(double, volume);
        ChartWidget chart;
        lightPalette(chart);
        chart.resize(600, 400);
        QList<Candle> candles;
        for (int i = 0; i < 6; ++i)
            candles.append(marchCandle(i, 10, 12, 9, 11, volume));
        chart.setSeries(candles, "TEST");
        const double fh = QFontMetricsF(chart.font()).height();
        const QRectF pane = chart.priceArea();
        const QRectF volumePane = chart.volumeArea();
        QVERIFY(volumePane.height() >= 2 * fh + 2);
        const QImage image = chart.grab().toImage();
        const QRect scale(int(pane.right() + 5), int(volumePane.top() + fh + 4), 40, int(fh - 4));
        QVERIFY(scale.width() * scale.height() - countNear(image, scale, kBase, 0) > 3);
    }

    void closeLineStyleKeepsVolume()
    {
        ChartWidget chart;
        lightPalette(chart);
        chart.resize(600, 400);
        chart.setSeries(candleKinds(), "TEST");
        chart.setDisplayStyle("line");
        const Scene s = scene(chart);
        const QImage image = chart.grab().toImage();
        QCOMPARE(pixel(image, s.x(0) + 8, s.y(11.4)), kBase);
        QVERIFY(near(pixel(image, s.x(1) + 5, s.volume.bottom() - 2), volumeColor(kDown)));
        QCOMPARE(pixel(image, s.x(0), s.y(12)), QColor("#3981c6"));
    }

    void ohlcBarsHaveTicks()
    {
        ChartWidget chart;
        lightPalette(chart);
        chart.resize(600, 400);
        chart.setSeries(candleKinds(), "TEST");
        chart.setDisplayStyle("ohlc");
        const Scene s = scene(chart);
        const QImage image = chart.grab().toImage();
        QCOMPARE(image.pixelColor(int(s.x(0) - 5), rowAt(s.y(10) - 0.5)), kUp);   // open, to the left
        QCOMPARE(image.pixelColor(int(s.x(0) + 5), rowAt(s.y(12) - 0.5)), kUp);   // close, to the right
        QCOMPARE(image.pixelColor(int(s.x(0) + 5), rowAt(s.y(10) - 0.5)), kBase);
        QCOMPARE(pixel(image, s.x(0) + 8, s.y(11.4)), kBase);
    }

    void crosshairFollowsThePointer()
    {
        ChartWidget chart;
        lightPalette(chart);
        chart.resize(600, 400);
        chart.setSeries(candleKinds(), "TEST");
        Scene s = scene(chart);
        const QPointF pointer(s.x(1) + 4, s.pane.top() + 6);
        hover(chart, pointer);
        QCOMPARE(chart.hoveredIndex(), 1);
        s = scene(chart);
        const QImage image = chart.grab().toImage();

        // The dashed line stands at the hovered candle's centre, above its wick.
        const int column = int(std::floor(s.x(1)));
        const QRect above(column - 1, int(s.pane.top() + 10), 3, int(s.y(12.5) - s.pane.top() - 14));
        QVERIFY(countNear(image, above, kAxis, 0) >= above.height() / 4);
        // The dotted price line runs through the pointer's height.
        const QRect across(int(s.x(2)), int(pointer.y()) - 1, 40, 3);
        QVERIFY(countNear(image, across, kAxis, 0) >= 10);
        // The price label sits in the axis column, filled with the text colour.
        QCOMPARE(pixel(image, s.pane.right() + 3, pointer.y()), kText);
        // Without a pointer no dashed line is drawn there.
        hover(chart, QPointF(-1, -1));
        QEvent leave(QEvent::Leave);
        QApplication::sendEvent(&chart, &leave);
        const QImage calm = chart.grab().toImage();
        QCOMPARE(countNear(calm, above, kAxis, 0), 0);
    }

    // Drawn straight into an image or through a surface copied onto a recorded picture, the
    // panes come out the same.
    void renderingPathsAgree()
    {
        ChartWidget chart;
        lightPalette(chart);
        chart.resize(640, 420);
        QList<Candle> candles;
        for (int i = 0; i < 900; ++i) {
            const double close = 50 + 8 * std::sin(i * 0.05) + 2 * std::sin(i * 0.9);
            candles.append(marchCandle(i, close - 0.7, close + 1.2, close - 1.5, close, 1000 + (i * 37) % 900));
        }
        chart.setSeries(candles, "PATHS");
        chart.changeStudy("sma", true);
        chart.changeStudy("macd", true);
        hover(chart, chart.priceArea().center());

        QImage direct(chart.size(), QImage::Format_ARGB32_Premultiplied);
        direct.fill(Qt::red);
        chart.render(&direct);
        QPicture picture;
        chart.render(&picture);
        QImage replayed(chart.size(), QImage::Format_ARGB32_Premultiplied);
        replayed.fill(Qt::red);
        QPainter player(&replayed);
        player.drawPicture(0, 0, picture);
        player.end();
        // Texts may be laid out for the picture's own resolution; the panes below the legend row
        // hold no text.
        const QRectF pane = chart.priceArea();
        const QRect panes = QRectF(pane.left(), pane.top() + 14, pane.width(), chart.volumeArea().bottom() - pane.top() - 14)
                                .toRect();
        QCOMPARE(direct.copy(panes), replayed.copy(panes));
        QVERIFY(countNear(direct, panes, kUp, 0) > 100);

        // A render at an offset into a larger image lands at that offset.
        QImage larger(chart.width() + 30, chart.height() + 20, QImage::Format_ARGB32_Premultiplied);
        larger.fill(Qt::red);
        chart.render(&larger, QPoint(30, 20));
        QCOMPARE(larger.copy(30, 20, chart.width(), chart.height()), direct);
        QCOMPARE(larger.pixelColor(10, 10), QColor(Qt::red));
    }

    // The finished picture is kept: pointer moves draw no new one, and the crosshair layer
    // over the kept picture shows what a fresh paint shows.
    void pointerMovesKeepThePicture()
    {
        ChartWidget chart;
        lightPalette(chart);
        chart.resize(640, 420);
        chart.setSeries(smoothWave(900), "KEEP");
        chart.changeStudy("sma", true);
        const QPointF centre = chart.priceArea().center();
        hover(chart, centre);
        const QImage first = chart.grab().toImage();
        const qint64 renders = chart.pictureRenders();
        hover(chart, centre + QPointF(60, 40));
        const QImage moved = chart.grab().toImage();
        hover(chart, centre);
        QCOMPARE(chart.grab().toImage(), first);
        QVERIFY(moved != first);
        QCOMPARE(chart.pictureRenders(), renders);
        chart.invalidatePicture();
        QCOMPARE(chart.grab().toImage(), first);
        QCOMPARE(chart.pictureRenders(), renders + 1);
    }

    // The kept picture copied onto the device shows what the scene painted straight onto it
    // shows, in either pixel format, at two device pixel ratios and at an offset.
    void keptPictureMatchesPaintingStraight_data()
    {
        QTest::addColumn<QImage::Format>("format");
        QTest::addColumn<double>("ratio");
        QTest::addColumn<QPoint>("offset");
        QTest::newRow("premultiplied") << QImage::Format_ARGB32_Premultiplied << 1.0 << QPoint();
        QTest::newRow("opaque") << QImage::Format_RGB32 << 1.0 << QPoint();
        QTest::newRow("ratio 2") << QImage::Format_ARGB32_Premultiplied << 2.0 << QPoint();
        QTest::newRow("offset") << QImage::Format_RGB32 << 1.0 << QPoint(17, 9);
    }

    void keptPictureMatchesPaintingStraight()
    {
        QFETCH(QImage::Format, format);
        QFETCH(double, ratio);
        QFETCH(QPoint, offset);
        ChartWidget chart;
        lightPalette(chart);
        chart.resize(640, 420);
        chart.setSeries(smoothWave(900), "STRAIGHT");
        chart.changeStudy("bollinger", true);
        chart.changeStudy("macd", true);
        hover(chart, chart.priceArea().center() + QPointF(33, -20));
        const auto render = [&] {
            QImage image((chart.size() + QSize(offset.x(), offset.y())) * ratio, format);
            image.setDevicePixelRatio(ratio);
            image.fill(Qt::red);
            chart.render(&image, offset);
            return image;
        };
        const QImage kept = render();
        chart.setPictureKept(false);
        const QImage straight = render();
        QCOMPARE(kept, straight);
        chart.setPictureKept(true);
        QCOMPARE(render(), straight);
    }

    // A series handed over stays shared with its owner through painting, studies and pointer
    // moves: a million candles are not copied behind the owner's back.
    void paintingKeepsTheSeriesShared()
    {
        const QList<Candle> candles = smoothWave(900);
        ChartWidget chart;
        chart.resize(640, 420);
        chart.setSeries(candles, "SHARE");
        chart.changeStudy("bollinger", true);
        hover(chart, chart.priceArea().center());
        chart.grab();
        QCOMPARE(chart.series().constData(), candles.constData());
    }

    // A long series has its summaries built by workers beside the studies: the limits they
    // give are those of every visible candle and overlay value, after each new series and zoom.
    void longSeriesSummariesFollowTheirValues()
    {
        QJsonObject settings = ChartStudies::defaults();
        ChartWidget chart;
        chart.resize(640, 420);
        for (const double drift : {0.0004, -0.0007}) {
            QList<Candle> candles;
            for (int i = 0; i < 70000; ++i) {
                const double close = 50 + drift * i + 3 * std::sin(i * 0.9);
                candles.append(marchCandle(i, close - 0.7, close + 1.2, close - 1.5, close, 1000 + (i * 37) % 900));
            }
            chart.setSeries(candles, "LONG");
            chart.waitForSeries();
            for (const QString study : {"sma", "bollinger"}) {
                chart.changeStudy(study, true);
                ChartStudies::update(settings, study, true);
            }
            const QList<ChartStudies::Line> lines = ChartStudies::compute(candles, settings);
            // The lines show, their columns found by the workers along with the series.
            QImage image(chart.size(), QImage::Format_ARGB32_Premultiplied);
            chart.render(&image);
            QSet<QRgb> colours;
            for (const ChartStudies::Line& line : lines)
                colours.insert(line.color.rgb());
            int inked = 0;
            for (const QRgb colour : colours)
                inked += countNear(image, chart.priceArea().toRect(), QColor(colour), 0);
            QVERIFY(inked > 2000);
            for (const int visible : {70000, 9000, 300}) {
                chart.zoom(visible, 0.3);
                QCOMPARE(chart.priceLimits(), priceLimits(candles, chart.viewport(), lines));
            }
        }
    }

    // On screen a pointer move repaints only the crosshair layer's old and new places, the
    // axis labels and the legend; what shows then is what a whole fresh paint shows.
    void partialRepaintsAddUpToAFreshPaint()
    {
        ChartWidget chart;
        QVERIFY(showWave(chart, "SCREEN"));
        const QRectF pane = chart.priceArea();
        int paints = 0;
        for (const QPointF& at : {pane.center(), pane.topLeft() + QPointF(30, 20), QPointF(pane.right() - 5, chart.volumeArea().center().y()),
                                  QPointF(-1, -1), pane.center() + QPointF(-90, 70)}) {
            hover(chart, at);
            QCoreApplication::processEvents();
            ++paints;
        }
        const qint64 renders = chart.pictureRenders();
        const auto [shown, fresh] = shownAndFresh(chart);
        QCOMPARE(shown.size(), fresh.size());
        QCOMPARE(shown, fresh);
        QCOMPARE(renders, 1);
    }

    // A drag pans the view at every move: those frames are painted straight and nothing is
    // kept, and what shows is what a whole fresh paint shows. Once the button is released the
    // picture is kept again, and a pointer move draws no new one.
    void draggedFramesArePaintedStraight()
    {
        ChartWidget chart;
        QVERIFY(showWave(chart, "DRAG"));
        chart.zoom(150, 0.5);
        const QPointF start = chart.priceArea().center();
        const auto send = [&chart](QEvent::Type type, QPointF at) {
            QMouseEvent event(type, at, chart.mapToGlobal(at), type == QEvent::MouseMove ? Qt::NoButton : Qt::LeftButton,
                              type == QEvent::MouseButtonRelease ? Qt::NoButton : Qt::LeftButton, Qt::NoModifier);
            QApplication::sendEvent(&chart, &event);
            QCoreApplication::processEvents();
        };
        send(QEvent::MouseButtonPress, start);
        const int first = chart.viewport().firstIndex;
        for (const double dx : {-40.0, -90.0, 30.0}) {
            send(QEvent::MouseMove, start + QPointF(dx, 7));
            const QImage shown = chart.screen()->grabWindow(chart.winId()).toImage().convertToFormat(QImage::Format_RGB32);
            const qint64 renders = chart.pictureRenders();
            send(QEvent::MouseButtonRelease, start + QPointF(dx, 7));
            QVERIFY(chart.viewport().firstIndex != first);
            QCOMPARE(shown, chart.grab().toImage().convertToFormat(QImage::Format_RGB32));
            QCOMPARE(chart.pictureRenders(), renders + 1);
            hover(chart, start + QPointF(dx + 20, -30));
            QCoreApplication::processEvents();
            QCOMPARE(chart.pictureRenders(), renders + 1);
            send(QEvent::MouseButtonPress, start);
        }
        send(QEvent::MouseButtonRelease, start);
    }

    // A held arrow key, the wheel and a touchpad scroll step the view frame after frame: like
    // a drag, nothing is kept while the steps come. Once they stop (the key is released, the
    // wheel pauses, the scroll ends) the picture is drawn once, and pointer moves then draw
    // nothing afresh and show what a whole fresh paint shows.
    void steppedFramesArePaintedStraight_data()
    {
        QTest::addColumn<QString>("input");
        QTest::newRow("held key") << QStringLiteral("key");
        QTest::newRow("wheel") << QStringLiteral("wheel");
        QTest::newRow("touchpad") << QStringLiteral("touchpad");
    }

    void steppedFramesArePaintedStraight()
    {
        QFETCH(QString, input);
        ChartWidget chart;
        QVERIFY(showWave(chart, "STEPS"));
        chart.zoom(150, 0.5);
        const QPointF at = chart.priceArea().center();
        const auto key = [&chart](QEvent::Type type, Qt::Key which, bool repeat) {
            QKeyEvent event(type, which, Qt::NoModifier, QString(), repeat);
            QApplication::sendEvent(&chart, &event);
        };
        const auto scroll = [&chart, at](QPoint pixel, QPoint angle, Qt::ScrollPhase phase) {
            QWheelEvent event(at, chart.mapToGlobal(at), pixel, angle, Qt::NoButton, Qt::NoModifier, phase, false);
            QApplication::sendEvent(&chart, &event);
        };
        hover(chart, at);
        QCoreApplication::processEvents();
        if (input == "key") {
            // A single press is a step of its own: the picture is kept.
            key(QEvent::KeyPress, Qt::Key_Right, false);
            QCoreApplication::processEvents();
            const qint64 renders = chart.pictureRenders();
            hover(chart, at + QPointF(-20, 10));
            QCoreApplication::processEvents();
            QCOMPARE(chart.pictureRenders(), renders);
        } else if (input == "touchpad") {
            scroll({}, {}, Qt::ScrollBegin);
        }
        for (int i = 0; i < 3; ++i) {
            const ChartViewport before = chart.viewport();
            if (input == "key") {
                key(QEvent::KeyRelease, i % 2 ? Qt::Key_Left : Qt::Key_Right, true);
                key(QEvent::KeyPress, i % 2 ? Qt::Key_Left : Qt::Key_Right, true);
            } else if (input == "wheel") {
                scroll({}, {0, i % 2 ? -120 : 120}, Qt::NoScrollPhase);
            } else {
                scroll({0, i % 2 ? -65 : 65}, {0, i % 2 ? -120 : 120}, Qt::ScrollUpdate);
            }
            QCoreApplication::processEvents();
            QVERIFY(chart.viewport().firstIndex != before.firstIndex || chart.viewport().visibleCount != before.visibleCount);
            const qint64 renders = chart.pictureRenders();
            hover(chart, at + QPointF(15 * i, 5 * i));
            QCoreApplication::processEvents();
            QCOMPARE(chart.pictureRenders(), renders + 1);
        }
        const QImage shown = chart.screen()->grabWindow(chart.winId()).toImage().convertToFormat(QImage::Format_RGB32);
        const qint64 renders = chart.pictureRenders();
        if (input == "key") {
            key(QEvent::KeyRelease, Qt::Key_Left, false);
            QCOMPARE(chart.pictureRenders(), renders + 1);
        } else if (input == "wheel") {
            QTRY_COMPARE(chart.pictureRenders(), renders + 1);
        } else {
            scroll({}, {}, Qt::ScrollEnd);
            QCOMPARE(chart.pictureRenders(), renders + 1);
        }
        QCoreApplication::processEvents();
        QCOMPARE(chart.screen()->grabWindow(chart.winId()).toImage().convertToFormat(QImage::Format_RGB32), shown);
        for (const QPointF& to : {at + QPointF(-70, 30), QPointF(at.x() + 40, chart.volumeArea().center().y())}) {
            hover(chart, to);
            QCoreApplication::processEvents();
        }
        QCOMPARE(chart.pictureRenders(), renders + 1);
        const auto [after, fresh] = shownAndFresh(chart);
        QCOMPARE(after, fresh);

        // At the end of the series a held key's repeats leave the view as it is, and the
        // picture stays in use.
        if (input == "key") {
            chart.moveRange(int(chart.series().size()));
            QCoreApplication::processEvents();
            const qint64 atEnd = chart.pictureRenders();
            key(QEvent::KeyPress, Qt::Key_Right, true);
            QCoreApplication::processEvents();
            hover(chart, at);
            QCoreApplication::processEvents();
            key(QEvent::KeyRelease, Qt::Key_Right, false);
            QCOMPARE(chart.pictureRenders(), atEnd);
        }
    }

    // Sweeping the pointer down the price scale hides the scale's labels under the layer's own
    // label one after another and shows them again: after every step the screen is what a
    // whole fresh paint shows, with no label left out or left behind.
    void sweptPriceLabelsComeBack()
    {
        ChartWidget chart;
        QVERIFY(showWave(chart, "SWEEP"));
        const QRectF pane = chart.priceArea();
        constexpr int kSteps = 64;
        for (int step = 0; step <= kSteps; ++step) {
            hover(chart, QPointF(pane.center().x(), pane.top() + 1 + step * (pane.height() - 2) / kSteps));
            QCoreApplication::processEvents();
            const auto [shown, fresh] = shownAndFresh(chart);
            QVERIFY2(shown == fresh, qPrintable(QStringLiteral("step %1").arg(step)));
        }
    }

    // Each change of what the picture shows draws it afresh, once.
    void pictureIsDrawnAfreshOnEachChange_data()
    {
        QTest::addColumn<QString>("change");
        for (const char* change : {"series", "zoom", "pan", "study", "theme", "resize", "device pixel ratio", "style",
                                   "drawings", "font"})
            QTest::newRow(change) << QString::fromLatin1(change);
    }

    void pictureIsDrawnAfreshOnEachChange()
    {
        QFETCH(QString, change);
        ChartWidget chart;
        lightPalette(chart);
        chart.resize(640, 420);
        chart.setSeries(smoothWave(300), "CHANGE");
        chart.zoom(200, 0.5);
        const auto render = [&chart](double ratio) {
            QImage image(chart.size() * ratio, QImage::Format_ARGB32_Premultiplied);
            image.setDevicePixelRatio(ratio);
            chart.render(&image);
            return image;
        };
        const QImage before = render(1);
        const qint64 renders = chart.pictureRenders();
        double ratio = 1;
        if (change == "series") {
            chart.setSeries(smoothWave(250), "CHANGE");
        } else if (change == "zoom") {
            chart.zoom(100, 0.5);
        } else if (change == "pan") {
            chart.panPixels(150);
        } else if (change == "study") {
            chart.changeStudy("ema", true);
        } else if (change == "theme") {
            QPalette dark = chart.palette();
            dark.setColor(QPalette::Base, QColor("#1b1d1f"));
            dark.setColor(QPalette::Text, QColor("#e8e8e8"));
            chart.setPalette(dark);
        } else if (change == "resize") {
            chart.resize(600, 420);
        } else if (change == "device pixel ratio") {
            ratio = 2;
        } else if (change == "style") {
            chart.setDisplayStyle("ohlc");
        } else if (change == "drawings") {
            chart.setDrawingVisibility(false);
        } else if (change == "font") {
            QFont larger = chart.font();
            larger.setPixelSize(19);
            chart.setFont(larger);
        }
        const QImage after = render(ratio);
        QCOMPARE(chart.pictureRenders(), renders + 1);
        if (change != "drawings" && change != "device pixel ratio")
            QVERIFY(after != before);
        if (change == "device pixel ratio")
            QCOMPARE(after.size(), before.size() * 2);
        render(ratio);
        QCOMPARE(chart.pictureRenders(), renders + 1);
    }

    // The top and bottom price labels stay within the pane's height: above it lie the legend
    // row and the tools button, below it the volume pane's title.
    void priceLabelsStayBesideThePane()
    {
        ChartWidget chart;
        lightPalette(chart);
        chart.resize(640, 420);
        chart.setSeries(smoothWave(120), "LABELS");
        const QRectF pane = chart.priceArea();
        const QImage image = chart.grab().toImage();
        const int column = int(pane.right() + 5);
        const QRect above(column, 0, int(chart.width() - column - 1), int(pane.top()));
        const QRect beside(column, int(pane.top()), int(chart.width() - column - 1), int(pane.height()));
        QCOMPARE(countNear(image, above, kAxis, 0), 0);
        QVERIFY(countNear(image, beside.adjusted(0, 0, 0, -int(pane.height() * 0.85)), kAxis, 0) > 3);
    }

    void studyPanes()
    {
        ChartWidget chart;
        lightPalette(chart);
        chart.resize(700, 520);
        QList<Candle> candles;
        for (int i = 0; i < 80; ++i) {
            const double close = 50 + 8 * std::sin(i * 0.2);
            candles.append(marchCandle(i, close - 0.5, close + 1, close - 1, close, 1000));
        }
        chart.setSeries(candles, "PANES");
        QVERIFY(chart.oscillators().isEmpty());
        const QRectF withoutPanes = chart.priceArea();
        QVERIFY(chart.changeStudy("sma", true));
        QVERIFY(chart.oscillators().isEmpty());
        QCOMPARE(chart.priceArea(), withoutPanes);
        QVERIFY(chart.changeStudy("rsi", true));
        QVERIFY(chart.changeStudy("macd", true));
        QCOMPARE(chart.oscillators(), (QStringList{"macd", "rsi"}));
        QVERIFY(chart.priceArea().height() < withoutPanes.height());

        const QImage image = chart.grab().toImage();
        const QRectF volume = chart.volumeArea();
        const double h = chart.oscillatorHeight();
        const QRectF rsiPane(volume.left(), volume.bottom() + h + 1, volume.width(), h - 1);
        // Separator lines in the palette's mid colour across the top of each pane.
        for (int i = 0; i < 2; ++i) {
            const int y = int(std::floor(volume.bottom() + i * h + 1));
            QVERIFY(countNear(image, QRect(int(volume.center().x()), y - 1, 60, 3), kMid, 0) >= 50);
        }
        // The RSI line runs inside its own pane in its colour, nowhere above it.
        const QColor rsi("#9271cf");
        QVERIFY(countNear(image, rsiPane.toRect().adjusted(0, 14, 0, 0), rsi, 6) > 100);
        QCOMPARE(countNear(image, QRectF(volume.left(), volume.top(), volume.width(), volume.height()).toRect(), rsi, 6),
                 0);
        // The first SMA line is drawn over the price pane.
        QVERIFY(countNear(image, chart.priceArea().toRect().adjusted(0, 14, 0, 0), QColor("#368fc6"), 6) > 100);
    }
};

TOVRA_TEST(ChartPaintTest)
#include "chart_paint_test.moc"
