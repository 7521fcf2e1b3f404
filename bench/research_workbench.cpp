// The data workbench with a result of 10 000 rows: its CSV against compact JSON of the same
// rows, and its cell texts against the bare number formatting they wrap.
#include "research/workbench_data.h"

#include <QJsonDocument>

#include <benchmark/benchmark.h>

namespace {

// Column order for the CSV and for both cell loops. Each name must match a key set in rows(),
// since a misspelt one looks up an undefined value instead of failing.
const QStringList fields{"ts_code", "trade_date", "open", "high", "low", "close", "vol", "amount", "note"};

QJsonArray rows(int count)
{
    QJsonArray list;
    double price = 1650;
    for (int i = 0; i < count; ++i) {
        // The factor runs from 0.99 to 1.0099 and takes each of its 200 steps once per 200 rows,
        // so every run sees the same prices: row 0 gives 1650 * 0.99 = 1633.5, row 1 multiplies
        // that by 1.0019.
        price *= 1 + ((i * 7919) % 200 - 100) / 10000.0;
        list.append(QJsonObject{{"ts_code", "600519.SH"}, {"trade_date", QString::number(20200101 + i)},
                                {"open", price}, {"high", price * 1.01}, {"low", price * 0.99}, {"close", price},
                                {"vol", 20000 + i % 5000}, {"amount", price * 1234.5},
                                {"note", i % 50 == 0 ? QJsonValue("=cmd") : QJsonValue(QJsonValue::Null)}});
    }
    return list;
}

void baselineCompactJson(benchmark::State& state)
{
    const QJsonArray data = rows(10000);
    for (auto _ : state)
        benchmark::DoNotOptimize(QJsonDocument(data).toJson(QJsonDocument::Compact));
}
BENCHMARK(baselineCompactJson)->Unit(benchmark::kMillisecond);

void workbenchCsvOf10000Rows(benchmark::State& state)
{
    // Built before the loop, so making the rows stays out of the timing.
    const QJsonArray data = rows(10000);
    for (auto _ : state)
        benchmark::DoNotOptimize(workbenchCsv(fields, data));
}
BENCHMARK(workbenchCsvOf10000Rows)->Unit(benchmark::kMillisecond);

// Formats 90 000 cells per iteration. Strings and nulls convert to 0 here, so three of the nine
// columns cost only a short "0".
void baselineNumberTexts(benchmark::State& state)
{
    const QJsonArray data = rows(10000);
    for (auto _ : state) {
        for (const QJsonValue& row : data) {
            for (const QString& field : fields)
                benchmark::DoNotOptimize(QString::number(row.toObject().value(field).toDouble(), 'g', 12));
        }
    }
}
BENCHMARK(baselineNumberTexts)->Unit(benchmark::kMillisecond);

void workbenchCellTexts(benchmark::State& state)
{
    const QJsonArray data = rows(10000);
    for (auto _ : state) {
        // Same lookups as in baselineNumberTexts, so the two differ only in how a value becomes
        // text.
        for (const QJsonValue& row : data) {
            for (const QString& field : fields)
                benchmark::DoNotOptimize(workbenchValueText(row.toObject().value(field)));
        }
    }
}
BENCHMARK(workbenchCellTexts)->Unit(benchmark::kMillisecond);

}  // namespace

// The generated main creates no Qt application object, so nothing measured here may depend on one.
BENCHMARK_MAIN();
