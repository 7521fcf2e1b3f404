// Filling the global markets table and the news list, and one scroll step down the markets
// table with the quotes it asks, each against a baseline measured the same way in the same run
// (a plain table or list of the same texts).
// Measured on a RelWithDebInfo build, 8 shared cores at load 9-11 (CPU time, median of 3): a scroll
// step asking 3 quotes took 0.9x the plain step over 300 rows and 1.15x over 10 000; with the three
// replies shown 1.9x and 2.2x. Before replies found their rows through an index, the step with
// replies over 10 000 rows took 14x. Filling 10 000 rows took 2.1x the plain table.
#include "bench_main.h"

#include "quote/market_table_page.h"
#include "quote/mini_quotes.h"
#include "quote/news_list_page.h"
#include "service/tovra_api.h"

#include <QApplication>
#include <QHeaderView>
#include <QListWidget>
#include <QTableWidget>

namespace {

QList<Instrument> universe(int count)
{
    QList<Instrument> list;
    for (int i = 0; i < count; ++i)
        list.append({QStringLiteral("S%1").arg(i), QStringLiteral("Company %1").arg(i), QStringLiteral("stock"),
                     QStringLiteral("USD"), QStringLiteral("US")});
    return list;
}

void baselinePlainTable(benchmark::State& state)
{
    const QList<Instrument> list = universe(int(state.range(0)));
    QTableWidget table(0, 7);
    for (auto _ : state) {
        table.setRowCount(0);
        for (const Instrument& entry : list) {
            const int row = table.rowCount();
            table.insertRow(row);
            int column = 0;
            for (const QString& text : {entry.symbol, entry.name, entry.market, QStringLiteral("—"), QStringLiteral("—"),
                                        entry.currency, QStringLiteral("—")})
                table.setItem(row, column++, new QTableWidgetItem(text));
        }
    }
}

// The window's side of a markets page over a fixed instrument list, as a guest.
MarketTablePage::Hooks marketHooks(const QList<Instrument>& list)
{
    static const QList<Instrument> none;
    static const QJsonObject empty;
    MarketTablePage::Hooks hooks;
    hooks.instruments = [&list]() -> const QList<Instrument>& { return list; };
    hooks.localWatch = []() -> const QList<Instrument>& { return none; };
    hooks.personal = []() -> const QJsonObject& { return empty; };
    hooks.personalLoaded = [] { return false; };
    hooks.accountId = [] { return QString(); };
    hooks.tr3 = [](QString cn, QString, QString) { return cn; };
    return hooks;
}

void populateMarkets(benchmark::State& state)
{
    TovraApi api;
    MiniQuotes quotes(&api);
    const QList<Instrument> list = universe(int(state.range(0)));
    // Hidden, so no quote is asked: this times the table alone.
    MarketTablePage page(false, &quotes, marketHooks(list));
    for (auto _ : state)
        page.populate();
}

void baselinePlainList(benchmark::State& state)
{
    QListWidget list;
    for (auto _ : state) {
        list.clear();
        for (int i = 0; i < state.range(0); ++i)
            list.addItem(QStringLiteral("Headline %1\nWire   ·   2026-05-06").arg(i));
    }
}

void populateNews(benchmark::State& state)
{
    TovraApi api;
    NewsListPage page(&api);
    for (int i = 0; i < state.range(0); ++i)
        page.showArticle(QJsonObject{{"title", QStringLiteral("Headline %1").arg(i)},
                                     {"publisher", "Wire"},
                                     {"published_at", "2026-05-06T02:30:00Z"},
                                     {"summary", "Output rose sharply in May."},
                                     {"source_url", "https://wire.example/story"}});
    for (auto _ : state)
        page.populateNews();
}

}  // namespace

BENCHMARK(baselinePlainTable)->Arg(10000)->Unit(benchmark::kMillisecond);
BENCHMARK(populateMarkets)->Arg(10000)->Unit(benchmark::kMillisecond);
BENCHMARK(baselinePlainList)->Arg(35)->Arg(1000)->Unit(benchmark::kMillisecond);
BENCHMARK(populateNews)->Arg(35)->Arg(1000)->Unit(benchmark::kMillisecond);

