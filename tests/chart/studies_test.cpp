/*
 * Pins the numbers and the settings rules of ChartStudies. Fixtures build candles, enabled()
 * switches one study on through update(), compute() turns candles and settings into named lines,
 * and find() picks a line by name for comparison. Lines carry one value per candle, with NaN where
 * the study has none. Many values are compared bit by bit, so the order of additions and divisions
 * counts as part of the result, not just the formula. average() and smooth() are also called on
 * their own with short lists.
 */
#include "chart_fixtures.h"

#include "support/candles.h"
#include "support/json_fixtures.h"
#include "support/test_registry.h"

#include "chart/cloud_indicators.h"

#include <QJsonArray>
#include <QJsonDocument>
#include <QTest>

#include <cmath>
#include <cstring>

namespace {

Candle januaryCandle(int day, double open, double high, double low, double close, double volume)
{
    return dailyCandle(QDate(2024, 1, 1), day, open, high, low, close, volume);
}

// Ten candles whose every figure was worked out by hand in the order the arithmetic is defined.
QList<Candle> handWorked()
{
    const double closes[] = {10.1, 10.4, 10.2, 10.9, 11.3, 11.0, 10.7, 11.6, 12.2, 11.9};
    // The zero at index 2 must leave VWAP and OBV where they were: 10.2467 and 1500 repeat there
    // in the expected lists.
    const double volumes[] = {1000, 1500, 0, 1200, 900, 1100, 1300, 800, 1600, 1000};
    QList<Candle> candles;
    for (int i = 0; i < 10; ++i) {
        const double open = i > 0 ? closes[i - 1] : closes[i];
        // High and low hang on the close alone, so an open can fall outside them: candle 3 opens
        // at 10.2 with a low of 10.5. Such jumps make the true range exceed the plain 0.7 between
        // high and low.
        candles.append(januaryCandle(i, open, closes[i] + 0.3, closes[i] - 0.4, closes[i], volumes[i]));
    }
    return candles;
}

// A wavy series long enough for every default period.
QList<Candle> wavySeries(int count)
{
    QList<Candle> candles;
    for (int i = 0; i < count; ++i) {
        const double close = 50 + 10 * std::sin(i * 0.37) + 3 * std::cos(i * 1.7);
        // The close formula at i - 1, so each candle opens exactly where the one before it closed;
        // index 0 opens where a candle before it would have closed.
        const double open = 50 + 10 * std::sin((i - 1) * 0.37) + 3 * std::cos((i - 1) * 1.7);
        candles.append(januaryCandle(i, open, std::max(open, close) + 0.8, std::min(open, close) - 0.6, close, 1000 + i));
    }
    return candles;
}

bool sameBits(double a, double b)
{
    // NaN compares unequal to itself and its bits may vary, so two NaNs are matched first.
    // Otherwise the bytes must agree: a difference in the last bit fails, and so does 0.0 against
    // -0.0.
    if (std::isnan(a) && std::isnan(b))
        return true;
    return std::memcmp(&a, &b, sizeof a) == 0;
}

// Returns a pointer into `lines`, so the list has to outlive it; passing a temporary from
// compute() would leave it dangling. The first match wins, and an absent name gives null.
const ChartStudies::Line* find(const QList<ChartStudies::Line>& lines, const QString& name)
{
    for (const ChartStudies::Line& line : lines) {
        if (line.name == name)
            return &line;
    }
    return nullptr;
}

// Returns -1 when no value is finite, which is how a line that exists but has nothing to show is
// recognised.
int firstDefined(const QList<double>& values)
{
    for (int i = 0; i < values.size(); ++i) {
        if (std::isfinite(values[i]))
            return i;
    }
    return -1;
}

QJsonObject enabled(const QString& key, const QJsonObject& patch = {})
{
    QJsonObject settings = ChartStudies::defaults();
    QJsonObject change = patch;
    // Replaces any `enabled` in the patch. The whole change goes through one update(), so rules
    // that tie members together, such as fast below slow, see them at once.
    change.insert(QStringLiteral("enabled"), true);
    // A refused fixture would leave the defaults and test a study that is off, so it aborts the
    // run instead of failing one test.
    if (!ChartStudies::update(settings, key, change))
        qFatal("fixture settings refused");
    return settings;
}

}  // namespace

