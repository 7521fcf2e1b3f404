#pragma once

#include "service/tovra_chat_session.h"

#include <QJsonObject>
#include <QString>

namespace TovraNative {

// Lower-case hex SHA-256 of the object's compact JSON text (UTF-8, members in key order): the
// protocol's hashes, which the service computes the same way.
QString digest(const QJsonObject& object);

// This build's receiver pin, as the service client also sends it.
QString sourcePin();

// Whether the service set the session up for exactly this receiver: native UI available, wire
// version "original-v1", this build's pin and the 117 keys in advertised order.
bool advertised(const TovraChatSession& session);

}  // namespace TovraNative
