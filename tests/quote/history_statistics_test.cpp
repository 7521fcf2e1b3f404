/*
 * Checks the figures, texts and CSV bytes that are derived from a price series, with no network or
 * window involved. Small candle lists with known closes go through historyStatistics, quoteSummary
 * and historyCsv, and the results are compared as finished strings, so rounding, signs and the
 * dash for a missing figure are part of what is tested. The summary includes the statistics rows
 * for a daily series and leaves them out for an intraday one. The save tests compare the file on
 * disk with the bytes historyCsv returns.
 */
#include "support/test_registry.h"

#include "quote/history_statistics.h"
#include "market/quote_texts.h"
#include "market/market_model.h"

#include <QDir>
#include <QFile>
#include <QTemporaryDir>
#include <QTest>
#include <QTimeZone>

#include <cmath>

namespace {

// Daily candles from closes, one a day from 2 January 2024 at 14:30 UTC.
QList<Candle> daily(const QList<double>& closes)
{
    QList<Candle> candles;
    for (qsizetype i = 0; i < closes.size(); ++i) {
        Candle candle;
        candle.time = QDateTime(QDate(2024, 1, 2).addDays(i), QTime(14, 30), QTimeZone::utc());
        candle.close = closes.at(i);
        candle.open = closes.at(i);
        // High and low lie 1 away from the close, so a figure taken from them would show. For
        // closes 10, 11, 9, 12 the drawdown is 9 / 11 - 1 = -18.18%; from high 12 to low 8 it
        // would be -33.33%.
        candle.high = closes.at(i) + 1;
        candle.low = closes.at(i) - 1;
        candle.volume = 1000 * (i + 1);
        candles.append(candle);
    }
    return candles;
}

// Returns a text that no statistic produces when the row is absent, so a missing row cannot pass
// for one whose figure is a dash.
QString value(const QList<StatisticRow>& rows, const QString& name)
{
    for (const StatisticRow& row : rows) {
        if (row.name == name)
            return row.value;
    }
    return QStringLiteral("<missing>");
}

// The defaults give a complete daily series; tests clear or change single fields to see what drops
// out of the texts.
Prices series(const QList<double>& closes, const QString& currency = QStringLiteral("USD"))
{
    Prices prices;
    prices.candles = daily(closes);
    prices.currency = currency;
    prices.source = QStringLiteral("Yahoo Finance");
    prices.timezone = QStringLiteral("America/New_York");
    return prices;
}

}  // namespace

class HistoryStatisticsTest : public QObject {
    Q_OBJECT

private slots:
    void statistics_data()
    {
        QTest::addColumn<QList<double>>("closes");
        QTest::addColumn<QString>("asset");
        QTest::addColumn<QString>("sma5");
        QTest::addColumn<QString>("sma20");
        QTest::addColumn<QString>("rangeReturn");
        QTest::addColumn<QString>("drawdown");
        QTest::addColumn<QString>("volatility");
        QTest::newRow("one candle") << QList<double>{10} << "stock" << "—" << "—" << "0.00%" << "0.00%" << "—";
        // The log returns are 0.0953, -0.2007 and 0.2877. Their sample standard deviation, divided
        // by n - 1 = 2, is 0.2460, and times √252 that gives 390.52%.
        QTest::newRow("four candles") << QList<double>{10, 11, 9, 12} << "stock" << "—" << "—" << "+20.00%" << "-18.18%"
                                      << "390.52%";
        // SMA 5 takes the last five closes only: (11 + 12 + 11 + 13 + 12) / 5 = 11.80. The deepest
        // fall is 12 to 11, -8.33%, not the later 13 to 12, -7.69%.
        QTest::newRow("six candles") << QList<double>{10, 11, 12, 11, 13, 12} << "stock" << "11.80" << "—" << "+20.00%"
                                     << "-8.33%" << "180.81%";
        // Same closes as the row above, so only the year length differs: 180.81% × √(365 / 252) =
        // 217.60%.
        QTest::newRow("crypto year") << QList<double>{10, 11, 12, 11, 13, 12} << "crypto" << "11.80" << "—" << "+20.00%"
                                     << "-8.33%" << "217.60%";
        // Two closes give a single return, and a sample deviation needs at least two, hence the
        // dash.
        QTest::newRow("falling") << QList<double>{20, 18} << "stock" << "—" << "—" << "-10.00%" << "-10.00%" << "—";
        // A first close of zero leaves the range return without a base. It also removes the return
        // from 0 to 2, so one sample remains and the volatility is a dash too.
        QTest::newRow("first close zero") << QList<double>{0, 2, 3} << "stock" << "—" << "—" << "—" << "0.00%" << "—";
        // The mean is 5.7 / 5 = 1.14, written with four decimals where the larger prices above get
        // two.
        QTest::newRow("small prices") << QList<double>{1, 1.1, 1.2, 1.1, 1.3} << "stock" << "1.1400" << "—" << "+30.00%"
                                      << "-8.33%" << "171.28%";
    }

