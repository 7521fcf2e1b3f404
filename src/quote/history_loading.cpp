/*
 * Loads the price history for a chart from a recent copy, the Tovra service or Yahoo Finance, and
 * hands the series or a failure text to the caller's hooks. A context is computed once from
 * instrument, range and time; a plan made from it says which request to send. For some instruments
 * a second, outside request may run beside the member's one, and the shared Load records which
 * replies are in so that just one outcome is shown. An outside reply that gives a series is also
 * written to disk, to stand in when a later signed-out read gives none.
 */
#include "quote/history_loading.h"
#include "market/json_member.h"
#include "market/language_text.h"

#include <QCryptographicHash>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QJsonArray>
#include <QJsonDocument>
#include <QObject>
#include <QPointer>
#include <QSaveFile>
#include <QStandardPaths>
#include <QTimeZone>
#include <QTimer>

#include <algorithm>
#include <cmath>
#include <memory>
#include <utility>

namespace {

// First and last day of the date window of "20y" and "custom"; invalid for other ranges.
std::pair<QDate, QDate> dateWindow(const HistoryLoadContext& context)
{
    // On 2025-03-14 this gives 2005-03-14 to 2025-03-14. historySeries uses the same window to
    // trim the reply.
    if (context.range == QLatin1String("20y"))
        return {context.localToday.addYears(-20), context.localToday};
    if (context.range == QLatin1String("custom"))
        return {context.customFrom, context.customTo};
    return {};
}

void writeOffline(const QString& path, const QJsonObject& body)
{
    QSaveFile file(path);
    if (!file.open(QIODevice::WriteOnly))
        return;
    const QByteArray bytes = QJsonDocument(body).toJson(QJsonDocument::Compact);
    if (file.write(bytes) == bytes.size())
        file.commit();
    else
        file.cancelWriting();
}

Prices readOffline(const QString& path)
{
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly))
        return {};
    const QJsonDocument document = QJsonDocument::fromJson(file.readAll());
    if (!document.isObject())
        return {};
    return parseHistory(document.object(), true);
}

// Sends the one request the plan describes. A refused plan sends nothing and its callback never
// runs, so loadPriceHistory deals with that kind before coming here.
void send(TovraApi* api, const HistoryReadPlan& plan, TovraCallback callback)
{
    switch (plan.kind) {
    case HistoryReadPlan::Daily:
        api->history(plan.symbol, plan.asset, plan.days, std::move(callback));
        break;
    case HistoryReadPlan::Terminal:
        api->terminalRead(plan.path, plan.query, std::move(callback));
        break;
    case HistoryReadPlan::Outside:
        api->publicHistory(plan.symbol, plan.range, std::move(callback));
        break;
    case HistoryReadPlan::OutsideBetween:
        api->publicHistoryBetween(plan.symbol, plan.from, plan.to, std::move(callback));
        break;
    case HistoryReadPlan::Refused:
        break;
    }
}

// One load in flight. Held by every callback of the load; freed with the last of them.
struct Load {
    QPointer<TovraApi> api;
    QPointer<QObject> owner;
    // Not guarded like the two pointers above: the cache must live at least as long as the owner.
    RecentCharts* cache = nullptr;
    HistoryLoadContext context;
    HistoryTiming timing;
    HistoryLoadHooks hooks;
    HistoryRead read;

    // Asked again at the start of each later step, because the owner or the API may be gone by
    // then, or the page may have moved on to another chart.
    bool live() const { return owner && api && hooks.current(); }
};

// Ends a load: shows the series, or the stored outside reply, or a failure text. The note is
// non-empty only when the outside reply stands in for the member's.
void finish(const std::shared_ptr<Load>& load, const TovraResult& result, bool outside, const QString& note)
{
    if (!load->live())
        return;
    const HistoryLoadContext& context = load->context;
    Prices series = historySeries(context, result, outside);
    if (!series.isEmpty()) {
        // The raw reply is stored, before the note is added, so the note about this one load does
        // not come back with the stored copy.
        if (outside)
            writeOffline(context.offlinePath, result.body);
        if (!note.isEmpty())
            series.source += QStringLiteral(" · ") + note;
        // The cache gets its own copy here, before the series is moved into the display hook. Its
        // time is taken now, so the lifetime counts from the arrival of the data.
        load->cache->insert(context.recentKey, new RecentChart{series, load->timing.clock()}, 1);
        load->hooks.display(std::move(series));
        return;
    }
    // Reached with an outside result only when signed out, since decide always passes a note with
    // one.
    if (outside && note.isEmpty()) {
        // The last good outside reply stands in; it is not fresh, so it is not cached.
        Prices stored = readOffline(context.offlinePath);
        if (!stored.isEmpty()) {
            stored.source += QStringLiteral(" · 离线缓存");
            load->hooks.display(std::move(stored));
            return;
        }
    }
    // A function is handed over instead of a text, so the message can be made again when the
    // language changes. It holds copies, as the load may be gone by then.
    load->hooks.status([context, result, outside](const QString& language) {
        HistoryLoadContext said = context;
        said.language = language;
        return historyFailureText(said, result, outside);
    });
}

