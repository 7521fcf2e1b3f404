// Costs of the price chart: a full repaint of growing series at three sizes, the same chart
// zoomed in, a pointer move over a drawn chart, handing a series over, recomputing every study
// and the memory a candle takes. The ratios the chart is held to are printed at the end.
// Measured on a Release build, 8 shared cores at load 4-6, --benchmark_repetitions=3 (best of
// three), SMA, Bollinger and MACD on (12 lines and the histogram). A long series is painted
// and indexed partly by worker threads, so the wall clock is the figure; the thread CPU time
// counts only the share of the thread that asked.
//   full repaint 1920x1080, 10k / 1M candles: 7.25 / 13.8 ms, ratio 1.9 (1.5 and 1.6 in two
//   quieter runs: 7.76 / 11.8 ms, 7.78 / 12.2 ms); at 960x540 1.5, at 3840x2160 2.0. Before
//   the strips on workers and the compact copy of the prices: 8.3 / 38.9 ms, ratio 4.4
//   (earlier still 11.0 / 49.8 ms, 4.5);
//   setSeries of 100k / 1M candles: 11.3 / 109 ms, ratio 9.6 (9.5-9.6 in three runs taken in
//   turn with the same build doing all on one thread, which gave 10.7-13.1), no page faults
//   once the storage of the series before is reused (before: 16.5 / 175 ms, ratio 10.6, some
//   2600 fresh pages a call at 1M).
// The 10k series is below the size at which work is handed to workers; its figure is the same
// as before. A 1M repaint spends some 12 ms of one thread's time in the series strips and 5 ms
// in the study columns: the walk back through each column waits on memory, spread over the
// workers; the 10k series fits in the caches.
//   crosshair move, 10k / 1M candles (Release, load 2-6, best of five, builds taken in turn): 0.17-0.26 / 0.17-0.25 ms, before 0.97-1.19 / 1.00-1.18 ms.
// The kept picture against the same scene painted straight onto the image (the last argument
// 0), and long series prepared on threads of their own. Release, three runs in turn, each
// with --benchmark_repetitions=3 and --benchmark_enable_random_interleaving (the two sides
// alternate), load average 11.5 to 19.9 with other builds; ratios min-max of the three runs:
//   full repaint 10k at 1920x1080, kept / straight: 1.07-1.16 (5.4-6.5 ms straight);
//   at 3840x2160: 1.14-1.30 (11.3-14.6 ms straight, 14.4-17.5 ms kept);
//   pan step by the pointer (a drag), 200 candles in view: 1.02-1.06; pan step by a call
//   or a key: 1.02-1.27; zoom step: 1.07-1.26 (1.8-2.4 ms straight);
//   crosshair move, 10k / 1M candles: 0.24-0.28 / 0.23-0.34 ms;
//   setSeries 1M / 100k until shown: 7.4-9.7 (every thread's processor time: 10.0-10.6);
//   in an earlier round of three runs at load 11.9 to 16.9: 4.8-7.3;
//   longest event loop hold while 1M candles are prepared: 7.4-9.1 ms, the same loop idle
//   on this machine 6.7-10.0 ms (ratio 0.89-1.29).
// What the kept picture adds to a frame that draws it afresh is one copy of the whole picture
// onto the device, written past the caches: about 0.4 ms at 1920x1080 and 3 to 4 ms at
// 3840x2160, where the picture no longer fits the 32 MiB cache. A pan or zoom step with 200
// candles paints little else, so the copy is a fifth of it. A drag changes the picture at
// every move, so its frames are painted straight and the picture kept once it ends. Otherwise
// the picture must hold the whole scene after every paint (a second paint of an unchanged
// chart draws nothing afresh), so this copy is the least keeping it costs; shared out among
// the workers it was no faster on this machine, the copy waiting on the last of them. With the engine's copy under a clip per
// rectangle (one run, load 15): 1.10 at 1920x1080, 1.25 at 3840x2160, pan 1.18, zoom 1.25.
// A held arrow key and the wheel now step the view as a drag does: while the steps come (the
// key's repeats, the wheel's notches, a touchpad scroll before its end) the frames are painted
// straight, and the picture is drawn once, between frames, when the key is released, the
// scroll ends or no step came for 200 ms. A pan or zoom by a call or a single key press is a
// step of its own: a paint of the unchanged chart after it draws nothing afresh, so it keeps
// the picture and pays the copy. The study columns also take room for all their entries at
// once (growing the lists was 7 % of a 3840x2160 frame). Release, three runs in turn, each
// with --benchmark_repetitions=3 and --benchmark_enable_random_interleaving, load average 2.5
// to 4.0; ratios min-max of the three runs, times the means:
//   full repaint 10k at 1920x1080: 1.08-1.16 (5.1-6.1 ms straight, 6.0-6.5 ms kept);
//   at 3840x2160: 1.18-1.28 (10.5-11.2 ms straight, 13.5-15.1 ms kept);
//   pan step by a held key: 0.99-1.01; wheel zoom step: 0.98-1.04; drag: 0.89-1.01;
//   pan step by a call: 1.20-1.24; zoom step by a call: 1.16-1.29 (1.9-2.5 ms straight);
//   crosshair move, 10k / 1M candles: 0.24-0.30 / 0.24-0.33 ms; after a pan by a held key
//   once it is released: 0.24-0.28 ms.
// What keeping costs is still the one copy of the whole picture (perf: 19 % of a kept pan step
// by a call, 20 % of a kept 3840x2160 repaint), bound by the memory's bandwidth: with plain
// stores in place of stores past the caches at 1920x1080, shared among the painting workers
// (four or eight parts), or with the background filled past the caches at 3840x2160, it was no
// faster (five to seven repetitions, two rounds each).
// The studies of 1M candles cost ten times those of 100k (the profile is the same at both
// sizes, window sums 45 %, summaries 17 %); the wall clock ratio stays under that because a
// long series is split into more strips. On a busier machine the strips find fewer free
// processors and the ratio rises towards 10.
#include "bench_main.h"
#include "chart/chart.h"
#include "chart/cloud_indicators.h"
#include "market/market_model.h"

