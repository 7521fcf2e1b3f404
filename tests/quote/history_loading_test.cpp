/*
 * Drives price history loads against two scripted local servers, the own service and the outside
 * provider, and checks which one is asked, whose series is shown and what is kept. A context made
 * from instrument, range, dates and sign-in decides the read plan; the load then reports through
 * the hooks of Page, which record series and status lines. A head start separates the own read
 * from the outside one, and a test either sets its length or ends it by hand. Each load raises the
 * page's generation, so a second load makes the first one stale.
 */
#include "quote_fixtures.h"

#include "support/test_registry.h"

#include "quote/history_loading.h"
#include "market/market_model.h"
#include "support/quote_replies.h"
#include "support/loopback_server.h"
#include "support/service_fixture.h"

#include <QCryptographicHash>
#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QJsonDocument>
#include <QNetworkReply>
#include <QTemporaryDir>
#include <QTest>

#include <algorithm>
#include <functional>
#include <memory>

namespace {

const Instrument nasdaqApple{QStringLiteral("AAPL"), QStringLiteral("苹果 Apple"), QStringLiteral("stock"), QStringLiteral("USD"),
                             QStringLiteral("NASDAQ")};
const Instrument nasdaqMicrosoft{QStringLiteral("MSFT"), QStringLiteral("微软 Microsoft"), QStringLiteral("stock"),
                                 QStringLiteral("USD"), QStringLiteral("NASDAQ")};
const Instrument tencent{QStringLiteral("00700.HK"), QStringLiteral("腾讯控股"), QStringLiteral("stock"), QStringLiteral("HKD"),
                         QStringLiteral("HKEX")};
const Instrument moutai{QStringLiteral("600519.SH"), QStringLiteral("贵州茅台"), QStringLiteral("stock"), QStringLiteral("CNY"),
                        QStringLiteral("SSE")};

const QString historyPath = QStringLiteral("/api/terminal/history");

// Path at which the outside provider is asked for one symbol; the tests script replies and count
// requests by it.
QString chartPath(const QString& symbol)
{
    return QStringLiteral("/v8/finance/chart/") + symbol;
}

}  // namespace

Q_DECLARE_METATYPE(Instrument)

class HistoryLoadingTest : public QObject {
    Q_OBJECT

    // What loads did to a page, and the generation that makes older loads stale.
    struct Page {
        QList<Prices> shown;
        QStringList statuses;
        int generation = 0;

        // Makes the hooks for one load and makes all earlier ones stale. The number is captured by
        // value: the first load holds 1, the second raises `generation` to 2, and from then on the
        // first load's `current` compares 2 with 1 and returns false.
        HistoryLoadHooks hooks(const QString& language)
        {
            const int mine = ++generation;
            HistoryLoadHooks made;
            made.current = [this, mine] { return generation == mine; };
            // Empty series are recorded too. A load clears the chart with one before its result
            // arrives, so counts of `shown` include it.
            made.display = [this](Prices series) { shown.append(std::move(series)); };
            // The status comes as a function of the language, so the text is fixed here with the
            // language this load was made for.
            made.status = [this, language](const HistoryStatusText& text) { statuses.append(text(language)); };
            return made;
        }
        // The last series shown that has candles; empty when none.
        Prices last() const
        {
            for (qsizetype i = shown.size() - 1; i >= 0; --i) {
                if (!shown.at(i).isEmpty())
                    return shown.at(i);
            }
            return {};
        }
    };

    ServiceFixture fx;
    // Lifetime of the loads: once this object is destroyed, nothing that a load still has pending
    // may run.
    std::unique_ptr<QObject> owner;
    std::unique_ptr<RecentCharts> cache;
    // Directory of the offline copies, new for each test, so no test finds a file that another one
    // stored.
    std::unique_ptr<QTemporaryDir> offline;
    Page page;
    HistoryTiming timing;
    // Milliseconds that stand in for the clock and move only when a test adds to them. init leaves
    // the value as it is, so tests work with differences and not with a fixed time.
    qint64 now = 1'750'000'000'000;

    // Uses the real current date, unlike the load's clock, so expectations about "today" must be
    // worked out at run time. `from` and `to` stay invalid except for the custom range.
    HistoryLoadContext context(const Instrument& instrument, const QString& range, bool signedIn,
                               QDate from = {}, QDate to = {}, const QString& language = QStringLiteral("cn"))
    {
        return historyLoadContext(instrument, range, from, to, signedIn, language, QDateTime::currentDateTime(),
                                  offline->path());
    }

