/*
 * Registers four scripted replies on a loopback server, so that a client can go from the account
 * read through the embedded sign-in to the two session reads. The replies have to agree with one
 * another, so the account id, the principal id and the token each come from one variable that is
 * repeated wherever a reply carries them.
 */
#pragma once

#include "support/loopback_server.h"
#include "support/service_fixture.h"

#include <QDateTime>
#include <QJsonDocument>
#include <QJsonObject>

// Scripts the own service so that the client's assistant session binds `account`: the account
// read, the embedded sign-in that sets the workspace cookie, and the two session reads.
inline void serveChatHandshake(LoopbackServer& own, const QString& account = QStringLiteral("acc-1"))
{
    using Reply = LoopbackServer::Reply;
    const QString principal = QStringLiteral("9f0b6a4e-2a44-4a37-b2a4-6d1c8f3e9a01");
    const QString token = QStringLiteral("csrf-9d41c7");
    const auto compact = [](const QJsonObject& o) { return QJsonDocument(o).toJson(QJsonDocument::Compact); };
    own.on("GET", "/api/me", Reply::json(200, compact({{"accountId", account}, {"username", "li"}})));
    // A cookie with the __Host- prefix must be Secure, have Path=/ and name no Domain, or a client
    // that enforces the prefix drops it.
    own.on("POST", "/chat-workspace/api/account/sso/embedded",
           Reply{200, {{"Set-Cookie", "__Host-sorvanel_lab=lab-1; Secure; HttpOnly; Path=/"}}, R"({"authenticated":true})"});
    // The expiry is worked out when the script is set up, so it falls an hour after this call, not
    // after the request.
    own.on("GET", "/chat-workspace/api/session",
           Reply::json(200, compact({{"authenticated", true},
                                     {"sharedIdentity", QJsonObject{{"issuer", ServiceFixture::identityIssuer}, {"subject", account}}},
                                     {"account", QJsonObject{{"principalId", principal}}},
                                     {"csrfToken", token},
                                     {"expiresAt", QDateTime::currentDateTimeUtc().addSecs(3600).toString(Qt::ISODateWithMs)}})));
    own.on("GET", "/chat-workspace/api/assistant/session",
           Reply::json(200, compact({{"authenticated", true},
                                     {"ownerAccountKey", account},
                                     {"ownerPrincipalId", principal},
                                     {"csrfToken", token},
                                     {"capabilities", QJsonObject{{"chat", true}}}})));
}