#include <QApplication>
#include <QImage>
#include <QJsonArray>
#include <QJsonObject>
#include <QKeyEvent>
#include <QMouseEvent>
#include <QTimer>
#include <QWheelEvent>

#include <benchmark/benchmark.h>

#include <algorithm>
#include <chrono>
#include <cmath>
#include <cstdio>
#include <ctime>
#include <malloc.h>
#include <sys/resource.h>
#include <map>
#include <string>

namespace {

QList<Candle> randomWalk(int count)
{
    QList<Candle> candles;
    candles.reserve(count);
    const qint64 start = QDateTime(QDate(1990, 1, 2), QTime(0, 0), QTimeZone::utc()).toMSecsSinceEpoch();
    double price = 100;
    quint32 state = 12345;
    const auto next = [&state] {
        state = state * 1664525u + 1013904223u;
        return double(state >> 8) / double(1u << 24);
    };
    for (int i = 0; i < count; ++i) {
        Candle c;
        c.time = QDateTime::fromMSecsSinceEpoch(start + qint64(i) * 60000, Qt::UTC);
        c.open = price;
        c.close = price * (1 + (next() - 0.5) * 0.004);
        c.high = std::max(c.open, c.close) * (1 + next() * 0.001);
        c.low = std::min(c.open, c.close) * (1 - next() * 0.001);
        c.volume = 1e5 + next() * 1e7;
        price = c.close;
        candles.append(c);
    }
    return candles;
}

const QList<Candle>& walk(int count)
{
    static std::map<int, QList<Candle>> made;
    auto found = made.find(count);
    if (found == made.end())
        found = made.emplace(count, randomWalk(count)).first;
    return found->second;
}

// Mean milliseconds of each benchmark, wall clock and this thread's processor time, for the
// ratios printed at the end. On a shared machine the processor time is the steadier figure; it
// includes the kernel's work for this thread, such as first touches of new memory.
struct Figure {
    double wall = 0;
    double cpu = 0;
};
std::map<std::string, Figure> figures;

double threadMilliseconds()
{
    timespec now{};
    clock_gettime(CLOCK_THREAD_CPUTIME_ID, &now);
    return double(now.tv_sec) * 1e3 + double(now.tv_nsec) / 1e6;
}

double processMilliseconds()
{
    timespec now{};
    clock_gettime(CLOCK_PROCESS_CPUTIME_ID, &now);
    return double(now.tv_sec) * 1e3 + double(now.tv_nsec) / 1e6;
}

long minorFaults()
{
    rusage usage{};
    getrusage(RUSAGE_THREAD, &usage);
    return usage.ru_minflt;
}

// Times one piece of work in both clocks, adding to the totals of a benchmark.
class Stopwatch {
public:
    template <typename Work>
    void time(Work work)
    {
        const auto start = std::chrono::steady_clock::now();
        const double cpuStart = threadMilliseconds();
        work();
        cpu += threadMilliseconds() - cpuStart;
        wall += std::chrono::duration<double, std::milli>(std::chrono::steady_clock::now() - start).count();
    }
    double wall = 0;
    double cpu = 0;
};

// Names a run by its benchmark and arguments, as the ratios below ask for it.
std::string key(const char* benchmark, benchmark::State& state, int arguments)
{
    std::string name = benchmark;
    for (int i = 0; i < arguments; ++i)
        name.append(1, '/').append(std::to_string(state.range(i)));
    return name;
}

// With --benchmark_repetitions the ratios take each figure's best repetition, the one least
// disturbed by other work on the machine.
void record(const std::string& name, benchmark::State& state, const Stopwatch& watch)
{
    const double n = double(state.iterations());
    const Figure figure{watch.wall / n, watch.cpu / n};
    const auto [found, added] = figures.emplace(name, figure);
    if (!added)
        found->second = {std::min(found->second.wall, figure.wall), std::min(found->second.cpu, figure.cpu)};
    state.counters["thread_cpu_ms"] = watch.cpu / n;
}

void enableThreeStudies(ChartWidget& chart)
{
    chart.changeStudy(QStringLiteral("sma"), true);
    chart.changeStudy(QStringLiteral("bollinger"), true);
    chart.changeStudy(QStringLiteral("macd"), true);
}

// A full repaint: the kept picture is dropped before every frame. The last argument is 1 for
// the chart as it is and 0 for the same scene painted straight onto the image with nothing
// kept, the baseline of the kept picture's cost.
void BM_FullRepaint(benchmark::State& state)
{
    const int count = int(state.range(0));
    const QSize size(int(state.range(1)), int(state.range(2)));
    ChartWidget chart;
    chart.resize(size);
    chart.setPictureKept(state.range(3) != 0);
    chart.setSeries(walk(count), QStringLiteral("BENCH"));
    chart.waitForSeries();
    enableThreeStudies(chart);
    QImage image(size, QImage::Format_ARGB32_Premultiplied);
    // The first paint also allocates the kept picture; what is timed is drawing it again.
    chart.render(&image);
    Stopwatch watch;
    for (auto _ : state) {
        watch.time([&] {
            chart.invalidatePicture();
            chart.render(&image);
        });
        benchmark::DoNotOptimize(image.constBits());
    }
    record(key("FullRepaint", state, 4), state, watch);
    state.counters["visible"] = chart.viewport().visibleCount;
}
BENCHMARK(BM_FullRepaint)
    ->ArgsProduct({{10000, 100000, 1000000}, {960}, {540}, {1}})
    ->ArgsProduct({{10000, 100000, 1000000}, {1920}, {1080}, {1}})
    ->ArgsProduct({{10000, 100000, 1000000}, {3840}, {2160}, {1}})
    ->ArgsProduct({{10000}, {1920}, {1080}, {0}})
    ->ArgsProduct({{10000}, {3840}, {2160}, {0}})
    ->Unit(benchmark::kMillisecond);

// One frame of a pan or a zoom with 200 of 10,000 candles in view at 1920x1080: the viewport
// moves and the chart is painted. Pan steps go back and forth by 25 pixels (about three
// candles), zoom steps between 200 and 240 candles. The argument is as above. A pan by the
// pointer is a drag: it presses once and each step is a move with the button held. A held
// arrow key repeats: each step is a repeated press, left and right in turn (20 candles). A
// turn of the wheel zooms in and out by a notch in turn at the pane's centre. The steps come
// faster than the pause that ends a gesture, as they do while a key is held or the wheel turns.
enum class ViewStep { Pan, Drag, Zoom, Key, Wheel };

void BM_ViewStep(benchmark::State& state, ViewStep kind)
{
    ChartWidget chart;
    chart.resize(1920, 1080);
    chart.setPictureKept(state.range(0) != 0);
    chart.setSeries(walk(10000), QStringLiteral("BENCH"));
    enableThreeStudies(chart);
    chart.zoom(200, 0.5);
    QImage image(1920, 1080, QImage::Format_ARGB32_Premultiplied);
    chart.render(&image);
    const QPointF press = chart.priceArea().center();
    const auto send = [&chart](QEvent::Type type, QPointF at) {
        QMouseEvent event(type, at, chart.mapToGlobal(at), type == QEvent::MouseMove ? Qt::NoButton : Qt::LeftButton,
                          type == QEvent::MouseButtonRelease ? Qt::NoButton : Qt::LeftButton, Qt::NoModifier);
        QApplication::sendEvent(&chart, &event);
    };
    const auto sendKey = [&chart](Qt::Key key) {
        QKeyEvent event(QEvent::KeyPress, key, Qt::NoModifier, QString(), true);
        QApplication::sendEvent(&chart, &event);
    };
    const auto sendWheel = [&chart, press](int angle) {
        QWheelEvent event(press, chart.mapToGlobal(press), QPoint(), QPoint(0, angle), Qt::NoButton, Qt::NoModifier,
                          Qt::NoScrollPhase, false);
        QApplication::sendEvent(&chart, &event);
    };
    if (kind == ViewStep::Drag)
        send(QEvent::MouseButtonPress, press);
    int step = 0;
    Stopwatch watch;
    for (auto _ : state) {
        ++step;
        watch.time([&] {
            if (kind == ViewStep::Zoom)
                chart.zoom(step % 2 ? 240 : 200, 0.5);
            else if (kind == ViewStep::Pan)
                chart.panPixels(step % 2 ? 25 : -25);
            else if (kind == ViewStep::Drag)
                send(QEvent::MouseMove, press + QPointF(step % 2 ? 25 : -25, 0));
            else if (kind == ViewStep::Key)
                sendKey(step % 2 ? Qt::Key_Right : Qt::Key_Left);
            else
                sendWheel(step % 2 ? 120 : -120);
            chart.render(&image);
        });
        benchmark::DoNotOptimize(image.constBits());
    }
    if (kind == ViewStep::Drag)
        send(QEvent::MouseButtonRelease, press);
    const char* name = kind == ViewStep::Zoom ? "Zoom200"
        : kind == ViewStep::Pan                ? "Pan200"
        : kind == ViewStep::Drag               ? "Drag200"
        : kind == ViewStep::Key                ? "KeyPan200"
                                               : "WheelZoom200";
    record(key(name, state, 1), state, watch);
    state.counters["pictures"] = double(chart.pictureRenders());
}
void BM_Pan200(benchmark::State& state)
{
    BM_ViewStep(state, ViewStep::Pan);
}
void BM_Drag200(benchmark::State& state)
{
    BM_ViewStep(state, ViewStep::Drag);
}
void BM_Zoom200(benchmark::State& state)
{
    BM_ViewStep(state, ViewStep::Zoom);
}
void BM_KeyPan200(benchmark::State& state)
{
    BM_ViewStep(state, ViewStep::Key);
}
void BM_WheelZoom200(benchmark::State& state)
{
    BM_ViewStep(state, ViewStep::Wheel);
}
BENCHMARK(BM_Pan200)->Arg(1)->Arg(0)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_KeyPan200)->Arg(1)->Arg(0)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_WheelZoom200)->Arg(1)->Arg(0)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_Drag200)->Arg(1)->Arg(0)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_Zoom200)->Arg(1)->Arg(0)->Unit(benchmark::kMillisecond);

