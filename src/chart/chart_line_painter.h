#pragma once

#include "chart/chart_raster.h"
#include "chart/range_extremes.h"

#include <QColor>
#include <QPointF>

#include <algorithm>
#include <cmath>

// Draws one study line or the close line point by point. While points lie at least a device
// pixel apart it joins them segment by segment. When they are denser, several share each pixel
// column, and the line there covers one vertical run from the lowest to the highest of them
// (joined to the column before); it is drawn as that run, at a cost per column, not per point.
class LinePainter {
public:
    LinePainter(ChartRaster& raster, double width, const QColor& color, bool antialiased, bool dense)
        : raster(raster)
        , width(width)
        , color(color)
        , antialiased(antialiased)
        , dense(dense)
    {
    }
    ~LinePainter() { gap(); }

    void add(double x, double y);
    // Ends the current stretch; the next point starts a new one.
    void gap();

    // The points i in [from, to) of `values` at x = (i - first + 0.5) x slot + left and y(value),
    // a non-finite value making a gap: the same as add() and gap() point by point, but dense
    // columns without a gap take their run from the summaries. `y` must not increase with the value.
    template <typename Y>
    void addAll(const RangeExtremes& values, int from, int to, int first, double slot, double left, Y y);

private:
    void addRun(qint64 at, double low, double high, double last);
    void emitSpan();
    qint64 columnOf(double x) const { return static_cast<qint64>(std::floor(x * raster.deviceRatio())); }

    ChartRaster& raster;
    const double width;
    const QColor color;
    const bool antialiased;
    const bool dense;
    QPointF previous;
    int points = 0;
    qint64 column = 0;
    double top = 0;
    double bottom = 0;
    double lastY = 0;
    bool open = false;
};

template <typename Y>
void LinePainter::addAll(const RangeExtremes& values, int from, int to, int first, double slot, double left, Y y)
{
    const auto x = [&](int i) { return (i - first + 0.5) * slot + left; };
    const auto pointByPoint = [&](int a, int b) {
        for (int i = a; i < b; ++i) {
            const double v = values.value(i);
            if (std::isfinite(v))
                add(x(i), y(v));
            else
                gap();
        }
    };
    if (!dense) {
        pointByPoint(from, to);
        return;
    }
    const double ratio = raster.deviceRatio();
    int i = from;
    while (i < to) {
        const qint64 at = columnOf(x(i));
        // The first point past this column: estimated from the slot, then settled exactly.
        const double estimate = ((at + 1) / ratio - left) / slot + first - 0.5;
        int end = std::clamp(static_cast<int>(std::ceil(estimate)), i + 1, to);
        while (end > i + 1 && columnOf(x(end - 1)) > at)
            --end;
        while (end < to && columnOf(x(end)) == at)
            ++end;
        const RangeExtremes::Span span = values.query(i, end);
        if (span.gap || span.empty())
            pointByPoint(i, end);
        else
            addRun(at, y(span.high), y(span.low), y(values.value(end - 1)));
        i = end;
    }
}
