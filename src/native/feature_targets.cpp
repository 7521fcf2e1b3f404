/*
 * Derives the target a command must have from the observed page: shared checks first, then the
 * rules of the key's family, which extend the common frame. An empty object means the command
 * cannot be planned on this page.
 */
#include "native/feature_targets.h"

#include "native/feature_values.h"
#include "native/operation_keys.h"

namespace TovraNative {

QJsonObject materializeFeature(const QString& key, const QJsonObject& args, const QJsonObject& snapshot)
{
    const QString family = featureFamily(key);
    if (textMember(snapshot, "accountId").isEmpty())
        return {};
    // The quant page reports no connection of its own.
    if (family == QLatin1String("quant"))
        return quantTarget(key, snapshot);
    if (!isTrue(snapshot, "connected"))
        return {};

    QJsonObject base{{"kind", "native-data-control"}, {"action", key}, {"accountId", member(snapshot, "accountId")}};
    // Leaves before the "ready" and "stateHash" checks, so the data rules receive a frame without
    // "beforeHash".
    if (family == QLatin1String("data"))
        return dataTarget(key, args, snapshot, base);

    if (!isTrue(snapshot, "ready") || !featureHex(member(snapshot, "stateHash")))
        return {};
    base.insert(QStringLiteral("beforeHash"), member(snapshot, "stateHash"));
    if (family == QLatin1String("briefing"))
        return briefingTarget(key, args, snapshot, base);
    // The calendar's other "ipo-page:" keys get no derived target here; validateIpo checks those.
    if (key == QLatin1String("ipo-page:source") || key == QLatin1String("ipo-page:export-ics")
        || key == QLatin1String("tovra:open-feature") || key.startsWith(QLatin1String("ipo-alternate-modal:")))
        return ipoTarget(key, args, snapshot, base);
    return {};
}

}  // namespace TovraNative
