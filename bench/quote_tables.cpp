// Filling the global markets table and the news list, each against a baseline measured the same
// way in the same run (a plain table or list of the same texts).
#include "bench_main.h"

#include "quote/market_table_page.h"
#include "quote/mini_quotes.h"
#include "quote/news_list_page.h"
#include "service/tovra_api.h"

#include <QApplication>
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

void populateMarkets(benchmark::State& state)
{
    TovraApi api;
    MiniQuotes quotes(&api);
    const QList<Instrument> list = universe(int(state.range(0)));
    const QList<Instrument> none;
    const QJsonObject empty;
    MarketTablePage::Hooks hooks;
    hooks.instruments = [&list]() -> const QList<Instrument>& { return list; };
    hooks.localWatch = [&none]() -> const QList<Instrument>& { return none; };
    hooks.personal = [&empty]() -> const QJsonObject& { return empty; };
    hooks.personalLoaded = [] { return false; };
    hooks.accountId = [] { return QString(); };
    hooks.tr3 = [](QString cn, QString, QString) { return cn; };
    // Hidden, so no quote is asked: this times the table alone.
    MarketTablePage page(false, &quotes, hooks);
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

int main(int argc, char** argv)
{
    BenchEnvironment environment;
    QApplication app(argc, argv);
    return runBenchmarks(argc, argv);
}
