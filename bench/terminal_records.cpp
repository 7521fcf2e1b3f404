// Cost of the terminal's record table and supply-chain graph at the sizes the service sends:
// 10000 records (column choice and cell texts) next to filling the same table with fixed
// texts, one filter keystroke next to only hiding and showing the rows, and the graph of a
// 1000-relationship dataset (build and first paint) next to a scene of as many bare dots.
#include "bench_main.h"

#include "service/tovra_api.h"
#include "terminal/workspace/terminal_supply_chain.h"
#include "terminal/workspace/terminal_supply_graph.h"
#include "terminal/workspace/terminal_workspace.h"

#include <QApplication>
#include <QGraphicsScene>
#include <QImage>
#include <QJsonArray>
#include <QJsonObject>
#include <QLineEdit>
#include <QPainter>
#include <QTableWidget>

namespace {

QJsonArray records(int count)
{
    QJsonArray rows;
    for (int i = 0; i < count; ++i) {
        rows.append(QJsonObject{{"ts_code", QStringLiteral("%1.SH").arg(600000 + i)},
                                {"name", QStringLiteral("Company %1").arg(i)},
                                {"trade_date", "20260310"},
                                {"close", 10.5 + i},
                                {"pct_chg", (i % 21) - 10.0},
                                {"vol", 123456.0 + i * 7},
                                {"amount", 9876543.21 + i},
                                {"industry", QStringLiteral("Sector %1").arg(i % 40)},
                                {"row_hash", "ffff"}});
    }
    return rows;
}

QJsonObject supplyDataset(int relationships)
{
    QJsonArray layers, entities, links;
    for (int l = 0; l < 6; ++l)
        layers.append(QJsonObject{{"id", QStringLiteral("L%1").arg(l)}, {"label", QStringLiteral("Layer %1").arg(l)}});
    const int entityCount = 300;
    for (int e = 0; e < entityCount; ++e)
        entities.append(QJsonObject{{"id", QStringLiteral("e%1").arg(e)},
                                    {"name", QStringLiteral("Entity %1").arg(e)},
                                    {"layer", QStringLiteral("L%1").arg(e % 6)}});
    for (int r = 0; r < relationships; ++r)
        links.append(QJsonObject{{"from", QStringLiteral("e%1").arg(r % entityCount)},
                                 {"to", QStringLiteral("e%1").arg((r * 7 + 1) % entityCount)},
                                 {"validCanonicalYears", QJsonArray{2023}},
                                 {"evidenceStatus", r % 2 ? "disclosed" : "reported"}});
    return {{"status", "published"}, {"financials", QJsonObject()}, {"layers", layers},
            {"entities", entities}, {"sources", QJsonArray()}, {"relationships", links}};
}

void paint(QGraphicsScene& scene)
{
    QImage image(1200, 800, QImage::Format_ARGB32_Premultiplied);
    image.fill(Qt::white);
    QPainter painter(&image);
    painter.setRenderHint(QPainter::Antialiasing);
    scene.render(&painter);
}

void fillPlainTable(benchmark::State& state)
{
    QTableWidget table;
    const int rows = 10000;
    for (auto _ : state) {
        table.clearContents();
        table.setColumnCount(7);
        table.setRowCount(rows);
        for (int r = 0; r < rows; ++r) {
            for (int c = 0; c < 7; ++c)
                table.setItem(r, c, new QTableWidgetItem(QStringLiteral("cell")));
        }
    }
}
BENCHMARK(fillPlainTable)->Unit(benchmark::kMillisecond);

void showRecords(benchmark::State& state)
{
    TovraApi api;
    TerminalWorkspace workspace(&api);
    const QJsonArray rows = records(10000);
    for (auto _ : state)
        workspace.showRecords(rows, QString());
}
BENCHMARK(showRecords)->Unit(benchmark::kMillisecond);

void hideRows(benchmark::State& state)
{
    QTableWidget table(10000, 7);
    bool hidden = false;
    for (auto _ : state) {
        hidden = !hidden;
        for (int r = 0; r < table.rowCount(); ++r)
            table.setRowHidden(r, hidden && r % 2);
    }
}
BENCHMARK(hideRows)->Unit(benchmark::kMillisecond);

void filterKeystroke(benchmark::State& state)
{
    TovraApi api;
    TerminalWorkspace workspace(&api);
    workspace.showRecords(records(10000), QString());
    auto* search = workspace.findChild<QLineEdit*>(QStringLiteral("terminalSearch"));
    search->setText(QStringLiteral("compan"));
    bool longer = false;
    for (auto _ : state) {
        longer = !longer;
        search->setText(longer ? QStringLiteral("company 1") : QStringLiteral("company "));
    }
}
BENCHMARK(filterKeystroke)->Unit(benchmark::kMillisecond);

void bareDots(benchmark::State& state)
{
    for (auto _ : state) {
        QGraphicsScene scene;
        for (int i = 0; i < 1300; ++i)
            scene.addEllipse(QRectF((i % 6) * 182 - 5, 42 + (i / 6) * 33 - 5, 10, 10));
        paint(scene);
    }
}
BENCHMARK(bareDots)->Unit(benchmark::kMillisecond);

void supplyGraph(benchmark::State& state)
{
    const QJsonObject dataset = supplyDataset(1000);
    for (auto _ : state) {
        const QJsonArray year = supplyYearRows(dataset, QStringLiteral("2023"));
        QGraphicsScene scene;
        drawSupplyGraph(&scene, supplyLayout(dataset, year, QStringLiteral("overview"), QStringLiteral("e1"),
                                             QStringLiteral("en")),
                        Qt::black);
        paint(scene);
    }
}
BENCHMARK(supplyGraph)->Unit(benchmark::kMillisecond);

}  // namespace

int main(int argc, char** argv)
{
    return runWidgetBenchmarks(argc, argv);
}
