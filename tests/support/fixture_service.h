#pragma once

#include "support/loopback_server.h"

#include <QString>

// Answers a loopback server's requests from files under one folder, so the real window can be
// looked at with data and no service. See README.md beside this file for the layout.
class FixtureService {
public:
    // `root` holds the side's files (for example fixtures/own); `memberRoot` overlays it for
    // requests that carry the signed-in cookie.
    FixtureService(QString root, QString memberRoot);

    LoopbackServer::Reply answer(const LoopbackServer::Request& request) const;

    // The cookie the sign-in fixture sets; its presence selects the member files.
    static constexpr const char* sessionCookie = "look_sid";

private:
    QString m_root;
    QString m_memberRoot;
};
