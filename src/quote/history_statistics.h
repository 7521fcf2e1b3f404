#pragma once

#include "market/market_model.h"

#include <QByteArray>
#include <QList>
#include <QString>

// One row of the quote page's statistics table.
struct StatisticRow {
    QString name;
    QString value;
    QString method;

    bool operator==(const StatisticRow&) const = default;
};

// The daily statistics of a series: SMA 5, 20 and 60, range return, maximum drawdown and
// annualised historical volatility (365 periods for crypto, else 252).
QList<StatisticRow> historyStatistics(const QList<Candle>& candles, const QString& asset);

// Everything the quote page's figures show for one series.
struct QuoteSummary {
    QString price;
    QString change;
    QString changeStyle;
    QString session;
    QString open;
    QString high;
    QString low;
    QString volume;
    QString status;
    QString note;
    QList<StatisticRow> statistics;
};

// `prices` carries its final currency; `intraday` is the display of a 1-day or 5-day range.
QuoteSummary quoteSummary(const Prices& prices, const QString& asset, bool intraday, const QString& language);

// The CSV export of a series: header, one line per candle, "\n" line ends.
QByteArray historyCsv(const Prices& prices);
// Writes the export atomically: the target is replaced only when every byte was written.
// On failure returns false with the file's error text.
bool saveHistoryCsv(const QString& path, const Prices& prices, QString* error);
