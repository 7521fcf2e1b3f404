/*
 * Scales the last 21 candles so that the largest finite volume fills the height between two-pixel
 * margins, and draws nothing when no volume is above zero. The average line goes down first, so
 * the bars cover it.
 */
#include "terminal/overview/volume_bars.h"

#include <QPainter>

#include <algorithm>
#include <cmath>

void VolumeBars::paintEvent(QPaintEvent*)
{
    const qsizetype n = candles.size();
    const qsizetype first = std::max<qsizetype>(0, n - 21);
    if (n <= first)
        return;
    double largest = 0;
    for (qsizetype k = first; k < n; ++k) {
        const double volume = candles.at(k).volume;
        if (std::isfinite(volume))
            largest = std::max(largest, volume);
    }
    if (largest <= 0)
        return;

    const bool dark = palette().color(QPalette::Base).lightness() < 125;
    const QColor ordinary(dark ? "#9daba5" : "#819089");
    const QColor latest(dark ? "#eac286" : "#916b37");
    // The width is always split into 21 slots, so a shorter history fills from the left and leaves
    // the right empty.
    const double slot = width() / 21.0;
    const double baseline = height() - 2;
    const double span = baseline - 2;

    QPainter painter(this);
    // From 21 candles on, the loop sums exactly the 20 before the latest. One volume that is not
    // finite spoils the sum and drops the line, while the bars just skip that candle.
    if (n > 20) {
        double sum = 0;
        for (qsizetype k = first; k <= n - 2; ++k)
            sum += candles.at(k).volume;
        if (std::isfinite(sum) && sum > 0) {
            const double y = baseline - (sum / 20) * span / largest;
            painter.setPen(QPen(ordinary, 1.0, Qt::DashLine, Qt::SquareCap, Qt::BevelJoin));
            painter.drawLine(QPointF(0, y), QPointF(width(), y));
        }
    }
    for (qsizetype k = first; k < n; ++k) {
        const double volume = candles.at(k).volume;
        if (!std::isfinite(volume))
            continue;
        const double h = span * volume / largest;
        painter.fillRect(QRectF((k - first) * slot, baseline - h, 0.66 * slot, h), k == n - 1 ? latest : ordinary);
    }
}
