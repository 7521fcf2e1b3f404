// Start-up cost of the main window: from starting a process to its first painted frame, next to
// a process that shows a bare QMainWindow, measured the same way in the same run. Each sample
// starts this program again as a child that shows one of the two windows and reports its first
// paint on standard output; loading libraries and building the application count as they do
// for a user.
//
// Measured on a Release build, 8 shared cores at load 4-7, four runs of 21 pairs each, taken in
// turns with a build from before the changes below: the window took 2.44-2.79x the bare window
// (medians; 2.14-2.48x starting in English) against 2.83-3.93x (2.57-3.16x) before; its own
// median went from 262-368 to 214-259 ms. Instructions of one start counted under callgrind
// went from 481 to 368 million (405 to 320 million in English; the bare window takes 25).
// Earlier, setting the style sheet ahead of the widgets and building pages off screen on
// first use had brought 5.2-6.0x down to about 3x (1024 to 480 million instructions).
//
// The changes: the first service reads, which load the TLS backend and OpenSSL, start one
// turn after the first frame is painted; Qt's plugin lookup is held back until then (on X11
// and off screen), because reading any PNG (the window icon, the style's line-edit icons, the
// combo-box arrow of the style sheet) first loaded every image format plugin library; the
// frame's icons are drawn from a small resource of their own with the SVG renderer instead of
// from the 1.4 MB catalogue through the SVG image plugin; the interface font names its CJK
// face, which spares fontconfig's fallback search; settings that hold their value already are
// not rewritten.
//
// Then every heavy weight of the style sheets became 700 (the faces installed draw 600 to 750
// in their bold face alike, so the window looks the same to the pixel): 36 Latin and 13 CJK
// engines at the first frame became 32 and 11, and one start went from 418 to 398 million
// instructions (RelWithDebInfo build; the bare window 99 million). Three runs of 21 pairs
// under Xvfb and openbox, load 5.5-7.6: 2.40-2.47x the bare window (medians), 2.06-2.51x in
// English.
//
// Then the style sheets kept to one type scale, 12, 14, 18, 24 and 32 pixels in weights 400
// and 700, and to the interface font's family (the home page's title and date had their own,
// each family a fallback search of fontconfig's); the brand mark is set in the scale's sizes;
// the search box's clear button and results action, whose icons read the platform's icon
// theme, join after the first frame; the frame's glyphs are drawn at the size shown when first
// shown; the globe's land and the search box's list of securities are read on first use. The
// first frame matches 13 fonts instead of 31 (12 engines and the interface font's probe), and
// one start went from 402 to 293 million instructions (Release build; the bare window 97-101
// million). Runs of 21 pairs under Xvfb and openbox, three at a time: 2.05-2.14x the bare
// window (medians) and 1.71-1.90x in English at load 0.3-0.5, 1.92-2.22x and 1.79-1.86x at
// load 2.2-2.4, and 1.88-1.98x and 1.62-1.82x at load 2.5 half an hour before, without the
// last two changes (302 million): the host's other work moves the Chinese start across 2x. What is left of it is text: the 12 engines (about 37
// million instructions), loading and shaping the glyphs of the first frame's text (about 75
// million, Noto Sans CJK's the dearest) and the style sheet's polish (about 36 million). The
// bare window's own time is mostly loading libraries and waiting on the X server, which the
// window's work overlaps.
//
// Where the rest went before that (instructions of one start in Chinese):
// - about 110 M in font engines: each family, pixel size and weight the first frame shows
//   costs a fontconfig substitution and match (about 2 M); the style sheet's sizes and weights
//   make 38 engines, a CJK engine beside each Latin one that shows Chinese;
// - 67 M in reading fontconfig's configuration and building Qt's font database, which any
//   window that shows text pays (the bare window shows none);
// - 42 M shaping text: the home page's labels are measured at several widths while the
//   layout settles (about 600 shaping runs);
// - 41 M rasterising glyphs in the first paint and 34 M matching style-sheet rules;
// - page faults: 5300 against 2300 for the bare window, a fifth of the wall time here.
#include "bench_main.h"
#include "app/application_identity.h"
#include "app/first_frame.h"
#include "app/window.h"

#include <benchmark/benchmark.h>

