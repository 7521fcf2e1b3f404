/*
 * Checks the functions behind the pulse chart with fixed dates and small hand-written inputs,
 * without a window, a network or the clock. The tests follow the data: pulseWindow picks the days,
 * pulseCloses reduces candles to one close per day, pulseBase finds the day the series share,
 * pulseView turns closes into percentages from that day, and pulseDailyChange gives the move of
 * the last day. The table-driven tests take their rows from the function of the same name ending
 * in _data, and no test leaves state for another.
 */
#include "support/test_registry.h"

#include "terminal/overview/pulse_series.h"

#include <QJsonArray>
#include <QJsonDocument>
#include <QTest>

#include <cmath>

namespace {

Candle close(QDate day, double value)
{
    // Noon UTC keeps the candle on the same calendar day in zones from UTC-12 to just short of
    // UTC+12. Only the time and the fifth field carry data.
    return Candle{QDateTime(day, QTime(12, 0), Qt::UTC), 0, 0, 0, value, std::nan("")};
}

// Closes on the given days, counted from a Monday, each 100 plus its position.
DailyCloses sessions(QDate first, const QList<int>& days)
{
    DailyCloses closes;
    for (int i = 0; i < days.size(); ++i)
        closes.insert(first.addDays(days.at(i)), 100 + i);
    return closes;
}

// Text that does not parse gives an empty array, so a typo in a row's JSON reads as "no rows" and
// not as an error.
QJsonArray rows(const char* json)
{
    return QJsonDocument::fromJson(json).array();
}

}  // namespace

class PulseSeriesTest : public QObject {
    Q_OBJECT

private slots:
    void window()
    {
        const QDate today(2026, 11, 18);
        // A guest's bounds are ignored: the window is the nine months up to today, here 2026-02-18
        // to 2026-11-18.
        const PulseWindow guest = pulseWindow(false, QDate(2024, 1, 2), QDate(2024, 10, 2), today);
        QCOMPARE(guest.end, today);
        QCOMPARE(guest.start, QDate(2026, 2, 18));
        const PulseWindow member = pulseWindow(true, QDate(2024, 1, 2), QDate(2024, 10, 2), today);
        QCOMPARE(member.start, QDate(2024, 1, 2));
        QCOMPARE(member.end, QDate(2024, 10, 2));
        // A member without valid bounds falls back to the guest's nine months.
        const PulseWindow unbounded = pulseWindow(true, QDate(), QDate(), today);
        QCOMPARE(unbounded.start, QDate(2026, 2, 18));
    }

    // Conflicting dates leave a gap, equal repeats stay once, non-positive closes and days
    // after the end are ignored.
    void closes()
    {
        // Day 1 has closes 11 and 12 and drops out, day 2 has 13 twice and stays, days 3 and 4 are
        // not above 0, and day 9 lies past the end on day 5. That leaves days 0, 2 and 5.
        const QDate d(2026, 3, 2);
        const DailyCloses series = pulseCloses({close(d, 10), close(d.addDays(1), 11), close(d.addDays(1), 12),
                                                close(d.addDays(2), 13), close(d.addDays(2), 13),
                                                close(d.addDays(3), 0), close(d.addDays(4), -2),
                                                close(d.addDays(5), 15), close(d.addDays(9), 16)},
                                               d.addDays(5));
        QCOMPARE(series.keys(), (QList<QDate>{d, d.addDays(2), d.addDays(5)}));
        QCOMPARE(series.value(d.addDays(2)), 13.0);
    }

