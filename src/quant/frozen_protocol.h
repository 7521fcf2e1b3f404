#pragma once

#include <QJsonObject>
#include <QString>

// The checks an experiment bound to a frozen dataset must pass before it is saved or run.
// Pure.

// Whether the document meets the run protocol of frozen data: at most 16 factors, a refit
// interval of at least 20 days, two inner and two outer validation folds, an asset-price
// target and execution switched off.
bool meetsFrozenRunProtocol(const QJsonObject& document);

// Empty when the document fits the frozen source and one admission profile, else the message
// to show. `dataSource` is "ready_dataset" for a financial dataset; any other value is checked
// against the frozen market's scope (and, when running, its protocol and profile).
QString checkFrozenProtocol(const QString& dataSource, const QJsonObject& binding, const QJsonObject& document,
                            bool running);
