// The CPU that one confirmation loop of a native UI operation uses while the page never shows
// the planned state: 12000 ms of ticks every 45 ms (about 266 observations of a page that
// answers at once), then the unknown outcome is reported. The process must idle between ticks.
// Measured on a Release build, 8 shared cores under load: 12.0 s wall, 275 observations and
// 47.5 ms of process CPU for the whole run (0.4 % of one core), the loopback server's replies
// included. (A harness that polls the event loop instead of blocking burns the whole core.)
#include "bench_main.h"

#ifdef TOVRA_BENCH_HAS_LOOPBACK
#include "assistant/operator/operator_records.h"
#include "assistant/operator/tovra_operator.h"
#include "bench_loopback.h"
#include "native/operation_keys.h"
#include "native/plan_fixtures.h"
#include "native/receiver_capability.h"

#include <QDateTime>
#include <QEventLoop>
#include <QTimer>
#include <QJsonArray>
#include <QJsonDocument>

namespace {

using Reply = LoopbackServer::Reply;

QByteArray compact(const QJsonObject& object)
{
    return QJsonDocument(object).toJson(QJsonDocument::Compact);
}

// Shared by the command, the entry's candidate and the target, so that all three name the same
// entry.
const QString entryId = QStringLiteral("feature:ipo-subscription");

// Built afresh for the call id, the call's arguments and the sealed plan, which therefore agree on
// the same command.
QJsonObject command()
{
    return {{"category", "navigation"},
            {"command", QJsonObject{{"canonicalActionKey", "tovra:open-feature"},
                                    {"args", QJsonObject{{"targetId", entryId}}}}}};
}

// The subscription list entry, which acts but never opens.
QJsonObject entry()
{
    // A constant reading: open and loaded stay false and the sequence stays 2 however often it is
    // read, before the apply and after it.
    return {{"schemaVersion", "tovra.native-ipo-alternate-entry/v1"},
            {"accountId", "acc-1"}, {"connected", true}, {"ready", true},
            {"stateHash", QString(64, QLatin1Char('6'))}, {"busy", false}, {"open", false}, {"loaded", false},
            {"sequence", 2}, {"nativeErrorCode", QJsonValue::Null},
            {"candidate", QJsonObject{{"requestedTargetId", entryId}, {"id", entryId}, {"available", true}}}};
}

// The change the plan is sealed for. It starts from the entry's own state hash (64 sixes) and
// names sequence 3, one past the 2 that the entry keeps reporting.
QJsonObject target()
{
    return {{"kind", "native-data-control"}, {"action", "tovra:open-feature"}, {"accountId", "acc-1"},
            {"beforeHash", QString(64, QLatin1Char('6'))}, {"feature", "ipo-alternate"}, {"entryId", entryId},
            {"sequence", 3}, {"noop", false}, {"failureCodes", QJsonArray{"NATIVE_IPO_ALTERNATE_READ_FAILED"}}};
}

void ConfirmationLoopThatNeverConfirms(benchmark::State& state)
{
    ServiceFixture& fx = services();
    // Computed from the same cursor (1) and command that the record carries; the receipt is looked
    // up under this id at the end.
    const QString callId = runRecords::nativeCallId(1, command());
    const QJsonObject call{{"id", callId}, {"name", "native_ui_operation"}, {"arguments", command()}};
    QString runId;
    // Reads runId when called, not when defined, so each reply carries the id taken from the
    // latest submit. The deadline is also set per reply, 600000 ms ahead, far beyond the 30 s
    // limit of the wait.
    const auto record = [&](const char* callState) {
        QJsonObject listed = call;
        listed.insert("status", callState);
        return QJsonObject{{"id", runId}, {"status", "WAITING_TOOL"}, {"toolCalls", QJsonArray{listed}},
                           {"nativeUI", QJsonObject{{"schemaVersion", "tovra.native-ui-original/v1"},
                                                    {"wireVersion", "original-v1"}, {"cursor", 1},
                                                    {"deadline", double(QDateTime::currentMSecsSinceEpoch() + 600000)},
                                                    {"planHash", QString(64, QLatin1Char('9'))}}}};
    };
    fx.own->on("GET", "/api/me", Reply::json(200, R"({"accountId":"acc-1"})"));
    // The run takes the client's own request id as its id.
    fx.own->serve("POST", "/chat-workspace/api/assistant/runs", [&](const LoopbackServer::Request& request) {
        runId = QJsonDocument::fromJson(request.body).object().value("clientRequestId").toString();
        return Reply::json(201, compact(record("PROPOSED")));
    });
    // Plays the two steps after the proposal: execute answers CLAIMED with a token good for 600 s,
    // and authorize answers COMMITTING with a plan sealed over the request's own body. Any other
    // path without a handler gets a 503, and no reply here lists the call as completed.
    fx.own->fallback([&](const LoopbackServer::Request& request) {
        if (request.path.endsWith(QLatin1String("/execute")))
            return Reply::json(200, compact({{"run", record("CLAIMED")},
                                             {"claim", QJsonObject{{"token", "7c1d2e3f-4a5b-4c6d-8e7f-901234567890"},
                                                                   {"expiresAt", QDateTime::currentDateTimeUtc().addSecs(600)
                                                                                     .toString(Qt::ISODateWithMs)}}}}));
        if (request.path.endsWith(QLatin1String("/authorize"))) {
            const QJsonObject input = QJsonDocument::fromJson(request.body).object();
            return Reply::json(200, compact({{"commit", QJsonObject{{"authorized", true},
                                                                    {"materialization", sealedPlan(input, command(), target())}}},
                                             {"run", record("COMMITTING")}}));
        }
        return Reply::json(503, "{}");
    });
    for (auto _ : state) {
        TovraOperator op(fx.api.get(), nullptr);
        int reads = 0;
        // Answers at once, on the caller's stack. The apply reports that it acted but changes
        // nothing that a later read returns.
        op.nativeCallback = [&reads](const QString& operation, const QJsonObject&, bool) -> QJsonObject {
            if (operation == QLatin1String("read_ipo_native")) {
                ++reads;
                return entry();
            }
            return operation == QLatin1String("apply_ipo_native") ? QJsonObject{{"acted", true}} : QJsonObject{};
        };
        TovraChatSession session{"acc-1", "9f0b6a4e-2a44-4a37-b2a4-6d1c8f3e9a01", "csrf-1", {}};
        // The source pin and operation keys come from TovraNative itself, so the session describes
        // the receiver built into this program.
        session.capabilities = {{"nativeUI", QJsonObject{{"available", true}, {"wireVersion", "original-v1"},
                                                         {"desktopReceiver", QJsonObject{
                                                             {"sourceSha256", TovraNative::sourcePin()},
                                                             {"operationKeys", QJsonArray::fromStringList(TovraNative::keys())}}}}}};
        op.bind(session);
        // A blocking event loop, so the measure is the operator's and not a polling harness's.
        QEventLoop loop;
        // Holds once the call has a receipt, or once the status text no longer starts with the
        // words for an operation in progress. The second case ends the wait early when a run stops
        // without a receipt.
        const auto settled = [&] { return op.receipts.contains(callId) || !op.status.text().startsWith(QStringLiteral("正在")); };
        QObject::connect(&op, &TovraOperator::changed, &loop, [&] {
            if (settled())
                loop.quit();
        });
        // Ends the wait if nothing settles; the check below then finds no receipt and marks the
        // run as failed.
        QTimer::singleShot(30000, &loop, &QEventLoop::quit);
        op.submit(QStringLiteral("bench"), {}, {});
        // A quit sent before exec() has no effect, so a run already settled inside submit must not
        // enter the loop, or it would sit there until the 30 s timer.
        if (!settled())
            loop.exec();
        // Only the unknown outcome counts. Any other ending would have timed a different path, so
        // its status text is reported as the error.
        if (!op.receipts.contains(callId)
            || op.receipts.value(callId).body.value("error") != QJsonValue("NATIVE_UI_NATIVE_OUTCOME_UNKNOWN"))
            state.SkipWithError(op.status.text().toStdString().c_str());
        // Counts every read, including those made before the apply, so it can exceed 12000 / 45,
        // about 266.
        state.counters["observations"] = reads;
    }
}
// Nearly all of the run is waiting, so the wall clock gives its length and the process CPU time,
// which covers all threads, gives its cost. One iteration is enough, as each lasts through the
// whole confirmation window.
BENCHMARK(ConfirmationLoopThatNeverConfirms)->Unit(benchmark::kMillisecond)->UseRealTime()->MeasureProcessCPUTime()->Iterations(1);

}  // namespace
#endif

// Stays outside the #ifdef, so the program still builds and runs without the loopback service,
// with no benchmark registered.
int main(int argc, char** argv)
{
    return runWidgetBenchmarks(argc, argv);
}
