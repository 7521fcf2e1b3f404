/*
 * Sends real Qt events to the globe and the pulse plot and renders the plot and the volume bars to
 * images, then checks state, callbacks and pixels. The helpers deliver events directly with
 * sendEvent, so handlers have finished when a helper returns and no visible window is needed. For
 * the globe, tests set yaw, pitch or region, find a region's place through project and record what
 * regionChosen reports. The globe does not change its own region, so key tests set it by hand
 * between steps.
 */
#include "support/test_registry.h"

#include "terminal/overview/home_tables.h"
#include "terminal/overview/market_globe.h"
#include "terminal/overview/pulse_layout.h"
#include "terminal/overview/pulse_plot.h"
#include "terminal/overview/volume_bars.h"

#include <QApplication>
#include <QKeyEvent>
#include <QMouseEvent>
#include <QTest>
#include <QWheelEvent>

#include <cmath>

namespace {

// A move names no button as its cause, while press and release name the left one. The held
// argument is the state after the event, which is why a release passes no button.
void mouse(QWidget* widget, QEvent::Type type, QPointF at, Qt::MouseButtons held)
{
    QMouseEvent event(type, at, widget->mapToGlobal(at), type == QEvent::MouseMove ? Qt::NoButton : Qt::LeftButton,
                      held, Qt::NoModifier);
    QApplication::sendEvent(widget, &event);
}

// Press, optional moves, release: what a user's click or drag delivers.
void drag(QWidget* widget, QPointF from, QPointF to, int steps)
{
    mouse(widget, QEvent::MouseButtonPress, from, Qt::LeftButton);
    // The last step lands exactly on the target. With steps 0 the loop is skipped, which leaves a
    // plain click and no division by zero.
    for (int i = 1; i <= steps; ++i)
        mouse(widget, QEvent::MouseMove, from + (to - from) * i / steps, Qt::LeftButton);
    mouse(widget, QEvent::MouseButtonRelease, to, Qt::NoButton);
}

bool wheel(QWidget* widget, QPoint pixels, QPoint angle, Qt::KeyboardModifiers modifiers)
{
    const QPointF at(widget->width() / 2.0, widget->height() / 2.0);
    QWheelEvent event(at, widget->mapToGlobal(at), pixels, angle, Qt::NoButton, modifiers, Qt::NoScrollPhase, false);
    // Events are created as accepted. Clearing the flag first means that a true result comes from
    // the handling and not from the starting state.
    event.setAccepted(false);
    QApplication::sendEvent(widget, &event);
    return event.isAccepted();
}

void key(QWidget* widget, int code)
{
    QKeyEvent event(QEvent::KeyPress, code, Qt::NoModifier);
    QApplication::sendEvent(widget, &event);
}

// Gives the region's place on the widget for the current yaw and pitch, so it must be asked again
// after either changes.
QPointF node(const MarketGlobe& globe, int region, double* depth = nullptr)
{
    double d = 0;
    const HomeRegion& row = homeRegions().at(region);
    const QPointF at = globe.project(row.longitude, row.latitude, d);
    if (depth)
        *depth = d;
    return at;
}

// The count tells a repeated report from a single one, and a region of −1 means that nothing was
// reported.
struct Choice {
    int region = -1;
    bool open = false;
    int calls = 0;
};

void record(MarketGlobe& globe, Choice& choice)
{
    // Choice is captured by reference and must outlive the last event sent to the globe. The old
    // count is read before the assignment replaces it.
    globe.regionChosen = [&choice](int region, bool open) {
        choice = {region, open, choice.calls + 1};
    };
}

}  // namespace

class HomeWidgetsTest : public QObject {
    Q_OBJECT

private slots:
    void globeLand()
    {
        MarketGlobe globe;
        const QList<QPointF>& land = globe.landPoints();
        QVERIFY(land.size() > 1500);
        QCOMPARE(land.first(), QPointF(-72, -53));
        for (const QPointF& dot : land) {
            // Longitudes run in steps of 3 degrees and stop at 177, because 180 would repeat the
            // meridian of −180.
            QVERIFY(int(dot.x()) % 3 == 0 && dot.x() >= -180 && dot.x() <= 177);
            QVERIFY(dot.y() >= -53 && dot.y() <= 82);
        }
        QCOMPARE(globe.objectName(), QStringLiteral("turnoverGlobe"));
        QCOMPARE(globe.accessibleName(), QStringLiteral("Tovra market globe"));
    }

