/*
 * Appends the items of a newly fetched page to the rows already shown, using a set of text ids so
 * that overlapping pages do not repeat an item.
 */
#include "terminal/news/terminal_news_feed.h"

#include <QJsonObject>
#include <QSet>

QJsonArray mergeFeedPage(const QJsonArray& shown, const QJsonArray& page, bool analysisOnly)
{
    QJsonArray merged = shown;
    QSet<QString> seen;
    seen.reserve(shown.size() + page.size());
    for (const QJsonValue& row : shown) {
        const QString id = row.toObject().value(QStringLiteral("id")).toString();
        if (!id.isEmpty())
            seen.insert(id);
    }
    for (const QJsonValue& value : page) {
        const QJsonObject item = value.toObject();
        const QString id = item.value(QStringLiteral("id")).toString();
        // The set also grows with each appended item, so a repeat inside the page itself is
        // dropped too.
        if (item.isEmpty() || (!id.isEmpty() && seen.contains(id))
            || (analysisOnly && item.value(QStringLiteral("kind")).toString() != QLatin1String("analysis")))
            continue;
        merged.append(item);
        if (!id.isEmpty())
            seen.insert(id);
    }
    return merged;
}