// A pointer move over a shown chart, to the end of the repaint it asks for. With the second
// argument 1 the chart was zoomed in a step by the plus key (to 8,000 of 10,000 candles) and
// then panned by a held arrow key, its frames painted straight, which was released.
void BM_CrosshairMove(benchmark::State& state)
{
    ChartWidget chart;
    chart.resize(1920, 1080);
    chart.setSeries(walk(int(state.range(0))), QStringLiteral("BENCH"));
    chart.waitForSeries();
    enableThreeStudies(chart);
    chart.show();
    QCoreApplication::processEvents();
    if (state.range(1) != 0) {
        QKeyEvent plus(QEvent::KeyPress, Qt::Key_Plus, Qt::NoModifier, QStringLiteral("+"));
        QApplication::sendEvent(&chart, &plus);
        for (const bool repeat : {false, true, true, true}) {
            QKeyEvent press(QEvent::KeyPress, Qt::Key_Right, Qt::NoModifier, QString(), repeat);
            QApplication::sendEvent(&chart, &press);
            QCoreApplication::processEvents();
        }
        QKeyEvent release(QEvent::KeyRelease, Qt::Key_Right, Qt::NoModifier);
        QApplication::sendEvent(&chart, &release);
        QCoreApplication::processEvents();
    }
    const QRectF pane = chart.priceArea();
    int step = 0;
    Stopwatch watch;
    for (auto _ : state) {
        ++step;
        const QPointF at(pane.left() + 10 + (step * 37) % int(pane.width() - 20), pane.center().y() + step % 50);
        watch.time([&] {
            QMouseEvent move(QEvent::MouseMove, at, chart.mapToGlobal(at), Qt::NoButton, Qt::NoButton, Qt::NoModifier);
            QApplication::sendEvent(&chart, &move);
            QCoreApplication::processEvents();
        });
    }
    record(key("CrosshairMove", state, 2), state, watch);
    state.counters["pictures"] = double(chart.pictureRenders());
}
BENCHMARK(BM_CrosshairMove)->Args({10000, 0})->Args({1000000, 0})->Args({10000, 1})->Unit(benchmark::kMicrosecond);

