#include "chart/chart_series_paint.h"

#include "chart/chart_line_painter.h"
#include "chart/chart_raster.h"
#include "chart/paint_strips.h"

#include <algorithm>
#include <bit>
#include <cmath>
#include <limits>
#include <vector>

namespace {

constexpr double kInfinity = std::numeric_limits<double>::infinity();
constexpr SeriesIndex::Extremes kNoExtremes{-kInfinity, kInfinity, kInfinity, kInfinity, -kInfinity};

// Strips narrower than this many columns would share the rows' cache lines too often.
constexpr int kColumnsPerStrip = 64;

inline void take(SeriesIndex::Extremes& into, const SeriesIndex::Prices& c)
{
    into.high = std::max(into.high, c.high);
    into.lowestHigh = std::min(into.lowestHigh, c.high);
    into.low = std::min(into.low, c.low);
    into.bodyTop = std::min(into.bodyTop, std::max(c.open, c.close));
    if (std::isfinite(c.volume))
        into.volume = std::max(into.volume, c.volume);
}

inline void take(SeriesIndex::Extremes& into, const SeriesIndex::Extremes& other)
{
    into.high = std::max(into.high, other.high);
    into.lowestHigh = std::min(into.lowestHigh, other.lowestHigh);
    into.low = std::min(into.low, other.low);
    into.bodyTop = std::min(into.bodyTop, other.bodyTop);
    into.volume = std::max(into.volume, other.volume);
}

}  // namespace

void SeriesIndex::assign(const QList<Candle>& candles)
{
    prices.resize(size_t(candles.size()));
    double* closeValues = closes.prepare(candles.size());
    for (qsizetype i = 0; i < candles.size(); ++i) {
        const Candle& c = candles[i];
        prices[size_t(i)] = {c.open, c.high, c.low, c.close, c.volume};
        closeValues[i] = c.close;
    }
    closes.summarise();
    summary_levels::build<kFanOutBits>(blocks, prices.size(), prices, kNoExtremes,
                                       [](Extremes& extremes, const auto& v) { take(extremes, v); });
}

SeriesIndex::Extremes SeriesIndex::query(qsizetype from, qsizetype to) const
{
    return summary_levels::query<kFanOutBits>(blocks, size(), prices, from, to, kNoExtremes,
                                              [](Extremes& extremes, const auto& v) { take(extremes, v); });
}

void SeriesIndex::prefetch(qsizetype end) const
{
    if (end < 2 || end > size())
        return;
    __builtin_prefetch(prices.data() + end - 1);
    __builtin_prefetch(prices.data() + end - 2);
    for (size_t level = 0; level < blocks.size(); ++level) {
        const qsizetype block = (end >> ((level + 1) * kFanOutBits)) - 1;
        if (block < 0)
            break;
        __builtin_prefetch(blocks[level].data() + block);
    }
}

QColor volumeBarColor(const ChartColors& colors, bool up)
{
    const QColor& candle = up ? colors.up : colors.down;
    const QColor& pane = colors.volumeBackground;
    const auto mix = [](int source, int below) {
        return (source * kVolumeAlpha + below * (255 - kVolumeAlpha) + 127) / 255;
    };
    return QColor(mix(candle.red(), pane.red()), mix(candle.green(), pane.green()), mix(candle.blue(), pane.blue()));
}

namespace {

// Device pixels an aliased rectangle fills before clipping (ChartRaster::fillRect's rule).
struct Cell {
    int left;
    int right;
    int top;
    int bottom;
};

Cell cellOf(const QRectF& rect, double ratio)
{
    return {firstCentre(rect.left(), ratio), firstCentre(rect.right(), ratio) - 1, firstCentre(rect.top(), ratio),
            firstCentre(rect.bottom(), ratio) - 1};
}

// Where the scene's candles lie; both passes build every rectangle here, the same way.
struct Layout {
    double left;
    double slot;
    double body;
    double paneBottom;
    double scale;
    double low;
    double volumeBottom;
    double volumeHeight;
    double largestVolume;
    int first;
    SeriesStyle style;

