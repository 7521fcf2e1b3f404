/*
 * Checks a planned market target against the command's key and arguments and the observation the
 * plan was made from. The action and page readiness are tested first, then the key selects the
 * hot-page, search-return or control rules. In each case the target must repeat values found in
 * the observation or the arguments, so a plan made for another page state is refused. These are
 * pure comparisons and perform nothing.
 */
#include "native/json_values.h"
#include "native/plan_checks.h"

#include "market/terminal_controls.h"

#include <QHash>

namespace TovraNative {

namespace {

// The desk named by the command is the one the page observed, it exists, and its lane menu
// shows the pause state the model holds.
bool deskAgrees(const QJsonObject& args, const QJsonObject& snapshot)
{
    return member(args, "desk") == member(snapshot, "requestedDesk") && isTrue(snapshot, "deskAvailable")
        && member(snapshot, "renderedLanePaused") == member(snapshot, "lanePaused");
}

bool validDiscovery(const QString& key, const QJsonObject& args, const QJsonObject& snapshot,
                    const QJsonObject& target)
{
    // The page must have echoed these same arguments, and what it renders must match what it
    // holds; an observation caught between a change and its repaint is refused.
    if (!isText(target, "kind", QLatin1String("native-hot-control"))
        || !isText(snapshot, "schemaVersion", QLatin1String("tovra.native-hot-observation/v1"))
        || member(snapshot, "requested") != QJsonValue(args)
        || member(snapshot, "renderedMode") != member(snapshot, "mode")
        || member(snapshot, "renderedActivity") != member(snapshot, "activity")
        || member(snapshot, "renderedPaused") != member(snapshot, "paused"))
        return false;

    if (key == QLatin1String("hot-page:refresh")) {
        const std::optional<qint64> revision = wholeNumber(member(snapshot, "refreshRevision"));
        // With an observed revision of 7 the target must hold 8; an absent counter reads as 0, so
        // the target must hold 1. A counter beyond the exact range gives none and is refused
        // before the addition.
        return revision && isTrue(snapshot, "refreshAvailable")
            && member(target, "refreshRevision") == QJsonValue(*revision + 1);
    }
    if (key == QLatin1String("hot-page:activity"))
        return isTrue(snapshot, "activityAvailable") && oneOfTexts(member(args, "value"), {"stocks", "etf", "debt", "derivatives"});
    if (key == QLatin1String("hot-page:kind"))
        return oneOfTexts(member(args, "value"), {"all", "news", "analysis"});
    if (key == QLatin1String("hot-page:pause")) {
        // Pausing is always allowed; resuming only while the desktop animates.
        const QJsonValue paused = member(args, "paused");
        // Without the isBool test, a missing value would read as false and pass for a request to
        // resume.
        return paused.isBool() && (paused.toBool() || isFalse(snapshot, "reducedMotion"));
    }
    if (key == QLatin1String("hot-page:desk"))
        return deskAgrees(args, snapshot);
    if (key == QLatin1String("hot-page:lane-pause"))
        return member(args, "paused").isBool() && deskAgrees(args, snapshot);
    return false;
}

bool validSearchReturn(const QJsonObject& args, const QJsonObject& snapshot, const QJsonObject& target)
{
    const QJsonObject planned = objectMember(target, "search");
    const QJsonObject observed = objectMember(snapshot, "search");
    if (!isTrue(observed, "active") || member(args, "mode") != member(planned, "mode")
        || member(observed, "queryHash") != member(planned, "queryHash"))
        return false;
    // Leaving a search needs no more than an active one with the planned hash. Any other mode also
    // needs a query that has settled.
    if (isText(args, "mode", QLatin1String("return")))
        return true;
    return isTrue(observed, "hasQuery") && isFalse(observed, "pending");
}

bool validControl(const QString& key, const QJsonObject& args, const QJsonObject& snapshot, const QJsonObject& target)
{
    // The field is derived from the key alone; an empty result means the key addresses no control.
    const QString field = TerminalControls::field(key);
    if (field.isEmpty())
        return false;
    const QJsonObject observed = objectMember(snapshot, "control");
    const QJsonObject planned = objectMember(target, "control");
    const QString workspace = textMember(objectMember(snapshot, "route"), "workspace");
    // The old value and the hash of the options tie the plan to the control as observed: if either
    // differs, the plan was made from another state.
    if (member(observed, "field") != QJsonValue(field) || member(planned, "field") != QJsonValue(field)
        || member(observed, "requestedValue") != member(args, "value") || !isTrue(observed, "available")
        || member(planned, "beforeValue") != member(observed, "value")
        || member(planned, "optionsHash") != member(observed, "optionsHash"))
        return false;
    // A key containing ":supply-" is valid only in the "supply" workspace, any other key only in
    // "stocks".
    if (workspace != (key.contains(QLatin1String(":supply-")) ? QLatin1String("supply") : QLatin1String("stocks")))
        return false;
    if (field == QLatin1String("entityId")) {
        // A name or ticker resolves to one entity: the plan names that entity and its ticker.
        return member(planned, "value") == member(observed, "materializedValue")
            && member(target, "expectedSymbol") == member(observed, "symbolAfter");
    }
    // Other fields take the argument unchanged as the planned value, and the page must already
    // render the value it holds.
    return member(planned, "value") == member(args, "value")
        && member(observed, "renderedValue") == member(observed, "value");
}

}  // namespace

bool validMarket(const QString& key, const QJsonObject& args, const QJsonObject& snapshot, const QJsonObject& target)
{
    if (member(target, "action") != QJsonValue(key) || !isTrue(snapshot, "ready"))
        return false;
    if (key.startsWith(QLatin1String("hot-page:")))
        return validDiscovery(key, args, snapshot, target);
    // The planned origin must equal the whole observed route, not just its workspace or symbol.
    if (!isText(target, "kind", QLatin1String("native-terminal-action"))
        || !isText(snapshot, "schemaVersion", QLatin1String("tovra.native-terminal-observation/v1"))
        || member(snapshot, "route") != member(target, "origin"))
        return false;
    if (key.endsWith(QLatin1String(":search-return")))
        return validSearchReturn(args, snapshot, target);
    return validControl(key, args, snapshot, target);
}

}  // namespace TovraNative
