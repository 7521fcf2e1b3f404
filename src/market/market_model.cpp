/*
 * Holds the shared conversions between service data, stored instruments and displayed text.
 * Numbers pass through decimal(), which amount() scales for, and days travel as eight digits
 * through dayText() and compactDate(). Replies of differing shape go through tovraRows(), which
 * searches for the row array and hands it to rowsWithFields() when it sits under a row key. The
 * built-in instruments and the field labels are fixed tables.
 */
#include "market/market_model.h"

#include <QHash>
#include <QLocale>

#include <array>

QString decimal(double value, int decimals)
{
    if (!std::isfinite(value))
        return QStringLiteral("—");
    // A fixed locale keeps the grouping independent of the machine's settings: 1234.5 with two
    // decimals gives "1,234.50" everywhere. It is built once and reused by later calls.
    static const QLocale english(QLocale::English, QLocale::UnitedStates);
    return english.toString(value, 'f', decimals);
}

QString dayText(QDate date)
{
    return date.toString(QStringLiteral("yyyyMMdd"));
}

QDate compactDate(const QString& text)
{
    // The length is settled first, so the loop can index eight characters without a further check.
    if (text.size() != 8)
        return {};
    int digits[8];
    for (int i = 0; i < 8; ++i) {
        // Compared with the ASCII range, as QChar's own digit test would also let through digits
        // of other scripts, for which the subtraction below gives no value from 0 to 9.
        const char16_t c = text.at(i).unicode();
        if (c < u'0' || c > u'9')
            return {};
        digits[i] = c - u'0';
    }
    const int year = digits[0] * 1000 + digits[1] * 100 + digits[2] * 10 + digits[3];
    const int month = digits[4] * 10 + digits[5];
    const int day = digits[6] * 10 + digits[7];
    // QDate checks the calendar itself: "20240229" becomes 29 February 2024, while "20230229"
    // gives an invalid date.
    return QDate(year, month, day);
}

QString amount(double value)
{
    // Caught before scaling; an infinity would otherwise pass the first threshold and come out as
    // a dash followed by a unit.
    if (!std::isfinite(value))
        return QStringLiteral("—");
    // The unit is chosen by size without the sign, so falls scale like rises: -25000 gives "-2.50
    // 万" and 123456789 gives "1.23 亿".
    const double magnitude = std::fabs(value);
    if (magnitude >= 1e8)
        return decimal(value / 1e8, 2) + QStringLiteral(" 亿");
    if (magnitude >= 1e4)
        return decimal(value / 1e4, 2) + QStringLiteral(" 万");
    return decimal(value, 0);
}

QJsonObject encodeInstrument(const Instrument& instrument)
{
    // decodeInstrument() reads these same five keys, so both must change together for an encoded
    // instrument to decode to an equal one.
    return QJsonObject{
        {QStringLiteral("symbol"), instrument.symbol},
        {QStringLiteral("name"), instrument.name},
        {QStringLiteral("asset"), instrument.asset},
        {QStringLiteral("currency"), instrument.currency},
        {QStringLiteral("market"), instrument.market},
    };
}

Instrument decodeInstrument(const QJsonObject& object)
{
    // toString() gives the empty text for a missing key and for every non-string value.
    return Instrument{
        object.value(QLatin1String("symbol")).toString(),
        object.value(QLatin1String("name")).toString(),
        object.value(QLatin1String("asset")).toString(),
        object.value(QLatin1String("currency")).toString(),
        object.value(QLatin1String("market")).toString(),
    };
}

