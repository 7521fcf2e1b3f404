#pragma once

#include "market/market_model.h"

#include <QMetaType>

// Instruments travel through data tables; declared once for every test of the folder.
Q_DECLARE_METATYPE(Instrument)
