/*
 * Works out which market data requests make up the overview of one region. A fixed catalog holds
 * each region's names and symbols; regionReads takes the symbols that symbolsOf picks for an area,
 * lets planOf choose dataset, asset kind and look-back for each, and turns every pair into one
 * query. The current day is always passed in, so the same inputs give the same reads. The catalog
 * is the only state kept between calls, built on first use and constant afterwards.
 */
#include "terminal/workspace/terminal_regions.h"

#include "market/language_text.h"
#include "market/market_model.h"

QString Region::name(const QString& language) const
{
    // The argument order is cn, tw, en, while the struct declares tw before cn; swapping them
    // would compile and show the wrong script.
    return pickLanguage(language, cn, tw, en);
}

const QList<Region>& regionsCatalog()
{
    // The static list is built once, on the first call, and is never modified, which is what lets
    // findRegion hand out pointers into it.
    static const QList<Region> catalog = [] {
        const auto u = [](const char* text) { return QString::fromUtf8(text); };
        const auto list = [](std::initializer_list<const char*> symbols) {
            QStringList out;
            for (const char* symbol : symbols)
                out.append(QString::fromLatin1(symbol));
            return out;
        };
        // Each entry is filled by position: id, tw, cn, en, exchanges, indexes, focus, etfs.
        // Neighbouring fields share a type, so a misplaced value is not caught by the compiler. A
        // region with empty focus and etfs reads only its indexes for stocks and is not offered
        // for etf.
        return QList<Region>{
            {u("kr"), u("韓國"), u("韩国"), u("South Korea"), u("KRX · KOSPI · KOSDAQ"), list({"KS11"}), {}, {}},
            {u("cn"), u("A 股"), u("A 股"), u("Mainland China"), u("SSE · SZSE · BSE"),
             list({"000001.SH", "399001.SZ", "000300.SH", "000688.SH", "399006.SZ", "899050.BJ"}),
             list({"600519.SH", "300750.SZ", "601318.SH", "002594.SZ"}),
             list({"510300.SH", "510500.SH", "588000.SH"})},
            {u("hk"), u("港股"), u("港股"), u("Hong Kong"), u("HKEX"), list({"HSI", "HKTECH"}),
             list({"00700.HK", "09988.HK", "00941.HK", "00388.HK"}), list({"02800.HK", "02828.HK"})},
            {u("us"), u("美股"), u("美股"), u("United States"), u("NYSE · NASDAQ"), list({"SPX", "IXIC", "DJI"}),
             list({"NVDA", "AAPL", "MSFT", "AMZN", "TSLA", "GOOGL"}), list({"SPY", "QQQ", "IWM", "TLT"})},
            {u("jp"), u("日本"), u("日本"), u("Japan"), u("JPX"), list({"N225"}), {}, {}},
            {u("uk"), u("英國"), u("英国"), u("United Kingdom"), u("LSE"), list({"FTSE"}), {}, {}},
            {u("eu"), u("歐洲"), u("欧洲"), u("Europe"), u("XETRA · EURONEXT"), list({"GDAXI", "FCHI", "CSX5P"}), {}, {}},
            {u("tw"), u("台灣"), u("台湾"), u("Taiwan"), u("TWSE · TPEx"), list({"TWII"}), {}, {}},
            {u("au"), u("澳大利亞"), u("澳大利亚"), u("Australia"), u("ASX"), list({"AS51"}), {}, {}},
        };
    }();
    return catalog;
}

const Region* findRegion(const QString& id)
{
    for (const Region& region : regionsCatalog()) {
        if (region.id == id)
            return &region;
    }
    return nullptr;
}

bool regionalArea(const QString& area)
{
    return area == QLatin1String("stocks") || area == QLatin1String("etf") || area == QLatin1String("debt")
        || area == QLatin1String("derivatives");
}

bool regionOffered(const QString& area, const Region& region)
{
    if (area == QLatin1String("stocks"))
        return true;
    if (area == QLatin1String("etf"))
        return !region.etfs.isEmpty();
    if (area == QLatin1String("debt"))
        return region.id == QLatin1String("cn") || region.id == QLatin1String("us");
    if (area == QLatin1String("derivatives"))
        return region.id == QLatin1String("cn");
    return false;
}

QStringList contractMonthSymbols(QDate today)
{
    int year = today.year();
    const int month = today.month();
    // Rounds the month up to the last month of its quarter with integer division: February gives
    // (2 + 2) / 3 = 1, so 3; April gives 6 / 3 = 2, so 6.
    int quarterMonth = ((month + 2) / 3) * 3;
    if (quarterMonth == month) {
        const int weekday = QDate(year, quarterMonth, 1).dayOfWeek();
        // dayOfWeek counts Monday as 1 and Friday as 5, and the third Friday lies between the 15th
        // and the 21st. Starting from 12 keeps the remainder non-negative: a month that begins on
        // a Monday gives 15 + 11 % 7 = 19, one that begins on a Friday gives 15.
        const int thirdFriday = 15 + ((12 - weekday) % 7);
        // The comparison is strict, so the third Friday itself still belongs to the expiring
        // contract. On 21 December 2024, one day after it, the month moves to 15 and wraps to
        // March 2025, giving the suffix 2503.CFX.
        if (today.day() > thirdFriday) {
            quarterMonth += 3;
            if (quarterMonth > 12) {
                year += 1;
                quarterMonth = 3;
            }
        }
    }
    const QString suffix = QDate(year, quarterMonth, 1).toString(QStringLiteral("yyMM")) + QStringLiteral(".CFX");
    return {QStringLiteral("IF") + suffix, QStringLiteral("IH") + suffix, QStringLiteral("IC") + suffix};
}