    // A drag turns by 0.55 degrees a pixel; the tilt stops at 72 either way.
    void globeDrag()
    {
        MarketGlobe globe;
        globe.resize(560, 320);
        drag(&globe, QPointF(100, 100), QPointF(200, 100), 4);
        // 100 pixels × 0.55 is 55 degrees, and dragging to the right lowers the yaw from 107 to
        // 52.
        QCOMPARE(globe.yaw, 107.0 - 55);
        QCOMPARE(globe.pitch, 22.0);
        QVERIFY(globe.cache.isNull());
        // 890 pixels would tilt by almost 490 degrees, far beyond the limit, so this tests the
        // stop and not the rate.
        drag(&globe, QPointF(100, 10), QPointF(100, 900), 3);
        QCOMPARE(globe.pitch, 72.0);
        drag(&globe, QPointF(100, 900), QPointF(100, -900), 3);
        QCOMPARE(globe.pitch, -72.0);
        // Without a held button a move does nothing.
        mouse(&globe, QEvent::MouseMove, QPointF(300, 300), Qt::NoButton);
        QCOMPARE(globe.yaw, 52.0);
    }

    void globeClick_data()
    {
        QTest::addColumn<double>("distance");
        QTest::addColumn<bool>("selects");
        // The two rows lie on either side of the limit that separates a click from a rotation.
        QTest::newRow("4 pixels: a click") << 4.0 << true;
        QTest::newRow("6 pixels: a rotation") << 6.0 << false;
    }

    void globeClick()
    {
        QFETCH(double, distance);
        QFETCH(bool, selects);
        MarketGlobe globe;
        globe.resize(560, 320);
        // Turns region 4 towards the viewer, so that its node lies on the visible side and can be
        // hit.
        globe.yaw = 139.7 - 14;
        globe.pitch = 0.65 * 35.7;
        Choice choice;
        record(globe, choice);
        const QPointF japan = node(globe, 4);
        mouse(&globe, QEvent::MouseButtonPress, japan, Qt::LeftButton);
        // No move is sent in between: the distance from press to release alone must decide.
        mouse(&globe, QEvent::MouseButtonRelease, japan + QPointF(0, distance), Qt::NoButton);
        QCOMPARE(choice.calls, selects ? 1 : 0);
        if (selects) {
            QCOMPARE(choice.region, 4);
            QVERIFY(!choice.open);
        }
        // The globe leaves its region to the page.
        QCOMPARE(globe.region, 1);
    }

    void globeHit()
    {
        MarketGlobe globe;
        globe.resize(400, 300);
        globe.yaw = 118;
        globe.pitch = 20;
        Choice choice;
        record(globe, choice);
        // A point 10 pixels from Hong Kong and 12 from Taiwan chooses Hong Kong.
        const QPointF hk = node(globe, 2);
        const QPointF tw = node(globe, 7);
        const double d = std::hypot(tw.x() - hk.x(), tw.y() - hk.y());
        // A triangle with sides 10, 12 and d exists only for d between 2 and 22; beyond that the
        // square root below would have no real result.
        QVERIFY2(d > 2 && d < 22, qPrintable(QString::number(d)));
        // Finds where a circle of 10 around one node meets a circle of 12 around the other. The
        // value a is the distance along the joining line and h the distance to its side. For d =
        // 10, a is (100 − 144 + 100) / 20 = 2.8 and h is about 9.6.
        const double a = (100 - 144 + d * d) / (2 * d);
        const double h = std::sqrt(100 - a * a);
        const QPointF unit = (tw - hk) / d;
        const QPointF at = hk + unit * a + QPointF(-unit.y(), unit.x()) * h;
        // Both nodes are within reach, so the nearer one must win whatever the order of the
        // regions.
        QCOMPARE(globe.regionAt(at), 2);
        mouse(&globe, QEvent::MouseButtonDblClick, at, Qt::LeftButton);
        QCOMPARE(choice.region, 2);
        QVERIFY(choice.open);

        // Turned away, Mainland China sits behind the globe: never chosen, even right under
        // the pointer.
        globe.yaw = 121.5 - 180;
        globe.pitch = 0;
        double depth = 0;
        const QPointF hidden = node(globe, 1, &depth);
        QVERIFY(depth <= 0.04);
        // Clears the count too, so the final 0 covers both the click and the double click.
        choice = {};
        QCOMPARE(globe.regionAt(hidden), -1);
        drag(&globe, hidden, hidden, 0);
        mouse(&globe, QEvent::MouseButtonDblClick, hidden, Qt::LeftButton);
        QCOMPARE(choice.calls, 0);
    }

