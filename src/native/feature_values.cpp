/*
 * Strict checks on single values, which refuse anything not written in the one expected form.
 */
#include "native/feature_values.h"

#include "market/whole_text.h"
#include "native/json_values.h"

#include <QDate>

#include <cmath>

namespace TovraNative {

bool featureInteger(const QJsonValue& value, int minimum)
{
    if (!value.isDouble())
        return false;
    const double number = value.toDouble();
    // Compared as doubles before any conversion: the bounds keep the value inside 64 bits.
    return std::isfinite(number) && std::floor(number) == number && number >= double(minimum)
        && number <= largestExactInteger;
}

bool featureHex(const QJsonValue& value)
{
    static const QRegularExpression hex = wholePattern("[a-f0-9]{64}");
    return value.isString() && matchesWhole(hex, value.toString());
}

bool featureDate(const QString& text)
{
    // Parsing alone is too lenient, so the date is written back and must give the same characters.
    // "2023-02-30" fails as no real date, and text after the day fails the comparison.
    const QDate date = QDate::fromString(text, Qt::ISODate);
    return date.isValid() && date.toString(Qt::ISODate) == text;
}

}  // namespace TovraNative
