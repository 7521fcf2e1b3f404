/*
 * Translates a catalog function into a service path and query items. terminalQuery prepares the
 * symbol, asset and two date windows, then branches on the function's source; only the source
 * "market" goes on to marketDataset, which picks a dataset from area, function id and asset.
 * Sources without a branch leave the path empty, which tells the caller there is nothing to fetch.
 * Nothing is stored, and the reference day comes in as an argument, so the clock is not read here.
 */
#include "market/market_model.h"
#include "market/terminal_catalog.h"

namespace {

struct MarketDataset {
    QString domain;
    QString dataset;
    // Makes terminalQuery add labels=1 to the request.
    bool labels = false;
};

// The market-data domain and dataset of a function of source "market"; an empty domain when the
// area publishes none.
MarketDataset marketDataset(const QString& areaId, const QString& functionId, const QString& asset)
{
    if (areaId == QLatin1String("market")) {
        // The function id plays no part in this area; only an asset of exactly "index" selects the
        // daily set.
        return {QStringLiteral("Market"),
                asset == QLatin1String("index") ? QStringLiteral("index_daily") : QStringLiteral("index_global"),
                false};
    }
    if (areaId == QLatin1String("debt")) {
        // The default serves "overview" and "convertibles", and any id not named below.
        QString dataset = QStringLiteral("cb_daily");
        if (functionId == QLatin1String("sovereign") || functionId == QLatin1String("curves"))
            dataset = QStringLiteral("yc_cb");
        else if (functionId == QLatin1String("issuance"))
            dataset = QStringLiteral("cb_issue");
        else if (functionId == QLatin1String("calendar"))
            dataset = QStringLiteral("cb_redeem");
        // The flag is derived from the chosen dataset, not from the id, so every function that
        // ends up on "cb_daily" gets labels.
        return {QStringLiteral("Debt"), dataset, dataset == QLatin1String("cb_daily")};
    }
    if (areaId == QLatin1String("etf")) {
        QString dataset = QStringLiteral("fund_daily");
        if (functionId == QLatin1String("screener"))
            dataset = QStringLiteral("etf_basic");
        else if (functionId == QLatin1String("flows"))
            dataset = QStringLiteral("etf_share_size");
        // Labels go with both the daily and the share-size sets, but not with the basic list.
        return {QStringLiteral("ETF"), dataset, dataset != QLatin1String("etf_basic")};
    }
    if (areaId == QLatin1String("derivatives")) {
        QString dataset = QStringLiteral("fut_daily");
        if (functionId == QLatin1String("options"))
            dataset = QStringLiteral("opt_daily");
        else if (functionId == QLatin1String("open-interest") || functionId == QLatin1String("positioning"))
            dataset = QStringLiteral("fut_holding");
        return {QStringLiteral("Derivatives"), dataset, dataset == QLatin1String("fut_daily")};
    }
    if (areaId == QLatin1String("money")) {
        QString dataset = QStringLiteral("shibor");
        if (functionId == QLatin1String("fx"))
            dataset = QStringLiteral("fx_daily");
        else if (functionId == QLatin1String("money-supply"))
            dataset = QStringLiteral("cn_m");
        return {QStringLiteral("Money & Currency"), dataset, false};
    }
    // Areas such as stocks and supply end here; the empty domain makes terminalQuery return an
    // empty request.
    return {};
}

}  // namespace