    // Calling `page.hooks` here is what makes each load the newest one; a test that loads twice
    // needs no further step to outdate the first.
    void load(const HistoryLoadContext& loadContext, bool useCache = false)
    {
        loadPriceHistory(fx.api.get(), owner.get(), cache.get(), loadContext, useCache, timing, page.hooks(loadContext.language));
    }

    // Lets replies and timers that are due still arrive.
    static void settle(int ms = 250) { QTest::qWait(ms); }

    // The head start of the load made next ends only when the test calls `headStartEnds`.
    std::function<void()> headStartEnds;
    // Replaces the timer by storing its callback. Call this before `load`, and check that
    // `headStartEnds` is set before calling it, since calling an empty std::function throws.
    void endHeadStartByHand()
    {
        timing.headStart = [this](QObject*, std::function<void()> ended) { headStartEnds = std::move(ended); };
    }

    // The client has no reply of the outside service still on its way.
    bool outsideAnswered() const
    {
        // QNetworkAccessManager is the parent of its replies, so they can be found as its
        // children. The host name tells the two services apart: only the outside one is reached as
        // localhost. A request count on the server shows that the question arrived, whereas this
        // shows that the answer is back at the client.
        const QList<QNetworkReply*> replies = TovraApiTestAccess::network(*fx.api)->findChildren<QNetworkReply*>();
        return std::none_of(replies.cbegin(), replies.cend(), [](const QNetworkReply* reply) {
            return reply->isRunning() && reply->url().host() == QLatin1String("localhost");
        });
    }

private slots:
    void init()
    {
        QVERIFY(fx.start());
        owner = std::make_unique<QObject>();
        cache = std::make_unique<RecentCharts>(recentChartCapacity);
        offline = std::make_unique<QTemporaryDir>();
        // Assigned in place, so its address stays the same and its generation starts at 0 again. A
        // load left over from an earlier test could then pass for current; destroying the owner in
        // cleanup prevents that.
        page = Page();
        timing = HistoryTiming();
        timing.clock = [this] { return now; };
        headStartEnds = {};
    }

    void cleanup()
    {
        // The owner goes first: loads received a raw pointer to the cache and must be ended before
        // it is destroyed.
        owner.reset();
        cache.reset();
    }

    // The fallback is expected to be armed only for the signed-in US rows beyond 1d. The year
    // check is expected in one row alone, the signed-in US stock over 1y; the same stock read by a
    // guest has neither.
    void contextDerivesTheFallbackAndTheYearCheck_data()
    {
        QTest::addColumn<Instrument>("instrument");
        QTest::addColumn<QString>("range");
        QTest::addColumn<bool>("signedIn");
        QTest::addColumn<QString>("expectedType");
        QTest::addColumn<bool>("armed");
        QTest::addColumn<bool>("yearCheck");
        QTest::addColumn<QString>("serviceAsset");
        // A fund must be verified as "ETF" where a stock is verified as "EQUITY", though both go
        // to the service as us-stock.
        const Instrument spy{QStringLiteral("SPY"), QStringLiteral("SPDR"), QStringLiteral("fund"), QStringLiteral("USD"),
                             QStringLiteral("NYSE ARCA")};
        QTest::newRow("US stock, 1y") << nasdaqApple << "1y" << true << "EQUITY" << true << true << "us-stock";
        QTest::newRow("US stock, guest") << nasdaqApple << "1y" << false << "EQUITY" << false << false << "us-stock";
        QTest::newRow("US stock, 1d") << nasdaqApple << "1d" << true << "EQUITY" << false << false << "us-stock";
        QTest::newRow("US fund, 6mo") << spy << "6mo" << true << "ETF" << true << false << "us-stock";
        // With no expected type there is nothing to verify an outside series against, and the
        // fallback stays off even when signed in.
        QTest::newRow("Hong Kong stock") << tencent << "6mo" << true << "" << false << false << "hk-stock";
    }