// A new series of the same length replacing the shown one, with three studies on: the case of
// moving between instruments. A long series is prepared on a worker; the figure is the time
// until it shows (the wall clock), and the thread time that of the thread that asked and waited.
void BM_SetSeries(benchmark::State& state)
{
    const QList<Candle>& candles = walk(int(state.range(0)));
    ChartWidget chart;
    chart.resize(1920, 1080);
    chart.setSeries(candles, QStringLiteral("BENCH"));
    chart.waitForSeries();
    enableThreeStudies(chart);
    Stopwatch watch;
    const long faultsBefore = minorFaults();
    double processCpu = 0;
    for (auto _ : state) {
        const double processStart = processMilliseconds();
        watch.time([&] {
            chart.setSeries(candles, QStringLiteral("BENCH"));
            chart.waitForSeries();
        });
        processCpu += processMilliseconds() - processStart;
    }
    record(key("SetSeries", state, 1), state, watch);
    // The work of every thread, which a busy machine stretches less than the wall clock.
    const double n = double(state.iterations());
    state.counters["process_cpu_ms"] = processCpu / n;
    Figure& all = figures[key("SetSeriesAllThreads", state, 1)];
    all = {all.wall > 0 ? std::min(all.wall, processCpu / n) : processCpu / n, 0};
    all.cpu = all.wall;
    // First touches of fresh memory are what keeps a long series from costing in proportion.
    state.counters["page_faults"] = double(minorFaults() - faultsBefore) / double(state.iterations());
}
BENCHMARK(BM_SetSeries)->Arg(100000)->Arg(1000000)->Unit(benchmark::kMillisecond);

