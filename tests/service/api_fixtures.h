#pragma once

#include "service/tovra_api.h"
#include "support/loopback_server.h"

#include <QList>
#include <QMetaType>
#include <QString>
#include <QUrlQuery>

#include <functional>
#include <utility>

using Reply = LoopbackServer::Reply;

// One call on the client, as a row of a data table.
using ApiCall = std::function<void(TovraApi&, TovraCallback)>;
Q_DECLARE_METATYPE(ApiCall)

// Query items in the order they stand, repeats kept.
using QueryItems = QList<std::pair<QString, QString>>;

inline QueryItems decodedItems(const QUrlQuery& query)
{
    QueryItems items;
    for (const auto& [key, value] : query.queryItems(QUrl::FullyDecoded))
        items.append({key, value});
    return items;
}

inline QUrlQuery query(const QueryItems& items)
{
    QUrlQuery q;
    for (const auto& [key, value] : items)
        q.addQueryItem(key, value);
    return q;
}

// What a caller is told when the account's session changed under a request.
inline const QString staleSessionText = QStringLiteral("账户会话已变更。");