    void contextDerivesTheFallbackAndTheYearCheck()
    {
        QFETCH(Instrument, instrument);
        QFETCH(QString, range);
        QFETCH(bool, signedIn);
        QFETCH(QString, expectedType);
        QFETCH(bool, armed);
        QFETCH(bool, yearCheck);
        QFETCH(QString, serviceAsset);
        const HistoryLoadContext made = context(instrument, range, signedIn);
        QCOMPARE(made.expectedType, expectedType);
        QCOMPARE(made.fallbackArmed, armed);
        QCOMPARE(made.yearCheck, yearCheck);
        QCOMPARE(made.serviceAsset, serviceAsset);
    }

    // Checks the plan alone, without any request. Signed-in contexts lead to the own service or a
    // refusal, guests to the outside provider, and the range picks the endpoint and its
    // parameters.
    void readPlans()
    {
        const QDate today = QDate::currentDate();
        // The US plan below ends on the UTC date and the Hong Kong plan on the local date. The two
        // differ for part of the day wherever the local zone is not UTC, so each expectation needs
        // its own date.
        const QDate utcToday = QDateTime::currentDateTimeUtc().date();

        HistoryReadPlan plan = historyReadPlan(context(tencent, QStringLiteral("6mo"), true));
        QCOMPARE(plan.kind, HistoryReadPlan::Daily);
        QCOMPARE(plan.days, 184);
        QCOMPARE(plan.symbol, QStringLiteral("00700.HK"));
        QCOMPARE(plan.asset, QStringLiteral("hk-stock"));

        plan = historyReadPlan(context(nasdaqApple, QStringLiteral("1y"), true));
        QCOMPARE(plan.kind, HistoryReadPlan::Terminal);
        QCOMPARE(plan.path, historyPath);
        QCOMPARE(plan.query.toString(QUrl::FullyDecoded),
                 QStringLiteral("symbol=AAPL&asset=us-stock&end=%1&all=1").arg(utcToday.toString(QStringLiteral("yyyyMMdd"))));

        plan = historyReadPlan(context(tencent, QStringLiteral("max"), true));
        QCOMPARE(plan.query.toString(QUrl::FullyDecoded),
                 QStringLiteral("symbol=00700.HK&asset=hk-stock&end=%1&all=1").arg(today.toString(QStringLiteral("yyyyMMdd"))));

        // A custom range sends both ends and a row limit, where 1y and max send only the end
        // together with all=1.
        plan = historyReadPlan(context(tencent, QStringLiteral("custom"), true, QDate(2024, 1, 2), QDate(2024, 3, 4)));
        QCOMPARE(plan.query.toString(QUrl::FullyDecoded),
                 QStringLiteral("symbol=00700.HK&asset=hk-stock&end=20240304&start=20240102&limit=6000"));

        // The short range of a Shanghai stock is read as minute rows from the market endpoint, not
        // from the history endpoint.
        plan = historyReadPlan(context(moutai, QStringLiteral("5d"), true));
        QCOMPARE(plan.kind, HistoryReadPlan::Terminal);
        QCOMPARE(plan.path, QStringLiteral("/api/terminal/market"));
        QCOMPARE(plan.query.toString(QUrl::FullyDecoded),
                 QStringLiteral("domain=Stocks&dataset=rt_min&ts_code=600519.SH&freq=1MIN&limit=1000"));

        // The same range that a guest may read outside is refused to a member here, and the
        // refusal is already worded in the context's language.
        plan = historyReadPlan(context(nasdaqApple, QStringLiteral("1d"), true, {}, {}, QStringLiteral("en")));
        QCOMPARE(plan.kind, HistoryReadPlan::Refused);
        QCOMPARE(plan.message, QStringLiteral("Tovra does not provide intraday history for this market."));

        // The outside provider gets another spelling of the symbol: 00700.HK loses one leading
        // zero and becomes 0700.HK. Twenty years are asked for as two dates, while 5d further down
        // travels as a range name.
        plan = historyReadPlan(context(tencent, QStringLiteral("20y"), false));
        QCOMPARE(plan.kind, HistoryReadPlan::OutsideBetween);
        QCOMPARE(plan.symbol, QStringLiteral("0700.HK"));
        QCOMPARE(plan.from, today.addYears(-20));
        QCOMPARE(plan.to, today);

        plan = historyReadPlan(context(nasdaqApple, QStringLiteral("5d"), false));
        QCOMPARE(plan.kind, HistoryReadPlan::Outside);
        QCOMPARE(plan.range, QStringLiteral("5d"));
    }