TerminalRequest terminalQuery(const QString& areaId, const TerminalFunction& function, const Instrument& instrument,
                              int year, QDate date)
{
    const QString symbol = tovraSymbol(instrument);
    const QString asset = tovraAsset(instrument);
    // The recent window reaches 45 days back: a reference day of 20 June starts it on 6 May.
    const QString recentStart = dayText(date.addDays(-45));
    const QString recentEnd = dayText(date);
    const QString yearStart = dayText(QDate(year, 1, 1));
    // For the year of the reference day the window stops at that day; for an earlier year it runs
    // to 31 December.
    const QString yearEnd = dayText(qMin(QDate(year, 12, 31), date));

    TerminalRequest request;
    // A reference into the request, so items added through it are part of what is returned.
    QUrlQuery& query = request.query;
    const QString& source = function.source;
    // The instrument, the year and the function id are all ignored for this source.
    if (source == QLatin1String("tovra")) {
        request.path = QStringLiteral("/api/terminal/market");
        query.addQueryItem(QStringLiteral("domain"), QStringLiteral("Supply"));
        query.addQueryItem(QStringLiteral("limit"), QStringLiteral("1000"));
    } else if (source == QLatin1String("status")) {
        request.path = QStringLiteral("/api/terminal/status");
    } else if (source == QLatin1String("quote")) {
        request.path = QStringLiteral("/api/terminal/quote");
        query.addQueryItem(QStringLiteral("symbol"), symbol);
        query.addQueryItem(QStringLiteral("asset"), asset);
    } else if (source == QLatin1String("history")) {
        // This window follows the chosen year, unlike the recent window used by the market
        // datasets below.
        request.path = QStringLiteral("/api/terminal/history");
        query.addQueryItem(QStringLiteral("symbol"), symbol);
        query.addQueryItem(QStringLiteral("asset"), asset);
        query.addQueryItem(QStringLiteral("start"), yearStart);
        query.addQueryItem(QStringLiteral("end"), yearEnd);
        query.addQueryItem(QStringLiteral("limit"), QStringLiteral("6000"));
    } else if (source == QLatin1String("fa") || source == QLatin1String("detail")
               || source == QLatin1String("warehouse-module")) {
        // The three sources give identical requests; function.module is not sent, so the answer
        // does not depend on it.
        request.path = QStringLiteral("/api/terminal/stock-detail");
        query.addQueryItem(QStringLiteral("symbol"), symbol);
        query.addQueryItem(QStringLiteral("start"), yearStart);
        query.addQueryItem(QStringLiteral("end"), yearEnd);
    } else if (source == QLatin1String("valuation")) {
        // Same path as above, but the view replaces the year window, so changing the year leaves
        // this request unchanged.
        request.path = QStringLiteral("/api/terminal/stock-detail");
        query.addQueryItem(QStringLiteral("symbol"), symbol);
        query.addQueryItem(QStringLiteral("asset"), asset);
        query.addQueryItem(QStringLiteral("view"), QStringLiteral("customer"));
    } else if (source == QLatin1String("core")) {
        request.path = QStringLiteral("/api/terminal/equity/catalog");
        query.addQueryItem(QStringLiteral("symbol"), symbol);
    } else if (source == QLatin1String("market")) {
        const MarketDataset chosen = marketDataset(areaId, function.id, asset);
        // Returns before a path is set, so no request goes out with an empty domain.
        if (chosen.domain.isEmpty())
            return {};
        request.path = QStringLiteral("/api/terminal/market");
        query.addQueryItem(QStringLiteral("domain"), chosen.domain);
        query.addQueryItem(QStringLiteral("dataset"), chosen.dataset);
        query.addQueryItem(QStringLiteral("limit"), QStringLiteral("400"));
        // The suffix test is wider than the exact match in marketDataset: an asset that merely
        // ends in "index" reads the global set, yet is still narrowed to its symbol.
        if (!symbol.isEmpty() && areaId == QLatin1String("market") && asset.endsWith(QLatin1String("index")))
            query.addQueryItem(QStringLiteral("ts_code"), symbol);
        if (chosen.labels)
            query.addQueryItem(QStringLiteral("labels"), QStringLiteral("1"));
        // This dataset is bounded by month, not by day: the year 2023 gives 202301 to 202312,
        // without a cut at the reference day.
        if (chosen.dataset == QLatin1String("cn_m")) {
            query.addQueryItem(QStringLiteral("start_m"), QString::number(year) + QStringLiteral("01"));
            // The basic list takes no date range; the other datasets use the recent window and
            // ignore the year.
            query.addQueryItem(QStringLiteral("end_m"), QString::number(year) + QStringLiteral("12"));
        } else if (chosen.dataset != QLatin1String("etf_basic")) {
            query.addQueryItem(QStringLiteral("start"), recentStart);
            query.addQueryItem(QStringLiteral("end"), recentEnd);
        }
    }
    // Sources such as "unavailable", "news" and "market-news" arrive here with path and query
    // still empty.
    return request;
}