#ifdef TOVRA_BENCH_HAS_LOOPBACK
#include "bench_loopback.h"
#include "support/quote_replies.h"

#include <QScrollBar>

namespace {

// One wheel notch (three rows) down the table; at the bottom the view starts again from the
// top, outside the timing, through `restart`.
void stepDown(benchmark::State& state, QScrollBar* bar, const std::function<void()>& restart)
{
    if (bar->value() + 3 > bar->maximum()) {
        state.PauseTiming();
        bar->setValue(0);
        restart();
        state.ResumeTiming();
    }
    bar->setValue(bar->value() + 3);
}

// Baseline: the same step over a plain table of the same texts and size, repainted.
void baselinePlainScrollStep(benchmark::State& state)
{
    const QList<Instrument> list = universe(int(state.range(0)));
    QTableWidget table(0, 7);
    table.verticalHeader()->hide();
    table.verticalHeader()->setDefaultSectionSize(43);
    table.horizontalHeader()->setSectionResizeMode(QHeaderView::Stretch);
    table.setRowCount(int(list.size()));
    for (int row = 0; row < list.size(); ++row) {
        const Instrument& entry = list.at(row);
        int column = 0;
        for (const QString& text : {entry.symbol, entry.name, entry.market, QStringLiteral("—"), QStringLiteral("—"),
                                    entry.currency, QStringLiteral("—")})
            table.setItem(row, column++, new QTableWidgetItem(text));
    }
    table.resize(1200, 800);
    table.show();
    QCoreApplication::processEvents();
    for (auto _ : state) {
        stepDown(state, table.verticalScrollBar(), [] { QCoreApplication::processEvents(); });
        table.viewport()->repaint();
    }
}

// The markets page as a guest over the loopback outside service. A step brings three rows
// nobody asked yet into view (as scrolling does within five minutes), so it asks their month
// series; `withReplies` also waits for them and shows them.
void scrollStep(benchmark::State& state, bool withReplies)
{
    ServiceFixture& fx = services();
    const QList<Instrument> list = universe(int(state.range(0)));
    const QDate today = QDateTime::currentDateTimeUtc().date();
    for (const Instrument& entry : list) {
        const QString symbol = providerSymbol(entry.symbol);
        fx.provider->on("GET", QStringLiteral("/v8/finance/chart/") + symbol,
                        LoopbackServer::Reply::json(200, quote_replies::chartReply(symbol, 22, today)));
    }
    MiniQuotes quotes(fx.api.get());
    MarketTablePage page(false, &quotes, marketHooks(list));
    page.resize(1200, 860);
    page.show();
    page.populate();
    QScrollBar* bar = page.table()->verticalScrollBar();
    const auto settle = [&quotes] {
        spinUntil([&quotes] { return quotes.inFlight() == 0; });
        QCoreApplication::processEvents();
    };
    const auto restart = [&quotes, &settle] {
        quotes.clear();
        settle();
    };
    restart();
    qint64 asked = 0;
    for (auto _ : state) {
        stepDown(state, bar, restart);
        asked += quotes.inFlight();
        if (withReplies)
            settle();
        page.table()->viewport()->repaint();
        if (!withReplies) {
            state.PauseTiming();
            settle();
            state.ResumeTiming();
        }
    }
    state.counters["asked"] = benchmark::Counter(double(asked), benchmark::Counter::kAvgIterations);
}

void marketsScrollStep(benchmark::State& state)
{
    scrollStep(state, false);
}

void marketsScrollStepWithReplies(benchmark::State& state)
{
    scrollStep(state, true);
}

}  // namespace

BENCHMARK(baselinePlainScrollStep)->Arg(300)->Arg(10000)->Unit(benchmark::kMicrosecond);
BENCHMARK(marketsScrollStep)->Arg(300)->Arg(10000)->Unit(benchmark::kMicrosecond);
BENCHMARK(marketsScrollStepWithReplies)->Arg(300)->Arg(10000)->Unit(benchmark::kMicrosecond);
#endif

int main(int argc, char** argv)
{
    return runWidgetBenchmarks(argc, argv);
}