    // Two custom ranges that differ by one day in their end must not share a recent series or an
    // offline file.
    void keysAndFileNamesDifferPerCustomRange()
    {
        const HistoryLoadContext a = context(nasdaqApple, QStringLiteral("custom"), false, QDate(2024, 1, 2), QDate(2024, 3, 4));
        const HistoryLoadContext b = context(nasdaqApple, QStringLiteral("custom"), false, QDate(2024, 1, 2), QDate(2024, 3, 5));
        // The last part joins both dates without a separator, 2024-01-02 and 2024-03-04. For a
        // named range it is empty, but the bar before it stays.
        QCOMPARE(a.recentKey, QStringLiteral("us-stock|AAPL|NASDAQ|custom|2024-01-022024-03-04"));
        QCOMPARE(context(nasdaqApple, QStringLiteral("1y"), false).recentKey, QStringLiteral("us-stock|AAPL|NASDAQ|1y|"));
        QVERIFY(a.recentKey != b.recentKey);
        QVERIFY(a.offlinePath != b.offlinePath);
        // The file name hashes symbol, range and dates. Its input differs from the recent key: it
        // has no asset or market, and no bar between range and dates.
        const QByteArray digest = QCryptographicHash::hash("AAPL|custom2024-01-022024-03-04", QCryptographicHash::Sha256).toHex();
        QCOMPARE(a.offlinePath, offline->path() + u'/' + QString::fromLatin1(digest) + QStringLiteral(".json"));
    }

    // The own reply fails fast: the outside read starts at once, long before the head start
    // would have run out, and its verified series is shown with the unavailable note.
    void failedOwnReplyStartsTheFallbackAtOnce()
    {
        // Comes back in the source line as 2024-05-31 20:00 UTC, which shows that the note takes
        // its time from the reply and not from the clock.
        const qint64 marketTime = QDateTime(QDate(2024, 5, 31), QTime(20, 0), QTimeZone::utc()).toSecsSinceEpoch();
        quote_replies::ChartShape shape;
        shape.marketTime = marketTime;
        fx.own->on("GET", historyPath, Reply{500, {}, R"({"error":"unavailable"})", 100});
        fx.provider->on("GET", chartPath("AAPL"), Reply::json(200, quote_replies::chartReply("AAPL", 120, QDate(2024, 5, 31), shape)));
        // A head start no test run reaches: an outside read at all means it did not wait.
        timing.fallbackDelayMs = 600000;

        QElapsedTimer clock;
        clock.start();
        load(context(nasdaqApple, QStringLiteral("6mo"), true));
        // QTRY_COMPARE gives up after five seconds, far below the ten minutes of head start, so
        // only the failed own reply can have started this read.
        QTRY_COMPARE(fx.provider->count("GET", chartPath("AAPL")), 1);
        QVERIFY2(clock.elapsed() < timing.fallbackDelayMs, "the outside read waited for the head start");
        QTRY_VERIFY(!page.last().isEmpty());

        // `value` returns an empty string when the line is missing, so a short list fails the
        // comparison instead of stopping the run.
        QCOMPARE(page.statuses.value(0), QStringLiteral("正在读取 Tovra 行情…"));
        QCOMPARE(page.statuses.value(1), QStringLiteral("Tovra 日线暂不可用 · Yahoo Finance…"));
        QCOMPARE(page.last().source, QStringLiteral("Yahoo Finance · Tovra 日线暂不可用 · 2024-05-31 20:00 UTC"));
        QCOMPARE(page.last().candles.size(), 120);
        // A verified outside series is kept as a recent one just like an own series.
        QCOMPARE(cache->size(), 1);
    }

    // The head start runs out after the own reply came: a refusal of the session is never
    // replaced, nor is a usable series.
    void unauthorisedOwnReplyIsNeverReplaced()
    {
        fx.own->on("GET", historyPath, Reply::json(401, R"({"error":"SESSION_EXPIRED","message":"请重新登录。"})"));
        fx.provider->on("GET", chartPath("AAPL"), Reply::json(200, quote_replies::chartReply("AAPL", 30, QDate(2024, 5, 31))));
        endHeadStartByHand();
        load(context(nasdaqApple, QStringLiteral("6mo"), true));
        // The second status line marks that the 401 has been handled. Only then is the head start
        // ended, so the order under test does not depend on timing.
        QTRY_COMPARE(page.statuses.size(), 2);
        QVERIFY(headStartEnds);
        headStartEnds();
        settle();
        QCOMPARE(fx.provider->count("GET", chartPath("AAPL")), 0);
        QVERIFY(page.statuses.last().startsWith(QStringLiteral("Tovra  ·  ")));
        QVERIFY(page.statuses.last().endsWith(QStringLiteral("  ·  可在图表上方重新刷新。")));
        QVERIFY(page.last().isEmpty());
    }