    void base_data()
    {
        QTest::addColumn<QList<DailyCloses>>("indices");
        QTest::addColumn<QDate>("expected");
        const QDate start(2026, 3, 16);  // a Monday
        // Offsets count from 20 days before the start, so 20 is the start itself, 6 is the
        // earliest day within 14 days of it, and larger offsets than 20 lie after it.
        const QDate early = start.addDays(-20);

        QTest::newRow("none") << QList<DailyCloses>{{}, {}, {}, {}, {}} << QDate();
        QTest::newRow("one index: its latest day in the window")
            << QList<DailyCloses>{sessions(early, {0, 10, 17, 18, 25}), {}, {}, {}, {}} << early.addDays(18);
        QTest::newRow("start itself is common")
            << QList<DailyCloses>{sessions(early, {10, 20, 21}), sessions(early, {13, 20, 24})} << start;
        // The latest days up to the start are 19 and 18, which differ, so the search goes back to
        // a day both have: 10, ahead of the older common day 8.
        QTest::newRow("common day before the latest of each")
            << QList<DailyCloses>{sessions(early, {8, 10, 19, 30}), sessions(early, {8, 10, 18, 30})}
            << early.addDays(10);
        // Days after the start are no base, so sharing day 30 does not help and the result is an
        // invalid date.
        QTest::newRow("never coinciding")
            << QList<DailyCloses>{sessions(early, {8, 10, 30}), sessions(early, {9, 11, 30})} << QDate();
        // The second index has no day after the start and is left out of the search. If it
        // counted, {8, 19} and {9, 20} would share no day.
        QTest::newRow("ending at the start does not narrow")
            << QList<DailyCloses>{sessions(early, {8, 19, 30}), sessions(early, {9, 20})} << early.addDays(19);
        QTest::newRow("nothing within 14 days does not narrow")
            << QList<DailyCloses>{sessions(early, {0, 30}), sessions(early, {12, 30})} << early.addDays(12);
    }

    void base()
    {
        QFETCH(QList<DailyCloses>, indices);
        QFETCH(QDate, expected);
        QCOMPARE(pulseBase(indices, QDate(2026, 3, 16)), expected);
    }

    // Returns start at the base, a series lacking the base gets no points, and only tracks
    // with two points count as series.
    void view()
    {
        // Only hsi and csi narrow the base: nasdaq's earlier close is 20 days back, and spx has
        // nothing after the start. Their common day is three days before the start.
        const QDate start(2026, 3, 16);
        DailyCloses hsi{{start.addDays(-3), 200}, {start, 210}, {start.addDays(1), 220}};
        DailyCloses csi{{start.addDays(-3), 50}, {start.addDays(2), 45}};
        DailyCloses nasdaq{{start.addDays(-20), 10}, {start.addDays(3), 11}};
        DailyCloses spx{{start.addDays(-3), 10}};
        const PulseView view = pulseView({hsi, csi, nasdaq, spx, {}}, start, QStringLiteral("en"));
        QCOMPARE(view.base, start.addDays(-3));
        QCOMPARE(view.tracks.size(), 5);
        QCOMPARE(view.tracks.at(0).points.size(), 3);
        // 220 against the base close of 200 is +10 percent; below, 45 against 50 is -10 percent.
        QCOMPARE(view.tracks.at(0).points.at(2).second, 10.0);
        QCOMPARE(view.tracks.at(1).points.at(1).second, -10.0);
        QVERIFY(view.tracks.at(2).points.isEmpty());
        QCOMPARE(view.tracks.at(3).points.size(), 1);
        QCOMPARE(view.seriesCount, 2);
        // nasdaq has a close on day 3 but no points, so neither the latest day nor the list of
        // dates reaches it.
        QCOMPARE(view.latest, start.addDays(2));
        QCOMPARE(view.dates, (QList<QDate>{start.addDays(-3), start, start.addDays(1), start.addDays(2)}));
        QCOMPARE(view.tracks.at(3).name, QStringLiteral("S&P 500"));
        QCOMPARE(view.tracks.at(3).label, QStringLiteral("S&P500"));
        QCOMPARE(view.tracks.at(3).colour, QColor(0x82, 0x4b, 0xcd));
        // Tracks with their labels exist even when no closes are passed.
        QCOMPARE(pulseView({}, start, QStringLiteral("tw")).tracks.at(0).label, QStringLiteral("恆生"));
    }

