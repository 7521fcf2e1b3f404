/*
 * Checks and converts the values of chart control entries: a range name becomes a key, and a JSON
 * value becomes a pair of dates or nothing.
 */
#include "quote/chart_entry_values.h"

#include <QJsonObject>

namespace chartEntryValues {

namespace {

// A calendar date written exactly as "yyyy-MM-dd".
QDate isoDay(const QJsonValue& value)
{
    if (!value.isString())
        return {};
    // Writing the date back and comparing rejects any text that parses but is spelled differently.
    const QDate day = QDate::fromString(value.toString(), QStringLiteral("yyyy-MM-dd"));
    return day.isValid() && day.toString(QStringLiteral("yyyy-MM-dd")) == value.toString() ? day : QDate();
}

}  // namespace

QString rangeKey(const QString& range)
{
    if (range == QLatin1String("max"))
        return QStringLiteral("all");
    // Only the last letter goes: "6mo" becomes "6m".
    if (range.endsWith(QLatin1String("mo")))
        return range.chopped(1);
    return range;
}

std::optional<std::pair<QDate, QDate>> dateRange(const QJsonValue& value, QDate today)
{
    const QJsonObject dates = value.toObject();
    // A third member makes the object invalid, even beside two good dates.
    if (!value.isObject() || dates.size() != 2)
        return std::nullopt;
    const QDate from = isoDay(dates.value(QLatin1String("from")));
    const QDate to = isoDay(dates.value(QLatin1String("to")));
    if (!from.isValid() || !to.isValid() || from > to || to > today)
        return std::nullopt;
    return std::make_pair(from, to);
}

}  // namespace chartEntryValues