    explicit Layout(const SeriesScene& scene)
        : left(scene.pane.left())
        , slot(slotWidth(scene.pane, scene.view))
        , body(std::clamp(slot * 0.68, 1.0, 21.0))
        , paneBottom(scene.pane.bottom())
        , scale(scene.pane.height() / (scene.limits.second - scene.limits.first))
        , low(scene.limits.first)
        , volumeBottom(scene.volume.bottom())
        , volumeHeight(scene.volume.height())
        , largestVolume(scene.largestVolume)
        , first(scene.view.firstIndex)
        , style(scene.style)
    {
    }
    double x(int i) const { return left + (i - first + 0.5) * slot; }
    double y(double price) const { return paneBottom - (price - low) * scale; }

    // The wick and the body (or the two ticks) of candle i.
    template <typename Prices>
    int shapes(int i, const Prices& c, QRectF* out) const
    {
        const double cx = x(i);
        const double highY = y(c.high);
        const double openY = y(c.open);
        const double closeY = y(c.close);
        out[0] = QRectF(cx - 0.5, highY, 1, std::max(1.0, y(c.low) - highY));
        if (style == SeriesStyle::Ohlc) {
            out[1] = QRectF(cx - body / 2, openY - 0.5, body / 2, 1);
            out[2] = QRectF(cx, closeY - 0.5, body / 2, 1);
            return 3;
        }
        out[1] = QRectF(cx - body / 2, std::min(openY, closeY), body, std::max(1.0, std::abs(openY - closeY)));
        return 2;
    }

    // The volume bar of candle i; empty when it has none.
    template <typename Prices>
    QRectF bar(int i, const Prices& c) const
    {
        if (!(largestVolume > 0 && c.volume > 0))
            return {};
        const double height = c.volume / largestVolume * volumeHeight;
        return QRectF(x(i) - body / 2, volumeBottom - height, body, height);
    }
};

struct Colors {
    QColor up;
    QColor down;
    QColor upVolume;
    QColor downVolume;

    explicit Colors(const ChartColors& colors)
        : up(colors.up)
        , down(colors.down)
        , upVolume(volumeBarColor(colors, true))
        , downVolume(volumeBarColor(colors, false))
    {
    }
};

void paintCloseLine(ChartRaster& raster, const SeriesScene& scene, const Layout& at, const RangeExtremes* closes)
{
    LinePainter line(raster, 1.7, scene.colors.closeLine, false, at.slot * raster.deviceRatio() < 1);
    const auto y = [&](double price) { return at.y(price); };
    if (closes) {
        line.addAll(*closes, scene.view.firstIndex, scene.view.end(), at.first, at.slot, at.left, y);
        return;
    }
    for (int i = scene.view.firstIndex; i < scene.view.end(); ++i)
        line.add(at.x(i), y((*scene.candles)[i].close));
}

// Rows of one device column, each filled at most once: a claimed row is linked past itself, so
// the next free row below any row is found in nearly constant time.
class ColumnRows {
public:
    void reset(int top, int bottom)
    {
        first = top;
        last = bottom;
        next.resize(size_t(std::max(0, bottom - top + 2)));
        for (size_t i = 0; i < next.size(); ++i)
            next[i] = int(i);
    }
    // The first free row at or below `row` (last + 1 when none).
    int freeFrom(int row)
    {
        int i = row - first;
        while (next[size_t(i)] != i) {
            next[size_t(i)] = next[size_t(next[size_t(i)])];
            i = next[size_t(i)];
        }
        return i + first;
    }
    // Whether every row of [top, bottom] is taken.
    bool full(int top, int bottom)
    {
        top = std::max(top, first);
        bottom = std::min(bottom, last);
        return top > bottom || freeFrom(top) > bottom;
    }
    // Fills the free rows of [top, bottom] of column x and takes them.
    void claim(ChartRaster& raster, int x, int top, int bottom, quint32 color)
    {
        top = std::max(top, first);
        bottom = std::min(bottom, last);
        if (top > bottom)
            return;
        // Every row filled here then leads straight to the first free row past the range, so
        // that later searches do not walk row by row.
        const int past = freeFrom(bottom + 1) - first;
        for (int row = freeFrom(top); row <= bottom; row = freeFrom(row + 1)) {
            raster.setPixel(x, row, color);
            next[size_t(row - first)] = past;
        }
    }

private:
    std::vector<int> next;
    int first = 0;
    int last = -1;
};

// The first index i in [from, to] where `after(i)` holds, starting the search at `guess`; after()
// must be false then true along the indices (to stands for "none").
template <typename After>
int firstWhere(int from, int to, double guess, After after)
{
    int i = std::clamp(static_cast<int>(std::floor(guess)), from, to);
    while (i > from && after(i - 1))
        --i;
    while (i < to && !after(i))
        ++i;
    return i;
}

}  // namespace

