#include "market/json_number.h"

#include <QString>

#include <cmath>

std::optional<qint64> wholeNumber(const QJsonValue& value, qint64 lowest, qint64 highest)
{
    if (value.isDouble()) {
        const double number = value.toDouble();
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
