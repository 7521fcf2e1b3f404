/*
 * Decides whether an edited experiment may still use its frozen source, and collects the
 * references to send with it. The edited document is compared with the experiment's own base
 * document; frozen sources must also match the workspace, estimator and protocol. An empty
 * bindingPart is a normal result for other sources, so callers must test `error` to detect a
 * refusal.
 */
#include "quant/experiment_plan.h"

#include "quant/frozen_protocol.h"

QJsonObject experimentBase(const QJsonObject& experiment)
{
    const QJsonObject strategy = experiment.value(QStringLiteral("strategy")).toObject();
    return strategy.isEmpty() ? experiment.value(QStringLiteral("spec")).toObject() : strategy;
}

ExperimentPlan planExperiment(const QJsonObject& experiment, const QJsonObject& document, const QString& dataSource,
                              const QString& workspaceId, bool run)
{
    const QJsonObject base = experimentBase(experiment);
    const bool market = dataSource == QLatin1String("ready_market");
    const QJsonObject binding =
        experiment.value(market ? QStringLiteral("marketDatasetBinding") : QStringLiteral("datasetBinding")).toObject();
    // A universe missing on both sides compares equal, as two undefined JSON values do.
    const bool sameUniverse = document.value(QStringLiteral("universe")) == base.value(QStringLiteral("universe"));
    QJsonObject part;

    if (market || dataSource == QLatin1String("ready_dataset")) {
        // The empty workspace is tested separately, since a binding without a workspaceId would
        // otherwise equal it.
        if (workspaceId.isEmpty() || binding.value(QStringLiteral("workspaceId")).toString() != workspaceId
            || base.isEmpty())
            return {{}, QStringLiteral("冻结来源不属于当前量化研究空间。")};
        const QJsonValue estimator = document.value(QStringLiteral("model")).toObject().value(QStringLiteral("estimator"));
        const QJsonValue baseEstimator = base.value(QStringLiteral("model")).toObject().value(QStringLiteral("estimator"));
        if (!sameUniverse || estimator != baseEstimator)
            return {{}, QStringLiteral("修改后的股票池或估计器需要重新绑定适用的冻结数据集。")};
        // `run` matters only to this check; the remaining decisions are the same for saving and
        // running.
        const QString refusal = checkFrozenProtocol(dataSource, binding, document, run);
        if (!refusal.isEmpty())
            return {{}, refusal};
        const QString referenceKey = market ? QStringLiteral("marketDatasetRef") : QStringLiteral("datasetRef");
        // Going through QVariant lets a numeric profile count as present, whereas an object or
        // null gives empty text and is refused. The original JSON value is what gets sent.
        const QJsonValue profile = binding.value(QStringLiteral("admissionProfile"));
        if (!binding.value(referenceKey).isObject() || profile.toVariant().toString().isEmpty())
            return {{}, QStringLiteral("缺少冻结来源引用或准入协议。")};
        part.insert(referenceKey, binding.value(referenceKey));
        part.insert(QStringLiteral("admissionProfile"), profile);
        if (market)
            part.insert(QStringLiteral("universeScopeRef"), binding.value(QStringLiteral("universeScopeRef")));
    }

    const QJsonObject snapshot = experiment.value(QStringLiteral("universeScopeRef")).toObject();
    // For a market source this replaces the snapshot just taken from the binding. Once the
    // universe has been edited the old snapshot no longer describes it, so a universe with a
    // "selection" is refused unless the source is "ready_dataset".
    if (!snapshot.isEmpty() && sameUniverse)
        part.insert(QStringLiteral("universeScopeRef"), snapshot);
    else if (document.value(QStringLiteral("universe")).toObject().contains(QStringLiteral("selection"))
             && dataSource != QLatin1String("ready_dataset"))
        return {{}, QStringLiteral("新筛选范围尚未生成冻结快照。")};
    return {part, {}};
}
