#pragma once

#include "support/json_fixtures.h"
#include "support/loopback_server.h"

#include <QByteArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QString>

using Reply = LoopbackServer::Reply;

// The signed-in account of the quant page tests and the workspace its session names.
inline const QString account = QStringLiteral("acc-1");
inline const QString workspace = QStringLiteral("5b1e9a52-93a4-4c1e-8f0e-1c2d3e4f5a6b");

// A request or reply body read back as an object (empty when it is not one).
inline QJsonObject bodyObject(const QByteArray& bytes)
{
    return QJsonDocument::fromJson(bytes).object();
}
