/*
 * Decides whether the page state read after a command proves that the command took effect, by
 * comparing it with the target planned beforehand. confirmedFeature is the way in: it ties the
 * state to the planned account, works out the family from the target's "action" and hands both
 * objects to that family's checker. The checkers keep no state and answer false for whatever the
 * page does not show, an unknown action included. Many of them ask for a value twice, once as
 * chosen and once as rendered or loaded, so a page still catching up is not confirmed.
 */
#include "native/confirmers.h"

#include "native/feature_values.h"
#include "native/json_values.h"
#include "native/operation_keys.h"

#include <QJsonArray>
#include <QSet>

namespace TovraNative {

namespace {

// A page whose "route" has already changed while "renderedRoute" still names the old one is not
// confirmed. The draft fingerprint must also equal the planned one, so a navigation that arrives
// with a different draft does not count.
bool confirmedQuant(const QJsonObject& target, const QJsonObject& after)
{
    const QJsonValue destination = member(target, "destination");
    return isTrue(after, "ready") && isFalse(after, "modalOpen") && sameMember(after, target, "workspaceId")
        && member(after, "route") == destination && member(after, "renderedRoute") == destination
        && sameMember(after, target, "draftFingerprint");
}

// Every planned parameter shows its value in some rule of the form, in whatever order the rules
// come, and the form shows the planned row limit. One pass over the rules serves all values.
bool parametersShown(const QJsonObject& target, const QJsonObject& after)
{
    const QJsonObject parameters = objectMember(target, "parameters");
    const QJsonObject values = objectMember(parameters, "values");
    // A set, so that two rules with the same name and the right value count once and cannot stand
    // in for a planned name that is missing.
    QSet<QString> shown;
    for (const QJsonValue& rule : member(after, "parameterRules").toArray()) {
        const QJsonObject object = rule.toObject();
        const QJsonValue name = member(object, "name");
        if (name.isString() && values.contains(name.toString())
            && values.value(name.toString()) == member(object, "value"))
            shown.insert(name.toString());
    }
    // Only planned names enter the set, so equal sizes mean that each of them was found: two
    // planned and one shown gives 1 against 2 and fails. With no planned values both sizes are 0
    // and the limit alone decides.
    return shown.size() == values.size() && member(after, "limit") == member(parameters, "limit");
}

// The checks grow stricter on the way down, and each action returns as soon as the conditions it
// needs have passed. The order therefore carries meaning: a ":search" test placed below the
// dataset check would start to demand a selected dataset and a connected form.
bool confirmedData(const QString& action, const QJsonObject& target, const QJsonObject& after)
{
    if (!isText(after, "feature", QLatin1String("data")) || !isTrue(after, "open") || !isTrue(after, "headingReady")
        || !isText(after, "phase", QLatin1String("ready")))
        return false;
    // A retry reloads the catalogue, which moves the epoch on.
    if (action.endsWith(QLatin1String(":retry")))
        return sameMember(after, target, "catalogGeneration") && isTrue(after, "catalogReady");
    if (!sameMember(after, target, "epoch"))
        return false;
    // Opening is settled by a ready catalogue in the planned epoch; it returns before the
    // catalogue hash is compared.
    if (action.endsWith(QLatin1String(":open")))
        return isTrue(after, "catalogReady");
    if (!sameMember(after, target, "catalogHash"))
        return false;
    if (action.endsWith(QLatin1String(":search")))
        return member(after, "search") == member(target, "value");
    if (action.endsWith(QLatin1String(":category")))
        return member(after, "category") == member(target, "value");
    // From here on the planned dataset must be selected in the page's state and on screen, with
    // its form in place.
    const QJsonValue dataset = member(target, "datasetId");
    if (member(after, "selected") != dataset || member(after, "renderedSelected") != dataset
        || !isTrue(after, "formConnected"))
        return false;
    if (action.endsWith(QLatin1String(":dataset")))
        return true;
    if (action.endsWith(QLatin1String(":parameters")))
        return parametersShown(target, after);
    // A parameter change has returned above, judged by the values shown. A query or an export is
    // tied to the exact form it was planned on.
    if (!sameMember(after, target, "formHash"))
        return false;
    if (action.endsWith(QLatin1String(":query")))
        return sameMember(after, target, "querySequence") && isText(after, "queryState", QLatin1String("succeeded"))
            && isTrue(after, "resultReady") && isTrue(after, "resultRendered");
    if (action.endsWith(QLatin1String(":export"))) {
        // The result hash is compared twice, on the page and in the record of the last export, so
        // a file written from another result does not count. The file's own digest and size are
        // checked for form only: 64 hex digits and at least one byte.
        const QJsonObject written = objectMember(after, "lastExport");
        return sameMember(after, target, "resultHash") && sameMember(after, target, "exportSequence")
            && member(written, "resultHash") == member(target, "resultHash") && featureHex(member(written, "sha256"))
            && featureInteger(member(written, "bytes"), 1);
    }
    return false;
}

// The shared conditions hold for a ranking change too: the market chosen and the market rendered
// must agree even though the command did not touch them.
bool confirmedBriefing(const QJsonObject& target, const QJsonObject& after)
{
    // The page writes its failure member as null while it holds none; an absent one proves nothing.
    if (!isTrue(after, "ready") || !isFalse(after, "loading") || !isNull(after, "nativeErrorCode")
        || member(after, "market") != member(after, "renderedMarket"))
        return false;
    const QJsonValue value = member(target, "value");
    // A ranking change is judged by what is chosen and rendered, without a request revision. A
    // market change below must also match the planned revision and have its data loaded.
    if (isText(target, "field", QLatin1String("ranking")))
        return member(after, "ranking") == value && member(after, "renderedRanking") == value;
    return member(after, "market") == value && member(after, "loadedMarket") == value
        && sameMember(after, target, "requestRevision") && isTrue(after, "rendered");
}

// sourceTarget copies these four values from the page as it was before the command, so the source
// view is confirmed only while the calendar and its source are still the ones the plan saw.
bool confirmedSource(const QJsonObject& target, const QJsonObject& after)
{
    return isTrue(after, "ready") && isTrue(after, "open") && sameMember(after, target, "sourceHash")
        && sameMember(after, target, "calendarStateHash") && sameMember(after, target, "calendarSourceSha256")
        && sameMember(after, target, "sourceCards");
}

// Compares the named members of the export record with the plan and stops at the first difference.
// An empty plan is not detected here, so confirmedList tests for it separately.
bool exportWritten(const QJsonObject& planned, const QJsonObject& written, std::initializer_list<const char*> names)
{
    for (const char* name : names) {
        if (!sameMember(written, planned, name))
            return false;
    }
    return true;
}

bool confirmedCalendarExport(const QJsonObject& target, const QJsonObject& after)
{
    const QJsonObject planned = objectMember(target, "export");
    const QJsonObject written = objectMember(after, "lastExport");
    // The sequence must match in the page's counter and in the written record: planned from 4,
    // both have to say 5. The plan holds no digest or size for the calendar file, so those are
    // checked for form only, unlike the list export, which compares them with planned values.
    return isFalse(after, "loading") && isNull(after, "error") && member(after, "exportSequence") == member(planned, "sequence")
        && featureHex(member(written, "sha256")) && featureInteger(member(written, "bytes"), 1)
        && exportWritten(planned, written, {"sequence", "eventsHash", "eventCount", "filename"});
}

// Serves the subscription list, both its opening and its "ipo-alternate-modal:" commands. Each of
// them first needs an open, idle list whose failure member is null.
bool confirmedList(const QString& action, const QJsonObject& target, const QJsonObject& after)
{
    if (!isTrue(after, "open") || !isFalse(after, "busy") || !isNull(after, "nativeErrorCode"))
        return false;
    if (action == QLatin1String("tovra:open-feature"))
        return isTrue(after, "loaded") && sameMember(after, target, "sequence");
    // A new range is only chosen: nothing is loaded for it until a query runs.
    if (action.endsWith(QLatin1String(":range")))
        return sameMember(after, target, "start") && sameMember(after, target, "end") && isFalse(after, "loaded");
    if (action.endsWith(QLatin1String(":month"))) {
        if (!sameMember(after, target, "month"))
            return false;
        // "previous" and "next" load the month at once, so the planned read must have finished. A
        // month given by name is only chosen and must show as not loaded, just like a new range.
        if (isTrue(target, "relative"))
            return isTrue(after, "loaded") && isTrue(after, "rangeMatches") && sameMember(after, target, "readRevision");
        return isFalse(after, "loaded");
    }
    if (action.endsWith(QLatin1String(":query")))
        return sameMember(after, target, "start") && sameMember(after, target, "end") && isTrue(after, "loaded")
            && isTrue(after, "rangeMatches") && sameMember(after, target, "readRevision");
    // The target names the member to look at: field "exchange" with value "SH" requires the page's
    // "exchange" to be "SH".
    if (action.endsWith(QLatin1String(":view")))
        return after.value(textMember(target, "field")) == member(target, "value");
    if (action.endsWith(QLatin1String(":export"))) {
        const QJsonObject planned = objectMember(target, "export");
        return exportWritten(planned, objectMember(after, "lastExport"),
                             {"sequence", "sha256", "bytes", "count", "filteredHash", "filename"})
            && !planned.isEmpty();
    }
    return false;
}

}  // namespace

bool confirmedFeature(const QJsonObject& target, const QJsonObject& after)
{
    if (!sameMember(after, target, "accountId"))
        return false;
    const QString action = textMember(target, "action");
    const QString family = featureFamily(action);
    // Must stay ahead of the "connected" test, because the quant page reports no connection and
    // would otherwise never be confirmed.
    if (family == QLatin1String("quant"))
        return confirmedQuant(target, after);
    if (!isTrue(after, "connected"))
        return false;
    if (family == QLatin1String("data"))
        return confirmedData(action, target, after);
    if (family == QLatin1String("briefing"))
        return confirmedBriefing(target, after);
    if (action == QLatin1String("ipo-page:source"))
        return confirmedSource(target, after);
    if (action == QLatin1String("ipo-page:export-ics"))
        return confirmedCalendarExport(target, after);
    return confirmedList(action, target, after);
}

}  // namespace TovraNative
