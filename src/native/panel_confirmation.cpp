/*
 * Judges from a later observation whether a compact panel or guide command reached its planned
 * result. confirmedPanel picks the judge by the schema of the observation, and the judge then
 * requires a key of its own kind in the target, so a mismatched pair is not confirmed. Nothing is
 * kept between calls.
 */
#include "native/confirmers.h"

#include "native/json_values.h"
#include "native/operation_keys.h"

namespace TovraNative {

namespace {

bool confirmedCompact(const QJsonObject& target, const QJsonObject& after)
{
    const QString key = textMember(target, "canonicalActionKey");
    if (!isText(target, "kind", QLatin1String("command")) || !key.startsWith(QLatin1String("compact-ui:")))
        return false;
    if (key == QLatin1String("compact-ui:assistant-mode"))
        return isText(after, "compactMode", QLatin1String("assistant")) && isTrue(after, "compactOpen");
    // Research mode moves the work to its own window, so the compact panel must be closed as well.
    if (key == QLatin1String("compact-ui:research-mode"))
        return isText(after, "compactMode", QLatin1String("research")) && isFalse(after, "compactOpen")
            && isTrue(after, "researchWindowOpen");
    if (key == QLatin1String("compact-ui:open"))
        return isTrue(after, "compactOpen");
    if (key == QLatin1String("compact-ui:hide"))
        return isFalse(after, "compactOpen");
    if (key == QLatin1String("compact-ui:hide-answer"))
        return isFalse(after, "answerOpen");
    // The receipt and the memory replay inspect the run the command named.
    const QLatin1String kind(key == QLatin1String("compact-ui:receipt") ? "receipt" : "memory");
    // A compact key without a branch above is judged here as a memory replay, so a new key needs
    // its own branch.
    return isTrue(after, "sourceAvailable") && isTrue(after, "compactOpen")
        && member(after, "inspectionRunId") == member(objectMember(target, "parameters"), "targetRunId")
        && isText(after, "inspectionKind", kind);
}

bool confirmedGuide(const QJsonObject& target, const QJsonObject& after)
{
    const QJsonObject command = objectMember(target, "command");
    const QString key = textMember(command, "canonicalActionKey");
    const QJsonObject args = objectMember(command, "args");
    if (!guideKey(key))
        return false;
    if (target.contains(QLatin1String("guide"))) {
        // A step move lands on a step of the flow, or past its last step, which ends the flow.
        const QJsonObject guide = objectMember(target, "guide");
        const qint64 steps = wholeNumber(member(objectMember(target, "expectedBefore"), "stepCount")).value_or(0);
        const qint64 to = wholeNumber(member(guide, "to")).value_or(0);
        // Steps count from 0. With 5 steps, a move to 4 must show index 4 in the same flow; a move
        // to 5 is past the end and must leave no flow.
        if (steps > to)
            return sameMember(after, guide, "flow") && member(after, "index") == member(guide, "to");
        return member(after, "flow").isNull();
    }
    if (key == QLatin1String("terminal-guide:close"))
        return isFalse(after, "open");
    if (key == QLatin1String("terminal-guide:start"))
        return isTrue(after, "open") && sameMember(after, args, "flow") && member(after, "index") == QJsonValue(0);
    // One key both pauses and resumes: the flag must equal the one requested.
    if (key == QLatin1String("terminal-guide:pause"))
        return sameMember(after, args, "paused");
    // A replay opens the guide with no flow running; a start must follow to get one.
    if (key == QLatin1String("terminal-guide:replay"))
        return isTrue(after, "open") && member(after, "flow").isNull();
    if (key == QLatin1String("terminal-guide:locate"))
        return isTrue(after, "open") && isTrue(after, "targetAvailable");
    // For the remaining guide keys an open guide is enough.
    return isTrue(after, "open");
}

}  // namespace

bool confirmedPanel(const QJsonObject& target, const QJsonObject& after)
{
    if (isText(after, "schemaVersion", QLatin1String("tovra.qt-compact-observation/v1")))
        return confirmedCompact(target, after);
    if (isText(after, "schemaVersion", QLatin1String("tovra.qt-guide-observation/v1")))
        return confirmedGuide(target, after);
    return false;
}

}  // namespace TovraNative
