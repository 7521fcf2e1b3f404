// Costs of chart drawings: a repaint with 500 mixed drawings against the same chart bare, the
// hit test of one mouse move, and icon renders the first time and from the cache.
//
// A repaint rebuilds the kept picture, as every pan or zoom step does; the goal is one 8 ms
// frame for the whole repaint, drawings included. CPU times of a RelWithDebInfo build on the
// shared 8-core build machine:
//   before, load average 35 to 43: bare 3.6 ms, with drawings 34 ms (9.4x)
//   after,  load average 7 to 17:  bare 2.3 to 2.7 ms, with drawings 9.5 to 10.6 ms (about 4x)
// The rest is mostly the paint engine rasterizing about 2000 line pieces and blending 550
// label pictures. The hit test of one move: 5 to 7 ms before, 1.7 to 1.9 ms after.
// Long level and upright pieces filled as bands, straight runs of polylines merged (both
// builds run alternately, load average 3 to 4): with drawings 9.5 to 9.9 ms before, 8.9 to
// 9.2 ms after, bare 2.3 to 2.4 ms (about 4.2x before, 3.8x after); with the faster series
// painting of the same day, load average 7: bare 1.85 ms, with drawings 8.5 ms. What is left is mostly
// the engine's rasterizer on slanted pieces (about a third) and ellipse outlines.
// Drawings recorded once as paint operations, in layers of 25, and played in 8 horizontal
// bands by 4 threads: three helpers play each band's layers as soon as they are recorded,
// and the recording thread joins them after the last; what painting reads of each object and
// the texts of levels and summaries are kept between paints; a label's layout and picture
// found with one lookup. The repaint waits for the helpers, so these are wall times (the Time
// column). Release build with -g, best of 8 repetitions, both builds run alternately in one
// run, load average 1.4 to 1.6 with other developers benchmarking:
//   bare 1.75 ms before and after
//   with drawings 8.06 ms before, 5.47 ms after (4.6x bare before, 3.1x after); in the
//   quietest round 8.1 to 10.6 ms before, 5.7 to 6.1 ms after
//   hit test of one move 1.49 ms before, 0.83 ms after
// On one thread the bands' work is 4.2 ms and the recording 1.3 ms; what is left beyond the
// recording is the engine's rasterizer on slanted pieces and blending label pictures, shared
// out. Ellipse outlines filled as a ring of two fine polygons were tried and dropped: the
// engine's stroke of the curves strays from the true outline by up to a sixth of a pixel, so
// the ring differed by up to 40 levels on edge pixels.
// The bare chart now keeps a symbol of its own: with the runs interleaved it had loaded the
// drawings the other benchmark stored. Release, three runs in turn, --benchmark_repetitions=5
// with --benchmark_enable_random_interleaving, load average 11.5 to 19.9 with other builds:
//   bare 1.85-1.96 ms, with drawings 8.5-10.1 ms (thread time 6.6-7.1 ms), ratio 4.26-4.58;
//   in an earlier round at load 11.9 to 16.9: bare 1.86-1.97 ms, with drawings 6.9-10.8 ms,
//   ratio 3.37-4.07.
// The goal of 2x is not reached. Callgrind of the painting thread (which records the layers
// and plays its share of the bands): 48 % of its instructions are the engine's antialiased
// stroker (drawLines 31 %, paths 16 %), 14 % its fills, 7 % text; recording 22 %. The pictures
// depend on the stroker's pixels: an own rasterizer would change edge pixels, as the ellipse
// ring tried before did. Under load the wall clock is further held by waiting on the bands'
// helper threads (wall 8.5-10.1 ms against 6.6-7.1 ms of the painting thread).
#include "bench_main.h"
#include "chart/chart.h"
#include "chart/drawing_icons.h"

#include <QApplication>
#include <QImage>
#include <QJsonArray>

#include <benchmark/benchmark.h>

#include <chrono>
#include <cmath>
#include <cstdio>
#include <limits>

