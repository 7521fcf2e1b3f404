#pragma once

#include <QDateTime>
#include <QJsonObject>
#include <QJsonValue>
#include <QString>

// The quote of a continuous US-dollar future on the derivatives quote view: the service's own
// row when it names the contract, else the last completed session close of the outside
// quote service. Pure.

struct ContractQuote {
    enum Kind { Row, Mismatch, Fallback } kind = Fallback;
    QJsonObject row;
};

// Looks through the service rows for one of the contract with a price.
ContractQuote contractQuote(const QJsonValue& data, const QString& symbol, const QString& currency);

// The last completed session's close in a month of outside daily history, as one record
// ("ts_code", "trade_date", "close", "currency", "source"); empty when there is none.
QJsonObject lastCompletedClose(const QJsonObject& chart, const QString& symbol, const QDateTime& nowUtc);
