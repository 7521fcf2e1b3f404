// Costs of the terminal's data pages and exports, each against a baseline measured the same
// way in the same run: writing the IPO exports, reading a long analysis body, painting a
// viewport of article cards, filling the regional desk and the Core reader's typed table.
#include "bench_main.h"

#include "market/terminal_records.h"
#include "terminal/news/terminal_article_grid.h"
#include "terminal/data/terminal_core_chapters.h"
#include "terminal/data/terminal_desk.h"
#include "terminal/ipo/terminal_ics.h"
#include "terminal/ipo/terminal_ipo_export.h"
#include "terminal/news/terminal_news_filters.h"

#include <QApplication>
#include <QJsonArray>
#include <QJsonDocument>
#include <QStandardItemModel>
#include <QTableWidget>

namespace {

// Dates cycle through 1 to 30 May 2026, so event 30 falls on 1 May again. Every name holds a comma
// and double quotes, which a CSV writer has to quote and double; the comma needs escaping in
// iCalendar text too.
QJsonArray ipoEvents(int count)
{
    QJsonArray events;
    for (int i = 0; i < count; ++i)
        events.append(QJsonObject{{"id", QStringLiteral("e%1").arg(i)},
                                  {"date", QDate(2026, 5, 1).addDays(i % 30).toString(Qt::ISODate)},
                                  {"name", QStringLiteral("Company, Inc. %1 \"Class A\"").arg(i)},
                                  {"symbol", QStringLiteral("C%1").arg(i)},
                                  {"type", "listing"},
                                  {"market", "us"},
                                  {"price", 10.5 + i},
                                  {"source", "Exchange notice"},
                                  {"sourceUrl", "https://exchange.example/notice"}});
    return events;
}

// The yardstick for both exports: Qt serialises the same 5000 events, built before the loop so
// that only the writing is timed.
void baselineCompactJson(benchmark::State& state)
{
    const QJsonArray events = ipoEvents(5000);
    for (auto _ : state)
        benchmark::DoNotOptimize(QJsonDocument(events).toJson(QJsonDocument::Compact));
}

void ipoCalendarIcs(benchmark::State& state)
{
    const QJsonArray events = ipoEvents(5000);
    // Read once, so each pass is handed the same time and the clock stays out of the measurement.
    const QDateTime now = QDateTime::currentDateTimeUtc();
    for (auto _ : state)
        benchmark::DoNotOptimize(terminalIpoCalendarIcs(events, QStringLiteral("en"), now));
}

// The leading :: in the call picks the exporter declared at global scope, not this benchmark of
// the same name. The columns are worked out before the loop and are not timed.
void ipoCsv(benchmark::State& state)
{
    const QJsonArray events = ipoEvents(5000);
    const QStringList columns = TerminalRecords::columns(events);
    for (auto _ : state)
        benchmark::DoNotOptimize(::ipoCsv(events, columns));
}

// The body stops inside its facts array with no bracket closed, so it is not valid JSON. Length is
// counted in QString's UTF-16 units and overshoots by less than one fact: the opening takes 10 and
// each fact 55, so 1 << 20 is passed after 19065 facts, at 1048585.
QString truncatedAnalysis(qsizetype bytes)
{
    QString text = QStringLiteral("{\"facts\":[");
    while (text.size() < bytes)
        text += QStringLiteral("\"A reported fact about revenue, margins and guidance.\",");
    return text;
}

// One whitespace-collapsing pass over the same text, the least a reader of the whole body could be
// expected to cost.
void baselineSimplify(benchmark::State& state)
{
    const QString text = truncatedAnalysis(1 << 20);
    for (auto _ : state)
        benchmark::DoNotOptimize(text.simplified());
}

void analysisOfATruncatedMegabyte(benchmark::State& state)
{
    const QString text = truncatedAnalysis(1 << 20);
    for (auto _ : state)
        benchmark::DoNotOptimize(TovraEditorial::analysisDisplay(text, QStringLiteral("analysis"), QStringLiteral("en"), false));
}

// An empty model at the same 1400x900 leaves the fixed cost of rendering the widget to a pixmap,
// to be set against the card benchmark. grab() needs no shown window.
void baselineEmptyGridPaint(benchmark::State& state)
{
    TerminalArticleGrid grid;
    grid.resize(1400, 900);
    QStandardItemModel model;
    grid.setModel(&model);
    for (auto _ : state)
        benchmark::DoNotOptimize(grid.grab());
}

void articleCardViewport(benchmark::State& state)
{
    TerminalArticleGrid grid;
    grid.resize(1400, 900);
    grid.setLanguage(QStringLiteral("en"));
    QStandardItemModel model;
    for (int i = 0; i < 12; ++i) {
        auto* item = new QStandardItem(QStringLiteral("Story %1").arg(i));
        // The record travels under Qt::UserRole and the text beside it under Qt::UserRole + 1. Odd
        // items are analyses and even ones news, so the paint covers both kinds.
        item->setData(QJsonObject{{"title", QStringLiteral("Chip output rises for the %1th month in a row").arg(i)},
                                  {"publisher", "Wire"},
                                  {"kind", i % 2 ? "analysis" : "news"},
                                  {"published_at", "2026-05-06T02:30:00Z"},
                                  {"sources", QJsonArray{1, 2, 3}}},
                      Qt::UserRole);
        item->setData(QStringLiteral("Output rose sharply in May, the bureau said, as demand held up."), Qt::UserRole + 1);
        model.appendRow(item);
    }
    grid.setModel(&model);
    grid.adjustGrid();
    for (auto _ : state)
        benchmark::DoNotOptimize(grid.grab());
}

// 17 symbols with 20 days each give 340 rows, grouped by symbol with dates ascending. Days are
// padded to two digits: day 7 becomes 20260507, with a close of 3024.5 and a change of -3, the
// lowest of a range that runs to 3.
QJsonArray deskRows()
{
    QJsonArray rows;
    const QStringList symbols{"000001.SH", "399001.SZ", "000300.SH", "000688.SH", "399006.SZ", "899050.BJ",
                              "HSI", "HKTECH", "SPX", "IXIC", "DJI", "N225", "FTSE", "GDAXI", "TWII", "AS51", "KS11"};
    for (const QString& symbol : symbols) {
        for (int day = 1; day <= 20; ++day)
            rows.append(QJsonObject{{"ts_code", symbol}, {"trade_date", QStringLiteral("202605%1").arg(day, 2, 10, QLatin1Char('0'))},
                                    {"close", 3000 + day * 3.5}, {"pct_chg", (day % 7) - 3.0}});
    }
    return rows;
}

void baselineEmptyDesk(benchmark::State& state)
{
    TerminalDesk desk(nullptr);
    desk.resize(1400, 900);
    desk.reset(QStringLiteral("stocks"), QString(), QStringLiteral("en"));
    for (auto _ : state)
        benchmark::DoNotOptimize(desk.grab());
}

void deskWithAllCards(benchmark::State& state)
{
    TerminalDesk desk(nullptr);
    desk.resize(1400, 900);
    desk.reset(QStringLiteral("stocks"), QString(), QStringLiteral("en"));
    const QJsonArray rows = deskRows();
    for (auto _ : state) {
        desk.market(rows, {}, QStringLiteral("published"), QString());
        // No event loop runs between passes, so objects released with deleteLater would pile up
        // from one pass to the next. A null receiver delivers the pending deletions of all
        // objects, which also puts their cost inside the timing.
        QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
        benchmark::DoNotOptimize(desk.grab());
    }
}

// Each cell's text names its place, so row 12, column 3 reads "12.3", the same texts as the plain
// table's.
QJsonObject typedRecord(int rows)
{
    QJsonArray columns;
    for (int c = 0; c < 6; ++c)
        columns.append(QJsonObject{{"column_index", c}, {"label", QStringLiteral("Column %1").arg(c)}});
    QJsonArray body;
    for (int r = 0; r < rows; ++r) {
        QJsonArray cells;
        for (int c = 0; c < 6; ++c)
            cells.append(QJsonObject{{"text", QStringLiteral("%1.%2").arg(r).arg(c)}});
        body.append(cells);
    }
    return QJsonObject{{"display", QJsonObject{{"title", "Segment table"}, {"table", QJsonObject{{"columns", columns}, {"rows", body}}}}}};
}

// The table is built inside the loop and owns its items, so creating and freeing 12000 of them is
// timed along with the paint.
void baselinePlainTable(benchmark::State& state)
{
    for (auto _ : state) {
        QTableWidget table(2000, 6);
        for (int r = 0; r < 2000; ++r) {
            for (int c = 0; c < 6; ++c)
                table.setItem(r, c, new QTableWidgetItem(QStringLiteral("%1.%2").arg(r).arg(c)));
        }
        table.resize(900, 600);
        benchmark::DoNotOptimize(table.grab());
    }
}

void typedDetailTableAtItsCap(benchmark::State& state)
{
    const QJsonArray records{typedRecord(2000)};
    for (auto _ : state) {
        // A new widget each pass makes setRecords fill it from scratch; the 2000-row record itself
        // is built once, outside the timing.
        TerminalCoreChapters chapters;
        chapters.resize(900, 700);
        chapters.setRecords(1, records, false);
        benchmark::DoNotOptimize(chapters.grab());
    }
}

}  // namespace

