/*
 * Builds JSON price histories from a symbol, a number of days and the last day, the same for the
 * same arguments. The chart form keeps parallel arrays, where one index is one bar; the row form
 * keeps one object per day. Both run from the oldest day to the newest over consecutive calendar
 * days, weekends included, and zero days give empty lists.
 */
#pragma once

#include <QByteArray>
#include <QDate>
#include <QDateTime>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QString>
#include <QTimeZone>

// Replies shaped like the two services' price histories, for the quote page's tests.
namespace quote_replies {

// Varies the chart's metadata and price level without touching the layout of the reply.
struct ChartShape {
    QString currency = QStringLiteral("USD");
    QString type = QStringLiteral("EQUITY");
    QString granularity = QStringLiteral("1d");
    qint64 marketTime = 0;  // "regularMarketTime"; 0 leaves it out
    double start = 180;     // first close
};

// The outside service's chart reply: `days` daily bars at 14:30 UTC ending on `last`.
inline QJsonObject chartBody(const QString& symbol, int days, QDate last, const ChartShape& shape = {})
{
    QJsonArray times, opens, highs, lows, closes, volumes;
    for (int i = 0; i < days; ++i) {
        // The last index lands on `last`: three days ending on the 10th give the 8th, 9th and
        // 10th.
        const QDate day = last.addDays(i - days + 1);
        // Rises overall but dips at every third bar. From 180 the closes are 178.75, 181.25,
        // 181.75 and 180.25.
        const double close = shape.start + i * 0.5 + (i % 3 == 0 ? -1.25 : 0.75);
        times.append(QDateTime(day, QTime(14, 30), QTimeZone::utc()).toSecsSinceEpoch());
        // Open, high and low follow from the close, so low < open < close < high holds in each
        // bar.
        opens.append(close - 0.5);
        highs.append(close + 1.5);
        lows.append(close - 2);
        closes.append(close);
        volumes.append(4.0e7 + i * 1.0e5);
    }
    QJsonObject meta{{"symbol", symbol},
                     {"currency", shape.currency},
                     {"exchangeTimezoneName", "America/New_York"},
                     {"instrumentType", shape.type},
                     {"dataGranularity", shape.granularity}};
    if (shape.marketTime > 0)
        meta.insert("regularMarketTime", shape.marketTime);
    const QJsonObject result{
        {"meta", meta},
        {"timestamp", times},
        {"indicators", QJsonObject{{"quote", QJsonArray{QJsonObject{
                                                 {"open", opens}, {"high", highs}, {"low", lows}, {"close", closes}, {"volume", volumes}}}}}},
    };
    return QJsonObject{{"chart", QJsonObject{{"result", QJsonArray{result}}, {"error", QJsonValue::Null}}}};
}

inline QByteArray chartReply(const QString& symbol, int days, QDate last, const ChartShape& shape = {})
{
    return QJsonDocument(chartBody(symbol, days, last, shape)).toJson(QJsonDocument::Compact);
}

// The own service's daily rows, `days` of them ending on `last`.
inline QByteArray ownRows(const QString& symbol, int days, QDate last, double start = 300)
{
    QJsonArray rows;
    for (int i = 0; i < days; ++i) {
        // Rises by exactly one a day, so a row's close tells its position: from 300, the third row
        // closes at 302.
        const double close = start + i;
        rows.append(QJsonObject{{"ts_code", symbol},
                                {"trade_date", last.addDays(i - days + 1).toString(QStringLiteral("yyyyMMdd"))},
                                {"open", close - 1},
                                {"high", close + 2},
                                {"low", close - 3},
                                {"close", close},
                                {"vol", 1.0e6 + i}});
    }
    return QJsonDocument(QJsonObject{{"data", rows}}).toJson(QJsonDocument::Compact);
}

}  // namespace quote_replies
