#pragma once

#include <QJsonValue>
#include <QString>

// Value checks used when an expected feature target is recomputed.
namespace TovraNative {

// A JSON number with an integral value, at least minimum and at most 2^53 - 1. Text never counts.
bool featureInteger(const QJsonValue& value, int minimum);
// A JSON text of exactly 64 lower-case hex digits (a digest).
bool featureHex(const QJsonValue& value);
// An ISO calendar date written exactly as "yyyy-MM-dd" writes it back.
bool featureDate(const QString& text);

}  // namespace TovraNative
