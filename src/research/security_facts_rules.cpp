/*
 * Decides what the fundamentals panel may show of a stock-detail record and turns it into text.
 * recordIdentity and mergedProfile reconcile the record's two sources, its "profile" and its "f10"
 * object. For measurements, orderedMetricKeys gives the sequence, metricShown filters, and
 * metricValue, metricDetail and sourceLink produce the parts of a card. metricValue does not
 * repeat the checks of metricShown, so the filter has to run first. The functions keep no state
 * apart from constant tables built on first use.
 */
#include "research/security_facts_rules.h"

#include "market/json_member.h"

#include <QHash>
#include <QLocale>

#include <algorithm>

namespace facts {

namespace {

// The table is built once, on the first call, and shared afterwards. A key missing here is not an
// error: caption then spells the key out.
const QHash<QString, QString>& captions()
{
    static const QHash<QString, QString> table = [] {
        const std::pair<const char*, const char*> entries[] = {
            {"peTtm", "市盈率 TTM"}, {"pe", "市盈率"}, {"forwardPe", "预测市盈率"}, {"pb", "市净率"},
            {"psTtm", "市销率 TTM"}, {"marketCap", "总市值"}, {"floatMarketCap", "流通市值"}, {"totalShares", "总股本"},
            {"floatShares", "流通股本"}, {"dividendYieldTtm", "股息率 TTM"}, {"bookValuePerShare", "每股净资产"},
            {"epsTtm", "每股收益 TTM"}, {"dividendPerShare", "每股股息"}, {"nameEn", "英文全称"}, {"fullName", "全称"},
            {"fullname", "全称"}, {"industry", "行业"}, {"sector", "板块"}, {"exchange", "交易所"},
            {"securityClass", "证券类别"}, {"curr_type", "交易币种"}, {"currency", "币种"}, {"listedAt", "上市日期"},
            {"list_date", "上市日期"}, {"area", "地区"}, {"revenueQuarter", "营业收入 · 季度"},
            {"netIncomeQuarter", "净利润 · 季度"}, {"grossMargin", "毛利率"}, {"netMargin", "净利率"}, {"nav", "单位净值"},
            {"assetsUnderManagement", "资产规模"}};
        QHash<QString, QString> map;
        for (const auto& [key, caption] : entries)
            map.insert(QString::fromLatin1(key), QString::fromUtf8(caption));
        return map;
    }();
    return table;
}

}  // namespace

QString recordIdentity(const QJsonObject& data)
{
    const QJsonObject profile = data.value(QLatin1String("profile")).toObject();
    // The first candidate that is a text wins, even an empty one; a missing or non-text value
    // moves on to the next.
    for (const QJsonValue& candidate : {data.value(QLatin1String("f10")).toObject().value(QLatin1String("symbol")),
                                       profile.value(QLatin1String("ts_code"))}) {
        if (candidate.isString())
            return candidate.toString();
    }
    return profile.value(QLatin1String("symbol")).toString();
}

QJsonObject mergedProfile(const QJsonObject& data)
{
    QJsonObject profile = data.value(QLatin1String("profile")).toObject();
    const QJsonObject over = data.value(QLatin1String("f10")).toObject().value(QLatin1String("profile")).toObject();
    for (auto it = over.begin(); it != over.end(); ++it) {
        // A null in "f10" keeps the value of the base profile, whereas any other value, an empty
        // text included, replaces it.
        if (!it.value().isNull())
            profile.insert(it.key(), it.value());
    }
    return profile;
}

// Some facts are listed under two spellings, such as "listedAt" and "list_date". Each is looked up
// by itself, so a record carrying both shows both.
const QStringList& profileFields()
{
    static const QStringList fields{"fullName", "fullname", "nameEn", "industry", "sector", "exchange",
                                    "currency", "curr_type", "securityClass", "listedAt", "list_date", "area"};
    return fields;
}

const QStringList& descriptionFields()
{
    static const QStringList fields{"description", "introduction", "businessSummary"};
    return fields;
}

// Keys "grossMargin", "nav", "pb" and "pe" come out as pe, pb, grossMargin, nav: the preferred
// ones in their fixed order, then the rest alphabetically.
QStringList orderedMetricKeys(const QJsonObject& metrics)
{
    static const QStringList preferred{"peTtm", "pe", "pb", "marketCap", "epsTtm", "bookValuePerShare"};
    QStringList keys;
    for (const QString& key : preferred) {
        if (metrics.contains(key))
            keys.append(key);
    }
    // QJsonObject keeps its keys sorted.
    for (const QString& key : metrics.keys()) {
        if (!preferred.contains(key))
            keys.append(key);
    }
    return keys;
}

// Every rule can only refuse, and a measurement that none refuses is shown. The value must be a
// JSON number, so "12.3" in quotes fails, and it must have a unit.
bool metricShown(const QString& key, const QJsonObject& metric, const QString& asset)
{
    const QString unit = stringMember(metric, "unit");
    const QString currency = stringMember(metric, "currency");
    const QString validation = stringMember(metric, "validation");
    if (!metric.value(QLatin1String("value")).isDouble() || unit.isEmpty())
        return false;
    // Any unit beginning with "currency" counts as money, and an amount of money without its
    // currency is not shown.
    const bool money = unit.startsWith(QLatin1String("currency"));
    if (money && currency.isEmpty())
        return false;
    // For US stocks these three ratios need the validation mark; other US measurements,
    // "forwardPe" for example, pass without it.
    if (asset == QLatin1String("us-stock")
        && (key == QLatin1String("peTtm") || key == QLatin1String("pe") || key == QLatin1String("pb"))
        && validation != QLatin1String("same-listing-currency-quotient"))
        return false;
    if (asset == QLatin1String("hk-stock") && money && validation != QLatin1String("explicit-source-currency")) {
        // The one exception for Hong Kong amounts without the explicit mark: source, field and
        // currency must all match. The same field with currency "CNY" is refused.
        const bool hkDividend = metric.value(QLatin1String("source")) == QJsonValue(QStringLiteral("hk_fina_indicator"))
            && metric.value(QLatin1String("field")) == QJsonValue(QStringLiteral("dps_hkd"))
            && currency == QLatin1String("HKD");
        if (!hkDividend)
            return false;
    }
    return true;
}

QString metricValue(const QJsonObject& metric)
{
    // The number is not rescaled, so a percentage must arrive as 4.1, not 0.041, to read "4.10 %".
    const QString amount = QLocale().toString(metric.value(QLatin1String("value")).toDouble(), 'f', 2);
    const QString unit = stringMember(metric, "unit");
    if (unit == QLatin1String("ratio"))
        return amount + QStringLiteral(" ×");
    if (unit == QLatin1String("percent"))
        return amount + QStringLiteral(" %");
    const QString currency = stringMember(metric, "currency");
    QString value = currency.isEmpty() ? amount : currency + u' ' + amount;
    // This looks for "share" anywhere in the unit, so a money unit that contains it gets both the
    // currency code in front and the unit behind.
    if (unit.contains(QLatin1String("share")))
        value += QStringLiteral("  ") + unit;
    return value;
}

// With source "A", no period, basis "B" and no observation time the line reads "A · B": empty
// parts bring no separator.
QString metricDetail(const QJsonObject& metric)
{
    QStringList parts;
    for (const char* key : {"source", "period", "basis", "observedAt"}) {
        const QString part = stringMember(metric, key);
        if (!part.isEmpty())
            parts.append(part);
    }
    return parts.join(QStringLiteral(" · "));
}

QUrl sourceLink(const QJsonObject& metric)
{
    const QUrl url(stringMember(metric, "sourceDocUrl"), QUrl::TolerantMode);
    // The text comes from the record and ends up as a clickable link, so anything but https is
    // turned down, as is an address with a user name that could be mistaken for the host.
    if (url.isValid() && url.scheme() == QLatin1String("https") && !url.host().isEmpty() && url.userInfo().isEmpty())
        return url;
    return QUrl();
}

QString caption(const QString& key, const QString& language)
{
    if (language != QLatin1String("en")) {
        const auto known = captions().constFind(key);
        if (known != captions().cend())
            return *known;
    }
    QString spelled;
    for (qsizetype i = 0; i < key.size(); ++i) {
        spelled.append(key.at(i));
        const QChar here = key.at(i);
        // A space goes between a lower-case ASCII letter and a capital: "revenueQuarter" becomes
        // "Revenue Quarter". Underscores stay, so "list_date" becomes "List_date". The bound on i
        // comes first because key.at(i + 1) must not run past the end.
        if (i + 1 < key.size() && here >= u'a' && here <= u'z' && key.at(i + 1) >= u'A' && key.at(i + 1) <= u'Z')
            spelled.append(u' ');
    }
    if (!spelled.isEmpty())
        spelled[0] = spelled.at(0).toUpper();
    return spelled;
}

}  // namespace facts
