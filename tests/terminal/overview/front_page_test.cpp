/*
 * Checks the calculations behind the front page without any widget or network. JSON literals go
 * through focus scoring and ranking, through storeFrontRows, which fills price histories and daily
 * amounts, and through the functions that sum up mainland activity, write desk lines and compute
 * the volume multiple. The ranking and multiple tests are driven by tables; the others trace a few
 * fixed inputs. Much of the input is deliberately uneven, with numbers sent as text, missing
 * fields and repeated days, because the results depend on how these are treated.
 */
#include "support/test_registry.h"

#include "terminal/overview/focus_ranking.h"
#include "terminal/overview/front_page.h"

#include <QJsonDocument>
#include <QTest>

#include <cmath>

namespace {

// Text that does not parse gives an empty array and no error, so a typing mistake in a fixture
// shows up as missing rows.
QJsonArray array(const QByteArray& json)
{
    return QJsonDocument::fromJson(json).array();
}

// Reduces the rows to their symbols and keeps their order, which is what the ranking tests
// compare.
QStringList symbols(const QJsonArray& rows)
{
    QStringList list;
    for (const QJsonValue& row : rows)
        list << row.toObject().value(QStringLiteral("symbol")).toString();
    return list;
}

// Makes one candle a day from 1 January 2026. Only the volume varies, since the multiple is
// computed from volumes.
QList<Candle> volumes(const QList<double>& values)
{
    QList<Candle> candles;
    for (int i = 0; i < values.size(); ++i)
        candles.append(Candle{QDateTime(QDate(2026, 1, 1).addDays(i), QTime(12, 0), Qt::UTC), 0, 0, 0, 1, values.at(i)});
    return candles;
}

}  // namespace

