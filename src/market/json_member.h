#pragma once

#include <QJsonObject>
#include <QLatin1String>
#include <QString>

// A member of a JSON object as text: its string, or empty when it is missing or not a string.
inline QString stringMember(const QJsonObject& object, const char* key)
{
    return object.value(QLatin1String(key)).toString();
}
