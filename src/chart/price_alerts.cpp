/*
 * Fires price alerts by comparing successive quotes with the levels stored in the chart's alert
 * objects. checkAlerts asks for one quote at a time, and alertReply tests that price against each
 * alert, so one request serves them all. An alert's first quote is only remembered; a later one on
 * the other side of the level, or on it, fires the alert.
 */
#include "chart/chart.h"

#include "service/tovra_api.h"

#include <QJsonArray>
#include <QPointer>
#include <QToolTip>

#include <cmath>
#include <limits>

namespace {

// The quoted price: the first of "last", "price", "close", "latest_price" that is a finite
// number or a text that reads as one; NaN when none is.
double quotedPrice(QJsonObject body)
{
    // Each key is looked up in the object opened before it, so a quote inside data is reached, but
    // not data inside quote.
    for (const char* key : {"data", "quote", "security"}) {
        const QJsonValue inner = body.value(QLatin1String(key));
        if (inner.isObject())
            body = inner.toObject();
    }
    for (const char* key : {"last", "price", "close", "latest_price"}) {
        const QJsonValue value = body.value(QLatin1String(key));
        double price = std::numeric_limits<double>::quiet_NaN();
        if (value.isDouble()) {
            price = value.toDouble();
        } else if (value.isString()) {
            bool ok = false;
            const double parsed = value.toString().toDouble(&ok);
            if (ok)
                price = parsed;
        }
        if (std::isfinite(price))
            return price;
    }
    return std::numeric_limits<double>::quiet_NaN();
}

bool isAlert(const QJsonValue& value)
{
    const QJsonObject object = value.toObject();
    return object.value(QLatin1String("type")).toString() == QLatin1String("price-alert");
}

}  // namespace

void ChartWidget::checkAlerts()
{
    if (alertPending || !api || symbolKey.isEmpty() || instrumentKey.isEmpty())
        return;
    if (std::none_of(objects.begin(), objects.end(), isAlert))
        return;
    const QStringList fields = instrumentKey.split(QLatin1Char('|'));
    if (fields.size() != 4)
        return;
    // Set before the request, so that a reply delivered during the call can still clear it.
    alertPending = true;
    const QPointer<ChartWidget> self(this);
    const qint64 generation = alertGeneration;
    api->quote(fields.at(3), fields.at(2), [self, generation](const TovraResult& result) {
        if (!self || self->alertGeneration != generation)
            return;
        self->alertReply(result);
    });
}

void ChartWidget::alertReply(const TovraResult& result)
{
    // Cleared before the checks, so a failed quote does not block the next request.
    alertPending = false;
    if (!result.succeeded())
        return;
    const double current = quotedPrice(result.body);
    if (!std::isfinite(current))
        return;
    bool fired = false;
    for (const QJsonValue& value : std::as_const(objects)) {
        const QJsonObject object = value.toObject();
        const QJsonArray points = object.value(QLatin1String("points")).toArray();
        if (!isAlert(value) || points.isEmpty())
            continue;
        const double level = points.first().toObject().value(QLatin1String("price")).toDouble(0);
        // Moving an alert to another level makes it a new alert.
        const QString key = object.value(QLatin1String("id")).toString() + QLatin1Char('/') + QString::number(level, 'g', 17);
        // NaN for a key not seen before, which keeps the first quote from counting as a crossing.
        const double previous = alertLastPrice.value(key, std::numeric_limits<double>::quiet_NaN());
        alertLastPrice.insert(key, current);
        // With level 100, 99 then 101 gives -1 x 1 = -1, a crossing; 99 then 100 gives 0, also
        // one; 101 then 102 gives 2, none. An unchanged price never counts, even on the level.
        const bool crossed = std::isfinite(previous) && previous != current && (previous - level) * (current - level) <= 0;
        if (!crossed || alertFired.contains(key))
            continue;
        // The key stays in the set, so later crossings of the same level are passed over.
        alertFired.insert(key);
        alertMessage = QStringLiteral("%1 触及提醒价 %2 · 现价 %3  %4")
                           .arg(symbolKey, QString::number(level, 'g', 6), QString::number(current, 'g', 6),
                                object.value(QLatin1String("text")).toString());
        QToolTip::showText(mapToGlobal(priceArea().topLeft().toPoint()), alertMessage, this);
        fired = true;
    }
    if (fired)
        update();
}