namespace {

// Column names plus row arrays become one object per row; anything else stays as it is.
QJsonArray rowsWithFields(const QJsonArray& rows, const QJsonArray& fields)
{
    // Only the first row decides whether the rows are cell arrays. Rows that are already objects,
    // or that come without column names, are returned untouched.
    if (fields.isEmpty() || rows.isEmpty() || !rows.first().isArray())
        return rows;
    QList<QString> names;
    names.reserve(fields.size());
    for (const QJsonValue& field : fields)
        names.append(field.toString());
    QJsonArray objects;
    for (const QJsonValue& row : rows) {
        QJsonObject object;
        // A later row that is not an array gives no cells and so becomes an empty object, which
        // keeps the row count unchanged.
        const QJsonArray cells = row.toArray();
        // Pairs names with cells up to the shorter list: names a, b, c with cells 1, 2 give {"a":
        // 1, "b": 2}; surplus cells are dropped.
        const qsizetype count = std::min(names.size(), cells.size());
        for (qsizetype i = 0; i < count; ++i)
            object.insert(names.at(i), cells.at(i));
        objects.append(object);
    }
    return objects;
}

}  // namespace

QJsonArray tovraRows(const QJsonValue& value)
{
    if (value.isArray())
        return value.toArray();
    // A value that is neither array nor object becomes an empty object here, finds no key below
    // and ends as an empty array.
    const QJsonObject object = value.toObject();
    static const std::array<QLatin1String, 9> rowKeys{
        QLatin1String("items"), QLatin1String("rows"), QLatin1String("results"),
        QLatin1String("quotes"), QLatin1String("series"), QLatin1String("history"),
        QLatin1String("records"), QLatin1String("securities"), QLatin1String("news")};
    // The order of the keys is their priority, and the first one holding an array wins even if
    // that array is empty. Column names are taken from "fields" in the same object.
    for (const QLatin1String key : rowKeys) {
        const QJsonValue rows = object.value(key);
        if (rows.isArray())
            return rowsWithFields(rows.toArray(), object.value(QLatin1String("fields")).toArray());
    }
    static const std::array<QLatin1String, 3> wrapperKeys{
        QLatin1String("data"), QLatin1String("result"), QLatin1String("payload")};
    // Reached only when no row key held an array. The first wrapper with an array or object is
    // followed for good, and later wrappers are not tried. For {"data": {"fields": ["a"], "items":
    // [[1]]}} the second call finds "items" and returns [{"a": 1}]. The recursion ends because it
    // goes one level deeper per call.
    for (const QLatin1String key : wrapperKeys) {
        const QJsonValue inner = object.value(key);
        if (inner.isArray() || inner.isObject())
            return tovraRows(inner);
    }
    return {};
}

