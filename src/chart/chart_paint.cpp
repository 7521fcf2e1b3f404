#include "chart/chart.h"

#include "chart/chart_format.h"
#include "chart/chart_line_painter.h"
#include "chart/chart_raster.h"
#include "chart/chart_style.h"
#include "chart/paint_strips.h"

#include <QFontMetricsF>
#include <QHash>
#include <QPaintEngine>
#include <QPaintEvent>
#include <QPainter>
#include <QPen>
#include <QToolButton>

#include <algorithm>
#include <cmath>
#include <limits>
#include <vector>

namespace {

// Where a study line is drawn: over the price pane, or in its study's pane of the stack.
QRectF studyTarget(const ChartStudies::Line& line, const ChartLayout& stack, const QStringList& panes)
{
    return line.overlay ? stack.price : studyPaneRect(stack, int(panes.indexOf(line.study)));
}

// Whether a line's points over `width` stand closer than a device pixel apart, so that it is
// drawn a pixel column at a time.
bool denseLine(double width, int visibleCount, double ratio)
{
    return width / visibleCount * ratio < 1;
}

}  // namespace

QString ChartWidget::timeText(const QDateTime& time, const QString& format) const
{
    return locale().toString(time.toTimeZone(zone), format);
}

void ChartWidget::paintEvent(QPaintEvent* event)
{
    ++paintEpoch;
    QPainter painter(this);
    if (view.visibleCount == 0) {
        const ChartColors colors = chartColors(palette());
        painter.fillRect(rect(), colors.base);
        // A series still being prepared is not yet known to be empty.
        if (!seriesJob) {
            painter.setPen(colors.axis);
            painter.drawText(rect(), Qt::AlignCenter, QStringLiteral("暂无价格历史"));
        }
        return;
    }
    // The device the pixels land on (the backing store, or an image the widget renders into).
    QPaintDevice* device = painter.paintEngine() ? painter.paintEngine()->paintDevice() : painter.device();
    const double ratio = device && device->devicePixelRatioF() > 0 ? device->devicePixelRatioF() : 1;
    // The picture takes the pixel format of the image it is copied to (opaque, when it allows),
    // so that copying it is a plain copy.
    const bool opaqueTarget = device && device->devType() == QInternal::Image
        && static_cast<QImage*>(device)->format() == QImage::Format_RGB32 && palette().color(QPalette::Base).alpha() == 255;
    const QImage::Format format = opaqueTarget ? QImage::Format_RGB32 : QImage::Format_ARGB32_Premultiplied;
    paintedRatio = ratio;
    paintedFormat = format;
    // While the pointer drags the view or a drawing, or a held key or the wheel steps the view,
    // every frame changes the picture, and one kept would only cost a copy per frame: the scene
    // is painted straight, and kept again once the gesture ends. A step that left the view as
    // it was (at either end of the series) leaves the picture in use.
    if (!pictureKept || dragging || (stepping && !picture.valid)) {
        picture.valid = false;
        ++pictureCount;
        painter.save();
        paintScene(painter, size());
        painter.restore();
        paintCrosshair(painter, crosshairAt(hoverPoint), event->region());
        return;
    }
    if (!picture.valid || picture.size != size() || picture.ratio != ratio || picture.image.format() != format)
        renderPicture(size(), ratio, format);

    // Only the exposed part of the kept picture is copied; a pointer move exposes little. Each
    // part is copied on its own: under the clip of the whole exposed region the engine's copy
    // goes row by row at many times the cost.
    for (const QRect& exposed : event->region())
        copyPicture(painter, picture.image, exposed);
    paintCrosshair(painter, crosshairAt(hoverPoint), event->region());
}

void ChartWidget::renderPicture(QSize pictureSize, double ratio, QImage::Format format)
{
    ++pictureCount;
    picture.valid = true;
    picture.size = pictureSize;
    picture.ratio = ratio;
    const QSize deviceSize(std::max(1, int(std::ceil(pictureSize.width() * ratio))),
                           std::max(1, int(std::ceil(pictureSize.height() * ratio))));
    if (picture.image.size() != deviceSize || picture.image.format() != format)
        picture.image = QImage(deviceSize, format);
    picture.image.setDevicePixelRatio(ratio);
    QPainter painter(&picture.image);
    paintScene(painter, pictureSize);
}

