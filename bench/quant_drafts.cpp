// Costs of the authoring workbench's local drafts: one keystroke in the code editor (which
// writes the whole draft file atomically and re-lists the draft folder) and a switch to another
// draft in the picker (the current draft written, the chosen one read and shown), for a 200 KB
// and a 5 MB code project.
//
// A frame is 8 ms. Release build, offscreen, load average 10 to 13 on the shared machine:
//   first build (every keystroke re-read and parsed every draft file to refill the picker):
//     keystroke 200 KB 4.9 ms CPU (6.0 wall), 5 MB 114 ms (124); switch 200 KB 22 ms, 5 MB 641 ms
//   code keystrokes no longer refill the picker while the draft already leads it, and labels of
//   unchanged files are remembered by time and size:
//     keystroke 200 KB 2.1 to 2.3 ms CPU (3 to 9 wall, the commit's sync), 5 MB 42 to 47 ms (57 to 62)
//     switch 200 KB 12 ms, 5 MB 371 ms
//   a write records its own label, so the next refill does not read the file back
//   (load average 19): keystroke 200 KB 2.6 ms CPU (10 wall), 5 MB 49 ms (76);
//   switch 200 KB 9.6 ms, 5 MB 321 ms
// The wall time of a small keystroke is mostly the save file's sync to disk on a busy machine.
// What is left for 5 MB is the editor's 5 MB copy, the indented JSON text and the atomic
// write; a switch adds parsing the chosen file and laying out 5 MB in the editor.
#include "bench_main.h"
#include "quant/terminal_quant_authoring.h"

#include <QComboBox>
#include <QLineEdit>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QTemporaryDir>

#include <benchmark/benchmark.h>

namespace {

QString code(qint64 bytes)
{
    const QString line = QStringLiteral("alpha = ts_mean(returns(close, 20), 60) - rank(volume)  # note\n");
    QString text;
    text.reserve(bytes);
    while (text.size() < bytes)
        text += line;
    text.truncate(bytes);
    return text;
}

struct Workbench {
    QTemporaryDir profile;
    TerminalQuantAuthoring bench{nullptr, nullptr};

    explicit Workbench(qint64 bytes)
    {
        qApp->setProperty("tovraQaProfile", profile.path());
        bench.open(QStringLiteral("code/projects"), QStringLiteral("bench-account"));
        editor()->setPlainText(code(bytes));
    }
    ~Workbench() { qApp->setProperty("tovraQaProfile", QVariant()); }
    QPlainTextEdit* editor() { return bench.findChild<QPlainTextEdit*>(QStringLiteral("quantCodeEditor")); }
};

void BM_Keystroke(benchmark::State& state)
{
    Workbench workbench(state.range(0));
    QPlainTextEdit* editor = workbench.editor();
    editor->moveCursor(QTextCursor::End);
    for (auto _ : state)
        editor->insertPlainText(QStringLiteral("x"));
}
BENCHMARK(BM_Keystroke)->Arg(200 * 1024)->Arg(5 * 1024 * 1024)->Unit(benchmark::kMillisecond);

void BM_SwitchDraft(benchmark::State& state)
{
    Workbench workbench(state.range(0));
    auto* newDraft = workbench.bench.findChild<QPushButton*>(QStringLiteral("quantAuthorNew"));
    newDraft->click();
    workbench.editor()->setPlainText(code(state.range(0)));
    auto* picker = workbench.bench.findChild<QComboBox*>(QStringLiteral("quantDraftPicker"));
    int index = 0;
    for (auto _ : state) {
        index = 1 - index;
        emit picker->activated(index);
    }
}
BENCHMARK(BM_SwitchDraft)->Arg(200 * 1024)->Arg(5 * 1024 * 1024)->Unit(benchmark::kMillisecond);

}  // namespace

int main(int argc, char** argv)
{
    return runWidgetBenchmarks(argc, argv);
}
