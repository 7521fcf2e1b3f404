#include "native/json_values.h"
#include "native/plan_checks.h"

namespace TovraNative {

bool validFeatureNavigation(const QJsonObject& command, const QJsonObject& snapshot, const QJsonObject& target)
{
    // Apply navigates to the candidate of the planned "before" observation, so that observation
    // must be the desktop's own, naming a feature the window offers.
    return isText(snapshot, "schemaVersion", QLatin1String("tovra.qt-feature-observation/v1"))
        && isText(target, "kind", QLatin1String("native-navigation"))
        && member(target, "command") == member(command, "command")
        && member(target, "expectedBefore") == QJsonValue(snapshot)
        && isTrue(objectMember(snapshot, "candidate"), "supported");
}

bool validTerminalAction(const QString& key, const QJsonObject& snapshot, const QJsonObject& target)
{
    if (member(target, "action") != QJsonValue(key))
        return false;
    const QJsonValue candidateId = member(objectMember(snapshot, "candidate"), "id");
    // Apply navigates to the planned id: it must be the non-empty id the desktop resolved.
    return isText(snapshot, "schemaVersion", QLatin1String("tovra.native-terminal-observation/v1"))
        && isText(target, "kind", QLatin1String("native-terminal-action"))
        && member(target, "origin") == member(snapshot, "route")
        && !textOf(candidateId).isEmpty()
        && member(objectMember(target, "navigation"), "id") == candidateId;
}

}  // namespace TovraNative