class FrontPageTest : public QObject {
    Q_OBJECT

private slots:
    // US rows come first, at most two, followed by at most one from cn, hk or kr. In the first row
    // KRX therefore stands last with the highest score, HKX loses to it with 5, and JPX is left
    // out with 40 because jp belongs to neither group.
    void ranking_data()
    {
        QTest::addColumn<QByteArray>("universe");
        QTest::addColumn<QStringList>("expected");
        // Scores: AAA intraday 3% → 15; BBB last session 8%+ capped → 12 plus cap 12 → 24;
        // CCC turnover 10 → 20; KRX intraday 9% capped → 40.
        QTest::newRow("two US in rank order, then the best of cn/hk/kr")
            << QByteArray(R"([
                {"symbol":"AAA","market":"us","quote":{"price":1,"changePct":3,"status":"intraday"}},
                {"symbol":"BBB","market":"us","marketCapUsd":200000000000,"quote":{"price":1,"changePct":-9,"status":"last_regular_session"}},
                {"symbol":"CCC","market":"us","quote":{"price":1,"changePct":0,"turnoverPct":10}},
                {"symbol":"KRX","market":"kr","quote":{"price":1,"changePct":9,"status":"intraday"}},
                {"symbol":"JPX","market":"jp","quote":{"price":1,"changePct":9,"status":"intraday"}},
                {"symbol":"HKX","market":"hk","quote":{"price":1,"changePct":1,"status":"intraday"}}])")
            << QStringList{"BBB", "CCC", "KRX"};
        // Both score 5 and have no capitalisation, so the symbols decide. Upper case letters sort
        // before lower case ones, which makes the order independent of the input.
        QTest::newRow("equal score and size: symbol order, upper case first")
            << QByteArray(R"([
                {"symbol":"amd","market":"us","quote":{"price":1,"changePct":1,"status":"intraday"}},
                {"symbol":"AMD","market":"us","quote":{"price":1,"changePct":1,"status":"intraday"}}])")
            << QStringList{"AMD", "amd"};
        // Without a status the change adds nothing, so both score 0 and the capitalisation of 9
        // goes before 5.
        QTest::newRow("equal score: larger capitalisation first")
            << QByteArray(R"([
                {"symbol":"A","market":"us","marketCapUsd":5,"quote":{"price":1,"changePct":1}},
                {"symbol":"B","market":"us","marketCapUsd":9,"quote":{"price":1,"changePct":1}}])")
            << QStringList{"B", "A"};
        // CAP scores 2 × 10 = 20, MID 2 × 9 = 18 and LOW 2 × −3 = −6. LOW then falls to the limit
        // of two US rows.
        QTest::newRow("turnover above 10 caps at 20, negative lowers")
            << QByteArray(R"([
                {"symbol":"LOW","market":"us","quote":{"price":1,"changePct":0,"turnoverPct":-3}},
                {"symbol":"CAP","market":"us","quote":{"price":1,"changePct":0,"turnoverPct":10.5}},
                {"symbol":"MID","market":"us","quote":{"price":1,"changePct":0,"turnoverPct":9}}])")
            << QStringList{"CAP", "MID"};
        // The free US places are not filled from other markets: 600000.SH scores 10 and is dropped
        // behind 0700.HK with 20.
        QTest::newRow("no US candidate: the single best cn/hk/kr")
            << QByteArray(R"([
                {"symbol":"600000.SH","market":"cn","quote":{"price":1,"changePct":2,"status":"intraday"}},
                {"symbol":"0700.HK","market":"hk","quote":{"price":1,"changePct":4,"status":"intraday"}}])")
            << QStringList{"0700.HK"};
        // Each object fails for its own reason: AAA has a text price, BBB no change, and CCC a
        // market in capitals, which is not matched. Entries that are no objects are passed over.
        QTest::newRow("prices sent as text are not candidates")
            << QByteArray(R"([
                {"symbol":"AAA","market":"us","quote":{"price":"1","changePct":3}},
                {"symbol":"BBB","market":"us","quote":{"price":1}},
                {"symbol":"CCC","market":"US","quote":{"price":1,"changePct":3}},
                "junk", 7])")
            << QStringList{};
    }

    void ranking()
    {
        QFETCH(QByteArray, universe);
        QFETCH(QStringList, expected);
        const QJsonArray rows = rankFocusUniverse(array(universe));
        QCOMPARE(symbols(rows), expected);
        // The score travels with the row as a number under _score.
        for (const QJsonValue& row : rows)
            QVERIFY(row.toObject().value(QStringLiteral("_score")).isDouble());
    }

    void scores()
    {
        const auto score = [](const char* json) { return focusScore(QJsonDocument::fromJson(json).object()); };
        // The size of the move counts, not its direction, and stops at 8: 5 × 8 = 40.
        QCOMPARE(score(R"({"quote":{"changePct":-12,"status":"intraday"}})"), 40.0);
        // After the session the change weighs 1.5 instead of 5: 1.5 × 2 + 2 × 3 = 9.
        QCOMPARE(score(R"({"quote":{"changePct":2,"status":"last_regular_session","turnoverPct":3}})"), 9.0);
        // One dollar below 200 billion earns no capitalisation bonus, and a closed status gives
        // the change no weight.
        QCOMPARE(score(R"({"marketCapUsd":199999999999,"quote":{"changePct":2,"status":"closed"}})"), 0.0);
        // The bonus of 12 starts at exactly 200 billion.
        QCOMPARE(score(R"({"marketCapUsd":200000000000,"quote":{"changePct":2}})"), 12.0);
    }

    // Rows become one close-and-volume candle per code and day; later rows of a day win.
    void rowsToHistories()
    {
        QHash<QString, Prices> histories;
        DailyAmounts amounts;
        // KEEP already has a history. Its one row in the batch has a negative close, so the old
        // candle must stay instead of being replaced by an empty history.
        histories.insert(QStringLiteral("KEEP"), Prices{{Candle{}}, {}, {}, {}, false});
        // Code and day may come under either field name, and the day as text, number or dashed
        // date. Both rows of 3 March fall on one day, so 102 replaces 101.5. A close of 0, an
        // unreadable day and an empty code produce nothing.
        storeFrontRows(array(R"([
            {"ts_code":"HSI","trade_date":"20260302","close":100},
            {"ts_code":"HSI","trade_date":20260303,"close":"101.5"},
            {"symbol":"HSI","date":"2026-03-03","close":102},
            {"ts_code":"HSI","trade_date":"20260304","close":0},
            {"ts_code":"HSI","trade_date":"bad","close":5},
            {"ts_code":"","trade_date":"20260305","close":5},
            {"ts_code":"KEEP","trade_date":"20260305","close":-1}])"),
                       false, histories, amounts);
        QCOMPARE(histories.size(), 2);
        QCOMPARE(histories.value(QStringLiteral("KEEP")).candles.size(), 1);
        const Prices hsi = histories.value(QStringLiteral("HSI"));
        QCOMPARE(hsi.source, QStringLiteral("Tovra"));
        QCOMPARE(hsi.candles.size(), 2);
        QCOMPARE(hsi.candles.at(1).close, 102.0);
        // Candles are stamped at noon UTC, so rows of the same day get the same time.
        QCOMPARE(hsi.candles.at(1).time, QDateTime(QDate(2026, 3, 3), QTime(12, 0), Qt::UTC));
        QVERIFY(amounts.isEmpty());

        // With the flag set, rows without a close are accepted and judged by their volume. Candles
        // and amounts are kept independently: 3 March has a volume only and 4 March an amount
        // only. The row of 5 March gives neither, as its volume is unreadable and its amount is
        // text.
        storeFrontRows(array(R"([
            {"ts_code":"ASHR","trade_date":"20260302","vol":1000,"amount":5000},
            {"ts_code":"ASHR","trade_date":"20260303","volume":"2000"},
            {"ts_code":"ASHR","trade_date":"20260304","amount":7000},
            {"ts_code":"ASHR","trade_date":"20260305","vol":"x","amount":"8000"}])"),
                       true, histories, amounts);
        const Prices ashr = histories.value(QStringLiteral("ASHR"));
        QCOMPARE(ashr.candles.size(), 2);
        QCOMPARE(ashr.candles.at(1).volume, 2000.0);
        const QMap<QDate, double> turnover = amounts.value(QStringLiteral("ASHR"));
        QCOMPARE(turnover.keys(), (QList<QDate>{QDate(2026, 3, 2), QDate(2026, 3, 4)}));
    }

    void activity()
    {
        // A value that is already an object is passed through unchanged; one that is neither
        // object nor array gives an empty object.
        const QJsonObject given{{"date", "20260303"}, {"amount", 1}, {"volume", 2}};
        QCOMPARE(mainlandActivity(given), given);
        QCOMPARE(mainlandActivity(QJsonValue(3)), QJsonObject());

        // The amount adds the two market rows, 4000 + 5000. SZ_MARKET carries no volume here, so
        // Shenzhen's share comes from its two boards: 300 + 100 + 50 = 450. The row of the day
        // before and the one without a date add nothing.
        const QJsonObject latest = mainlandActivity(array(R"([
            {"ts_code":"SH_MARKET","trade_date":"20260303","amount":4000,"vol":300},
            {"ts_code":"SZ_MAIN","trade_date":"20260303","vol":100},
            {"ts_code":"SZ_GEM","trade_date":"20260303","vol":"50"},
            {"ts_code":"SZ_MARKET","trade_date":"20260303","amount":"5000"},
            {"ts_code":"SH_MARKET","trade_date":"20260302","amount":1,"vol":1},
            {"ts_code":"SZ_MARKET","trade_date":"","amount":1,"vol":1}])"));
        QCOMPARE(latest.value(QStringLiteral("date")).toString(), QStringLiteral("20260303"));
        QCOMPARE(latest.value(QStringLiteral("amount")).toDouble(), 9000.0);
        QCOMPARE(latest.value(QStringLiteral("volume")).toDouble(), 450.0);

        // A newer day drops the rows kept so far; without Shanghai both sums are missing.
        const QJsonObject newer = mainlandActivity(array(R"([
            {"ts_code":"SH_MARKET","trade_date":"20260303","amount":4000,"vol":300},
            {"ts_code":"SZ_MARKET","trade_date":20260304,"amount":5000,"vol":20}])"));
        // The day was sent as a number and still comes back as text.
        QCOMPARE(newer.value(QStringLiteral("date")).toString(), QStringLiteral("20260304"));
        QVERIFY(newer.value(QStringLiteral("amount")).isNull());
        QVERIFY(newer.value(QStringLiteral("volume")).isNull());
    }

    void desks()
    {
        // Codes are sorted before the list is cut to three lines, so D is lost although it
        // precedes C in the input. A keeps its first row, whose text close shows as a dash, and
        // the second row of that day does not replace it. The row without a code is skipped.
        const QJsonObject stocks = QJsonDocument::fromJson(R"({"rows":[
            {"ts_code":"B","trade_date":"2026-11-18","close":2},
            {"ts_code":"B","trade_date":"2026-11-17","close":1},
            {"ts_code":"A","date":"2026-11-18","close":"12.5"},
            {"ts_code":"A","trade_date":"2026-11-18","close":9},
            {"ts_code":"D","trade_date":"2026-11-18","close":4},
            {"ts_code":"C","trade_date":"2026-11-16","close":3},
            {"close":5}]})").object();
        QCOMPARE(deskLines(stocks, QStringLiteral("stocks"), {}, {}),
                 (QStringList{"A     —     2026-11-18", "B     2.00     2026-11-18", "C     3.00     2026-11-16"}));
        const QJsonObject money = QJsonDocument::fromJson(R"({"rows":[{"date":"2026-11-18","on":1.2345}]})").object();
        QCOMPARE(deskLines(money, QStringLiteral("money"), {}, {}), QStringList{"SHIBOR     1.23     2026-11-18"});
        QJsonArray entities;
        QJsonArray links;
        // Uneven lengths, 12 and 30, would reveal swapped counts.
        for (int i = 0; i < 30; ++i) {
            if (i < 12)
                entities.append(i);
            links.append(i);
        }
        const QJsonObject supply{{"data", QJsonObject{{"entities", entities}, {"relationships", links}}}};
        QCOMPARE(deskLines(supply, QStringLiteral("supply"), QStringLiteral("Companies"), QStringLiteral("Links")),
                 QStringList{"Companies  12   ·   Links  30"});
        // The relationships are missing here. That gives no line at all, rather than a line with a
        // zero count.
        QCOMPARE(deskLines(QJsonObject{{"rows", 5}, {"data", QJsonObject{{"entities", QJsonArray()}}}},
                           QStringLiteral("supply"), QStringLiteral("Companies"), QStringLiteral("Links")),
                 QStringList());
    }

    // The multiple is the last volume divided by the mean of the 20 before it, so 21 candles are
    // the least that give one: 250 / 100 = 2.5.
    void multiple_data()
    {
        QTest::addColumn<QList<double>>("values");
        QTest::addColumn<double>("expected");  // NaN: no multiple
        QList<double> base(20, 100.0);
        QTest::newRow("21 candles") << (base + QList<double>{250}) << 2.5;
        // The huge first volume lies outside the 20 candles of the base; if it were counted, the
        // result would be close to 0.
        QTest::newRow("older candles ignored") << (QList<double>{1e9} + base + QList<double>{50}) << 0.5;
        QTest::newRow("20 candles") << (QList<double>(19, 100.0) + QList<double>{250}) << std::nan("");
        // A base of zero gives no multiple instead of a division by zero.
        QTest::newRow("zero base") << (QList<double>(20, 0.0) + QList<double>{5}) << std::nan("");
        // One missing volume among the 20 is enough to withhold the multiple; the mean is not
        // taken over the other 19.
        QTest::newRow("gap in the base") << (QList<double>{std::nan("")} + QList<double>(19, 1.0) + QList<double>{5})
                                         << std::nan("");
        QTest::newRow("no last volume") << (base + QList<double>{std::nan("")}) << std::nan("");
    }

    void multiple()
    {
        QFETCH(QList<double>, values);
        QFETCH(double, expected);
        const std::optional<double> multiple = volumeMultiple(volumes(values));
        // NaN marks an expected absence in the table. It equals nothing, itself included, so
        // presence is compared first and the number only when there is one.
        QCOMPARE(multiple.has_value(), !std::isnan(expected));
        if (multiple)
            QCOMPARE(*multiple, expected);
    }
};

TOVRA_TEST(FrontPageTest)
#include "front_page_test.moc"