QList<Instrument> universe()
{
    auto s = [](const char* text) { return QString::fromUtf8(text); };
    // The texts fill Instrument by position: symbol, name, asset, currency, market. They share one
    // type, so a swapped pair would still compile.
    return {
        {s("NVDA"), s("英伟达 NVIDIA"), s("stock"), s("USD"), s("NASDAQ")},
        {s("AAPL"), s("苹果 Apple"), s("stock"), s("USD"), s("NASDAQ")},
        {s("MSFT"), s("微软 Microsoft"), s("stock"), s("USD"), s("NASDAQ")},
        {s("TSLA"), s("特斯拉 Tesla"), s("stock"), s("USD"), s("NASDAQ")},
        {s("GOOGL"), s("Alphabet"), s("stock"), s("USD"), s("NASDAQ")},
        {s("AMZN"), s("亚马逊 Amazon"), s("stock"), s("USD"), s("NASDAQ")},
        {s("META"), s("Meta Platforms"), s("stock"), s("USD"), s("NASDAQ")},
        {s("TSM"), s("台积电 ADR"), s("stock"), s("USD"), s("NYSE")},
        {s("00700.HK"), s("腾讯控股"), s("stock"), s("HKD"), s("HKEX")},
        {s("09988.HK"), s("阿里巴巴"), s("stock"), s("HKD"), s("HKEX")},
        {s("00005.HK"), s("汇丰控股"), s("stock"), s("HKD"), s("HKEX")},
        {s("01810.HK"), s("小米集团"), s("stock"), s("HKD"), s("HKEX")},
        {s("600519.SH"), s("贵州茅台"), s("stock"), s("CNY"), s("SSE")},
        {s("300750.SZ"), s("宁德时代"), s("stock"), s("CNY"), s("SZSE")},
        {s("^GSPC"), s("标普 500"), s("index"), s("USD"), s("S&P")},
        {s("^IXIC"), s("纳斯达克综合指数"), s("index"), s("USD"), s("NASDAQ")},
        {s("^HSI"), s("恒生指数"), s("index"), s("HKD"), s("HSI")},
        {s("000001.SH"), s("上证综合指数"), s("index"), s("CNY"), s("SSE")},
        {s("^N225"), s("日经 225"), s("index"), s("JPY"), s("NIKKEI")},
        {s("^STOXX50E"), s("欧洲斯托克 50"), s("index"), s("EUR"), s("EURO STOXX")},
        {s("SPY"), s("SPDR S&P 500 ETF"), s("fund"), s("USD"), s("NYSE ARCA")},
        {s("QQQ"), s("Invesco QQQ Trust"), s("fund"), s("USD"), s("NASDAQ")},
        {s("02800.HK"), s("盈富基金"), s("fund"), s("HKD"), s("HKEX")},
        {s("GLD"), s("SPDR Gold Shares"), s("fund"), s("USD"), s("NYSE ARCA")},
        {s("EURUSD=X"), s("欧元 / 美元"), s("fx"), s("USD"), s("FX")},
        {s("JPY=X"), s("美元 / 日元"), s("fx"), s("JPY"), s("FX")},
        {s("HKD=X"), s("美元 / 港元"), s("fx"), s("HKD"), s("FX")},
        {s("CNY=X"), s("美元 / 人民币"), s("fx"), s("CNY"), s("FX")},
        {s("GC=F"), s("COMEX 黄金期货"), s("fut"), s("USD"), s("COMEX")},
        {s("CL=F"), s("WTI 原油期货"), s("fut"), s("USD"), s("NYMEX")},
        {s("SI=F"), s("COMEX 白银期货"), s("fut"), s("USD"), s("COMEX")},
        {s("TLT"), s("iShares 20+ 年美国国债 ETF"), s("fund"), s("USD"), s("NASDAQ")},
        {s("BTC-USD"), s("比特币 / 美元"), s("crypto"), s("USD"), s("DIGITAL ASSETS")},
        {s("ETH-USD"), s("以太币 / 美元"), s("crypto"), s("USD"), s("DIGITAL ASSETS")},
    };
}

QString fieldName(const QString& key)
{
    // The table is built on the first call and only read afterwards.
    static const QHash<QString, QString> labels = [] {
        const char* pairs[][2] = {
            {"data", "数据"},           {"profile", "公司概况"},     {"financials", "财务数据"},
            {"market", "市场数据"},     {"supply", "供应链"},        {"name", "名称"},
            {"enname", "英文名称"},     {"symbol", "代码"},          {"ts_code", "证券代码"},
            {"currency", "币种"},       {"industry", "行业"},        {"market_cap", "总市值"},
            {"market_value", "市值"},   {"pe", "市盈率"},            {"pb", "市净率"},
            {"description", "简介"},    {"total_revenue", "营业收入"}, {"revenue", "收入"},
            {"net_income", "净利润"},   {"total_assets", "总资产"},  {"open", "开盘价"},
            {"high", "最高价"},         {"low", "最低价"},           {"close", "收盘价"},
            {"trade_date", "交易日"},   {"exchange", "交易所"},      {"country", "国家 / 地区"},
            {"period", "报告期"},       {"end_date", "报告截止日"},  {"items", "记录"},
            {"rows", "记录"},           {"meta", "来源资料"},        {"source", "来源"},
            {"title", "标题"},          {"company", "公司"},         {"ann_date", "公告日"},
            {"assets", "资产"},         {"liabilities", "负债"},     {"as_of", "数据日期"},
            {"asOf", "数据日期"},       {"volume", "成交量"},        {"vol", "成交量"},
        };
        QHash<QString, QString> table;
        // If a key were listed twice, the later label would replace the earlier one.
        for (const auto& pair : pairs)
            table.insert(QString::fromUtf8(pair[0]), QString::fromUtf8(pair[1]));
        return table;
    }();
    // Matching is exact, including case, which is why "as_of" and "asOf" have separate entries; an
    // unlisted key is shown as it stands.
    return labels.value(key, key);
}
