/*
 * Builds the navigation target for a quant workspace key from a snapshot of the page. The page's
 * state is checked first, then the key is turned into a route, and the result joins the route held
 * now with the one to go to. Account, workspace and draft fingerprint are copied from the
 * snapshot, so the target describes the same page state that was checked. An empty object means
 * that no move is offered.
 */
#include "native/feature_targets.h"

#include "native/feature_observation.h"
#include "native/feature_values.h"

#include <QHash>

namespace TovraNative {

namespace {

// Where each quant workspace lives; the universe's route depends on the page's mode.
const QHash<QString, QString>& routes()
{
    // Built on the first call and kept, so the returned reference stays valid for later callers.
    static const QHash<QString, QString> table{
        {QStringLiteral("quant-workspaces:overview"), QStringLiteral("#quant/statistical")},
        {QStringLiteral("quant-workspaces:mode"), QStringLiteral("#quant/modes")},
        {QStringLiteral("quant-workspaces:state"), QStringLiteral("#quant/studio/state")},
        {QStringLiteral("quant-workspaces:financial"), QStringLiteral("#quant/studio/financial")},
        {QStringLiteral("quant-workspaces:datasets"), QStringLiteral("#quant/studio/datasets/source")},
        {QStringLiteral("quant-workspaces:model-function"), QStringLiteral("#quant/studio/code")},
        {QStringLiteral("quant-workspaces:community"), QStringLiteral("#quant/community")},
        {QStringLiteral("quant-workspaces:recipes"), QStringLiteral("#quant/recipes")},
        {QStringLiteral("quant-workspaces:researches"), QStringLiteral("#quant/researches")},
        {QStringLiteral("quant-workspaces:compare"), QStringLiteral("#quant/compare")},
    };
    return table;
}

}  // namespace

QJsonObject quantTarget(const QString& key, const QJsonObject& snapshot)
{
    const QJsonObject origin = objectMember(snapshot, "route");
    // A page that is busy, covered, answering another command or showing another route than it
    // holds cannot be moved safely.
    if (!isTrue(snapshot, "ready") || !isFalse(snapshot, "modalOpen")
        || member(snapshot, "requestedAction") != QJsonValue(key) || !isTrue(snapshot, "requestedStepAvailable")
        || member(snapshot, "renderedRoute") != QJsonValue(origin) || !featureHex(member(snapshot, "draftFingerprint"))
        || textMember(snapshot, "workspaceId").isEmpty())
        return {};

    QString route;
    // A route mode of "studio" gives "#quant/studio/universe"; another mode, or none, gives
    // "#quant/easy/universe". The key is left out of the table because one fixed route could not
    // express this.
    if (key == QLatin1String("quant-workspaces:universe"))
        route = isText(origin, "mode", QLatin1String("studio")) ? QStringLiteral("#quant/studio/universe")
                                                                : QStringLiteral("#quant/easy/universe");
    else
        route = routes().value(key);
    // A key the table does not hold looks up as an empty string, so an unknown workspace ends here
    // instead of producing a target without a real destination.
    if (route.isEmpty())
        return {};
    return QJsonObject{
        {"kind", "native-quant-navigation"},
        {"action", key},
        {"accountId", member(snapshot, "accountId")},
        {"workspaceId", member(snapshot, "workspaceId")},
        {"origin", origin},
        {"destination", featureRoute(route)},
        {"draftFingerprint", member(snapshot, "draftFingerprint")},
    };
}

}  // namespace TovraNative
