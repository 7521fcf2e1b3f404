#pragma once

#include "market/market_model.h"

#include <QString>

// The security the portfolio page tests hold.
inline const Instrument apple{QStringLiteral("AAPL"), QStringLiteral("Apple"), QStringLiteral("stock"), QStringLiteral("USD"),
                              QStringLiteral("NASDAQ")};
