#pragma once

#include "market/market_model.h"

#include <QDate>
#include <QDateTime>

// A daily candle at midnight UTC, `day` days after `first`.
inline Candle dailyCandle(QDate first, int day, double open, double high, double low, double close, double volume = 100)
{
    return Candle{QDateTime(first.addDays(day), QTime(0, 0), Qt::UTC), open, high, low, close, volume};
}