    void statistics()
    {
        QFETCH(QList<double>, closes);
        QFETCH(QString, asset);
        const QList<StatisticRow> rows = historyStatistics(daily(closes), asset);
        QCOMPARE(rows.size(), 6);
        QTEST(value(rows, QStringLiteral("SMA 5")), "sma5");
        QTEST(value(rows, QStringLiteral("SMA 20")), "sma20");
        // No row has 60 candles, so this average is a dash throughout, while the row itself is
        // still listed.
        QCOMPARE(value(rows, QStringLiteral("SMA 60")), QStringLiteral("—"));
        QTEST(value(rows, QStringLiteral("区间价格收益")), "rangeReturn");
        QTEST(value(rows, QStringLiteral("最大回撤")), "drawdown");
        QTEST(value(rows, QStringLiteral("年化历史波动率")), "volatility");
        QCOMPARE(rows.constLast().method,
                 asset == QLatin1String("crypto") ? QStringLiteral("日对数收益率样本标准差 × √365")
                                                  : QStringLiteral("日对数收益率样本标准差 × √252"));
        QCOMPARE(rows.constFirst().method, QStringLiteral("最近 5 个交易日收盘均值"));
    }

    // A zero close takes part in no return sample, as the current or as the previous close.
    void zeroCloseIsLeftOutOfReturns()
    {
        const QList<StatisticRow> withZero = historyStatistics(daily({10, 11, 0, 12, 13}), QStringLiteral("stock"));
        const QList<StatisticRow> pairs = historyStatistics(daily({10, 11, 12, 13}), QStringLiteral("stock"));
        // Samples: ln(11/10) and ln(13/12) against ln(11/10), ln(12/11), ln(13/12).
        QVERIFY(value(withZero, QStringLiteral("年化历史波动率")) != QStringLiteral("—"));
        QVERIFY(value(withZero, QStringLiteral("年化历史波动率")) != value(pairs, QStringLiteral("年化历史波动率")));
        // The drawdown does count the zero close: 0 / 11 - 1 = -100%.
        QCOMPARE(value(withZero, QStringLiteral("最大回撤")), QStringLiteral("-100.00%"));
    }

    void summaryOfAnEmptySeries()
    {
        // Every figure falls back to a dash, while session and status stay empty and the note says
        // that prices are awaited.
        const QuoteSummary summary = quoteSummary(Prices(), QStringLiteral("stock"), false, QStringLiteral("cn"));
        for (const QString& text : {summary.price, summary.change, summary.open, summary.high, summary.low, summary.volume})
            QCOMPARE(text, QStringLiteral("—"));
        QVERIFY(summary.session.isEmpty());
        QVERIFY(summary.status.isEmpty());
        QCOMPARE(summary.note, QStringLiteral("等待可用的日线行情。"));
        QVERIFY(summary.statistics.isEmpty());
    }

