/*
 * Turns each kind of data request into a server path and query, then hands it on: reads go through
 * readOwn, the two writes through accountPost. Day windows are counted back from the current UTC
 * day. Symbols are trimmed and put in upper case, and the length of a history is clamped. An
 * impossible IPO interval or an unknown equity kind goes to reject instead, and no read is
 * started.
 */
#include "service/tovra_api.h"

#include "market/market_model.h"

#include <QDateTime>
#include <QHash>

namespace {

// The UTC day can differ from the local one: at 07:00 on the 2nd in a UTC+8 zone it is still 23:00
// on the 1st here.
QDate todayUtc()
{
    return QDateTime::currentDateTimeUtc().date();
}

QUrlQuery items(std::initializer_list<std::pair<QString, QString>> pairs)
{
    // Items are appended in the order given, and a repeated key would be kept twice rather than
    // replaced.
    QUrlQuery query;
    for (const auto& [key, value] : pairs)
        query.addQueryItem(key, value);
    return query;
}

}  // namespace

void TovraApi::savePersonal(const QJsonObject& document, TovraCallback callback)
{
    accountPost(QStringLiteral("/api/account/tovra"), document, std::move(callback));
}

void TovraApi::feedback(const QJsonObject& submission, TovraCallback callback)
{
    accountPost(QStringLiteral("/api/feedback"), submission, std::move(callback));
}

void TovraApi::getPersonal(TovraCallback callback)
{
    readOwn(QStringLiteral("/api/account/tovra"), {}, std::move(callback));
}

void TovraApi::news(TovraCallback callback)
{
    readOwn(QStringLiteral("/news/api/feed"),
            items({{QStringLiteral("lang"), QStringLiteral("cn")}, {QStringLiteral("limit"), QStringLiteral("35")}}),
            std::move(callback));
}

void TovraApi::market(TovraCallback callback)
{
    // The day is read once for both ends, so a call made around midnight cannot mix two days.
    // Thirteen days back plus today makes 14 calendar days: on the 14th the window starts on the
    // 1st.
    const QDate today = todayUtc();
    readOwn(QStringLiteral("/api/terminal/market"),
        items({{QStringLiteral("domain"), QStringLiteral("Market")},
               {QStringLiteral("dataset"), QStringLiteral("index_global")},
               {QStringLiteral("start"), dayText(today.addDays(-13))},
               {QStringLiteral("end"), dayText(today)},
               {QStringLiteral("limit"), QStringLiteral("400")}}),
        std::move(callback));
}

void TovraApi::search(const QString& text, TovraCallback callback)
{
    readOwn(QStringLiteral("/api/terminal/search"),
        items({{QStringLiteral("q"), text.trimmed()},
               {QStringLiteral("domain"), QStringLiteral("Stocks")},
               {QStringLiteral("limit"), QStringLiteral("35")},
               {QStringLiteral("phase"), QStringLiteral("directory")}}),
        std::move(callback));
}

void TovraApi::history(const QString& symbol, const QString& asset, int days, TovraCallback callback)
{
    const QDate today = todayUtc();
    // The count includes today, hence the minus one below: 1 sends today as both start and end, 30
    // starts 29 days back. Zero and negative values become 1, and 9000 becomes 6000, the same
    // figure as the row limit sent.
    const int count = qBound(1, days, 6000);
    readOwn(QStringLiteral("/api/terminal/history"),
        items({{QStringLiteral("symbol"), symbol.toUpper().trimmed()},
               {QStringLiteral("asset"), asset},
               {QStringLiteral("start"), dayText(today.addDays(-(count - 1)))},
               {QStringLiteral("end"), dayText(today)},
               {QStringLiteral("limit"), QStringLiteral("6000")}}),
        std::move(callback));
}

void TovraApi::quote(const QString& symbol, const QString& asset, TovraCallback callback)
{
    // Trimming and upper case give " abc " and "ABC" the same query. The asset is sent as the
    // caller wrote it.
    readOwn(QStringLiteral("/api/terminal/quote"),
        items({{QStringLiteral("symbol"), symbol.toUpper().trimmed()}, {QStringLiteral("asset"), asset}}),
        std::move(callback));
}

void TovraApi::company(const QString& symbol, TovraCallback callback)
{
    readOwn(QStringLiteral("/api/terminal/stock-detail"), items({{QStringLiteral("symbol"), symbol.toUpper().trimmed()}}),
        std::move(callback));
}

void TovraApi::workbenchCatalog(TovraCallback callback)
{
    readOwn(QStringLiteral("/api/tovra-workbench/catalog"), {}, std::move(callback));
}

void TovraApi::workbenchQuery(const QString& dataset, const QUrlQuery& query, TovraCallback callback)
{
    // A copy, since the caller's query is const and its dataset item has to be replaced.
    QUrlQuery sent = query;
    // addQueryItem appends, so an item already there would be sent beside the new one. With
    // dataset "b", the query "dataset=a&x=1" goes out as "x=1&dataset=b".
    sent.removeAllQueryItems(QStringLiteral("dataset"));
    sent.addQueryItem(QStringLiteral("dataset"), dataset);
    readOwn(QStringLiteral("/api/tovra-workbench/query"), sent, std::move(callback));
}

void TovraApi::ipo(QDate from, QDate to, TovraCallback callback)
{
    // Validity needs its own test because daysTo() returns 0 for an invalid date, which would pass
    // the length test. Equal dates are accepted. The limit is on the distance: in a common year, 1
    // January to 2 January of the next year is 366 and passes, one day more is refused.
    if (!from.isValid() || !to.isValid() || from > to || from.daysTo(to) > 366) {
        // The callback is moved away here, so the method has to return without using it again.
        reject(QStringLiteral("请选择不超过 366 天的日期区间。"), std::move(callback));
        return;
    }
    readOwn(QStringLiteral("/api/tovra-workbench/ipo"),
        items({{QStringLiteral("start_date"), dayText(from)}, {QStringLiteral("end_date"), dayText(to)}}),
        std::move(callback));
}

void TovraApi::briefing(const QString& market, TovraCallback callback)
{
    readOwn(QStringLiteral("/api/terminal/market-briefing"),
        items({{QStringLiteral("market"), market}, {QStringLiteral("lang"), QStringLiteral("cn")}}),
        std::move(callback));
}

void TovraApi::equity(const QString& kind, const QUrlQuery& query, TovraCallback callback)
{
    // The caller's kind only selects one of these fixed paths and never becomes part of the
    // address. Note that "news" leads outside the equity group.
    static const QHash<QString, QString> paths = {
        {QStringLiteral("catalog"), QStringLiteral("/api/terminal/equity/catalog")},
        {QStringLiteral("facts"), QStringLiteral("/api/terminal/equity/module")},
        {QStringLiteral("documents"), QStringLiteral("/api/terminal/equity/documents")},
        {QStringLiteral("evidence"), QStringLiteral("/api/terminal/equity/core/evidence")},
        {QStringLiteral("news"), QStringLiteral("/api/terminal/news")},
    };
    // The lookup is case-sensitive, so "News" is refused like an unknown kind. The query is not
    // looked at here and goes out as given.
    const auto path = paths.constFind(kind);
    if (path == paths.cend()) {
        reject(QStringLiteral("未知研究数据集。"), std::move(callback));
        return;
    }
    readOwn(path.value(), query, std::move(callback));
}
