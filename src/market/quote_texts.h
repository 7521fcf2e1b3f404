#pragma once

#include "market/market_model.h"

#include <QString>

// Texts shared by the quote page and the markets tables.

// The date part of a candle's time, "yyyy-MM-dd".
QString formatDate(const Candle& candle);
// A percentage: "+" for a positive value, two decimals, then "%".
QString delta(double percent);
// Decimals of a price on screen: 4 below 10 (in absolute value), else 2.
int priceDecimals(double value);
// Display name of an asset kind; an unknown kind is shown as it is.
QString assetName(const QString& kind);
