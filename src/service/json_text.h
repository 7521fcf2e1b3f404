#pragma once

#include <QJsonValue>
#include <QString>

#include <optional>

// Two ways the client reads a JSON member "as text"; pick by what the service may send.

// Strings only: a JSON string's text; a number, boolean or anything else is empty. For
// identities (account ids, tokens), where a number must not pass for an id.
QString jsonStringOnly(const QJsonValue& value);

// Strings, and numbers written as text: strings unchanged, whole numbers up to 2^53 in
// digits, other numbers in their shortest form, booleans as "true"/"false", anything else
// empty. For codes and keys the service may write either way.
QString jsonStringOrNumber(const QJsonValue& value);

// Milliseconds since the epoch of an ISO 8601 date-time or date from the service. The service's
// times are UTC: one without an offset is read as UTC, never as this machine's local time; one
// with "Z" or an offset is read as written. Empty when the text is not such a time.
std::optional<qint64> utcInstant(const QString& text);

// True for an HTTP status of 200 to 299.
inline bool isSuccessStatus(int status)
{
    return status >= 200 && status <= 299;
}
