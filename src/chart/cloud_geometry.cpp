/*
 * Maps between candle data and widget pixels. ChartViewport holds which consecutive candles are
 * shown, and each of its operations that changes the window sets firstIndex through moveRange, so
 * the clamp there keeps the view inside the data. chartLayout splits the widget into stacked
 * panes, and the free functions place indices, times and values inside those rectangles, while
 * hoveredIndex goes the other way. The pairs from priceLimits and studyPaneScale are the (low,
 * high) ranges that valueY scales by. The free functions keep no state, so results made from an
 * older viewport or layout have to be computed again after a change.
 */
#include "chart/cloud_geometry.h"

#include <algorithm>
#include <cmath>
#include <limits>

int roundAway(double value)
{
    return static_cast<int>(std::round(value));
}

void ChartViewport::reset(int count)
{
    // A negative count becomes an empty series. This has to come before resetRange, which reads
    // total.
    total = std::max(0, count);
    panRemainder = 0;
    zoomTarget = 0;
    resetRange();
}

void ChartViewport::resetRange()
{
    // With the whole series visible the only index moveRange allows is 0.
    visibleCount = total;
    moveRange(0);
}

void ChartViewport::moveRange(int first)
{
    firstIndex = std::clamp(first, 0, std::max(0, total - visibleCount));
}

void ChartViewport::zoom(int count, double anchor)
{
    if (visibleCount == 0)
        return;
    // Below 5 candles the whole series is shown whatever was asked for; otherwise the request is
    // held between 5 and total.
    int next = 0;
    if (total < 5)
        next = total;
    else if (count < 5)
        next = 5;
    else
        next = std::min(count, total);
    // std::clamp passes NaN through, and converting NaN to int is undefined, so a NaN anchor
    // counts as the left edge.
    const double at = std::isnan(anchor) ? 0.0 : std::clamp(anchor, 0.0, 1.0);
    // Moves the start by the anchor's share of the candles gained or lost. With firstIndex 100, 50
    // visible, 30 wanted and anchor 0.5 the start becomes 110, so candle 125 stays in the middle.
    // It needs the old visibleCount and so comes before the assignment below.
    const int first = roundAway(firstIndex + at * (visibleCount - next));
    visibleCount = next;
    moveRange(first);
}

bool ChartViewport::zoomBy(double factor, double atX, double paneLeft, double paneWidth)
{
    if (visibleCount == 0 || !(paneWidth > 0) || !std::isfinite(factor) || factor <= 0)
        return false;
    // The stored fraction is used only while it still rounds to the current count; after a reset
    // or a direct zoom it is stale and the real count takes over. Two steps of 0.997 from 100 give
    // 99.7, which still shows 100, then about 99.4, which shows 99.
    const double base = zoomTarget > 0 && roundAway(zoomTarget) == visibleCount ? zoomTarget : visibleCount;
    const double target = std::clamp(factor * base, double(std::min(5, total)), double(total));
    zoomTarget = target;
    const int rounded = roundAway(target);
    if (rounded != visibleCount)
        zoom(rounded, (atX - paneLeft) / paneWidth);
    // Also true when only the fraction moved, or when the limit was already reached, and the
    // visible count stayed the same.
    return true;
}

void ChartViewport::panPixels(double dx, double paneWidth)
{
    if (!(paneWidth > 0) || visibleCount == 0 || !std::isfinite(dx))
        return;
    // Dragging right lowers the index. With 100 candles over 500 pixels, dx = 12 adds -2.4: the
    // view moves back two candles and -0.4 waits for the next call.
    panRemainder -= visibleCount * dx / paneWidth;
    const double whole = std::trunc(panRemainder);
    if (whole == 0)
        return;
    // A fling can ask for far more than the series holds; the clamp below ends it at an edge.
    const double limited = std::clamp(whole, -double(total) - 1, double(total) + 1);
    const int step = static_cast<int>(limited);
    const int before = firstIndex;
    moveRange(firstIndex + step);
    // The fraction survives only a step made in full. At an edge it is dropped, so that a drag
    // back does not first have to undo movement the view never made.
    if (firstIndex - before == step && limited == whole)
        panRemainder -= whole;
    else
        panRemainder = 0;
}

