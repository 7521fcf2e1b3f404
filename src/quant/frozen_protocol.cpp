/*
 * Compares an experiment document with the frozen source it is bound to and returns the first
 * mismatch as a message, or an empty text. A ready dataset is judged by its identity and by the
 * admission profile that its version and estimator lead to; other sources are judged by their
 * scope first and, when running, by the run protocol and a profile derived from estimator and
 * family. Both paths share the profile message, and nothing is stored between calls.
 */
#include "quant/frozen_protocol.h"

#include "market/json_member.h"
#include "quant/dataset_binding.h"

#include <QJsonArray>
#include <QJsonValue>

namespace {

QJsonObject member(const QJsonObject& object, const char* key)
{
    return object.value(QLatin1String(key)).toObject();
}

// Demands a JSON number: 2 and 2.0 pass, while the text "2" or a missing member fails.
bool isTwo(const QJsonValue& value)
{
    return value.isDouble() && value.toDouble() == 2;
}

// Combinations outside this table, such as version 1 with "auto", give an empty text, which the
// caller must treat as a mismatch.
QString financialProfile(int version, const QString& estimator)
{
    if (version == 1 && estimator == QLatin1String("ridge"))
        return QStringLiteral("financial_compose_50_v1");
    if (version == 2 && estimator == QLatin1String("ridge"))
        return QStringLiteral("financial_snapshot_view_50_v1");
    if (version == 2 && estimator == QLatin1String("auto"))
        return QStringLiteral("financial_fundamental_auto_50_v1");
    if (version == 3 && estimator == QLatin1String("auto"))
        return QStringLiteral("financial_fundamental_graph_auto_50_v1");
    return {};
}

// Ridge shares one profile across both families, while "auto" has one for each. An unknown family
// or estimator gives an empty text.
QString marketProfile(const QString& estimator, const QString& family)
{
    const bool meanReversion = family == QLatin1String("mean_reversion");
    const bool trend = family == QLatin1String("trend");
    if (estimator == QLatin1String("ridge") && (meanReversion || trend))
        return QStringLiteral("pooled_asset_1000_v1");
    if (estimator == QLatin1String("auto") && trend)
        return QStringLiteral("pooled_asset_1000_trend_auto_v1");
    if (estimator == QLatin1String("auto") && meanReversion)
        return QStringLiteral("pooled_asset_1000_auto_candidate_v1");
    return {};
}

const QString profileMismatch = QStringLiteral("冻结来源的版本、模型或准入协议不匹配。");

}  // namespace

bool meetsFrozenRunProtocol(const QJsonObject& document)
{
    const QJsonObject model = member(document, "model");
    const QJsonObject validation = member(document, "validation");
    const QJsonValue enabled = member(document, "execution").value(QStringLiteral("enabled"));
    // Missing members fail these tests, except factors, which then count as 0. A fractional refit
    // interval such as 20.5 reads as 0 and fails, and execution must be an explicit false, not
    // merely absent.
    return document.value(QStringLiteral("factors")).toArray().size() <= 16
           && model.value(QStringLiteral("refitDays")).toInt() >= 20
           && isTwo(validation.value(QStringLiteral("innerFolds"))) && isTwo(validation.value(QStringLiteral("outerFolds")))
           && stringMember(member(document, "target"), "kind") == QLatin1String("asset_price")
           && enabled.isBool() && !enabled.toBool();
}

QString checkFrozenProtocol(const QString& dataSource, const QJsonObject& binding, const QJsonObject& document,
                            bool running)
{
    const QJsonObject model = member(document, "model");
    const QString estimator = stringMember(model, "estimator");
    const QString admission = binding.value(QStringLiteral("admissionProfile")).toVariant().toString();

    if (dataSource == QLatin1String("ready_dataset")) {
        const QJsonObject ref = member(binding, "datasetRef");
        if (!DatasetBinding::validIdentity(ref))
            return QStringLiteral("冻结数据集编号或内容摘要无效。");
        const QString expected = financialProfile(DatasetBinding::versionOf(ref), estimator);
        // The run protocol binds only the "auto" estimator on this path, whether or not the
        // experiment is running.
        if (estimator == QLatin1String("auto")
            && !(stringMember(model, "family") == QLatin1String("fundamental") && meetsFrozenRunProtocol(document)))
            return QStringLiteral("自动基本面模型的时间验证、执行条件或因子数量与冻结协议不符。");
        // The empty test must stay: without it, a binding with no admission profile would equal
        // the empty text of an unsupported combination and pass.
        return expected.isEmpty() || admission != expected ? profileMismatch : QString();
    }

    const QJsonObject scope = member(binding, "scope");
    const QJsonObject universe = member(document, "universe");
    for (const char* key : {"start", "end", "symbols"}) {
        // Presence is tested first because two absent members would compare equal. Symbols are
        // compared as JSON arrays, so their order counts too.
        if (!scope.contains(QLatin1String(key)) || universe.value(QLatin1String(key)) != scope.value(QLatin1String(key)))
            return QStringLiteral("冻结市场的证券清单或日期与策略范围不符。");
    }
    // Saving needs just the matching scope; protocol and profile are checked when running.
    if (!running)
        return {};
    if (!meetsFrozenRunProtocol(document))
        return QStringLiteral("冻结市场的目标、时间折叠、重拟合间隔或因子上限不符合运行协议。");
    const QString expected = marketProfile(estimator, stringMember(model, "family"));
    return expected.isEmpty() || admission != expected ? profileMismatch : QString();
}
