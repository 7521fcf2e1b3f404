#include "chart/chart.h"

#include "chart/chart_format.h"
#include "chart/chart_raster.h"
#include "chart/chart_style.h"

#include <QFontMetricsF>
#include <QHash>
#include <QPainter>
#include <QPen>
#include <QToolButton>

#include <algorithm>
#include <cmath>
#include <limits>
#include <vector>

namespace {

// Draws one study line or the close line point by point. While candles lie at least a device
// pixel apart it joins them segment by segment. When they are denser, several share each pixel
// column, and the line there covers one vertical run from the lowest to the highest of them
// (joined to the column before); it is drawn as that run, at a cost per column, not per candle.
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

    void add(double x, double y)
    {
        if (!dense) {
            const QPointF point(x, y);
            if (points > 0)
                raster.drawLine(previous, point, width, color, antialiased);
            previous = point;
            ++points;
            return;
        }
        const auto at = static_cast<qint64>(std::floor(x * raster.deviceRatio()));
        if (open && at == column) {
            top = std::min(top, y);
            bottom = std::max(bottom, y);
            lastY = y;
            return;
        }
        const bool joined = open;
        const double join = lastY;
        emitSpan();
        column = at;
        top = bottom = lastY = y;
        if (joined) {
            top = std::min(top, join);
            bottom = std::max(bottom, join);
        }
        open = true;
    }

    // Ends the current stretch; the next point starts a new one.
    void gap()
    {
        if (!dense) {
            if (points == 1)
                raster.drawLine(previous, previous, width, color, antialiased);
            points = 0;
            return;
        }
        emitSpan();
    }

private:
    void emitSpan()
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

}  // namespace

