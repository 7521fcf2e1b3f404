/*
 * Judges whether the news page shows the outcome planned for a command. Mode, account, connection
 * and idleness are tested first. Opening the filters and a planned no-op are settled next, since
 * they are not tied to a read; every other field must first prove that the planned read succeeded
 * and then pass its own test of the content.
 */
#include "native/confirmers.h"

#include "native/json_values.h"

namespace TovraNative {

namespace {

// Counts of the news page, read as 32-bit integers: 0 when absent, fractional or out of range.
qint64 countOf(const QJsonObject& object, const char* name)
{
    return member(object, name).toInt(0);
}

// Exactly the planned read was started, finished and succeeded; a later read is not this one.
bool plannedReadSucceeded(const QJsonObject& target, const QJsonObject& after)
{
    // With a planned revision of 5 all three counters must be 5; if readRevision is already 6, a
    // newer read has started and the result is refused. The isDouble test keeps a missing plan
    // from matching missing counters.
    const QJsonValue planned = member(target, "readRevision");
    return textMember(after, "readError").isEmpty() && planned.isDouble() && member(after, "successRead") == planned
        && member(after, "completedRead") == planned && member(after, "readRevision") == planned;
}

bool moreLoaded(const QJsonObject& target, const QJsonObject& after)
{
    if (!sameMember(after, target, "filterHash"))
        return false;
    // From 2 pages and 40 records, 3 pages with 40 or more records confirm. An equal count is
    // accepted, so a page that adds no record still passes.
    const bool appended = countOf(after, "recordCount") >= countOf(target, "beforeCount")
        && countOf(after, "pages") == countOf(target, "beforePages") + 1;
    // An expired continuation cursor reloads the feed from its first page.
    const bool reloaded = isTrue(after, "cursorRecovered") && member(after, "pages") == QJsonValue(1);
    return appended || reloaded;
}

bool resetShown(const QJsonObject& after)
{
    // An absent text filter counts as cleared, but the library flag must be an explicit false:
    // toBool(true) turns a missing or non-boolean flag into true, which refuses.
    return isText(after, "tag", QLatin1String("global")) && textMember(after, "q").isEmpty()
        && textMember(after, "window").isEmpty() && textMember(after, "publisher").isEmpty()
        && textMember(after, "asset").isEmpty() && !member(after, "library").toBool(true)
        && isText(after, "sort", QLatin1String("latest"));
}

// A filter holds the planned value and the page shows it; the period filter is held as "window".
bool filterShown(const QString& field, const QJsonObject& target, const QJsonObject& after)
{
    const QJsonValue value = member(target, "value");
    const QString held = field == QLatin1String("period") ? QStringLiteral("window") : field;
    // Field "sort" is looked up as "renderedSort". For "period" the held name is "window" while
    // the rendered one stays "renderedPeriod".
    const QString rendered = QStringLiteral("rendered") + field.left(1).toUpper() + field.mid(1);
    return after.value(held) == value && after.value(rendered) == value;
}

}  // namespace

bool confirmedNews(const QJsonObject& target, const QJsonObject& after)
{
    if (member(after, "mode") != member(target, "feature") || !sameMember(after, target, "accountId")
        || !isTrue(after, "ready") || !isTrue(after, "connected") || !isFalse(after, "busy"))
        return false;
    const QString field = textMember(target, "field");
    if (field == QLatin1String("filters"))
        return isTrue(after, "filtersExpanded") && isTrue(after, "directoryLoaded")
            && sameMember(after, target, "catalogRevision") && textMember(after, "catalogError").isEmpty();
    // This must come before the read test, because it confirms on the library being shown,
    // whatever the read counters say.
    if (isTrue(target, "noop"))
        return isTrue(after, "library");
    if (!plannedReadSucceeded(target, after))
        return false;

    // A refresh plans no other visible change, so the successful read is proof enough.
    if (field == QLatin1String("refresh"))
        return true;
    if (field == QLatin1String("library"))
        return isTrue(after, "library");
    if (field == QLatin1String("more"))
        return moreLoaded(target, after);
    if (field == QLatin1String("reset"))
        return resetShown(after);
    if (field == QLatin1String("query"))
        return member(after, "q") == member(target, "value") && member(after, "renderedQuery") == member(target, "value");
    if (field == QLatin1String("workspace") || field == QLatin1String("tag") || field == QLatin1String("instrument")
        || field == QLatin1String("market")) {
        // These four fields all end in a tag that must be both held and rendered; "market" must
        // also render its own value.
        const bool tagged = sameMember(after, target, "tag") && member(after, "renderedTag") == member(target, "tag");
        return tagged && (field != QLatin1String("market") || member(after, "renderedMarket") == member(target, "value"));
    }
    if (field == QLatin1String("period") || field == QLatin1String("publisher") || field == QLatin1String("sort")
        || field == QLatin1String("asset"))
        return filterShown(field, target, after);
    // A field without a rule here never confirms, even after a successful read.
    return false;
}

}  // namespace TovraNative
