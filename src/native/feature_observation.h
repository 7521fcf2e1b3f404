#pragma once

#include "native/native_callback.h"
#include "service/tovra_chat_session.h"

#include <QJsonObject>
#include <QString>

// The four feature pages (quant, data workbench, market briefing, IPO calendar) read as checked
// observations, and the helpers of their plans.
namespace TovraNative {

// The family page's observation for the key, accepted only for the signed-in account and with the
// schema the key calls for; otherwise the empty object.
QJsonObject observeFeature(const NativeCallback& callback, const TovraChatSession& session, const QString& key,
                           const QJsonObject& args, const QString& executionId);

// The A-share subscription calendar, by id or title: opened only as an IPO family operation,
// never as a plain navigation.
bool protectedFeature(const QString& target);

// A quant route such as "#quant/studio/universe" as the destination a quant plan names:
// "hash", "view", "mode" ("studio" or "guided") and "step".
QJsonObject featureRoute(const QString& route);

}  // namespace TovraNative
