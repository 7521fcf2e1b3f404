#pragma once

#include "support/json_fixtures.h"
#include "support/loopback_server.h"

#include <QString>

using Reply = LoopbackServer::Reply;

// The research goal the screener tests follow.
inline const QString goalId = QStringLiteral("1f2e3d4c-5b6a-4789-8abc-def012345678");
