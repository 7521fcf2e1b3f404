// Costs of the quant page's heaviest views, each against a baseline measured the same way in
// the same run: a 20-year daily backtest report read into the raw-data and summary tabs, and
// the pipeline graph of 300 nodes and 600 edges built, dragged one frame and let go.
#include "bench_main.h"

#include "quant/strategy_document.h"
#include "quant/terminal_graph.h"
#include "quant/terminal_summary.h"

#include <QGraphicsItem>
#include <QGraphicsScene>
#include <QGraphicsView>
#include <QImage>
#include <QJsonArray>
#include <QJsonDocument>
#include <QPlainTextEdit>

namespace {

// About 5000 trading days with equity, returns, drawdown, turnover and the day's holdings.
QJsonObject dailyReport()
{
    QJsonArray daily;
    QDate day(2006, 1, 4);
    double equity = 1000000;
    for (int i = 0; i < 5000; ++i) {
        day = day.addDays(day.dayOfWeek() == 5 ? 3 : 1);
        const double ret = 0.0004 * ((i * 7919) % 41 - 20);
        equity *= 1 + ret;
        QJsonArray holdings;
        for (int h = 0; h < 3; ++h)
            holdings.append(QJsonObject{{"symbol", QStringLiteral("%1.SH").arg(600000 + (i * 13 + h * 101) % 900)},
                                        {"weight", 0.3333}, {"score", 1.5 - h * 0.25}});
        daily.append(QJsonObject{{"date", day.toString(QStringLiteral("yyyyMMdd"))},
                                 {"equity", equity},
                                 {"return", ret},
                                 {"benchmarkReturn", ret * 0.8},
                                 {"drawdown", -0.01 * (i % 17)},
                                 {"turnover", 0.05 * (i % 5)},
                                 {"holdings", holdings}});
    }
    return {{"id", "run-20y"},
            {"name", "篮子残差收敛研究 20 年回测"},
            {"status", "completed"},
            {"metrics", QJsonObject{{"sharpe", 1.12}, {"annualReturn", 0.083}, {"maxDrawdown", -0.21}, {"trades", 4812}}},
            {"strategy", blankStrategy(QDate(2026, 12, 16))},
            {"daily", daily}};
}

QByteArray reportBytes()
{
    static const QByteArray bytes = QJsonDocument(dailyReport()).toJson(QJsonDocument::Compact);
    return bytes;
}

void baselineReportParse(benchmark::State& state)
{
    const QByteArray bytes = reportBytes();
    for (auto _ : state)
        benchmark::DoNotOptimize(QJsonDocument::fromJson(bytes).object());
    state.counters["MB"] = double(bytes.size()) / 1e6;
}

// What the page does with a report reply: the indented text into the raw-data view, whose
// change parses it again for the summary.
void reportTextOnly(benchmark::State& state)
{
    const QJsonObject report = QJsonDocument::fromJson(reportBytes()).object();
    for (auto _ : state)
        benchmark::DoNotOptimize(strategyText(report));
    state.counters["MB"] = double(strategyText(report).toUtf8().size()) / 1e6;
}

void reportSummary(benchmark::State& state)
{
    const QJsonObject report = QJsonDocument::fromJson(reportBytes()).object();
    TerminalSummary summary;
    for (auto _ : state)
        summary.present(report);
}

void reportIntoSummaryAndRawData(benchmark::State& state)
{
    const QJsonObject report = QJsonDocument::fromJson(reportBytes()).object();
    QPlainTextEdit details;
    TerminalSummary summary;
    for (auto _ : state) {
        details.setPlainText(strategyText(report));
        const QJsonDocument parsed = QJsonDocument::fromJson(details.toPlainText().toUtf8());
        summary.present(parsed.object());
    }
}

QString largeGraph()
{
    static const char* const stages[] = {"universe", "factors", "preprocess", "model", "portfolio", "backtest"};
    QJsonArray nodes;
    QJsonArray edges;
    for (int i = 0; i < 300; ++i)
        nodes.append(QJsonObject{{"id", QStringLiteral("n%1").arg(i)},
                                 {"type", QLatin1String(stages[i % 6])},
                                 {"x", 8 + (i % 20) * 79},
                                 {"y", 8 + (i / 20) * 59}});
    for (int i = 0; i < 300; ++i) {
        edges.append(QJsonObject{{"source", QStringLiteral("n%1").arg(i)}, {"target", QStringLiteral("n%1").arg((i + 1) % 300)}});
        edges.append(QJsonObject{{"source", QStringLiteral("n%1").arg(i)}, {"target", QStringLiteral("n%1").arg((i + 21) % 300)}});
    }
    QJsonObject document = blankStrategy(QDate(2026, 12, 16));
    document.insert("graph", QJsonObject{{"nodes", nodes}, {"edges", edges}});
    return strategyText(document);
}

void baselineGraphText(benchmark::State& state)
{
    const QString text = largeGraph();
    for (auto _ : state)
        benchmark::DoNotOptimize(QJsonDocument::fromJson(text.toUtf8()).object());
}

void graphBuild(benchmark::State& state)
{
    const QString text = largeGraph();
    QPlainTextEdit editor;
    TerminalGraph graph(&editor);
    graph.resize(1400, 900);
    graph.show();
    for (auto _ : state) {
        editor.setPlainText(QString());
        graph.load();
        editor.setPlainText(text);
        graph.load();
    }
}

QGraphicsItem* box(QGraphicsScene* scene, const QString& id)
{
    for (QGraphicsItem* item : scene->items()) {
        if (item->data(0).toString() == id)
            return item;
    }
    return nullptr;
}

class PaintCounter : public QObject {
public:
    explicit PaintCounter(int* count) : count(count) {}

protected:
    bool eventFilter(QObject*, QEvent* event) override
    {
        *count += event->type() == QEvent::Paint;
        return false;
    }

private:
    int* count;
};

// One frame of a drag: the box moves and the view repaints.
// The large graph loaded and shown, as a user drags its boxes.
struct ShownGraph {
    QPlainTextEdit editor;
    TerminalGraph graph{&editor};
    QGraphicsView* view = nullptr;

