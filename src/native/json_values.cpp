/*
 * Converts JSON numbers to 64-bit integers, testing finiteness, fraction and range on the double
 * before the cast, which would be undefined for a value out of range.
 */
#include "native/json_values.h"

#include <cmath>

namespace TovraNative {

std::optional<qint64> exactInteger(const QJsonValue& value)
{
    if (!value.isDouble())
        return std::nullopt;
    const double number = value.toDouble();
    if (!std::isfinite(number) || std::floor(number) != number || std::fabs(number) > largestExactInteger)
        return std::nullopt;
    return static_cast<qint64>(number);
}

std::optional<qint64> wholeNumber(const QJsonValue& value)
{
    if (!value.isDouble())
        return 0;
    const double number = value.toDouble();
    // Infinity skips this branch, so exactInteger refuses it.
    if (std::isfinite(number) && std::floor(number) != number)
        return 0;
    return exactInteger(value);
}

}  // namespace TovraNative