namespace {

struct Plan {
    const char* domain;
    const char* dataset;
    const char* asset;
    int daysBack;
};

Plan planOf(const QString& area, const Region& region, const QString& symbol)
{
    // Indexes are tested before the area because the stocks overview mixes them with shares, which
    // would otherwise fall through to a share dataset. A dot marks a mainland code: 000300.SH
    // reads index_daily, HSI reads index_global.
    if (region.indexes.contains(symbol)) {
        if (symbol.contains(QLatin1Char('.')))
            return {"Market", "index_daily", "index", 45};
        return {"Market", "index_global", "global-index", 45};
    }
    // Only mainland ETFs have a dataset of their own here; those of hk and us fall through to the
    // daily share datasets of their region below.
    if (area == QLatin1String("etf") && region.id == QLatin1String("cn"))
        return {"ETF", "fund_daily", "etf", 45};
    if (area == QLatin1String("debt"))
        return region.id == QLatin1String("us") ? Plan{"Money & Currency", "us_tycr", "rate", 370}
                                                : Plan{"Debt", "cb_daily", "debt", 7};
    if (area == QLatin1String("derivatives"))
        return {"Derivatives", "fut_daily", "future", 45};
    if (region.id == QLatin1String("hk"))
        return {"Stocks", "hk_daily", "hk-stock", 45};
    if (region.id == QLatin1String("cn"))
        return {"Stocks", "daily", "stock", 45};
    return {"Stocks", "us_daily", "us-stock", 45};
}

QStringList symbolsOf(const QString& area, const Region& region, QDate today)
{
    if (area == QLatin1String("stocks"))
        return region.indexes + region.focus;
    if (area == QLatin1String("etf"))
        return region.etfs;
    if (area == QLatin1String("debt")) {
        if (region.id == QLatin1String("us"))
            return {QStringLiteral("UST2Y"), QStringLiteral("UST10Y"), QStringLiteral("UST30Y")};
        // One empty symbol still produces one read, which regionReads sends without a ts_code and
        // so without naming a security. An empty list would send nothing.
        return {QString()};
    }
    if (area == QLatin1String("derivatives"))
        return contractMonthSymbols(today);
    return {};
}

}  // namespace

QList<RegionRead> regionReads(const QString& area, const Region& region, QDate today)
{
    // Only reads of these datasets ask for labels; the index and Treasury reads go out without the
    // parameter.
    static const QStringList labelled{QStringLiteral("daily"), QStringLiteral("us_daily"), QStringLiteral("hk_daily"),
                                      QStringLiteral("cb_daily"), QStringLiteral("fund_daily"),
                                      QStringLiteral("fut_daily")};
    QList<RegionRead> reads;
    for (const QString& symbol : symbolsOf(area, region, today)) {
        const Plan plan = planOf(area, region, symbol);
        RegionRead read;
        read.symbol = symbol;
        read.assetKind = QString::fromLatin1(plan.asset);
        read.dataset = QString::fromLatin1(plan.dataset);
        read.query.addQueryItem(QStringLiteral("domain"), QString::fromLatin1(plan.domain));
        read.query.addQueryItem(QStringLiteral("dataset"), read.dataset);
        // The look-back counts calendar days, not trading days: 45 days before 31 March 2025 is 14
        // February.
        read.query.addQueryItem(QStringLiteral("start"), dayText(today.addDays(-plan.daysBack)));
        read.query.addQueryItem(QStringLiteral("end"), dayText(today));
        read.query.addQueryItem(QStringLiteral("limit"), QStringLiteral("1000"));
        // The Treasury reads carry no ts_code, so the three maturities share the same query and
        // differ only in read.symbol. Whoever handles a reply needs that symbol to know which
        // maturity was meant.
        if (!symbol.isEmpty() && read.dataset != QLatin1String("us_tycr"))
            read.query.addQueryItem(QStringLiteral("ts_code"), symbol);
        if (labelled.contains(read.dataset))
            read.query.addQueryItem(QStringLiteral("labels"), QStringLiteral("1"));
        reads.append(read);
    }
    return reads;
}

QUrlQuery marketActivityQuery(QDate today)
{
    QUrlQuery query;
    query.addQueryItem(QStringLiteral("domain"), QStringLiteral("Market"));
    query.addQueryItem(QStringLiteral("dataset"), QStringLiteral("daily_info"));
    // A week of calendar days reaches back past a weekend, so a call on a Sunday or Monday still
    // covers earlier weekdays.
    query.addQueryItem(QStringLiteral("start"), dayText(today.addDays(-7)));
    query.addQueryItem(QStringLiteral("end"), dayText(today));
    query.addQueryItem(QStringLiteral("limit"), QStringLiteral("1000"));
    return query;
}