    ShownGraph()
    {
        editor.setPlainText(largeGraph());
        graph.resize(1400, 900);
        graph.show();
        graph.load();
        view = graph.findChild<QGraphicsView*>();
    }
};

void graphDragFrame(benchmark::State& state)
{
    ShownGraph shown;
    QGraphicsView* view = shown.view;
    QGraphicsItem* dragged = box(view->scene(), QStringLiteral("n150"));
    int paints = 0;
    PaintCounter counter(&paints);
    view->viewport()->installEventFilter(&counter);
    QCoreApplication::processEvents();
    int step = 0;
    for (auto _ : state) {
        // As a mouse move does: the box moves, and the view repaints what changed.
        dragged->setPos(400 + (step++ % 40), 300);
        QCoreApplication::processEvents();
    }
    state.counters["paints"] = benchmark::Counter(paints, benchmark::Counter::kAvgIterations);
}

// Letting go: the position is written back into the text and the canvas drawn again.
void graphDragRelease(benchmark::State& state)
{
    ShownGraph shown;
    int step = 0;
    for (auto _ : state) {
        box(shown.view->scene(), QStringLiteral("n150"))->setPos(400 + (step++ % 40), 300);
        shown.graph.moveNodes();
    }
}

}  // namespace

BENCHMARK(baselineReportParse)->Unit(benchmark::kMillisecond);
BENCHMARK(reportTextOnly)->Unit(benchmark::kMillisecond);
BENCHMARK(reportSummary)->Unit(benchmark::kMillisecond);
BENCHMARK(reportIntoSummaryAndRawData)->Unit(benchmark::kMillisecond);
BENCHMARK(baselineGraphText)->Unit(benchmark::kMillisecond);
BENCHMARK(graphBuild)->Unit(benchmark::kMillisecond);
BENCHMARK(graphDragFrame)->Unit(benchmark::kMillisecond);
BENCHMARK(graphDragRelease)->Unit(benchmark::kMillisecond);

int main(int argc, char** argv)
{
    return runWidgetBenchmarks(argc, argv);
}