// The longest the window's event loop is held while a long series is prepared, from the call
// to setSeries until the series shows. The loop waits for events as it does between input
// events, and a timer asks it to turn every millisecond: the figure is the longest time
// between two turns (the call to setSeries included), not the whole time.
void BM_SetSeriesStall(benchmark::State& state)
{
    // Argument 0: the same loop for 80 ms with nothing to prepare, the machine's own share of
    // the figure.
    const bool idle = state.range(0) == 0;
    const QList<Candle>& candles = walk(idle ? 100 : int(state.range(0)));
    ChartWidget chart;
    chart.resize(1920, 1080);
    chart.setSeries(candles, QStringLiteral("BENCH"));
    chart.waitForSeries();
    enableThreeStudies(chart);
    double longest = 0;
    double whole = 0;
    auto last = std::chrono::steady_clock::now();
    const auto lap = [&last, &longest] {
        const auto now = std::chrono::steady_clock::now();
        longest = std::max(longest, std::chrono::duration<double, std::milli>(now - last).count());
        last = now;
    };
    QTimer ticks;
    ticks.setTimerType(Qt::PreciseTimer);
    ticks.setInterval(1);
    QObject::connect(&ticks, &QTimer::timeout, lap);
    for (auto _ : state) {
        const auto start = std::chrono::steady_clock::now();
        last = start;
        ticks.start();
        if (!idle)
            chart.setSeries(candles, QStringLiteral("BENCH"));
        lap();
        while (idle ? std::chrono::steady_clock::now() - start < std::chrono::milliseconds(80) : chart.seriesPending())
            QCoreApplication::processEvents(QEventLoop::WaitForMoreEvents);
        lap();
        ticks.stop();
        whole += std::chrono::duration<double, std::milli>(last - start).count();
    }
    state.counters["longest_stall_ms"] = longest;
    state.counters["until_shown_ms"] = whole / double(state.iterations());
    // Across repetitions the ratio takes the longest hold of all.
    Figure& figure = figures[key("SetSeriesStall", state, 1)];
    figure = {std::max(figure.wall, longest), std::max(figure.cpu, longest)};
}
BENCHMARK(BM_SetSeriesStall)->Arg(0)->Arg(100000)->Arg(1000000)->Unit(benchmark::kMillisecond)->Iterations(10);

