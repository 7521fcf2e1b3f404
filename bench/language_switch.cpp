// A run-time language or theme switch of the main window with every page built, against a
// baseline measured the same way in the same run: a window of as many plain labels as the
// main window has widgets, each given the text of the next language. Both are shown, and
// each switch is timed until the event loop has laid out and painted what it changed. The
// language switches go round Traditional, English and Simplified: the first two change the
// interface font's Han face.
//
// Three runs of a RelWithDebInfo build on the shared 8-core build machine, load 5.7-6.7,
// 1711 widgets: 83-95 ms a switch against 94-100 ms for the plain labels (0.83-1.0x); under
// callgrind 302 million instructions a switch against 617 million (1660 widgets, before the
// header change below). 536-551 ms before a switch stopped setting the application's style
// sheet again, which Qt answers by polishing each widget once for every ancestor it has: now
// only the widgets on screen are polished again at once, and a hidden page takes the new face
// when it is next shown. A stretched header also measured every heading each time one
// heading was relabelled (99-105 ms a switch before it measures only the changed ones).
// What is left: the home page builds itself anew in the new language (a third of a switch),
// relabelling every widget through the dictionary, and laying out and painting the page.
//
// A theme switch (light and dark in turn), three runs of a release build, load 14-15, 1876
// widgets: 39-45 ms against 80-125 ms for the plain labels of the same run (0.36-0.49x);
// 1230-1414 ms (13-17x) while the new theme's application style sheet was set as Qt sets it,
// polishing every widget once per ancestor. Now the style sheet style drops the rules it
// keeps before the new sheet is set, so Qt has nothing to polish, and the widgets on screen
// are polished once each as above; a hidden page takes the new colours when it is next shown.
#include "bench_main.h"

#include "app/application_identity.h"
#include "app/window.h"
#include "market/terminal_catalog.h"

#include <QElapsedTimer>
#include <QGridLayout>
#include <QLabel>
#include <QMainWindow>
#include <QSettings>

namespace {

const char* const languages[] = {"tw", "en", "cn"};

void settle(int ms)
{
    QElapsedTimer clock;
    clock.start();
    while (clock.elapsed() < ms)
        QCoreApplication::processEvents(QEventLoop::AllEvents, 5);
}

// The window as a user has it after a session that opened every page, terminal area and tool.
std::unique_ptr<Window> windowWithEveryPage()
{
    QSettings().clear();
    setApplicationLook();
    auto window = std::make_unique<Window>();
    window->resize(1470, 915);
    window->show();
    settle(50);
    for (int page = 0; page <= Window::SearchPage; ++page) {
        window->navigate(page);
        settle(10);
    }
    for (const TerminalArea& area : terminalAreas()) {
        window->routeArea(area.id, QString());
        for (const TerminalFunction& function : area.functions)
            window->routeArea(area.id, function.id);
        settle(10);
    }
    for (const TerminalFeature& feature : terminalFeatures()) {
        window->routeFeature(feature.id);
        settle(10);
    }
    window->navigate(Window::HomePage);
    // Let the failed service reads of the pages come back before timing.
    settle(500);
    return window;
}

void baselineRelabelPlainLabels(benchmark::State& state)
{
    const int widgets = windowWithEveryPage()->findChildren<QWidget*>().size();
    QMainWindow window;
    auto* central = new QWidget(&window);
    auto* grid = new QGridLayout(central);
    QList<QLabel*> labels;
    for (int i = 0; i < widgets; ++i) {
        auto* label = new QLabel(QStringLiteral("行情 %1").arg(i), central);
        grid->addWidget(label, i / 40, i % 40);
        labels << label;
    }
    window.setCentralWidget(central);
    window.resize(1470, 915);
    window.show();
    settle(50);
    int turn = 0;
    for (auto _ : state) {
        const QString language = QLatin1String(languages[turn++ % 3]);
        countInstructions();
        for (int i = 0; i < labels.size(); ++i)
            labels.at(i)->setText(language + QString::number(i));
        QCoreApplication::processEvents();
        countInstructions();
    }
    state.counters["widgets"] = widgets;
}

void languageSwitchEveryPageBuilt(benchmark::State& state)
{
    const std::unique_ptr<Window> window = windowWithEveryPage();
    int turn = 0;
    for (auto _ : state) {
        countInstructions();
        window->setLanguage(QLatin1String(languages[turn++ % 3]));
        QCoreApplication::processEvents();
        countInstructions();
    }
    state.counters["widgets"] = window->findChildren<QWidget*>().size();
    window->setLanguage(QStringLiteral("cn"));
}

void themeSwitchEveryPageBuilt(benchmark::State& state)
{
    const std::unique_ptr<Window> window = windowWithEveryPage();
    for (auto _ : state) {
        countInstructions();
        window->applyTheme(!window->darkTheme());
        QCoreApplication::processEvents();
        countInstructions();
    }
    state.counters["widgets"] = window->findChildren<QWidget*>().size();
    window->applyTheme(false);
}

}  // namespace

BENCHMARK(baselineRelabelPlainLabels)->Unit(benchmark::kMillisecond)->Iterations(9);
BENCHMARK(languageSwitchEveryPageBuilt)->Unit(benchmark::kMillisecond)->Iterations(9);
BENCHMARK(themeSwitchEveryPageBuilt)->Unit(benchmark::kMillisecond)->Iterations(10);

int main(int argc, char** argv)
{
    return runWidgetBenchmarks(argc, argv);
}
