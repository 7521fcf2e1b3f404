/*
 * Turns a dataset's JSON description and the texts typed for it into checked parameters and query
 * items, then a reply's JSON into a status line, columns, CSV and a digest. The functions share no
 * state beyond constant tables, so each result depends on the arguments alone. workbenchParameters
 * builds the entries that validWorkbenchParameters judges; workbenchQueryItems takes only the
 * types from them and reads the values again from the editors. workbenchValueText is the common
 * path from JSON to text, so a change there reaches options, search, status and CSV alike.
 */
#include "research/workbench_data.h"

#include "market/terminal_controls.h"
#include "market/whole_text.h"

#include <QDate>
#include <QHash>
#include <QJsonDocument>

#include <algorithm>
#include <cmath>

namespace {

// Callers pass only arrays and objects; a scalar would come out as an empty object. Qt keeps
// object keys sorted, so the text does not depend on the order in which members arrived.
QString compact(const QJsonValue& value)
{
    return QString::fromUtf8(value.isArray() ? QJsonDocument(value.toArray()).toJson(QJsonDocument::Compact)
                                             : QJsonDocument(value.toObject()).toJson(QJsonDocument::Compact));
}

// A missing, non-string or unknown type becomes "text", which the validator checks only for being
// filled when required. The match is case-sensitive.
QString normalisedType(const QJsonValue& type)
{
    const QString text = type.toString();
    if (text == QLatin1String("int") || text == QLatin1String("number"))
        return QStringLiteral("integer");
    static const QStringList known{QStringLiteral("text"), QStringLiteral("date"), QStringLiteral("integer"),
                                   QStringLiteral("enum")};
    return known.contains(text) ? text : QStringLiteral("text");
}

// Whether a spreadsheet would run the text as a formula: "=", "+", "@" or "-" first, behind any
// white space or byte-order marks.
bool looksLikeFormula(const QString& text)
{
    for (const QChar c : text) {
        // QChar::isSpace does not count U+FEFF, so it is tested by itself. The first character
        // that is neither decides: "  =A1" is a formula, "a=1" is not.
        if (c.isSpace() || c == QChar(0xFEFF))
            continue;
        return c == u'=' || c == u'+' || c == u'@' || c == u'-';
    }
    return false;
}

QString csvCell(const QString& text, bool guard)
{
    QString cell = guard && looksLikeFormula(text) ? QLatin1Char('\'') + text : text;
    // Inner quotes are doubled before the outer pair is added, or the outer pair would be doubled
    // too. With the guard on, =A"1 becomes "'=A""1".
    cell.replace(QLatin1Char('"'), QLatin1String("\"\""));
    return QLatin1Char('"') + cell + QLatin1Char('"');
}

}  // namespace

QString workbenchValueText(const QJsonValue& value)
{
    switch (value.type()) {
    case QJsonValue::String:
        return value.toString();
    case QJsonValue::Bool:
        return value.toBool() ? QStringLiteral("是") : QStringLiteral("否");
    // Twelve significant digits are kept, so 1234567890123 reads 1.23456789012e+12, in the CSV as
    // well.
    case QJsonValue::Double:
        // QString::number is locale-free and prints 'g' as C does: 1e+12, 1e-05.
        return QString::number(value.toDouble(), 'g', 12);
    case QJsonValue::Object: {
        const QJsonObject object = value.toObject();
        // The first member holding a string wins, even an empty one; members of other types are
        // passed over.
        for (const char* key : {"cn", "en", "name", "label"}) {
            const QJsonValue member = object.value(QLatin1String(key));
            if (member.isString())
                return member.toString();
        }
        return compact(value);
    }
    case QJsonValue::Array:
        return compact(value);
    default:
        return QStringLiteral("—");
    }
}

