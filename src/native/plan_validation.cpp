/*
 * Decides whether a plan from the service may be acted on. The envelope is checked first, which
 * ties the plan to this build, this instance and the exact input and command; only then is the
 * target examined. The key's class selects one checker, and its answer is final, with no fallback
 * to a later class. Most checkers get the snapshot from the input, which the envelope check has
 * already matched against the plan's own digest of it.
 */
#include "native/native_receiver.h"

#include "native/feature_observation.h"
#include "native/feature_targets.h"
#include "native/plan_checks.h"

namespace TovraNative {

namespace {

const QLatin1String planSchema("tovra.native-ui-materialized/v1");

// The plan as the service sent it: its own hash over every other member, this receiver build,
// this client instance, and the digests of exactly what the desktop sent.
bool intactEnvelope(const QJsonObject& plan, const QJsonObject& input, const QJsonObject& command)
{
    const QString hash = textMember(plan, "hash");
    // The hash cannot cover itself, so it is taken out of a copy before the digest is formed; the
    // caller's plan stays whole.
    QJsonObject unhashed = plan;
    unhashed.remove(QStringLiteral("hash"));
    if (hash.isEmpty() || hash != digest(unhashed) || !member(input, "snapshot").isObject())
        return false;
    return isText(plan, "schemaVersion", planSchema) && member(plan, "sourceSha256") == QJsonValue(sourcePin())
        && member(plan, "instanceId") == member(input, "instanceId")
        && member(plan, "inputHash") == QJsonValue(digest(input))
        && member(plan, "commandHash") == QJsonValue(digest(command))
        && member(plan, "beforeHash") == QJsonValue(digest(objectMember(input, "snapshot")));
}

bool protectedTarget(const QString& key, const QJsonObject& args)
{
    return key == QLatin1String("tovra:open-feature") && protectedFeature(textMember(args, "targetId"));
}

}  // namespace

bool validate(const QJsonObject& plan, const QJsonObject& input, const QJsonObject& command)
{
    if (!intactEnvelope(plan, input, command))
        return false;
    const QString key = TovraNative::key(command);
    if (!knownKey(key))
        return false;

    // The command object wraps a second one, also named "command", which carries the arguments.
    const QJsonObject inner = objectMember(command, "command");
    const QJsonObject args = objectMember(inner, "args");
    const QJsonObject snapshot = objectMember(input, "snapshot");
    const QJsonObject target = objectMember(plan, "target");

    // The first class that takes the key decides; the order matters where classes overlap.
    if (!featureFamily(key).isEmpty() || protectedTarget(key, args)) {
        // The target is compared whole, so an extra member refuses the plan too. Without the empty
        // test, a key that yields no expected target would accept an empty one.
        const QJsonObject expected = materializeFeature(key, args, snapshot);
        return !expected.isEmpty() && expected == target;
    }
    if (guideKey(key) || key.startsWith(QLatin1String("compact-ui:")))
        return validatePanel(key, command, snapshot, target);
    if (marketKey(key))
        return validMarket(key, args, snapshot, target);
    if (newsKey(key))
        return validateNews(key, args, snapshot, target);
    if (personalKey(key))
        return validatePersonal(key, snapshot, target);
    if (petKey(key))
        return validatePet(key, objectMember(inner, "parameters"), snapshot, target);
    if (key.startsWith(QLatin1String("ipo-page:")))
        return validateIpo(key, args, snapshot, target);
    // A protected target has already been decided by the first branch, so what arrives here names
    // another feature. This test must precede the "tovra:" prefix test, which would also take the
    // key.
    if (key == QLatin1String("tovra:open-feature"))
        return validFeatureNavigation(command, snapshot, target);
    if (key.startsWith(QLatin1String("tovra:")))
        return validTerminalAction(key, snapshot, target);
    return validChartControl(key, args, snapshot, target, member(input, "instanceId"));
}

}  // namespace TovraNative
