/*
 * Answers questions about the compact assistant from JSON passed in, holding no state beyond a
 * constant key table. A command's key is checked against that table and mapped to a panel, its
 * parameters yield a run id, and the observation reports on the loaded run only if that id
 * matches. The same key and parameters are later compared with a planned target.
 */
#include "assistant/chat_data/compact_panel.h"

#include "native/json_values.h"
#include "native/receiver_capability.h"

#include <QJsonArray>

#include <array>

namespace compactPanel {

namespace {

const std::array<QLatin1String, 7> keys{
    QLatin1String("compact-ui:assistant-mode"), QLatin1String("compact-ui:research-mode"),
    QLatin1String("compact-ui:open"),           QLatin1String("compact-ui:hide"),
    QLatin1String("compact-ui:hide-answer"),    QLatin1String("compact-ui:receipt"),
    QLatin1String("compact-ui:memory-replay"),
};

}  // namespace

// Compares whole strings with case, so a key that merely begins with "compact-ui:" is not known.
bool knownKey(const QString& key)
{
    for (const QLatin1String& known : keys)
        if (key == known)
            return true;
    return false;
}

QString panelKind(const QString& key)
{
    if (key == QLatin1String("compact-ui:receipt"))
        return QStringLiteral("receipt");
    if (key == QLatin1String("compact-ui:memory-replay"))
        return QStringLiteral("memory");
    return {};
}

// Parameters that are not an object become an empty one here, so the lookup yields an undefined
// value rather than failing.
QString targetRunId(const QJsonValue& parameters)
{
    return TovraNative::textOf(parameters.toObject().value(QLatin1String("targetRunId")));
}

bool receiptsAvailable(const QJsonObject& run)
{
    // A non-empty outcomes array settles the answer; otherwise the tool calls are searched, so a
    // run without outcomes can still have receipts.
    const QJsonValue outcomes = run.value(QLatin1String("executionOutcomes"));
    if (outcomes.isArray() && !outcomes.toArray().isEmpty())
        return true;
    const QJsonArray calls = run.value(QLatin1String("toolCalls")).toArray();
    for (const QJsonValue& call : calls)
        if (call.toObject().contains(QLatin1String("result")))
            return true;
    return false;
}

bool memoryAvailable(const QJsonObject& run)
{
    // An empty object is enough; a missing, null or array value is not.
    return run.value(QLatin1String("memoryContext")).isObject();
}

QJsonObject observation(const QString& accountId, const TovraChatSession& session, const Shown& shown,
                        const QJsonObject& loadedRun, const QString& targetRunId)
{
    // The emptiness test keeps a command without a run id from matching a loaded run whose id is
    // an empty string. If the command names "a" and run "b" is loaded, the run id and hash are
    // sent empty and both availability flags are false.
    const bool source = !targetRunId.isEmpty() && loadedRun.value(QLatin1String("id")) == QJsonValue(targetRunId);
    return {
        {QStringLiteral("schemaVersion"), QStringLiteral("tovra.qt-compact-observation/v1")},
        {QStringLiteral("accountId"), accountId},
        {QStringLiteral("principalId"), session.principalId},
        {QStringLiteral("compactMode"), shown.compactMode},
        {QStringLiteral("compactOpen"), shown.compactOpen},
        {QStringLiteral("researchAvailable"), true},
        {QStringLiteral("researchWindowOpen"), shown.researchWindowOpen},
        {QStringLiteral("answerOpen"), shown.answerOpen},
        {QStringLiteral("sourceAvailable"), source},
        {QStringLiteral("targetRunId"), source ? targetRunId : QString()},
        {QStringLiteral("sourceHash"), source ? TovraNative::digest(loadedRun) : QString()},
        {QStringLiteral("receiptsAvailable"), source && receiptsAvailable(loadedRun)},
        {QStringLiteral("memoryAvailable"), source && memoryAvailable(loadedRun)},
        {QStringLiteral("inspectionKind"), shown.inspectionKind},
        {QStringLiteral("inspectionRunId"), shown.inspectionRunId},
    };
}

bool plannedTarget(const QString& key, const QJsonValue& parameters, const QJsonObject& target)
{
    // An absent value is undefined in Qt JSON, which differs from null and from {}: a command
    // without parameters does not match a target carrying "parameters": {}.
    return target.value(QLatin1String("kind")) == QJsonValue(QStringLiteral("command"))
        && target.value(QLatin1String("canonicalActionKey")) == QJsonValue(key)
        && target.value(QLatin1String("parameters")) == parameters;
}

}  // namespace compactPanel
