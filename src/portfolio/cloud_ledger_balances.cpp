/*
 * Works out cash, realized gains and fees per currency by replaying an account's journal on top of
 * its opening holdings. ledger::journal merges the three entry arrays into one sequence,
 * balances() walks it, and settle() applies each cash movement. No totals are stored, so the
 * result depends entirely on entry order and on the keys that mark an entry's type.
 */
#include "portfolio/cloud_ledger.h"
#include "portfolio/cloud_ledger_rules.h"

#include <QJsonValue>

#include <algorithm>
#include <cmath>
#include <utility>

namespace ledger {

QList<QJsonObject> journal(const QJsonObject& account)
{
    // Each entry's seq is read once: looking it up in every comparison dominates the sort.
    QList<std::pair<qint64, QJsonObject>> keyed;
    for (const char* key : {"cashEntries", "trades", "conversions"}) {
        const QJsonArray array = account.value(QLatin1String(key)).toArray();
        for (const QJsonValue& value : array) {
            QJsonObject entry = value.toObject();
            const qint64 seq = entry.value(QLatin1String("seq")).toInteger();
            keyed.append({seq, std::move(entry)});
        }
    }
    // The sort isn't stable, so a defined order relies on each seq occurring once.
    std::sort(keyed.begin(), keyed.end(), [](const auto& a, const auto& b) { return a.first < b.first; });
    QList<QJsonObject> entries;
    entries.reserve(keyed.size());
    for (auto& [seq, entry] : keyed)
        entries.append(std::move(entry));
    return entries;
}

}  // namespace ledger

namespace {

// Cash never goes below zero, and taking out what is there leaves exactly zero rather than
// a rounding residue.
void settle(QMap<QString, double>& cash, const QString& currency, double change)
{
    const double before = cash.value(currency, 0.0);
    const double result = before + change;
    // Taking 0.3 from 0.30000000000000004 leaves about 5.6e-17, under the limit of about 2.7e-16,
    // and becomes zero. Credits are exempt, so a tiny deposit survives.
    const bool residue = change < 0 && before > 0
        && result <= std::max(std::abs(change), std::abs(before)) * ledger::tolerance;
    cash[currency] = (result < 0 || residue) ? 0.0 : result;
}

}  // namespace

CloudLedger::Snapshot CloudLedger::balances(const QJsonObject& portfolio)
{
    Snapshot snapshot;
    const QJsonObject account = portfolio.value(QLatin1String("account")).toObject();

    // Quantity and average unit cost per listing key, only to price the sales.
    QMap<QString, std::pair<double, double>> book;
    const QJsonArray opening = account.value(QLatin1String("openingHoldings")).toArray();
    for (const QJsonValue& value : opening) {
        const QJsonObject holding = value.toObject();
        const QString id =
            holding.value(QLatin1String("instrument")).toObject().value(QLatin1String("id")).toString();
        book[id] = {ledger::number(holding, "quantity"), ledger::number(holding, "cost")};
    }

    const QList<QJsonObject> entries = ledger::journal(account);
    for (const QJsonObject& entry : entries) {
        const QString currency = entry.value(QLatin1String("currency")).toString();
        const double amount = ledger::number(entry, "amount");
        // The order of tests matters: "kind" means cash, then "rate" means a conversion, and the
        // remainder are trades.
        if (entry.contains(QLatin1String("kind"))) {
            const bool deposit = entry.value(QLatin1String("kind")).toString() == QLatin1String("deposit");
            settle(snapshot.cash, currency, deposit ? amount : -amount);
        } else if (entry.contains(QLatin1String("rate"))) {
            settle(snapshot.cash, entry.value(QLatin1String("fromCurrency")).toString(), -amount);
            settle(snapshot.cash, entry.value(QLatin1String("toCurrency")).toString(), amount * ledger::number(entry, "rate"));
        } else {
            const double quantity = ledger::number(entry, "quantity");
            const double gross = ledger::number(entry, "price") * quantity;
            const double fee = ledger::number(entry, "fee");
            // Bound by reference, so the updates below land in the book. An instrument without an
            // opening holding starts at zero quantity and cost.
            auto& [held, average] = book[entry.value(QLatin1String("instrumentId")).toString()];
            if (entry.value(QLatin1String("side")).toString() == QLatin1String("buy")) {
                settle(snapshot.cash, currency, -gross - fee);
                const double units = held + quantity;
                // Needs the old quantity, so held is updated afterwards.
                average = (held * average + gross + fee) / units;
                held = units;
            } else {
                settle(snapshot.cash, currency, gross - fee);
                // Selling 4 at 8 with a fee of 1 and an average of 6.1 realizes 31 - 24.4 = 6.6.
                snapshot.realized[currency] += (gross - fee) - average * quantity;
                held -= quantity;
                // Clears the average after a complete sale, as applyTrade does with the stored
                // cost.
                if (held == 0)
                    average = 0;
            }
            snapshot.fees[currency] += fee;
        }
    }
    return snapshot;
}
