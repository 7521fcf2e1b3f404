#pragma once

#include <QJsonObject>
#include <QJsonValue>
#include <QVariant>
#include <QLatin1String>
#include <QString>

#include <initializer_list>

// A member of a JSON object as text: its string, or empty when it is missing or not a string.
inline QString stringMember(const QJsonObject& object, const char* key)
{
    return object.value(QLatin1String(key)).toString();
}

// A JSON value as plain text whatever its type: a number's digits, "true" or "false", a
// string as it is; empty for null, arrays and objects.
inline QString variantText(const QJsonValue& value)
{
    return value.toVariant().toString();
}

// Exactly the JSON value true.
inline bool isJsonTrue(const QJsonValue& value)
{
    return value == QJsonValue(true);
}

// The first of the members that is a string (an empty string counts); empty when none is.
inline QString firstStringMember(const QJsonObject& object, std::initializer_list<const char*> keys)
{
    for (const char* key : keys) {
        const QJsonValue value = object.value(QLatin1String(key));
        if (value.isString())
            return value.toString();
    }
    return {};
}