    void globeKeysAndWheel()
    {
        MarketGlobe globe;
        globe.resize(560, 320);
        // Without a callback, keys are left to the default handling.
        key(&globe, Qt::Key_Left);
        Choice choice;
        record(globe, choice);
        // Left from the first region wraps to the last, index 8, and Right from there wraps back
        // to 0.
        globe.region = 0;
        key(&globe, Qt::Key_Left);
        QCOMPARE(choice.region, 8);
        globe.region = 8;
        key(&globe, Qt::Key_Right);
        QCOMPARE(choice.region, 0);
        // Return opens the globe's own region, still 8, and not the 0 that Right has just
        // reported.
        key(&globe, Qt::Key_Return);
        QCOMPARE(choice.region, 8);
        QVERIFY(choice.open);
        QCOMPARE(choice.calls, 3);

        // A vertical swipe scrolls the page; with Shift it tilts the globe.
        QVERIFY(!wheel(&globe, QPoint(0, 20), QPoint(0, 120), Qt::NoModifier));
        QCOMPARE(globe.pitch, 22.0);
        // A mostly horizontal swipe is taken without Shift and turns both ways: 20 × 0.45 = 9
        // degrees of yaw and 10 × 0.35 = 3.5 of pitch.
        QVERIFY(wheel(&globe, QPoint(20, 10), QPoint(), Qt::NoModifier));
        QCOMPARE(globe.yaw, 107.0 - 9);
        QCOMPARE(globe.pitch, 22.0 + 3.5);
        QVERIFY(wheel(&globe, QPoint(0, 20), QPoint(), Qt::ShiftModifier));
        QCOMPARE(globe.pitch, 22.0 + 3.5 + 7);
        // Without pixel deltas the angle is divided by 5: −120 becomes −24 pixels, and 24 × 0.35 =
        // 8.4.
        QVERIFY(wheel(&globe, QPoint(), QPoint(0, -120), Qt::ShiftModifier));
        QCOMPARE(globe.pitch, 22.0 + 3.5 + 7 - 8.4);
        // 52 / 5 is cut to 10 whole pixels, hence 0.45 × 10.
        QVERIFY(wheel(&globe, QPoint(), QPoint(52, 0), Qt::ShiftModifier));
        QCOMPARE(globe.yaw, 107.0 - 9 - 0.45 * 10);
        // An angle of 2 comes to no whole pixel, so nothing turns and the event is left for
        // others.
        QVERIFY(!wheel(&globe, QPoint(), QPoint(2, 2), Qt::ShiftModifier));
    }

    void globeNodesAndCache()
    {
        const QHash<QString, double> multiples{{"EWY", 4}, {"ASHR", 16}, {"EWH", -1}};
        // The radius does not grow in proportion: a multiple four times as large adds just 3. A
        // negative multiple and a missing one both give the smallest radius, 3, so the node
        // remains visible.
        QCOMPARE(MarketGlobe::nodeRadius(multiples, QStringLiteral("EWY")), 12.0);
        QCOMPARE(MarketGlobe::nodeRadius(multiples, QStringLiteral("ASHR")), 15.0);
        QCOMPARE(MarketGlobe::nodeRadius(multiples, QStringLiteral("EWH")), 3.0);
        QCOMPARE(MarketGlobe::nodeRadius(multiples, QStringLiteral("SPY")), 3.0);

        MarketGlobe globe;
        globe.resize(560, 320);
        globe.grab();
        QCOMPARE(globe.cache.size(), QSize(560, 320));
        const qint64 first = globe.cache.cacheKey();
        globe.grab();
        // An equal cache key means that the second paint reused the pixmap instead of drawing it
        // again.
        QCOMPARE(globe.cache.cacheKey(), first);
        globe.resize(600, 320);
        globe.grab();
        QCOMPARE(globe.cache.size(), QSize(600, 320));
    }

    // Keys move the cursor by date slot; without a cursor End and Right show the last date.
    void plotKeys()
    {
        PulsePlot plot;
        plot.resize(600, 306);
        // With no dates there is no slot to move to, so the cursor stays at −1.
        key(&plot, Qt::Key_Right);
        QCOMPARE(plot.cursor(), -1);
        for (int i = 0; i < 6; ++i)
            plot.dates.append(QDate(2026, 3, 2).addDays(i));
        const PulseFrame frame = pulseFrame(600, 306);
        key(&plot, Qt::Key_End);
        QCOMPARE(plot.cursor(), frame.cursorX(5, 6));
        key(&plot, Qt::Key_Escape);
        QCOMPARE(plot.cursor(), -1);
        key(&plot, Qt::Key_Right);
        QCOMPARE(plot.cursor(), frame.cursorX(5, 6));
        key(&plot, Qt::Key_Escape);
        // Without a cursor Left starts from the last date and goes one back, to slot 4 of 0 to 5,
        // whereas Right just shows the last.
        key(&plot, Qt::Key_Left);
        QCOMPARE(plot.cursor(), frame.cursorX(4, 6));
        key(&plot, Qt::Key_Home);
        QCOMPARE(plot.cursor(), frame.cursorX(0, 6));
        // The keys stop at the first date and do not wrap as they do on the globe.
        key(&plot, Qt::Key_Left);
        QCOMPARE(plot.cursor(), frame.cursorX(0, 6));
        // The mouse sets the cursor to its own rounded position, 20.5 to 21. It is not moved to a
        // slot centre, even here, left of the plot area.
        QMouseEvent move(QEvent::MouseMove, QPointF(20.5, 40), QPointF(20.5, 40), Qt::NoButton, Qt::NoButton,
                         Qt::NoModifier);
        QApplication::sendEvent(&plot, &move);
        QCOMPARE(plot.cursor(), 21);
        QEvent leave(QEvent::Leave);
        QApplication::sendEvent(&plot, &leave);
        QCOMPARE(plot.cursor(), -1);
    }

