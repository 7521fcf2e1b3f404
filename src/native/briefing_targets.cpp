/*
 * Builds the plan target for the briefing page's ranking, market and refresh actions, or returns
 * an empty object to refuse. Checks common to all three come first; ranking then returns early,
 * while a market choice and a refresh share the remaining steps.
 */
#include "native/feature_targets.h"

#include "native/feature_values.h"
#include "native/page_failure_codes.h"

#include <QJsonArray>

namespace TovraNative {

QJsonObject briefingTarget(const QString& key, const QJsonObject& args, const QJsonObject& snapshot, QJsonObject base)
{
    const bool ranking = key == QLatin1String("market-briefing-page:ranking");
    const bool refresh = key == QLatin1String("market-briefing-page:refresh");
    if (!ranking && !refresh && key != QLatin1String("market-briefing-page:market"))
        return {};
    // A page that is loading, or whose drawn market differs from its current one, gives no firm
    // starting point. The requestRevision test must also stay ahead of the unchecked dereference
    // of wholeNumber below.
    if (!isFalse(snapshot, "loading") || !featureInteger(member(snapshot, "requestRevision"), 1)
        || member(snapshot, "renderedMarket") != member(snapshot, "market"))
        return {};
    base.insert(QStringLiteral("feature"), QStringLiteral("briefing"));
    base.insert(QStringLiteral("failureCodes"), QJsonArray{PageFailure::marketBrief});

    const QJsonValue value = member(args, "value");
    if (ranking) {
        if (!oneOfTexts(value, {"active", "gainers", "losers"}) || member(snapshot, "requestedValue") != value
            || !isTrue(snapshot, "rankingAvailable") || member(snapshot, "renderedRanking") != member(snapshot, "ranking"))
            return {};
        base.insert(QStringLiteral("field"), QStringLiteral("ranking"));
        base.insert(QStringLiteral("value"), value);
        return base;
    }
    if (!refresh && !oneOfTexts(value, {"us", "cn", "hk", "kr", "jp", "sg"}))
        return {};
    // A refresh ignores args and plans the market the snapshot already holds.
    const QJsonValue market = refresh ? member(snapshot, "market") : value;
    // Choosing the market already shown reads nothing; a refresh always reads.
    const qint64 revision = *wholeNumber(member(snapshot, "requestRevision"));
    // With revision 7 and "us" shown, choosing "us" plans revision 7, while choosing "hk" or
    // refreshing plans 8.
    base.insert(QStringLiteral("field"), QStringLiteral("market"));
    base.insert(QStringLiteral("value"), market);
    base.insert(QStringLiteral("requestRevision"),
                revision + (refresh || market != member(snapshot, "market") ? 1 : 0));
    return base;
}

}  // namespace TovraNative
