/*
 * Feeds hand-built lists of observations to CloudLedger::performance and checks the returned
 * object, with figures small enough to work out by hand. obs makes a single observation and series
 * a long run of them, both counting days from day0. A figure that the data cannot support is
 * expected to be absent from the result, not zero, which is why many checks ask only whether a key
 * is there. The tests share nothing but day0 and can run in any order.
 */
#include "support/test_registry.h"

#include "portfolio/cloud_ledger.h"

#include <QJsonArray>
#include <QJsonObject>
#include <QTest>

#include <cmath>

namespace {

const QDate day0(2024, 1, 1);

// Value and flow are QJsonValue so that a row can hold null. Day 1 becomes "2024-01-02".
QJsonObject obs(int day, const QJsonValue& nav, const QJsonValue& flow, const QString& currency = QStringLiteral("USD"))
{
    return {{"date", day0.addDays(day).toString(Qt::ISODate)}, {"baseCurrency", currency},
            {"netAssetValue", nav}, {"externalFlow", flow}};
}

// n + 1 daily observations, each step a given gap in days, growing alternately 1 % and 0.5 %.
QJsonArray series(int n, int gap = 1, int longGapAt = -1)
{
    // The values run 100, 100.5, 101.505 and so on: the step after an even index is 0.5 %, after
    // an odd one 1 %. The default longGapAt of -1 matches no index; otherwise the step after that
    // index spans 5 days.
    QJsonArray list;
    double value = 100;
    int day = 0;
    for (int i = 0; i <= n; ++i) {
        list.append(obs(day, value, 0));
        value *= i % 2 ? 1.01 : 1.005;
        day += i == longGapAt ? 5 : gap;
    }
    return list;
}

}  // namespace

// Time-weighted returns and risk figures of recorded net asset values.
class LedgerPerformanceTest : public QObject {
    Q_OBJECT

private slots:
    void twoDaysGiveOnlyTheSimpleFigures()
    {
        const QJsonObject r = CloudLedger::performance({obs(0, 100, 0), obs(1, 110, 0)}, "USD", {}, {});
        QCOMPARE(r.value("observations").toInt(), 2);
        QCOMPARE(r.value("intervals").toInt(), 1);
        QVERIFY(std::abs(r.value("totalReturn").toDouble() - 0.1) < 1e-12);
        QCOMPARE(r.value("maxDrawdown").toDouble(-1), 0.0);
        for (const char* key : {"annualizedReturn", "volatility", "benchmarkReturn", "beta", "trackingError"})
            QVERIFY2(!r.contains(key), key);
    }

    void periodReturns_data()
    {
        QTest::addColumn<QJsonArray>("observations");
        QTest::addColumn<int>("intervals");
        QTest::addColumn<bool>("metrics");
        // The flow is taken out before dividing: (150 - 50) / 100 - 1 = 0, one interval without
        // gain.
        QTest::newRow("flow removed") << QJsonArray{obs(0, 100, 0), obs(1, 150, 50)} << 1 << true;
        // The unknown flow spoils the first interval. The second still counts, but no total is
        // given over a broken chain.
        QTest::newRow("null flow") << QJsonArray{obs(0, 100, 0), obs(1, 150, QJsonValue::Null), obs(2, 160, 0)} << 1 << false;
        QTest::newRow("zero value") << QJsonArray{obs(0, 0, 0), obs(1, 150, 0)} << 0 << false;
        // Without the flow the value would be 50 - 200 = -150, which gives no usable return.
        QTest::newRow("flow above value") << QJsonArray{obs(0, 100, 0), obs(1, 50, 200)} << 0 << false;
        // The HKD observation is left out, so the two USD values of 100 form the single interval.
        QTest::newRow("other currency") << QJsonArray{obs(0, 100, 0), obs(1, 120, 0, "HKD"), obs(2, 100, 0)} << 1 << true;
        // The later entry of a date wins: 100 to 100 is no gain, whereas 999 would show one.
        QTest::newRow("same date twice") << QJsonArray{obs(0, 100, 0), obs(1, 999, 0), obs(1, 100, 0)} << 1 << true;
    }
    void periodReturns()
    {
        QFETCH(QJsonArray, observations);
        QFETCH(int, intervals);
        QFETCH(bool, metrics);
        const QJsonObject r = CloudLedger::performance(observations, "USD", {}, {});
        QCOMPARE(r.value("intervals").toInt(), intervals);
        QCOMPARE(r.contains("totalReturn"), metrics);
        QCOMPARE(r.value("timeline").toArray().size(), r.value("observations").toInt());
        if (metrics)
            QCOMPARE(r.value("totalReturn").toDouble(-1), 0.0);  // every metric row above nets to no gain
    }

