/*
 * Checks a planned target for the calendar's own commands against the page observed before them.
 * validateIpo first ties the target to the key, the account and the observed state, then
 * recomputes the rest. Filter commands must repeat the requested value under the right field,
 * while month, refresh and today must name the resulting month and the request revision the page
 * will reach.
 */
#include "market/whole_text.h"
#include "native/json_values.h"
#include "native/plan_checks.h"

#include <QDate>

namespace TovraNative {

namespace {

// The calendar's own keys; "ipo-page:source" and "ipo-page:export-ics" are the feature family's.
bool calendarKey(const QString& key)
{
    static const QStringList calendarKeys{
        QStringLiteral("ipo-page:month"),   QStringLiteral("ipo-page:market"), QStringLiteral("ipo-page:event"),
        QStringLiteral("ipo-page:view"),    QStringLiteral("ipo-page:day"),    QStringLiteral("ipo-page:search"),
        QStringLiteral("ipo-page:refresh"), QStringLiteral("ipo-page:today"),
    };
    return calendarKeys.contains(key);
}

// The month before or after a "yyyy-MM" month; empty when the month does not parse.
QString shiftedMonth(const QString& month, int months)
{
    // The pattern lets "2024-13" through, but the date built from it is invalid and the answer is
    // empty. Counting from the first of the month means no day has to be clamped: "2024-12" plus
    // one gives "2025-01".
    static const QRegularExpression form = wholePattern("[0-9]{4}-[0-9]{2}");
    if (!matchesWhole(form, month))
        return {};
    const QDate first = QDate::fromString(month + QStringLiteral("-01"), QStringLiteral("yyyy-MM-dd"));
    return first.isValid() ? first.addMonths(months).toString(QStringLiteral("yyyy-MM")) : QString();
}

// Turns the key's last part into the page's member name, which confirmedIpo later looks up:
// "ipo-page:event" becomes "eventType", while "ipo-page:market" stays "market".
QString controlField(const QString& key)
{
    const QString part = key.mid(QStringLiteral("ipo-page:").size());
    if (part == QLatin1String("event"))
        return QStringLiteral("eventType");
    if (part == QLatin1String("day"))
        return QStringLiteral("selectedDay");
    return part;
}

}  // namespace

bool validateIpo(const QString& key, const QJsonObject& args, const QJsonObject& observation,
                 const QJsonObject& target)
{
    if (!calendarKey(key))
        return false;
    // A page that does not say whether it is ready or loading counts as not ready and as loading.
    // The equal hashes bind the plan to the very state that was observed.
    if (target.value(QLatin1String("kind")) != QJsonValue(QStringLiteral("native-data-control"))
        || target.value(QLatin1String("feature")) != QJsonValue(QStringLiteral("ipo"))
        || target.value(QLatin1String("action")) != QJsonValue(key)
        || !observation.value(QLatin1String("ready")).toBool(false)
        || observation.value(QLatin1String("loading")).toBool(true)
        || target.value(QLatin1String("beforeHash")) != observation.value(QLatin1String("stateHash"))
        || target.value(QLatin1String("accountId")) != observation.value(QLatin1String("accountId")))
        return false;

    const QJsonValue value = args.value(QLatin1String("value"));
    const bool monthKey = key.endsWith(QLatin1String(":month")) || key.endsWith(QLatin1String(":refresh"))
        || key.endsWith(QLatin1String(":today"));
    if (!monthKey) {
        return target.value(QLatin1String("field")) == QJsonValue(controlField(key))
            && target.value(QLatin1String("value")) == value;
    }

    const QString shown = observation.value(QLatin1String("month")).toString();
    const std::optional<qint64> revision = wholeNumber(observation.value(QLatin1String("requestRevision")));
    if (!revision)
        return false;
    QString month;
    // A calendar read moves the revision on by one, so 7 observed means 8 planned.
    qint64 expectedRevision = *revision + 1;
    // With "2024-05" shown, "next" expects "2024-06" and a new revision, while "2024-05" itself
    // expects the old one. A shown month that does not parse leaves the result empty, and the last
    // check refuses it.
    if (key.endsWith(QLatin1String(":month"))) {
        if (value == QJsonValue(QStringLiteral("next")))
            month = shiftedMonth(shown, 1);
        else if (value == QJsonValue(QStringLiteral("previous")))
            month = shiftedMonth(shown, -1);
        else
            month = textOf(value);
        // Asking for the month already shown causes no calendar read.
        if (month == shown)
            expectedRevision = *revision;
    } else if (key.endsWith(QLatin1String(":today"))) {
        // The day comes from the page's own "today", not from this machine's clock; its first
        // seven characters are the month, "2024-05" out of "2024-05-17".
        const QJsonValue today = observation.value(QLatin1String("today"));
        if (target.value(QLatin1String("selectedDay")) != today)
            return false;
        month = today.toString().left(7);
    } else {
        // A refresh reads the shown month again, so the month stays but the revision still moves
        // on.
        month = shown;
    }
    return !month.isEmpty() && target.value(QLatin1String("month")) == QJsonValue(month)
        && target.value(QLatin1String("requestRevision")) == QJsonValue(expectedRevision);
}

}  // namespace TovraNative