void paintSeriesInOrder(ChartRaster& raster, const SeriesScene& scene)
{
    const Layout at(scene);
    const Colors colors(scene.colors);
    const QList<Candle>& candles = *scene.candles;
    if (scene.style == SeriesStyle::Line)
        paintCloseLine(raster, scene, at, nullptr);
    QRectF shapes[3];
    for (int i = scene.view.firstIndex; i < scene.view.end(); ++i) {
        const Candle& c = candles[i];
        const bool up = c.close >= c.open;
        if (scene.style != SeriesStyle::Line) {
            const int count = at.shapes(i, c, shapes);
            for (int k = 0; k < count; ++k)
                raster.fillRect(shapes[k], up ? colors.up : colors.down);
        }
        const QRectF bar = at.bar(i, c);
        if (bar.isValid())
            raster.fillRect(bar, up ? colors.upVolume : colors.downVolume);
    }
}

void paintSeries(ChartRaster& raster, const SeriesScene& scene, const SeriesIndex& index, int alongside,
                 const std::function<void(int)>& other)
{
    const Layout at(scene);
    const double ratio = raster.deviceRatio();
    if (at.slot * ratio >= 1 || scene.view.visibleCount == 0) {
        forEachStrip(alongside, other);
        paintSeriesInOrder(raster, scene);
        return;
    }
    if (scene.style == SeriesStyle::Line)
        paintCloseLine(raster, scene, at, &index.closes);

    const Colors colors(scene.colors);
    const quint32 up = qPremultiply(colors.up.rgba());
    const quint32 down = qPremultiply(colors.down.rgba());
    const quint32 upVolume = qPremultiply(colors.upVolume.rgba());
    const quint32 downVolume = qPremultiply(colors.downVolume.rgba());
    const QRect clip = raster.deviceClip();
    const int from = scene.view.firstIndex;
    const int to = scene.view.end();
    const bool bodies = scene.style != SeriesStyle::Line;

    // Device columns a candle's rectangles reach: wick, body, ticks and bar share one span
    // but for rounding, so the span is the union of them all.
    const auto span = [&](int i) {
        QRectF shapes[3];
        const int count = at.shapes(i, index.candle(i), shapes);
        int left = firstCentre(shapes[0].left(), ratio);
        int right = firstCentre(shapes[0].right(), ratio) - 1;
        for (int k = 1; k < count; ++k) {
            left = std::min(left, firstCentre(shapes[k].left(), ratio));
            right = std::max(right, firstCentre(shapes[k].right(), ratio) - 1);
        }
        return std::pair<int, int>(left, right);
    };
    // Rows that candles with these extremes can reach. Rectangles are at least a pixel high,
    // so a body reaches a pixel below its top and a wick a pixel below the high; ticks stand
    // half a pixel around their price. The small allowance covers rounding in the rectangles.
    constexpr double kAllowance = 1e-6;
    const bool ohlc = scene.style == SeriesStyle::Ohlc;
    const auto priceRows = [&](const SeriesIndex::Extremes& extremes) {
        const double top = at.y(extremes.high) - (ohlc ? 0.5 : 0);
        const double bottom = ohlc ? std::max(at.y(extremes.low) + 0.5, at.y(extremes.lowestHigh) + 1)
                                   : std::max(at.y(extremes.low), at.y(extremes.bodyTop) + 1);
        return std::pair<int, int>(firstCentre(top - kAllowance, ratio), firstCentre(bottom + kAllowance, ratio) - 1);
    };
    const int barBottom = firstCentre(at.volumeBottom + 1, ratio) - 1;
    const auto barTop = [&](double volume) {
        return at.largestVolume > 0 && volume > 0 ? firstCentre(at.volumeBottom - volume / at.largestVolume * at.volumeHeight, ratio)
                                                  : barBottom + 1;
    };

    // Columns do not depend on one another: a long series is split into strips of columns
    // painted side by side.
    const int leftColumn = std::max(clip.left(), span(from).first);
    const int rightColumn = std::min(clip.right(), span(to - 1).second);
    const int levels = index.levels();
    const auto paintColumns = [&](int firstColumn, int lastColumn) {
        ColumnRows priceColumn;
        ColumnRows volumeColumn;
        int begin = from;
        int end = from;
        for (int column = firstColumn; column <= lastColumn; ++column) {
            // Candles whose span holds this column: [begin, end).
            const double centre = (column + 0.5) / ratio;
            begin = firstWhere(begin, to, (centre - 0.5 - at.left) / at.slot + at.first - 0.5,
                               [&](int i) { return span(i).second >= column; });
            end = firstWhere(std::max(begin, end), to, (centre + 0.5 - at.left) / at.slot + at.first - 0.5,
                             [&](int i) { return span(i).first > column; });
            if (begin >= end)
                continue;
            index.prefetch(end + 2 * (end - begin));

            const SeriesIndex::Extremes extremes = index.query(begin, end);
            const std::pair<int, int> hull = priceRows(extremes);
            const int volumeTop = barTop(extremes.volume);
            priceColumn.reset(std::max(hull.first, clip.top()), std::min(hull.second, clip.bottom()));
            volumeColumn.reset(std::max(volumeTop, clip.top()), std::min(barBottom, clip.bottom()));

            // From the last candle back; a block whose candles can only reach rows already taken
            // is passed over whole.
            QRectF shapes[3];
            for (int i = end - 1; i >= begin;) {
                bool skipped = false;
                // The blocks that end at i: as many levels as i + 1 has trailing zero digits in base 4.
                const int aligned = std::min(levels - 1, std::countr_zero(unsigned(i + 1)) / SeriesIndex::kFanOutBits);
                for (int level = aligned; level >= 1 && !skipped; --level) {
                    const int size = 1 << (level * SeriesIndex::kFanOutBits);
                    if (i + 1 - size < begin)
                        continue;
                    const SeriesIndex::Extremes& block = index.block(level, ((i + 1) >> (level * SeriesIndex::kFanOutBits)) - 1);
                    const std::pair<int, int> rows = priceRows(block);
                    if ((!bodies || priceColumn.full(rows.first, rows.second)) && volumeColumn.full(barTop(block.volume), barBottom)) {
                        i -= size;
                        skipped = true;
                    }
                }
                if (skipped)
                    continue;
                const SeriesIndex::Prices& c = index.candle(i);
                const bool rising = c.close >= c.open;
                if (bodies) {
                    const int count = at.shapes(i, c, shapes);
                    for (int k = 0; k < count; ++k) {
                        const Cell cell = cellOf(shapes[k], ratio);
                        if (cell.left <= column && column <= cell.right)
                            priceColumn.claim(raster, column, cell.top, cell.bottom, rising ? up : down);
                    }
                }
                const QRectF bar = at.bar(i, c);
                if (bar.isValid()) {
                    const Cell cell = cellOf(bar, ratio);
                    if (cell.left <= column && column <= cell.right)
                        volumeColumn.claim(raster, column, cell.top, cell.bottom, rising ? upVolume : downVolume);
                }
                --i;
                // Done once every row either pane can show in this column is taken.
                if ((!bodies || priceColumn.full(hull.first, hull.second)) && volumeColumn.full(volumeTop, barBottom))
                    break;
            }
        }
    };
    const int columns = rightColumn - leftColumn + 1;
    const int strips = std::min(stripCount(to - from), std::max(1, columns / kColumnsPerStrip));
    // The work alongside goes first: its items are larger than a strip, and strips then fill
    // the threads that finish early.
    forEachStrip(alongside + strips, [&](int item) {
        if (item < alongside) {
            other(item);
            return;
        }
        const int strip = item - alongside;
        paintColumns(leftColumn + int(qint64(columns) * strip / strips),
                     leftColumn + int(qint64(columns) * (strip + 1) / strips) - 1);
    });
}
