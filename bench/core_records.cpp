// The Core reader's records table after 40 cursor pages of 50 facts: the cost of taking in
// page 40 and of painting the table then, each next to a plain table of the same texts done
// the same way in the same run.
// Then a typed table at its size cap shown whole, next to a plain model/view table: 1.11-1.36x
// (9.5-10.6 ms against 7.4-9.3 ms CPU time; Release build, load 2.5-4.4, two sets of three runs
// each timing both, median of 3; the spread is the baseline's). Its rows are laid out as they come into view, so only the rows in
// view are read. Callgrind per showing: 30M instructions against 28M for the plain table
// filling ready texts and painting; of the 30M, fitting 200 columns to the rows in view is
// 17M (about 1200 cell texts and 200 labels measured), the paint 10M and the model reset 3M.
// Laying out every row up front took 3.4-3.7x and 103M instructions, 76M of them reading all
// 400000 cells.
// Measured on a RelWithDebInfo build, 8 shared cores at load 9-11 (CPU time, median of 3): page 40
// took 1.07x a plain table gaining the same 50 rows, the paint 0.7-1.0x the plain paint, all 40
// pages 6x the plain ones. Before a continuation page only added its rows, page 40 took 5.6x and
// the 40 pages about 110x.
#include "plain_model.h"
#include "bench_main.h"

#include "terminal/data/terminal_core_chapters.h"

#include <QAbstractTableModel>
#include <QApplication>
#include <QHeaderView>
#include <QJsonArray>
#include <QJsonObject>
#include <QTableView>
#include <QTableWidget>

