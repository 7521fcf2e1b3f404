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

// The desktop's own check of the service's materialised plan: intact (its hash), for this
// receiver build and client instance, made from exactly the authorize input and command sent
// (their digests), for an advertised key, and with the target the desktop itself derives from
// the command and its snapshot (input.snapshot). False means the plan must not be performed.
bool validate(const QJsonObject& plan, const QJsonObject& input, const QJsonObject& command);

// Whether the observation taken after apply shows the plan's target; before is the observation
// that matched the prepared state just before apply. False means not yet.
bool confirmed(const QJsonObject& target, const QJsonObject& after, const QJsonObject& before);

// The page failure code ("NATIVE_..._FAILED") that the observation proves for the command of the
// target, or the empty text. The caller ends the command with it only when the target lists it.
QString failureCode(const QJsonObject& target, const QJsonObject& after);

// Whether the observation taken just before apply shows the state the plan was made against.
// A chart may only have repainted in between (its paint epoch moved forward); any other change
// refuses.
bool samePreparedState(const QJsonObject& prepared, const QJsonObject& fresh);

// Performs a validated command through exactly one callback call with readOnly false; true when
// the page reports that it acted.
bool apply(const NativeCallback& callback, const QJsonObject& target, const QJsonObject& command);

}  // namespace TovraNative
