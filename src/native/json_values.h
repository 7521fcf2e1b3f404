#pragma once

#include <QJsonObject>
#include <QJsonValue>
#include <QString>

#include <initializer_list>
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

// The value is a JSON text among the texts (compared exactly).
inline bool oneOfTexts(const QJsonValue& value, std::initializer_list<const char*> texts)
{
    if (!value.isString())
        return false;
    const QString text = value.toString();
    for (const char* allowed : texts) {
        if (text == QLatin1String(allowed))
            return true;
    }
    return false;
}

// A member as JSON value; an absent member is undefined and equals only another absent member.
inline QJsonValue member(const QJsonObject& object, const char* name)
{
    return object.value(QLatin1String(name));
}

// The member when it is a JSON object, else the empty object.
inline QJsonObject objectMember(const QJsonObject& object, const char* name)
{
    return object.value(QLatin1String(name)).toObject();
}

// The member as text: a JSON string gives its text, anything else the empty text.
inline QString textMember(const QJsonObject& object, const char* name)
{
    return textOf(object.value(QLatin1String(name)));
}

// Boolean tests compare with the JSON booleans: an absent or non-boolean member is neither.
inline bool isTrue(const QJsonObject& object, const char* name)
{
    return object.value(QLatin1String(name)) == QJsonValue(true);
}
inline bool isFalse(const QJsonObject& object, const char* name)
{
    return object.value(QLatin1String(name)) == QJsonValue(false);
}

// Present and JSON null: an absent member is not null.
inline bool isNull(const QJsonObject& object, const char* name)
{
    return object.contains(QLatin1String(name)) && object.value(QLatin1String(name)).isNull();
}

// The member equals the JSON text.
inline bool isText(const QJsonObject& object, const char* name, QLatin1String text)
{
    return object.value(QLatin1String(name)) == QJsonValue(text);
}

// The same member of two objects holds equal JSON values (both absent counts as equal).
inline bool sameMember(const QJsonObject& first, const QJsonObject& second, const char* name)
{
    return first.value(QLatin1String(name)) == second.value(QLatin1String(name));
}

}  // namespace TovraNative
