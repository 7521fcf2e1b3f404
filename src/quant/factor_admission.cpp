/*
 * Adds a factor to a strategy or experiment document and returns the changed copy, leaving the
 * input as it was. Documents with schemaVersion 2 receive an expression entry after readiness,
 * count and frozen-state checks; others receive a plain weighted entry. A refusal leaves `changed`
 * false and the returned document empty, so the page must test `changed` before writing anything
 * back.
 */
#include "quant/factor_admission.h"

#include <QJsonArray>

#include <cmath>

namespace {

// Words outside this list do not block, and neither does an empty status, so a factor that states
// no readiness can be added.
bool blocking(const QString& status)
{
    static const char* const blocked[] = {"partial", "schema_only", "needs_mapping", "unavailable", "requires_data"};
    for (const char* word : blocked) {
        if (status == QLatin1String(word))
            return true;
    }
    return false;
}

// Looks at a textual "availability" first, then at its "status" member, then at the factor's own
// "status". Only an absent member leads to the last step: a null status inside "availability"
// yields empty text.
QString readiness(const QJsonObject& factor)
{
    const QJsonValue availability = factor.value(QStringLiteral("availability"));
    if (availability.isString())
        return availability.toString();
    const QJsonValue status = availability.toObject().value(QStringLiteral("status"));
    return status.isUndefined() ? factor.value(QStringLiteral("status")).toString() : status.toString();
}

}  // namespace

FactorAdmission admitFactor(const QJsonObject& document, const QJsonObject& factor, const QString& dataSource,
                            const QJsonObject& experiment, const QString& freshId)
{
    FactorAdmission result;
    if (document.isEmpty())
        return result;
    QJsonArray factors = document.value(QStringLiteral("factors")).toArray();
    const QString id = factor.value(QStringLiteral("id")).toString();
    if (id.isEmpty())
        return result;
    // Return studies skip the duplicate search below because the same factor may appear in them
    // repeatedly under fresh ids.
    const bool returnStudy = document.value(QStringLiteral("research"))
                                 .toObject()
                                 .value(QStringLiteral("returnStudy"))
                                 .toObject()
                                 .value(QStringLiteral("schema"))
                             == QLatin1String("asset-return-study/2");
    if (!returnStudy) {
        for (const QJsonValue& entry : factors) {
            if (entry.toObject().value(QStringLiteral("id")) == id) {
                // The factor is already there, so the editor opens with `changed` still false and
                // nothing is written.
                result.showEditor = true;
                return result;
            }
        }
    }

    const QJsonValue schema = document.value(QStringLiteral("schemaVersion"));
    const QJsonValue direction = factor.value(QStringLiteral("direction"));
    if (!(schema.isDouble() && schema.toDouble() == 2)) {
        // A direction that is no whole number in range counts as absent.
        const double raw = direction.toDouble(1);
        // The 1e9 bound keeps the conversion to int in range. -3 stays -3, while 2.5 or the text
        // "-1" becomes 1.
        const int weightDirection = direction.isDouble() && raw == std::trunc(raw) && std::abs(raw) <= 1e9 ? int(raw) : 1;
        factors.append(QJsonObject{{QStringLiteral("id"), id},
                                   {QStringLiteral("direction"), weightDirection},
                                   {QStringLiteral("weight"), 1}});
    } else {
        const QString expression = factor.value(QStringLiteral("expression")).toString();
        // The size is taken before the addition: with 31 factors one more fits and makes 32, with
        // 32 the factor is refused.
        if (expression.isEmpty() || blocking(readiness(factor)) || factors.size() > 31) {
            result.message = QStringLiteral("此因子缺少就绪表达式，或当前研究已达 32 个因子。");
            return result;
        }
        // A frozen dataset offers only the states it was bound with, and the match is on the
        // expression, not on the factor's id.
        if (dataSource == QLatin1String("ready_dataset")
            && !experiment.value(QStringLiteral("datasetBinding"))
                    .toObject()
                    .value(QStringLiteral("selectedStateIds"))
                    .toArray()
                    .contains(expression)) {
            result.message = QStringLiteral("此因子不属于已冻结财务状态。");
            return result;
        }
        // Only the number -1 means a reversed direction here; -3, which the weighted form would
        // keep, becomes 1.
        QJsonObject entry{{QStringLiteral("id"), id},
                          {QStringLiteral("expression"), expression},
                          {QStringLiteral("direction"), direction.isDouble() && direction.toDouble() == -1 ? -1 : 1}};
        if (returnStudy) {
            const QJsonValue base = factor.value(QStringLiteral("baseFactorId"));
            const QJsonValue role = factor.value(QStringLiteral("role"));
            // This overwrites the id set above, and baseFactorId then keeps the link to the
            // community factor.
            entry.insert(QStringLiteral("id"), QStringLiteral("f_") + freshId);
            entry.insert(QStringLiteral("baseFactorId"), base.isUndefined() ? QJsonValue(id) : base);
            entry.insert(QStringLiteral("timing"), QJsonObject{{QStringLiteral("anchor"), QStringLiteral("target_origin")},
                                                               {QStringLiteral("offsetSessions"), 0}});
            // The default applies only when the role is absent; an explicit null is passed on, as
            // it is for baseFactorId.
            entry.insert(QStringLiteral("role"), role.isUndefined() ? QJsonValue(QStringLiteral("predictor")) : role);
            if (factor.contains(QStringLiteral("version")))
                entry.insert(QStringLiteral("version"), factor.value(QStringLiteral("version")));
        }
        factors.append(entry);
    }
    result.document = document;
    result.document.insert(QStringLiteral("factors"), factors);
    result.changed = true;
    result.showEditor = true;
    return result;
}