    void dailyChange_data()
    {
        QTest::addColumn<QString>("rowsJson");
        QTest::addColumn<int>("endOffset");
        QTest::addColumn<QList<int>>("days");
        QTest::addColumn<double>("expected");
        // The series' last day is 2026-03-16, a Monday; the one before is the given offset back.
        const double nan = std::nan("");
        // Without a matching row the change comes from the last two closes, 100 and 101, but only
        // if they are a day apart or a Friday and the Monday after it.
        QTest::newRow("guest, Monday after Friday") << "[]" << 0 << QList<int>{-3, 0} << (101.0 / 100 - 1) * 100;
        QTest::newRow("guest, consecutive days") << "[]" << 0 << QList<int>{-1, 0} << 1.0;
        QTest::newRow("guest, holiday gap of 2") << "[]" << 0 << QList<int>{-2, 0} << nan;
        QTest::newRow("guest, holiday gap of 4") << "[]" << 0 << QList<int>{-4, 0} << nan;
        QTest::newRow("single session") << "[]" << 0 << QList<int>{0} << nan;
        QTest::newRow("first present non-null key")
            << R"([{"ts_code":"HSI","trade_date":"20260316","pct_chg":null,"pct_change":1.5,"change_pct":9}])" << 0
            << QList<int>{-3, 0} << 1.5;
        // "x" ends the search through the percentage keys, so 1.5 is not used; the pre-close is,
        // and 101 / 50 - 1 gives 102 percent.
        QTest::newRow("present key that does not convert stops the scan")
            << R"([{"ts_code":"HSI","trade_date":"2026-03-16","pct_chg":"x","pct_change":1.5,"pre_close":50}])" << 0
            << QList<int>{-3, 0} << 102.0;
        QTest::newRow("numeric text, number date")
            << R"([{"ts_code":"HSI","trade_date":20260316,"pct_chg":"-0.25"}])" << 0 << QList<int>{-4, 0} << -0.25;
        QTest::newRow("symbol when ts_code is missing")
            << R"([{"symbol":"HSI","trade_date":"20260316","pct_chg":2}])" << 0 << QList<int>{-4, 0} << 2.0;
        // Rows that contradict each other give no change, although Friday and Monday closes alone
        // would give 1 percent.
        QTest::newRow("two closes") << R"([{"ts_code":"HSI","trade_date":"20260316","close":10,"pct_chg":1},
                                          {"ts_code":"HSI","trade_date":"20260316","close":11,"pct_chg":1}])"
                                    << 0 << QList<int>{-3, 0} << nan;
        QTest::newRow("two percentages") << R"([{"ts_code":"HSI","trade_date":"20260316","pct_chg":1},
                                                {"ts_code":"HSI","trade_date":"20260316","pct_chg":2}])"
                                         << 0 << QList<int>{-3, 0} << nan;
        // A matching row with an unusable pre-close blocks the fallback to the closes, which would
        // give 1.0.
        QTest::newRow("pre-close not above 0")
            << R"([{"ts_code":"HSI","trade_date":"20260316","pre_close":0}])" << 0 << QList<int>{-1, 0} << nan;
        QTest::newRow("other code and day ignored")
            << R"([{"ts_code":"HSIX","trade_date":"20260316","pct_chg":5},{"ts_code":"HSI","trade_date":"20260313","pct_chg":5}])"
            << 0 << QList<int>{-1, 0} << 1.0;
        // Ten days is the last accepted age; at 11 even a row with a percentage gives none.
        QTest::newRow("latest 10 days before the end") << "[]" << 10 << QList<int>{-1, 0} << 1.0;
        QTest::newRow("latest 11 days before the end")
            << R"([{"ts_code":"HSI","trade_date":"20260316","pct_chg":1}])" << 11 << QList<int>{-1, 0} << nan;
    }

    void dailyChange()
    {
        QFETCH(QString, rowsJson);
        QFETCH(int, endOffset);
        QFETCH(QList<int>, days);
        QFETCH(double, expected);
        const QDate last(2026, 3, 16);
        DailyCloses closes;
        // The last listed day closes at 101 and the others at 100, so a lone session is 101 with
        // nothing before it.
        for (int i = 0; i < days.size(); ++i)
            closes.insert(last.addDays(days.at(i)), i == days.size() - 1 ? 101 : 100);
        const double change = pulseDailyChange(QStringLiteral("HSI"), closes, rows(rowsJson.toUtf8().constData()),
                                               last.addDays(endOffset));
        if (std::isnan(expected))
            QVERIFY2(std::isnan(change), qPrintable(QString::number(change)));
        else
            QCOMPARE(change, expected);
    }
};

// The moc output is included below because the Q_OBJECT class is defined in this .cpp and not in a
// header.
TOVRA_TEST(PulseSeriesTest)
#include "pulse_series_test.moc"
