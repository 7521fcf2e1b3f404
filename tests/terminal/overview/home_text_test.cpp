/*
 * Checks the text and geometry helpers of the home page as plain functions, without creating a
 * widget. One half covers how numbers, days, quote times and coordinates are read and written; the
 * other covers the pulse plot: its value range and grid, the frame with its date slots, and the
 * spacing of the end labels. The plot figures build on each other, since the grid comes from the
 * range, and cursor positions must lead back to the slot they were made from.
 */
#include "support/test_registry.h"

#include "terminal/overview/home_text.h"
#include "terminal/overview/pulse_layout.h"

#include <QTest>

#include <cmath>
#include <limits>

class HomeTextTest : public QObject {
    Q_OBJECT

private slots:
    void percentAndDay_data()
    {
        QTest::addColumn<double>("value");
        QTest::addColumn<QString>("text");
        QTest::newRow("rise") << 1.25 << "+1.25%";
        QTest::newRow("fall keeps its minus") << -0.4 << "-0.40%";
        QTest::newRow("zero is a rise") << 0.0 << "+0.00%";
        // Negative zero compares equal to zero but carries a sign bit, which must not reach the
        // text.
        QTest::newRow("negative zero") << -0.0 << "+0.00%";
        QTest::newRow("NaN") << std::nan("") << "—";
        QTest::newRow("infinity") << std::numeric_limits<double>::infinity() << "—";
    }

    void percentAndDay()
    {
        QFETCH(double, value);
        QFETCH(QString, text);
        QCOMPARE(signedPercent(value), text);
        QCOMPARE(isoDay(QDate()), QStringLiteral("—"));
        QCOMPARE(isoDay(QDate(2026, 11, 8)), QStringLiteral("2026-11-08"));
    }

    // Text is trimmed and must be a finite number in C notation: a decimal comma and inf both give
    // NaN. A boolean or null is not turned into 0 or 1 either.
    void numbers()
    {
        QCOMPARE(jsonNumber(QJsonValue(2.5)), 2.5);
        QCOMPARE(jsonNumber(QJsonValue(QStringLiteral(" 12.5 "))), 12.5);
        QVERIFY(std::isnan(jsonNumber(QJsonValue(QStringLiteral("12,5")))));
        QVERIFY(std::isnan(jsonNumber(QJsonValue(QStringLiteral("inf")))));
        QVERIFY(std::isnan(jsonNumber(QJsonValue(true))));
        QVERIFY(std::isnan(jsonNumber(QJsonValue())));
        // The day is taken as written, with the time ignored, and month 13 gives an invalid date
        // rather than rolling into the next year.
        QCOMPARE(compactDay(QStringLiteral("2026-11-18T08:00:00Z")), QDate(2026, 11, 18));
        QCOMPARE(compactDay(QStringLiteral("20261118")), QDate(2026, 11, 18));
        QVERIFY(!compactDay(QStringLiteral("2026-13-01")).isValid());
    }

    void focusTime_data()
    {
        QTest::addColumn<QString>("asOf");
        QTest::addColumn<QString>("market");
        QTest::addColumn<QString>("text");
        // New York is already on summer time on 14 March, four hours behind UTC, so 19:59 becomes
        // 15:59.
        QTest::newRow("New York") << "2025-03-14T19:59:00Z" << "us" << "03/14 15:59";
        // Eight hours ahead of UTC passes midnight, so the day changes along with the time.
        QTest::newRow("Hong Kong for cn") << "2025-03-14T19:59:00Z" << "cn" << "03/15 03:59";
        QTest::newRow("Seoul") << "2025-03-14T19:59:00Z" << "kr" << "03/15 04:59";
        QTest::newRow("offset") << "2025-03-14T09:30:00-04:00" << "us" << "03/14 09:30";
        // A date without a time has no moment to convert; a shift of zone could otherwise move it
        // to the day before.
        QTest::newRow("plain date unchanged") << "2025-03-14" << "us" << "2025-03-14";
        QTest::newRow("unreadable unchanged") << "yesterday afternoon" << "us" << "yesterday afternoon";
        QTest::newRow("empty") << "" << "us" << "";
    }

    void focusTime()
    {
        QFETCH(QString, asOf);
        QFETCH(QString, market);
        QFETCH(QString, text);
        QCOMPARE(focusQuoteTime(asOf, market), text);
    }

    void captionsAndEdition()
    {
        // The sign turns into a letter and the number is shown without it.
        QCOMPARE(globeCaption(31.2, 121.5), QStringLiteral("31.2°N  /  121.5°E"));
        QCOMPARE(globeCaption(-33.9, 151.2), QStringLiteral("33.9°S  /  151.2°E"));
        QCOMPARE(globeCaption(51.5, -0.1), QStringLiteral("51.5°N  /  0.1°W"));
        const QDate day(2026, 11, 18);
        // The expected text is built with QLocale, because long date formats depend on the locale
        // data installed. The check for November further down makes sure that English is really
        // used.
        QCOMPARE(editionDay(day, QStringLiteral("en")), QLocale(QStringLiteral("en_HK")).toString(day, QLocale::LongFormat));
        QCOMPARE(editionDay(day, QStringLiteral("tw")), QLocale(QStringLiteral("zh_HK")).toString(day, QLocale::LongFormat));
        // A language without a case of its own falls back to zh_CN.
        QCOMPARE(editionDay(day, QStringLiteral("de")), QLocale(QStringLiteral("zh_CN")).toString(day, QLocale::LongFormat));
        QVERIFY(editionDay(day, QStringLiteral("en")).contains(QStringLiteral("November")));
    }

