/*
 * Checks the functions that turn briefing values and a card size into points, arcs, bars, cells
 * and font sizes, without creating a widget. Each test passes small JSON arrays and sizes whose
 * results can be worked out by hand, then compares coordinates. Wrong input is mixed in to show
 * which items are dropped and which are kept as flat shapes. The tests share no state and can run
 * in any order.
 */
#include "research/briefing_geometry.h"

#include "support/test_registry.h"

#include <QJsonArray>
#include <QJsonObject>
#include <QTest>

namespace {

// Takes raw JSON values so that a test can also pass a time that is no date, or a value that is
// text.
QJsonObject point(const QJsonValue& time, const QJsonValue& value)
{
    return {{"time", time}, {"value", value}};
}

// Names carry the input position, S0, S1 and so on. They still identify an item after treemap has
// reordered or dropped some.
QJsonArray sectors(const QList<double>& caps)
{
    QJsonArray items;
    for (qsizetype i = 0; i < caps.size(); ++i)
        items.append(QJsonObject{{"name", QStringLiteral("S%1").arg(i)}, {"changePct", 1.0}, {"marketCap", caps.at(i)}});
    return items;
}

}  // namespace

class BriefingGeometryTest : public QObject {
    Q_OBJECT

private slots:
    void intradayLine()
    {
        const QString t = QStringLiteral("2024-05-06T01:30:00Z");
        const QJsonArray points{point(t, 10), point(QStringLiteral("noon"), 99), point(t, 20), QJsonObject{{"value", 1}},
                                point(t, QStringLiteral("12")), point(t, 15)};
        // Three points pass: 10, 20 and 15. The others have a bad time, no time or a text value.
        // They all share one time, so x follows the position among the admitted points: 4, 104,
        // 204. Vertically the lowest value lies at 62 and the highest at 8, and 15 falls halfway
        // at 35.
        QCOMPARE(briefing::linePoints(points, 208, 70), (QList<QPointF>{{4, 62}, {104, 8}, {204, 35}}));
        // Equal values leave no range to scale by, so the line runs at half height.
        QCOMPARE(briefing::linePoints(QJsonArray{point(t, 5), point(t, 5)}, 208, 70), (QList<QPointF>{{4, 35}, {204, 35}}));
        QVERIFY(briefing::linePoints(QJsonArray{point(t, 5), point(QStringLiteral("x"), 6)}, 208, 70).isEmpty());
    }

    void gaugeSpanAndText()
    {
        briefing::Gauge tall = briefing::gauge(150, 300, 116);
        // The span is in sixteenths of a degree, as QPainter takes it: 2880 is 180 degrees. A
        // score of 150 is held at 100, and -10 further down is held at 0.
        QCOMPARE(tall.span, 2880);
        QVERIFY(qFuzzyCompare(tall.radius, 0.82 * 116));
        QCOMPARE(tall.textPixels, 27);
        QCOMPARE(briefing::gauge(50, 300, 116).span, 1440);
        QCOMPARE(briefing::gauge(0, 300, 116).span, 0);
        QCOMPARE(briefing::gauge(-10, 300, 116).span, 0);
        const briefing::Gauge narrow = briefing::gauge(50, 100, 116);
        // Here the width is the limit: 100 / 2 - 8 is 42, less than 0.82 * 116. The square is the
        // circle's bounding box, 84 on a side.
        QCOMPARE(narrow.radius, 42.0);
        QCOMPARE(narrow.textPixels, 18);
        QCOMPARE(narrow.square, QRectF(8, 61, 84, 84));
    }

    void histogramBars()
    {
        QJsonArray bins;
        for (double count : {10, 20, 40, 20, 10})
            bins.append(QJsonObject{{"count", count}});
        const QList<briefing::Bar> bars = briefing::histogram(bins, 500, 138);
        QCOMPARE(bars.size(), 5);
        // The largest count fills the full 90 pixels, from 23 down to the base line at 113. The
        // others scale against it.
        QCOMPARE(bars.at(2).bar.height(), 138.0 - 48);
        QCOMPARE(bars.at(2).bar.top(), 23.0);
        QCOMPARE(bars.at(0).direction, -1);
        QCOMPARE(bars.at(2).direction, 0);
        QCOMPARE(bars.at(4).direction, 1);
        // The escape takes exactly four hex digits, so the 3 after it is text. The sign is the
        // Unicode minus, not a hyphen.
        QCOMPARE(bars.at(0).band, QStringLiteral("< \u22123%"));
        QCOMPARE(bars.at(1).band, QStringLiteral("\u22123~0%"));
        QCOMPARE(bars.at(4).band, QStringLiteral("≥ 3%"));

        // Zero, missing and negative counts: flat bars at the base line, the scale stays 1.
        const QList<briefing::Bar> flat =
            briefing::histogram(QJsonArray{QJsonObject{{"count", 0}}, QJsonObject{}, QJsonObject{{"count", -5}}}, 500, 138);
        QCOMPARE(flat.size(), 3);
        for (const briefing::Bar& bar : flat) {
            QCOMPARE(bar.bar.height(), 0.0);
            QCOMPARE(bar.bar.top(), 113.0);
        }
        // A count of zero is printed as a number, while a missing one gets a dash, although both
        // bars are flat.
        QCOMPARE(flat.at(0).count, QStringLiteral("0"));
        QCOMPARE(flat.at(1).count, QStringLiteral("—"));
    }

