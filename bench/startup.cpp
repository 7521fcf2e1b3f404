// Start-up cost of the main window: from constructing the application object to the first
// painted frame, next to a bare QMainWindow measured the same way in the same run.
#include "bench_main.h"
#include "app/application_identity.h"
#include "app/window.h"

#include <benchmark/benchmark.h>

#include <QApplication>
#include <QEvent>
#include <QEventLoop>
#include <QMainWindow>
#include <QTimer>

#include <chrono>
#include <cstdio>
#include <memory>

namespace {

int appArgc = 1;
char appName[] = "bench_startup";
char* appArgv[] = {appName, nullptr};

// Ends a local event loop at the first paint event of the watched window.
class FirstPaint : public QObject {
public:
    explicit FirstPaint(QEventLoop* loop) : loop(loop) {}

protected:
    bool eventFilter(QObject*, QEvent* event) override
    {
        if (event->type() == QEvent::Paint)
            QTimer::singleShot(0, loop, &QEventLoop::quit);
        return false;
    }

private:
    QEventLoop* loop;
};

double secondsPerRun[2] = {0, 0};

template <typename MakeWindow>
void startUp(benchmark::State& state, int slot, MakeWindow makeWindow)
{
    double total = 0;
    for (auto _ : state) {
        const auto start = std::chrono::steady_clock::now();
        {
            QApplication app(appArgc, appArgv);
            nameApplication();
            std::unique_ptr<QMainWindow> window = makeWindow();
            QEventLoop loop;
            FirstPaint watcher(&loop);
            window->installEventFilter(&watcher);
            window->show();
            QTimer::singleShot(10000, &loop, &QEventLoop::quit);
            loop.exec();
            const double seconds = std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
            state.SetIterationTime(seconds);
            total += seconds;
            window->removeEventFilter(&watcher);
        }
    }
    secondsPerRun[slot] = total / double(state.iterations());
}

void BM_BareMainWindow(benchmark::State& state)
{
    startUp(state, 0, [] {
        auto window = std::make_unique<QMainWindow>();
        window->resize(1470, 915);
        return window;
    });
}

void BM_TovraWindow(benchmark::State& state)
{
    startUp(state, 1, [] { return std::unique_ptr<QMainWindow>(new Window); });
}

BENCHMARK(BM_BareMainWindow)->UseManualTime()->Unit(benchmark::kMillisecond)->MinTime(2.0);
BENCHMARK(BM_TovraWindow)->UseManualTime()->Unit(benchmark::kMillisecond)->MinTime(2.0);

}  // namespace

int main(int argc, char** argv)
{
    // The window reads and writes its preferences: keep them away from the user's own.
    BenchEnvironment environment;
    const int status = runBenchmarks(argc, argv);
    if (status != 0)
        return status;
    if (secondsPerRun[0] > 0 && secondsPerRun[1] > 0)
        std::printf("Window / bare QMainWindow start-up: %.2f\n", secondsPerRun[1] / secondsPerRun[0]);
    return 0;
}
