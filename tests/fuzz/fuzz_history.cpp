// Feeds arbitrary bytes, as a reply of either service, through the price-history parsers.
#include "market/market_model.h"

#include <QJsonDocument>

#include <cstddef>
#include <cstdint>

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    const QByteArray bytes = QByteArray::fromRawData(reinterpret_cast<const char*>(data), qsizetype(size));
    const QJsonObject reply = QJsonDocument::fromJson(bytes).object();

    // The same reply is read both ways, so one shaped for either format also meets the parser of
    // the other.
    for (const bool chartFormat : {true, false}) {
        const Prices prices = parseHistory(reply, chartFormat);
        bool volume = false;
        for (qsizetype i = 0; i < prices.candles.size(); ++i) {
            const Candle& candle = prices.candles.at(i);
            if (!candle.isValid())
                __builtin_trap();
            // Order is checked in whole seconds, so two candles 400 ms apart within one second
            // trap as well.
            if (i > 0 && prices.candles.at(i - 1).time.toSecsSinceEpoch() >= candle.time.toSecsSinceEpoch())
                __builtin_trap();
            volume = volume || std::isfinite(candle.volume);
        }
        // The flag must be true exactly when at least one candle has a finite volume, and so false
        // for an empty history.
        if (volume != prices.hasVolume)
            __builtin_trap();
        // Grouping is run for its crashes alone; its result is dropped.
        for (int mode = 0; mode <= 3; ++mode)
            groupCandles(prices.candles, mode, prices.zone);
    }
    verifiedUsdDailyHistory(reply, QStringLiteral("AAPL"), QStringLiteral("EQUITY"));
    tovraUsdYearHistory(reply, QStringLiteral("SPY"), QDate(2024, 3, 15));
    tovraRows(reply);
    return 0;
}
