#pragma once

#include "chart/chart_raster.h"
#include "chart/chart_style.h"
#include "chart/cloud_geometry.h"
#include "chart/range_extremes.h"
#include "market/market_model.h"

#include <QList>
#include <QRectF>

#include <utility>

enum class SeriesStyle { Candles, Ohlc, Line };

// The series kept with its range summaries, built once per series: the price and volume
// extremes of any candle range cost a few steps whatever its length.
struct SeriesIndex {
    RangeExtremes highs;
    RangeExtremes lows;
    RangeExtremes volumes;
    RangeExtremes closes;
    // The upper end of each body, max(open, close).
    RangeExtremes bodyTops;

    // Summarises `candles`, reusing the storage of the series before.
    void assign(const QList<Candle>& candles);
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

// The same picture. When several candles share a device pixel column, each pixel of the column
// is filled once, from the last candle that covers it, and runs of candles that only cover
// pixels already filled are passed over a block at a time: the cost follows the pixels.
void paintSeries(ChartRaster& raster, const SeriesScene& scene, const SeriesIndex& index);