void ChartWidget::paintScene(QPainter& painter, QSize pictureSize)
{
    // Texts of the picture come out as they would on the widget itself.
    painter.setFont(QFont(font(), this));
    const ChartColors colors = chartColors(palette());
    const double w = pictureSize.width();
    const QFontMetricsF metrics(font());
    const double fh = metrics.height();
    const ChartLayout geometry = paneLayout();
    const QRectF pane = geometry.price;
    const QRectF volumePane = geometry.volume;
    const std::pair<double, double> limits = priceLimits();
    const double low = limits.first;
    const double high = limits.second;
    const int decimals = priceDecimals(low, high);
    const double largestVolume = seriesIndex.query(view.firstIndex, view.end()).volume;
    const QLocale here = locale();
    picture.layout = geometry;
    picture.limits = limits;
    picture.decimals = decimals;

    // Panes, grid, series and study lines are drawn pixel by pixel over the whole widget; texts
    // are painted over them.
    raster.begin(painter, pictureSize, colors.base);
    raster.fillRect(volumePane, colors.volumeBackground);
    for (int i = 0; i <= 4; ++i)
        raster.fillRect(QRectF(pane.left(), pane.top() + i * pane.height() * 0.25 - 0.5, pane.width(), 1), colors.grid);
    picture.axisIndices = timeAxisIndices(pane.width(), view);
    for (int index : picture.axisIndices)
        raster.fillRect(QRectF(candleCentre(pane, view, index) - 0.5, pane.top(), 1, volumePane.bottom() - pane.top()),
                        colors.grid);
    raster.setClip(QRectF(pane.left(), pane.top() - 1, pane.width(), volumePane.bottom() - pane.top() + 1));
    SeriesScene scene;
    scene.candles = &candles;
    scene.view = view;
    scene.pane = pane;
    scene.volume = volumePane;
    scene.limits = limits;
    scene.largestVolume = largestVolume;
    scene.style = lineMode ? SeriesStyle::Line : ohlcMode ? SeriesStyle::Ohlc : SeriesStyle::Candles;
    scene.colors = colors;
    // Over a long series, finding the columns of the study lines is much of their cost: that
    // goes along with the series pass, and the lines are drawn in order after it.
    std::vector<std::vector<LineColumn>> studyPlans;
    if (stripCount(view.visibleCount) > 1)
        studyPlans.resize(size_t(studyLines.size()));
    ChartLayout stack = geometry;
    stack.volume = volumePane;
    const QStringList panes = oscillators();
    paintSeries(raster, scene, seriesIndex, int(studyPlans.size()), [&](int i) {
        const QRectF target = studyTarget(studyLines[i], stack, panes);
        if (denseLine(target.width(), view.visibleCount, raster.deviceRatio()))
            studyColumns(studyPlans[size_t(i)], studyLines[i], lineIndex[i], target);
    });
    paintStudies(painter, volumePane, limits, studyPlans);
    raster.flush(painter);
    // Drawings and their price-alert markers are part of the kept picture, over the series
    // and studies.
    paintDrawings(painter, limits);

    const QRectF volumeLabel(pane.right() + 5, volumePane.top() - 2, w - pane.right() - 5, fh + 3);
    painter.setPen(colors.axis);
    painter.drawText(volumeLabel, Qt::AlignLeft | Qt::AlignVCenter, QStringLiteral("成交量"));
    // Without any visible volume the scale reads as no volume.
    if (volumePane.height() >= 2 * fh + 2)
        painter.drawText(volumeLabel.translated(0, fh + 2), Qt::AlignLeft | Qt::AlignVCenter,
                         volumeText(largestVolume, here));

    // Axis labels are written by the crosshair layer, which leaves out those it would cover.
    // The top and bottom labels stay within the pane's height, clear of the legend row and
    // the volume pane's label.
    picture.priceLabels.clear();
    picture.priceTexts.clear();
    for (int i = 0; i <= 4; ++i) {
        const double y = pane.top() + i * pane.height() * 0.25;
        const double top = std::clamp(y - fh / 2, pane.top(), std::max(pane.top(), pane.bottom() - fh - 2));
        picture.priceLabels.append(QRectF(pane.right() + 5, top, w - pane.right() - 5, fh + 2));
        picture.priceTexts.append(here.toString(high - i * (high - low) * 0.25, 'f', decimals));
    }
    // Read through a constant reference: the series may be shared with its owner, and a write
    // access would copy all of it.
    const QList<Candle>& series = candles;
    picture.formats =
        chartTimeFormats(series[view.firstIndex].time.toTimeZone(zone), series[view.end() - 1].time.toTimeZone(zone), intraday);
    picture.timeLabels.clear();
    picture.timeTexts.clear();
    const double h = pictureSize.height();
    for (int index : picture.axisIndices) {
        const QString text = timeText(series[index].time, picture.formats.axis);
        const double labelWidth = metrics.horizontalAdvance(text) + 4;
        picture.timeLabels.append(QRectF(
            centredLabelLeft(candleCentre(pane, view, index), labelWidth, pane.left(), pane.right()), h - 27, labelWidth, 24));
        picture.timeTexts.append(text);
    }
}