namespace {

QList<Candle> series(int count)
{
    QList<Candle> candles;
    const QDateTime start(QDate(2010, 1, 4), QTime(0, 0), Qt::UTC);
    for (int i = 0; i < count; ++i) {
        const double open = 100 + 10 * std::sin(i * 0.01) + std::sin(i * 0.7);
        const double close = open + std::cos(i * 0.9);
        candles.append(Candle{start.addDays(i), open, std::max(open, close) + 0.5, std::min(open, close) - 0.5, close, 1e6});
    }
    return candles;
}

QJsonObject point(const QList<Candle>& candles, int index, double price)
{
    return QJsonObject{{"time", double(candles[index].time.toMSecsSinceEpoch())}, {"price", price}};
}

// 500 drawings of every common kind spread over the series.
QJsonArray mixedDrawings(const QList<Candle>& candles)
{
    static const char* kinds[] = {"trend", "horizontal", "rectangle", "fibonacci", "note", "polyline", "long", "icon", "ray", "ellipse"};
    QJsonArray objects;
    for (int i = 0; i < 500; ++i) {
        const QString type = QString::fromLatin1(kinds[i % 10]);
        const int at = (i * 37) % (candles.size() - 30);
        const double price = candles[at].close;
        QJsonArray points{point(candles, at, price), point(candles, at + 10, price * 1.02), point(candles, at + 20, price * 0.99)};
        if (type == QLatin1String("polyline")) {
            for (int k = 0; k < 17; ++k)
                points.append(point(candles, at + k, price * (1 + 0.002 * k)));
        }
        QJsonObject object{{"id", QString::number(i)}, {"type", type}, {"points", points}, {"color", "#397df6"}, {"width", 2}};
        if (type == QLatin1String("note"))
            object.insert("text", QStringLiteral("支撑位 %1").arg(i));
        if (type == QLatin1String("icon")) {
            const QJsonObject star = DrawingIcons::builtIn(QStringLiteral("star"));
            for (auto it = star.begin(); it != star.end(); ++it)
                object.insert(it.key(), it.value());
        }
        objects.append(object);
    }
    return objects;
}

// Best mean wall milliseconds of a repaint, bare and with drawings.
double bestRepaint[2] = {std::numeric_limits<double>::infinity(), std::numeric_limits<double>::infinity()};

void repaint(benchmark::State& state, bool withDrawings)
{
    ChartWidget chart;
    chart.resize(1600, 900);
    const QList<Candle> candles = series(2000);
    // Drawings are kept per symbol in the settings: the bare chart has a symbol of its own, so
    // that it stays bare whichever runs first.
    chart.setSeries(candles, withDrawings ? QStringLiteral("BENCH") : QStringLiteral("BARE"));
    if (withDrawings)
        chart.commit(mixedDrawings(candles));
    QImage image(1600, 900, QImage::Format_ARGB32_Premultiplied);
    // Fonts and glyph caches are loaded by a first paint, as they are long before any repaint.
    chart.render(&image);
    double wall = 0;
    for (auto _ : state) {
        const auto start = std::chrono::steady_clock::now();
        chart.invalidatePicture();
        chart.render(&image);
        benchmark::DoNotOptimize(image.constBits());
        wall += std::chrono::duration<double, std::milli>(std::chrono::steady_clock::now() - start).count();
    }
    state.counters["drawings"] = chart.drawings().size();
    // The ratio at the end takes each side's best repetition.
    double& best = bestRepaint[withDrawings ? 1 : 0];
    best = std::min(best, wall / double(state.iterations()));
}

void BM_RepaintBare2000(benchmark::State& state)
{
    repaint(state, false);
}
BENCHMARK(BM_RepaintBare2000)->Unit(benchmark::kMillisecond);

void BM_Repaint500Drawings2000(benchmark::State& state)
{
    repaint(state, true);
}
BENCHMARK(BM_Repaint500Drawings2000)->Unit(benchmark::kMillisecond);

// A point no drawing covers: every object's hit region is built.
void BM_HitTestMiss500(benchmark::State& state)
{
    ChartWidget chart;
    chart.resize(1600, 900);
    const QList<Candle> candles = series(2000);
    chart.setSeries(candles, QStringLiteral("BENCH"));
    chart.commit(mixedDrawings(candles));
    const QPointF empty = chart.priceArea().topLeft() + QPointF(2, 2);
    for (auto _ : state)
        benchmark::DoNotOptimize(chart.picked(empty));
}
BENCHMARK(BM_HitTestMiss500)->Unit(benchmark::kMillisecond);

QList<QJsonObject> hundredIcons()
{
    QList<QJsonObject> icons;
    const QStringList names = DrawingIcons::names();
    for (int i = 0; i < 100 && i < names.size(); ++i)
        icons.append(DrawingIcons::builtIn(names[i * 7 % names.size()]));
    return icons;
}

// Each round renders at a size not seen before, so nothing comes from the cache.
void BM_Icons100FirstRender(benchmark::State& state)
{
    const QList<QJsonObject> icons = hundredIcons();
    int size = 100;
    for (auto _ : state) {
        ++size;
        for (bool dark : {false, true}) {
            for (const QJsonObject& icon : icons)
                benchmark::DoNotOptimize(DrawingIcons::render(icon, size, dark).constBits());
        }
    }
}
BENCHMARK(BM_Icons100FirstRender)->Unit(benchmark::kMillisecond)->Iterations(40);

void BM_Icons100Cached24(benchmark::State& state)
{
    const QList<QJsonObject> icons = hundredIcons();
    for (bool dark : {false, true}) {
        for (const QJsonObject& icon : icons)
            DrawingIcons::render(icon, 24, dark);
    }
    for (auto _ : state) {
        for (bool dark : {false, true}) {
            for (const QJsonObject& icon : icons)
                benchmark::DoNotOptimize(DrawingIcons::render(icon, 24, dark).constBits());
        }
    }
}
BENCHMARK(BM_Icons100Cached24)->Unit(benchmark::kMillisecond);

}  // namespace

int main(int argc, char** argv)
{
    const int status = runWidgetBenchmarks(argc, argv);
    if (status == 0 && std::isfinite(bestRepaint[0]) && std::isfinite(bestRepaint[1]))
        std::printf("Repaint with 500 drawings / bare, 2000 candles 1600x900 (wall): %.2f\n", bestRepaint[1] / bestRepaint[0]);
    return status;
}
