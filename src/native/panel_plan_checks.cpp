/*
 * Checks plans for compact panel, guide and pet commands against the snapshot they were made from.
 * validatePanel and validatePet choose a checker by the key; the guide steps, pet points and pet
 * sizes are worked out again here and must equal the target exactly. Whether the command then took
 * effect is not decided here; for the panels confirmedPanel does that.
 */
#include "native/json_values.h"
#include "native/operation_keys.h"
#include "native/plan_checks.h"

#include <algorithm>
#include <cmath>

namespace TovraNative {

namespace {

bool validateCompact(const QString& key, const QJsonObject& inner, const QJsonObject& snapshot,
                     const QJsonObject& target)
{
    // The parameters must be repeated unchanged, because confirmedCompact later reads
    // "targetRunId" from the target and not from the command.
    return target.value(QLatin1String("kind")) == QJsonValue(QStringLiteral("command"))
        && target.value(QLatin1String("canonicalActionKey")) == QJsonValue(key)
        && target.value(QLatin1String("parameters")) == inner.value(QLatin1String("parameters"))
        && snapshot.value(QLatin1String("schemaVersion")) == QJsonValue(QStringLiteral("tovra.qt-compact-observation/v1"));
}

bool validateGuide(const QString& key, const QJsonObject& command, const QJsonObject& snapshot,
                   const QJsonObject& target)
{
    // The target carries the whole snapshot, so a difference in one member refuses the plan.
    // confirmedGuide takes the step count from this copy.
    if (target.value(QLatin1String("kind")) != QJsonValue(QStringLiteral("native-navigation"))
        || target.value(QLatin1String("command")) != command.value(QLatin1String("command"))
        || target.value(QLatin1String("expectedBefore")) != QJsonValue(snapshot)
        || snapshot.value(QLatin1String("schemaVersion")) != QJsonValue(QStringLiteral("tovra.qt-guide-observation/v1")))
        return false;
    // Without "guide" the plan is no step move and has no numbers to check.
    if (!target.contains(QLatin1String("guide")))
        return true;
    const QJsonObject guide = target.value(QLatin1String("guide")).toObject();
    const std::optional<qint64> index = wholeNumber(snapshot.value(QLatin1String("index")));
    if (!index)
        return false;
    // From index 3, back must plan 2 and another key 4. A step past the last one is allowed here;
    // confirmedGuide reads it as the end of the flow.
    const qint64 to = *index + (key == QLatin1String("terminal-guide:back") ? -1 : 1);
    return guide.value(QLatin1String("flow")) == snapshot.value(QLatin1String("flow"))
        && guide.value(QLatin1String("from")) == snapshot.value(QLatin1String("index"))
        && guide.value(QLatin1String("to")) == QJsonValue(to);
}

// A coordinate of the plan: a JSON number, 0 when absent; any other type never matches.
std::optional<double> plannedCoordinate(const QJsonValue& value)
{
    if (value.isUndefined())
        return 0.0;
    // An empty result keeps a wrong type apart from a planned 0.
    if (!value.isDouble())
        return std::nullopt;
    return value.toDouble();
}

bool validPoint(const QJsonObject& parameters, const QJsonObject& snapshot, const QJsonObject& target)
{
    const QJsonObject bounds = snapshot.value(QLatin1String("petMotionBounds")).toObject();
    if (target.value(QLatin1String("kind")) != QJsonValue(QStringLiteral("pet-point")))
        return false;
    const QJsonValue x = parameters.value(QLatin1String("x"));
    const QJsonValue y = parameters.value(QLatin1String("y"));
    // The request must name both coordinates as numbers; the default of 0 applies to the plan
    // alone.
    if (!x.isDouble() || !y.isDouble())
        return false;
    // The upper bound first and then the lower, so the lower wins when the bounds cross.
    const auto limited = [&bounds](double value, const char* low, const char* high) {
        // With bounds 0 and 500, 620 becomes 500 and -30 becomes 0. With crossed bounds 40 and 10,
        // 25 first becomes 10 and then 40. A missing bound counts as 0.
        return std::max(std::min(value, bounds.value(QLatin1String(high)).toDouble(0)),
                        bounds.value(QLatin1String(low)).toDouble(0));
    };
    const double expectedX = limited(x.toDouble(), "minX", "maxX");
    const double expectedY = limited(y.toDouble(), "minY", "maxY");
    const std::optional<double> plannedX = plannedCoordinate(target.value(QLatin1String("x")));
    const std::optional<double> plannedY = plannedCoordinate(target.value(QLatin1String("y")));
    // Plain equality: NaN never matches.
    return plannedX && plannedY && *plannedX == expectedX && *plannedY == expectedY;
}

bool validSize(const QString& key, const QJsonObject& snapshot, const QJsonObject& target)
{
    constexpr qint64 resetSize = 220;
    constexpr qint64 step = 12;
    constexpr qint64 smallest = 128;
    constexpr qint64 largest = 320;
    qint64 expected = resetSize;
    // A reset does not depend on the current size, so "petSize" may be missing.
    if (!key.endsWith(QLatin1String("reset"))) {
        const std::optional<qint64> size = wholeNumber(snapshot.value(QLatin1String("petSize")));
        if (!size)
            return false;
        // Growing from 312 gives 324, held to 320; shrinking from 130 gives 118, raised to 128.
        expected = std::clamp(*size + (key.endsWith(QLatin1String("grow")) ? step : -step), smallest, largest);
    }
    const std::optional<qint64> maximum = wholeNumber(snapshot.value(QLatin1String("petMaximumSize")));
    // The chosen size is kept even where it does not fit: 220 with a maximum of 180 plans size 220
    // and renderedSize 180.
    return maximum && target.value(QLatin1String("kind")) == QJsonValue(QStringLiteral("pet-size"))
        && target.value(QLatin1String("size")) == QJsonValue(expected)
        && target.value(QLatin1String("renderedSize")) == QJsonValue(std::min(expected, *maximum));
}

}  // namespace

bool validatePanel(const QString& key, const QJsonObject& command, const QJsonObject& snapshot,
                   const QJsonObject& target)
{
    if (!knownKey(key))
        return false;
    const QJsonObject inner = command.value(QLatin1String("command")).toObject();
    if (key.startsWith(QLatin1String("compact-ui:")))
        return validateCompact(key, inner, snapshot, target);
    if (guideKey(key))
        return validateGuide(key, command, snapshot, target);
    return false;
}

bool validatePet(const QString& key, const QJsonObject& parameters, const QJsonObject& snapshot,
                 const QJsonObject& target)
{
    // validSize treats an ending it does not recognise as a shrink, so unlisted pet keys must be
    // stopped here.
    if (!petKey(key) || !knownKey(key))
        return false;
    if (snapshot.value(QLatin1String("petControlsAvailable")) != QJsonValue(true))
        return false;
    // Move and drag carry a point; the other listed pet keys change the size.
    if (key.endsWith(QLatin1String("move")) || key.endsWith(QLatin1String("drag")))
        return validPoint(parameters, snapshot, target);
    return validSize(key, snapshot, target);
}

}  // namespace TovraNative
