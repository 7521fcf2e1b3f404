// Paint and reload costs of the home dashboard: the globe rendered whole, repainted from its
// cache and during a drag; the pulse plot rendered whole; and a whole reload against the
// loopback services. Each has a baseline measured the same way in the same run.
#include "bench_main.h"
#include "terminal/overview/home_tables.h"
#include "terminal/overview/market_globe.h"
#include "terminal/overview/pulse_plot.h"
#include "terminal/overview/pulse_series.h"

#include <benchmark/benchmark.h>

#include <QApplication>
#include <QElapsedTimer>
#include <QImage>
#include <QMouseEvent>
#include <QPainter>

#include <cmath>

namespace {

// Shared by the baseline and the three globe benchmarks, so their times cover the same 192000
// pixels and can be set side by side.
constexpr QSize globeSize(640, 300);

// Baseline of the paint figures: filling and copying an image of the globe's size.
void BM_BaselineImageCopy(benchmark::State& state)
{
    // Source and target share one format, so drawImage copies without converting. A new QImage has
    // uninitialised pixels, hence the fill before the first read.
    QImage source(globeSize, QImage::Format_ARGB32_Premultiplied);
    source.fill(Qt::darkGreen);
    QImage image(globeSize, QImage::Format_ARGB32_Premultiplied);
    for (auto _ : state) {
        QPainter painter(&image);
        painter.drawImage(0, 0, source);
        benchmark::DoNotOptimize(image.constBits());
    }
}
BENCHMARK(BM_BaselineImageCopy)->Unit(benchmark::kMicrosecond);

void BM_GlobeFullRender(benchmark::State& state)
{
    MarketGlobe globe;
    globe.resize(globeSize);
    globe.multiples = {{"ASHR", 1.4}, {"SPY", 0.8}, {"EWJ", 2.5}};
    QImage image(globeSize, QImage::Format_ARGB32_Premultiplied);
    for (auto _ : state) {
        // A null pixmap drops the picture left by the previous iteration; otherwise later
        // iterations would measure a repaint from the cache.
        globe.cache = QPixmap();
        globe.render(&image);
        benchmark::DoNotOptimize(image.constBits());
    }
}
BENCHMARK(BM_GlobeFullRender)->Unit(benchmark::kMicrosecond);

void BM_GlobeRepaintFromCache(benchmark::State& state)
{
    MarketGlobe globe;
    globe.resize(globeSize);
    QImage image(globeSize, QImage::Format_ARGB32_Premultiplied);
    // Untimed first render: it fills the cache, so even the first timed iteration starts from a
    // finished picture.
    globe.render(&image);
    for (auto _ : state) {
        globe.render(&image);
        benchmark::DoNotOptimize(image.constBits());
    }
}
BENCHMARK(BM_GlobeRepaintFromCache)->Unit(benchmark::kMicrosecond);

// One step of a drag: the move turns the globe and the next paint renders it anew.
void BM_GlobeDragFrame(benchmark::State& state)
{
    MarketGlobe globe;
    globe.resize(globeSize);
    QImage image(globeSize, QImage::Format_ARGB32_Premultiplied);
    QMouseEvent press(QEvent::MouseButtonPress, QPointF(100, 100), QPointF(100, 100), Qt::LeftButton, Qt::LeftButton,
                      Qt::NoModifier);
    // sendEvent delivers at once and takes no ownership, so events on the stack will do. The press
    // has to precede the loop, since the moves continue the drag it starts.
    QApplication::sendEvent(&globe, &press);
    double x = 100;
    for (auto _ : state) {
        // Each move must differ from the last for the globe to turn, so x is never reset: 103, 106
        // and so on. After 180 iterations it reaches 640, the widget's right edge, and goes on
        // beyond it; sendEvent still delivers there.
        x += 3;
        // A move has no button as its cause, so the held left button appears just in the set of
        // pressed buttons.
        QMouseEvent move(QEvent::MouseMove, QPointF(x, 100), QPointF(x, 100), Qt::NoButton, Qt::LeftButton,
                         Qt::NoModifier);
        QApplication::sendEvent(&globe, &move);
        globe.render(&image);
        benchmark::DoNotOptimize(image.constBits());
    }
}
BENCHMARK(BM_GlobeDragFrame)->Unit(benchmark::kMicrosecond);

// Nine months of five indices, every weekday.
void fillPlot(PulsePlot& plot)
{
    QList<DailyCloses> closes;
    // A fixed end date keeps the series, and so the work measured, the same on whatever day the
    // benchmark runs.
    const QDate end(2026, 11, 18);
    const QDate start = end.addMonths(-9);
    for (int i = 0; i < 5; ++i) {
        DailyCloses series;
        double close = 1000 * (i + 1);
        // The closes begin 14 days before the start given to pulseView: 4 February against 18
        // February 2026, which puts ten weekdays of closes ahead of the view.
        for (QDate day = start.addDays(-14); day <= end; day = day.addDays(1)) {
            if (day.dayOfWeek() > 5)
                continue;
            // The sine keeps each daily step within 1 percent either way, and the factor i + 1
            // gives every index its own path. Nothing is random, so runs are comparable.
            close *= 1 + std::sin(day.toJulianDay() * (i + 1) * 0.37) * 0.01;
            series.insert(day, close);
        }
        closes.append(series);
    }
    const PulseView view = pulseView(closes, start, QStringLiteral("en"));
    plot.tracks = view.tracks;
    plot.base = view.base;
    plot.dates = view.dates;
}

void BM_PulsePlotFullRender(benchmark::State& state)
{
    PulsePlot plot;
    plot.resize(720, 306);
    fillPlot(plot);
    QImage image(plot.size(), QImage::Format_ARGB32_Premultiplied);
    for (auto _ : state) {
        // Set again before each render, so that every iteration pays for the whole drawing and not
        // just the first.
        plot.dirty = true;
        plot.render(&image);
        benchmark::DoNotOptimize(image.constBits());
    }
}
BENCHMARK(BM_PulsePlotFullRender)->Unit(benchmark::kMicrosecond);

}  // namespace