QString workbenchFieldName(const QString& key)
{
    static const QHash<QString, QString> labels{
        {"symbol", "代码"},         {"ts_code", "证券代码"},      {"sub_code", "申购代码"},   {"name", "名称"},
        {"price", "价格"},          {"changePct", "变动 (%)"},    {"asOf", "数据时间"},       {"marketDate", "交易日期"},
        {"session", "交易时段"},    {"status", "覆盖状态"},       {"trade_date", "交易日期"}, {"trade_time", "交易时间"},
        {"trade_cal", "交易日历"},  {"start_date", "起始日期"},   {"end_date", "截止日期"},   {"exchange", "交易所"},
        {"is_open", "是否开市"},    {"index_code", "指数代码"},   {"limit", "行数"},          {"ipo_date", "申购日期"},
        {"issue_date", "上市日期"}, {"amount", "发行总量"},       {"market_amount", "网上发行量"}, {"pe", "市盈率"},
        {"limit_amount", "申购上限"}, {"funds", "募集资金"},      {"ballot", "中签率"},       {"market", "市场"},
        {"close", "收盘"},          {"open", "开盘"},             {"high", "最高"},           {"low", "最低"},
        {"vol", "成交量"},          {"rank", "排名"},             {"volume", "成交量"},       {"mean20", "20日均量"},
        {"ratio", "量比"},          {"advancers", "上涨"},        {"decliners", "下跌"},      {"unchanged", "持平"},
        {"total", "覆盖数量"},      {"ticker", "代码"},           {"currency", "货币"},       {"label", "区间"},
        {"count", "数量"},          {"source", "来源"},           {"coverage", "覆盖范围"},
    };
    // Labels are not unique ("vol" and "volume" share one), so columns must be identified by key,
    // not by label.
    return labels.value(key, key);
}

QJsonArray workbenchParameters(const QJsonObject& dataset, const std::function<QString(const QString&)>& valueOf)
{
    QJsonArray entries;
    for (const QJsonValue& element : dataset.value(QStringLiteral("params")).toArray()) {
        const QJsonObject parameter = element.toObject();
        const QString name = parameter.value(QStringLiteral("name")).toString();
        const QString type = normalisedType(parameter.value(QStringLiteral("type")));
        QString value = valueOf(name);
        if (type == QLatin1String("date")) {
            // The compact form is rewritten for the validator: 20240131 becomes 2024-01-31. Text
            // that does not parse this way stays as typed and is left for the validator to judge.
            const QDate day = QDate::fromString(value, QStringLiteral("yyyyMMdd"));
            if (day.isValid())
                value = day.toString(Qt::ISODate);
        }
        // Options are stored as display text because the enum check compares them with a string
        // value: the number 5 must become "5" to match.
        QJsonArray options;
        for (const QJsonValue& option : parameter.value(QStringLiteral("options")).toArray())
            options.append(workbenchValueText(option));
        entries.append(QJsonObject{{QStringLiteral("name"), name},
                                   {QStringLiteral("type"), type},
                                   {QStringLiteral("required"), parameter.value(QStringLiteral("required")).toBool(false)},
                                   {QStringLiteral("value"), value},
                                   {QStringLiteral("options"), options}});
    }
    return entries;
}

bool validWorkbenchParameters(const QJsonArray& parameters)
{
    for (const QJsonValue& element : parameters) {
        const QJsonObject entry = element.toObject();
        const QString value = entry.value(QStringLiteral("value")).toString();
        const QString type = entry.value(QStringLiteral("type")).toString();
        if (value.isEmpty()) {
            // An empty value never reaches the type checks: it fails if required and passes
            // otherwise.
            if (entry.value(QStringLiteral("required")).toBool())
                return false;
            continue;
        }
        bool ok = true;
        if (type == QLatin1String("date")) {
            const QDate day = QDate::fromString(value, Qt::ISODate);
            // The date must write back to the very same text, so any spelling the parser tolerates
            // but would print differently is refused.
            ok = day.isValid() && day.year() >= 1 && day.toString(Qt::ISODate) == value;
        } else if (type == QLatin1String("integer")) {
            // Only the success flag matters here. " 42 " passes, while 9223372036854775808
            // overflows and fails.
            value.trimmed().toLongLong(&ok, 10);
        } else if (type == QLatin1String("enum")) {
            ok = entry.value(QStringLiteral("options")).toArray().contains(value);
        }
        if (!ok)
            return false;
    }
    return true;
}

QList<std::pair<QString, QString>> workbenchQueryItems(int limit, const QJsonArray& parameters,
                                                       const QList<std::pair<QString, QString>>& editorValues)
{
    // Types are looked up by name; an editor whose name has no entry gets an empty type and its
    // value is sent merely trimmed.
    QHash<QString, QString> types;
    for (const QJsonValue& element : parameters) {
        const QJsonObject entry = element.toObject();
        types.insert(entry.value(QStringLiteral("name")).toString(), entry.value(QStringLiteral("type")).toString());
    }
    QList<std::pair<QString, QString>> items{{QStringLiteral("limit"), QString::number(limit)}};
    for (const auto& [name, raw] : editorValues) {
        QString value = raw.trimmed();
        // 2024-01-31 and 20240131 both go out as 20240131. The emptiness test comes afterwards, so
        // a date of hyphens alone is dropped.
        if (types.value(name) == QLatin1String("date"))
            value.remove(QLatin1Char('-'));
        if (!value.isEmpty())
            items.append({name, value});
    }
    return items;
}