ChartLayout chartLayout(double width, double height, double fontHeight, double axisAdvance, int oscillators)
{
    ChartLayout layout;
    layout.oscillators = std::max(0, oscillators);
    layout.axisWidth = std::max(62.0, axisAdvance + 10);
    layout.railVisible = height >= 245 && width >= 400;
    layout.leftMargin = layout.railVisible ? 32 : 10;
    // The oscillators share 48% of the height above 65 pixels, each held between 21 and 74. At
    // height 465 four panes get 48 each, and two would get 96 but stop at 74. The max avoids a
    // division by zero without oscillators.
    layout.oscillatorHeight = std::clamp((height - 65) * 0.48 / std::max(1, layout.oscillators), 21.0, 74.0);
    const double top = fontHeight + 15;
    const double volumeBottom = height - 29 - layout.oscillators * layout.oscillatorHeight;
    const double available = volumeBottom - top;
    const double volumeHeight = std::clamp(0.19 * available, 22.0, 90.0);
    layout.price = QRectF(layout.leftMargin, top, std::max(1.0, width - layout.axisWidth - layout.leftMargin - 6),
                          std::max(1.0, available - volumeHeight - 8));
    // The volume pane takes what is left above volumeBottom. That equals volumeHeight unless the
    // price pane was held at its minimum height of 1.
    const double volumeTop = layout.price.bottom() + 8;
    layout.volume = QRectF(layout.leftMargin, volumeTop, layout.price.width(), volumeBottom - volumeTop);
    return layout;
}

// Starting one pixel lower and being one pixel shorter leaves a gap above each pane, while the
// last pane still ends exactly 29 pixels above the widget's bottom.
QRectF studyPaneRect(const ChartLayout& layout, int index)
{
    const double h = layout.oscillatorHeight;
    return QRectF(layout.price.x(), layout.volume.bottom() + index * h + 1, layout.price.width(), h - 1);
}

double slotWidth(const QRectF& pane, const ChartViewport& view)
{
    return view.visibleCount > 0 ? pane.width() / view.visibleCount : pane.width();
}

double candleCentre(const QRectF& pane, const ChartViewport& view, int index)
{
    // The half slot moves from the left edge of a slot to its centre. An index outside the window
    // gives an x outside the pane.
    return pane.left() + (index - view.firstIndex + 0.5) * slotWidth(pane, view);
}

double valueY(const QRectF& rect, std::pair<double, double> range, double value)
{
    const double span = range.second - range.first;
    // A flat or infinite range, such as that of a study without finite values, puts everything on
    // the middle line instead of dividing by it.
    if (!(span != 0) || !std::isfinite(span))
        return rect.center().y();
    return rect.top() + rect.height() - (value - range.first) / span * rect.height();
}

std::pair<double, double> priceLimits(const QList<Candle>& candles, const ChartViewport& view,
                                      const QList<ChartStudies::Line>& lines)
{
    // The view may have been set for a series of another length, so both ends are clamped to the
    // list before indexing.
    const int first = std::clamp(view.firstIndex, 0, int(candles.size()));
    const int end = std::clamp(view.end(), first, int(candles.size()));
    if (first == end)
        return {0.0, 1.0};
    double low = std::numeric_limits<double>::infinity();
    double high = -std::numeric_limits<double>::infinity();
    for (int i = first; i < end; ++i) {
        low = std::min(low, candles[i].low);
        high = std::max(high, candles[i].high);
    }
    for (const ChartStudies::Line& line : lines) {
        if (!line.overlay)
            continue;
        const int lineEnd = std::min(end, int(line.values.size()));
        for (int i = first; i < lineEnd; ++i) {
            const double v = line.values[i];
            if (std::isfinite(v)) {
                low = std::min(low, v);
                high = std::max(high, v);
            }
        }
    }
    return widenedLimits(low, high);
}

std::pair<double, double> widenedLimits(double low, double high)
{
    // For 100 to 110 the margin is 5.5% of the span, 0.55. For a flat 100 it is 0.001, which keeps
    // the span above zero for valueY.
    const double margin = std::max({1e-5, std::abs(high) * 1e-5, (high - low) * 0.055});
    return {low - margin, high + margin};
}

namespace {

// The position of `timeMs` among `count` ordered times, fractional between neighbours.
template <typename TimeAt>
double timeSlot(int count, double timeMs, TimeAt timeAt)
{
    // Binary search for the first index whose time is not before timeMs; it ends at count when
    // there is none.
    int low = 0;
    int high = count;
    while (low < high) {
        const int middle = low + (high - low) / 2;
        if (timeAt(middle) < timeMs)
            low = middle + 1;
        else
            high = middle;
    }
    double f = low;
    if (count >= 2) {
        // Picks the pair around the time, or the outermost pair beyond an end. For times 0, 60,
        // 120 a time of 90 gives 1.5, 180 gives 3 and -60 gives -1. Equal neighbours keep the
        // whole index, as their interval is zero.
        const int i = std::clamp(low, 1, count - 1) - 1;
        const double before = timeAt(i);
        const double after = timeAt(i + 1);
        if (after > before)
            f = i + (timeMs - before) / (after - before);
    }
    return f;
}

QPointF placed(double slot, const ChartViewport& view, const QRectF& pane, double price, std::pair<double, double> limits)
{
    const double x = pane.left() + (slot - view.firstIndex + 0.5) * pane.width() / std::max(1, view.visibleCount);
    return QPointF(x, valueY(pane, limits, price));
}

}  // namespace