void ChartWidget::paintEvent(QPaintEvent*)
{
    ++paintEpoch;
    QPainter painter(this);
    const ChartColors colors = chartColors(palette());
    const double w = width();
    const double h = height();

    if (view.visibleCount == 0) {
        painter.fillRect(rect(), colors.base);
        painter.setPen(colors.axis);
        painter.drawText(rect(), Qt::AlignCenter, QStringLiteral("暂无价格历史"));
        return;
    }

    const QFontMetricsF metrics(font());
    const double fh = metrics.height();
    const ChartLayout geometry = paneLayout();
    const QRectF pane = geometry.price;
    const QRectF volumePane = geometry.volume;
    const std::pair<double, double> limits = priceLimits();
    const double low = limits.first;
    const double high = limits.second;
    const int decimals = priceDecimals(low, high);
    double largestVolume = -std::numeric_limits<double>::infinity();
    for (int i = view.firstIndex; i < view.end(); ++i) {
        if (std::isfinite(candles[i].volume))
            largestVolume = std::max(largestVolume, candles[i].volume);
    }
    const int hovered = hoveredIndex();
    const Candle& current = candles[hovered >= 0 ? hovered : view.end() - 1];
    const QLocale here = locale();

    // The price the crosshair marks: under the pointer in the price pane, else the close.
    double priceValue = current.close;
    double priceY = valueY(pane, limits, current.close);
    if (hovered >= 0 && pane.contains(hoverPoint)) {
        priceValue = low + (pane.bottom() - hoverPoint.y()) * (high - low) / pane.height();
        priceY = hoverPoint.y();
    }
    const QRectF priceLabel(pane.right() + 2, priceY - (fh + 4) / 2, w - pane.right() - 5, fh + 4);

    // Panes, grid, series and study lines are drawn pixel by pixel over the whole widget; texts
    // and the crosshair are painted over them.
    raster.begin(painter, size(), colors.base);
    raster.fillRect(volumePane, colors.volumeBackground);
    for (int i = 0; i <= 4; ++i)
        raster.fillRect(QRectF(pane.left(), pane.top() + i * pane.height() * 0.25 - 0.5, pane.width(), 1), colors.grid);
    const QList<int> axisIndices = timeAxisIndices(pane.width(), view);
    for (int index : axisIndices)
        raster.fillRect(QRectF(candleCentre(pane, view, index) - 0.5, pane.top(), 1, volumePane.bottom() - pane.top()),
                        colors.grid);
    raster.setClip(QRectF(pane.left(), pane.top() - 1, pane.width(), volumePane.bottom() - pane.top() + 1));
    paintSeries(geometry, limits, largestVolume);
    paintStudies(painter, volumePane, limits);
    raster.flush(painter);
    paintDrawings(painter, limits);

    painter.setPen(colors.axis);
    for (int i = 0; i <= 4; ++i) {
        const double y = pane.top() + i * pane.height() * 0.25;
        if (std::abs(y - priceY) >= fh + 3)
            painter.drawText(QRectF(pane.right() + 5, y - fh / 2, w - pane.right() - 5, fh + 2),
                             Qt::AlignLeft | Qt::AlignVCenter,
                             here.toString(high - i * (high - low) * 0.25, 'f', decimals));
    }

    const ChartTimeFormats formats = chartTimeFormats(candles[view.firstIndex].time, candles[view.end() - 1].time);
    QRectF crossLabel;
    QString crossText;
    if (hovered >= 0) {
        crossText = here.toString(candles[hovered].time, formats.axis);
        const double labelWidth = metrics.horizontalAdvance(crossText) + 14;
        crossLabel = QRectF(centredLabelLeft(candleCentre(pane, view, hovered), labelWidth, pane.left(), pane.right()),
                            h - 26, labelWidth, 21);
    }
    for (int index : axisIndices) {
        const QString text = here.toString(candles[index].time, formats.axis);
        const double labelWidth = metrics.horizontalAdvance(text) + 4;
        const QRectF label(centredLabelLeft(candleCentre(pane, view, index), labelWidth, pane.left(), pane.right()),
                           h - 27, labelWidth, 24);
        if (hovered >= 0 && label.intersects(crossLabel.adjusted(-5, 0, 5, 0)))
            continue;
        painter.drawText(label, Qt::AlignCenter, text);
    }

    painter.setPen(QPen(colors.axis, 1, Qt::DotLine));
    painter.drawLine(QLineF(pane.left(), priceY, pane.right(), priceY));
    painter.fillRect(priceLabel, colors.text);
    painter.setPen(colors.base);
    const QString priceText = here.toString(priceValue, 'f', decimals);
    painter.drawText(priceLabel, Qt::AlignCenter, metrics.elidedText(priceText, Qt::ElideRight, priceLabel.width() - 2));

    if (hovered >= 0) {
        const double x = candleCentre(pane, view, hovered);
        painter.setPen(QPen(colors.axis, 1, Qt::DashLine));
        painter.drawLine(QLineF(x, pane.top(), x, volumePane.bottom()));
        painter.fillRect(crossLabel, colors.text);
        painter.setPen(colors.base);
        painter.drawText(crossLabel, Qt::AlignCenter, crossText);
    }

    ChartLegendInput legend;
    legend.symbol = symbolKey;
    legend.time = here.toString(current.time, formats.legend);
    legend.open = here.toString(current.open, 'f', decimals);
    legend.high = here.toString(current.high, 'f', decimals);
    legend.low = here.toString(current.low, 'f', decimals);
    legend.close = here.toString(current.close, 'f', decimals);
    legend.volume = volumeText(current.volume, here);
    const double legendWidth = w - toolsButton->width() - 20;
    const QString prompt = legendPrompt();
    painter.setPen(colors.text);
    painter.drawText(QRectF(10, 2, legendWidth, pane.top() - 5), Qt::AlignLeft | Qt::AlignVCenter,
                     metrics.elidedText(prompt.isEmpty() ? chartLegendText(legend) : prompt, Qt::ElideRight, legendWidth));

    const QRectF volumeLabel(pane.right() + 5, volumePane.top() - 2, w - pane.right() - 5, fh + 3);
    painter.setPen(colors.axis);
    painter.drawText(volumeLabel, Qt::AlignLeft | Qt::AlignVCenter, QStringLiteral("成交量"));
    // Without any visible volume the scale reads as no volume.
    if (volumePane.height() >= 2 * fh + 2)
        painter.drawText(volumeLabel.translated(0, fh + 2), Qt::AlignLeft | Qt::AlignVCenter,
                         volumeText(largestVolume, here));
}