    // The grid of the pulse plot for the two ranges its layout is tuned to.
    void grid_data()
    {
        QTest::addColumn<double>("low");
        QTest::addColumn<double>("high");
        QTest::addColumn<double>("step");
        QTest::addColumn<double>("lo");
        QTest::addColumn<double>("hi");
        QTest::addColumn<QStringList>("labels");
        QTest::newRow("no points") << 0.0 << 0.0 << 0.5 << -0.15 << 0.15 << QStringList{"0%"};
        // Both ends are widened by 8% of the span but at least 0.15. Here 8% would be 0.104, so
        // 0.15 applies: −0.4 becomes −0.55.
        QTest::newRow("span 1.3") << -0.4 << 0.9 << 0.5 << -0.55 << 1.05 << QStringList{"-0.5%", "0%", "+0.5%", "+1%"};
        // 8% of 15 is 1.2, giving −4.2 to 13.2. The grid lines are the multiples of the step
        // inside that range: 0, 5 and 10.
        QTest::newRow("span 15") << -3.0 << 12.0 << 5.0 << -4.2 << 13.2 << QStringList{"0%", "+5%", "+10%"};
        QTest::newRow("span 40") << -10.0 << 30.0 << 10.0 << -13.2 << 33.2
                                 << QStringList{"-10%", "0%", "+10%", "+20%", "+30%"};
        QTest::newRow("span 2.2, fine steps") << 0.0 << 2.2 << 1.0 << -0.176 << 2.376
                                              << QStringList{"0%", "+1%", "+2%"};
    }

    void grid()
    {
        QFETCH(double, low);
        QFETCH(double, high);
        QFETCH(double, step);
        QFETCH(double, lo);
        QFETCH(double, hi);
        QFETCH(QStringList, labels);
        Track track;
        // Equal bounds stand for a track without points.
        if (low != high)
            track.points = {{QDate(2026, 1, 1), low}, {QDate(2026, 1, 2), high}};
        const PulseRange range = pulseRange({track});
        QCOMPARE(range.step, step);
        // Compared with a tolerance, since the widened ends are rounded binary fractions.
        QVERIFY(std::fabs(range.lo - lo) < 1e-9);
        QVERIFY(std::fabs(range.hi - hi) < 1e-9);
        QStringList shown;
        for (double v : pulseGridValues(range))
            shown << pulseGridLabel(v);
        QCOMPARE(shown, labels);
    }

    void layout()
    {
        // Widths below 500 use the narrow frame, with 94 pixels kept free on the right instead of
        // 112.
        const PulseFrame narrow = pulseFrame(499, 306);
        QVERIFY(!narrow.wide);
        QCOMPARE(narrow.right, 498 - 94);
        QCOMPARE(narrow.bottom, 305 - 32);
        // The labels are spread evenly from first to last index and rounded: with 10 dates the
        // middle is 4.5, which becomes 5.
        QCOMPARE(monthLabelIndexes(10, narrow.wide), (QList<int>{0, 5, 9}));
        const PulseFrame wide = pulseFrame(500, 306);
        QVERIFY(wide.wide);
        QCOMPARE(wide.right, 499 - 112);
        QCOMPARE(monthLabelIndexes(10, wide.wide), (QList<int>{0, 2, 5, 7, 9}));
        QCOMPARE(monthLabelIndexes(0, true), QList<int>());
        // A single date repeats its index, so a caller must expect duplicates.
        QCOMPARE(monthLabelIndexes(1, true), (QList<int>{0, 0, 0, 0, 0}));
        // Slot centres and the slot under a position agree at the edges.
        QCOMPARE(wide.slotX(0, 4), 46 + 0.5 * wide.plotWidth() / 4);
        QCOMPARE(wide.slotAt(46, 4), 0);
        // The right edge would compute to slot 4, one past the end. Positions there and outside
        // the plot are held to the first or last slot.
        QCOMPARE(wide.slotAt(wide.right, 4), 3);
        QCOMPARE(wide.slotAt(10, 4), 0);
        QCOMPARE(wide.slotAt(2000, 4), 3);
        for (int k = 0; k < 4; ++k)
            QCOMPARE(wide.slotAt(wide.cursorX(k, 4), 4), k);
    }

    // End labels of near-equal tracks stack 34 apart and are pushed up from the bottom.
    void labelSpread()
    {
        const int bottom = 273;
        // The last label may sit no lower than 14 above the bottom, 273 − 14 = 259, and the others
        // stack upwards from it in their given order.
        QCOMPARE(spreadLabels({250, 251, 252, 252, 253}, bottom),
                 (QList<double>{259 - 4 * 34, 259 - 3 * 34, 259 - 2 * 34, 259 - 34, 259}));
        // The first label is lowered to the minimum of 34; the second is 66 away from it and keeps
        // its place.
        QCOMPARE(spreadLabels({5, 100}, bottom), (QList<double>{34, 100}));
        QCOMPARE(spreadLabels({}, bottom), QList<double>());
    }
};

TOVRA_TEST(HomeTextTest)
#include "home_text_test.moc"
