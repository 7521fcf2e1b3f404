#include "service/json_text.h"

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