// Heap bytes per candle of a parsed outside reply, with and without an exchange time zone.
void BM_CandleMemory(benchmark::State& state)
{
    const bool zoned = state.range(0) != 0;
    constexpr int kCount = 50000;
    QJsonArray times;
    QJsonArray prices;
    for (int i = 0; i < kCount; ++i) {
        times.append(qint64(1700000000) + qint64(i) * 60);
        prices.append(100.0 + i % 7);
    }
    QJsonObject meta{{"currency", "USD"}};
    if (zoned)
        meta.insert("exchangeTimezoneName", "America/New_York");
    const QJsonObject quote{{"open", prices}, {"high", prices}, {"low", prices}, {"close", prices}, {"volume", prices}};
    const QJsonObject reply{
        {"chart",
         QJsonObject{{"result", QJsonArray{QJsonObject{{"meta", meta},
                                                       {"timestamp", times},
                                                       {"indicators", QJsonObject{{"quote", QJsonArray{quote}}}}}}}}}};
    double bytes = 0;
    for (auto _ : state) {
        const size_t before = mallinfo2().uordblks;
        Prices parsed = parseHistory(reply, true);
        bytes = double(mallinfo2().uordblks - before) / parsed.candles.size();
        benchmark::DoNotOptimize(parsed.candles.constData());
    }
    state.counters["bytes_per_candle"] = bytes;
    figures[key("CandleMemory", state, 1)] = {bytes, bytes};
}
BENCHMARK(BM_CandleMemory)->Arg(0)->Arg(1)->Iterations(3);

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

void printRatio(const char* what, const std::string& numerator, const std::string& denominator)
{
    const auto a = figures.find(numerator);
    const auto b = figures.find(denominator);
    if (a != figures.end() && b != figures.end() && b->second.wall > 0 && b->second.cpu > 0)
        std::printf("%-62s %8.2f %8.2f\n", what, a->second.wall / b->second.wall, a->second.cpu / b->second.cpu);
}

}  // namespace

int main(int argc, char** argv)
{
    BenchEnvironment environment;
    QApplication app(argc, argv);
    QCoreApplication::setOrganizationName(QStringLiteral("SORVANEL"));
    QCoreApplication::setApplicationName(QStringLiteral("Tovra Native Bench"));
    const int status = runBenchmarks(argc, argv);
    if (status != 0)
        return status;
    std::printf("%-62s %8s %8s\n", "Ratio", "wall", "cpu");
    for (const char* size : {"960/540", "1920/1080", "3840/2160"}) {
        const std::string label = std::string("Full repaint 1,000,000 / 10,000 candles at ") + size;
        printRatio(label.c_str(), std::string("FullRepaint/1000000/") + size + "/1",
                   std::string("FullRepaint/10000/") + size + "/1");
    }
    for (const char* size : {"1920/1080", "3840/2160"}) {
        const std::string label = std::string("Full repaint 10,000 candles kept / straight at ") + size;
        printRatio(label.c_str(), std::string("FullRepaint/10000/") + size + "/1",
                   std::string("FullRepaint/10000/") + size + "/0");
    }
    printRatio("Pan step by a call, 200 candles in view, kept / straight", "Pan200/1", "Pan200/0");
    printRatio("Drag step, 200 candles in view, kept / straight", "Drag200/1", "Drag200/0");
    printRatio("Zoom step by a call, 200 candles in view, kept / straight", "Zoom200/1", "Zoom200/0");
    printRatio("Held key pan step, 200 candles in view, kept / straight", "KeyPan200/1", "KeyPan200/0");
    printRatio("Wheel zoom step, 200 candles in view, kept / straight", "WheelZoom200/1", "WheelZoom200/0");
    printRatio("Crosshair move / full repaint, 1,000,000 candles 1920/1080", "CrosshairMove/1000000/0",
               "FullRepaint/1000000/1920/1080/1");
    printRatio("setSeries 1,000,000 / 100,000 candles", "SetSeries/1000000", "SetSeries/100000");
    printRatio("setSeries 1,000,000 / 100,000 candles, all threads' processor time", "SetSeriesAllThreads/1000000",
               "SetSeriesAllThreads/100000");
    printRatio("Longest event loop hold preparing 1,000,000 candles / idle", "SetSeriesStall/1000000", "SetSeriesStall/0");
    printRatio("Bytes per candle, zoned / UTC series", "CandleMemory/1", "CandleMemory/0");
    return 0;
}