    void summaryOfADailySeries()
    {
        Prices prices = series({177.5, 178.25, 180.75});
        // 46,200,000 shares are shown in units of ten thousand (万): 4,620.00.
        prices.candles.last().volume = 4.62e7;
        const QuoteSummary summary = quoteSummary(prices, QStringLiteral("stock"), false, QStringLiteral("en"));
        QCOMPARE(summary.price, QStringLiteral("180.75  USD"));
        // Measured against the previous close and not the start of the range: 180.75 - 178.25 =
        // 2.50, and 2.50 / 178.25 = 1.40%.
        QCOMPARE(summary.change, QStringLiteral("+2.50   +1.40%"));
        QCOMPARE(summary.changeStyle, QStringLiteral("color:#70e4be"));
        QCOMPARE(summary.session, QStringLiteral("Session   2024-01-04"));
        QCOMPARE(summary.open, QStringLiteral("180.75"));
        QCOMPARE(summary.high, QStringLiteral("181.75"));
        QCOMPARE(summary.low, QStringLiteral("179.75"));
        QCOMPARE(summary.volume, QStringLiteral("4,620.00 万"));
        QCOMPARE(summary.status, QStringLiteral("Yahoo Finance   ·   2024-01-02 — 2024-01-04   ·   3 根日线   ·   America/New_York"));
        QCOMPARE(summary.note, QStringLiteral("按所选区间的收盘价计算。收益未计入现金分红。"));
        QCOMPARE(summary.statistics.size(), 6);
    }

    void summaryChange_data()
    {
        QTest::addColumn<QList<double>>("closes");
        QTest::addColumn<QString>("change");
        QTest::addColumn<QString>("style");
        // Without a previous close, or with one of zero, there is no percentage; the change is
        // then a dash and carries no colour.
        QTest::newRow("one candle") << QList<double>{5} << "—" << "";
        QTest::newRow("previous close zero") << QList<double>{0, 5} << "—" << "";
        QTest::newRow("falling, small price") << QList<double>{5, 4.5} << "-0.5000   -10.00%" << "color:#ffadb2";
        // No movement has no plus sign but takes the same colour as a rise.
        QTest::newRow("unchanged") << QList<double>{12, 12} << "0.00   0.00%" << "color:#70e4be";
    }

    void summaryChange()
    {
        QFETCH(QList<double>, closes);
        const QuoteSummary summary = quoteSummary(series(closes), QStringLiteral("stock"), false, QStringLiteral("cn"));
        QTEST(summary.change, "change");
        QTEST(summary.changeStyle, "style");
    }

    void summaryOfAnIntradaySeries()
    {
        // An empty currency leaves the price without a suffix, and the cleared timezone drops the
        // last part of the status line, separator included.
        Prices prices = series({10, 11}, QString());
        prices.timezone.clear();
        const QuoteSummary summary = quoteSummary(prices, QStringLiteral("stock"), true, QStringLiteral("tw"));
        QCOMPARE(summary.price, QStringLiteral("11.00"));
        // Minute data needs the time of day beside the date, which the daily session line leaves
        // out.
        QCOMPARE(summary.session, QStringLiteral("分鐘觀測   2024-01-03 14:30"));
        QCOMPARE(summary.status, QStringLiteral("Yahoo Finance   ·   2024-01-02 — 2024-01-03   ·   2 根分钟线"));
        QCOMPARE(summary.note, QStringLiteral("日線指標適用於日線區間。"));
        QVERIFY(summary.statistics.isEmpty());
    }

