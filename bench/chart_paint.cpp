// Paint and study costs of the price chart: a full repaint of a large series, the same chart
// zoomed in, and recomputing every study.
#include "bench_main.h"
#include "chart/chart.h"
#include "chart/cloud_indicators.h"

#include <QApplication>
#include <QImage>
#include <QJsonArray>

#include <benchmark/benchmark.h>

#include <cmath>

namespace {

QList<Candle> randomWalk(int count)
{
    QList<Candle> candles;
    candles.reserve(count);
    const QDateTime start(QDate(1990, 1, 2), QTime(0, 0), Qt::UTC);
    double price = 100;
    quint32 state = 12345;
    const auto next = [&state] {
        state = state * 1664525u + 1013904223u;
        return double(state >> 8) / double(1u << 24);
    };
    for (int i = 0; i < count; ++i) {
        Candle c;
        c.time = start.addDays(i);
        c.open = price;
        c.close = price * (1 + (next() - 0.5) * 0.04);
        c.high = std::max(c.open, c.close) * (1 + next() * 0.01);
        c.low = std::min(c.open, c.close) * (1 - next() * 0.01);
        c.volume = 1e5 + next() * 1e7;
        price = c.close;
        candles.append(c);
    }
    return candles;
}

void enableThreeStudies(ChartWidget& chart)
{
    chart.changeStudy(QStringLiteral("sma"), true);
    chart.changeStudy(QStringLiteral("bollinger"), true);
    chart.changeStudy(QStringLiteral("macd"), true);
}

void repaint(benchmark::State& state, int visible, bool hover)
{
    ChartWidget chart;
    chart.resize(1920, 1080);
    chart.setSeries(randomWalk(10000), QStringLiteral("BENCH"));
    enableThreeStudies(chart);
    if (visible > 0)
        chart.zoom(visible, 1.0);
    if (hover) {
        const QRectF pane = chart.priceArea();
        chart.zoomBy(1.0, pane.center());
    }
    QImage image(1920, 1080, QImage::Format_ARGB32_Premultiplied);
    for (auto _ : state) {
        chart.render(&image);
        benchmark::DoNotOptimize(image.constBits());
    }
    state.counters["visible"] = chart.viewport().visibleCount;
}

void BM_RepaintAllCandles(benchmark::State& state)
{
    repaint(state, 0, false);
}
BENCHMARK(BM_RepaintAllCandles)->Unit(benchmark::kMillisecond);

void BM_RepaintAllCandlesWithCrosshair(benchmark::State& state)
{
    repaint(state, 0, true);
}
BENCHMARK(BM_RepaintAllCandlesWithCrosshair)->Unit(benchmark::kMillisecond);

void BM_RepaintZoomed200(benchmark::State& state)
{
    repaint(state, 200, false);
}
BENCHMARK(BM_RepaintZoomed200)->Unit(benchmark::kMillisecond);

void BM_ComputeAllStudies6000(benchmark::State& state)
{
    const QList<Candle> candles = randomWalk(6000);
    QJsonObject settings = ChartStudies::defaults();
    for (const QString& key : settings.keys())
        ChartStudies::update(settings, key, true);
    for (auto _ : state) {
        const QList<ChartStudies::Line> lines = ChartStudies::compute(candles, settings);
        benchmark::DoNotOptimize(lines.constData());
    }
}
BENCHMARK(BM_ComputeAllStudies6000)->Unit(benchmark::kMillisecond);

}  // namespace

int main(int argc, char** argv)
{
    BenchEnvironment environment;
    QApplication app(argc, argv);
    QCoreApplication::setOrganizationName(QStringLiteral("SORVANEL"));
    QCoreApplication::setApplicationName(QStringLiteral("Tovra Native Bench"));
    return runBenchmarks(argc, argv);
}