void ChartWidget::paintSeries(const ChartLayout& geometry, std::pair<double, double> limits, double largestVolume) const
{
    const ChartColors colors = chartColors(palette());
    const QRectF pane = geometry.price;
    const QRectF volumePane = geometry.volume;
    const double slot = slotWidth(pane, view);
    const double body = std::clamp(slot * 0.68, 1.0, 21.0);
    const double paneBottom = pane.bottom();
    const double scale = pane.height() / (limits.second - limits.first);
    const auto y = [&](double price) { return paneBottom - (price - limits.first) * scale; };
    QColor upVolume = colors.up;
    upVolume.setAlpha(kVolumeAlpha);
    QColor downVolume = colors.down;
    downVolume.setAlpha(kVolumeAlpha);

    LinePainter closeLine(raster, 1.7, colors.closeLine, false, slot * raster.deviceRatio() < 1);
    for (int i = view.firstIndex; i < view.end(); ++i) {
        const Candle& c = candles[i];
        const double x = pane.left() + (i - view.firstIndex + 0.5) * slot;
        const bool up = c.close >= c.open;
        if (lineMode) {
            closeLine.add(x, y(c.close));
        } else {
            const QColor& color = up ? colors.up : colors.down;
            const double highY = y(c.high);
            const double openY = y(c.open);
            const double closeY = y(c.close);
            raster.fillRect(QRectF(x - 0.5, highY, 1, std::max(1.0, y(c.low) - highY)), color);
            if (ohlcMode) {
                raster.fillRect(QRectF(x - body / 2, openY - 0.5, body / 2, 1), color);
                raster.fillRect(QRectF(x, closeY - 0.5, body / 2, 1), color);
            } else {
                const double height = std::max(1.0, std::abs(openY - closeY));
                raster.fillRect(QRectF(x - body / 2, std::min(openY, closeY), body, height), color);
            }
        }
        if (largestVolume > 0 && c.volume > 0) {
            const double height = c.volume / largestVolume * volumePane.height();
            const QRectF bar(x - body / 2, volumePane.bottom() - height, body, height);
            raster.fillRect(bar, up ? upVolume : downVolume);
        }
    }
}

