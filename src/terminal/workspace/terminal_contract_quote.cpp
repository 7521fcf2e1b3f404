/*
 * Finds a future's price in two independent ways. contractQuote searches the service rows and
 * reports a usable row, a mismatch or the need for a fallback; lastCompletedClose builds a record
 * of similar shape from a daily chart, leaving out a session that is still running.
 */
#include "terminal/workspace/terminal_contract_quote.h"

#include "market/market_model.h"

#include <QJsonArray>
#include <QTimeZone>

#include <algorithm>

ContractQuote contractQuote(const QJsonValue& data, const QString& symbol, const QString& currency)
{
    QJsonArray rows = tovraRows(data);
    // An object in which tovraRows finds no rows is tried as a single row itself.
    if (rows.isEmpty() && data.isObject())
        rows.append(data);
    for (const QJsonValue& element : rows) {
        const QJsonObject row = element.toObject();
        const QJsonValue tsCode = row.value(QStringLiteral("ts_code"));
        const QString code = tsCode.isString() ? tsCode.toString() : row.value(QStringLiteral("symbol")).toString();
        const QString rowCurrency = row.value(QStringLiteral("currency")).toString();
        const bool otherCurrency = !rowCurrency.isEmpty() && rowCurrency != currency;
        // A row without a code cannot supply the quote, yet a different currency stated in it
        // still ends the search as a mismatch.
        if (code.isEmpty()) {
            if (otherCurrency)
                return {ContractQuote::Mismatch, {}};
            continue;
        }
        // The first row naming another contract or currency ends the search, even if a later one
        // would match. Codes compare without regard to case.
        if (code.compare(symbol, Qt::CaseInsensitive) != 0 || otherCurrency)
            return {ContractQuote::Mismatch, {}};
        // The price must be a JSON number; a row of the contract with its price as text is passed
        // over.
        if (row.value(QStringLiteral("close")).isDouble() || row.value(QStringLiteral("price")).isDouble())
            return {ContractQuote::Row, row};
    }
    return {ContractQuote::Fallback, {}};
}

QJsonObject lastCompletedClose(const QJsonObject& chart, const QString& symbol, const QDateTime& nowUtc)
{
    const Prices prices = verifiedUsdDailyHistory(chart, symbol, QStringLiteral("FUTURE"));
    const QTimeZone zone(prices.timezone.toUtf8());
    if (prices.candles.isEmpty() || !zone.isValid())
        return {};
    const QJsonObject meta = chart.value(QStringLiteral("chart"))
                                 .toObject()
                                 .value(QStringLiteral("result"))
                                 .toArray()
                                 .first()
                                 .toObject()
                                 .value(QStringLiteral("meta"))
                                 .toObject();
    const qint64 end = meta.value(QStringLiteral("currentTradingPeriod"))
                           .toObject()
                           .value(QStringLiteral("regular"))
                           .toObject()
                           .value(QStringLiteral("end"))
                           .toInteger();
    const QDate today = nowUtc.toTimeZone(zone).date();
    // The period's end must have passed and fall on today's exchange date. With an end at 17:00
    // today, today's candle is skipped at 16:59 and accepted at 17:00.
    const bool sessionOver = end > 0 && end <= nowUtc.toSecsSinceEpoch()
        && QDateTime::fromSecsSinceEpoch(end, zone).date() == today;
    for (auto it = prices.candles.crbegin(); it != prices.candles.crend(); ++it) {
        const QDate day = it->time.toTimeZone(zone).date();
        if (day > today || (day == today && !sessionOver))
            continue;
        // A missing hint means 4 decimals, and the range is held to 0 to 8, so a hint of 12 gives
        // 8.
        const int decimals = std::clamp(int(meta.value(QStringLiteral("priceHint")).toInteger(4)), 0, 8);
        return QJsonObject{
            {QStringLiteral("ts_code"), symbol},
            {QStringLiteral("trade_date"), day.toString(Qt::ISODate)},
            {QStringLiteral("close"), decimal(it->close, decimals)},
            {QStringLiteral("currency"), prices.currency},
            {QStringLiteral("source"), prices.source},
        };
    }
    return {};
}
