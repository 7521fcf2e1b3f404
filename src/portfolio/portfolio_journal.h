#pragma once

#include "market/market_model.h"

#include <QJsonArray>
#include <QMap>
#include <QString>

// The local paper-trade journal of guests: "paper-trades.json", an array of rows oldest first,
// written whole and atomically under a lock file shared with every running instance.
namespace paper {

// One position folded from the journal by the moving-average cost method.
struct Holding {
    Instrument instrument;
    double units = 0;
    double cost = 0;      // of the units held, buy fees included
    double realised = 0;  // sell fees deducted
};

// How long a save waits for another instance's lock.
constexpr int lockWaitMs = 1500;

// The journal path in the local data folder, which is created on the way.
QString journalPath();
// Reads the whole journal; a missing file is an empty journal. On failure the error text.
bool readRows(QJsonArray& rows, QString& error);
// tickerKey of the symbol, "|", the currency as stored.
QString positionKey(const Instrument& instrument);
// Positions by position key.
QMap<QString, Holding> holdings(const QJsonArray& rows);
// Quotes in minor units (pence, cents, agorot) become major units.
void normalizeMinorUnit(Instrument& instrument, double& price);

// Appends one trade under the journal lock after checking it; the text to show when it was
// refused or could not be written, empty when saved.
QString appendTrade(const Instrument& instrument, bool sell, double units, double price, double fee,
                    const QString& typedCurrency, int waitMs = lockWaitMs);

}  // namespace paper
