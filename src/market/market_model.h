#pragma once

#include <QDate>
#include <QDateTime>
#include <QJsonArray>
#include <QJsonObject>
#include <QJsonValue>
#include <QList>
#include <QString>
#include <QTimeZone>

#include <algorithm>
#include <cmath>

// One security, as the application shows and stores it. An empty symbol means none.
struct Instrument {
    QString symbol;
    QString name;
    QString asset;
    QString currency;
    QString market;

    bool operator==(const Instrument&) const = default;
};

// One price bar; volume is NaN when the source gives no usable volume. The time is the bar's
// instant in UTC, which keeps a candle small; the series names the zone its clock times are
// shown in (Prices::zone).
struct Candle {
    QDateTime time;
    double open = 0;
    double high = 0;
    double low = 0;
    double close = 0;
    double volume = std::nan("");

    // Valid time, four finite prices, low not above min(open, close), high not below max(open, close).
    bool isValid() const
    {
        return time.isValid() && std::isfinite(open) && std::isfinite(high) && std::isfinite(low)
            && std::isfinite(close) && low <= std::min(open, close) && high >= std::max(open, close);
    }
};

// One parsed price history, candles ascending with at most one per second of epoch time.
struct Prices {
    QList<Candle> candles;
    QString currency;
    QString source;
    QString timezone;
    bool hasVolume = false;
    // Zone of the clock times and dates the candles are shown and grouped in: the exchange's
    // when the reply names one the system knows, the zone of the own service's bar times,
    // otherwise UTC.
    QTimeZone zone = QTimeZone::utc();

    bool isEmpty() const { return candles.isEmpty(); }
    // A candle's time as a clock time of the series' zone.
    QDateTime clockTime(const Candle& candle) const { return candle.time.toTimeZone(zone); }
};

// Numbers for display: fixed decimals with English (United States) grouping, "—" when not finite.
QString decimal(double value, int decimals);
// A day as the services write it: "yyyyMMdd".
QString dayText(QDate date);
// Reads that form back: exactly eight ASCII digits of a valid day, else an invalid date. Read by
// hand, as a format string costs a date parser per call.
QDate compactDate(const QString& text);
// Large amounts in units of 万 (from 10^4) and 亿 (from 10^8).
QString amount(double value);

// The JSON form of an instrument: "symbol", "name", "asset", "currency", "market".
QJsonObject encodeInstrument(const Instrument& instrument);
Instrument decodeInstrument(const QJsonObject& object);

// The row array of an own-service reply, whatever its shape; column-name plus row-array
// replies come back as one object per row.
QJsonArray tovraRows(const QJsonValue& value);

// The 34 built-in instruments, a fresh list on every call.
QList<Instrument> universe();

// The Chinese label of a data-field key, or the key itself.
QString fieldName(const QString& key);

// Symbol forms: the application's own (Instrument::symbol), the own service's (tovraSymbol)
// and the quote provider's (providerSymbol); tickerKey compares across all three.
QString tovraSymbol(const Instrument& instrument);
QString tovraAsset(const Instrument& instrument);
bool isContinuousFuture(const Instrument& instrument);
QString providerSymbol(const QString& symbol);
QString tickerKey(const QString& symbol);
Instrument findInstrument(const QList<Instrument>& list, const QString& text);
// The own service's listing identity {"id", "workspace", "marketId", "asset", "symbol",
// "currency", "name"}, or an empty object when the service lists no such instrument.
QJsonObject remoteInstrument(const Instrument& instrument);
// The compiled-in local security list (":/assets/securities.json"), read once for the process.
const QJsonArray& localSecurities();

// A price history from the quote provider's chart reply (chartFormat true) or from the own
// service's rows (false). Ascending, one candle per second, invalid candles dropped.
Prices parseHistory(const QJsonObject& reply, bool chartFormat);
// The provider's daily US-dollar series of exactly that symbol and type, or an empty Prices.
Prices verifiedUsdDailyHistory(const QJsonObject& reply, const QString& symbol,
                               const QString& instrumentType);
// The own service's confirmed one-year US-dollar history ending at date, or an empty Prices.
Prices tovraUsdYearHistory(const QJsonObject& reply, const QString& symbol, QDate date);
// Folds ascending candles: mode 0 none, 1 weeks (Monday first), 2 months, 3 years, by their
// dates in `zone`.
QList<Candle> groupCandles(const QList<Candle>& candles, int mode, const QTimeZone& zone);
