#pragma once

#include <QDateTime>
#include <QJsonObject>
#include <QList>
#include <QString>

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

// One price bar; volume is NaN when the source gives no usable volume.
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

    bool isEmpty() const { return candles.isEmpty(); }
};
