#pragma once

#include "support/service_fixture.h"

#include <QByteArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QString>

// The quant service's session reply for a signed-in account of the test issuer whose
// workspace is `workspace`.
inline QByteArray quantSessionReply(const QString& workspace, const QString& account = QStringLiteral("acc-1"))
{
    const QJsonObject body{
        {QStringLiteral("authenticated"), true},
        {QStringLiteral("accountId"), account},
        {QStringLiteral("workspaceId"), workspace},
        {QStringLiteral("workspace"), QJsonObject{{QStringLiteral("id"), workspace}}},
        {QStringLiteral("sharedIdentity"), QJsonObject{{QStringLiteral("issuer"), QString::fromLatin1(ServiceFixture::identityIssuer)},
                                                       {QStringLiteral("subject"), account}}},
    };
    return QJsonDocument(body).toJson(QJsonDocument::Compact);
}
