/*
 * Turns a candle series into the texts of the quote page and into a CSV export. The summary
 * formats the last candle against the one before it and, for daily ranges only, appends the
 * statistics rows; the export goes through a byte array that the save function writes to disk.
 * Nothing is kept between calls. Candles must arrive oldest first, since the last one is taken as
 * the latest.
 */
#include "quote/history_statistics.h"
#include "market/language_text.h"

#include "market/quote_texts.h"

#include <QSaveFile>

#include <algorithm>
#include <cmath>
#include <limits>

namespace {

// Averages the closes of the last `count` candles: with 60 candles and a count of 20 it reads
// indexes 40 to 59. A shorter series gives a dash, never an average over fewer days.
QString movingAverage(const QList<Candle>& candles, int count)
{
    if (candles.size() < count)
        return QStringLiteral("—");
    double sum = 0;
    for (qsizetype i = candles.size() - count; i < candles.size(); ++i)
        sum += candles.at(i).close;
    const double mean = sum / count;
    return decimal(mean, priceDecimals(mean));
}

// Fifteen significant digits keep 0.1 as "0.1" and do not expose the binary remainder of the
// double.
QString number(double value)
{
    return QString::number(value, 'g', 15);
}

// CSV escaping: inner quotes are doubled, so A "B" becomes "A ""B""". The text is taken by value
// because replace() edits it in place.
QString quoted(QString text)
{
    return u'"' + text.replace(u'"', QStringLiteral("\"\"")) + u'"';
}

}  // namespace

QList<StatisticRow> historyStatistics(const QList<Candle>& candles, const QString& asset)
{
    QList<StatisticRow> rows;
    // These rows come before the empty check, so an empty series still yields three rows of
    // dashes.
    for (const int count : {5, 20, 60}) {
        rows.append({QStringLiteral("SMA %1").arg(count), movingAverage(candles, count),
                     QStringLiteral("最近 %1 个交易日收盘均值").arg(count)});
    }
    if (candles.isEmpty())
        return rows;

    const double first = candles.constFirst().close;
    const double last = candles.constLast().close;
    rows.append({QStringLiteral("区间价格收益"), first > 0 ? delta((last / first - 1) * 100) : QStringLiteral("—"),
                 QStringLiteral("区间首尾收盘价")});

    double peak = first;
    double drawdown = 0;
    double sum = 0;
    double squares = 0;
    int count = 0;
    for (qsizetype i = 0; i < candles.size(); ++i) {
        const double close = candles.at(i).close;
        // The peak is raised before the comparison, so a new high counts as no loss. Closes of
        // 100, 120 and 90 give 90 / 120 - 1, a drawdown of -25%.
        peak = std::max(close, peak);
        if (peak > 0)
            drawdown = std::min(close / peak - 1, drawdown);
        if (i == 0)
            continue;
        const double previous = candles.at(i - 1).close;
        // The logarithm needs two positive closes. A zero or negative close drops both returns it
        // takes part in, and `count` tracks only the returns really used.
        if (close > 0 && previous > 0) {
            const double r = std::log(close / previous);
            sum += r;
            squares += r * r;
            ++count;
        }
    }
    // NaN stands for "not computable" and later becomes a dash: a sample variance needs at least
    // two returns. Returns of 0.01 and 0.03 give (0.001 - 0.0016 / 2) / 1 = 0.0002.
    double variance = std::numeric_limits<double>::quiet_NaN();
    if (count > 1) {
        variance = (squares - sum * sum / count) / (count - 1);
        // For nearly equal returns, rounding can push the difference slightly below zero, and the
        // square root would then be NaN.
        if (!(variance > 0))
            variance = 0;
    }
    // Scales the daily variance to a year: 0.0002 × 252 = 0.0504, whose root shows as 22.45%.
    const int periods = asset == QLatin1String("crypto") ? 365 : 252;
    rows.append({QStringLiteral("最大回撤"), delta(100 * drawdown), QStringLiteral("从先前收盘高点至后续低点")});
    rows.append({QStringLiteral("年化历史波动率"),
                 std::isfinite(variance) ? decimal(std::sqrt(periods * variance) * 100, 2) + u'%' : QStringLiteral("—"),
                 QStringLiteral("日对数收益率样本标准差 × √%1").arg(periods)});
    return rows;
}