class ChartStudiesTest : public QObject {
    Q_OBJECT

private slots:
    void defaultsAreAllOff()
    {
        const QJsonObject settings = ChartStudies::defaults();
        QCOMPARE(settings.keys(), (QStringList{"atr", "bollinger", "ema", "macd", "obv", "rsi", "sma", "stochastic",
                                               "vwap", "wma"}));
        for (const QString& key : settings.keys())
            QCOMPARE(settings.value(key).toObject().value("enabled"), QJsonValue(false));
        QVERIFY(ChartStudies::compute(wavySeries(300), settings).isEmpty());
        QCOMPARE(ChartStudies::label("atr"), QStringLiteral("平均真实波幅"));
        QCOMPARE(ChartStudies::label("nope"), QString());
    }

    void updateIsAllOrNothing_data()
    {
        QTest::addColumn<QString>("key");
        QTest::addColumn<QString>("patch");
        QTest::addColumn<bool>("accepted");
        QTest::newRow("empty patch") << "sma" << "{}" << false;
        QTest::newRow("number patch") << "sma" << "5" << false;
        QTest::newRow("unknown study") << "kdj" << "{\"enabled\": true}" << false;
        QTest::newRow("parameter the study lacks") << "sma" << "{\"period\": 10}" << false;
        QTest::newRow("repeated period") << "sma" << "{\"periods\": [20, 20]}" << false;
        QTest::newRow("no periods") << "sma" << "{\"periods\": []}" << false;
        // Twelve periods fit and thirteen don't; each must be a whole number from 1 to 1000 and
        // appear once.
        QTest::newRow("13 periods") << "sma" << "{\"periods\": [1,2,3,4,5,6,7,8,9,10,11,12,13]}" << false;
        QTest::newRow("12 periods") << "sma" << "{\"periods\": [1,2,3,4,5,6,7,8,9,10,11,12]}" << true;
        QTest::newRow("period 0") << "sma" << "{\"periods\": [0]}" << false;
        QTest::newRow("period 1001") << "sma" << "{\"periods\": [1001]}" << false;
        QTest::newRow("fractional period") << "sma" << "{\"periods\": [2.5]}" << false;
        QTest::newRow("period 1000") << "sma" << "{\"periods\": [1000]}" << true;
        QTest::newRow("numeric text") << "rsi" << "{\"period\": \"20\"}" << false;
        // JSON has one number type, so 20.0 passes as a whole period, while the text "20" isn't
        // converted.
        QTest::newRow("whole double") << "rsi" << "{\"period\": 20.0}" << true;
        QTest::newRow("deviations 10") << "bollinger" << "{\"deviations\": 10}" << true;
        QTest::newRow("deviations 0") << "bollinger" << "{\"deviations\": 0}" << false;
        QTest::newRow("deviations 10.5") << "bollinger" << "{\"deviations\": 10.5}" << false;
        QTest::newRow("deviations 0.5") << "bollinger" << "{\"deviations\": 0.5}" << true;
        QTest::newRow("anchor case") << "vwap" << "{\"anchor\": \"Session\"}" << false;
        QTest::newRow("anchor source") << "vwap" << "{\"anchor\": \"source\"}" << true;
        QTest::newRow("enabled as text") << "rsi" << "{\"enabled\": \"true\"}" << false;
        // A lone fast is checked against the slow already stored, 26 by default, and equal isn't
        // below. Given together, 30 and 40 pass because the merged pair is what counts, though 30
        // alone is above the stored 26.
        QTest::newRow("fast not below slow") << "macd" << "{\"fast\": 26}" << false;
        QTest::newRow("fast and slow together") << "macd" << "{\"fast\": 30, \"slow\": 40}" << true;
        QTest::newRow("one bad member spoils all") << "stochastic" << "{\"period\": 9, \"smooth\": 0}" << false;
        QTest::newRow("boolean enables") << "rsi" << "true" << true;
    }

    void updateIsAllOrNothing()
    {
        QFETCH(QString, key);
        QFETCH(QString, patch);
        QFETCH(bool, accepted);
        QJsonObject settings = ChartStudies::defaults();
        const QJsonObject before = settings;
        const QJsonValue value = json(patch.toUtf8().constData());
        QCOMPARE(ChartStudies::update(settings, key, value), accepted);
        if (!accepted) {
            QCOMPARE(settings, before);
            return;
        }
        const QJsonObject study = settings.value(key).toObject();
        // A bare boolean stands for an object with just `enabled`, which lets both patch forms run
        // through one loop.
        const QJsonObject applied = value.isBool() ? QJsonObject{{"enabled", value}} : value.toObject();
        for (auto it = applied.begin(); it != applied.end(); ++it)
            QCOMPARE(study.value(it.key()), it.value());
        QCOMPARE(study.keys(), before.value(key).toObject().keys());
    }

