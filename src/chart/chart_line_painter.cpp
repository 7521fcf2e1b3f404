#include "chart/chart_line_painter.h"

#include <QRectF>

void lineColumns(std::vector<LineColumn>& columns, const RangeExtremes& values, int from, int to, int first, double slot,
                 double left, double ratio)
{
    columns.clear();
    const auto x = [&](int i) { return (i - first + 0.5) * slot + left; };
    const auto columnOf = [&](double at) { return static_cast<qint64>(std::floor(at * ratio)); };
    // One entry per device column the points span: room for all of them at once, where growing
    // step by step would copy the list over and over.
    if (to > from)
        columns.reserve(size_t(std::min<qint64>(columnOf(x(to - 1)) - columnOf(x(from)) + 1, to - from)));
    for (int i = from; i < to;) {
        const qint64 at = columnOf(x(i));
        // The first point past this column: estimated from the slot, then settled exactly.
        const double estimate = ((at + 1) / ratio - left) / slot + first - 0.5;
        int end = std::clamp(static_cast<int>(std::ceil(estimate)), i + 1, to);
        while (end > i + 1 && columnOf(x(end - 1)) > at)
            --end;
        while (end < to && columnOf(x(end)) == at)
            ++end;
        // The summaries of a long series lie far outside the caches: asking ahead lets the
        // loads of the queries to come overlap this one.
        values.prefetch(end + 2 * (end - i));
        columns.push_back({at, i, end, values.query(i, end), values.value(end - 1)});
        i = end;
    }
}

void LinePainter::add(double x, double y)
{
    if (!dense) {
        const QPointF point(x, y);
        if (points > 0)
            raster.drawLine(previous, point, width, color, antialiased);
        previous = point;
        ++points;
        return;
    }
    addRun(columnOf(x), y, y, y);
}

void LinePainter::addRun(qint64 at, double low, double high, double last)
{
    if (open && at == column) {
        top = std::min(top, low);
        bottom = std::max(bottom, high);
        lastY = last;
        return;
    }
    const bool joined = open;
    const double join = lastY;
    emitSpan();
    column = at;
    top = low;
    bottom = high;
    lastY = last;
    if (joined) {
        top = std::min(top, join);
        bottom = std::max(bottom, join);
    }
    open = true;
}

void LinePainter::gap()
{
    if (!dense) {
        if (points == 1)
            raster.drawLine(previous, previous, width, color, antialiased);
        points = 0;
        return;
    }
    emitSpan();
}

void LinePainter::emitSpan()
{
    if (!open)
        return;
    open = false;
    const double ratio = raster.deviceRatio();
    const QRectF run(column / ratio, top - width / 2, 1 / ratio, bottom - top + width);
    if (antialiased)
        raster.fillRectSmooth(run, color);
    else
        raster.fillRect(run, color);
}
