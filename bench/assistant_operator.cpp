// A scripted assistant run of 200 client-side tool calls through the loopback service: each
// call is claimed (an account read and the claim), performed against a window callback that
// answers at once, and its result posted; the post's reply proposes the next call. The figure
// is per call and includes the loopback server, which runs on the same thread.
// Measured on a Release build, 8 shared cores under load: 265 ms wall and 246 ms CPU for the
// 200 calls, about 1.3 ms wall and 1.2 ms CPU per call (three HTTPS requests each, server
// included).
#include "bench_main.h"

#ifdef TOVRA_BENCH_HAS_LOOPBACK
#include "assistant/operator/tovra_operator.h"
#include "bench_loopback.h"

#include <QDateTime>
#include <QJsonArray>
#include <QJsonDocument>

namespace {

using Reply = LoopbackServer::Reply;

constexpr int calls = 200;

QByteArray compact(const QJsonObject& object)
{
    return QJsonDocument(object).toJson(QJsonDocument::Compact);
}

QJsonObject call(int index, const char* state)
{
    return {{"id", QStringLiteral("c%1").arg(index)}, {"name", "read_navigation"},
            {"arguments", QJsonObject{{"workspaceHint", "stocks"}}}, {"status", state}};
}

// The service's side of one run: which call is current and in what state.
struct ScriptedRun {
    QString id;
    int current = 0;

    // The call before the current one is shown recorded, so its receipt is dropped.
    QJsonObject record(const char* state) const
    {
        const bool done = current >= calls;
        QJsonArray listed;
        if (current > 0)
            listed.append(call(current - 1, "COMPLETED"));
        if (!done)
            listed.append(call(current, state));
        return {{"id", id}, {"status", done ? "SUCCEEDED" : "WAITING_TOOL"}, {"toolCalls", listed}};
    }

    Reply answer(const LoopbackServer::Request& request)
    {
        if (request.path.endsWith(QLatin1String("/claim")))
            return Reply::json(200, compact({{"run", record("CLAIMED")},
                                             {"claim", QJsonObject{{"token", "7c1d2e3f-4a5b-4c6d-8e7f-901234567890"},
                                                                   {"expiresAt", QDateTime::currentDateTimeUtc().addSecs(600)
                                                                                     .toString(Qt::ISODateWithMs)}}}}));
        if (request.path.endsWith(QLatin1String("/result"))) {
            ++current;
            return Reply::json(200, compact({{"run", record("PROPOSED")}}));
        }
        return Reply::json(404, "{}");
    }
};

void ScriptedRunOfToolCalls(benchmark::State& state)
{
    ServiceFixture& fx = services();
    fx.own->on("GET", "/api/me", Reply::json(200, R"({"accountId":"acc-1"})"));
    ScriptedRun run;
    fx.own->fallback([&run](const LoopbackServer::Request& request) { return run.answer(request); });
    fx.own->serve("POST", "/chat-workspace/api/assistant/runs", [&run](const LoopbackServer::Request& request) {
        run.id = QJsonDocument::fromJson(request.body).object().value("clientRequestId").toString();
        run.current = 0;
        return Reply::json(201, compact(run.record("PROPOSED")));
    });
    for (auto _ : state) {
        TovraOperator op(fx.api.get(), nullptr);
        op.nativeCallback = [](const QString&, const QJsonObject&, bool) {
            return QJsonObject{{"schemaVersion", "tovra.navigation/v1"}, {"entries", QJsonArray{}}};
        };
        op.bind({"acc-1", "9f0b6a4e-2a44-4a37-b2a4-6d1c8f3e9a01", "csrf-1", {}});
        op.submit(QStringLiteral("bench"), {}, {});
        spinUntil([&] { return op.runId.isEmpty(); });
        if (op.status != QStringLiteral("已完成"))
            state.SkipWithError(op.status.text().toStdString().c_str());
    }
    state.SetItemsProcessed(state.iterations() * calls);
}
BENCHMARK(ScriptedRunOfToolCalls)->Unit(benchmark::kMillisecond)->UseRealTime()->Iterations(3);

}  // namespace
#endif

int main(int argc, char** argv)
{
    return runWidgetBenchmarks(argc, argv);
}