// Runs after either reply but acts only when both are in: the member's reply has proved unusable
// and the outside one has come. Until then it returns and waits for the other.
void decide(const std::shared_ptr<Load>& load)
{
    HistoryRead& read = load->read;
    if (!load->live() || read.done || !read.member || !read.outside)
        return;
    // Set before the result is shown, so nothing that arrives later can finish the load a second
    // time.
    read.done = true;
    const TovraResult outside = *read.outside;
    const HistoryLoadContext& context = load->context;
    // The outside series is taken only if it passes the check of symbol and type for this
    // instrument. Otherwise the member's own reply is finished, so the user reads the service's
    // failure and not the outside one.
    if (outside.succeeded()
        && !verifiedUsdDailyHistory(outside.body, context.providerSymbol, context.expectedType).isEmpty()) {
        finish(load, outside, true, fallbackNote(context, outside.body));
        return;
    }
    finish(load, *read.member, false, QString());
}

void startFallback(const std::shared_ptr<Load>& load)
{
    HistoryRead& read = load->read;
    // Both the head start and an unusable member reply call this; the flag keeps the second call
    // from sending another request.
    if (!load->live() || read.done || read.fallbackStarted)
        return;
    read.fallbackStarted = true;
    send(load->api, outsideReadPlan(load->context), [load](const TovraResult& result) {
        if (!load->live())
            return;
        load->read.outside = result;
        decide(load);
    });
}

// Handles the first request's reply. It either ends the load or records the reply as unusable and
// leaves the outcome to decide.
void replied(const std::shared_ptr<Load>& load, const TovraResult& result)
{
    HistoryRead& read = load->read;
    if (!load->live() || read.done)
        return;
    // Refusals with 401 or 403 count as final, so an account problem is shown and not covered by
    // outside prices. Beyond those, a success must have at least one row.
    const bool usable = result.status == 401 || result.status == 403
        || (result.succeeded() && !tovraRows(result.body).isEmpty());
    // Without a fallback any reply ends the load, even a failure. A signed-out load has made the
    // outside request as its first, hence the flag passed on.
    if (!load->context.fallbackArmed || usable) {
        read.done = true;
        finish(load, result, !load->context.signedIn, QString());
        return;
    }
    read.member = result;
    load->hooks.status(
        [](const QString& language) { return historyUnavailableText(language) + QStringLiteral(" · Yahoo Finance…"); });
    // Does nothing if the head start has already sent the request. In that case the outside reply
    // may be waiting, which is why decide follows directly.
    startFallback(load);
    decide(load);
}

}  // namespace

bool intradayRange(const QString& range)
{
    return range == QLatin1String("1d") || range == QLatin1String("5d");
}

// Calendar days, enough for the longest span of each name: 92 for three months such as July to
// September, 366 for a year with a leap day. An unknown range counts as one year.
int historyDays(const QString& range)
{
    static const QHash<QString, int> days{
        {QStringLiteral("1d"), 1},      {QStringLiteral("5d"), 5},      {QStringLiteral("1mo"), 31},
        {QStringLiteral("3mo"), 92},    {QStringLiteral("6mo"), 184},   {QStringLiteral("1y"), 366},
        {QStringLiteral("2y"), 732},    {QStringLiteral("5y"), 1830},   {QStringLiteral("10y"), 3653},
        {QStringLiteral("20y"), 7305},  {QStringLiteral("max"), 36525},
    };
    return days.value(range, 366);
}

QString recentChartKey(const Instrument& instrument, const QString& range, QDate customFrom, QDate customTo)
{
    QString dates;
    // Other ranges leave the dates empty, so leftover custom dates do not split the cache entry of
    // "1y".
    if (range == QLatin1String("custom"))
        dates = customFrom.toString(Qt::ISODate) + customTo.toString(Qt::ISODate);
    return QStringList{tovraAsset(instrument), tovraSymbol(instrument), instrument.market, range, dates}.join(u'|');
}

