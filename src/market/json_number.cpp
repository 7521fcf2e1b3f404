/*
 * Turns loosely typed JSON values into integers, testing the range while the number is still a
 * double, because converting an out-of-range double to an integer is undefined.
 */
#include "market/json_number.h"

#include <QString>

#include <algorithm>
#include <climits>
#include <cmath>

int clampedInt(const QJsonValue& value, int fallback, int lowest, int highest)
{
    double number = value.isDouble() ? value.toDouble() : double(fallback);
    if (!std::isfinite(number))
        number = fallback;
    // The fallback is clamped too; within 8 to 40, 12.9 gives 12 and 1e12 gives 40.
    return int(std::clamp(number, double(lowest), double(highest)));
}

std::optional<qint64> wholeNumber(const QJsonValue& value, qint64 lowest, qint64 highest)
{
    if (value.isDouble()) {
        const double number = value.toDouble();
        // 1e300 has no fraction, so only the range test stops it.
        if (!std::isfinite(number) || std::trunc(number) != number || number < double(lowest) || number > double(highest))
            return std::nullopt;
        return qint64(number);
    }
    if (value.isString()) {
        bool ok = false;
        const qlonglong number = value.toString().toLongLong(&ok);
        if (!ok || number < lowest || number > highest)
            return std::nullopt;
        return qint64(number);
    }
    return std::nullopt;
}

int wholeInt(const QJsonValue& value, int fallback)
{
    // The type is tested first because wholeNumber() would also accept the text "12".
    return value.isDouble() ? int(wholeNumber(value, INT_MIN, INT_MAX).value_or(fallback)) : fallback;
}
