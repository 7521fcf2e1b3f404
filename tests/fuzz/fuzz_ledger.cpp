// Feeds arbitrary bytes, as {"state", "command", "rows"}, through the ledger engine and the
// local journal's fold: nothing may crash, a refusal carries no state and cash never goes
// below zero.
#include "portfolio/cloud_ledger.h"
#include "portfolio/portfolio_journal.h"

#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>

#include <cstddef>
#include <cstdint>

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    const QByteArray bytes = QByteArray::fromRawData(reinterpret_cast<const char*>(data), qsizetype(size));
    const QJsonObject input = QJsonDocument::fromJson(bytes).object();
    const QJsonObject state = input.value(QLatin1String("state")).toObject();
    const QJsonObject command = input.value(QLatin1String("command")).toObject();

    const CloudLedger::Result result = CloudLedger::apply(state, command);
    // A result with an error must leave changed false and the document empty, so a caller cannot
    // take up half a change.
    if (!result.error.isEmpty() && (result.changed || !result.document.isEmpty()))
        __builtin_trap();
    CloudLedger::recorded(state, command);

    // When the command changed nothing, the raw input state is used. The balances must therefore
    // hold for a state the engine never produced, not just for its own results.
    const QJsonArray portfolios = (result.changed ? result.document : state).value(QLatin1String("portfolios")).toArray();
    for (const QJsonValue& value : portfolios) {
        const QJsonObject portfolio = value.toObject();
        const CloudLedger::Snapshot snapshot = CloudLedger::balances(portfolio);
        for (double cash : snapshot.cash) {
            // A balance of exactly zero is allowed.
            if (cash < 0)
                __builtin_trap();
        }
        CloudLedger::portfolioDigest(portfolio);
        const QJsonArray observations =
            portfolio.value(QLatin1String("account")).toObject().value(QLatin1String("observations")).toArray();
        // The currency comes from the command, so it may be empty or one the observations do not
        // contain.
        CloudLedger::performance(observations, command.value(QLatin1String("currency")).toString(), {}, {});
    }

    // The journal rows are a separate part of the input and do not depend on the ledger result.
    paper::holdings(input.value(QLatin1String("rows")).toArray());
    return 0;
}