int workbenchRowLimit(const QJsonObject& dataset)
{
    const QJsonValue rows = dataset.value(QStringLiteral("max_rows"));
    const double value = rows.toDouble();
    // A missing, non-numeric or fractional limit, such as 250.5, falls back to 1000.
    if (!rows.isDouble() || value != std::floor(value))
        return 1000;
    // Clamping comes before the conversion because a double outside int's range has no defined
    // result. 0 gives 1 and 5000 gives 1000.
    return int(std::clamp(value, 1.0, 1000.0));
}

QString workbenchCategory(const QJsonObject& dataset)
{
    const QJsonValue domain = dataset.value(QStringLiteral("domain"));
    // An empty "domain" string still counts, and "category" is then not consulted.
    if (domain.isString())
        return domain.toString();
    return dataset.value(QStringLiteral("category")).toString();
}

bool workbenchListed(const QJsonObject& dataset, const QString& category, const QString& needle)
{
    if (!category.isEmpty() && category != workbenchCategory(dataset))
        return false;
    const QString trimmed = needle.trimmed();
    if (trimmed.isEmpty())
        return true;
    // The spaces keep a search word from matching across the end of one text and the start of the
    // next.
    const QString searched = workbenchValueText(dataset.value(QStringLiteral("label"))) + QLatin1Char(' ')
                             + dataset.value(QStringLiteral("id")).toString() + QLatin1Char(' ')
                             + workbenchValueText(dataset.value(QStringLiteral("description")));
    return searched.contains(trimmed, Qt::CaseInsensitive);
}

QString workbenchResultSummary(const QJsonObject& reply)
{
    QStringList parts{QStringLiteral("%1 条记录").arg(reply.value(QStringLiteral("data")).toArray().size())};
    const QJsonValue source = reply.value(QStringLiteral("source"));
    parts.append(source.isString() ? source.toString() : QStringLiteral("Tovra"));
    const QString asOf = reply.value(QStringLiteral("as_of")).toString();
    if (!asOf.isEmpty())
        parts.append(QStringLiteral("截至 ") + asOf);
    const QJsonValue complete = reply.value(QStringLiteral("is_complete"));
    // Only an explicit false adds the warning; a missing or non-boolean flag adds nothing.
    if (complete.isBool() && !complete.toBool())
        parts.append(QStringLiteral("来源覆盖不完整"));
    return parts.join(QStringLiteral("  ·  "));
}

QStringList workbenchResultFields(const QJsonObject& reply)
{
    QStringList fields;
    for (const QJsonValue& field : reply.value(QStringLiteral("fields")).toArray()) {
        if (field.isString())
            fields.append(field.toString());
    }
    const QJsonArray rows = reply.value(QStringLiteral("data")).toArray();
    if (fields.isEmpty() && !rows.isEmpty())
        fields = rows.first().toObject().keys();
    return fields;
}

QByteArray workbenchCsv(const QStringList& fields, const QJsonArray& rows)
{
    QStringList lines;
    lines.reserve(rows.size() + 1);
    QStringList cells;
    for (const QString& field : fields)
        cells.append(csvCell(field, true));
    lines.append(cells.join(QLatin1Char(',')));
    for (const QJsonValue& element : rows) {
        const QJsonObject row = element.toObject();
        cells.clear();
        for (const QString& field : fields) {
            const QJsonValue value = row.value(field);
            // Null and missing members become empty cells here, not the dash used for display.
            const QString text = value.isNull() || value.isUndefined() ? QString() : workbenchValueText(value);
            // JSON numbers go unguarded so that -5 stays a number; the string "-5" gets the
            // apostrophe.
            cells.append(csvCell(text, !value.isDouble()));
        }
        lines.append(cells.join(QLatin1Char(',')));
    }
    return QByteArray("\xEF\xBB\xBF") + lines.join(QLatin1String("\r\n")).toUtf8();
}

QString workbenchResultHash(const QStringList& fields, const QJsonArray& rows)
{
    // Rows are digested as received, so reordering fields or rows changes the digest, and so does
    // a member that no column shows.
    return TerminalControls::digest(
        QJsonObject{{QStringLiteral("fields"), QJsonArray::fromStringList(fields)}, {QStringLiteral("rows"), rows}});
}

QString workbenchExportName(const QString& dataset, const QDateTime& now)
{
    // Both values are filled in by one arg call, so a "%2" inside the dataset id is not replaced
    // by the date.
    return QStringLiteral("tovra-%1-%2.csv").arg(dataset, now.toUTC().date().toString(Qt::ISODate));
}