namespace {

constexpr int pageSize = 50;
constexpr int pages = 40;

QJsonObject fact(int i)
{
    return QJsonObject{
        {"fact_id", QStringLiteral("f-%1").arg(i)},
        {"period_key", "FY2025Q4"},
        {"year_key", "FY2025"},
        {"taxonomy", QJsonObject{{"section", "A4"}, {"function", "income-statement"}, {"subsection", QStringLiteral("line-%1").arg(i % 30)}}},
        {"concept", QJsonObject{{"local_name", QStringLiteral("RevenueFromContractWithCustomer%1").arg(i)}, {"qname", "us-gaap:Revenues"}}},
        {"value", QJsonObject{{"decimal", QString::number(123456789.5 + i * 1000.25, 'f', 2)}, {"unit_ref", "usd"}}},
        {"context", QJsonObject{{"start", "2025-01-01"}, {"end", "2025-12-31"}, {"is_consolidated", i % 3 != 0}}},
        {"evidence_class", "reported"},
        {"source", QJsonObject{{"form", "10-K"}, {"accession", QStringLiteral("0000320193-25-%1").arg(i, 6, 10, QLatin1Char('0'))},
                               {"source_id", "sec-edgar"}, {"source_url", "https://www.sec.gov/Archives/edgar/data/320193/"}}},
        {"display", QJsonObject{{"title", "Revenue"}, {"text", "Net sales by reportable segment."}}},
    };
}

QJsonArray facts(int first, int count)
{
    QJsonArray rows;
    for (int i = first; i < first + count; ++i)
        rows.append(fact(i));
    return rows;
}

// The texts the reader shows for those facts, for the plain tables.
QList<QStringList> factTexts(int count)
{
    QList<QStringList> rows;
    for (int i = 0; i < count; ++i) {
        const QJsonObject f = fact(i);
        rows.append({QStringLiteral("FY2025Q4"), QStringLiteral("A4 › income-statement › line-%1").arg(i % 30),
                     f["concept"].toObject()["local_name"].toString(),
                     groupedDecimal(f["value"].toObject()["decimal"].toString()) + QStringLiteral(" USD"),
                     QStringLiteral("2025-01-01 → 2025-12-31 · 合并口径 · reported"),
                     QStringLiteral("10-K · %1 · sec-edgar").arg(f["source"].toObject()["accession"].toString())});
    }
    return rows;
}

// Rows [from, to) of the texts written into a table of `to` rows.
void fillPlainRows(QTableWidget& table, const QList<QStringList>& texts, int from, int to)
{
    table.setRowCount(to);
    for (int r = from; r < to; ++r) {
        for (int c = 0; c < 6; ++c)
            table.setItem(r, c, new QTableWidgetItem(texts.at(r).at(c)));
    }
}

QTableWidget* plainTable()
{
    auto* table = new QTableWidget(0, 6);
    table->verticalHeader()->hide();
    table->verticalHeader()->setDefaultSectionSize(43);
    table->resize(1000, 640);
    table->show();
    return table;
}

TerminalCoreChapters* shownChapters()
{
    auto* chapters = new TerminalCoreChapters;
    chapters->resize(1000, 700);
    chapters->show();
    return chapters;
}

QTableWidget* recordsOf(TerminalCoreChapters* chapters)
{
    return chapters->findChild<QTableWidget*>(QStringLiteral("corePublishedRecords"));
}

// Baseline of taking in page 40: a plain table of 1950 rows gains 50 and is repainted.
void baselinePlainAppend(benchmark::State& state)
{
    const QList<QStringList> texts = factTexts(pageSize * pages);
    std::unique_ptr<QTableWidget> table(plainTable());
    for (auto _ : state) {
        state.PauseTiming();
        table->setRowCount(0);
        fillPlainRows(*table, texts, 0, pageSize * (pages - 1));
        QCoreApplication::processEvents();
        state.ResumeTiming();
        fillPlainRows(*table, texts, pageSize * (pages - 1), pageSize * pages);
        table->viewport()->repaint();
    }
}

// Baseline of a table rebuilt whole: every one of the 2000 rows written anew and repainted.
void baselinePlainRebuild(benchmark::State& state)
{
    const QList<QStringList> texts = factTexts(pageSize * pages);
    std::unique_ptr<QTableWidget> table(plainTable());
    for (auto _ : state) {
        table->clearContents();
        fillPlainRows(*table, texts, 0, pageSize * pages);
        table->viewport()->repaint();
    }
}

void corePage40(benchmark::State& state)
{
    const QJsonArray held = facts(0, pageSize * (pages - 1));
    const QJsonArray last = facts(pageSize * (pages - 1), pageSize);
    std::unique_ptr<TerminalCoreChapters> chapters(shownChapters());
    QTableWidget* table = recordsOf(chapters.get());
    for (auto _ : state) {
        state.PauseTiming();
        chapters->setRecords(0, held, false);
        QCoreApplication::processEvents();
        state.ResumeTiming();
        chapters->setRecords(0, last, true);
        table->viewport()->repaint();
    }
    state.counters["rows"] = table->rowCount();
}

void baselinePlainPaint(benchmark::State& state)
{
    std::unique_ptr<QTableWidget> table(plainTable());
    fillPlainRows(*table, factTexts(pageSize * pages), 0, pageSize * pages);
    QCoreApplication::processEvents();
    for (auto _ : state)
        table->viewport()->repaint();
}

void corePaintAfter40Pages(benchmark::State& state)
{
    std::unique_ptr<TerminalCoreChapters> chapters(shownChapters());
    chapters->setRecords(0, facts(0, pageSize), false);
    for (int page = 1; page < pages; ++page)
        chapters->setRecords(0, facts(page * pageSize, pageSize), true);
    QCoreApplication::processEvents();
    QTableWidget* table = recordsOf(chapters.get());
    for (auto _ : state)
        table->viewport()->repaint();
    state.counters["rows"] = table->rowCount();
}

// All forty pages taken in one after another, as a reader paging to the end does.
void coreFortyPages(benchmark::State& state)
{
    QList<QJsonArray> chunks;
    for (int page = 0; page < pages; ++page)
        chunks.append(facts(page * pageSize, pageSize));
    std::unique_ptr<TerminalCoreChapters> chapters(shownChapters());
    QTableWidget* table = recordsOf(chapters.get());
    for (auto _ : state) {
        for (int page = 0; page < pages; ++page) {
            chapters->setRecords(0, chunks.at(page), page > 0);
            table->viewport()->repaint();
        }
    }
}

void baselinePlainFortyPages(benchmark::State& state)
{
    const QList<QStringList> texts = factTexts(pageSize * pages);
    std::unique_ptr<QTableWidget> table(plainTable());
    for (auto _ : state) {
        table->setRowCount(0);
        for (int page = 0; page < pages; ++page) {
            fillPlainRows(*table, texts, page * pageSize, (page + 1) * pageSize);
            table->viewport()->repaint();
        }
    }
}

// A disclosure's typed table at the size cap, 2000 rows of 200 columns with a heading row and
// a spanned cell, shown by selecting its record, next to a plain model/view table given the
// same texts and painting the same viewport.
constexpr int typedRows = 2000;
constexpr int typedColumns = 200;

QString typedText(int r, int c)
{
    return c == 0 ? QStringLiteral("Segment %1").arg(r) : QString::number(1000.25 * r + c, 'f', 2);
}

QJsonObject typedRecord()
{
    QJsonArray columns;
    for (int c = 0; c < typedColumns; ++c)
        columns.append(QJsonObject{{"column_index", c}, {"label", QStringLiteral("FY%1").arg(2000 + c)}});
    QJsonArray rows;
    for (int r = 0; r < typedRows; ++r) {
        QJsonArray cells;
        for (int c = 0; c < typedColumns; ++c) {
            QJsonObject cell{{"text", typedText(r, c)}};
            if (r == 0)
                cell.insert("header", true);
            cells.append(cell);
        }
        rows.append(cells);
    }
    return QJsonObject{{"display", QJsonObject{{"title", "Segments"}, {"table", QJsonObject{{"columns", columns}, {"rows", rows}}}}}};
}

QAbstractItemView* typedView(TerminalCoreChapters* chapters)
{
    return chapters->findChild<QAbstractItemView*>(QStringLiteral("coreEvidenceTypedTable"));
}

TerminalCoreChapters* typedChapters()
{
    TerminalCoreChapters* chapters = shownChapters();
    chapters->resize(1000, 1000);
    chapters->setRecords(1, {typedRecord()}, false);
    QCoreApplication::processEvents();
    return chapters;
}

void baselinePlainTypedTable(benchmark::State& state)
{
    QList<QStringList> texts;
    for (int r = 0; r < typedRows; ++r) {
        QStringList cells;
        for (int c = 0; c < typedColumns; ++c)
            cells.append(typedText(r, c));
        texts.append(cells);
    }
    QSize viewport;
    {
        std::unique_ptr<TerminalCoreChapters> chapters(typedChapters());
        viewport = typedView(chapters.get())->viewport()->size();
    }
    PlainModel model;
    QTableView view;
    view.setModel(&model);
    view.verticalHeader()->hide();
    view.verticalHeader()->setDefaultSectionSize(38);
    view.show();
    view.resize(view.size() + viewport - view.viewport()->size());
    QCoreApplication::processEvents();
    for (auto _ : state) {
        countInstructions();
        model.fill(texts);
        view.viewport()->repaint();
        countInstructions();
    }
}

void coreTypedTable(benchmark::State& state)
{
    std::unique_ptr<TerminalCoreChapters> chapters(typedChapters());
    QAbstractItemView* view = typedView(chapters.get());
    for (auto _ : state) {
        countInstructions();
        chapters->selected();
        view->viewport()->repaint();
        countInstructions();
    }
    state.counters["width"] = view->viewport()->width();
    state.counters["height"] = view->viewport()->height();
}

}  // namespace

BENCHMARK(baselinePlainTypedTable)->Unit(benchmark::kMillisecond);
BENCHMARK(coreTypedTable)->Unit(benchmark::kMillisecond);
BENCHMARK(baselinePlainAppend)->Unit(benchmark::kMillisecond);
BENCHMARK(baselinePlainRebuild)->Unit(benchmark::kMillisecond);
BENCHMARK(corePage40)->Unit(benchmark::kMillisecond);
BENCHMARK(baselinePlainPaint)->Unit(benchmark::kMillisecond);
BENCHMARK(corePaintAfter40Pages)->Unit(benchmark::kMillisecond);
BENCHMARK(baselinePlainFortyPages)->Unit(benchmark::kMillisecond);
BENCHMARK(coreFortyPages)->Unit(benchmark::kMillisecond);

int main(int argc, char** argv)
{
    return runWidgetBenchmarks(argc, argv);
}
