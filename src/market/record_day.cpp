/*
 * Reads a day from a JSON value, trying ISO first and the compact form second.
 */
#include "market/record_day.h"

#include "market/market_model.h"

#include <QVariant>

QDate lenientDay(const QJsonValue& value)
{
    const QString text = value.toVariant().toString();
    const QDate iso = QDate::fromString(text, Qt::ISODate);
    return iso.isValid() ? iso : compactDate(text);
}
