/*
 * Reads price charts and symbol searches from the outside provider at providerOrigin(). Input is
 * checked before an address is built, because a symbol becomes part of the path; refused input
 * goes to reject and no request is sent. Both chart methods also compare the symbol named in the
 * reply with the one asked for before they hand the chart on. A search reply is passed to the
 * caller as it arrives.
 */
#include "service/tovra_api.h"

#include "service/service_config.h"
#include "service/service_endpoint.h"

#include <QDateTime>
#include <QJsonArray>
#include <QRegularExpression>
#include <QSet>
#include <QTimeZone>

namespace {

const QString chartPath = QStringLiteral("/v8/finance/chart/");

// Symbols the outside chart endpoint is asked for; anything else never reaches its path.
bool allowedSymbol(const QString& symbol)
{
    // One leading character and up to 39 more, so 1 to 40 in all. Slash, percent sign, question
    // mark and lower case are not in the set, and a dot cannot come first: "^ABC" passes, "../x"
    // does not.
    static const QRegularExpression allowed(
        QRegularExpression::anchoredPattern(QStringLiteral("[A-Z0-9^][A-Z0-9.^=_-]{0,39}")));
    return allowed.match(symbol).hasMatch();
}

bool allowedRange(const QString& range)
{
    // The match is exact, so "1Y" or a range with a space around it is refused.
    static const QSet<QString> ranges = {
        QStringLiteral("1d"), QStringLiteral("5d"), QStringLiteral("1mo"), QStringLiteral("3mo"),
        QStringLiteral("6mo"), QStringLiteral("ytd"), QStringLiteral("1y"), QStringLiteral("2y"),
        QStringLiteral("5y"), QStringLiteral("10y"), QStringLiteral("max"),
    };
    return ranges.contains(range);
}

QString intervalOf(const QString& range)
{
    // The shorter the range, the finer the bars. Everything from "1mo" to "max" falls through to
    // daily bars; unknown ranges were already refused by allowedRange().
    if (range == QLatin1String("1d"))
        return QStringLiteral("5m");
    if (range == QLatin1String("5d"))
        return QStringLiteral("15m");
    return QStringLiteral("1d");
}

// True when the chart holds exactly one series and it is the requested symbol's.
bool chartOf(const QJsonObject& chart, const QString& symbol)
{
    const QJsonArray series = chart.value(QLatin1String("result")).toArray();
    // A missing or null result reads as an empty array and fails here too.
    if (series.size() != 1)
        return false;
    // A missing level yields an empty text in the end, which cannot equal a symbol that has passed
    // allowedSymbol().
    const QJsonValue reported = series.at(0).toObject().value(QLatin1String("meta")).toObject().value(QLatin1String("symbol"));
    return reported.toString().compare(symbol, Qt::CaseInsensitive) == 0;
}

}  // namespace

void TovraApi::publicHistory(const QString& symbol, const QString& range, TovraCallback callback)
{
    // Normalised before the check because the pattern takes upper case only. The same text is then
    // used for the path and for the comparison with the reply.
    const QString normalised = symbol.trimmed().toUpper();
    if (!allowedSymbol(normalised) || !allowedRange(range)) {
        reject(QStringLiteral("该代码或时间范围无效。"), std::move(callback));
        return;
    }
    QUrlQuery query;
    query.addQueryItem(QStringLiteral("range"), range);
    query.addQueryItem(QStringLiteral("interval"), intervalOf(range));
    request(endpoint(providerOrigin(), chartPath + normalised, query), {}, false,
            [normalised, callback = std::move(callback)](const TovraResult& result) {
                if (!result.succeeded()) {
                    callback(result);
                    return;
                }
                const QJsonObject chart = result.body.value(QLatin1String("chart")).toObject();
                // The error key has to be present and null; a reply that lacks the key is refused
                // just like one that reports an error.
                const bool noError = chart.contains(QLatin1String("error")) && chart.value(QLatin1String("error")).isNull();
                if (noError && chartOf(chart, normalised))
                    callback(result);
                else
                    callback(TovraResult{result.status, QStringLiteral("数据源未返回该证券的图表。"), {}});
            });
}

void TovraApi::publicHistoryBetween(const QString& symbol, QDate from, QDate to, TovraCallback callback)
{
    // One day before the first date to two days after the last, in UTC.
    const QDateTime start = from.isValid() ? from.addDays(-1).startOfDay(QTimeZone::utc()) : QDateTime();
    const QDateTime end = to.isValid() ? to.addDays(2).startOfDay(QTimeZone::utc()) : QDateTime();
    // An invalid date leaves its QDateTime invalid and is caught here. Unlike publicHistory(), the
    // symbol is tested and sent as given, so "abc" is refused where "ABC" passes.
    if (!start.isValid() || !end.isValid() || from > to || !allowedSymbol(symbol)) {
        reject(QStringLiteral("Invalid chart period"), std::move(callback));
        return;
    }
    QUrlQuery query;
    // Both bounds are sent in whole seconds. For the 10th to the 12th they are midnight on the 9th
    // and midnight on the 14th, five days or 432000 seconds apart.
    query.addQueryItem(QStringLiteral("period1"), QString::number(start.toSecsSinceEpoch()));
    query.addQueryItem(QStringLiteral("period2"), QString::number(end.toSecsSinceEpoch()));
    query.addQueryItem(QStringLiteral("interval"), QStringLiteral("1d"));
    request(endpoint(providerOrigin(), chartPath + symbol, query), {}, false,
            [symbol, callback = std::move(callback)](const TovraResult& result) {
                if (!result.succeeded()) {
                    callback(result);
                    return;
                }
                // A chart for another symbol is reported as 502 with an empty body, so its prices
                // never reach the caller.
                if (chartOf(result.body.value(QLatin1String("chart")).toObject(), symbol))
                    callback(result);
                else
                    callback(TovraResult{502, QStringLiteral("Chart symbol mismatch"), {}});
            });
}

void TovraApi::publicSearch(const QString& text, TovraCallback callback)
{
    const QString trimmed = text.trimmed();
    // The length is taken after trimming and counts UTF-16 units, so a character outside the basic
    // plane counts as two.
    if (trimmed.isEmpty() || trimmed.size() > 100) {
        reject(QStringLiteral("请输入 1–100 个字符。"), std::move(callback));
        return;
    }
    QUrlQuery query;
    query.addQueryItem(QStringLiteral("q"), trimmed);
    query.addQueryItem(QStringLiteral("quotesCount"), QStringLiteral("18"));
    query.addQueryItem(QStringLiteral("newsCount"), QStringLiteral("0"));
    request(endpoint(providerOrigin(), QStringLiteral("/v1/finance/search"), query), {}, false, std::move(callback));
}
