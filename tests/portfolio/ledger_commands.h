/*
 * Turns plain arguments into the JSON objects that CloudLedger::apply takes, so a test can write a
 * ledger history as a list of calls. The usual path starts from emptyState or withPortfolio, sends
 * a list of built commands through run, and reads the outcome with portfolio or account. The
 * functions share no state: run hands the document of one apply call to the next and returns the
 * last. Trades, exchanges and observations are fixed to portfolio "p1", the id withPortfolio
 * creates.
 */
#pragma once

#include "portfolio/cloud_ledger.h"

#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QString>

// Builders of account states and ledger commands for the portfolio tests.
namespace ledgertest {

// Text that does not parse, or whose top level is not an object, gives an empty object without an
// error, so a typo in a literal shows only as missing keys.
inline QJsonObject json(const char* text)
{
    return QJsonDocument::fromJson(QByteArray(text)).object();
}

inline QJsonObject emptyState(int version = 1)
{
    return {{"version", version}, {"portfolios", QJsonArray()}, {"watchlist", QJsonArray()}, {"folders", QJsonArray()}};
}

inline QJsonObject listing(const QString& symbol = QStringLiteral("AAPL"), const QString& currency = QStringLiteral("USD"),
                           const QString& market = QStringLiteral("us"))
{
    return {{"id", "stocks|" + market + "|stock|" + symbol},
            {"workspace", "stocks"},
            {"marketId", market},
            {"asset", "stock"},
            {"symbol", symbol},
            {"currency", currency},
            {"name", symbol + " Inc."}};
}

// Pads to two and three digits: at(5, 7) gives "2024-05-01T08:30:05.007Z". Nothing carries into
// the minutes, so seconds must stay within 0 to 59.
inline QString at(int second, int millisecond = 0)
{
    return QStringLiteral("2024-05-01T08:30:%1.%2Z")
        .arg(second, 2, 10, QLatin1Char('0'))
        .arg(millisecond, 3, 10, QLatin1Char('0'));
}

// The id serves as both the command's id and the new portfolio's id.
inline QJsonObject create(const QString& id, const QString& name = QStringLiteral("Core"),
                          const QString& currency = QStringLiteral("USD"))
{
    return {{"id", id}, {"type", "create"}, {"portfolioId", id}, {"name", name}, {"currency", currency}};
}

inline QJsonObject cash(const QString& id, const QString& kind, double amount, const QString& currency = QStringLiteral("USD"),
                        int second = 0, const QString& portfolio = QStringLiteral("p1"))
{
    return {{"id", id}, {"type", "cash"}, {"portfolioId", portfolio}, {"at", at(second)},
            {"kind", kind}, {"currency", currency}, {"amount", amount}};
}

inline QJsonObject trade(const QString& id, const QString& side, double quantity, double price, double fee,
                         int second = 0, const QJsonObject& instrument = listing())
{
    return {{"id", id}, {"type", "trade"}, {"portfolioId", "p1"}, {"at", at(second)}, {"instrument", instrument},
            {"side", side}, {"quantity", quantity}, {"price", price}, {"fee", fee}, {"currency", "USD"}};
}

inline QJsonObject fx(const QString& id, const QString& from, const QString& to, double amount, double rate, int second = 0)
{
    return {{"id", id}, {"type", "fx"}, {"portfolioId", "p1"}, {"at", at(second)}, {"currency", from},
            {"fromCurrency", from}, {"toCurrency", to}, {"amount", amount}, {"rate", rate}};
}

// The flow is a QJsonValue so that a test can pass null as well as a number.
inline QJsonObject observe(const QString& id, const QString& date, double value, const QJsonValue& flow,
                           const QString& currency = QStringLiteral("USD"))
{
    return {{"id", id}, {"type", "observe"}, {"portfolioId", "p1"}, {"at", at(0)}, {"date", date},
            {"currency", currency}, {"amount", value}, {"externalFlow", flow}};
}

// Applies the commands in order; the state after the last one (empty when one was refused).
inline QJsonObject run(QJsonObject state, const QList<QJsonObject>& commands, QString* error = nullptr)
{
    for (const QJsonObject& command : commands) {
        const CloudLedger::Result result = CloudLedger::apply(state, command);
        if (!result.error.isEmpty()) {
            // Written only on a refusal; after a run without one the caller's string keeps its old
            // text.
            if (error)
                *error = result.error;
            // Drops the state reached so far; the commands after the refused one are not tried.
            return {};
        }
        state = result.document;
    }
    return state;
}

// A state with portfolio "p1" in USD.
inline QJsonObject withPortfolio()
{
    return run(emptyState(), {create(QStringLiteral("p1"))});
}

inline QJsonObject portfolio(const QJsonObject& state, int index = 0)
{
    // An index past the end yields an undefined value and so an empty object, not a crash.
    return state.value("portfolios").toArray().at(index).toObject();
}

inline QJsonObject account(const QJsonObject& state)
{
    return portfolio(state).value("account").toObject();
}

}  // namespace ledgertest