    void treemapCells()
    {
        const QList<briefing::Cell> two = briefing::treemap(sectors({1, 3}), QRectF(0, 0, 400, 200));
        QCOMPARE(two.size(), 2);
        // The larger item comes first and gets 3/4 of the 400 pixels. Each cell is then inset by 1
        // pixel on every side, so 300 by 200 becomes 298 by 198.
        QCOMPARE(two.at(0).rect, QRectF(1, 1, 298, 198));
        QCOMPARE(two.at(1).rect, QRectF(301, 1, 98, 198));
        QCOMPARE(two.at(0).name, QStringLiteral("S1"));

        const QList<briefing::Cell> one = briefing::treemap(sectors({7}), QRectF(0, 0, 400, 200));
        QCOMPARE(one.size(), 1);
        QCOMPARE(one.at(0).rect, QRectF(1, 1, 398, 198));

        // Four equal caps in a square: two pairs first, across the width.
        const QList<briefing::Cell> four = briefing::treemap(sectors({1, 1, 1, 1}), QRectF(0, 0, 200, 200));
        QCOMPARE(four.size(), 4);
        QCOMPARE(four.at(0).rect, QRectF(1, 1, 98, 98));
        // Within each pair the split runs down the height, so the second cell lies below the first
        // and not beside it.
        QCOMPARE(four.at(1).rect, QRectF(1, 101, 98, 98));
        QCOMPARE(four.at(3).rect, QRectF(101, 101, 98, 98));
    }

    void treemapBadItems()
    {
        QJsonArray items = sectors({0, -2, 5});
        items.append(QJsonObject{{"name", "no change"}, {"marketCap", 9}});
        items.append(QJsonObject{{"name", "text cap"}, {"changePct", 1}, {"marketCap", "9"}});
        items.append(QJsonObject{{"name", "text change"}, {"changePct", "1"}, {"marketCap", 9}});
        const QList<briefing::Cell> cells = briefing::treemap(items, QRectF(0, 0, 400, 200));
        // S2 is the one item with a positive numeric cap and a numeric change. Numbers given as
        // text are not converted.
        QCOMPARE(cells.size(), 1);
        QCOMPARE(cells.at(0).name, QStringLiteral("S2"));
        QVERIFY(briefing::treemap(sectors({0, -1}), QRectF(0, 0, 400, 200)).isEmpty());

        // Caps near the largest double neither overflow the sum nor lose their proportions.
        const QList<briefing::Cell> huge = briefing::treemap(sectors({1.5e308, 1.5e308}), QRectF(0, 0, 400, 200));
        // The plain sum would be 3e308, above the double limit of about 1.8e308. Each item still
        // gets half the width.
        QCOMPARE(huge.size(), 2);
        QCOMPARE(huge.at(0).rect, QRectF(1, 1, 198, 198));

        // A long tail of tiny items is laid out without running out of stack.
        QList<double> tail;
        // The caps halve from 1 down to about 1e-300, and the pattern repeats 100 times. Such
        // uneven weights can leave nearly all items on one side of a split, which would make a
        // recursion deep. All caps are positive, so no item may be dropped.
        for (int i = 0; i < 100000; ++i)
            tail.append(std::pow(0.5, i % 1000) + 1e-300);
        QCOMPARE(briefing::treemap(sectors(tail), QRectF(0, 0, 1470, 915)).size(), 100000);
    }

    // A price 9 characters long, each 0.6 of the pixel size wide; a change 50 pixels wide.
    void figureFitsTheCard_data()
    {
        QTest::addColumn<int>("width");
        QTest::addColumn<bool>("stacked");
        QTest::addColumn<int>("pixels");
        // At 140 a size of 26 would just fit, as 9 * 26 * 6 / 10 is 140, yet 24 is expected: sizes
        // come from fixed steps. At 60 even 12 needs 64 pixels and is still returned as the
        // smallest.
        QTest::newRow("wide card, side by side") << 300 << false << 30;
        QTest::newRow("share too small for the full size") << 240 << true << 30;
        QTest::newRow("one step down") << 140 << true << 24;
        QTest::newRow("minimum window") << 100 << true << 18;
        QTest::newRow("narrower still") << 80 << true << 14;
        QTest::newRow("nothing fits, smallest") << 60 << true << 12;
    }
    void figureFitsTheCard()
    {
        QFETCH(int, width);
        QFETCH(bool, stacked);
        QFETCH(int, pixels);
        const briefing::FigureFit fit = briefing::figureFit(width, 6, [](int size) { return 9 * size * 6 / 10; }, 50);
        QCOMPARE(fit.stacked, stacked);
        QCOMPARE(fit.pixels, pixels);
    }
};

TOVRA_TEST(BriefingGeometryTest)
#include "briefing_geometry_test.moc"