    void booleanPatchKeepsParameters()
    {
        QJsonObject settings = ChartStudies::defaults();
        QVERIFY(ChartStudies::update(settings, "rsi", QJsonObject{{"period", 9}}));
        // The switch must keep the 9 stored by the patch before it instead of going back to the
        // default period.
        QVERIFY(ChartStudies::update(settings, "rsi", true));
        QCOMPARE(settings.value("rsi").toObject(), (QJsonObject{{"enabled", true}, {"period", 9}}));
    }

    void firstDefinedIndex_data()
    {
        QTest::addColumn<QString>("study");
        QTest::addColumn<QJsonObject>("patch");
        QTest::addColumn<QString>("line");
        QTest::addColumn<int>("index");
        const QJsonObject periods{{"periods", QJsonArray{1, 5, 20}}};
        // An average over n closes has its first full window at index n - 1: 5 gives 4 and 20
        // gives 19.
        QTest::newRow("SMA 1") << "sma" << periods << "SMA 1" << 0;
        QTest::newRow("SMA 5") << "sma" << periods << "SMA 5" << 4;
        QTest::newRow("SMA 20") << "sma" << periods << "SMA 20" << 19;
        QTest::newRow("EMA 20") << "ema" << periods << "EMA 20" << 19;
        QTest::newRow("WMA 20") << "wma" << QJsonObject{} << "WMA 20" << 19;
        QTest::newRow("BB") << "bollinger" << QJsonObject{} << "BB" << 19;
        QTest::newRow("BB lower") << "bollinger" << QJsonObject{} << "BB\u2212" << 19;
        // RSI works on changes between closes, and the first candle has none, so period 14 starts
        // at 14 rather than 13.
        QTest::newRow("RSI") << "rsi" << QJsonObject{} << "RSI" << 14;
        QTest::newRow("RSI 5") << "rsi" << QJsonObject{{"period", 5}} << "RSI" << 5;
        // The line waits for the slow average of 26 closes, hence 25. The signal then averages
        // nine values of the line, and 25 + 8 is 33; the histogram needs both.
        QTest::newRow("MACD line") << "macd" << QJsonObject{} << "MACD" << 25;
        QTest::newRow("MACD signal") << "macd" << QJsonObject{} << "Signal" << 33;
        QTest::newRow("MACD histogram") << "macd" << QJsonObject{} << "Histogram" << 33;
        // %K needs 14 candles, and %D averages three of its values: 13 + 2 is 15. With 5 and 4 it
        // is 4 + 3 = 7.
        QTest::newRow("%K") << "stochastic" << QJsonObject{} << "%K" << 13;
        QTest::newRow("%D") << "stochastic" << QJsonObject{} << "%D" << 15;
        QTest::newRow("%D 5/4") << "stochastic" << QJsonObject{{"period", 5}, {"smooth", 4}} << "%D" << 7;
        // Unlike in RSI, the first candle counts here, with its own high minus low, so 14 ranges
        // are complete at index 13.
        QTest::newRow("ATR") << "atr" << QJsonObject{} << "ATR" << 13;
        QTest::newRow("OBV") << "obv" << QJsonObject{} << "OBV" << 0;
        QTest::newRow("VWAP") << "vwap" << QJsonObject{} << "VWAP" << 0;
    }

    void firstDefinedIndex()
    {
        QFETCH(QString, study);
        QFETCH(QJsonObject, patch);
        QFETCH(QString, line);
        QFETCH(int, index);
        const QList<Candle> candles = wavySeries(120);
        const QList<ChartStudies::Line> lines = ChartStudies::compute(candles, enabled(study, patch));
        const ChartStudies::Line* found = find(lines, line);
        QVERIFY(found);
        QCOMPARE(found->values.size(), candles.size());
        QCOMPARE(firstDefined(found->values), index);
    }

    void shortSeriesKeepsEveryLine()
    {
        const QList<ChartStudies::Line> lines =
            ChartStudies::compute(wavySeries(5), enabled("sma", {{"periods", QJsonArray{5, 10}}}));
        // SMA 10 can't be formed from five candles, yet its line stays in the result at full
        // length, filled with NaN.
        QCOMPARE(lines.size(), 2);
        QCOMPARE(firstDefined(lines[0].values), 4);
        QCOMPARE(firstDefined(lines[1].values), -1);
        QCOMPARE(lines[1].values.size(), 5);

        const QList<ChartStudies::Line> none = ChartStudies::compute({}, enabled("macd"));
        QCOMPARE(none.size(), 3);
        for (const ChartStudies::Line& line : none)
            QVERIFY(line.values.isEmpty());
    }

