/*
 * Scores focus candidates and picks a short list from them. Ranking first drops items without a
 * usable quote, stores a score in each remaining one, sorts them once, and then fills the market
 * places from that single order.
 */
#include "terminal/overview/focus_ranking.h"

#include <QList>
#include <QString>

#include <algorithm>
#include <cmath>

double focusScore(const QJsonObject& item)
{
    const QJsonObject quote = item.value(QStringLiteral("quote")).toObject();
    const QString status = quote.value(QStringLiteral("status")).toString();
    const double weight = status == QLatin1String("intraday")               ? 5
                          : status == QLatin1String("last_regular_session") ? 1.5
                                                                            : 0;
    // A fall counts as much as a rise, and the move is capped at 8 percent. An intraday move of
    // -10 gives 8 * 5 = 40, while 3 in the last regular session gives 4.5.
    const double move = std::min(std::fabs(quote.value(QStringLiteral("changePct")).toDouble()), 8.0) * weight;
    const double turnoverPct = quote.value(QStringLiteral("turnoverPct")).toDouble(0);
    // Turnover earns two points per percent up to 20: 6 gives 12, and 10 or more gives 20.
    const double turnover = turnoverPct > 10 ? 20 : 2 * turnoverPct;
    const double size = item.value(QStringLiteral("marketCapUsd")).toDouble(0) >= 2e11 ? 12 : 0;
    return move + turnover + size;
}

QJsonArray rankFocusUniverse(const QJsonArray& universe)
{
    QList<QJsonObject> candidates;
    for (const QJsonValue& value : universe) {
        QJsonObject item = value.toObject();
        const QJsonObject quote = item.value(QStringLiteral("quote")).toObject();
        if (!quote.value(QStringLiteral("price")).isDouble() || !quote.value(QStringLiteral("changePct")).isDouble())
            continue;
        item.insert(QStringLiteral("_score"), focusScore(item));
        candidates.append(item);
    }
    // Equal scores are settled by larger market cap, then by symbol, so the result does not depend
    // on the input order unless all three match.
    std::stable_sort(candidates.begin(), candidates.end(), [](const QJsonObject& a, const QJsonObject& b) {
        const double scoreA = a.value(QStringLiteral("_score")).toDouble();
        const double scoreB = b.value(QStringLiteral("_score")).toDouble();
        if (scoreA != scoreB)
            return scoreA > scoreB;
        const double capA = a.value(QStringLiteral("marketCapUsd")).toDouble(0);
        const double capB = b.value(QStringLiteral("marketCapUsd")).toDouble(0);
        if (capA != capB)
            return capA > capB;
        return a.value(QStringLiteral("symbol")).toString() < b.value(QStringLiteral("symbol")).toString();
    });

    QJsonArray rows;
    for (const QJsonObject& item : std::as_const(candidates)) {
        if (item.value(QStringLiteral("market")).toString() != QLatin1String("us"))
            continue;
        rows.append(item);
        if (rows.size() == 2)
            break;
    }
    // This row goes after the US rows even if it scores higher. A market without candidates leaves
    // its place empty, so the result can be shorter or empty.
    for (const QJsonObject& item : std::as_const(candidates)) {
        const QString market = item.value(QStringLiteral("market")).toString();
        if (market == QLatin1String("cn") || market == QLatin1String("hk") || market == QLatin1String("kr")) {
            rows.append(item);
            break;
        }
    }
    return rows;
}
