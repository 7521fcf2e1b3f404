#pragma once

#include "market/market_model.h"

#include <QJsonObject>
#include <QList>
#include <QString>

class QTableWidget;

// Shared by the page's source files: its tables and the keys it prices listings by.
namespace paper {

// The kit's read-only table with the page's denser rows.
QTableWidget* table(const QList<QString>& headers);
// workspace|marketId|tickerKey(symbol)|currency of a listing: where its latest price is kept.
QString markKey(const QJsonObject& listing);
// The account listing of a stock or ETF; empty for any other asset.
QJsonObject listing(const Instrument& instrument);
// The picker's first item, which stands for every portfolio, in the interface language.
QString allPortfoliosItem();

}  // namespace paper