    void periodOneRepeatsCloses()
    {
        const QList<Candle> candles = wavySeries(30);
        const QList<ChartStudies::Line> lines =
            ChartStudies::compute(candles, enabled("ema", {{"periods", QJsonArray{1}}}));
        const QList<ChartStudies::Line> sma =
            ChartStudies::compute(candles, enabled("sma", {{"periods", QJsonArray{1}}}));
        for (int i = 0; i < candles.size(); ++i) {
            // With period 1 the smoothing factor 2 / (1 + 1) is 1 and so is the divisor, so no
            // rounding may creep in and the closes come back bit for bit.
            QVERIFY(sameBits(lines[0].values[i], candles[i].close));
            QVERIFY(sameBits(sma[0].values[i], candles[i].close));
        }
    }

    // Identical candles: no gains nor losses, no spread, no range.
    void flatSeries()
    {
        QList<Candle> candles;
        for (int i = 0; i < 40; ++i)
            candles.append(januaryCandle(i, 20, 20, 20, 20, 100));
        QJsonObject settings = ChartStudies::defaults();
        for (const QString& key : QStringList{"rsi", "bollinger", "stochastic"})
            QVERIFY(ChartStudies::update(settings, key, true));
        const QList<ChartStudies::Line> lines = ChartStudies::compute(candles, settings);

        // With neither gains nor losses the usual ratio would be 0 / 0; the value expected is the
        // neutral 50, after 14 undefined ones.
        const ChartStudies::Line* rsi = find(lines, "RSI");
        for (int i = 0; i < candles.size(); ++i) {
            if (i < 14)
                QVERIFY(std::isnan(rsi->values[i]));
            else
                QCOMPARE(rsi->values[i], 50.0);
        }
        const ChartStudies::Line* middle = find(lines, "BB");
        const ChartStudies::Line* upper = find(lines, "BB+");
        const ChartStudies::Line* lower = find(lines, "BB\u2212");
        for (int i = 19; i < candles.size(); ++i) {
            QCOMPARE(upper->values[i], middle->values[i]);
            QCOMPARE(lower->values[i], middle->values[i]);
        }
        // The range from high to low is zero, so %K has nothing to divide by and stays undefined;
        // %D, an average of %K, follows it.
        QCOMPARE(firstDefined(find(lines, "%K")->values), -1);
        QCOMPARE(firstDefined(find(lines, "%D")->values), -1);
    }

    void risingSeriesGivesRsi100()
    {
        QList<Candle> candles;
        for (int i = 0; i < 30; ++i)
            candles.append(januaryCandle(i, 10 + i, 10.5 + i, 9.5 + i, 10 + i, 100));
        // Each close is 1 above the last, so the average loss is zero and RSI has to sit at its
        // upper limit.
        const QList<ChartStudies::Line> lines = ChartStudies::compute(candles, enabled("rsi"));
        QCOMPARE(firstDefined(lines[0].values), 14);
        for (int i = 14; i < candles.size(); ++i)
            QCOMPARE(lines[0].values[i], 100.0);
    }