    void fastOwnReplyWinsWithoutAskingOutside()
    {
        fx.own->on("GET", historyPath, Reply::json(200, quote_replies::ownRows("AAPL", 40, QDate(2024, 5, 31))));
        endHeadStartByHand();
        load(context(nasdaqApple, QStringLiteral("6mo"), true));
        QTRY_VERIFY(!page.last().isEmpty());
        QVERIFY(headStartEnds);
        headStartEnds();
        // Leaves time for an outside request to arrive, since the check that follows expects none.
        settle();
        QCOMPARE(fx.provider->requests().size(), 0);
        QCOMPARE(page.last().source, QStringLiteral("TOVRA"));
    }

    // The outside reply arrives first and waits; the usable own reply that follows is shown.
    void usableOwnReplyBeatsAnEarlierOutsideReply()
    {
        Reply own = Reply::json(200, quote_replies::ownRows("AAPL", 40, QDate(2024, 5, 31)));
        own.hold = true;
        fx.own->on("GET", historyPath, own);
        fx.provider->on("GET", chartPath("AAPL"), Reply::json(200, quote_replies::chartReply("AAPL", 30, QDate(2024, 5, 31))));
        endHeadStartByHand();
        load(context(nasdaqApple, QStringLiteral("6mo"), true));
        // The own request must be waiting at the server before the head start ends; otherwise the
        // outside read might not be the earlier one to finish.
        QTRY_COMPARE(fx.own->heldCount(), 1);
        QVERIFY(headStartEnds);
        headStartEnds();
        QTRY_COMPARE(fx.provider->count("GET", chartPath("AAPL")), 1);
        // Waits until the client has the outside reply. The empty page checked next then means
        // that the series is being held back, not that it is still on its way.
        QTRY_VERIFY(outsideAnswered());
        QVERIFY(page.last().isEmpty());
        fx.own->releaseAll();
        QTRY_VERIFY(!page.last().isEmpty());
        settle();
        QCOMPARE(page.last().source, QStringLiteral("TOVRA"));
        QCOMPARE(page.last().candles.size(), 40);
        QCOMPARE(page.shown.size(), 2);  // the clearing empty series, then the own series
    }

    // An outside reply that fails the symbol, currency and type check never replaces the
    // own failure.
    void unverifiedOutsideReplyLeavesTheOwnFailure()
    {
        quote_replies::ChartShape euro;
        euro.currency = QStringLiteral("EUR");
        // A 200 without rows counts as a failure of the own service and so lets the outside read
        // take part.
        fx.own->on("GET", historyPath, Reply::json(200, R"({"data":[]})"));
        fx.provider->on("GET", chartPath("AAPL"), Reply::json(200, quote_replies::chartReply("AAPL", 30, QDate(2024, 5, 31), euro)));
        load(context(nasdaqApple, QStringLiteral("6mo"), true));
        // The load ends on the own failure's text although the outside reply brought 30 candles:
        // they are priced in EUR, while the instrument is in USD.
        QTRY_COMPARE(page.statuses.size(), 3);
        QCOMPARE(page.statuses.last(), QStringLiteral("Tovra  ·  此资产或时段没有可用 OHLC 数据。  ·  可在图表上方重新刷新。"));
        QVERIFY(page.last().isEmpty());
    }

    void yearCheckExplainsRowsThatFailVerification()
    {
        fx.own->on("GET", historyPath, Reply::json(200, quote_replies::ownRows("AAPL", 20, QDate::currentDate())));
        fx.provider->on("GET", chartPath("AAPL"), Reply::json(500, R"({"error":"down"})"));
        // The 1y range is what turns the year check on for this stock, as the table of contexts
        // above shows.
        load(context(nasdaqApple, QStringLiteral("1y"), true, {}, {}, QStringLiteral("en")));
        // Rows are there, so the own reply is usable and accepted, but it is not confirmed.
        QTRY_COMPARE(page.statuses.size(), 2);
        QCOMPARE(page.statuses.last(), QStringLiteral("Tovra  ·  Daily prices could not be verified for this symbol, currency "
                                                      "and date range.  ·  Use Refresh above the chart to try again."));
    }

