// Cost of what the assistant's confirmation loop repeats every 45 ms on the largest page: the
// digest of a 1 MB news observation (500 records) and the comparison of the prepared and the
// fresh observation, for a page and for a chart whose paint epoch moved.
// Measured on a Release build, 8 shared cores at load 9 (CPU time): digest 11.3 ms, of which
// 3.9 ms is writing the compact text and the rest SHA-256; each comparison 0.14 ms.
#include "native/native_receiver.h"

#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>

#include <benchmark/benchmark.h>

namespace {

QJsonObject record(int i)
{
    return QJsonObject{
        {"id", QStringLiteral("n%1").arg(i)},
        {"title", QStringLiteral("芯片产量连续第%1个月增长，数据中心订单保持强劲 / Chip output rises again").arg(i % 30 + 2)},
        {"publisher", i % 3 ? "Wire" : "Exchange notice"},
        {"summary", QStringLiteral("Output rose sharply in May, the bureau said, as demand for chips held up across "
                                   "Asia and orders from data centres kept factories busy. ").repeated(13)},
        {"publishedAt", "2026-05-06T02:30:00Z"},
        {"tags", QJsonArray{"semiconductors", "asia", QStringLiteral("tag-%1").arg(i % 17)}},
        {"score", 0.5 + i / 1000.0},
    };
}

// A news page observation of about 1 MB.
QJsonObject newsPage(const QString& member, const QJsonValue& value)
{
    QJsonArray records;
    for (int i = 0; i < 500; ++i)
        records.append(record(i));
    QJsonObject observation{{"schemaVersion", "tovra.native-news-observation/v1"},
                            {"accountId", "acct-1"},
                            {"ready", true},
                            {"busy", false},
                            {"readRevision", 12},
                            {"records", records}};
    observation.insert(member, value);
    return observation;
}

QJsonObject chart(int paintEpoch)
{
    QJsonObject observation = newsPage("paintEpoch", paintEpoch);
    observation.insert("schemaVersion", "tovra.native-chart-observation/v1");
    return observation;
}

void digestOfNewsPage(benchmark::State& state)
{
    const QJsonObject page = newsPage("stateHash", "x");
    state.counters["bytes"] = double(QJsonDocument(page).toJson(QJsonDocument::Compact).size());
    for (auto _ : state)
        benchmark::DoNotOptimize(TovraNative::digest(page));
}
BENCHMARK(digestOfNewsPage)->Unit(benchmark::kMillisecond);

// The share of the digest that is writing the compact text.
void compactTextOfNewsPage(benchmark::State& state)
{
    const QJsonObject page = newsPage("stateHash", "x");
    for (auto _ : state)
        benchmark::DoNotOptimize(QJsonDocument(page).toJson(QJsonDocument::Compact));
}
BENCHMARK(compactTextOfNewsPage)->Unit(benchmark::kMillisecond);

// Two separately built, equal pages: nothing is shared, every member is compared.
void samePreparedNewsPage(benchmark::State& state)
{
    const QJsonObject prepared = newsPage("stateHash", "x");
    const QJsonObject fresh = newsPage("stateHash", "x");
    for (auto _ : state)
        benchmark::DoNotOptimize(TovraNative::samePreparedState(prepared, fresh));
}
BENCHMARK(samePreparedNewsPage)->Unit(benchmark::kMillisecond);

void samePreparedRepaintedChart(benchmark::State& state)
{
    const QJsonObject prepared = chart(7);
    const QJsonObject fresh = chart(9);
    for (auto _ : state)
        benchmark::DoNotOptimize(TovraNative::samePreparedState(prepared, fresh));
}
BENCHMARK(samePreparedRepaintedChart)->Unit(benchmark::kMillisecond);

}  // namespace

BENCHMARK_MAIN();
