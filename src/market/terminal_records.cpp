/*
 * Normalises a JSON reply into an array of objects and derives a table from it. The array from
 * collect goes to columns, which picks and orders the keys; heading then turns a key into a column
 * title and scalar turns a value into cell text. The functions keep no state between calls apart
 * from constant lookup tables built on first use.
 */
#include "market/terminal_records.h"

#include "market/market_model.h"

#include <QHash>
#include <QJsonObject>
#include <QSet>

#include <algorithm>
#include <array>

namespace {

// Keeps count and order and gives every element an object form, so columns can find a key for it:
// [5, {"a": 1}] becomes [{"value": 5}, {"a": 1}].
QJsonArray wrapElements(const QJsonArray& array)
{
    QJsonArray records;
    for (const QJsonValue& element : array) {
        if (element.isObject())
            records.append(element);
        else
            records.append(QJsonObject{{QStringLiteral("value"), element}});
    }
    return records;
}

const QHash<QString, QString>& chineseHeadings()
{
    // A function-local static is built once, on the first call, and the same table is returned
    // each time. That lets heading compare an iterator from one call with cend() from another.
    static const QHash<QString, QString> table = [] {
        const char* pairs[][2] = {
            {"ts_code", "证券代码"}, {"symbol", "代码"},       {"ticker", "代码"},
            {"trade_date", "交易日"}, {"date", "日期"},        {"title", "标题"},
            {"name", "名称"},        {"type", "类型"},         {"close", "收盘"},
            {"open", "开盘"},        {"vol", "成交量"},        {"volume", "成交量"},
            {"amount", "成交额"},    {"turnover", "成交额"},   {"pct_chg", "涨跌幅"},
            {"pct_change", "涨跌幅"}, {"marketId", "市场"},    {"publisher", "来源"},
            {"published_at", "发布时间"}, {"label", "项目"},   {"record", "数据"},
            {"section", "分类"},     {"from", "上游"},         {"to", "下游"},
            {"evidenceStatus", "证据状态"}, {"validCanonicalYears", "有效年度"},
            {"issuer", "发行人"},    {"maturity_date", "到期日"}, {"rate", "利率"},
            {"yield", "收益率"},     {"currency", "币种"},     {"source", "来源"},
            {"value", "数值"},       {"year", "年度"},
        };
        QHash<QString, QString> headings;
        for (const auto& pair : pairs)
            headings.insert(QString::fromUtf8(pair[0]), QString::fromUtf8(pair[1]));
        return headings;
    }();
    return table;
}

}  // namespace

QJsonArray TerminalRecords::collect(const QJsonValue& reply)
{
    if (reply.isArray())
        return wrapElements(reply.toArray());
    if (reply.isObject()) {
        const QJsonObject object = reply.toObject();
        // An empty result here is not an answer; it only means the search goes on with the known
        // record keys.
        const QJsonArray rows = tovraRows(object);
        if (!rows.isEmpty())
            return rows;
        // The order is a priority. A reply holding both "facts" and "rows" as arrays shows only
        // the facts, and an array found first ends the search even when it is empty.
        static const std::array<QLatin1String, 10> recordKeys{
            QLatin1String("facts"),    QLatin1String("documents"), QLatin1String("evidence"),
            QLatin1String("records"),  QLatin1String("entities"),  QLatin1String("groups"),
            QLatin1String("stories"),  QLatin1String("topics"),    QLatin1String("items"),
            QLatin1String("rows")};
        for (const QLatin1String key : recordKeys) {
            const QJsonValue value = object.value(key);
            if (value.isArray())
                return wrapElements(value.toArray());
        }
        // With no record array, each member becomes a row of its own: {"a": 1, "b": 2} gives two
        // records, labelled a and b. A nested value is kept whole and is shortened only by scalar.
        QJsonArray records;
        for (auto it = object.begin(); it != object.end(); ++it)
            records.append(QJsonObject{{QStringLiteral("label"), it.key()},
                                       {QStringLiteral("value"), it.value()}});
        return records;
    }
    // Null and undefined give no records, while a lone string, number or boolean below gives one
    // record.
    if (reply.isNull() || reply.isUndefined())
        return {};
    return QJsonArray{QJsonObject{{QStringLiteral("value"), reply}}};
}

QStringList TerminalRecords::columns(const QJsonArray& records)
{
    QSet<QString> keys;
    for (const QJsonValue& record : records) {
        if (!record.isObject())
            continue;
        const QJsonObject object = record.toObject();
        for (auto it = object.begin(); it != object.end(); ++it)
            keys.insert(it.key());
    }
    static const std::array<QLatin1String, 20> preferred{
        QLatin1String("section"),   QLatin1String("ts_code"),    QLatin1String("symbol"),
        QLatin1String("ticker"),    QLatin1String("name"),       QLatin1String("label"),
        QLatin1String("title"),     QLatin1String("trade_date"), QLatin1String("date"),
        QLatin1String("close"),     QLatin1String("pct_chg"),    QLatin1String("pct_change"),
        QLatin1String("value"),     QLatin1String("vol"),        QLatin1String("amount"),
        QLatin1String("from"),      QLatin1String("to"),         QLatin1String("type"),
        QLatin1String("publisher"), QLatin1String("published_at")};
    QStringList result;
    for (const QLatin1String key : preferred) {
        // remove is true only when the key was present, so a preferred key is added once and
        // cannot come back among the rest.
        if (keys.remove(key))
            result.append(key);
    }
    QStringList rest(keys.begin(), keys.end());
    // A QSet has no fixed order; sorting keeps the remaining columns in the same place from one
    // run to the next.
    std::sort(rest.begin(), rest.end());
    result.append(rest);
    // The cut comes last, so it falls on the unlisted keys first: with 5 preferred and 10 other
    // keys, the first 7 others in sorted order stay.
    if (result.size() > 12)
        result.resize(12);
    return result;
}

// Any language other than "en" takes the Chinese table, with fieldName as the fallback for an
// unlisted key. English only swaps underscores, so "trade_date" reads "trade date".
QString TerminalRecords::heading(const QString& key, const QString& language)
{
    if (language == QLatin1String("en"))
        return QString(key).replace(QLatin1Char('_'), QLatin1Char(' '));
    const auto found = chineseHeadings().constFind(key);
    return found != chineseHeadings().cend() ? found.value() : fieldName(key);
}

QString TerminalRecords::scalar(const QJsonValue& value, const QString& preferredKey)
{
    if (value.isString())
        return value.toString();
    // Fourteen significant digits hide binary rounding: 0.30000000000000004 is shown as 0.3.
    if (value.isDouble())
        return QString::number(value.toDouble(), 'g', 14);
    if (value.isBool())
        return value.toBool() ? QStringLiteral("✓") : QStringLiteral("×");
    // toObject gives an empty object for an array or null, so the lookups below find nothing and
    // control reaches the array count or the dash.
    const QJsonObject object = value.toObject();
    const QJsonValue preferred = object.value(preferredKey);
    if (preferred.isString())
        return preferred.toString();
    // The first key holding a string wins; a number is passed over, so {"id": 7} ends as a dash
    // unless preferredKey finds text.
    for (const char* key : {"name", "title", "label", "symbol", "code", "id"}) {
        const QJsonValue candidate = object.value(QLatin1String(key));
        if (candidate.isString())
            return candidate.toString();
    }
    if (value.isArray())
        return QStringLiteral("[%1]").arg(value.toArray().size());
    return QStringLiteral("—");
}
