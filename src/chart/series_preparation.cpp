#include "chart/series_preparation.h"

#include "chart/chart_format.h"
#include "chart/paint_strips.h"

#include <QThread>
#include <QThreadPool>

#include <algorithm>
#include <atomic>
#include <cmath>
#include <utility>

void computeStudies(const QList<Candle>& candles, const QJsonObject& studies, QList<ChartStudies::Line>& lines,
                    QList<RangeExtremes>& lineIndex, QList<QList<double>>& workLists)
{
    // The summaries let go of the old lines, so that the computation can reuse their memory,
    // and then summarise the new ones in the storage they already have.
    for (RangeExtremes& summary : lineIndex)
        summary.release();
    lines = ChartStudies::compute(candles, studies, std::exchange(lines, {}), &workLists);
    lineIndex.resize(lines.size());
    RangeExtremes* summaries = lineIndex.data();
    const ChartStudies::Line* values = lines.constData();
    const auto summarise = [summaries, values](int i) { summaries[i].assign(values[i].values); };
    if (stripCount(candles.size()) > 1) {
        forEachStrip(int(lines.size()), summarise);
    } else {
        for (int i = 0; i < int(lines.size()); ++i)
            summarise(i);
    }
}

void prepareSeries(PreparedSeries& out, const QList<Candle>& input, const QJsonObject& studies)
{
    const auto earlier = [](const Candle& a, const Candle& b) { return a.time < b.time; };
    const auto kept = [](const Candle& candle) {
        return candle.isValid() && (std::isnan(candle.volume) || (std::isfinite(candle.volume) && candle.volume >= 0));
    };
    // Series nearly always arrive valid and in order; then they are shared, not copied. A long
    // series is checked in strips side by side, each strip also against the candle before it.
    const int strips = stripCount(input.size());
    const qsizetype count = input.size();
    std::atomic<bool> ordered{true};
    forEachStrip(strips, [&](int strip) {
        const qsizetype from = count * strip / strips;
        const qsizetype to = count * (strip + 1) / strips;
        const Candle* data = input.constData();
        if (!std::all_of(data + from, data + to, kept) || !std::is_sorted(data + std::max<qsizetype>(from - 1, 0), data + to, earlier))
            ordered = false;
    });
    if (ordered) {
        out.candles = input;
    } else {
        QList<Candle> valid;
        valid.reserve(input.size());
        for (const Candle& candle : input) {
            if (!candle.isValid())
                continue;
            valid.append(candle);
            if (!std::isfinite(candle.volume) || candle.volume < 0)
                valid.last().volume = std::nan("");
        }
        std::stable_sort(valid.begin(), valid.end(), earlier);
        out.candles = std::move(valid);
    }
    out.intraday = hasIntradaySpacing(out.candles);
    out.studies = studies;
    // The index and the studies read the series and nothing else the other writes: a long
    // series has them built side by side. The studies, the larger part, come first, so that
    // the calling thread, whose caches hold the series, takes them.
    const auto build = [&out](int part) {
        if (part == 0)
            computeStudies(out.candles, out.studies, out.lines, out.lineIndex, out.workLists);
        else
            out.index.assign(out.candles);
    };
    if (stripCount(out.candles.size()) > 1) {
        forEachStrip(2, build);
    } else {
        build(1);
        build(0);
    }
}

bool preparedAside(qsizetype count)
{
    return count > (1 << 15);
}

QThreadPool& preparationWorkers()
{
    static QThreadPool pool;
    static const bool sized = [] {
        pool.setMaxThreadCount(std::max(1, QThread::idealThreadCount() / 2));
        return true;
    }();
    Q_UNUSED(sized);
    return pool;
}
