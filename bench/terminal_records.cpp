// Cost of the terminal's record table and supply-chain graph at the sizes the service sends:
// 10000 records shown and painted (column choice and cell texts) next to a plain model/view
// table filled with the same texts and painted, one filter keystroke next to the same keystroke
// on that plain table's filter, and the graph of a 1000-relationship dataset (build and first
// paint) next to a scene of as many bare dots. fillPlainTable and hideRows are the item-widget
// table's costs, kept for comparison with earlier runs.
// Measured on a Release build, 8 shared cores at load 10.2-10.4, three runs each alternating
// baseline and subject (median CPU time of 3): showRecords 1.13-1.23x plainModelTable
// (6.55-7.57 ms), a filter keystroke 8.1-9.0 ms, 0.83-0.90x plainModelKeystroke. Callgrind:
// 43.7M instructions a showing against 37.4M (1.17x). Before the table became a model over the
// records, showing took 222-262 ms and a keystroke 72-89 ms.
#include "plain_model.h"
#include "bench_main.h"

#include "service/tovra_api.h"
#include "terminal/workspace/terminal_record_format.h"
#include "terminal/workspace/terminal_supply_chain.h"
#include "terminal/workspace/terminal_supply_graph.h"
#include "terminal/workspace/terminal_workspace.h"

#include <QAbstractTableModel>
#include <QApplication>
#include <QSortFilterProxyModel>
#include <QTableView>
#include <QGraphicsScene>
#include <QHeaderView>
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

// The texts the record table shows for those records, row by row.
QList<QStringList> recordTexts(const QJsonArray& rows)
{
    const QStringList keys = presentationKeys(rows);
    QList<QStringList> texts;
    for (const QJsonValue& row : rows) {
        QStringList cells;
        for (const QString& key : keys)
            cells.append(recordText(key, row.toObject().value(key), QStringLiteral("cn")));
        texts.append(cells);
    }
    return texts;
}

// The workspace as a route of records leaves it, the supply graph hidden, in a window tall
// enough for a record table of about fourteen rows in view.
std::unique_ptr<TerminalWorkspace> shownWorkspace(TovraApi& api)
{
    auto workspace = std::make_unique<TerminalWorkspace>(&api);
    workspace->resize(1400, 1600);
    workspace->show();
    workspace->findChild<QWidget*>(QStringLiteral("terminalSupplyGraph"))->hide();
    QCoreApplication::processEvents();
    return workspace;
}

// The size of the record table's viewport in that workspace.
QSize recordViewport()
{
    TovraApi api;
    const auto workspace = shownWorkspace(api);
    workspace->showRecords(records(40), QString());
    QCoreApplication::processEvents();
    return workspace->findChild<QAbstractItemView*>(QStringLiteral("terminalRecords"))->viewport()->size();
}

// A plain view painting as many rows and columns as the record table: same viewport and row height.
struct PlainView {
    PlainModel model;
    QSortFilterProxyModel filter;
    QTableView view;
    PlainView()
    {
        filter.setSourceModel(&model);
        filter.setFilterKeyColumn(-1);
        filter.setFilterCaseSensitivity(Qt::CaseInsensitive);
        view.setModel(&filter);
        view.verticalHeader()->hide();
        view.verticalHeader()->setDefaultSectionSize(42);
        view.show();
        const QSize wanted = recordViewport();
        view.resize(view.size() + wanted - view.viewport()->size());
        QCoreApplication::processEvents();
    }
};

QAbstractItemView* recordView(TerminalWorkspace& workspace)
{
    return workspace.findChild<QAbstractItemView*>(QStringLiteral("terminalRecords"));
}

void plainModelTable(benchmark::State& state)
{
    const QList<QStringList> texts = recordTexts(records(10000));
    PlainView plain;
    for (auto _ : state) {
        plain.model.fill(texts);
        plain.view.viewport()->repaint();
    }
}
BENCHMARK(plainModelTable)->Unit(benchmark::kMillisecond);

void plainModelKeystroke(benchmark::State& state)
{
    PlainView plain;
    plain.model.fill(recordTexts(records(10000)));
    plain.filter.setFilterFixedString(QStringLiteral("compan"));
    bool longer = false;
    for (auto _ : state) {
        longer = !longer;
        plain.filter.setFilterFixedString(longer ? QStringLiteral("company 1") : QStringLiteral("company "));
        plain.view.viewport()->repaint();
    }
}
BENCHMARK(plainModelKeystroke)->Unit(benchmark::kMillisecond);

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
    const auto workspace = shownWorkspace(api);
    QAbstractItemView* view = recordView(*workspace);
    const QJsonArray rows = records(10000);
    for (auto _ : state) {
        workspace->showRecords(rows, QString());
        view->viewport()->repaint();
    }
    state.counters["visible"] = view->isVisible();
    state.counters["width"] = view->viewport()->width();
    state.counters["height"] = view->viewport()->height();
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
    const auto workspace = shownWorkspace(api);
    QAbstractItemView* view = recordView(*workspace);
    workspace->showRecords(records(10000), QString());
    auto* search = workspace->findChild<QLineEdit*>(QStringLiteral("terminalSearch"));
    search->setText(QStringLiteral("compan"));
    bool longer = false;
    for (auto _ : state) {
        longer = !longer;
        search->setText(longer ? QStringLiteral("company 1") : QStringLiteral("company "));
        view->viewport()->repaint();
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
