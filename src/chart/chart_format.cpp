/*
 * Turns volumes, price ranges, visible times and the chart's current situation into display texts
 * and formats. The functions keep no state, so their results depend on the arguments alone.
 */
#include "chart/chart_format.h"

#include <algorithm>
#include <cmath>

QString volumeText(double volume, const QLocale& locale)
{
    if (!std::isfinite(volume))
        return QStringLiteral("\u2014");
    // The largest unit is tested first: 1,530,000 fails here and becomes 1.5M below.
    if (volume >= 1e9)
        return locale.toString(volume / 1e9, 'f', 1) + QLatin1Char('B');
    if (volume >= 1e6)
        return locale.toString(volume / 1e6, 'f', 1) + QLatin1Char('M');
    if (volume >= 1e3)
        return locale.toString(volume / 1e3, 'f', 1) + QLatin1Char('K');
    return locale.toString(volume, 'f', 0);
}

int priceDecimals(double low, double high)
{
    const double span = (high - low) / 5;
    // The negated comparison also catches NaN, besides an empty or reversed range.
    if (!(span > 0) || !std::isfinite(span))
        return 8;
    // One digit more than a fifth of the range needs: limits 1.00 and 1.02 give 0.004, hence 3 + 1
    // = 4 decimals.
    const double decimals = std::ceil(-std::log10(span)) + 1;
    return static_cast<int>(std::clamp(decimals, 2.0, 8.0));
}

ChartTimeFormats chartTimeFormats(const QDateTime& firstVisible, const QDateTime& lastVisible, bool intraday)
{
    // Tested before the intraday flag, so a single day shows times only.
    if (firstVisible.date() == lastVisible.date())
        return {QStringLiteral("HH:mm"), QStringLiteral("yyyy-MM-dd HH:mm")};
    if (intraday)
        return {QStringLiteral("MM-dd HH:mm"), QStringLiteral("yyyy-MM-dd HH:mm")};
    return {QStringLiteral("yyyy-MM-dd"), QStringLiteral("yyyy-MM-dd")};
}

bool hasIntradaySpacing(const QList<Candle>& candles)
{
    constexpr qint64 kIntradayGap = 20 * 3600 * 1000LL;
    // One close pair is enough; fewer than two candles give false.
    for (qsizetype i = 1; i < candles.size(); ++i) {
        if (candles[i].time.toMSecsSinceEpoch() - candles[i - 1].time.toMSecsSinceEpoch() < kIntradayGap)
            return true;
    }
    return false;
}

QString chartLegendText(const ChartLegendInput& input)
{
    // The number shown is the anchor to place next, so it starts at 1.
    if (!input.activeTool.isEmpty()) {
        const QString tool = input.toolLabel.isEmpty() ? input.activeTool : input.toolLabel;
        return QStringLiteral("%1 · 选择锚点 %2 · Enter 完成 · Esc 取消")
            .arg(tool, QString::number(input.anchors + 1));
    }
    // An empty status says nothing, so the next line of the priority speaks instead.
    const QString& status = input.storeStatus;
    // A status starting with the synced text gives way to the alert or the candle.
    if (input.accountBound && !status.isEmpty() && !status.startsWith(QStringLiteral("画线已同步")))
        return input.storeStatus;
    if (!input.alertMessage.isEmpty())
        return input.alertMessage;
    // One arg() call fills all places at once, so a percent sign in the symbol is not replaced
    // again.
    return QStringLiteral("%1  %2   开 %3   高 %4   低 %5   收 %6   量 %7")
        .arg(input.symbol, input.time, input.open, input.high, input.low, input.close, input.volume)
        .trimmed();
}
