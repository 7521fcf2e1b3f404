#pragma once

#include <QJsonValue>
#include <QString>

// The text form of a JSON value as replies are read "as text": strings unchanged, numbers in
// their shortest form, booleans as "true"/"false", anything else empty.
QString jsonText(const QJsonValue& value);

// True for an HTTP status of 200 to 299.
inline bool isSuccessStatus(int status)
{
    return status >= 200 && status <= 299;
}