// The digest gives a fixed name of 64 hex digits plus the ending, whatever characters the symbol
// holds. The provider's symbol is used because only outside replies are stored.
QString offlineHistoryName(const QString& providerSymbol, const QString& range, QDate customFrom, QDate customTo)
{
    QString part = range;
    if (range == QLatin1String("custom"))
        part += customFrom.toString(Qt::ISODate) + customTo.toString(Qt::ISODate);
    const QByteArray digest =
        QCryptographicHash::hash((providerSymbol + u'|' + part).toUtf8(), QCryptographicHash::Sha256);
    return QString::fromLatin1(digest.toHex()) + QStringLiteral(".json");
}

// A cache location may be emptied by the system; readOffline then just finds no file.
QString offlineHistoryDirectory()
{
    return QStandardPaths::writableLocation(QStandardPaths::CacheLocation) + QStringLiteral("/public-history");
}

// Everything the load later decides by is fixed here, so the request, the check of the reply and
// the messages agree on the same instrument and day, even past midnight.
HistoryLoadContext historyLoadContext(const Instrument& instrument, const QString& range, QDate customFrom,
                                      QDate customTo, bool signedIn, const QString& language,
                                      const QDateTime& now, const QString& offlineDirectory)
{
    HistoryLoadContext context;
    context.instrument = instrument;
    context.range = range;
    context.customFrom = customFrom;
    context.customTo = customTo;
    context.signedIn = signedIn;
    context.language = language;
    context.providerSymbol = providerSymbol(instrument.symbol);
    context.listing = remoteInstrument(instrument);
    const QString market = stringMember(context.listing, "marketId");
    const QString asset = stringMember(context.listing, "asset");
    const QString currency = stringMember(context.listing, "currency");
    context.usInstrument = market == QLatin1String("us");
    context.usFund = context.usInstrument && asset == QLatin1String("etf");
    // A US fund is asked for under the same service asset as US stocks.
    context.serviceAsset = context.usFund ? QStringLiteral("us-stock") : tovraAsset(instrument);
    const bool usDollar = context.usInstrument && currency == QLatin1String("USD");
    const bool usStock = context.serviceAsset == QLatin1String("us-stock");
    // One year of a US stock or fund in dollars is read with an end date and checked by
    // tovraUsdYearHistory, instead of going through the plain daily read.
    context.yearCheck = signedIn && range == QLatin1String("1y") && usDollar && usStock
        && (context.usFund || asset == QLatin1String("stock"));
    // Left empty for anything but dollar instruments of the US market of these three kinds. An
    // empty type also switches the fallback off, since decide would have nothing to check the
    // outside reply against. A future counts only if its provider symbol ends in "=F", as "GC=F"
    // does.
    if (usDollar) {
        if (context.usFund)
            context.expectedType = QStringLiteral("ETF");
        else if (asset == QLatin1String("stock") && usStock)
            context.expectedType = QStringLiteral("EQUITY");
        else if (asset == QLatin1String("future") && context.providerSymbol.endsWith(QLatin1String("=F")))
            context.expectedType = QStringLiteral("FUTURE");
    }
    context.fallbackArmed = signedIn && !intradayRange(range) && !context.expectedType.isEmpty();
    // Two days are kept because they can differ: at 23:30 on 1 March in UTC-5 the UTC day is
    // already 2 March. The year check uses the UTC day, the 20-year window the local one.
    context.today = now.toUTC().date();
    context.localToday = now.toLocalTime().date();
    context.recentKey = recentChartKey(instrument, range, customFrom, customTo);
    context.offlinePath = offlineDirectory + u'/' + offlineHistoryName(context.providerSymbol, range, customFrom, customTo);
    return context;
}

HistoryReadPlan outsideReadPlan(const HistoryLoadContext& context)
{
    HistoryReadPlan plan;
    plan.symbol = context.providerSymbol;
    // These two go out as explicit dates; the other ranges are passed on by name.
    if (context.range == QLatin1String("20y") || context.range == QLatin1String("custom")) {
        plan.kind = HistoryReadPlan::OutsideBetween;
        std::tie(plan.from, plan.to) = dateWindow(context);
    } else {
        plan.kind = HistoryReadPlan::Outside;
        plan.range = context.range;
    }
    return plan;
}

