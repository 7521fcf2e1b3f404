#pragma once

#include <QJsonArray>
#include <QJsonObject>
#include <QList>
#include <QString>

// Shared rules of the ledger's source files; not part of its interface.
namespace ledger {

// Every money amount, price, quantity, fee, rate and checked balance stays within this.
constexpr double ceiling = 1e12;
// Four machine epsilons: a shortfall or residue within this share of the larger magnitude
// is rounding, not money.
constexpr double tolerance = 8.881784197001252e-16;

// A member read as a number (0 when it is not one).
inline double number(const QJsonObject& object, const char* key)
{
    return object.value(QLatin1String(key)).toDouble();
}
// Three upper-case ASCII letters.
bool iso(const QString& text);
// A tradable stock or ETF listing whose "id" is its listing key.
bool validListing(const QJsonObject& listing);
// workspace|marketId|asset|symbol of the listing.
QString listingKey(const QJsonObject& listing);
// First element whose "id" text equals the text (a missing id reads as empty); -1 when none.
int findId(const QJsonArray& array, const QString& id);
// First holding whose instrument "id" is a text equal to the id; -1 when none.
int findHolding(const QJsonArray& holdings, const QString& id);
// The account's cash entries, trades and conversions in "seq" order.
QList<QJsonObject> journal(const QJsonObject& account);
// Whether the required amount is covered by the available one, within rounding.
bool covered(double required, double available);

}  // namespace ledger
