// Cost of turning price-history replies into candles, next to the cost of the JSON parse
// alone on the same bytes, and of folding candles into weeks, months and years.
#include "market/market_model.h"

#include <QJsonDocument>

#include <benchmark/benchmark.h>

namespace {

constexpr qint64 firstSession = 946909800;  // 2000-01-03 14:30 UTC

// A quote-provider chart reply of `count` daily bars in New York time.
QByteArray chartReply(int count)
{
    // Parallel arrays: entry i of each one belongs to the same bar, so every pass of the loop must
    // append to all six.
    QJsonArray timestamps, open, high, low, close, volume;
    double price = 100;
    for (int i = 0; i < count; ++i) {
        // One bar per calendar day, weekends included. The cast comes before the product because
        // 86400 times 24856 or more no longer fits an int.
        timestamps.append(firstSession + qint64(i) * 86400);
        // The remainder runs from 0 to 199, so a step lies between -1 and +0.99 percent. Bar 0
        // goes from 100 to 99; for bar 1 the remainder is 119, a rise of 0.19 percent.
        const double next = price * (1.0 + ((i * 7919) % 200 - 100) / 10000.0);
        open.append(price);
        // Taken from the larger of open and close, as the low is from the smaller, so both always
        // lie within the bar's range. Bar 0 has open 100, close 99, high 101 and low 98.01.
        high.append(std::max(price, next) * 1.01);
        low.append(std::min(price, next) * 0.99);
        close.append(next);
        // This int product limits count to 20506 bars; beyond that it overflows.
        volume.append(1e6 + (i * 104729) % 500000);
        price = next;
    }
    const QJsonObject quote{{"open", open}, {"high", high}, {"low", low}, {"close", close}, {"volume", volume}};
    const QJsonObject meta{{"currency", "USD"}, {"exchangeTimezoneName", "America/New_York"},
                           {"symbol", "AAPL"}, {"instrumentType", "EQUITY"}, {"dataGranularity", "1d"}};
    const QJsonObject result{{"meta", meta}, {"timestamp", timestamps},
                             {"indicators", QJsonObject{{"quote", QJsonArray{quote}}}}};
    const QJsonObject reply{{"chart", QJsonObject{{"result", QJsonArray{result}}, {"error", QJsonValue::Null}}}};
    return QJsonDocument(reply).toJson(QJsonDocument::Compact);
}

// An own-service reply of `count` daily rows, newest first as the service sends them.
QByteArray serviceReply(int count)
{
    QJsonArray rows;
    const QDate start(2000, 1, 3);
    // Counting down puts the latest date first: with 6000 rows the first is 20160606 and the last
    // 20000103.
    for (int i = count - 1; i >= 0; --i) {
        const double price = 50 + (i % 97);
        rows.append(QJsonObject{{"ts_code", "600519.SH"},
                                {"trade_date", start.addDays(i).toString("yyyyMMdd")},
                                {"open", price}, {"high", price + 1.5}, {"low", price - 1.25},
                                {"close", price + 0.5}, {"vol", 12345.0 + i}, {"currency", "CNY"}});
    }
    return QJsonDocument(QJsonObject{{"data", rows}}).toJson(QJsonDocument::Compact);
}

// The timed part includes the JSON parse, so the cost of making candles is this figure less that
// of fromJsonChart, which reads identical bytes. The flag true goes with chart replies, false with
// service rows.
void parseChart(benchmark::State& state)
{
    const QByteArray bytes = chartReply(5000);
    for (auto _ : state) {
        const Prices prices = parseHistory(QJsonDocument::fromJson(bytes).object(), true);
        benchmark::DoNotOptimize(prices.candles.size());
    }
    state.SetBytesProcessed(state.iterations() * bytes.size());
}
BENCHMARK(parseChart)->Unit(benchmark::kMillisecond);

void fromJsonChart(benchmark::State& state)
{
    const QByteArray bytes = chartReply(5000);
    for (auto _ : state) {
        // The document is destroyed within the iteration, so freeing it is timed, as it is in
        // parseChart.
        const QJsonDocument document = QJsonDocument::fromJson(bytes);
        benchmark::DoNotOptimize(document.isObject());
    }
    state.SetBytesProcessed(state.iterations() * bytes.size());
}
BENCHMARK(fromJsonChart)->Unit(benchmark::kMillisecond);

void parseService(benchmark::State& state)
{
    const QByteArray bytes = serviceReply(6000);
    for (auto _ : state) {
        const Prices prices = parseHistory(QJsonDocument::fromJson(bytes).object(), false);
        benchmark::DoNotOptimize(prices.candles.size());
    }
    state.SetBytesProcessed(state.iterations() * bytes.size());
}
BENCHMARK(parseService)->Unit(benchmark::kMillisecond);

void fromJsonService(benchmark::State& state)
{
    const QByteArray bytes = serviceReply(6000);
    for (auto _ : state) {
        const QJsonDocument document = QJsonDocument::fromJson(bytes);
        benchmark::DoNotOptimize(document.isObject());
    }
    state.SetBytesProcessed(state.iterations() * bytes.size());
}
BENCHMARK(fromJsonService)->Unit(benchmark::kMillisecond);

void groupDaily(benchmark::State& state)
{
    // 20000 daily candles, about 55 years.
    QList<Candle> candles;
    candles.reserve(20000);
    // Noon in UTC, the zone also passed to groupCandles, keeps every candle well clear of a day
    // boundary.
    const QDateTime start(QDate(1970, 1, 1), QTime(12, 0), Qt::UTC);
    for (int i = 0; i < 20000; ++i) {
        Candle candle;
        candle.time = start.addDays(i);
        candle.open = 10 + i % 7;
        candle.high = candle.open + 2;
        candle.low = candle.open - 2;
        candle.close = candle.open + 1;
        candle.volume = 1000 + i;
        candles.append(candle);
    }
    const int mode = int(state.range(0));
    for (auto _ : state) {
        const QList<Candle> groups = groupCandles(candles, mode, QTimeZone::utc());
        benchmark::DoNotOptimize(groups.size());
    }
    // Counts the candles read, not the groups made, so the rates of the three modes share one
    // unit.
    state.SetItemsProcessed(state.iterations() * candles.size());
}
BENCHMARK(groupDaily)->Arg(1)->Arg(2)->Arg(3)->ArgName("mode")->Unit(benchmark::kMicrosecond);

}  // namespace

BENCHMARK_MAIN();