// Chooses the request for a member; a signed-out user gets the outside plan at once. It depends on
// nothing but the context, so it can be called again just to get its message in another language.
HistoryReadPlan historyReadPlan(const HistoryLoadContext& context)
{
    if (!context.signedIn)
        return outsideReadPlan(context);

    HistoryReadPlan plan;
    const QString symbol = tovraSymbol(context.instrument);
    if (intradayRange(context.range)) {
        const QString asset = stringMember(context.listing, "asset");
        QString dataset;
        if (asset == QLatin1String("stock"))
            dataset = QStringLiteral("rt_min");
        else if (asset == QLatin1String("etf"))
            dataset = QStringLiteral("rt_etf_min");
        else if (asset == QLatin1String("future"))
            dataset = QStringLiteral("rt_fut_min");
        // Minute data is asked for only for the market "cn" and the three assets above; everything
        // else leaves with a message and no request.
        if (stringMember(context.listing, "marketId") != QLatin1String("cn") || dataset.isEmpty()) {
            plan.message = languageText(context.language, "Tovra 暂未提供此市场的分时历史。", "Tovra 暫未提供此市場的分時歷史。",
                                "Tovra does not provide intraday history for this market.");
            return plan;
        }
        const QString workspace = stringMember(context.listing, "workspace");
        const QString domain = workspace == QLatin1String("etf")           ? QStringLiteral("ETF")
                             : workspace == QLatin1String("derivatives") ? QStringLiteral("Derivatives")
                                                                           : QStringLiteral("Stocks");
        plan.kind = HistoryReadPlan::Terminal;
        plan.path = QStringLiteral("/api/terminal/market");
        plan.query.addQueryItem(QStringLiteral("domain"), domain);
        plan.query.addQueryItem(QStringLiteral("dataset"), dataset);
        plan.query.addQueryItem(QStringLiteral("ts_code"), symbol);
        plan.query.addQueryItem(QStringLiteral("freq"), QStringLiteral("1MIN"));
        plan.query.addQueryItem(QStringLiteral("limit"), QStringLiteral("1000"));
        return plan;
    }

    const bool custom = context.range == QLatin1String("custom");
    // Fixed ranges up to ten years need only a number of days. Custom dates, "20y", "max" and the
    // checked year go to the history endpoint below.
    if (!context.yearCheck && !custom && context.range != QLatin1String("20y") && context.range != QLatin1String("max")) {
        plan.kind = HistoryReadPlan::Daily;
        plan.symbol = symbol;
        plan.asset = context.serviceAsset;
        plan.days = historyDays(context.range);
        return plan;
    }
    plan.kind = HistoryReadPlan::Terminal;
    plan.path = QStringLiteral("/api/terminal/history");
    plan.query.addQueryItem(QStringLiteral("symbol"), symbol);
    plan.query.addQueryItem(QStringLiteral("asset"), context.serviceAsset);
    // The checked year must end on the UTC day, the same day historySeries passes to the check of
    // the reply.
    const QDate end = context.yearCheck ? context.today : custom ? context.customTo : context.localToday;
    plan.query.addQueryItem(QStringLiteral("end"), dayText(end));
    if (custom) {
        plan.query.addQueryItem(QStringLiteral("start"), dayText(context.customFrom));
        plan.query.addQueryItem(QStringLiteral("limit"), QStringLiteral("6000"));
    } else {
        // For "20y" this asks for the whole history too; historySeries then cuts it down to the
        // window.
        plan.query.addQueryItem(QStringLiteral("all"), QStringLiteral("1"));
    }
    return plan;
}

// Turns a reply into the candles to show; an empty series tells finish that there is nothing
// usable. The year check applies only to the member's reply, as decide has already verified an
// outside one.
Prices historySeries(const HistoryLoadContext& context, const TovraResult& result, bool outside)
{
    if (!result.succeeded())
        return {};
    Prices series = context.yearCheck && !outside
        ? tovraUsdYearHistory(result.body, context.providerSymbol, context.today)
        : parseHistory(result.body, outside);
    const auto [first, last] = dateWindow(context);
    // Ranges without a window have two invalid dates and keep the series as parsed.
    if (!first.isValid() && !last.isValid())
        return series;
    QList<Candle> kept;
    kept.reserve(series.candles.size());
    for (const Candle& candle : std::as_const(series.candles)) {
        // The candle's day is taken on the series' own clock, and both ends count: a window of 2
        // to 5 January keeps candles of the 2nd and the 5th.
        const QDate day = series.clockTime(candle).date();
        if (day >= first && day <= last)
            kept.append(candle);
    }
    series.candles = std::move(kept);
    // Worked out again after trimming, because the candles that had a volume may all lie outside
    // the window.
    series.hasVolume = std::any_of(series.candles.cbegin(), series.candles.cend(),
                                   [](const Candle& candle) { return std::isfinite(candle.volume); });
    return series;
}