#ifdef TOVRA_BENCH_HAS_LOOPBACK
#include "bench_loopback.h"
#include "support/quote_replies.h"
#include "terminal/overview/terminal_home.h"

#include <QJsonDocument>
#include <QLayout>
#include <QNetworkAccessManager>

namespace {

// Baseline of the reload figure: one edition read through the same client and server.
void BM_BaselineEditionRead(benchmark::State& state)
{
    ServiceFixture& fx = services();
    fx.own->on("GET", "/news/api/edition", LoopbackServer::Reply::json(200, R"({"items":[]})"));
    QUrlQuery query;
    query.addQueryItem(QStringLiteral("view"), QStringLiteral("home"));
    for (auto _ : state) {
        // The callback writes to this local by reference, so the wait below must last until the
        // answer has come.
        bool answered = false;
        fx.api->terminalRead(QStringLiteral("/news/api/edition"), query, [&answered](const TovraResult&) { answered = true; });
        spinUntil([&] { return answered; });
    }
}
BENCHMARK(BM_BaselineEditionRead)->Unit(benchmark::kMillisecond);

// A guest's whole reload with realistic replies: ten reads, every section redrawn, the page
// laid out.
void BM_HomeGuestRefresh(benchmark::State& state)
{
    ServiceFixture& fx = services();
    const QDate today = QDateTime::currentDateTimeUtc().date();
    using quote_replies::chartReply;
    for (const HomeIndex& index : homeIndices()) {
        const QString symbol = providerSymbol(index.code);
        fx.provider->on("GET", "/v8/finance/chart/" + symbol, LoopbackServer::Reply::json(200, chartReply(symbol, 252, today)));
    }
    for (const char* symbol : {"AMD", "DELL", "000660.KS"})
        fx.provider->on("GET", QStringLiteral("/v8/finance/chart/") + QLatin1String(symbol),
                        LoopbackServer::Reply::json(200, chartReply(QLatin1String(symbol), 22, today)));
    fx.provider->on("GET", "/v8/finance/chart/ASHR", LoopbackServer::Reply::json(200, chartReply("ASHR", 63, today)));
    QJsonArray items;
    for (int i = 0; i < 30; ++i)
        items.append(QJsonObject{{"title", QStringLiteral("Markets move on story %1").arg(i)},
                                 {"publisher", "Wire"},
                                 {"published_at", "2026-11-18T08:00:00Z"}});
    // Serialised before the timing starts, so building the 30 stories is not part of the reload
    // figure.
    fx.own->on("GET", "/news/api/edition",
               LoopbackServer::Reply::json(200, QJsonDocument(QJsonObject{{"items", items}}).toJson(QJsonDocument::Compact)));

    TerminalHome home(fx.api.get());
    home.resize(1200, 860);
    int finished = 0;
    // With home as the context, the connection ends when home is destroyed, while the network
    // manager stays with the shared fixture.
    QObject::connect(TovraApiTestAccess::network(*fx.api), &QNetworkAccessManager::finished, &home, [&finished] { ++finished; });
    for (auto _ : state) {
        // The target is relative to the replies counted so far: 10 for the first reload, 20 for
        // the second. It must match the number of reads a reload makes; with fewer the wait would
        // not be met, with more the surplus would count towards the next iteration. Failed replies
        // count too, since the manager signals those as finished as well.
        const int target = finished + 10;
        home.refresh();
        spinUntil([&] { return finished >= target; });
        QCoreApplication::processEvents();
        // Does any pending layout now instead of leaving it to a later event, so its cost falls
        // inside the iteration.
        home.widget()->layout()->activate();
    }
}
BENCHMARK(BM_HomeGuestRefresh)->Unit(benchmark::kMillisecond);

}  // namespace
#endif

// Widgets need a QApplication, which BENCHMARK_MAIN does not create, so the arguments go to the
// shared runner.
int main(int argc, char** argv)
{
    return runWidgetBenchmarks(argc, argv);
}
