#pragma once

#include "chart/chart_series_paint.h"
#include "chart/cloud_indicators.h"
#include "chart/range_extremes.h"
#include "market/market_model.h"

#include <QJsonObject>
#include <QList>

// What a series needs before the chart can show it: the candles checked and in time order,
// the index the series pass reads, the study lines and their summaries. Preparing one takes
// no widget, so that a long series is prepared on a worker while the chart goes on showing
// the one before.
struct PreparedSeries {
    QList<Candle> candles;
    bool intraday = false;
    SeriesIndex index;
    // The study settings the lines were computed with.
    QJsonObject studies;
    QList<ChartStudies::Line> lines;
    QList<RangeExtremes> lineIndex;
    // The lists the study computation worked in, kept for the next one: a long series would
    // otherwise ask the system for fresh pages at every recomputation.
    QList<QList<double>> workLists;
};

// Fills `out` from `input`, reusing the storage `out` holds from a series before: invalid
// candles are dropped, the rest sorted stably by time, and a volume that is not a finite
// non-negative number is marked missing (NaN).
void prepareSeries(PreparedSeries& out, const QList<Candle>& input, const QJsonObject& studies);

// Computes the study lines of `candles` again, and their summaries, reusing the memory of the
// old ones.
void computeStudies(const QList<Candle>& candles, const QJsonObject& studies, QList<ChartStudies::Line>& lines,
                    QList<RangeExtremes>& lineIndex, QList<QList<double>>& workLists);

// Whether a series of `count` candles is prepared on a worker: above a few milliseconds of
// work, which would hold up the window's next frame.
bool preparedAside(qsizetype count);

class QThreadPool;

// The threads long series are prepared on, apart from the painting workers: half the
// processors, so that the window and its painting keep the rest.
QThreadPool& preparationWorkers();
