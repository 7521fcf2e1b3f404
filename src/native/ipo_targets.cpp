/*
 * Derives the targets for the IPO source view, the calendar export and the subscription list with
 * its opening. ipoTarget picks the rule by key; each rule first checks that the observed page can
 * take the command, then adds to the frame what the page should show afterwards. Counters are
 * planned one ahead where the command will move them, and the confirmers compare those numbers
 * later. The range checks on counters must run before nextCount or wholeNumber is dereferenced,
 * since both can come back without a value.
 */
#include "native/feature_targets.h"

#include "market/whole_text.h"
#include "native/feature_values.h"
#include "native/page_failure_codes.h"

#include <QDate>
#include <QJsonArray>

namespace TovraNative {

namespace {

// Counted as the distance between the two ends: 2024-01-01 to 2024-12-31 is 365 and passes, one
// day more is refused.
constexpr qint64 longestRangeDays = 365;
constexpr qsizetype longestViewValue = 160;
constexpr int firstYear = 1900;
constexpr int lastYear = 2200;

// Gives an invalid date for any text not written exactly as "yyyy-MM-dd", so callers need only
// test isValid.
QDate isoDate(const QString& text)
{
    return featureDate(text) ? QDate::fromString(text, Qt::ISODate) : QDate();
}

// Both ends are dates, in order, at most a year apart.
bool validRange(const QString& start, const QString& end)
{
    const QDate first = isoDate(start);
    const QDate last = isoDate(end);
    if (!first.isValid() || !last.isValid())
        return false;
    // Negative when the end lies before the start; a single day gives 0 and is allowed.
    const qint64 days = first.daysTo(last);
    return days >= 0 && days <= longestRangeDays;
}

QJsonObject sourceTarget(const QJsonObject& snapshot, QJsonObject base)
{
    if (!featureHex(member(snapshot, "calendarStateHash")) || !featureHex(member(snapshot, "calendarSourceSha256"))
        || !featureHex(member(snapshot, "sourceHash")) || !featureInteger(member(snapshot, "sourceCards"), 1))
        return {};
    base.insert(QStringLiteral("feature"), QStringLiteral("ipo-source"));
    // With no code listed and a feature name of its own, failureCode answers empty text for this
    // target, whatever the page reports.
    base.insert(QStringLiteral("failureCodes"), QJsonArray());
    // Copied unchanged, because opening the source view must leave them as they are;
    // confirmedSource compares all four.
    for (const char* name : {"calendarStateHash", "calendarSourceSha256", "sourceHash", "sourceCards"})
        base.insert(QLatin1String(name), member(snapshot, name));
    return base;
}

QJsonObject calendarExportTarget(const QJsonObject& snapshot, QJsonObject base)
{
    // An export needs a settled calendar with at least one event left after filtering. The
    // sequence check also guarantees that the count taken from it below has a value.
    if (!isFalse(snapshot, "loading") || !isNull(snapshot, "error") || !isTrue(snapshot, "exportAvailable")
        || !featureInteger(member(snapshot, "filteredCount"), 1) || !featureHex(member(snapshot, "filteredHash"))
        || !featureInteger(member(snapshot, "exportSequence"), 0))
        return {};
    base.insert(QStringLiteral("feature"), QStringLiteral("ipo"));
    base.insert(QStringLiteral("failureCodes"), QJsonArray{PageFailure::ipoCalendar});
    // The page's filtered hash and count become the planned events. With month "2024-05" the file
    // is "Tovra-IPO-2024-05.ics".
    base.insert(QStringLiteral("export"),
                QJsonObject{{"sequence", *nextCount(member(snapshot, "exportSequence"))},
                            {"eventsHash", member(snapshot, "filteredHash")},
                            {"eventCount", member(snapshot, "filteredCount")},
                            {"filename", QStringLiteral("Tovra-IPO-") + textMember(snapshot, "month") + QStringLiteral(".ics")}});
    return base;
}

QJsonObject entryTarget(const QJsonObject& args, const QJsonObject& snapshot, QJsonObject base)
{
    // The candidate is what the page found for the requested target. It must answer this very
    // request and resolve to the subscription calendar, so a title and the id both end at the same
    // entry.
    const QJsonObject candidate = objectMember(snapshot, "candidate");
    if (!isFalse(snapshot, "busy") || member(candidate, "requestedTargetId") != member(args, "targetId")
        || !isText(candidate, "id", QLatin1String("feature:ipo-subscription")) || !isTrue(candidate, "available")
        || !featureInteger(member(snapshot, "sequence"), 0))
        return {};
    // Opening a list that is already open counts nothing; it is a no-op only while it shows data.
    const bool open = isTrue(snapshot, "open");
    base.insert(QStringLiteral("feature"), QStringLiteral("ipo-alternate"));
    base.insert(QStringLiteral("entryId"), QStringLiteral("feature:ipo-subscription"));
    // A closed list at 3 is planned as 4, an open one stays at 3.
    base.insert(QStringLiteral("sequence"), *wholeNumber(member(snapshot, "sequence")) + (open ? 0 : 1));
    // An open list that is still without data, or shows a failure, keeps its sequence but is not a
    // no-op.
    base.insert(QStringLiteral("noop"), open && isTrue(snapshot, "loaded") && isNull(snapshot, "nativeErrorCode"));
    base.insert(QStringLiteral("failureCodes"), QJsonArray{PageFailure::ipoAlternate});
    return base;
}

// The first of the month a ":month" command names: the shown month moved by one, or a month given
// as "yyyy-MM". Invalid when it does not parse or lies outside the calendar's years.
QDate plannedMonth(const QJsonObject& args, const QJsonObject& snapshot, bool* relative)
{
    // The flag is set before anything is parsed, so the caller gets it even when the month turns
    // out invalid.
    const QString value = textMember(args, "value");
    *relative = value == QLatin1String("previous") || value == QLatin1String("next");
    QDate month;
    if (*relative) {
        // Starting from the first keeps the shift exact: "2024-01" with "previous" gives
        // 2023-12-01.
        const QDate shown = isoDate(textMember(snapshot, "month") + QStringLiteral("-01"));
        if (shown.isValid())
            month = shown.addMonths(value == QLatin1String("next") ? 1 : -1);
    } else {
        // Only a bare month survives the added day: "2024-05" becomes "2024-05-01", while
        // "2024-05-10" becomes "2024-05-10-01" and is refused.
        month = isoDate(value + QStringLiteral("-01"));
    }
    // Applies to shifted months as well, so "next" from "2200-12" is refused.
    return month.isValid() && month.year() >= firstYear && month.year() <= lastYear ? month : QDate();
}

// The view and the exchange take fixed values, the search text anything up to the length limit.
// Any other field is refused, which keeps a command from naming an arbitrary member of the page.
bool viewAllowed(const QString& field, const QJsonValue& value)
{
    if (!value.isString() || value.toString().size() > longestViewValue)
        return false;
    if (field == QLatin1String("view"))
        return oneOfTexts(value, {"calendar", "list"});
    if (field == QLatin1String("exchange"))
        return oneOfTexts(value, {"", "SH", "SZ", "BJ"});
    return field == QLatin1String("query");
}

// The page already reports the digest and size of the file it would write, so the plan can fix
// both and confirmedList can demand exactly that file.
QJsonObject listExport(const QJsonObject& snapshot)
{
    static const QRegularExpression filename =
        wholePattern("tovra-ipo-[0-9]{4}-[0-9]{2}-[0-9]{2}-[0-9]{4}-[0-9]{2}-[0-9]{2}\\.csv");
    if (!isTrue(snapshot, "loaded") || !isNull(snapshot, "nativeErrorCode") || !isTrue(snapshot, "rangeMatches")
        || !featureInteger(member(snapshot, "filteredCount"), 1) || !featureHex(member(snapshot, "filteredHash"))
        || !featureHex(member(snapshot, "csvHash")) || !featureInteger(member(snapshot, "csvBytes"), 1)
        || !matchesWhole(filename, textMember(snapshot, "exportFilename")))
        return {};
    // The export sequence is not checked in this function: listTarget does so before calling, and
    // the dereference relies on it. Some members change name on the way, "csvHash" to "sha256" and
    // "filteredCount" to "count".
    return QJsonObject{{"sequence", *nextCount(member(snapshot, "exportSequence"))},
                       {"filteredHash", member(snapshot, "filteredHash")},
                       {"count", member(snapshot, "filteredCount")},
                       {"sha256", member(snapshot, "csvHash")},
                       {"bytes", member(snapshot, "csvBytes")},
                       {"filename", member(snapshot, "exportFilename")}};
}

QJsonObject listTarget(const QString& key, const QJsonObject& args, const QJsonObject& snapshot, QJsonObject base)
{
    // These checks cover all list commands and must stay first, since the counters read further
    // down depend on them.
    if (!isTrue(snapshot, "open") || !isFalse(snapshot, "busy") || !featureInteger(member(snapshot, "readRevision"), 1)
        || !featureInteger(member(snapshot, "exportSequence"), 0))
        return {};
    base.insert(QStringLiteral("feature"), QStringLiteral("ipo-alternate"));
    base.insert(QStringLiteral("failureCodes"), QJsonArray{PageFailure::ipoAlternate});
    // Planned only for commands that load data, a query or a relative month: 4 observed means 5
    // expected.
    const QJsonValue nextRead = *nextCount(member(snapshot, "readRevision"));

    if (key.endsWith(QLatin1String(":range")) || key.endsWith(QLatin1String(":query"))) {
        // A query reruns the range the page holds; a range command names a new one.
        const QJsonObject& from = key.endsWith(QLatin1String(":range")) ? args : snapshot;
        const QString start = textMember(from, "start");
        const QString end = textMember(from, "end");
        if (!validRange(start, end))
            return {};
        base.insert(QStringLiteral("start"), start);
        base.insert(QStringLiteral("end"), end);
        // A range command loads nothing, so it plans no read; confirmedList expects the list to
        // show as not loaded.
        if (key.endsWith(QLatin1String(":query")))
            base.insert(QStringLiteral("readRevision"), nextRead);
        return base;
    }
    if (key.endsWith(QLatin1String(":month"))) {
        bool relative = false;
        const QDate month = plannedMonth(args, snapshot, &relative);
        if (!month.isValid())
            return {};
        base.insert(QStringLiteral("month"), month.toString(QStringLiteral("yyyy-MM")));
        base.insert(QStringLiteral("relative"), relative);
        // A month given by name is only chosen, so it carries no read revision either.
        if (relative)
            base.insert(QStringLiteral("readRevision"), nextRead);
        return base;
    }
    if (key.endsWith(QLatin1String(":view"))) {
        // The same name is the page member in which confirmedList later looks for the value.
        const QString field = textMember(args, "field");
        if (!viewAllowed(field, member(args, "value")))
            return {};
        base.insert(QStringLiteral("field"), field);
        base.insert(QStringLiteral("value"), textMember(args, "value"));
        return base;
    }
    if (key.endsWith(QLatin1String(":export"))) {
        const QJsonObject planned = listExport(snapshot);
        if (planned.isEmpty())
            return {};
        base.insert(QStringLiteral("export"), planned);
        return base;
    }
    return {};
}

}  // namespace

// The frame arrives by value, so each rule fills its own copy, and a refusal returns the empty
// object rather than a half-built target.
QJsonObject ipoTarget(const QString& key, const QJsonObject& args, const QJsonObject& snapshot, QJsonObject base)
{
    if (key == QLatin1String("ipo-page:source"))
        return sourceTarget(snapshot, base);
    if (key == QLatin1String("ipo-page:export-ics"))
        return calendarExportTarget(snapshot, base);
    if (key == QLatin1String("tovra:open-feature"))
        return entryTarget(args, snapshot, base);
    if (key.startsWith(QLatin1String("ipo-alternate-modal:")))
        return listTarget(key, args, snapshot, base);
    return {};
}

}  // namespace TovraNative