    void textHelpers()
    {
        QCOMPARE(delta(12.345), QStringLiteral("+12.35%"));
        QCOMPARE(delta(-3), QStringLiteral("-3.00%"));
        // Only values above zero get a plus sign; zero stands without one.
        QCOMPARE(delta(0), QStringLiteral("0.00%"));
        QCOMPARE(delta(std::nan("")), QStringLiteral("—%"));
        QCOMPARE(assetName(QStringLiteral("fund")), QStringLiteral("ETF / 基金"));
        // A kind without a name of its own comes back unchanged.
        QCOMPARE(assetName(QStringLiteral("option")), QStringLiteral("option"));
        Candle late;
        // One minute before midnight UTC: converting to a zone further east would turn the date
        // into 10 March.
        late.time = QDateTime(QDate(2024, 3, 9), QTime(23, 59), QTimeZone::utc());
        QCOMPARE(formatDate(late), QStringLiteral("2024-03-09"));
    }

    void csvBytes()
    {
        Prices prices;
        prices.currency = QStringLiteral("USD");
        prices.source = QStringLiteral("Yahoo Finance · \"offline\"");
        Candle first;
        first.time = QDateTime(QDate(2024, 1, 2), QTime(9, 31), QTimeZone::utc());
        first.open = 185.1;
        first.high = 186.4;
        first.low = 1e-7;
        // In binary this sum is 0.30000000000000004, yet the file must say 0.3. The number format
        // therefore rounds, but still keeps all ten digits of 1234567.891 and writes 4.6e7 without
        // an exponent.
        first.close = 0.1 + 0.2;
        first.volume = 4.6e7;
        Candle second = first;
        second.time = QDateTime(QDate(2024, 1, 3), QTime(14, 30), QTimeZone::utc());
        second.open = 1234567.891;
        // A volume that is not a number becomes an empty field; the commas stay, so the columns
        // keep their places.
        second.volume = std::nan("");
        prices.candles = {first, second};
        // Text fields are quoted and the quotes inside them doubled, as CSV readers expect. The
        // lines end in a bare line feed.
        const QByteArray expected = "date,open,high,low,close,volume,currency,source\n"
                                    "2024-01-02,185.1,186.4,1e-07,0.3,46000000,\"USD\",\"Yahoo Finance · \"\"offline\"\"\"\n"
                                    "2024-01-03,1234567.891,186.4,1e-07,0.3,,\"USD\",\"Yahoo Finance · \"\"offline\"\"\"\n";
        QCOMPARE(historyCsv(prices), expected);
        QCOMPARE(historyCsv(Prices()), QByteArray("date,open,high,low,close,volume,currency,source\n"));
    }

    void csvSaveReplacesTheWholeFile()
    {
        QTemporaryDir dir;
        const QString path = dir.filePath(QStringLiteral("AAPL-1y.csv"));
        {
            QFile old(path);
            QVERIFY(old.open(QIODevice::WriteOnly));
            // Far longer than the new content, so old bytes left behind the new ones would show in
            // the comparison.
            old.write(QByteArray(4096, 'x'));
        }
        const Prices prices = series({10, 11});
        QString error;
        QVERIFY(saveHistoryCsv(path, prices, &error));
        QFile saved(path);
        QVERIFY(saved.open(QIODevice::ReadOnly));
        QCOMPARE(saved.readAll(), historyCsv(prices));
        // Hidden files are listed as well, so a temporary file left over from the save would be
        // noticed.
        QCOMPARE(QDir(dir.path()).entryList(QDir::Files | QDir::Hidden), QStringList{QStringLiteral("AAPL-1y.csv")});
    }

    void csvSaveReportsAFailure()
    {
        QTemporaryDir dir;
        QString error;
        // The target's folder does not exist. The save must fail with an error text and must not
        // create the folder.
        QVERIFY(!saveHistoryCsv(dir.filePath(QStringLiteral("missing/AAPL-1y.csv")), series({10}), &error));
        QVERIFY(!error.isEmpty());
        QVERIFY(!QFile::exists(dir.filePath(QStringLiteral("missing"))));
    }
};

TOVRA_TEST(HistoryStatisticsTest)

#include "history_statistics_test.moc"
