#pragma once

#include "market/market_model.h"

#include <QDate>
#include <QHash>
#include <QJsonArray>
#include <QJsonObject>
#include <QMap>
#include <QString>
#include <QStringList>

#include <optional>

// Reading the signed-in home front page: its close and volume rows, the mainland exchange
// activity and the desk previews. Pure; the page stores and draws what comes back.

using DailyAmounts = QHash<QString, QMap<QDate, double>>;

// Turns rows {"ts_code"|"symbol", "trade_date"|"date", "close", "vol"|"volume", "amount"} into
// one history per code (close and volume only, one candle per day at 12:00 UTC, source
// "Tovra"), replacing the held history of every code that kept a candle. Close rows need a
// close above 0; volume rows need a volume, and record a numeric "amount" even without one.
void storeFrontRows(const QJsonArray& rows, bool volumeRows, QHash<QString, Prices>& histories, DailyAmounts& amounts);

// The mainland activity {"date", "amount", "volume"}: an object as sent, or the latest trading
// day of an array of exchange rows (Shanghai plus Shenzhen); an empty object otherwise.
QJsonObject mainlandActivity(const QJsonValue& value);

// Up to three observation lines "CODE     value     date" of one desk preview, the latest row
// of each code, codes in ascending order; plus, for the supply-chain area, the counts of
// companies and links named by the two words given.
QStringList deskLines(const QJsonObject& desk, const QString& areaId, const QString& companiesWord,
                      const QString& linksWord);

// The last session's volume against the average of the 20 sessions before it; none with 20
// or fewer candles, a base that is not a positive finite sum or a last volume not finite.
std::optional<double> volumeMultiple(const QList<Candle>& candles);