    // Every value of the ten-candle fixture, as the defined order of operations gives it.
    void exactArithmetic_data()
    {
        QTest::addColumn<QString>("study");
        QTest::addColumn<QJsonObject>("patch");
        QTest::addColumn<QString>("line");
        QTest::addColumn<QList<double>>("expected");
        QTest::newRow("SMA 3") << "sma" << QJsonObject{{"periods", QJsonArray{3}}} << "SMA 3"
                               << QList<double>{kNaN, kNaN, 10.233333333333334, 10.5, 10.8, 11.066666666666666, 11.0, 11.1,
                                                11.5, 11.9};
        // Weights are 1, 2 and 3 from oldest to newest, divided by 6: (10.1 + 20.8 + 30.6) / 6 =
        // 10.25 at index 2.
        QTest::newRow("WMA 3") << "wma" << QJsonObject{{"periods", QJsonArray{3}}} << "WMA 3"
                               << QList<double>{kNaN, kNaN, 10.25, 10.583333333333332, 10.983333333333334,
                                                11.083333333333334, 10.899999999999999, 11.2, 11.75, 11.95};
        // Starts from the simple average 10.2333 and then moves by 2 / (3 + 1) of the distance to
        // each close: halfway to 10.9 gives 10.5667 at index 3.
        QTest::newRow("EMA 3") << "ema" << QJsonObject{{"periods", QJsonArray{3}}} << "EMA 3"
                               << QList<double>{kNaN, kNaN, 10.233333333333334, 10.566666666666666, 10.933333333333334,
                                                10.966666666666667, 10.833333333333332, 11.216666666666665,
                                                11.708333333333332, 11.804166666666667};
        const QJsonObject bands{{"period", 3}, {"deviations", 2.5}};
        // The variance divides by the period, not by one less. At index 2 the squares sum to
        // 0.046667, a third of that has the root 0.12472, and 2.5 of those above 10.2333 make
        // 10.5451.
        QTest::newRow("BB+") << "bollinger" << bands << "BB+"
                             << QList<double>{kNaN, kNaN, 10.545138115564496, 11.235980072193987, 11.93651514141549,
                                              11.491584959466065, 11.612372435695796, 12.035414346693486,
                                              13.041103500742244, 12.512372435695795};
        QTest::newRow("BB-") << "bollinger" << bands << "BB\u2212"
                             << QList<double>{kNaN, kNaN, 9.921528551102172, 9.764019927806013, 9.66348485858451,
                                              10.641748373867268, 10.387627564304204, 10.164585653306514,
                                              9.958896499257756, 11.287627564304206};
        // The first three changes are +0.3, -0.2 and +0.7, so gains to losses is 5 and 100 - 100 /
        // 6 = 83.33. Later averages keep two thirds of the old value and take in a third of the
        // new change: at index 4 the ratio is 8 and the RSI 88.89.
        QTest::newRow("RSI 3") << "rsi" << QJsonObject{{"period", 3}} << "RSI"
                               << QList<double>{kNaN, kNaN, kNaN, 83.33333333333329, 88.88888888888886, 64.64646464646461,
                                                45.87813620071682, 76.5345765345765, 85.01984126984124, 66.88127987513417};
        const QJsonObject macd{{"fast", 2}, {"slow", 4}, {"signal", 2}};
        // Both averages start from a simple one. At index 3 the slow is 10.4 and the fast 10.6722,
        // so the line begins with 0.2722.
        QTest::newRow("MACD") << "macd" << macd << "MACD"
                              << QList<double>{kNaN, kNaN, kNaN, 0.27222222222222214, 0.33074074074074034,
                                               0.17424691358024624, 0.016482304526746816, 0.22053410150891395,
                                               0.3625353671696381, 0.2142595223898791};
        QTest::newRow("Signal") << "macd" << macd << "Signal"
                                << QList<double>{kNaN, kNaN, kNaN, kNaN, 0.30148148148148124, 0.21665843621399122,
                                                 0.0832076817558283, 0.1747586282578854, 0.2999431208657205,
                                                 0.24282072188182624};
        QTest::newRow("Histogram") << "macd" << macd << "Histogram"
                                   << QList<double>{kNaN, kNaN, kNaN, kNaN, 0.029259259259259096, -0.04241152263374498,
                                                    -0.06672537722908148, 0.04577547325102854, 0.06259224630391758,
                                                    -0.02856119949194713};
        const QJsonObject stochastic{{"period", 3}, {"smooth", 2}};
        // At index 2 the three candles span 9.7 to 10.7, and the close of 10.2 lies halfway: 50,
        // up to rounding in the last digits.
        QTest::newRow("%K") << "stochastic" << stochastic << "%K"
                            << QList<double>{kNaN, kNaN, 49.999999999999915, 78.57142857142856, 83.33333333333331,
                                             45.454545454545396, 30.769230769230738, 81.24999999999996,
                                             86.36363636363633, 53.8461538461539};
        QTest::newRow("%D") << "stochastic" << stochastic << "%D"
                            << QList<double>{kNaN, kNaN, kNaN, 64.28571428571423, 80.95238095238093, 64.39393939393935,
                                             38.111888111888064, 56.009615384615344, 83.80681818181814,
                                             70.10489510489512};
        // Three ranges of 0.7 average to the first value. Candle 3 reaches from the previous close
        // 10.2 up to 11.2, a true range of 1.0, and (2 * 0.7 + 1.0) / 3 = 0.8.
        QTest::newRow("ATR 3") << "atr" << QJsonObject{{"period", 3}} << "ATR"
                               << QList<double>{kNaN, kNaN, 0.7000000000000011, 0.8000000000000014, 0.7666666666666679,
                                                0.7444444444444458, 0.729629629629631, 0.8864197530864211,
                                                0.8909465020576142, 0.8272976680384099};
        // Each candle counts with a third of high + low + close: 10.0667 at volume 1000 and
        // 10.3667 at 1500 give 10.2467.
        QTest::newRow("VWAP") << "vwap" << QJsonObject{} << "VWAP"
                              << QList<double>{10.066666666666666, 10.246666666666666, 10.246666666666666,
                                               10.447747747747748, 10.607971014492755, 10.677192982456141,
                                               10.675238095238097, 10.766666666666667, 11.004964539007094,
                                               11.087820512820514};
        // Starts at 0, not at the first volume, then adds the volume when the close rises and
        // subtracts it when it falls: 3600 - 1100 = 2500 at index 5.
        QTest::newRow("OBV") << "obv" << QJsonObject{} << "OBV"
                             << QList<double>{0, 1500, 1500, 2700, 3600, 2500, 1200, 2000, 3600, 2600};
    }

