#pragma once

#include "native/native_callback.h"
#include "service/tovra_chat_session.h"

#include <QJsonObject>
#include <QString>

// Observations the receiver builds or completes itself from what the window reports.
namespace TovraNative {

// Navigation keys ("tovra:"): the current route and the one destination the command's
// "targetId" names, as a candidate; the empty object when there is no single such destination.
QJsonObject observeNavigation(const NativeCallback& callback, const QString& key, const QJsonObject& args);

// Chart keys: the quote page chart's state, accepted only when ready, idle and complete, then
// stamped with the account, the desktop instance, the owner binding, the state digest and the
// chart's control list.
QJsonObject observeChart(const NativeCallback& callback, const TovraChatSession& session,
                         const QString& instanceId);

}  // namespace TovraNative
