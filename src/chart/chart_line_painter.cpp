#include "chart/chart_line_painter.h"

#include <QRectF>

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