    void exactArithmetic()
    {
        QFETCH(QString, study);
        QFETCH(QJsonObject, patch);
        QFETCH(QString, line);
        QFETCH(QList<double>, expected);
        const ChartStudies::Line* found = nullptr;
        const QList<ChartStudies::Line> lines = ChartStudies::compute(handWorked(), enabled(study, patch));
        found = find(lines, line);
        QVERIFY(found);
        QCOMPARE(found->values.size(), expected.size());
        for (int i = 0; i < expected.size(); ++i) {
            // QCOMPARE on doubles tolerates small differences, so the bits are compared here. The
            // message prints 17 significant digits, enough to tell any two doubles apart.
            if (!sameBits(found->values[i], expected[i]))
                QFAIL(qPrintable(QStringLiteral("%1[%2] = %3, expected %4")
                                     .arg(line)
                                     .arg(i)
                                     .arg(found->values[i], 0, 'g', 17)
                                     .arg(expected[i], 0, 'g', 17)));
        }
    }

    // Dividing each term first gives other bits than dividing the sum.
    void averageDividesEachTerm()
    {
        const QList<double> values{0.1, 0.2, 0.7, 1.3, 2.9, 0.3, 5.1};
        const QList<double> simple = ChartStudies::average(values, 3, false);
        QVERIFY(sameBits(simple[4], 1.6333333333333333));
        // Shows that the two orders of dividing really differ for these inputs; if they agreed,
        // the check before this one could not tell them apart.
        QVERIFY(!sameBits(simple[4], (0.7 + 1.3 + 2.9) / 3));
        const QList<double> weighted = ChartStudies::average(values, 3, true);
        QVERIFY(sameBits(weighted[2], 0.43333333333333324));
        // Index 2 still has the NaN in its window, but index 3 sees just 3 and 4 and must be 3.5.
        // A NaN may not linger the way it would in a running sum.
        QVERIFY(std::isnan(ChartStudies::average({1, kNaN, 3, 4}, 2, false)[2]));
        QCOMPARE(ChartStudies::average({1, kNaN, 3, 4}, 2, false)[3], 3.5);
    }

    // Long series take the path that sums several windows side by side; every value must still
    // be that of its window summed alone, oldest first, NaN windows included.
    void longSeriesSumEachWindowAlone_data()
    {
        QTest::addColumn<int>("period");
        for (const int period : {1, 2, 7, 20, 200})
            QTest::addRow("period %d", period) << period;
    }

