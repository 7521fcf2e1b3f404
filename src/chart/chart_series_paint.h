#pragma once

#include "chart/chart_raster.h"
#include "chart/chart_style.h"
#include "chart/cloud_geometry.h"
#include "chart/large_pages.h"
#include "chart/range_extremes.h"
#include "market/market_model.h"

#include <QList>
#include <QRectF>

#include <functional>
#include <vector>

#include <utility>

enum class SeriesStyle { Candles, Ohlc, Line };

// The series kept with its range summaries, built once per series: the price and volume
// extremes of any candle range cost a few steps whatever its length.
class SeriesIndex {
public:
    // What the series pass asks of a run of candles, kept together so that one look at a block
    // costs one memory access: the highest and the lowest high, the lowest low, the lowest body
    // top (max(open, close)) and the largest finite volume (-infinity when none).
    struct Extremes {
        double high;
        double lowestHigh;
        double low;
        double bodyTop;
        double volume;
    };

    // The prices and volume of one candle, as the series pass reads them: a compact copy of
    // the series, read in place of the candles themselves.
    struct Prices {
        double open;
        double high;
        double low;
        double close;
        double volume;
    };

    // Summarises `candles`, reusing the storage of the series before.
    void assign(const QList<Candle>& candles);

    qsizetype size() const { return qsizetype(prices.size()); }
    const Prices& candle(qsizetype i) const { return prices[size_t(i)]; }
    // Extremes of candles [from, to) of the series last assigned.
    Extremes query(qsizetype from, qsizetype to) const;
    // Number of summary levels; level k >= 1 holds aligned blocks of 4^k candles.
    int levels() const { return int(blocks.size()) + 1; }
    const Extremes& block(int level, qsizetype index) const { return blocks[size_t(level - 1)][size_t(index)]; }
    static constexpr int kFanOutBits = 2;
    // Starts loading what a walk back from candle `end` (exclusive) reads first: the last
    // candles and the blocks that end there. A long series lies far outside the caches, and
    // asking ahead lets these loads overlap the work on the candles before.
    void prefetch(qsizetype end) const;

    // The closes, for the close line.
    RangeExtremes closes;

private:
    std::vector<Prices, large_pages::Allocator<Prices>> prices;
    std::vector<std::vector<Extremes, large_pages::Allocator<Extremes>>> blocks;
};

// What the series step of the paint pass draws: the visible candles of `candles` in panes of
// the widget, scaled to `limits` (low, high) and to the largest visible volume.
struct SeriesScene {
    const QList<Candle>* candles = nullptr;
    ChartViewport view;
    QRectF pane;
    QRectF volume;
    std::pair<double, double> limits;
    double largestVolume = 0;
    SeriesStyle style = SeriesStyle::Candles;
    ChartColors colors;
};

// Volume bars: the candle colour at the volume alpha over the volume pane, as one opaque
// colour, so that the latest bar over a pixel is the one seen.
QColor volumeBarColor(const ChartColors& colors, bool up);

// Draws the wicks, bodies or ticks and the volume bars of every visible candle in order: the
// picture by definition, and how it is drawn while candles stand a pixel or more apart.
void paintSeriesInOrder(ChartRaster& raster, const SeriesScene& scene);

// The same picture, from `index`, the index of the scene's candles. When several candles share
// a device pixel column, each pixel of the column is filled once, from the last candle that
// covers it, and runs of candles that only cover pixels already filled are passed over a
// block at a time: the cost follows the pixels. The columns of a long series are painted in
// strips side by side; work that draws nothing may go along, as `alongside` independent items
// run by `other(i)`.
void paintSeries(ChartRaster& raster, const SeriesScene& scene, const SeriesIndex& index, int alongside = 0,
                 const std::function<void(int)>& other = {});