void ChartWidget::paintStudyLine(const ChartStudies::Line& line, const QRectF& rect,
                                 std::pair<double, double> range) const
{
    const int end = std::min(view.end(), int(line.values.size()));
    const double span = range.second - range.first;
    const double slot = rect.width() / view.visibleCount;
    const double ratio = raster.deviceRatio();
    const bool dense = slot * ratio < 1;
    const auto x = [&](int i) { return (i - view.firstIndex + 0.5) * slot + rect.left(); };
    const auto y = [&](double v) { return rect.top() + rect.height() - (v - range.first) / span * rect.height(); };
    raster.setClip(rect);
    if (line.histogram) {
        const double zero = y(0);
        if (!dense) {
            for (int i = view.firstIndex; i < end; ++i) {
                const double v = line.values[i];
                if (std::isfinite(v)) {
                    const double top = y(v);
                    raster.fillRectSmooth(QRectF(x(i) - 1, std::min(zero, top), 2, std::abs(top - zero)), line.color);
                }
            }
            return;
        }
        // Bars 2 px wide stand closer than a pixel apart: every device column shows the union
        // of the bars over it, one run that always includes the zero line.
        const int margin = 2 * int(std::ceil(ratio));
        const int firstColumn = static_cast<int>(std::floor(rect.left() * ratio)) - margin;
        const auto columns = size_t(std::ceil(rect.width() * ratio)) + 2 * size_t(margin) + 2;
        std::vector<std::pair<double, double>> runs(columns, {zero, zero});
        for (int i = view.firstIndex; i < end; ++i) {
            const double v = line.values[i];
            if (!std::isfinite(v))
                continue;
            const double top = y(v);
            const int from = std::max(0, static_cast<int>(std::floor((x(i) - 1) * ratio)) - firstColumn);
            const int last = static_cast<int>(std::ceil((x(i) + 1) * ratio)) - 1 - firstColumn;
            const int to = std::min(int(runs.size()) - 1, last);
            for (int c = from; c <= to; ++c) {
                runs[c].first = std::min(runs[c].first, top);
                runs[c].second = std::max(runs[c].second, top);
            }
        }
        for (size_t c = 0; c < runs.size(); ++c) {
            if (runs[c].second > runs[c].first)
                raster.fillRectSmooth(QRectF((firstColumn + int(c)) / ratio, runs[c].first, 1 / ratio,
                                             runs[c].second - runs[c].first),
                                      line.color);
        }
        return;
    }
    LinePainter path(raster, 1.25, line.color, true, dense);
    for (int i = view.firstIndex; i < end; ++i) {
        const double v = line.values[i];
        if (std::isfinite(v))
            path.add(x(i), y(v));
        else
            path.gap();
    }
}

void ChartWidget::paintStudies(QPainter& painter, QRectF volumeRect, std::pair<double, double> priceRange) const
{
    if (studyLines.isEmpty() || view.visibleCount == 0)
        return;
    QFont small = font();
    small.setPixelSize(10);
    const QFontMetricsF smallMetrics(small);
    const ChartLayout geometry = paneLayout();
    const QRectF price = geometry.price;
    const QStringList panes = oscillators();
    // The panes stack under the volume strip the paint pass passes in.
    ChartLayout stack = geometry;
    stack.volume = volumeRect;

    QHash<QString, std::pair<double, double>> scales;
    for (const QString& key : panes)
        scales.insert(key, studyPaneScale(key, studyLines, view));

    for (const ChartStudies::Line& line : studyLines) {
        const QRectF target = line.overlay ? price : studyPaneRect(stack, int(panes.indexOf(line.study)));
        const std::pair<double, double> range = line.overlay ? priceRange : scales.value(line.study);
        if (std::isfinite(range.first) && std::isfinite(range.second) && range.second > range.first)
            paintStudyLine(line, target, range);
    }
    raster.flush(painter);

    painter.save();
    painter.setFont(small);
    painter.setClipRect(price);
    double legendX = price.x() + 4;
    for (const ChartStudies::Line& line : studyLines) {
        if (!line.overlay)
            continue;
        painter.setPen(line.color);
        painter.drawText(QPointF(legendX, price.y() + 11), line.name);
        legendX += smallMetrics.horizontalAdvance(line.name) + 9;
    }
    painter.restore();

    // Each pane's separator, title and the top of its scale, which stands in the axis column.
    painter.save();
    painter.setFont(small);
    for (int i = 0; i < panes.size(); ++i) {
        const double y = studyPaneRect(stack, i).top();
        painter.setPen(palette().color(QPalette::Mid));
        painter.drawLine(QLineF(price.x(), y, price.x() + price.width(), y));
        painter.setPen(palette().color(QPalette::Text));
        painter.drawText(QPointF(price.x() + 4, y + 11), panes[i].toUpper());
        const double top = scales.value(panes[i]).second;
        if (std::isfinite(top))
            painter.drawText(QPointF(price.x() + price.width() + 4, y + 11), QString::number(top, 'g', 4));
    }
    painter.restore();
}
