// Cost of appending page 40 of the news feed: the page merged behind the 1950 shown items, the
// whole array of 2000 handed to the record display again and the card grid laid out. Beside it,
// the same steps for the first page of 50, and a plain icon-mode list of the same 2000 titles.
// Measured on a RelWithDebInfo build, 8 shared cores at load 8 (CPU time): page 40 took 0.85x the
// plain list and 4.5x the first page; before shown rows kept their cards it took 8x the plain list.
#include "bench_main.h"

#include "terminal/news/terminal_article_grid.h"
#include "terminal/news/terminal_news_feed.h"
#include "terminal/workspace/terminal_workspace.h"

#include <QApplication>
#include <QElapsedTimer>
#include <QJsonArray>
#include <QJsonObject>
#include <QListView>
#include <QStandardItemModel>

#ifdef TOVRA_BENCH_HAS_LOOPBACK
#include "support/service_fixture.h"

namespace {

constexpr int pageSize = 50;

QJsonObject feedItem(int i)
{
    const bool analysis = i % 4 == 0;
    const QString summary = analysis
        ? QStringLiteral("{\"facts\":[\"Output rose 4.2% in May from a year earlier.\",\"Orders held up in Asia.\"],"
                         "\"judgments\":[\"Demand looks steadier than guided.\"],\"limitations\":[\"One month of data")
        : QStringLiteral("Output rose sharply in May, the bureau said, as demand for chips held up across Asia.");
    return QJsonObject{
        {"id", QStringLiteral("n%1").arg(i)},
        {"title", QStringLiteral("Chip output rises for the %1th month as orders from data centres hold up").arg(i % 30 + 2)},
        {"publisher", i % 3 ? "Wire" : "Exchange notice"},
        {"kind", analysis ? "analysis" : "news"},
        {"summary", summary},
        {"published_at", "2026-05-06T02:30:00Z"},
        {"sources", QJsonArray{QJsonObject{{"url", "https://wire.example/a"}, {"title", "Wire"}}}},
        {"extra", QJsonObject{{"tag_labels", QJsonObject{{"en", QJsonArray{"Semiconductors"}}}},
                              {"source_published_at", "2026-05-06T01:55:00Z"}}},
    };
}

QJsonArray feedItems(int from, int count)
{
    QJsonArray items;
    for (int i = from; i < from + count; ++i)
        items.append(feedItem(i));
    return items;
}

// A shown workspace on the news tool, its first read answered by the loopback service.
struct NewsWorkspace {
    ServiceFixture service;
    std::unique_ptr<TerminalWorkspace> workspace;
    TerminalArticleGrid* grid = nullptr;

    NewsWorkspace()
    {
        service.start();
        service.own->on("GET", "/news/api/edition", LoopbackServer::Reply::json(200, "{\"items\":[]}"));
        workspace = std::make_unique<TerminalWorkspace>(service.api.get());
        workspace->resize(1400, 900);
        workspace->show();
        workspace->setLanguage(QStringLiteral("en"));
        workspace->tool(QStringLiteral("news"));
        QElapsedTimer clock;
        clock.start();
        while (service.own->count("GET", QStringLiteral("/news/api/edition")) == 0 && clock.elapsed() < 10000)
            QCoreApplication::processEvents(QEventLoop::AllEvents, 5);
        for (int i = 0; i < 20; ++i)
            QCoreApplication::processEvents(QEventLoop::AllEvents, 5);
        grid = workspace->findChild<TerminalArticleGrid*>(QStringLiteral("terminalArticleGrid"));
    }
};

// Shows `shown` items, then times one more page arriving behind them.
void appendPage(benchmark::State& state, int shownPages)
{
    NewsWorkspace news;
    const QJsonArray shown = feedItems(0, shownPages * pageSize);
    const QJsonArray page = feedItems(shownPages * pageSize, pageSize);
    for (auto _ : state) {
        state.PauseTiming();
        news.workspace->showRecords(shown, QString());
        news.grid->doItemsLayout();
        state.ResumeTiming();
        const QJsonArray merged = mergeFeedPage(news.workspace->shownRecords(), page, false);
        news.workspace->showRecords(merged, QStringLiteral("Source: Tovra news"));
        news.grid->doItemsLayout();
    }
    if (news.workspace->shownRecords().size() != (shownPages + 1) * pageSize)
        state.SkipWithError("the page was not merged");
}

void firstFeedPage(benchmark::State& state)
{
    appendPage(state, 0);
}

void appendFeedPage40(benchmark::State& state)
{
    appendPage(state, 39);
}

void baselinePlainIconList(benchmark::State& state)
{
    QListView view;
    view.setViewMode(QListView::IconMode);
    view.setWrapping(true);
    view.setUniformItemSizes(true);
    view.setGridSize(QSize(462, 277));
    view.resize(1400, 900);
    view.show();
    QStandardItemModel model;
    view.setModel(&model);
    const QJsonArray items = feedItems(0, 40 * pageSize);
    for (auto _ : state) {
        model.clear();
        for (const QJsonValue& item : items)
            model.appendRow(new QStandardItem(item.toObject().value(QStringLiteral("title")).toString()));
        view.doItemsLayout();
    }
}

}  // namespace

BENCHMARK(baselinePlainIconList)->Unit(benchmark::kMillisecond);
BENCHMARK(firstFeedPage)->Unit(benchmark::kMillisecond);
BENCHMARK(appendFeedPage40)->Unit(benchmark::kMillisecond);
#endif

int main(int argc, char** argv)
{
    return runWidgetBenchmarks(argc, argv);
}
