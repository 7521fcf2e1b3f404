// Costs of the IPO calendar's month grid and of the market-discovery page, each against a
// baseline measured the same way in the same run: painting the grid with 40 events a day
// against a bare calendar; the discovery page's load from the released replies to the page
// laid out against the same three reads without a page; one rotation step against moving the
// current row of a plain list; painting the trading-activity table against a plain table of
// the same texts.
//
// Both sides of the load figure wait for their replies by sleeping in the event loop, not by
// polling, and the page's completion is read from its widgets: the assistant's observation
// the loop used to build on every turn is checked once the clock stopped. The page makes the
// same three reads as the baseline (reads_per_load; the activity's own read with limit=1000 is
// made only for the tabs other than A-shares). Under callgrind (--collect-atstart=no) only the
// timed parts are counted, a measure the machine's load leaves alone.
//
// Medians of three runs of a RelWithDebInfo build on the shared 8-core build machine:
//   month grid, 40 events a day    1.37 ms against 1.08 ms          1.3x
//   discovery load to layout       4.8-10.2 ms against 2.7-3.0 ms   1.6-3.4x (load 5.5-7.6)
//                                  instructions per load 43 M against 19 M: 2.3x (56 M, 3.0x,
//                                  before the page read only the eight ranked activity rows
//                                  whole, laid its story list out once instead of twice and
//                                  kept the lead card's ground)
//   one rotation step              0.94 ms against 1.89 ms          0.5x
//   trading-activity table paint   1.00 ms against 0.96 ms          1.05x
// What remains of a load: laying out the 40 word-wrapped story rows (7 M instructions) and
// painting the page three times, once per reply (17 M), besides the replies' JSON.
#include "bench_main.h"

#include "terminal/ipo/ipo_month_grid.h"

#include <QApplication>
#include <QCalendarWidget>
#include <QImage>

namespace {

constexpr QSize gridSize(760, 520);

void prepareCalendar(QCalendarWidget& calendar)
{
    calendar.setFirstDayOfWeek(Qt::Monday);
    calendar.setGridVisible(true);
    calendar.setVerticalHeaderFormat(QCalendarWidget::NoVerticalHeader);
    calendar.setCurrentPage(2026, 5);
    calendar.setSelectedDate(QDate(2026, 5, 14));
    calendar.resize(gridSize);
}

void paintInto(QWidget& widget, QImage& image)
{
    image.fill(Qt::white);
    widget.render(&image);
    benchmark::DoNotOptimize(image.constBits());
}

void baselineBareCalendarPaint(benchmark::State& state)
{
    QCalendarWidget calendar;
    prepareCalendar(calendar);
    QImage image(gridSize, QImage::Format_ARGB32_Premultiplied);
    for (auto _ : state)
        paintInto(calendar, image);
}

void monthGridWith1200Events(benchmark::State& state)
{
    MonthGrid grid;
    prepareCalendar(grid);
    auto days = std::make_shared<MonthGrid::DayNames>();
    for (int day = 1; day <= 30; ++day) {
        QStringList& names = (*days)[QDate(2026, 5, day)];
        for (int i = 0; i < 40; ++i)
            names << QStringLiteral("Company %1-%2 Holdings").arg(day).arg(i);
    }
    grid.setDays(std::move(days));
    QImage image(gridSize, QImage::Format_ARGB32_Premultiplied);
    for (auto _ : state)
        paintInto(grid, image);
}

}  // namespace

BENCHMARK(baselineBareCalendarPaint)->Unit(benchmark::kMicrosecond);
BENCHMARK(monthGridWith1200Events)->Unit(benchmark::kMicrosecond);

#ifdef TOVRA_BENCH_HAS_LOOPBACK
#include "bench_loopback.h"
#include "terminal/overview/terminal_hot.h"

#include <QJsonArray>
#include <QJsonDocument>
#include <QLayout>
#include <QListWidget>
#include <QTableWidget>
#include <QTimer>

