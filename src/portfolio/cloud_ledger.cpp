/*
 * Checks listings and amounts, digests a portfolio and tests whether a command's effect is already
 * present in a state. That test finds the portfolio by id and then goes by the command's type: a
 * delete is shown by absence, settings and create by the portfolio's own members, and the other
 * types by an entry in its account. It changes nothing, and a false answer means that the effect
 * was not found, including for an unknown type.
 */
#include "portfolio/cloud_ledger.h"
#include "portfolio/cloud_ledger_rules.h"

#include "market/whole_text.h"

#include <QCryptographicHash>
#include <QJsonDocument>
#include <QJsonValue>
#include <QRegularExpression>

#include <algorithm>
#include <cmath>

namespace ledger {

// Tests the shape alone, three capital letters; "XYZ" passes although no list of currencies is
// consulted.
bool iso(const QString& text)
{
    static const QRegularExpression re = wholePattern("[A-Z]{3}");
    return matchesWhole(re, text);
}

// The order is workspace, market, asset, symbol, as in "stocks|us|stock|ABC". Changing it would
// make validListing refuse listings whose id was formed the old way.
QString listingKey(const QJsonObject& listing)
{
    return listing.value(QLatin1String("workspace")).toString() + QLatin1Char('|')
        + listing.value(QLatin1String("marketId")).toString() + QLatin1Char('|')
        + listing.value(QLatin1String("asset")).toString() + QLatin1Char('|')
        + listing.value(QLatin1String("symbol")).toString();
}

bool validListing(const QJsonObject& listing)
{
    const QString asset = listing.value(QLatin1String("asset")).toString();
    const QString workspace = listing.value(QLatin1String("workspace")).toString();
    const QString marketId = listing.value(QLatin1String("marketId")).toString();
    // Asset and workspace are valid as a pair: "stock" goes with "stocks" and "etf" with "etf", so
    // "etf" in "stocks" is refused.
    if (!((asset == QLatin1String("stock") && workspace == QLatin1String("stocks"))
          || (asset == QLatin1String("etf") && workspace == QLatin1String("etf"))))
        return false;
    if (!iso(listing.value(QLatin1String("currency")).toString()))
        return false;
    const QString name = listing.value(QLatin1String("name")).toString();
    if (name.isEmpty() || name.size() > 120)
        return false;
    // Neither pattern admits a bar, so the separators in the listing key cannot be confused with
    // its parts. A symbol has 1 to 64 characters and cannot start with a dot, slash, hyphen or
    // underscore.
    static const QRegularExpression market = wholePattern("[a-z0-9_-]{1,32}");
    static const QRegularExpression symbol = wholePattern("[A-Z0-9^][A-Z0-9.^_/-]{0,63}");
    if (!matchesWhole(market, marketId) || !matchesWhole(symbol, listing.value(QLatin1String("symbol")).toString()))
        return false;
    // The stored id must equal the key rebuilt from the members, so an id cannot point to a
    // different listing than the one described.
    return listing.value(QLatin1String("id")) == QJsonValue(listingKey(listing));
}

int findId(const QJsonArray& array, const QString& id)
{
    for (qsizetype i = 0; i < array.size(); ++i) {
        if (array.at(i).toObject().value(QLatin1String("id")).toString() == id)
            return int(i);
    }
    return -1;
}

int findHolding(const QJsonArray& holdings, const QString& id)
{
    for (qsizetype i = 0; i < holdings.size(); ++i) {
        const QJsonValue value =
            holdings.at(i).toObject().value(QLatin1String("instrument")).toObject().value(QLatin1String("id"));
        // The string test keeps an empty id from matching a holding that has no instrument id.
        if (value.isString() && value.toString() == id)
            return int(i);
    }
    return -1;
}

// The permitted shortfall grows with the larger of the two amounts. For 100.5 required and 100
// available, the gap of 0.5 is held against 100.5 times the tolerance. When both are zero the test
// is 0 <= 0 and passes.
bool covered(double required, double available)
{
    return required - available <= std::max(std::abs(required), std::abs(available)) * tolerance;
}

}  // namespace ledger

// Object members are written in key order, so two portfolios with equal content give the same
// digest however they were put together.
QString CloudLedger::portfolioDigest(const QJsonObject& portfolio)
{
    return QString::fromLatin1(
        QCryptographicHash::hash(QJsonDocument(portfolio).toJson(QJsonDocument::Compact), QCryptographicHash::Sha256)
            .toHex());
}