    // The cached chart follows the theme: a palette change re-renders it.
    void plotTheme()
    {
        PulsePlot plot;
        plot.resize(600, 306);
        QPalette light = plot.palette();
        light.setColor(QPalette::Window, QColor("#f0f0f0"));
        plot.setPalette(light);
        // This grab also fills the cache; without it the second grab could not show whether an old
        // picture is reused. The corner pixel is plain background, painted in a tone chosen by the
        // theme, not in the palette's window colour.
        QCOMPARE(plot.grab().toImage().pixelColor(2, 2), QColor("#fafaf8"));
        QPalette dark = light;
        dark.setColor(QPalette::Window, QColor("#202020"));
        plot.setPalette(dark);
        QCOMPARE(plot.grab().toImage().pixelColor(2, 2), QColor("#1b1e1a"));
    }

    void bars_data()
    {
        QTest::addColumn<QList<double>>("values");
        QTest::addColumn<QList<int>>("filledSlots");
        QTest::addColumn<bool>("averageLine");
        const double nan = std::nan("");
        QList<int> all;
        for (int s = 0; s < 21; ++s)
            all << s;
        // There is a slot for each of 21 sessions: 20 for the base and one for the latest. The
        // average line needs a complete base, as the multiple does.
        QTest::newRow("21 sessions") << QList<double>(21, 100.0) << all << true;
        QTest::newRow("older sessions are not drawn") << (QList<double>(5, 900.0) + QList<double>(21, 100.0)) << all << true;
        // Fewer sessions fill from the left, so slot 20 stays empty and the latest bar is in slot
        // 19.
        QTest::newRow("20 sessions") << QList<double>(20, 100.0) << all.mid(0, 20) << false;
        // The missing volume leaves its own slot empty and the later bars stay where they are, but
        // the average line is gone.
        QTest::newRow("gap in the base") << (QList<double>{100, nan} + QList<double>(19, 100.0))
                                         << (QList<int>{0} + all.mid(2)) << false;
        QTest::newRow("no volumes") << QList<double>(21, 0.0) << QList<int>{} << false;
        QTest::newRow("no candles") << QList<double>{} << QList<int>{} << false;
    }

    // Bars sit left in their slots; the latest is gold on the dark card.
    void bars()
    {
        QFETCH(QList<double>, values);
        QFETCH(QList<int>, filledSlots);
        QFETCH(bool, averageLine);
        VolumeBars bars;
        // 210 pixels make slots of 10, which the sampling positions below depend on.
        bars.resize(210, 47);
        QPalette palette = bars.palette();
        palette.setColor(QPalette::Base, QColor("#191f1d"));
        // render also paints the window background. Black matches the fill of the image, so a
        // pixel that is not black was drawn by the widget itself.
        palette.setColor(QPalette::Window, QColor("#000000"));
        bars.setPalette(palette);
        for (int i = 0; i < values.size(); ++i)
            bars.candles.append(Candle{QDateTime(QDate(2026, 1, 1).addDays(i), QTime(12, 0), Qt::UTC), 1, 1, 1, 1,
                                       values.at(i)});
        QImage image(bars.size(), QImage::Format_ARGB32);
        image.fill(Qt::black);
        bars.render(&image);
        QList<int> filled;
        for (int s = 0; s < 21; ++s) {
            // 3 pixels into the slot lies on a bar, as bars sit to the left, and row 40 is near
            // the foot.
            const QColor bar = image.pixelColor(s * 10 + 3, 40);
            if (bar != Qt::black)
                filled << s;
            // The last filled slot is the latest session. For an empty list value gives 0, which
            // has no effect since no bar is compared then.
            const QColor expected(s == filledSlots.value(filledSlots.size() - 1) ? "#eac286" : "#9daba5");
            if (bar != Qt::black)
                QCOMPARE(bar, expected);
        }
        QCOMPARE(filled, filledSlots);
        // The average line shows in the gaps between bars.
        bool line = false;
        // Column 8 is to the right of the first bar but still in its slot. The height of the line
        // is left open, so the whole column is searched.
        for (int y = 0; y < 47; ++y)
            line = line || image.pixelColor(8, y) != Qt::black;
        QCOMPARE(line, averageLine);
    }
};

TOVRA_TEST(HomeWidgetsTest)
#include "home_widgets_test.moc"