#include <QApplication>
#include <QEvent>
#include <QFile>
#include <QLabel>
#include <QMainWindow>
#include <QSettings>
#include <QTemporaryDir>
#include <QTimer>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <memory>
#include <spawn.h>
#include <string>
#include <sys/wait.h>
#include <unistd.h>
#include <vector>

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
    if (std::strncmp(which, "tovra", 5) == 0) {
        // As the program starts.
        holdPluginsUntilFirstFrame();
        nameApplication();
        setApplicationLook();
        // "tovra-en": a user who chose English earlier, so the window starts in it.
        if (std::strcmp(which, "tovra-en") == 0)
            QSettings().setValue(QStringLiteral("appearance/language"), QStringLiteral("en"));
        window = std::make_unique<Window>();
    } else {
        // The least a Chinese desktop program shows: a window with one label, whose text loads
        // the font database and a CJK face as any window of text does.
        window = std::make_unique<QMainWindow>();
        window->setCentralWidget(new QLabel(QStringLiteral("行情终端 · 全球市场")));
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

// Samples of both windows, taken in turns so that a change of machine load during the run
// falls on both alike.
struct Samples {
    std::vector<double> bare;
    std::vector<double> window;
};
Samples samples[2];

double median(std::vector<double> values)
{
    std::sort(values.begin(), values.end());
    const size_t n = values.size();
    return n % 2 ? values[n / 2] : (values[n / 2 - 1] + values[n / 2]) / 2;
}

// Each iteration starts a bare window and the main window, one after the other; the time
// recorded is the main window's.
void startUp(benchmark::State& state, const char* which, Samples& taken)
{
    for (auto _ : state) {
        const double bare = timeChild("bare");
        const double tovra = timeChild(which);
        if (bare < 0 || tovra < 0) {
            state.SkipWithError("the child process did not paint");
            return;
        }
        taken.bare.push_back(bare);
        taken.window.push_back(tovra);
        state.SetIterationTime(tovra);
    }
    state.counters["bare_median_ms"] = median(taken.bare) * 1e3;
    state.counters["window_median_ms"] = median(taken.window) * 1e3;
}

void BM_WindowAgainstBareProcess(benchmark::State& state)
{
    startUp(state, "tovra", samples[0]);
}

void BM_EnglishWindowAgainstBareProcess(benchmark::State& state)
{
    startUp(state, "tovra-en", samples[1]);
}

BENCHMARK(BM_WindowAgainstBareProcess)->UseManualTime()->Unit(benchmark::kMillisecond)->Iterations(21);
BENCHMARK(BM_EnglishWindowAgainstBareProcess)->UseManualTime()->Unit(benchmark::kMillisecond)->Iterations(21);

void printRatio(const char* name, const Samples& taken)
{
    if (taken.bare.empty() || taken.bare.size() != taken.window.size())
        return;
    std::printf("%s / bare window with a Chinese label, process start to first paint: %.2f (medians), %.2f (fastest runs)\n", name,
                median(taken.window) / median(taken.bare),
                *std::min_element(taken.window.begin(), taken.window.end())
                    / *std::min_element(taken.bare.begin(), taken.bare.end()));
}

}  // namespace

int main(int argc, char** argv)
{
    for (int i = 1; i < argc; ++i) {
        if (std::strncmp(argv[i], kChildFlag, std::strlen(kChildFlag)) == 0)
            return runChild(argv[i] + std::strlen(kChildFlag), 1, argv);
    }
    // Under a display both windows start on it, as a user's do (X11 maps and exposes the
    // window, which off screen skips); without one, off screen.
    // A desktop session has a runtime folder; without one Qt warns in every child.
    QTemporaryDir runtimeDir;
    if (qEnvironmentVariableIsEmpty("XDG_RUNTIME_DIR") && runtimeDir.isValid()) {
        QFile::setPermissions(runtimeDir.path(), QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner);
        qputenv("XDG_RUNTIME_DIR", QFile::encodeName(runtimeDir.path()));
    }
    if (!qEnvironmentVariableIsEmpty("DISPLAY"))
        qputenv("QT_QPA_PLATFORM", "xcb");
    else if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM"))
        qputenv("QT_QPA_PLATFORM", "offscreen");
    char resolved[4096];
    const ssize_t length = readlink("/proc/self/exe", resolved, sizeof resolved - 1);
    selfPath = length > 0 ? std::string(resolved, size_t(length)) : std::string(argv[0]);
    const int status = runBenchmarks(argc, argv);
    if (status != 0)
        return status;
    printRatio("Window", samples[0]);
    printRatio("Window in English", samples[1]);
    return 0;
}
