#pragma once

#include "support/loopback_server.h"

#include <QString>

#include <limits>

// A missing figure in a series or a study line.
inline constexpr double kNaN = std::numeric_limits<double>::quiet_NaN();

using Reply = LoopbackServer::Reply;

// The instrument the cloud drawing tests draw on, and where its drawings are read from.
inline const QString kInstrument = QStringLiteral("cn|sse|stock|600519");
inline const QString kRead = QStringLiteral("/chat-workspace/api/assistant/domain/annotations");
