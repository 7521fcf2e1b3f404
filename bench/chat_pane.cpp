// The chat pane with a long conversation: building the transcript HTML of 5000 messages (2500
// turns, each a question and an answer of a few hundred characters), building and setting it in
// a shown pane, and one keystroke in the draft while it is shown (the draft syncs to the hub,
// the pane renders and leaves the unchanged transcript alone).
// Measured on a Release build, 8 shared cores under load: building the HTML 15 ms; building and
// setting it 168 ms, nearly all of it the text browser laying out the document; a keystroke
// 0.3 ms (20 ms before the pane kept what the transcript was drawn from and skipped the build).
#include "bench_main.h"

#include "assistant/chat/chat_pane.h"
#include "assistant/chat_data/chat_transcript.h"
#include "assistant/chat/tovra_chat_hub.h"

#include <QPlainTextEdit>
#include <QWidget>

namespace {

QJsonArray longConversation()
{
    QJsonArray turns;
    for (int i = 0; i < 2500; ++i)
        turns.append(QJsonObject{{"message", QStringLiteral("第 %1 个问题：").arg(i) + QString(120, QChar(0x95EE))},
                                 {"reply", QJsonObject{{"text", QString(300, QChar(0x7B54)) + QStringLiteral("\n<b>&</b>")}}},
                                 {"status", "SUCCEEDED"}});
    return turns;
}

void BuildTranscript(benchmark::State& state)
{
    chat::TranscriptSource source;
    source.turns = longConversation();
    for (auto _ : state)
        benchmark::DoNotOptimize(chat::transcriptHtml(source, false));
}
BENCHMARK(BuildTranscript)->Unit(benchmark::kMillisecond);

// A window with the long conversation open in the chat dock.
struct ShownConversation {
    QWidget window;
    TovraChatHub* hub = new TovraChatHub(nullptr, &window);

    ShownConversation()
    {
        window.resize(1440, 900);
        hub->turns = longConversation();
        hub->openChat(false);
        window.show();
    }
};

void BuildAndSetTranscript(benchmark::State& state)
{
    ShownConversation shown;
    TovraChatHub* hub = shown.hub;
    int round = 0;
    for (auto _ : state) {
        // A different last entry each time, so the transcript is set again.
        hub->pendingMessage = QString::number(++round);
        emit hub->changed();
    }
}
BENCHMARK(BuildAndSetTranscript)->Unit(benchmark::kMillisecond);

void KeystrokeWithTranscriptShown(benchmark::State& state)
{
    ShownConversation shown;
    auto* draft = shown.hub->dockPane->findChild<QPlainTextEdit*>(QStringLiteral("chatDraft"));
    for (auto _ : state) {
        draft->insertPlainText(QStringLiteral("a"));
        if (draft->toPlainText().size() > 2000)
            draft->clear();
    }
}
BENCHMARK(KeystrokeWithTranscriptShown)->Unit(benchmark::kMillisecond);

}  // namespace

int main(int argc, char** argv)
{
    return runWidgetBenchmarks(argc, argv);
}
