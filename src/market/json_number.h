#pragma once

#include <QJsonValue>
#include <QtGlobal>

#include <optional>

// A whole number from a service value, range-checked before any conversion: a JSON number
// without a fraction, or a decimal text, between lowest and highest (both within ±2^53, where
// every whole double is exact). Anything else, a value past the range included, gives nothing.
std::optional<qint64> wholeNumber(const QJsonValue& value, qint64 lowest, qint64 highest);

// A JSON number (a text does not count) that is a whole number in int range; `fallback` for
// anything else.
int wholeInt(const QJsonValue& value, int fallback);

// A size-like number (a font or icon size, a line width) brought into [lowest, highest] before
// it becomes an int, its fraction dropped; `fallback` when the value is no finite JSON number.
int clampedInt(const QJsonValue& value, int fallback, int lowest, int highest);
