#pragma once

#include <QDate>
#include <QJsonArray>
#include <QJsonObject>
#include <QMap>
#include <QString>

// The ledger of the account portfolios kept in the personal document's state: every change is
// one command applied here, so that the page, its forms and their dry runs agree on one rule
// set. Pure: no state, no input or output, arguments never modified.
class CloudLedger {
public:
    // What apply returns: the new state (the unchanged input when already recorded, empty when
    // refused), the refusal text (empty when accepted) and whether the command was applied now.
    struct Result {
        QJsonObject document;
        QString error;
        bool changed = false;
    };

    // Cash, fees paid and realised gains of one portfolio, per currency code.
    struct Snapshot {
        QMap<QString, double> cash;
        QMap<QString, double> fees;
        QMap<QString, double> realized;
    };

    CloudLedger() = delete;

    static Result apply(const QJsonObject& document, const QJsonObject& command);
    // Whether the state already reflects the command, so that a write whose outcome was never
    // confirmed can be settled, and a command sent twice is applied once.
    static bool recorded(const QJsonObject& state, const QJsonObject& command);
    // SHA-256 (lower-case hex) of the portfolio's compact JSON.
    static QString portfolioDigest(const QJsonObject& portfolio);
    // Replays the opening holdings and the journal of the portfolio's account.
    static Snapshot balances(const QJsonObject& portfolio);
    // Time-weighted returns and risk figures of the net-asset-value observations in one
    // currency, from start on (a null start: all), against the benchmark closes when given.
    static QJsonObject performance(const QJsonArray& observations, const QString& currency,
                                   const QMap<QDate, double>& closes, QDate start);
};