ChartWidget::Crosshair ChartWidget::crosshairAt(QPointF point) const
{
    Crosshair cross;
    const QRectF pane = picture.layout.price;
    const std::pair<double, double> limits = picture.limits;
    cross.hovered = ::hoveredIndex(point, pane, height(), view);
    cross.current = cross.hovered >= 0 ? cross.hovered : view.end() - 1;
    const Candle& current = candles[cross.current];
    // The price the crosshair marks: under the pointer in the price pane, else the close.
    cross.price = current.close;
    cross.priceY = valueY(pane, limits, current.close);
    if (cross.hovered >= 0 && pane.contains(point)) {
        cross.price = limits.first + (pane.bottom() - point.y()) * (limits.second - limits.first) / pane.height();
        cross.priceY = point.y();
    }
    const QFontMetricsF metrics(font());
    const double fh = metrics.height();
    cross.priceLabel = QRectF(pane.right() + 2, cross.priceY - (fh + 4) / 2, width() - pane.right() - 5, fh + 4);
    if (cross.hovered >= 0) {
        cross.timeText = timeText(candles[cross.hovered].time, picture.formats.axis);
        const double labelWidth = metrics.horizontalAdvance(cross.timeText) + 14;
        cross.timeLabel = QRectF(centredLabelLeft(candleCentre(pane, view, cross.hovered), labelWidth, pane.left(), pane.right()),
                                 height() - 26, labelWidth, 21);
    }
    return cross;
}

QRegion ChartWidget::crosshairRegion(const Crosshair& cross) const
{
    const QRectF pane = picture.layout.price;
    const auto around = [](const QRectF& r) { return r.adjusted(-1, -1, 1, 1).toAlignedRect(); };
    QRegion region;
    region += around(QRectF(pane.left(), cross.priceY, pane.width(), 0));
    region += around(cross.priceLabel);
    if (cross.hovered >= 0) {
        const double x = candleCentre(pane, view, cross.hovered);
        region += around(QRectF(x, pane.top(), 0, picture.layout.volume.bottom() - pane.top()));
        region += around(cross.timeLabel);
    }
    return region;
}

void ChartWidget::moveCrosshair(QPointF point)
{
    if (!picture.valid || view.visibleCount == 0) {
        hoverPoint = point;
        update();
        return;
    }
    // The layer's old and new places, the axis labels it hides or shows again, and the legend.
    const Crosshair before = crosshairAt(hoverPoint);
    hoverPoint = point;
    const Crosshair after = crosshairAt(hoverPoint);
    QRegion region = crosshairRegion(before) + crosshairRegion(after);
    const double fh = QFontMetricsF(font()).height();
    for (const QRectF& label : picture.priceLabels)
        if (before.hidesPriceLabel(label, fh) != after.hidesPriceLabel(label, fh))
            region += label.toAlignedRect();
    for (const QRectF& label : picture.timeLabels)
        if (before.hidesTimeLabel(label) != after.hidesTimeLabel(label))
            region += label.toAlignedRect();
    // The legend row ends where the drawing tools button begins: the button need not be
    // painted again.
    const int legendRight = toolsButton->isVisible() ? std::max(0, toolsButton->x()) : width();
    region += QRect(0, 0, legendRight, int(std::ceil(picture.layout.price.top())));
    update(region);
}

bool ChartWidget::Crosshair::hidesPriceLabel(const QRectF& label, double fontHeight) const
{
    return std::abs(label.center().y() - priceY) < fontHeight + 3;
}

