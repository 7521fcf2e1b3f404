#pragma once

#include <QDate>
#include <QJsonObject>
#include <QString>

// The strategy document the quant page edits as text, and the files it reads into it. Pure:
// no widgets; the page shows what these return.

// The default strategy: the fixed template, a universe from three years before `today` to
// `today`, and the standard six-stage pipeline graph.
QJsonObject blankStrategy(const QDate& today);

// The editor's form of a document: indented JSON, four spaces, keys in ascending order.
QString strategyText(const QJsonObject& document);

// Whether the universe's start and end (the service's yyyyMMdd, or yyyy-MM-dd as a user may
// type them) are both days and the start comes after the end: such a strategy is neither run
// nor saved.
bool reversedUniverseRange(const QJsonObject& strategy);

// A strategy file to open in the editor: its top-level object, or that object's "strategy"
// object when it has one. `error` says why nothing is opened; both empty never happens.
struct StrategyFile {
    QJsonObject strategy;
    QString error;
};
StrategyFile readStrategyFile(const QString& path);

// A market-data file for an uploaded backtest: the run body's "dataset" object
// {"rows", "provenance"}, or the reason it cannot be sent.
struct MarketDataFile {
    QJsonObject dataset;
    QString error;
};
MarketDataFile readMarketDataFile(const QString& path);

// Largest files read, in bytes.
constexpr qint64 strategyFileLimit = 2 * 1024 * 1024;
constexpr qint64 marketDataFileLimit = 24 * 1024 * 1024;
