/*
 * Reads a feature page through the callback and lets the answer pass only when it belongs to the
 * session's account and carries the schema expected for the key. Any refusal gives the empty
 * object, so callers have one case to handle. The other two functions recognise the subscription
 * calendar by id or title and split a quant route into the parts a plan names.
 */
#include "native/feature_observation.h"

#include "native/label_matching.h"
#include "native/operation_keys.h"

#include <QStringList>

namespace TovraNative {

namespace {

// Past the first three tests the key alone decides, which gives the IPO pages four schemas; the
// calendar's own is the fallback.
QString expectedSchema(const QString& family, const QString& key)
{
    if (family == QLatin1String("quant"))
        return QStringLiteral("tovra.native-quant-navigation-observation/v1");
    if (family == QLatin1String("data"))
        return QStringLiteral("tovra.native-data-ui-observation/v1");
    if (family == QLatin1String("briefing"))
        return QStringLiteral("tovra.native-briefing-observation/v1");
    if (key == QLatin1String("ipo-page:source"))
        return QStringLiteral("tovra.native-ipo-source-observation/v1");
    if (key == QLatin1String("tovra:open-feature"))
        return QStringLiteral("tovra.native-ipo-alternate-entry/v1");
    if (key.startsWith(QLatin1String("ipo-alternate")))
        return QStringLiteral("tovra.native-ipo-alternate-observation/v1");
    return QStringLiteral("tovra.native-ipo-observation/v1");
}

}  // namespace

QJsonObject observeFeature(const NativeCallback& callback, const TovraChatSession& session, const QString& key,
                           const QJsonObject& args, const QString& executionId)
{
    QString family = featureFamily(key);
    // This key counts as an IPO read only when its target is the subscription calendar, whatever
    // family the key itself has.
    if (key == QLatin1String("tovra:open-feature")
        && protectedFeature(args.value(QLatin1String("targetId")).toString()))
        family = QStringLiteral("ipo");
    if (family.isEmpty())
        return {};
    const QJsonObject answer = callback(QStringLiteral("read_%1_native").arg(family),
                                        QJsonObject{{"key", key}, {"args", args}, {"executionId", executionId}}, true);
    // The empty account is refused first; otherwise a signed-out session would match an answer
    // whose account is empty as well.
    if (session.account.isEmpty() || answer.value(QLatin1String("accountId")) != QJsonValue(session.account))
        return {};
    if (answer.value(QLatin1String("schemaVersion")) != QJsonValue(expectedSchema(family, key)))
        return {};
    return answer;
}

bool protectedFeature(const QString& target)
{
    static const QStringList labels{
        cleaned(QStringLiteral("feature:ipo-subscription")),
        cleaned(QStringLiteral("A股申购日历")),
        cleaned(QStringLiteral("A股申購日曆")),
        cleaned(QStringLiteral("A-share subscription calendar")),
    };
    return labels.contains(cleaned(target));
}

QJsonObject featureRoute(const QString& route)
{
    // "#quant/studio/universe" gives mode "studio" and step "universe". "#quant/universe" has no
    // mode segment, so the mode is "guided" and the second segment is the step. A segment that is
    // absent reads as empty text.
    const QStringList segments = route.mid(1).split(QLatin1Char('/'));
    const QString second = segments.value(1);
    const bool hasMode = second == QLatin1String("studio") || second == QLatin1String("easy");
    return QJsonObject{
        {"hash", route},
        {"view", "quant"},
        {"mode", second == QLatin1String("studio") ? "studio" : "guided"},
        {"step", hasMode ? segments.value(2) : second},
    };
}

}  // namespace TovraNative
