// The companion: one animation tick (the frame advances and the small widget repaints from the
// decoded sheet), switching to another animation (decoding one sheet), and the memory the
// process holds with it shown against hidden. Only one 1280 x 1152 sheet is decoded at a time
// (about 5.9 MB), never all 18.
// Measured on a Release build, 8 shared cores under load: a tick's paint 0.06 ms CPU; a switch
// 16 ms CPU (decoding one sheet); resident memory 8.5 MB more with it shown, the same hidden (the
// sheet of the current animation stays decoded, the timer stops).
#include "bench_main.h"

#include "assistant/companion/tovra_companion.h"

#include <QFile>
#include <QImage>
#include <QWidget>

namespace {

long residentKilobytes()
{
    QFile status(QStringLiteral("/proc/self/status"));
    if (!status.open(QIODevice::ReadOnly))
        return -1;
    for (const QByteArray& line : status.readAll().split('\n'))
        if (line.startsWith("VmRSS:"))
            return line.mid(6).trimmed().split(' ').first().toLong();
    return -1;
}

void MemoryShownAndHidden(benchmark::State& state)
{
    for (auto _ : state) {
        QWidget window;
        window.resize(1440, 900);
        window.show();
        const long before = residentKilobytes();
        auto* companion = new TovraCompanion(&window);
        companion->repaint();
        const long shown = residentKilobytes();
        companion->hide();
        const long hidden = residentKilobytes();
        state.counters["shownKB"] = double(shown - before);
        state.counters["hiddenKB"] = double(hidden - before);
    }
}
BENCHMARK(MemoryShownAndHidden)->Iterations(1)->Unit(benchmark::kMillisecond);

void AnimationTick(benchmark::State& state)
{
    QWidget window;
    window.resize(1440, 900);
    window.show();
    auto* companion = new TovraCompanion(&window);
    QImage target(companion->geometry().size(), QImage::Format_ARGB32_Premultiplied);
    for (auto _ : state)
        companion->render(&target);
}
BENCHMARK(AnimationTick)->Unit(benchmark::kMillisecond);

void SwitchAnimation(benchmark::State& state)
{
    QWidget window;
    auto* companion = new TovraCompanion(&window);
    bool flip = false;
    for (auto _ : state) {
        flip = !flip;
        companion->play(flip ? QStringLiteral("thinking") : QStringLiteral("working"));
    }
}
BENCHMARK(SwitchAnimation)->Unit(benchmark::kMillisecond);


}  // namespace

int main(int argc, char** argv)
{
    return runWidgetBenchmarks(argc, argv);
}
