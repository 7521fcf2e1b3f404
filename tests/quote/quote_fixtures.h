#pragma once

#include "market/market_model.h"
#include "support/loopback_server.h"

#include <QString>

using Reply = LoopbackServer::Reply;

// The security most quote page tests show.
inline const Instrument apple{QStringLiteral("AAPL"), QStringLiteral("Apple"), QStringLiteral("stock"), QStringLiteral("USD"),
                              QStringLiteral("US")};