    void startAndSpan()
    {
        // Starting at day 10 leaves two observations exactly 365 days apart, the shortest span
        // that gets an annualized figure; 364 days, below, gets none.
        const QJsonArray list{obs(0, 100, 0), obs(10, 110, 0), obs(375, 121, 0)};
        const QJsonObject from = CloudLedger::performance(list, "USD", {}, day0.addDays(10));
        QCOMPARE(from.value("observations").toInt(), 2);
        QVERIFY(from.contains("annualizedReturn"));  // 365 days apart
        QJsonObject year = CloudLedger::performance({obs(0, 100, 0), obs(365, 110, 0)}, "USD", {}, {});
        QVERIFY(std::abs(year.value("annualizedReturn").toDouble() - 0.1) < 1e-12);
        QVERIFY(!CloudLedger::performance({obs(0, 100, 0), obs(364, 110, 0)}, "USD", {}, {}).contains("annualizedReturn"));
    }

    void drawdownFromRunningPeak()
    {
        const QJsonObject r = CloudLedger::performance({obs(0, 100, 0), obs(1, 120, 0), obs(2, 90, 0), obs(3, 100, 0)},
                                                       "USD", {}, {});
        // From the peak of 120 down to 90 is 90 / 120 - 1 = -0.25. Measured from the first value
        // it would be only -0.1, and the recovery to 100 must not lessen it.
        QVERIFY(std::abs(r.value("maxDrawdown").toDouble() + 0.25) < 1e-12);
    }

    void volatilityNeedsTwentyDailyReturns()
    {
        QVERIFY(CloudLedger::performance(series(20), "USD", {}, {}).contains("volatility"));
        QVERIFY(!CloudLedger::performance(series(19), "USD", {}, {}).contains("volatility"));
        // Still 20 returns, but one of them spans 5 days, so only 19 are daily.
        const QJsonObject gap = CloudLedger::performance(series(20, 1, 7), "USD", {}, {});
        QVERIFY(gap.contains("totalReturn"));
        QVERIFY(!gap.contains("volatility"));
    }

    void benchmarkFigures()
    {
        const QJsonArray list = series(24);
        QMap<QDate, double> closes;
        // The d % 3 term makes the daily changes uneven. The closes run 100, 102, 104, 103 and end
        // at 124, a benchmark return of 0.24.
        for (int d = 0; d <= 24; ++d)
            closes.insert(day0.addDays(d), 100 + d + (d % 3));
        QJsonObject r = CloudLedger::performance(list, "USD", closes, {});
        QCOMPARE(r.value("matched").toInt(), 24);
        for (const char* key : {"benchmarkReturn", "excessReturn", "beta", "correlation", "trackingError"})
            QVERIFY2(r.contains(key), key);
        QVERIFY(std::abs(r.value("benchmarkReturn").toDouble() - (closes.last() / 100 - 1)) < 1e-12);

        closes.remove(day0.addDays(12));  // two periods unmatched
        r = CloudLedger::performance(list, "USD", closes, {});
        QCOMPARE(r.value("matched").toInt(), 22);
        QVERIFY(!r.contains("benchmarkReturn"));
        QVERIFY(r.contains("beta"));

        // A constant price has zero returns and zero variance, so beta and correlation would
        // divide by zero; the tracking error needs only the differences between the returns.
        QMap<QDate, double> flat;
        for (int d = 0; d <= 24; ++d)
            flat.insert(day0.addDays(d), 50);
        r = CloudLedger::performance(list, "USD", flat, {});
        QVERIFY(!r.contains("beta"));
        QVERIFY(!r.contains("correlation"));
        QVERIFY(r.contains("trackingError"));
    }

    void emptyGivesOnlyCounts()
    {
        const QJsonObject r = CloudLedger::performance({}, "USD", {}, {});
        QCOMPARE(r.keys().size(), 5);
    }
};

TOVRA_TEST(LedgerPerformanceTest)
#include "ledger_performance_test.moc"
