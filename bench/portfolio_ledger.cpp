// Cost of what the paper-trading page recomputes on every price update: replaying a full
// account journal into balances and the return figures over years of daily values, each next
// to the cost of only reading the same JSON, and one command applied to a full journal.
#include "portfolio/cloud_ledger.h"

#include <QJsonArray>
#include <QJsonObject>

#include <benchmark/benchmark.h>

namespace {

// Turns a sequence number into a UTC timestamp that many seconds after the start of 2020, so at(1)
// is 2020-01-01T00:00:01.000Z and a higher number is always a later time.
QString at(int i)
{
    return QDateTime(QDate(2020, 1, 1), QTime(0, 0), Qt::UTC).addSecs(i).toString(Qt::ISODateWithMs);
}

// A portfolio whose account holds `perArray` cash entries, trades and conversions, interleaved.
QJsonObject fullPortfolio(int perArray)
{
    const QString listing = QStringLiteral("stocks|us|stock|AAPL");
    QJsonArray cash, trades, conversions;
    // One counter runs across all three arrays, so merging them by seq interleaves the kinds: i =
    // 0 yields cash 1, conversion 2, trade 3, and i = 1 yields 4, 5, 6. Braced initializers
    // evaluate left to right, so at(seq) sees the value just incremented.
    int seq = 0;
    for (int i = 0; i < perArray; ++i) {
        cash.append(QJsonObject{{"id", QStringLiteral("c%1").arg(i)}, {"seq", ++seq}, {"at", at(seq)}, {"kind", "deposit"},
                                {"currency", i % 2 ? "USD" : "HKD"}, {"amount", 1000.5}});
        conversions.append(QJsonObject{{"id", QStringLiteral("f%1").arg(i)}, {"seq", ++seq}, {"at", at(seq)},
                                       {"fromCurrency", "HKD"}, {"toCurrency", "USD"}, {"amount", 100.25}, {"rate", 0.128}});
        trades.append(QJsonObject{{"id", QStringLiteral("t%1").arg(i)}, {"seq", ++seq}, {"at", at(seq)},
                                  {"instrumentId", listing}, {"side", i % 3 ? "buy" : "sell"}, {"quantity", 1.5},
                                  {"price", 10.25}, {"fee", 0.5}, {"currency", "USD"}});
    }
    const QJsonObject instrument{{"id", listing}, {"workspace", "stocks"}, {"marketId", "us"}, {"asset", "stock"},
                                 {"symbol", "AAPL"}, {"currency", "USD"}, {"name", "Apple"}};
    // The opening 1000 units cover the journal's sells. The first trade sells 1.5, leaving 998.5,
    // and each later run of buy, buy, sell adds a net 1.5, so the running quantity never drops
    // below that.
    const QJsonObject account{{"version", 1}, {"openingHoldings", QJsonArray{QJsonObject{{"instrument", instrument}, {"quantity", 1000}, {"cost", 5}}}},
                              {"cashEntries", cash}, {"trades", trades}, {"conversions", conversions},
                              {"observations", QJsonArray()}};
    return {{"id", "p1"}, {"name", "Full"}, {"baseCurrency", "USD"}, {"mode", "quantity"},
            {"holdings", QJsonArray{QJsonObject{{"instrument", instrument}, {"quantity", 1000}, {"cost", 5}, {"weight", QJsonValue::Null}}}},
            {"account", account}};
}

QJsonArray dailyValues(int count)
{
    QJsonArray list;
    const QDate first(2015, 1, 1);
    double value = 1e6;
    for (int i = 0; i < count; ++i) {
        // The remainder stays within 0 to 199, so a day moves the value by -0.99% to +1%, the same
        // way on every run. Day 0 gives 1e6 * 0.9901 = 990100.
        value *= 1 + ((i * 7919) % 200 - 99) / 10000.0;
        list.append(QJsonObject{{"date", first.addDays(i).toString(Qt::ISODate)}, {"baseCurrency", "USD"},
                                {"netAssetValue", value}, {"externalFlow", i % 30 ? 0 : 5000}});
    }
    return list;
}

QMap<QDate, double> closes(int count)
{
    QMap<QDate, double> map;
    const QDate first(2015, 1, 1);
    // Starts on the same day as dailyValues, so equal counts give a close for every value's date.
    // Closes stay within 3000 to 3399; day 1 is 3329.
    for (int i = 0; i < count; ++i)
        map.insert(first.addDays(i), 3000 + (i * 104729) % 400);
    return map;
}

void replayBalances(benchmark::State& state)
{
    // Built once outside the timed loop: 2000 of each kind, 6000 entries in all.
    const QJsonObject portfolio = fullPortfolio(2000);
    for (auto _ : state)
        benchmark::DoNotOptimize(CloudLedger::balances(portfolio).cash.size());
}
BENCHMARK(replayBalances)->Unit(benchmark::kMicrosecond);

// Baseline: reading every entry's amount once, in array order, without replaying.
void readJournal(benchmark::State& state)
{
    const QJsonObject account = fullPortfolio(2000).value("account").toObject();
    for (auto _ : state) {
        double sum = 0;
        for (const char* key : {"cashEntries", "trades", "conversions"}) {
            const QJsonArray list = account.value(QLatin1String(key)).toArray();
            // Trades carry a quantity and price but no amount, so they add 0 to the sum while
            // their lookup is still timed.
            for (const QJsonValue& value : list)
                sum += value.toObject().value(QLatin1String("amount")).toDouble();
        }
        benchmark::DoNotOptimize(sum);
    }
}
BENCHMARK(readJournal)->Unit(benchmark::kMicrosecond);

void applyToFullJournal(benchmark::State& state)
{
    // One entry short of the 2000 per array used above, which leaves room for the command's own
    // cash entry.
    QJsonObject portfolio = fullPortfolio(1999);
    const QJsonObject document{{"version", 2}, {"portfolios", QJsonArray{portfolio}}, {"watchlist", QJsonArray()},
                               {"folders", QJsonArray()}};
    // The journal's last entry is at(5997), so this time falls after all of them.
    const QJsonObject command{{"id", "new1"}, {"type", "cash"}, {"portfolioId", "p1"}, {"at", at(100000)},
                              {"kind", "withdraw"}, {"currency", "USD"}, {"amount", 1.0}};
    // The document is const and the result is dropped, so every iteration applies the command to
    // the same journal and new1 is never already in it.
    for (auto _ : state)
        benchmark::DoNotOptimize(CloudLedger::apply(document, command).changed);
}
BENCHMARK(applyToFullJournal)->Unit(benchmark::kMicrosecond);

// Ten years of daily values (3650) and the account's cap (1500), against a benchmark.
void performance(benchmark::State& state)
{
    const QJsonArray values = dailyValues(int(state.range(0)));
    const QMap<QDate, double> benchmarkCloses = closes(int(state.range(0)));
    for (auto _ : state)
        benchmark::DoNotOptimize(CloudLedger::performance(values, "USD", benchmarkCloses, QDate()).size());
}
BENCHMARK(performance)->Arg(1500)->Arg(3650)->ArgName("days")->Unit(benchmark::kMicrosecond);

// Baseline: only keying the same values by date, the first step of every computation.
void keyByDate(benchmark::State& state)
{
    const QJsonArray values = dailyValues(int(state.range(0)));
    for (auto _ : state) {
        QMap<QDate, QJsonObject> keyed;
        for (const QJsonValue& value : values) {
            const QJsonObject observation = value.toObject();
            // The generated dates are all distinct, so no insert replaces another and the map ends
            // with one entry per value.
            keyed.insert(QDate::fromString(observation.value(QLatin1String("date")).toString(), Qt::ISODate), observation);
        }
        benchmark::DoNotOptimize(keyed.size());
    }
}
BENCHMARK(keyByDate)->Arg(1500)->Arg(3650)->ArgName("days")->Unit(benchmark::kMicrosecond);

}  // namespace

BENCHMARK_MAIN();
