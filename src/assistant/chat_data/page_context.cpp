/*
 * Normalises a page context in three steps: rebuild it if it has no view, stamp the schema, then
 * filter the address. The filter runs last so that it covers given and rebuilt addresses alike.
 */
#include "assistant/chat_data/page_context.h"

#include <QUrl>

namespace chat {

QJsonObject pageContext(const QJsonObject& given, const QString& language, const QString& origin)
{
    QJsonObject context = given;
    // A context that has a view object keeps all its other keys; a rebuilt one keeps only the
    // listed keys, the title and a dashboard address.
    if (!given.value(QLatin1String("view")).isObject()) {
        QJsonObject view;
        for (const char* key : {"workspace", "functionId", "symbol", "asset", "marketId", "market", "name",
                                "currency", "id", "page"}) {
            const QLatin1String name(key);
            if (given.contains(name))
                view.insert(name, given.value(name));
        }
        context = QJsonObject{{QStringLiteral("view"), view},
                              {QStringLiteral("url"), origin + QLatin1Char('/') + language
                                                          + QStringLiteral("/terminal/dashboard")}};
        if (given.contains(QLatin1String("title")))
            context.insert(QStringLiteral("title"), given.value(QLatin1String("title")));
    }
    context.insert(QStringLiteral("schema"), QStringLiteral("tovra.page-context.v1"));
    if (context.contains(QLatin1String("url"))) {
        QUrl url(context.value(QLatin1String("url")).toString());
        const QString ownHost = QUrl(origin).host();
        if (!url.isValid() || url.host().isEmpty() || url.host().compare(ownHost, Qt::CaseInsensitive) != 0) {
            context.remove(QStringLiteral("url"));
        } else {
            // A null QString removes the part together with its "?" or "#"; an empty but non-null
            // one would leave the mark behind.
            url.setQuery(QString());
            url.setFragment(QString());
            context.insert(QStringLiteral("url"), url.toString());
        }
    }
    return context;
}

}  // namespace chat
