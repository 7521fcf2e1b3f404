// Cost of the native protocol's plan check, run once per operation, and of what its
// confirmation loop repeats every 45 ms for up to 12 s: the confirmation and the page failure
// code on the largest page observations (a 1 MB news page of 500 records, and a data workbench
// form of 200 parameter rules holding 32 planned values).
// Measured on a Release build, 8 shared cores at load 13 (CPU time): validate of a data workbench
// plan 0.09 ms with 12 parameter rules (1.4 KB snapshot) and 0.37 ms with 96 (6.8 KB), nearly all
// of it writing the compact JSON texts of the four digests; of a chart plan 0.03 ms. confirmed
// plus failureCode on the news page 3 us, on the workbench form 0.06 ms.
#include "market/terminal_controls.h"
#include "native/native_receiver.h"

#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>

#include <benchmark/benchmark.h>

namespace {

// As long as a SHA-256 digest in hex, though the character is not checked: the chart plan passes
// 's'. What matters is that one letter gives one string, so a snapshot and a target built with the
// same letter agree.
QString hexOf(char digit)
{
    return QString(64, QLatin1Char(digit));
}

// Wraps a target in a plan bound to its input and command by their digests. Input and command must
// be the very objects later given to validate, since a change to either would no longer match the
// digest stored here.
QJsonObject sealed(const QJsonObject& input, const QJsonObject& command, const QJsonObject& target)
{
    QJsonObject plan{{"schemaVersion", "tovra.native-ui-materialized/v1"},
                     {"sourceSha256", TovraNative::sourcePin()},
                     {"instanceId", input.value("instanceId")},
                     {"inputHash", TerminalControls::digest(input)},
                     {"commandHash", TerminalControls::digest(command)},
                     {"beforeHash", TerminalControls::digest(input.value("snapshot"))},
                     {"target", target}};
    // Has to come last: the digest covers every other member of the plan but not itself. A member
    // added or changed afterwards would leave the hash stale.
    plan.insert("hash", TerminalControls::digest(plan));
    return plan;
}

// The key is repeated as the action of the target and the args end up in its parameters or
// expected state, so callers must build command and target from the same values.
QJsonObject command(const QString& key, const QJsonObject& args)
{
    return QJsonObject{{"category", "navigation"},
                       {"toolCallId", "native_ui_3_0f1e2d3c4b5a6978"},
                       {"command", QJsonObject{{"canonicalActionKey", key}, {"args", args}}}};
}

QJsonArray parameterRules(int count)
{
    QJsonArray rules;
    for (int i = 0; i < count; ++i) {
        // The day is i % 28 + 1 padded to two digits, which stays a valid January date for any
        // count: p0 gets 01, p27 gets 28 and p28 starts again at 01.
        QJsonObject rule{{"name", QStringLiteral("p%1").arg(i)}, {"value", QStringLiteral("2024-01-%1").arg(i % 28 + 1, 2, 10, QLatin1Char('0'))}};
        // Types go round by index: p0 is an enum, p1 a date, p2 an integer, p3 an enum again.
        // plannedValues relies on this order to pick the date parameters.
        rule.insert("type", i % 3 == 0 ? "enum" : i % 3 == 1 ? "date" : "integer");
        if (i % 3 == 0)
            rule.insert("options", QJsonArray{"SH", "SZ", "BJ", "HK", "US"});
        rules.append(rule);
    }
    return rules;
}

// A data workbench with its catalogue loaded and a form of many parameters.
QJsonObject workbench(int rules)
{
    // The account, epoch, phase and the three hashes are the same as in parametersTarget, and
    // selected equals its datasetId. Change them in both places, or the target describes another
    // form.
    return QJsonObject{{"schemaVersion", "tovra.native-data-ui-observation/v1"},
                       {"accountId", "acct-1"},
                       {"connected", true},
                       {"feature", "data"},
                       {"open", true},
                       {"headingReady", true},
                       {"epoch", 3},
                       {"controlsHash", hexOf('c')},
                       {"phase", "ready"},
                       {"catalogReady", true},
                       {"catalogHash", hexOf('a')},
                       {"catalogGeneration", 3},
                       {"nativeErrorCode", QJsonValue::Null},
                       {"selected", "fund_flows"},
                       {"renderedSelected", "fund_flows"},
                       {"formConnected", true},
                       {"formHash", hexOf('f')},
                       {"parameterRules", parameterRules(rules)},
                       {"limit", 500},
                       {"maxRows", 1000},
                       {"queryAvailable", true},
                       {"parametersValid", true},
                       {"querySequence", 2},
                       {"queryState", "succeeded"}};
}

// Fills p1, p4, p7 and so on, which parameterRules makes dates, with the same day formula. The
// planned values thus equal those the form already holds. The form needs at least 3 * count - 1
// rules: the default 32 reaches p94.
QJsonObject plannedValues(int count = 32)
{
    QJsonObject values;
    for (int i = 0; i < count; ++i)
        values.insert(QStringLiteral("p%1").arg(i * 3 + 1), QStringLiteral("2024-01-%1").arg((i * 3 + 1) % 28 + 1, 2, 10, QLatin1Char('0')));
    return values;
}

QJsonObject parametersTarget(const QJsonObject& args)
{
    // Takes the command's args whole, both values and limit, so the plan asks for just what the
    // command does.
    return QJsonObject{{"kind", "native-data-control"}, {"action", "feature-modal-data:parameters"},
                       {"accountId", "acct-1"}, {"epoch", 3}, {"controlsHash", hexOf('c')}, {"phase", "ready"},
                       {"catalogHash", hexOf('a')}, {"datasetId", "fund_flows"}, {"formHash", hexOf('f')},
                       {"parameters", args}};
}

// A dataset form of state.range(0) parameter rules, a third of them filled in by the command.
void validateWorkbenchPlan(benchmark::State& state)
{
    const int rules = int(state.range(0));
    // A third of the rules matches the share of date parameters: 12 rules give 4 values up to p10,
    // 96 give 32 up to p94.
    const QJsonObject args{{"values", plannedValues(rules / 3)}, {"limit", 500}};
    const QJsonObject input{{"instanceId", "instance-1"}, {"sourceSha256", TovraNative::sourcePin()},
                            {"claimToken", "2b1f8a4e-6c0d-4f7e-9a35-1d2c3b4a5f60"}, {"snapshot", workbench(rules)}};
    const QJsonObject whole = command("feature-modal-data:parameters", args);
    const QJsonObject plan = sealed(input, whole, parametersTarget(args));
    // Checked before timing, because a rejected plan could return early and make the figure look
    // good. After SkipWithError the loop body does not run and the benchmark is reported as
    // failed.
    if (!TovraNative::validate(plan, input, whole))
        state.SkipWithError("the plan does not validate");
    // Shown beside the time because the digests are taken over compact JSON text, so the cost
    // grows with this size.
    state.counters["snapshotBytes"] = double(QJsonDocument(workbench(rules)).toJson(QJsonDocument::Compact).size());
    for (auto _ : state)
        benchmark::DoNotOptimize(TovraNative::validate(plan, input, whole));
}
// Two sizes of form show how the cost grows with the number of rules.
BENCHMARK(validateWorkbenchPlan)->Arg(12)->Arg(96)->Unit(benchmark::kMicrosecond);

void validateChartPlan(benchmark::State& state)
{
    // The target's beforeHash repeats this stateHash, while the plan's own beforeHash, set by
    // sealed, is a digest of the whole snapshot. The two are different values under one name.
    const QJsonObject snapshot{{"schemaVersion", "tovra.native-chart-observation/v1"}, {"accountId", "acct-1"},
                               {"instanceId", "instance-1"}, {"instrumentKey", "stocks|cn|stock|600519.SH"},
                               {"chartId", "quote-main"}, {"stateHash", hexOf('s')}, {"sequence", 4}, {"paintEpoch", 11},
                               {"state", QJsonObject{{"activeTool", "cursor"}, {"range", "1y"}}}};
    const QJsonObject input{{"instanceId", "instance-1"}, {"sourceSha256", TovraNative::sourcePin()},
                            {"claimToken", "2b1f8a4e-6c0d-4f7e-9a35-1d2c3b4a5f60"}, {"snapshot", snapshot}};
    const QJsonObject whole = command("chart:range", {{"value", "6m"}});
    // The range 6m stands in the command, in controlKey and in expected, and differs from the 1y
    // of the snapshot, so the plan is a real change. All three must be altered together.
    const QJsonObject target{{"kind", "native-data-control"}, {"action", "chart:range"}, {"feature", "chart"},
                             {"instanceId", "instance-1"}, {"accountId", "acct-1"},
                             {"instrumentKey", "stocks|cn|stock|600519.SH"}, {"chartId", "quote-main"},
                             {"beforeHash", hexOf('s')}, {"controlKey", "range:6m"},
                             {"expected", QJsonObject{{"range", "6m"}}}};
    const QJsonObject plan = sealed(input, whole, target);
    if (!TovraNative::validate(plan, input, whole))
        state.SkipWithError("the plan does not validate");
    for (auto _ : state)
        benchmark::DoNotOptimize(TovraNative::validate(plan, input, whole));
}
BENCHMARK(validateChartPlan)->Unit(benchmark::kMicrosecond);

// The news page of about 1 MB, as the confirmation loop observes it after a failed read.
QJsonObject newsPage()
{
    QJsonArray records;
    for (int i = 0; i < 500; ++i)
        records.append(QJsonObject{{"id", QStringLiteral("n%1").arg(i)},
                                   {"title", QStringLiteral("芯片产量连续第%1个月增长 / Chip output rises again").arg(i % 30 + 2)},
                                   {"summary", QStringLiteral("Output rose sharply in May, the bureau said, as demand held "
                                                              "up across Asia. ").repeated(25)},
                                   {"tags", QJsonArray{"semiconductors", "asia"}}});
    // Read 9 has completed but the last successful one is 8, and readError is set: together they
    // describe a refresh that ended in failure.
    return QJsonObject{{"schemaVersion", "tovra.native-news-observation/v1"}, {"mode", "news"},
                       {"accountId", "acct-1"}, {"ready", true}, {"connected", true}, {"busy", false},
                       {"readRevision", 9}, {"completedRead", 9}, {"successRead", 8},
                       {"readError", "NATIVE_NEWS_READ_FAILED"}, {"catalogError", QJsonValue::Null},
                       {"tag", "global"}, {"renderedTag", "global"}, {"records", records}};
}

void confirmNewsPage(benchmark::State& state)
{
    // Asks for read 9, the one the page reports as failed, and lists that page's readError among
    // its failure codes, so failureCode has something to find.
    const QJsonObject target{{"kind", "native-data-control"}, {"action", "news-page:refresh"}, {"feature", "news"},
                             {"accountId", "acct-1"}, {"field", "refresh"}, {"readRevision", 9},
                             {"failureCodes", QJsonArray{"NATIVE_NEWS_READ_FAILED"}}};
    const QJsonObject page = newsPage();
    // Here the right outcome is no confirmation together with a failure code. Either result going
    // the other way would mean the loop times a different path.
    if (TovraNative::confirmed(target, page, page) || TovraNative::failureCode(target, page).isEmpty())
        state.SkipWithError("the failed read is not recognised");
    for (auto _ : state) {
        // The same page serves as both observations. An iteration makes both calls, so the figure
        // is their sum, as one turn of the confirmation loop would need.
        benchmark::DoNotOptimize(TovraNative::confirmed(target, page, page));
        benchmark::DoNotOptimize(TovraNative::failureCode(target, page));
    }
}
BENCHMARK(confirmNewsPage)->Unit(benchmark::kMicrosecond);

void confirmWorkbenchForm(benchmark::State& state)
{
    // Uses the default 32 values, whose highest name p94 lies well within the 200 rules of the
    // page.
    const QJsonObject target = parametersTarget(QJsonObject{{"values", plannedValues()}, {"limit", 500}});
    const QJsonObject page = workbench(200);
    // Unlike the news page, this one must be confirmed, so that every planned value is known to
    // match the form before the timing starts.
    if (!TovraNative::confirmed(target, page, page))
        state.SkipWithError("the form is not confirmed");
    for (auto _ : state) {
        benchmark::DoNotOptimize(TovraNative::confirmed(target, page, page));
        benchmark::DoNotOptimize(TovraNative::failureCode(target, page));
    }
}
BENCHMARK(confirmWorkbenchForm)->Unit(benchmark::kMicrosecond);

}  // namespace

// Nothing here creates a widget, so the library's own main is enough.
BENCHMARK_MAIN();