    void longSeriesSumEachWindowAlone()
    {
        QFETCH(int, period);
        const QList<Candle> candles = wavySeries(1003);
        QList<double> closes;
        for (const Candle& c : candles)
            closes.append(c.close);
        QList<double> gappy = closes;
        // Blanks the windows that end at 500 up to 500 + period - 1, such as 500 to 519 for period
        // 20, and no others.
        gappy[500] = kNaN;
        // The reference: each window is summed from zero, oldest value first, with `term` giving
        // the addend at position k. Nothing carries over from one window to the next.
        const auto windows = [&](const QList<double>& values, const auto& term) {
            QList<double> out(values.size(), kNaN);
            for (qsizetype i = period - 1; i < values.size(); ++i) {
                double sum = 0;
                for (int k = 0; k < period; ++k)
                    sum = sum + term(values, i, k);
                out[i] = sum;
            }
            return out;
        };
        const auto simple = [&](const QList<double>& v, qsizetype i, int k) { return v[i - period + 1 + k] / period; };
        // The sum of the weights 1 to period, 210 for period 20.
        const double divisor = double(period) * (period + 1) / 2;
        const auto weighted = [&](const QList<double>& v, qsizetype i, int k) {
            return ((k + 1) * v[i - period + 1 + k]) / divisor;
        };
        const auto sameSeries = [](const QList<double>& a, const QList<double>& b) {
            // The sizes are compared first because std::equal with three iterators reads the
            // second list as far as the first one goes.
            return a.size() == b.size() && std::equal(a.cbegin(), a.cend(), b.cbegin(), sameBits);
        };
        for (const QList<double>& values : {closes, gappy}) {
            QVERIFY(sameSeries(ChartStudies::average(values, period, false), windows(values, simple)));
            QVERIFY(sameSeries(ChartStudies::average(values, period, true), windows(values, weighted)));
        }

        const QList<double> middle = windows(closes, simple);
        // The mean is that of the window ending at i, the same for each of its terms, so `middle`
        // has to be complete before the variances are summed.
        const auto deviation = [&](const QList<double>& v, qsizetype i, int k) {
            const double d = v[i - period + 1 + k] - middle[i];
            return (d * d) / period;
        };
        const QList<double> variances = windows(closes, deviation);
        const QList<ChartStudies::Line> lines =
            ChartStudies::compute(candles, enabled("bollinger", QJsonObject{{"period", period}, {"deviations", 2.5}}));
        const ChartStudies::Line* upper = find(lines, QStringLiteral("BB+"));
        const ChartStudies::Line* lower = find(lines, QStringLiteral("BB\u2212"));
        QVERIFY(upper && lower);
        // Runs from 0, not from the first full window. The reference is NaN there and sameBits()
        // matches NaN only with NaN, so the leading band values must be undefined as well.
        for (qsizetype i = 0; i < closes.size(); ++i) {
            const double width = 2.5 * std::sqrt(variances[i]);
            QVERIFY(sameBits(upper->values[i], middle[i] + width));
            QVERIFY(sameBits(lower->values[i], middle[i] - width));
        }
    }

    // Lines handed back for reuse give the same values as a fresh computation, and a list that
    // is still held elsewhere is left alone.
    void recomputingOverReplacedLines()
    {
        QJsonObject settings = ChartStudies::defaults();
        for (const QString& key : settings.keys())
            QVERIFY(ChartStudies::update(settings, key, true));
        // Other closes, other volumes and a longer list, so a value or a length left over from the
        // reused lines would show in the comparison.
        QList<Candle> other = wavySeries(300);
        for (Candle& c : other) {
            c.close *= 3;
            c.volume = 7;
        }
        const QList<Candle> candles = wavySeries(260);
        const QList<ChartStudies::Line> fresh = ChartStudies::compute(candles, settings);
        const auto same = [](const QList<ChartStudies::Line>& a, const QList<ChartStudies::Line>& b) {
            if (a.size() != b.size())
                return false;
            for (qsizetype i = 0; i < a.size(); ++i) {
                if (a[i].name != b[i].name || a[i].values.size() != b[i].values.size()
                    || !std::equal(a[i].values.cbegin(), a[i].values.cend(), b[i].values.cbegin(), sameBits))
                    return false;
            }
            return true;
        };
        QVERIFY(same(ChartStudies::compute(candles, settings, ChartStudies::compute(candles, settings)), fresh));
        QVERIFY(same(ChartStudies::compute(candles, settings, ChartStudies::compute(other, settings)), fresh));
        const QList<ChartStudies::Line> held = ChartStudies::compute(other, settings);
        QVERIFY(same(ChartStudies::compute(candles, settings, held), fresh));
        // Compared with a new computation from `other`, which shows that reuse did not write
        // through to the list still held here.
        QVERIFY(same(held, ChartStudies::compute(other, settings)));
    }

    void smoothingRestartsAfterGaps()
    {
        // Factor 0.5 over period 2: (2 + 4) / 2 = 3 starts the first run. The NaN ends it, 6 alone
        // isn't enough to start again, (6 + 8) / 2 = 7 is, and halfway from 7 to 10 gives 8.5.
        const QList<double> out = ChartStudies::smooth({2, 4, kNaN, 6, 8, 10}, 2, 0.5);
        QVERIFY(std::isnan(out[0]));
        QCOMPARE(out[1], 3.0);
        QVERIFY(std::isnan(out[2]));
        QVERIFY(std::isnan(out[3]));
        QCOMPARE(out[4], 7.0);
        QCOMPARE(out[5], 8.5);
    }