QPointF screenPoint(const QList<Candle>& candles, const ChartViewport& view, const QRectF& pane,
                    double timeMs, double price, std::pair<double, double> limits)
{
    const double slot = timeSlot(int(candles.size()), timeMs,
                                 [&candles](int i) { return double(candles[i].time.toMSecsSinceEpoch()); });
    return placed(slot, view, pane, price, limits);
}

QPointF screenPoint(const QList<double>& times, const ChartViewport& view, const QRectF& pane, double timeMs,
                    double price, std::pair<double, double> limits)
{
    return placed(timeSlot(int(times.size()), timeMs, [&times](int i) { return times[i]; }), view, pane, price, limits);
}

int hoveredIndex(QPointF point, const QRectF& pane, double widgetHeight, const ChartViewport& view)
{
    if (view.visibleCount == 0)
        return -1;
    if (point.x() < pane.left() || point.x() > pane.right() || point.y() < pane.top() || point.y() > widgetHeight - 28)
        return -1;
    // The right border is inside the test above and yields visibleCount, one slot too many, so the
    // clamp returns the last candle.
    const int offset = static_cast<int>((point.x() - pane.left()) / pane.width() * view.visibleCount);
    return view.firstIndex + std::clamp(offset, 0, view.visibleCount - 1);
}

QList<int> timeAxisIndices(double paneWidth, const ChartViewport& view)
{
    QList<int> indices;
    if (view.visibleCount == 0)
        return indices;
    // About one label per 118 pixels, from 2 to 7, but no more than there are candles, so no index
    // repeats. A 600 pixel pane over 100 candles gives offsets 0, 25, 50, 74 and 99.
    const int n = std::min(std::clamp(static_cast<int>(paneWidth / 118), 2, 7), view.visibleCount);
    for (int j = 0; j < n; ++j)
        indices.append(n == 1 ? view.firstIndex
                              : view.firstIndex + roundAway(double(j) * (view.visibleCount - 1) / (n - 1)));
    return indices;
}

double centredLabelLeft(double centreX, double width, double left, double right)
{
    // std::clamp needs its lower bound not above the upper one, so a label too wide for the space
    // is aligned left first.
    if (width > right - left)
        return left;
    return std::clamp(centreX - width / 2, left, right - width);
}

std::pair<double, double> studyPaneScale(const QString& study, const QList<ChartStudies::Line>& lines,
                                         const ChartViewport& view)
{
    if (study == QLatin1String("rsi") || study == QLatin1String("stochastic"))
        return {0.0, 100.0};
    double low = std::numeric_limits<double>::infinity();
    double high = -std::numeric_limits<double>::infinity();
    for (const ChartStudies::Line& line : lines) {
        if (line.study != study)
            continue;
        const int end = std::min(view.end(), int(line.values.size()));
        for (int i = std::max(0, view.firstIndex); i < end; ++i) {
            const double v = line.values[i];
            if (std::isfinite(v)) {
                low = std::min(low, v);
                high = std::max(high, v);
            }
        }
    }
    // Without a finite value low is still +infinity and high -infinity, which the overload
    // accepts.
    return studyPaneScale(study, low, high);
}

std::pair<double, double> studyPaneScale(const QString& study, double low, double high)
{
    if (study == QLatin1String("rsi") || study == QLatin1String("stochastic"))
        return {0.0, 100.0};
    if (study == QLatin1String("macd") || study == QLatin1String("atr")) {
        // Zero is always in view for these two. With no values both limits become 0 and are then
        // spread to -0.5 and 0.5; other studies keep the infinite pair, which valueY draws at the
        // centre.
        low = std::min(low, 0.0);
        high = std::max(high, 0.0);
    }
    if (low == high) {
        low -= 0.5;
        high += 0.5;
    }
    return {low, high};
}

QStringList oscillatorStudies(const QList<ChartStudies::Line>& lines)
{
    QStringList keys;
    for (const ChartStudies::Line& line : lines) {
        // A study with several lines, such as MACD with its signal and histogram, still gets one
        // pane.
        if (!line.overlay && !keys.contains(line.study))
            keys.append(line.study);
    }
    return keys;
}
