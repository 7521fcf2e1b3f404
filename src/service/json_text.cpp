#include "service/json_text.h"

#include <QDateTime>
#include <QLocale>

#include <cmath>

QString jsonStringOnly(const QJsonValue& value)
{
    return value.isString() ? value.toString() : QString();
}

QString jsonStringOrNumber(const QJsonValue& value)
{
    switch (value.type()) {
    case QJsonValue::String:
        return value.toString();
    case QJsonValue::Double: {
        const double number = value.toDouble();
        // Whole numbers (ids, codes) read without exponent or fraction. The range is checked
        // before the conversion: a double outside qint64 does not convert.
        if (std::fabs(number) < 9.007199254740992e15 && std::trunc(number) == number)
            return QString::number(static_cast<qint64>(number));
        return QString::number(number, 'g', QLocale::FloatingPointShortest);
    }
    case QJsonValue::Bool:
        return value.toBool() ? QStringLiteral("true") : QStringLiteral("false");
    default:
        return {};
    }
}

std::optional<qint64> utcInstant(const QString& text)
{
    QDateTime parsed = QDateTime::fromString(text, Qt::ISODateWithMs);
    if (parsed.timeSpec() == Qt::LocalTime) {
        // Read again with the UTC mark, so that no local rule (a time skipped by a clock
        // change) ever touches the fields.
        parsed = text.size() > 10 ? QDateTime::fromString(text + QLatin1Char('Z'), Qt::ISODateWithMs)
                                  : QDate::fromString(text, Qt::ISODate).startOfDay(Qt::UTC);
    }
    if (!parsed.isValid())
        return std::nullopt;
    return parsed.toMSecsSinceEpoch();
}
