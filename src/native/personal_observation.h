#pragma once

#include "native/native_callback.h"
#include "service/tovra_chat_session.h"

#include <QJsonObject>
#include <QString>

namespace TovraNative {

// The personal panel (watchlist and account portfolios) as an account-scoped observation with
// the candidate the command names; the empty object unless the panel is settled and belongs to
// the signed-in account.
QJsonObject observePersonal(const NativeCallback& callback, const TovraChatSession& session, const QString& key,
                            const QJsonObject& args);

}  // namespace TovraNative
