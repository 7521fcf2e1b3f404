#pragma once

#include "chart/chart_raster.h"
#include "chart/range_extremes.h"

#include <QColor>
#include <QPointF>

#include <algorithm>
#include <cmath>
#include <vector>

// The points of a dense line over one device column: [from, end), their extremes and the
// value of the last, which the next column joins.
struct LineColumn {
    qint64 at;
    int from;
    int end;
    RangeExtremes::Span span;
    double last;
};

// The device columns of points i in [from, to) of `values` at x = (i - first + 0.5) x slot +
// left, in order, at device pixel ratio `ratio`. Touches nothing but `columns`, so the lines
// of a long series may be looked over side by side before they are drawn.
void lineColumns(std::vector<LineColumn>& columns, const RangeExtremes& values, int from, int to, int first, double slot,
                 double left, double ratio);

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
    // The same, for a dense line whose columns lineColumns() found beforehand.
    template <typename Y>
    void addColumns(const RangeExtremes& values, const std::vector<LineColumn>& columns, int first, double slot, double left,
                    Y y);

private:
    template <typename Y>
    void pointByPoint(const RangeExtremes& values, int from, int to, int first, double slot, double left, Y y);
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
    if (!dense) {
        pointByPoint(values, from, to, first, slot, left, y);
        return;
    }
    std::vector<LineColumn> columns;
    lineColumns(columns, values, from, to, first, slot, left, raster.deviceRatio());
    addColumns(values, columns, first, slot, left, y);
}

template <typename Y>
void LinePainter::addColumns(const RangeExtremes& values, const std::vector<LineColumn>& columns, int first, double slot,
                             double left, Y y)
{
    for (const LineColumn& column : columns) {
        if (column.span.gap || column.span.empty())
            pointByPoint(values, column.from, column.end, first, slot, left, y);
        else
            addRun(column.at, y(column.span.high), y(column.span.low), y(column.last));
    }
}

template <typename Y>
void LinePainter::pointByPoint(const RangeExtremes& values, int from, int to, int first, double slot, double left, Y y)
{
    for (int i = from; i < to; ++i) {
        const double v = values.value(i);
        if (std::isfinite(v))
            add((i - first + 0.5) * slot + left, y(v));
        else
            gap();
    }
}
