/*
 * Turns briefing JSON and a widget size into plain geometry, without painting or keeping state.
 * Each function stands alone, except that treemap() filters, scales and sorts its items before
 * layOut() divides the area among them. Unusable points and sectors are dropped, but histogram
 * bins keep their place because position decides their band.
 */
#include "research/briefing_geometry.h"

#include "research/briefing_text.h"

#include <QDateTime>

#include <algorithm>
#include <cmath>

namespace briefing {

namespace {

// Matched to bins by position; the direction chosen in histogram() relies on the same order.
const char* const bands[] = {"< −3%", "−3~0%", "0%", "0~3%", "≥ 3%"};

// The cap starts as the market cap and becomes a fraction of the largest before layOut() sees it.
struct Sized {
    double cap = 0;
    QString name;
    double changePct = 0;
};

// A half-open range of the sorted items, from included and to excluded, with the rectangle it must
// fill.
struct Span {
    qsizetype from = 0;
    qsizetype to = 0;
    QRectF area;
};

// Depth first, first group before second, on a stack of its own: a long tail of small items
// would otherwise recurse once per item.
void layOut(const QList<Sized>& items, QList<Cell>& cells, const QRectF& whole)
{
    // Running sums make each split a binary search, so a long tail stays n log n.
    QList<double> before(items.size() + 1, 0.0);
    for (qsizetype i = 0; i < items.size(); ++i)
        before[i + 1] = before[i] + items.at(i).cap;
    QList<Span> pending{{0, items.size(), whole}};
    while (!pending.isEmpty()) {
        const Span span = pending.takeLast();
        if (span.from >= span.to)
            continue;
        if (span.to - span.from == 1) {
            const Sized& item = items.at(span.from);
            cells.append({span.area.adjusted(1, 1, -1, -1), item.name, item.changePct});
            continue;
        }
        const double start = before[span.from];
        const double total = before[span.to] - start;
        // The shortest prefix reaching half the total, leaving at least one item behind.
        const auto reached = std::lower_bound(before.cbegin() + span.from + 1, before.cbegin() + span.to,
                                              start + total / 2);
        // Caps 1, 0.5, 0.3, 0.2 total 2, so the first alone reaches half and gets half the area.
        // The limit matters when rounding lets no prefix reach it.
        const qsizetype split = std::min<qsizetype>(reached - before.cbegin(), span.to - 1);
        const double first = before[split] - start;
        // Caps too small to alter the running sum give a total of 0; the area is then halved
        // instead of dividing by zero.
        const double share = total > 0 ? first / total : 0.5;
        const QRectF& area = span.area;
        QRectF head = area;
        QRectF tail = area;
        // Cutting across the longer side keeps cells from turning into thin strips.
        if (area.width() >= area.height()) {
            head.setWidth(area.width() * share);
            tail.setLeft(area.left() + area.width() * share);
        } else {
            head.setHeight(area.height() * share);
            tail.setTop(area.top() + area.height() * share);
        }
        // The stack is last in, first out, so the head goes on last to be handled next.
        pending.append({split, span.to, tail});
        pending.append({span.from, split, head});
    }
}

}  // namespace

// Points are spaced evenly by index; the time only has to be valid. At 208 by 70, values 10, 12,
// 11 give (4, 62), (104, 8), (204, 35).
QList<QPointF> linePoints(const QJsonArray& points, double width, double height)
{
    QList<double> values;
    for (const QJsonValue& entry : points) {
        const QJsonObject point = entry.toObject();
        const QJsonValue value = point.value(QLatin1String("value"));
        const QJsonValue time = point.value(QLatin1String("time"));
        if (value.isDouble() && time.isString() && QDateTime::fromString(time.toString(), Qt::ISODateWithMs).isValid())
            values.append(value.toDouble());
    }
    QList<QPointF> line;
    // One point makes no line, and n - 1 below would be zero.
    if (values.size() < 2)
        return line;
    const auto [low, high] = std::minmax_element(values.cbegin(), values.cend());
    const double min = *low;
    const double max = *high;
    const double plotWidth = width - 8;
    const double plotHeight = height - 16;
    const qsizetype n = values.size();
    line.reserve(n);
    for (qsizetype i = 0; i < n; ++i) {
        const double x = 4 + double(i) * plotWidth / double(n - 1);
        // A flat series has no range to divide by and runs through the middle.
        const double y = max != min ? 8 + plotHeight - (values.at(i) - min) * plotHeight / (max - min) : 8 + plotHeight / 2;
        line.append({x, y});
    }
    return line;
}

Gauge gauge(double score, double width, double height)
{
    Gauge result;
    result.radius = std::min(0.42 * width, 0.82 * height);
    const double r = result.radius;
    result.square = QRectF(width / 2 - r, height - 13 - r, 2 * r, 2 * r);
    // A score of 40 gives a span of 1152. Larger scores stop at 2880, and zero or less leaves the
    // span at its initial value.
    const double t = score / 100;
    if (t > 1)
        result.span = 2880;
    else if (t > 0)
        result.span = int(std::lround(t * 2880));
    result.textPixels = std::clamp(int(r * 0.37), 18, 27);
    return result;
}

QList<Bar> histogram(const QJsonArray& bins, double width, double height)
{
    // Starting at 1 avoids dividing by zero when all counts are zero.
    double largest = 1;
    for (const QJsonValue& entry : bins)
        largest = std::max(largest, numberOr(entry.toObject().value(QLatin1String("count"))));
    const double slot = width / 5;
    const double base = height - 25;
    QList<Bar> bars;
    const qsizetype shown = std::min<qsizetype>(5, bins.size());
    for (qsizetype j = 0; j < shown; ++j) {
        const QJsonValue count = bins.at(j).toObject().value(QLatin1String("count"));
        // A negative count or a widget too low for its bars draws no bar rather than one upside down.
        const double h = std::max(0.0, (base - 23) * numberOr(count) / largest);
        Bar bar;
        bar.bar = QRectF((double(j) + 0.21) * slot, base - h, 0.58 * slot, h);
        bar.countBox = QRectF(double(j) * slot, base - h - 19, slot, 18);
        bar.labelBox = QRectF(double(j) * slot, base + 4, slot, 18);
        bar.count = number(count, 0, true);
        bar.band = QString::fromUtf8(bands[j]);
        bar.direction = j < 2 ? -1 : j == 2 ? 0 : 1;
        bars.append(bar);
    }
    return bars;
}

QList<Cell> treemap(const QJsonArray& items, const QRectF& area)
{
    QList<Sized> sized;
    double largest = 0;
    for (const QJsonValue& entry : items) {
        const QJsonObject item = entry.toObject();
        const QJsonValue change = item.value(QLatin1String("changePct"));
        const double cap = numberOr(item.value(QLatin1String("marketCap")));
        // Written as a negation so that NaN is rejected too.
        if (!change.isDouble() || !(cap > 0) || !std::isfinite(cap))
            continue;
        sized.append({cap, localized(item.value(QLatin1String("name"))), change.toDouble()});
        largest = std::max(largest, cap);
    }
    // Caps are taken relative to the largest, so that summing many huge ones cannot overflow.
    for (Sized& item : sized)
        item.cap /= largest;
    std::sort(sized.begin(), sized.end(), [](const Sized& a, const Sized& b) { return a.cap > b.cap; });
    QList<Cell> cells;
    cells.reserve(sized.size());
    layOut(sized, cells, area);
    return cells;
}

// Width 200 with spacing 10 shares 190: the price may take 126 and the change 64. Otherwise they
// stack, and the price has the full width.
FigureFit figureFit(int width, int spacing, const std::function<int(int pixels)>& priceWidth, int changeWidth)
{
    const int shared = width - spacing;
    if (priceWidth(fullFigurePixels) <= shared * 2 / 3 && changeWidth <= shared - shared * 2 / 3)
        return {false, fullFigurePixels};
    for (const int pixels : {fullFigurePixels, 24, 18, 14})
        if (priceWidth(pixels) <= width)
            return {true, pixels};
    // The last resort is returned without measuring, so a very long price may still not fit.
    return {true, 12};
}

}  // namespace briefing
