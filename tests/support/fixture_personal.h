#pragma once

#include "support/fixture_service.h"
#include "support/loopback_server.h"

#include <QJsonObject>

#include <optional>

// The member's personal document of a fixture service, as the own service keeps it: read from
// the fixture file until the first write, then what was written, kept in memory for the
// session under a revision each write moves on. So the look can save a watchlist, a deposit, a
// trade or a portfolio's settings and read it back. Never shipped.
class FixturePersonal {
public:
    explicit FixturePersonal(const FixtureService& files);

    // The answer to a read or a write of the document; nothing for other requests, or when no
    // fixture holds a document for the request (a guest's), so the files answer as they would.
    std::optional<LoopbackServer::Reply> answer(const LoopbackServer::Request& request);

    // Puts `entry` in front of the watchlist, as the assistant's watchlist action does, unless
    // an entry of its id is there already; whether it did. The document as it then stands is
    // `document` (empty when the fixture holds none for `like`).
    bool prependWatch(const QJsonObject& entry, const LoopbackServer::Request& like, QJsonObject* document);

    static inline const QString path = QStringLiteral("/api/account/tovra");

private:
    // The document now served to a request like `request`; empty when the fixture holds none
    // for it.
    QJsonObject current(const LoopbackServer::Request& request) const;

    const FixtureService& files;
    // Empty until the first write.
    QJsonObject written;
};
