#pragma once

#include "support/loopback_server.h"

#include <QJsonDocument>
#include <QJsonObject>

// Replies a fixture scripts for the loopback service: JSON objects sent compact, and replies
// held until the test releases them.
struct ScriptedReplies {
    using Reply = LoopbackServer::Reply;

    static QByteArray compact(const QJsonObject& object) { return QJsonDocument(object).toJson(QJsonDocument::Compact); }
    static Reply json(int status, const QJsonObject& body) { return Reply::json(status, compact(body)); }
    static Reply held(Reply reply)
    {
        reply.hold = true;
        return reply;
    }
};
