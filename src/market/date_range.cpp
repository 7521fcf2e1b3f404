/*
 * Detects date ranges that run backwards, for one pair of days or a list of parameter entries. The
 * list check uses the pair check, so a missing or unreadable day does not count as reversed.
 */
#include "market/date_range.h"

#include <QHash>
#include <QJsonObject>

bool reversedDateRange(const QDate& start, const QDate& end)
{
    return start.isValid() && end.isValid() && start > end;
}

QString reversedDateRangeText()
{
    return QStringLiteral("起始日期晚于截止日期，请调整日期区间。");
}

QString reversedParameterRange(const QJsonArray& parameters)
{
    // Days are gathered before comparing, since an end may stand ahead of its start in the list.
    QHash<QString, QDate> days;
    QStringList starts;
    for (const QJsonValue& element : parameters) {
        const QJsonObject parameter = element.toObject();
        if (parameter.value(QLatin1String("type")).toString() != QLatin1String("date"))
            continue;
        const QString name = parameter.value(QLatin1String("name")).toString();
        days.insert(name, QDate::fromString(parameter.value(QLatin1String("value")).toString(), Qt::ISODate));
        if (name.startsWith(QLatin1String("start")))
            starts.append(name);
    }
    for (const QString& start : std::as_const(starts)) {
        // "startDate" is paired with "endDate"; without such an entry the lookup yields an invalid
        // day.
        const QString end = QStringLiteral("end") + start.mid(5);
        if (reversedDateRange(days.value(start), days.value(end)))
            return start;
    }
    return {};
}
