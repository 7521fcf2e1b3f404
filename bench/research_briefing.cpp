// Costs of the market briefing: one paint of a 500-sector treemap at a full-window size (the
// graphic filters, sorts and lays its items out again on every paint, so one paint must fit a
// frame), the layout alone, and the dashboard switching between its wide and narrow layouts.
// The baseline fills an image of the same size the same way.
#include "bench_main.h"
#include "research/brief_graphic.h"
#include "research/briefing_dashboard.h"
#include "research/briefing_geometry.h"

#include <benchmark/benchmark.h>

#include <QImage>
#include <QJsonArray>
#include <QPainter>
#include <QRandomGenerator>

namespace {

constexpr QSize mapSize(1470, 915);

QJsonObject sectors(int count)
{
    QRandomGenerator random(7);
    QJsonArray items;
    for (int i = 0; i < count; ++i)
        items.append(QJsonObject{{"name", QStringLiteral("行业 %1").arg(i)}, {"changePct", random.bounded(8.0) - 4},
                                 {"marketCap", 1e9 * (1 + random.bounded(1000.0))}});
    return {{"status", "available"}, {"items", items}};
}

void BM_BaselineImageFill(benchmark::State& state)
{
    QImage image(mapSize, QImage::Format_ARGB32_Premultiplied);
    for (auto _ : state) {
        QPainter painter(&image);
        painter.fillRect(image.rect(), Qt::darkGreen);
        benchmark::DoNotOptimize(image.constBits());
    }
}
BENCHMARK(BM_BaselineImageFill)->Unit(benchmark::kMicrosecond);

void BM_TreemapLayout500(benchmark::State& state)
{
    const QJsonArray items = sectors(500).value("items").toArray();
    for (auto _ : state)
        benchmark::DoNotOptimize(briefing::treemap(items, QRectF(QPointF(0, 0), mapSize)));
}
BENCHMARK(BM_TreemapLayout500)->Unit(benchmark::kMicrosecond);

void BM_TreemapPaint500(benchmark::State& state)
{
    BriefGraphic graphic(BriefGraphic::Treemap, sectors(500));
    graphic.resize(mapSize);
    QImage image(mapSize, QImage::Format_ARGB32_Premultiplied);
    for (auto _ : state) {
        graphic.render(&image);
        benchmark::DoNotOptimize(image.constBits());
    }
}
BENCHMARK(BM_TreemapPaint500)->Unit(benchmark::kMicrosecond);

// One switch each way between the narrow and the wide layout of a full edition.
void BM_DashboardLayoutSwitch(benchmark::State& state)
{
    QJsonArray rows;
    for (int i = 0; i < 10; ++i)
        rows.append(QJsonObject{{"name", "Row"}, {"symbol", "R"}, {"price", 1.5}, {"changePct", 1.0}, {"volume", 1e6}});
    const QJsonObject document{{"indices", QJsonArray{QJsonObject{{"name", "SPX"}, {"price", 5000}}}},
                               {"sectors", sectors(60)},
                               {"rankings", QJsonObject{{"active", rows}}}};
    BriefingDashboard dashboard;
    dashboard.resize(1300, 900);
    dashboard.show();
    dashboard.setData(document, 5);
    QCoreApplication::processEvents();
    for (auto _ : state) {
        dashboard.resize(900, 900);
        QCoreApplication::processEvents();
        dashboard.resize(1300, 900);
        QCoreApplication::processEvents();
    }
}
BENCHMARK(BM_DashboardLayoutSwitch)->Unit(benchmark::kMillisecond);

}  // namespace

int main(int argc, char** argv)
{
    return runWidgetBenchmarks(argc, argv);
}
