#pragma once

#include "native/native_callback.h"
#include "native/operation_keys.h"
#include "native/receiver_capability.h"
#include "service/tovra_chat_session.h"

#include <QJsonObject>
#include <QString>

// The desktop half of the assistant's native UI protocol: pure functions over JSON that reach
// the pages only through the callback they are given, and keep nothing between calls.
namespace TovraNative {

// The page the command's key addresses, read with readOnly true and checked against the signed-in
// account and the expected kind; the empty object when it cannot be observed for this command.
QJsonObject observe(const NativeCallback& callback, const TovraChatSession& session, const QString& instanceId,
                    const QJsonObject& command, const QString& executionId);

// Whether the observation taken just before apply shows the state the plan was made against.
// A chart may only have repainted in between (its paint epoch moved forward); any other change
// refuses.
bool samePreparedState(const QJsonObject& prepared, const QJsonObject& fresh);

// Performs a validated command through exactly one callback call with readOnly false; true when
// the page reports that it acted.
bool apply(const NativeCallback& callback, const QJsonObject& target, const QJsonObject& command);

}  // namespace TovraNative