bool ChartWidget::Crosshair::hidesTimeLabel(const QRectF& label) const
{
    return hovered >= 0 && label.intersects(timeLabel.adjusted(-5, 0, 5, 0));
}

void ChartWidget::paintCrosshair(QPainter& painter, const Crosshair& cross, const QRegion& exposed) const
{
    const ChartColors colors = chartColors(palette());
    const QRectF pane = picture.layout.price;
    const QRectF volumePane = picture.layout.volume;
    const QFontMetricsF metrics(font());
    const double fh = metrics.height();
    const QLocale here = locale();
    const int decimals = picture.decimals;

    // Laying out a text is most of the layer's cost: labels away from the exposed part are
    // not written at all.
    const auto exposes = [&exposed](const QRectF& r) { return exposed.intersects(r.adjusted(-2, -2, 2, 2).toAlignedRect()); };
    painter.setPen(colors.axis);
    for (qsizetype i = 0; i < picture.priceLabels.size(); ++i) {
        const QRectF& label = picture.priceLabels[i];
        if (!cross.hidesPriceLabel(label, fh) && exposes(label))
            painter.drawText(label, Qt::AlignLeft | Qt::AlignVCenter, picture.priceTexts[i]);
    }
    for (qsizetype i = 0; i < picture.timeLabels.size(); ++i) {
        const QRectF& label = picture.timeLabels[i];
        if (!cross.hidesTimeLabel(label) && exposes(label))
            painter.drawText(label, Qt::AlignCenter, picture.timeTexts[i]);
    }

    painter.setPen(QPen(colors.axis, 1, Qt::DotLine));
    painter.drawLine(QLineF(pane.left(), cross.priceY, pane.right(), cross.priceY));
    painter.fillRect(cross.priceLabel, colors.text);
    painter.setPen(colors.base);
    const QString priceText = here.toString(cross.price, 'f', decimals);
    painter.drawText(cross.priceLabel, Qt::AlignCenter,
                     metrics.elidedText(priceText, Qt::ElideRight, cross.priceLabel.width() - 2));

    if (cross.hovered >= 0) {
        const double x = candleCentre(pane, view, cross.hovered);
        painter.setPen(QPen(colors.axis, 1, Qt::DashLine));
        painter.drawLine(QLineF(x, pane.top(), x, volumePane.bottom()));
        painter.fillRect(cross.timeLabel, colors.text);
        painter.setPen(colors.base);
        painter.drawText(cross.timeLabel, Qt::AlignCenter, cross.timeText);
    }

    const Candle& current = candles[cross.current];
    ChartLegendInput legend;
    legend.symbol = symbolKey;
    legend.time = timeText(current.time, picture.formats.legend);
    legend.open = here.toString(current.open, 'f', decimals);
    legend.high = here.toString(current.high, 'f', decimals);
    legend.low = here.toString(current.low, 'f', decimals);
    legend.close = here.toString(current.close, 'f', decimals);
    legend.volume = volumeText(current.volume, here);
    const double legendWidth = width() - toolsButton->width() - 20;
    // A drawing tool in use tells what to do next in place of the prices.
    const QString prompt = legendPrompt();
    painter.setPen(colors.text);
    painter.drawText(QRectF(10, 2, legendWidth, pane.top() - 5), Qt::AlignLeft | Qt::AlignVCenter,
                     metrics.elidedText(prompt.isEmpty() ? chartLegendText(legend) : prompt, Qt::ElideRight, legendWidth));
}

