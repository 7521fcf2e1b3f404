#pragma once

#include <QJsonObject>
#include <QJsonValue>
#include <QString>

#include <optional>

// Readings of JSON members shared by the observations and plan checks. Service and page data
// are compared as JSON values; numbers are range-checked before any conversion.
namespace TovraNative {

// Largest integer a double holds exactly (2^53 - 1); the range of every counter read here.
inline constexpr double largestExactInteger = 9007199254740991.0;

// The number when it is a JSON number with an integral value within +-(2^53 - 1); otherwise none.
std::optional<qint64> exactInteger(const QJsonValue& value);

// A counter "read as a whole number": absent, not a number or with a fraction reads as 0; an
// integral number beyond +-(2^53 - 1) gives none, and the caller refuses rather than overflow.
std::optional<qint64> wholeNumber(const QJsonValue& value);

// The value when it is a JSON text, else the empty text.
inline QString textOf(const QJsonValue& value) { return value.isString() ? value.toString() : QString(); }

// A member as JSON value; an absent member is undefined and equals only another absent member.
inline QJsonValue member(const QJsonObject& object, const char* name)
{
    return object.value(QLatin1String(name));
}

}  // namespace TovraNative