namespace {

// Values are compared with their JSON type and without tolerance: the number 1 differs from the
// text "1".
bool sameKeys(const QJsonObject& a, const QJsonObject& b, std::initializer_list<const char*> keys)
{
    for (const char* key : keys) {
        if (a.value(QLatin1String(key)) != b.value(QLatin1String(key)))
            return false;
    }
    return true;
}

}  // namespace

bool CloudLedger::recorded(const QJsonObject& state, const QJsonObject& command)
{
    const QJsonArray portfolios = state.value(QLatin1String("portfolios")).toArray();
    const QString portfolioId = command.value(QLatin1String("portfolioId")).toString();
    const QString type = command.value(QLatin1String("type")).toString();
    const int at = ledger::findId(portfolios, portfolioId);

    // Absence counts as proof only when the command names a portfolio; without an id, finding
    // nothing says nothing about the delete.
    if (type == QLatin1String("delete"))
        return at < 0 && !portfolioId.isEmpty();
    if (at < 0)
        return false;
    const QJsonObject portfolio = portfolios.at(at).toObject();

    if (type == QLatin1String("settings")) {
        // A digest covers the whole portfolio, so when the command carries one it decides alone.
        // Otherwise the four settings members are compared, and differences elsewhere, such as in
        // the account, are ignored.
        const QJsonValue digest = command.value(QLatin1String("targetDigest"));
        if (digest.isString())
            return portfolioDigest(portfolio) == digest.toString();
        return portfolio.value(QLatin1String("name")) == command.value(QLatin1String("name"))
            && portfolio.value(QLatin1String("baseCurrency")) == command.value(QLatin1String("currency"))
            && portfolio.value(QLatin1String("mode")) == command.value(QLatin1String("mode"))
            && portfolio.value(QLatin1String("holdings")) == command.value(QLatin1String("holdings"));
    }
    if (type == QLatin1String("create")) {
        // The ledger stores a new portfolio's name trimmed, so the trimmed name is what can be
        // found again; comparing the name as sent would miss a create that did land.
        const QJsonValue name = command.value(QLatin1String("name"));
        // A name sent as " Main " is looked for as "Main"; a value that is not text is compared as
        // it stands.
        const QJsonValue stored = name.isString() ? QJsonValue(name.toString().trimmed()) : name;
        return portfolio.value(QLatin1String("name")) == stored
            && portfolio.value(QLatin1String("baseCurrency")) == command.value(QLatin1String("currency"));
    }

    const QJsonObject account = portfolio.value(QLatin1String("account")).toObject();
    if (type == QLatin1String("observe")) {
        // Observations are recognised by content, not by an id: date, currency, value and flow
        // must all agree within one entry.
        const QJsonArray observations = account.value(QLatin1String("observations")).toArray();
        for (const QJsonValue& value : observations) {
            const QJsonObject observation = value.toObject();
            if (observation.value(QLatin1String("date")) == command.value(QLatin1String("date"))
                && observation.value(QLatin1String("baseCurrency")) == command.value(QLatin1String("currency"))
                && observation.value(QLatin1String("netAssetValue")) == command.value(QLatin1String("amount"))
                && observation.value(QLatin1String("externalFlow")) == command.value(QLatin1String("externalFlow")))
                return true;
        }
        return false;
    }

    const char* arrayKey = type == QLatin1String("cash")    ? "cashEntries"
                         : type == QLatin1String("fx")      ? "conversions"
                         : type == QLatin1String("trade")   ? "trades"
                                                            : nullptr;
    if (!arrayKey)
        return false;
    const QJsonArray entries = account.value(QLatin1String(arrayKey)).toArray();
    // The id finds the entry but does not settle the matter. The time and the type's own members
    // must agree as well, so an id reused with other content is not taken as recorded.
    const int index = ledger::findId(entries, command.value(QLatin1String("id")).toString());
    if (index < 0)
        return false;
    const QJsonObject entry = entries.at(index).toObject();
    if (entry.value(QLatin1String("at")) != command.value(QLatin1String("at")))
        return false;
    if (type == QLatin1String("cash"))
        return sameKeys(entry, command, {"kind", "currency", "amount"});
    if (type == QLatin1String("fx"))
        return sameKeys(entry, command, {"fromCurrency", "toCurrency", "amount", "rate"});
    // A missing fee is no fee: the ledger stores a command's missing fee as 0, and other
    // writers may leave a zero fee out of the entry.
    return entry.value(QLatin1String("instrumentId"))
               == command.value(QLatin1String("instrument")).toObject().value(QLatin1String("id"))
        && sameKeys(entry, command, {"quantity", "price", "side"})
        && entry.value(QLatin1String("fee")).toDouble() == command.value(QLatin1String("fee")).toDouble();
}