    void guestFailureFallsBackToTheOfflineCopy()
    {
        // The context is made first because it names the offline file; the load must use this same
        // context to find it.
        const HistoryLoadContext made = context(nasdaqApple, QStringLiteral("1y"), false);
        const QByteArray stored = quote_replies::chartReply("AAPL", 12, QDate(2024, 5, 31));
        {
            // The inner scope closes the file, so the bytes are on disk before the load looks for
            // them.
            QFile file(made.offlinePath);
            QVERIFY(file.open(QIODevice::WriteOnly));
            file.write(stored);
        }
        fx.provider->on("GET", chartPath("AAPL"), Reply::json(503, R"({"error":"busy"})"));
        load(made);
        QTRY_VERIFY(!page.last().isEmpty());
        QCOMPARE(page.last().source, QStringLiteral("Yahoo Finance · 离线缓存"));
        QCOMPARE(page.last().candles.size(), 12);
        // The offline copy is shown but not kept as a recent series, so the next load asks the
        // provider again instead of repeating old prices.
        QCOMPARE(cache->size(), 0);
        // Exactly one line: when a copy can be shown, no failure text follows.
        QCOMPARE(page.statuses, QStringList{QStringLiteral("正在读取 Yahoo Finance 日线行情…")});
    }

    void guestSuccessStoresTheReplyAndCachesTheSeries()
    {
        const HistoryLoadContext made = context(nasdaqApple, QStringLiteral("1y"), false);
        const QByteArray reply = quote_replies::chartReply("AAPL", 25, QDate(2024, 5, 31));
        fx.provider->on("GET", chartPath("AAPL"), Reply::json(200, reply));
        load(made);
        QTRY_VERIFY(!page.last().isEmpty());
        QCOMPARE(page.last().source, QStringLiteral("Yahoo Finance"));
        QFile file(made.offlinePath);
        QVERIFY(file.open(QIODevice::ReadOnly));
        // The reply is stored byte for byte, in the same form that
        // guestFailureFallsBackToTheOfflineCopy writes by hand, so it can be parsed later like a
        // live reply.
        QCOMPARE(file.readAll(), reply);
        QCOMPARE(cache->size(), 1);
    }

    void guestWithoutCandlesOrCopyShowsTheFailureLine()
    {
        // A valid reply with no candles is treated as a failure. The offline directory is new and
        // empty, so there is no copy to turn to either.
        fx.provider->on("GET", chartPath("AAPL"), Reply::json(200, quote_replies::chartReply("AAPL", 0, QDate(2024, 5, 31))));
        load(context(nasdaqApple, QStringLiteral("1y"), false));
        QTRY_COMPARE(page.statuses.size(), 2);
        QCOMPARE(page.statuses.last(),
                 QStringLiteral("Yahoo Finance  ·  此资产或时段没有可用 OHLC 数据。  ·  可在图表上方重新刷新。"));
    }

    void twentyYearsDropsCandlesOutsideTheWindow()
    {
        const QDate today = QDate::currentDate();
        // 30 bars ending tomorrow: the last one lies past today and is dropped.
        fx.provider->on("GET", chartPath("AAPL"), Reply::json(200, quote_replies::chartReply("AAPL", 30, today.addDays(1))));
        load(context(nasdaqApple, QStringLiteral("20y"), false));
        QTRY_VERIFY(!page.last().isEmpty());
        const Prices shown = page.last();
        QVERIFY(shown.candles.constLast().time.date() <= today);
        QCOMPARE(shown.candles.size(), 29);
        const LoopbackServer::Request request = fx.provider->requests().constFirst();
        // Shows that the window was sent as explicit bounds and not as a range name.
        QVERIFY(request.query.hasQueryItem(QStringLiteral("period1")));
    }

