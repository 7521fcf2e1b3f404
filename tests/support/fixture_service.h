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

    // The line written to standard error for a request no file answers, naming the file to add.
    // Control characters and bytes that are not UTF-8 stand as %XX: any local process may send
    // a request, and its terminal escapes would otherwise drive the terminal the log is read on.
    static QByteArray unansweredLine(const LoopbackServer::Request& request);

    // The cookie the sign-in fixture sets; its presence selects the member files.
    static constexpr const char* sessionCookie = "look_sid";

private:
    QString m_root;
    QString m_memberRoot;
};