    void vwapSessions()
    {
        // Daily candles never reset under "auto".
        QList<Candle> daily = handWorked();
        const QList<double> running = ChartStudies::compute(daily, enabled("vwap"))[0].values;
        // Were each day a session of its own, the value would be this candle's own average of
        // high, low and close; a running average has to differ from that.
        QVERIFY(running[5] != daily[5].high / 3 + daily[5].low / 3 + daily[5].close / 3);

        // Minute candles over two UTC dates restart at the second date.
        QList<Candle> minutes;
        // The candles fall at 23:58, 23:59, 0:00 and on, so index 2 is the first one of the new
        // date.
        const QDateTime start(QDate(2024, 3, 4), QTime(23, 58), Qt::UTC);
        for (int i = 0; i < 5; ++i) {
            Candle c = januaryCandle(0, 10 + i, 11 + i, 9 + i, 10 + i, 100);
            c.time = start.addSecs(60 * i);
            minutes.append(c);
        }
        const QList<double> session = ChartStudies::compute(minutes, enabled("vwap"))[0].values;
        const Candle& third = minutes[2];
        // A session's first value is its candle's own average price, 12 here, with the three
        // divisions done before adding so that the bits agree. Index 1 still blends two candles
        // and gives 10.5, not 11.
        QVERIFY(sameBits(session[2], third.high / 3 + third.low / 3 + third.close / 3));
        QVERIFY(session[1] != minutes[1].high / 3 + minutes[1].low / 3 + minutes[1].close / 3);
        const QList<double> source = ChartStudies::compute(minutes, enabled("vwap", {{"anchor", "source"}}))[0].values;
        QVERIFY(source[2] != session[2]);
    }

    void missingVolumeBlanksTheRest()
    {
        QList<Candle> candles = handWorked();
        // Both studies accumulate volume, so one unknown volume leaves the totals unknown from
        // here on, not just at this candle.
        candles[4].volume = kNaN;
        QJsonObject settings = enabled("vwap");
        QVERIFY(ChartStudies::update(settings, "obv", true));
        const QList<ChartStudies::Line> lines = ChartStudies::compute(candles, settings);
        for (const ChartStudies::Line& line : lines) {
            QVERIFY(std::isfinite(line.values[3]));
            for (int i = 4; i < candles.size(); ++i)
                QVERIFY2(std::isnan(line.values[i]), qPrintable(line.name));
        }
    }

    void lineOrderAndPalette()
    {
        QJsonObject settings = ChartStudies::defaults();
        for (const QString& key : settings.keys())
            QVERIFY(ChartStudies::update(settings, key, true));
        QVERIFY(ChartStudies::update(settings, "ema", QJsonObject{{"periods", QJsonArray{9}}}));
        // The periods are unsorted, and their lines must come in the order given, while the
        // studies themselves come in key order.
        QVERIFY(ChartStudies::update(settings, "sma", QJsonObject{{"periods", QJsonArray{200, 5, 1, 2, 3, 4, 6}}}));
        const QList<ChartStudies::Line> lines = ChartStudies::compute(wavySeries(50), settings);
        QStringList names;
        for (const ChartStudies::Line& line : lines)
            names << line.name;
        QCOMPARE(names, (QStringList{"ATR", "BB", "BB+", "BB\u2212", "EMA 9", "Histogram", "MACD", "Signal", "OBV",
                                     "RSI", "SMA 200", "SMA 5", "SMA 1", "SMA 2", "SMA 3", "SMA 4", "SMA 6", "%K", "%D",
                                     "VWAP", "WMA 20"}));
        const ChartStudies::Line* sma200 = find(lines, "SMA 200");
        // The first SMA and the seventh, SMA 6, share this colour: after six lines the palette
        // starts over.
        QCOMPARE(sma200->color, QColor("#368fc6"));
        QCOMPARE(find(lines, "SMA 5")->color, QColor("#d48c1d"));
        QCOMPARE(find(lines, "SMA 6")->color, QColor("#368fc6"));
        QCOMPARE(find(lines, "VWAP")->color, QColor("#199474"));
        QCOMPARE(find(lines, "BB\u2212")->color, QColor("#9271cf"));
        QVERIFY(find(lines, "Histogram")->histogram);
        QVERIFY(!find(lines, "MACD")->histogram);
        QVERIFY(sma200->overlay && find(lines, "VWAP")->overlay && find(lines, "BB")->overlay);
        QVERIFY(!find(lines, "RSI")->overlay && !find(lines, "ATR")->overlay);
    }
};

TOVRA_TEST(ChartStudiesTest)
#include "studies_test.moc"