QString historyFailureText(const HistoryLoadContext& context, const TovraResult& result, bool outside)
{
    QString message = result.message;
    // A request that succeeded but gave no candles has no error of its own, so the text is chosen
    // here. Rows that came but failed the year check get a different message from no rows at all.
    if (result.succeeded()) {
        const QJsonValue data = result.body.value(QLatin1String("data"));
        if (context.yearCheck && !outside && data.isArray() && !data.toArray().isEmpty())
            message = languageText(context.language, "未取得可核对代码、币种和日期的日线。", "未取得可核對代碼、幣種和日期的日線。",
                           "Daily prices could not be verified for this symbol, currency and date range.");
        else
            message = languageText(context.language, "此资产或时段没有可用 OHLC 数据。", "此資產或時段沒有可用 OHLC 資料。",
                           "No OHLC data for this instrument or period.");
    }
    const QString separator = QStringLiteral("  ·  ");
    return (outside ? QStringLiteral("Yahoo Finance") : QStringLiteral("Tovra")) + separator + message + separator
        + languageText(context.language, "可在图表上方重新刷新。", "可在圖表上方重新整理。", "Use Refresh above the chart to try again.");
}

// Any missing step on the way to the quote time, even an empty result array, ends in an empty
// object and so in 0, and the time is left out. A value of 1700000000 adds "2023-11-14 22:13 UTC".
QString fallbackNote(const HistoryLoadContext& context, const QJsonObject& outsideBody)
{
    const QJsonObject meta = outsideBody.value(QLatin1String("chart"))
                                 .toObject()
                                 .value(QLatin1String("result"))
                                 .toArray()
                                 .at(0)
                                 .toObject()
                                 .value(QLatin1String("meta"))
                                 .toObject();
    const qint64 seconds = meta.value(QLatin1String("regularMarketTime")).toInteger(0);
    QString time;
    if (seconds > 0)
        time = QStringLiteral(" · %1 UTC").arg(QDateTime::fromSecsSinceEpoch(seconds, QTimeZone::utc())
                                                    .toString(QStringLiteral("yyyy-MM-dd HH:mm")));
    return historyUnavailableText(context.language) + time;
}

QString historyReadingText(bool signedIn)
{
    return signedIn ? QStringLiteral("正在读取 Tovra 行情…") : QStringLiteral("正在读取 Yahoo Finance 日线行情…");
}

QString historyUnavailableText(const QString& language)
{
    return languageText(language, "Tovra 日线暂不可用", "Tovra 日線暫不可用", "Tovra daily history unavailable");
}

void loadPriceHistory(TovraApi* api, QObject* owner, RecentCharts* cache, const HistoryLoadContext& context,
                      bool useCache, const HistoryTiming& timing, HistoryLoadHooks hooks)
{
    // QSaveFile does not create directories, so the folder must exist before a reply is stored.
    QDir().mkpath(QFileInfo(context.offlinePath).absolutePath());

    if (useCache && !cache->isEmpty()) {
        // Strictly younger than the lifetime counts as fresh; an older entry is ignored here and
        // replaced when the new series arrives.
        if (const RecentChart* recent = cache->object(context.recentKey);
            recent && timing.clock() - recent->fetchedAt < timing.recentLifetimeMs) {
            hooks.display(recent->prices);
            return;
        }
    }

    // Empties the chart first, so the previous prices do not stay on screen while the new ones are
    // being read.
    hooks.display(Prices());
    hooks.status([signedIn = context.signedIn](const QString&) { return historyReadingText(signedIn); });

    const HistoryReadPlan plan = historyReadPlan(context);
    if (plan.kind == HistoryReadPlan::Refused) {
        // The plan is made again in the language asked for, because the message inside it is
        // already worded.
        hooks.status([context](const QString& language) {
            HistoryLoadContext said = context;
            said.language = language;
            return historyReadPlan(said).message;
        });
        return;
    }

    auto load = std::make_shared<Load>();
    load->api = api;
    load->owner = owner;
    load->cache = cache;
    load->context = context;
    load->timing = timing;
    // The hooks are moved into the load, so from here on they must be reached through it.
    load->hooks = std::move(hooks);
    // Armed before the member's request goes out. If the member answers usefully before the delay
    // ends, startFallback finds the load done and sends nothing. The owner is the timer's context,
    // so the timer does not fire once the owner is gone. A headStart hook takes the timer's place
    // when set.
    if (context.fallbackArmed) {
        const auto ended = [load] { startFallback(load); };
        if (timing.headStart)
            timing.headStart(owner, ended);
        else
            QTimer::singleShot(timing.fallbackDelayMs, owner, ended);
    }
    send(api, plan, [load](const TovraResult& result) { replied(load, result); });
}