QuoteSummary quoteSummary(const Prices& prices, const QString& asset, bool intraday, const QString& language)
{
    QuoteSummary summary;
    const QString none = QStringLiteral("—");
    // Must return before constLast() and constFirst(), which need at least one candle. Session,
    // status and statistics stay empty here.
    if (prices.isEmpty()) {
        summary.price = summary.change = summary.open = summary.high = summary.low = summary.volume = none;
        summary.note = QStringLiteral("等待可用的日线行情。");
        return summary;
    }
    const QList<Candle>& candles = prices.candles;
    const Candle& last = candles.constLast();
    const Candle& first = candles.constFirst();
    const int decimals = priceDecimals(last.close);

    summary.price = decimal(last.close, decimals);
    if (!prices.currency.isEmpty())
        summary.price += QStringLiteral("  ") + prices.currency;

    summary.change = none;
    if (candles.size() >= 2) {
        const double previous = candles.at(candles.size() - 2).close;
        // A zero previous close becomes NaN, so the one isfinite() test below covers it and the
        // change stays a dash.
        const double percent = previous != 0 ? (last.close / previous - 1) * 100 : std::nan("");
        if (std::isfinite(percent)) {
            const double difference = last.close - previous;
            summary.change = (difference > 0 ? QStringLiteral("+") : QString()) + decimal(difference, decimals)
                + QStringLiteral("   ") + delta(percent);
            summary.changeStyle = percent >= 0 ? QStringLiteral("color:#70e4be") : QStringLiteral("color:#ffadb2");
        }
    }

    summary.session = intraday
        ? languageText(language, "分钟观测", "分鐘觀測", "Observation") + QStringLiteral("   ")
              + last.time.toString(QStringLiteral("yyyy-MM-dd HH:mm"))
        : languageText(language, "交易日", "交易日", "Session") + QStringLiteral("   ") + formatDate(last);
    summary.open = decimal(last.open, priceDecimals(last.open));
    summary.high = decimal(last.high, priceDecimals(last.high));
    summary.low = decimal(last.low, priceDecimals(last.low));
    summary.volume = amount(last.volume);

    const QString separator = QStringLiteral("   ·   ");
    summary.status = prices.source + separator + formatDate(first) + QStringLiteral(" — ") + formatDate(last) + separator
        + QString::number(candles.size()) + (intraday ? QStringLiteral(" 根分钟线") : QStringLiteral(" 根日线"));
    if (!prices.timezone.isEmpty())
        summary.status += separator + prices.timezone;

    // The statistics annualise by daily periods, so minute bars leave without any rows.
    if (intraday) {
        summary.note = languageText(language, "日线指标适用于日线区间。", "日線指標適用於日線區間。",
                            "Select a daily range for daily technical statistics.");
        return summary;
    }
    summary.note = QStringLiteral("按所选区间的收盘价计算。收益未计入现金分红。");
    summary.statistics = historyStatistics(candles, asset);
    return summary;
}

QByteArray historyCsv(const Prices& prices)
{
    QString text = QStringLiteral("date,open,high,low,close,volume,currency,source\n");
    // Identical for every line, so built once. Currency and source are quoted because a comma in
    // them would shift the columns.
    const QString tail = u',' + quoted(prices.currency) + u',' + quoted(prices.source) + u'\n';
    for (const Candle& candle : prices.candles) {
        text += formatDate(candle) + u',' + number(candle.open) + u',' + number(candle.high) + u','
            + number(candle.low) + u',' + number(candle.close) + u','
            + (std::isfinite(candle.volume) ? number(candle.volume) : QString()) + tail;
    }
    return text.toUtf8();
}

// `error` is written without a null check, so callers must pass a valid pointer.
bool saveHistoryCsv(const QString& path, const Prices& prices, QString* error)
{
    QSaveFile file(path);
    if (!file.open(QIODevice::WriteOnly | QIODevice::Text)) {
        *error = file.errorString();
        return false;
    }
    const QByteArray bytes = historyCsv(prices);
    // The size check comes first, so a short write is never committed over the existing file.
    if (file.write(bytes) != bytes.size() || !file.commit()) {
        *error = file.errorString();
        file.cancelWriting();
        return false;
    }
    return true;
}
