/*
 * Decides whether an observation taken after a market command shows the planned result. Readiness,
 * schema and account are tested first; then hot-page actions are compared with the echoed request,
 * and other actions with the search or control in the target. Several branches need both the held
 * and the rendered value to agree, so a change that is not painted yet does not confirm.
 */
#include "native/confirmers.h"

#include "native/json_values.h"

namespace TovraNative {

namespace {

// The requested values come from the arguments the page echoed before the command.
bool confirmedDiscovery(const QString& action, const QJsonObject& target, const QJsonObject& after,
                        const QJsonObject& requested)
{
    const QJsonValue value = member(requested, "value");
    const QJsonValue paused = member(requested, "paused");
    if (action == QLatin1String("hot-page:refresh"))
        return sameMember(after, target, "refreshRevision") && isTrue(after, "refreshAvailable");
    if (action == QLatin1String("hot-page:kind"))
        return member(after, "mode") == value && member(after, "renderedMode") == value;
    if (action == QLatin1String("hot-page:activity"))
        return member(after, "activity") == value && member(after, "renderedActivity") == value
            && isTrue(after, "activityAvailable");
    if (action == QLatin1String("hot-page:pause"))
        return member(after, "paused") == paused && member(after, "renderedPaused") == paused;
    // Both remaining outcomes need the requested desk to be present. An action that no test here
    // names ends at the lane-pause comparison.
    const bool desk = member(after, "requestedDesk") == member(requested, "desk") && isTrue(after, "deskAvailable");
    if (action == QLatin1String("hot-page:desk"))
        return desk && isTrue(after, "deskVisible");
    return desk && member(after, "lanePaused") == paused && member(after, "renderedLanePaused") == paused;
}

bool confirmedSearchOrControl(const QJsonObject& target, const QJsonObject& after)
{
    // The branch follows the target's content, not its key.
    if (target.contains(QLatin1String("search"))) {
        const QJsonObject planned = objectMember(target, "search");
        const QJsonObject shown = objectMember(after, "search");
        if (isText(planned, "mode", QLatin1String("return")))
            return isFalse(shown, "active");
        // A search is confirmed once it has settled and its hash is that of the planned query;
        // results still pending, or of another query, mean not yet.
        return isTrue(shown, "active") && isFalse(shown, "pending") && sameMember(shown, planned, "queryHash");
    }
    const QJsonObject control = objectMember(after, "control");
    const QJsonObject planned = objectMember(target, "control");
    const QJsonObject route = objectMember(after, "route");
    const QJsonObject origin = objectMember(target, "origin");
    if (!sameMember(route, origin, "workspace") || !sameMember(control, planned, "field")
        || !isTrue(control, "available") || !sameMember(control, planned, "value"))
        return false;
    // Choosing an entity moves the route to a new symbol, so the symbol is compared with the
    // expected one. Other fields must leave the symbol as it was at the origin.
    if (isText(planned, "field", QLatin1String("entityId")))
        return member(route, "symbol") == member(target, "expectedSymbol")
            && isText(route, "functionId", QLatin1String("xray")) && isTrue(control, "nodeViewApplied");
    return sameMember(route, origin, "symbol") && member(control, "renderedValue") == member(planned, "value");
}

}  // namespace

bool confirmedMarket(const QJsonObject& target, const QJsonObject& after, const QJsonObject& before)
{
    // Comparing with the earlier observation keeps a page that switched account or schema in
    // between from confirming the command.
    if (!isTrue(after, "ready") || !sameMember(after, before, "schemaVersion") || !sameMember(after, before, "accountId"))
        return false;
    const QString action = textMember(target, "action");
    if (action.startsWith(QLatin1String("hot-page:")))
        return confirmedDiscovery(action, target, after, objectMember(before, "requested"));
    return confirmedSearchOrControl(target, after);
}

}  // namespace TovraNative