    // Traces the age limit with the hand-moved clock: at 29,999 ms the recent series still
    // answers, at exactly 30,000 ms it no longer does. The refresh in between stores a new series,
    // so the second age counts from there.
    void recentSeriesAnswersForThirtySeconds()
    {
        fx.provider->on("GET", chartPath("AAPL"), Reply::json(200, quote_replies::chartReply("AAPL", 10, QDate(2024, 5, 31))));
        const HistoryLoadContext made = context(nasdaqApple, QStringLiteral("1y"), false);
        load(made, true);
        QTRY_VERIFY(!page.last().isEmpty());
        QCOMPARE(fx.provider->requests().size(), 1);

        now += 29999;
        // Cleared so that the count of one below can come only from this load: a recent series is
        // shown without the clearing empty one before it.
        page.shown.clear();
        load(made, true);
        QCOMPARE(page.shown.size(), 1);  // at once, no request
        QCOMPARE(page.shown.constFirst().candles.size(), 10);
        settle(100);
        QCOMPARE(fx.provider->requests().size(), 1);

        load(made, false);  // refresh always reads
        QTRY_COMPARE(fx.provider->requests().size(), 2);
        // One recent series, then the refresh's empty and full ones. Waiting for the third makes
        // sure the refresh has finished before the clock moves on.
        QTRY_COMPARE(page.shown.size(), 3);

        now += 30000;
        load(made, true);
        QTRY_COMPARE(fx.provider->requests().size(), 3);
    }

    // A newer load makes every reply of the older one void, whatever order they come in.
    void repliesOfAnOlderLoadAreDropped()
    {
        fx.provider->on("GET", chartPath("AAPL"), Reply{200, {}, quote_replies::chartReply("AAPL", 10, QDate(2024, 5, 31)), 400});
        fx.provider->on("GET", chartPath("MSFT"), Reply::json(200, quote_replies::chartReply("MSFT", 7, QDate(2024, 5, 31), {})));
        load(context(nasdaqApple, QStringLiteral("1y"), false));
        load(context(nasdaqMicrosoft, QStringLiteral("1y"), false));
        // Both requests go out; the older load is outdated, and its reply must be ignored when it
        // comes.
        QTRY_COMPARE(fx.provider->requests().size(), 2);
        QTRY_COMPARE(page.last().candles.size(), 7);
        // Long enough for the slower AAPL reply to arrive, so the checks cover the case where the
        // older answer comes last.
        settle(800);
        QCOMPARE(page.last().candles.size(), 7);
        for (const Prices& shown : std::as_const(page.shown))
            QVERIFY(shown.isEmpty() || shown.candles.size() == 7);
        // The dropped reply is not kept as a recent series either; only MSFT is.
        QCOMPARE(cache->size(), 1);
    }

    void armedLoadOfAnOlderGenerationIgnoresItsFallback()
    {
        fx.own->on("GET", historyPath, Reply{500, {}, R"({"error":"x"})", 50});
        Reply outside = Reply::json(200, quote_replies::chartReply("AAPL", 10, QDate(2024, 5, 31)));
        outside.hold = true;
        fx.provider->on("GET", chartPath("AAPL"), outside);
        fx.own->on("GET", QStringLiteral("/api/terminal/market"), Reply::json(200, R"({"data":[]})"));
        load(context(nasdaqApple, QStringLiteral("6mo"), true));
        QTRY_COMPARE(fx.provider->heldCount(), 1);
        // Raising the number by hand outdates the load without starting another, so no second set
        // of requests or series blurs the result.
        ++page.generation;  // what a newer load does to the window
        fx.provider->releaseAll();
        QTRY_VERIFY(outsideAnswered());
        settle();
        QVERIFY(page.last().isEmpty());
        QCOMPARE(cache->size(), 0);
    }

    void nothingRunsOnceTheOwnerIsGone()
    {
        fx.own->on("GET", historyPath, Reply{500, {}, R"({"error":"x"})", 150});
        fx.provider->on("GET", chartPath("AAPL"), Reply::json(200, quote_replies::chartReply("AAPL", 10, QDate(2024, 5, 31))));
        timing.fallbackDelayMs = 50;
        load(context(nasdaqApple, QStringLiteral("6mo"), true));
        // Destroyed before the event loop has run, so the head start and the own reply are both
        // still pending. Either of them would otherwise start an outside read within the wait that
        // follows.
        owner.reset();
        settle(600);
        QCOMPARE(fx.provider->requests().size(), 0);
        // The one line is the reading text that `load` reports before it returns.
        QCOMPARE(page.statuses.size(), 1);
    }
};

TOVRA_TEST(HistoryLoadingTest)

#include "history_loading_test.moc"