void ChartWidget::studyColumns(std::vector<LineColumn>& columns, const ChartStudies::Line& line, const RangeExtremes& values,
                               const QRectF& rect) const
{
    const int end = std::min(view.end(), int(line.values.size()));
    const double slot = rect.width() / view.visibleCount;
    const double ratio = raster.deviceRatio();
    if (!line.histogram) {
        lineColumns(columns, values, view.firstIndex, end, view.firstIndex, slot, rect.left(), ratio);
        return;
    }
    // Bars 2 px wide stand closer than a pixel apart: every device column shows the union of
    // the bars over it, one run that always includes the zero line. The bars over a column are
    // a range of indices, and the run spans their extreme values.
    columns.clear();
    const auto x = [&](int i) { return (i - view.firstIndex + 0.5) * slot + rect.left(); };
    const int margin = 2 * int(std::ceil(ratio));
    const int firstColumn = static_cast<int>(std::floor(rect.left() * ratio)) - margin;
    const int count = int(std::ceil(rect.width() * ratio)) + 2 * margin + 2;
    const auto from = [&](int i) { return static_cast<int>(std::floor((x(i) - 1) * ratio)); };
    const auto last = [&](int i) { return static_cast<int>(std::ceil((x(i) + 1) * ratio)) - 1; };
    const auto guess = [&](double at) { return (at - rect.left()) / slot + view.firstIndex - 0.5; };
    int begin = view.firstIndex;
    int stop = view.firstIndex;
    columns.reserve(size_t(count));
    for (int c = 0; c < count && begin < end; ++c) {
        const int column = firstColumn + c;
        // The bars over this column: the first whose last column reaches it up to the first
        // that starts after it.
        begin = std::clamp(static_cast<int>(std::floor(guess(column / ratio - 1))), begin, end);
        while (begin > view.firstIndex && last(begin - 1) >= column)
            --begin;
        while (begin < end && last(begin) < column)
            ++begin;
        stop = std::clamp(static_cast<int>(std::floor(guess((column + 1) / ratio + 1))), std::max(stop, begin), end);
        while (stop > begin && from(stop - 1) > column)
            --stop;
        while (stop < end && from(stop) <= column)
            ++stop;
        values.prefetch(stop + 2 * (stop - begin));
        columns.push_back({column, begin, stop, values.query(begin, stop), 0});
    }
}

void ChartWidget::paintStudyLine(const ChartStudies::Line& line, const RangeExtremes& values, const QRectF& rect,
                                 std::pair<double, double> range, const std::vector<LineColumn>* columns) const
{
    const int end = std::min(view.end(), int(line.values.size()));
    const double span = range.second - range.first;
    const double slot = rect.width() / view.visibleCount;
    const double ratio = raster.deviceRatio();
    const bool dense = denseLine(rect.width(), view.visibleCount, ratio);
    const auto x = [&](int i) { return (i - view.firstIndex + 0.5) * slot + rect.left(); };
    const auto y = [&](double v) { return rect.top() + rect.height() - (v - range.first) / span * rect.height(); };
    raster.setClip(rect);
    std::vector<LineColumn> own;
    if (dense && !columns) {
        studyColumns(own, line, values, rect);
        columns = &own;
    }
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
        for (const LineColumn& column : *columns) {
            if (column.span.empty())
                continue;
            const double top = std::min(zero, y(column.span.high));
            const double bottom = std::max(zero, y(column.span.low));
            if (bottom > top)
                raster.fillRectSmooth(QRectF(column.at / ratio, top, 1 / ratio, bottom - top), line.color);
        }
        return;
    }
    LinePainter path(raster, 1.25, line.color, true, dense);
    if (dense)
        path.addColumns(values, *columns, view.firstIndex, slot, rect.left(), y);
    else
        path.addAll(values, view.firstIndex, end, view.firstIndex, slot, rect.left(), y);
}

std::pair<double, double> ChartWidget::studyScale(const QString& study) const
{
    double low = std::numeric_limits<double>::infinity();
    double high = -std::numeric_limits<double>::infinity();
    for (qsizetype i = 0; i < studyLines.size(); ++i) {
        if (studyLines[i].study != study)
            continue;
        const RangeExtremes::Span span = lineIndex[i].query(view.firstIndex, view.end());
        if (!span.empty()) {
            low = std::min(low, span.low);
            high = std::max(high, span.high);
        }
    }
    return studyPaneScale(study, low, high);
}

void ChartWidget::paintStudies(QPainter& painter, QRectF volumeRect, std::pair<double, double> priceRange,
                               const std::vector<std::vector<LineColumn>>& columns) const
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
        scales.insert(key, studyScale(key));

    for (qsizetype i = 0; i < studyLines.size(); ++i) {
        const ChartStudies::Line& line = studyLines[i];
        const std::pair<double, double> range = line.overlay ? priceRange : scales.value(line.study);
        if (std::isfinite(range.first) && std::isfinite(range.second) && range.second > range.first)
            paintStudyLine(line, lineIndex[i], studyTarget(line, stack, panes), range,
                           columns.empty() ? nullptr : &columns[size_t(i)]);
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