namespace {

using Reply = LoopbackServer::Reply;
const QString editionPath = QStringLiteral("/news/api/edition");
const QString frontPath = QStringLiteral("/api/terminal/front-page");

QByteArray compact(const QJsonObject& object)
{
    return QJsonDocument(object).toJson(QJsonDocument::Compact);
}

// An edition as the news service sends it: a lead analysis and 40 stories of the last hours.
QByteArray editionReply(const QString& prefix)
{
    const QDateTime now = QDateTime::currentDateTimeUtc();
    QJsonArray items;
    for (int i = 0; i < 40; ++i) {
        const QString stamp = now.addSecs(-600 * (i + 1)).toString(Qt::ISODate);
        items.append(QJsonObject{
            {"id", QStringLiteral("%1-%2").arg(prefix).arg(i)},
            {"title", QStringLiteral("Chipmakers extend gains as export orders rise for a %1th week").arg(i + 2)},
            {"summary", QStringLiteral("Shipments rose in the week to Friday, customs figures showed, led by memory and logic parts.")},
            {"publisher", "Market Wire"},
            {"kind", i % 3 ? "news" : "analysis"},
            {"published_at", stamp},
            {"importance", 0.3 + (i % 7) * 0.1},
            {"extra", QJsonObject{{"source_published_at", stamp}}}});
    }
    const QJsonObject analysis{{"id", prefix + QStringLiteral("-lead")},
                               {"title", "Why the rally in large caps has further to run"},
                               {"summary", "Earnings revisions keep rising while positioning stays light."},
                               {"publisher", "Research Desk"},
                               {"kind", "analysis"},
                               {"published_at", now.addSecs(-300).toString(Qt::ISODate)},
                               {"extra", QJsonObject{{"source_published_at", now.addSecs(-300).toString(Qt::ISODate)}}}};
    return compact({{"items", items}, {"analysis", analysis}});
}

// The hot front page: three focus quotes and the A-share turnover of two trading days, 600
// rows each.
QByteArray frontPageReply()
{
    QJsonArray focus;
    for (const char* symbol : {"NVDA", "0700.HK", "600519.SH"})
        focus.append(QJsonObject{{"symbol", symbol}, {"name", QStringLiteral("Focus %1").arg(QLatin1String(symbol))},
                                 {"market", "us"}, {"currency", "USD"},
                                 {"quote", QJsonObject{{"price", 131.25}, {"changePct", -1.234}, {"asOf", "2026-12-15T20:00:00Z"}}}});
    QJsonArray rows;
    for (const char* date : {"20261214", "20261215"}) {
        for (int i = 0; i < 600; ++i)
            rows.append(QJsonObject{{"ts_code", QStringLiteral("%1.%2").arg(600000 + i).arg(i % 2 ? "SH" : "SZ")},
                                    {"name", QStringLiteral("样本股份%1").arg(i)},
                                    {"trade_date", date},
                                    {"amount", 2.5e9 - i * 3.1e6},
                                    {"close", 10.5 + i * 0.01},
                                    {"pct_chg", (i % 11) - 5.0}});
    }
    return compact({{"schemaVersion", 1},
                    {"editionId", "ed-20261215"},
                    {"hot", QJsonObject{{"focus", QJsonObject{{"selected", focus}}},
                                        {"activity", QJsonObject{{"stocks", QJsonObject{{"ok", true}, {"source", "Exchange"}, {"data", rows}}}}}}}});
}

// Every reply is held until the timed part releases it; the two edition reads (global and
// the desk's) come first, the front page last.
void serveHeld(ServiceFixture& fx)
{
    Reply edition = Reply::json(200, editionReply(QStringLiteral("s")));
    edition.hold = true;
    Reply front = Reply::json(200, frontPageReply());
    front.hold = true;
    fx.own->on("GET", editionPath, edition);
    fx.own->on("GET", frontPath, front);
}

int heldAfter(ServiceFixture& fx, int held)
{
    spinUntil([&] { return fx.own->heldCount() >= held; });
    return fx.own->heldCount();
}

// Baseline of the load figure: the same three reads through the same client and server,
// released together, until all three callbacks ran.
void baselineThreeHeldReads(benchmark::State& state)
{
    ServiceFixture& fx = services();
    serveHeld(fx);
    // Distinct queries, as the page's: the client merges identical reads in flight.
    QList<QUrlQuery> queries;
    for (const char* tag : {"global", "desk:stocks", "hot"}) {
        QUrlQuery query;
        query.addQueryItem(QStringLiteral("tag"), QLatin1String(tag));
        queries << query;
    }
    for (auto _ : state) {
        state.PauseTiming();
        int answered = 0;
        const auto count = [&answered](const TovraResult&) { ++answered; };
        fx.api->terminalRead(editionPath, queries.at(0), count);
        fx.api->terminalRead(editionPath, queries.at(1), count);
        fx.api->terminalRead(frontPath, queries.at(2), count);
        heldAfter(fx, 3);
        state.ResumeTiming();
        countInstructions();
        fx.own->releaseAll();
        waitUntil([&] { return answered == 3; });
        countInstructions();
    }
}

// Whether the page says, as the assistant reads it, that every feed was answered.
bool pageComplete(TerminalHot& page)
{
    const QJsonObject seen = page.action(QStringLiteral("read_hot_native"), QJsonObject{{"key", "hot-page:observe"}});
    return seen.value(QStringLiteral("refreshAvailable")).toBool() && seen.value(QStringLiteral("activityAvailable")).toBool()
           && page.findChild<QListWidget*>()->count() > 0;
}

// What the timed loop waits on: every part the three replies build shown, read from the
// widgets, so that the waiting adds no work of its own to the figure (the assistant's
// observation is built once the clock stopped).
struct PageShown {
    const QListWidget* stories;
    const QTableWidget* turnover;
    const QWidget* lead;
    explicit PageShown(const TerminalHot& page)
        : stories(page.findChild<QListWidget*>()),
          turnover(page.findChild<QTableWidget*>(QStringLiteral("hotTurnover"))),
          lead(page.findChild<QWidget*>(QStringLiteral("hotLeadStory")))
    {
    }
    bool operator()() const
    {
        return stories->count() > 0 && turnover->rowCount() > 0 && !lead->property("articleId").toString().isEmpty();
    }
};

// The page with all three feeds answered, shown tall enough that the story list is on screen.
struct LoadedPage {
    TerminalHot page;
    explicit LoadedPage(ServiceFixture& fx) : page(fx.api.get())
    {
        // The offscreen platform turns the interface effects off, which reads as reduced
        // motion and would start the rotation paused.
        QApplication::setEffectEnabled(Qt::UI_General, true);
        page.resize(1400, 1600);
        page.show();
        page.load(QStringLiteral("cn"), QStringLiteral("acct"));
        while (fx.own->heldCount() > 0 || !pageComplete(page)) {
            fx.own->releaseAll();
            QCoreApplication::processEvents(QEventLoop::WaitForMoreEvents, 5);
        }
        QCoreApplication::processEvents();
    }
};

// From the release of the three replies to the page laid out: every story list, the lead
// card, the focus tiles and the ranked turnover table built.
void discoveryLoadToLayout(benchmark::State& state)
{
    ServiceFixture& fx = services();
    serveHeld(fx);
    LoadedPage loaded(fx);
    TerminalHot& page = loaded.page;
    const PageShown shown(page);
    const int readsBefore = fx.own->requests().size();
    for (auto _ : state) {
        state.PauseTiming();
        page.reset();
        page.load(QStringLiteral("cn"), QStringLiteral("acct"));
        heldAfter(fx, 3);
        state.ResumeTiming();
        countInstructions();
        fx.own->releaseAll();
        waitUntil(shown);
        page.layout()->activate();
        QCoreApplication::sendPostedEvents(nullptr, QEvent::LayoutRequest);
        countInstructions();
        state.PauseTiming();
        if (!pageComplete(page))
            state.SkipWithError("the page did not take all three replies");
        state.ResumeTiming();
    }
    // The page reads what the baseline reads and nothing more.
    state.counters["reads_per_load"] = double(fx.own->requests().size() - readsBefore) / double(state.iterations());
}

// Baseline of the rotation figure: a shown plain list of the same rows moving its current row
// and repainting.
void baselineListRowStep(benchmark::State& state)
{
    ServiceFixture& fx = services();
    serveHeld(fx);
    LoadedPage loaded(fx);
    const QListWidget* stories = loaded.page.findChild<QListWidget*>();
    QListWidget list;
    list.setWordWrap(true);
    list.resize(stories->size());
    for (int i = 0; i < stories->count(); ++i)
        list.addItem(stories->item(i)->text());
    list.show();
    QCoreApplication::processEvents();
    for (auto _ : state) {
        list.setCurrentRow((list.currentRow() + 1) % list.count());
        QCoreApplication::processEvents();
    }
}

// One tick of the story rotation: only the highlighted row moves, then the page repaints.
void discoveryRotationStep(benchmark::State& state)
{
    ServiceFixture& fx = services();
    serveHeld(fx);
    LoadedPage loaded(fx);
    QTimer* rotation = nullptr;
    for (QTimer* timer : loaded.page.findChildren<QTimer*>()) {
        if (timer->interval() == 6000)
            rotation = timer;
    }
    const QListWidget* stories = loaded.page.findChild<QListWidget*>();
    if (stories->visibleRegion().isEmpty())
        state.SkipWithError("the story list is not on screen");
    int moved = 0;
    for (auto _ : state) {
        const int before = stories->currentRow();
        QMetaObject::invokeMethod(rotation, "timeout");
        QCoreApplication::processEvents();
        moved += stories->currentRow() != before;
    }
    if (moved != state.iterations())
        state.SkipWithError("the rotation did not move on every tick");
}

void paintTable(QTableWidget* table, QImage& image)
{
    image.fill(Qt::white);
    table->render(&image);
    benchmark::DoNotOptimize(image.constBits());
}

// Baseline of the activity figure: a plain table of the same size and texts.
void baselinePlainActivityTable(benchmark::State& state)
{
    ServiceFixture& fx = services();
    serveHeld(fx);
    LoadedPage loaded(fx);
    const QTableWidget* turnover = loaded.page.findChild<QTableWidget*>(QStringLiteral("hotTurnover"));
    QTableWidget table(turnover->rowCount(), turnover->columnCount());
    table.resize(turnover->size());
    for (int r = 0; r < turnover->rowCount(); ++r) {
        for (int c = 0; c < turnover->columnCount(); ++c)
            table.setItem(r, c, new QTableWidgetItem(turnover->item(r, c)->text()));
    }
    QImage image(table.size(), QImage::Format_ARGB32_Premultiplied);
    for (auto _ : state)
        paintTable(&table, image);
}

// The full trading-activity table: eight ranked rows, their turnover bars and coloured
// changes.
void discoveryActivityPaint(benchmark::State& state)
{
    ServiceFixture& fx = services();
    serveHeld(fx);
    LoadedPage loaded(fx);
    QTableWidget* turnover = loaded.page.findChild<QTableWidget*>(QStringLiteral("hotTurnover"));
    if (turnover->rowCount() != 8)
        state.SkipWithError("the activity table is not full");
    QImage image(turnover->size(), QImage::Format_ARGB32_Premultiplied);
    for (auto _ : state)
        paintTable(turnover, image);
}

}  // namespace

BENCHMARK(baselineThreeHeldReads)->Unit(benchmark::kMillisecond);
BENCHMARK(discoveryLoadToLayout)->Unit(benchmark::kMillisecond);
BENCHMARK(baselineListRowStep)->Unit(benchmark::kMicrosecond);
BENCHMARK(discoveryRotationStep)->Unit(benchmark::kMicrosecond);
BENCHMARK(baselinePlainActivityTable)->Unit(benchmark::kMicrosecond);
BENCHMARK(discoveryActivityPaint)->Unit(benchmark::kMicrosecond);
#endif

int main(int argc, char** argv)
{
    return runWidgetBenchmarks(argc, argv);
}
