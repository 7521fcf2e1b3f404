#pragma once

#include <QJsonObject>
#include <QString>

// The bound assistant identity; an empty account means no session. Its own header so that
// readers of the session (the native protocol) need not see the network client.
struct TovraChatSession {
    QString account;
    QString principalId;
    QString csrfToken;
    QJsonObject capabilities;
};
