// Start-up cost of the main window: from starting a process to its first painted frame, next to
// a process that shows a bare QMainWindow, measured the same way in the same run. Each sample
// starts this program again as a child that shows one of the two windows and reports its first
// paint on standard output; loading libraries and building the application count as they do
// for a user.
#include "bench_main.h"
#include "app/application_identity.h"
#include "app/window.h"

#include <benchmark/benchmark.h>

#include <QApplication>
#include <QEvent>
#include <QMainWindow>
#include <QTimer>

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <memory>
#include <spawn.h>
#include <string>
#include <sys/wait.h>
#include <unistd.h>

extern char** environ;

namespace {

constexpr char kChildFlag[] = "--startup-child=";
std::string selfPath;

// In the child: reports the first paint of the watched window once that paint is done, and ends
// the process without tearing anything down, which is not part of starting up.
class FirstPaint : public QObject {
protected:
    bool eventFilter(QObject*, QEvent* event) override
    {
        if (event->type() == QEvent::Paint && !seen) {
            seen = true;
            QTimer::singleShot(0, [] {
                std::fputs("painted\n", stdout);
                std::fflush(stdout);
                std::_Exit(0);
            });
        }
        return false;
    }

private:
    bool seen = false;
};

int runChild(const char* which, int argc, char** argv)
{
    BenchEnvironment environment;
    QApplication app(argc, argv);
    std::unique_ptr<QMainWindow> window;
    if (std::strcmp(which, "tovra") == 0) {
        nameApplication();
        window = std::make_unique<Window>();
    } else {
        window = std::make_unique<QMainWindow>();
        window->resize(1470, 915);
    }
    FirstPaint watcher;
    window->installEventFilter(&watcher);
    window->show();
    QTimer::singleShot(20000, [] { std::_Exit(2); });
    return app.exec();
}

// Seconds from spawning a child until it reports its first paint; negative on failure.
double timeChild(const char* which)
{
    int pipeEnds[2];
    if (pipe(pipeEnds) != 0)
        return -1;
    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    posix_spawn_file_actions_adddup2(&actions, pipeEnds[1], STDOUT_FILENO);
    posix_spawn_file_actions_addclose(&actions, pipeEnds[0]);
    std::string flag = std::string(kChildFlag) + which;
    char* args[] = {selfPath.data(), flag.data(), nullptr};
    const auto start = std::chrono::steady_clock::now();
    pid_t child = 0;
    const int spawned = posix_spawn(&child, selfPath.c_str(), &actions, nullptr, args, environ);
    posix_spawn_file_actions_destroy(&actions);
    close(pipeEnds[1]);
    if (spawned != 0) {
        close(pipeEnds[0]);
        return -1;
    }
    char buffer[64];
    std::string said;
    ssize_t got = 0;
    while (said.find('\n') == std::string::npos && (got = read(pipeEnds[0], buffer, sizeof buffer)) > 0)
        said.append(buffer, size_t(got));
    const double seconds = std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
    close(pipeEnds[0]);
    int status = 0;
    waitpid(child, &status, 0);
    return said.rfind("painted", 0) == 0 ? seconds : -1;
}

double secondsPerRun[2] = {0, 0};

void startUp(benchmark::State& state, int slot, const char* which)
{
    double total = 0;
    for (auto _ : state) {
        const double seconds = timeChild(which);
        if (seconds < 0) {
            state.SkipWithError("the child process did not paint");
            return;
        }
        state.SetIterationTime(seconds);
        total += seconds;
    }
    secondsPerRun[slot] = total / double(state.iterations());
}

void BM_BareMainWindowProcess(benchmark::State& state)
{
    startUp(state, 0, "bare");
}

void BM_TovraWindowProcess(benchmark::State& state)
{
    startUp(state, 1, "tovra");
}

BENCHMARK(BM_BareMainWindowProcess)->UseManualTime()->Unit(benchmark::kMillisecond)->Iterations(15);
BENCHMARK(BM_TovraWindowProcess)->UseManualTime()->Unit(benchmark::kMillisecond)->Iterations(15);

}  // namespace

int main(int argc, char** argv)
{
    for (int i = 1; i < argc; ++i) {
        if (std::strncmp(argv[i], kChildFlag, std::strlen(kChildFlag)) == 0)
            return runChild(argv[i] + std::strlen(kChildFlag), 1, argv);
    }
    if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM"))
        qputenv("QT_QPA_PLATFORM", "offscreen");
    char resolved[4096];
    const ssize_t length = readlink("/proc/self/exe", resolved, sizeof resolved - 1);
    selfPath = length > 0 ? std::string(resolved, size_t(length)) : std::string(argv[0]);
    const int status = runBenchmarks(argc, argv);
    if (status != 0)
        return status;
    if (secondsPerRun[0] > 0 && secondsPerRun[1] > 0)
        std::printf("Window / bare QMainWindow, process start to first paint: %.2f\n", secondsPerRun[1] / secondsPerRun[0]);
    return 0;
}
