#pragma once

#include "chart/chart_raster.h"
#include "chart/range_extremes.h"

#include <QColor>
#include <QPointF>

#include <algorithm>
#include <array>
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
    // Columns go in batches: first each column's run of points and their extremes, then the
    // drawing. The summaries of a long series lie far outside the caches, and queries that
    // follow one another with nothing between them overlap their loads.
    struct Column {
        qint64 at;
        int from;
        int end;
        RangeExtremes::Span span;
        double last;
    };
    std::array<Column, 64> batch;
    size_t count = 0;
    const auto draw = [&] {
        for (size_t c = 0; c < count; ++c) {
            const Column& column = batch[c];
            if (column.span.gap || column.span.empty())
                pointByPoint(column.from, column.end);
            else
                addRun(column.at, y(column.span.high), y(column.span.low), y(column.last));
        }
        count = 0;
    };
    const double ratio = raster.deviceRatio();
    for (int i = from; i < to;) {
        const qint64 at = columnOf(x(i));
        // The first point past this column: estimated from the slot, then settled exactly.
        const double estimate = ((at + 1) / ratio - left) / slot + first - 0.5;
        int end = std::clamp(static_cast<int>(std::ceil(estimate)), i + 1, to);
        while (end > i + 1 && columnOf(x(end - 1)) > at)
            --end;
        while (end < to && columnOf(x(end)) == at)
            ++end;
        values.prefetch(end + 2 * (end - i));
        batch[count++] = {at, i, end, values.query(i, end), values.value(end - 1)};
        if (count == batch.size())
            draw();
        i = end;
    }
    draw();
}