// Benchmarks run in registration order by default, so each baseline stands just ahead of what is
// compared with it.
BENCHMARK(baselineCompactJson)->Unit(benchmark::kMillisecond);
BENCHMARK(ipoCalendarIcs)->Unit(benchmark::kMillisecond);
// Out here the name covers both the exporter and the benchmark; registration expects a function
// taking a State reference, which selects the benchmark.
BENCHMARK(ipoCsv)->Unit(benchmark::kMillisecond);
BENCHMARK(baselineSimplify)->Unit(benchmark::kMillisecond);
BENCHMARK(analysisOfATruncatedMegabyte)->Unit(benchmark::kMillisecond);
BENCHMARK(baselineEmptyGridPaint)->Unit(benchmark::kMillisecond);
BENCHMARK(articleCardViewport)->Unit(benchmark::kMillisecond);
BENCHMARK(baselineEmptyDesk)->Unit(benchmark::kMillisecond);
BENCHMARK(deskWithAllCards)->Unit(benchmark::kMillisecond);
BENCHMARK(baselinePlainTable)->Unit(benchmark::kMillisecond);
BENCHMARK(typedDetailTableAtItsCap)->Unit(benchmark::kMillisecond);

int main(int argc, char** argv)
{
    return runWidgetBenchmarks(argc, argv);
}
