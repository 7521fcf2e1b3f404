// A native UI operation: readied, executed (the claim), observed, authorised with that snapshot,
// checked against the desktop's own recomputation, observed again, performed through the page's
// own handler, and watched every 45 ms until the page shows the planned state, a failure code
// the plan lists, or time runs out. Every failure ends in exactly one outcome: a status text,
// or one reported result.
#include "assistant/operator/tovra_operator.h"

#include "assistant/operator/operator_records.h"
#include "native/json_values.h"
#include "native/native_receiver.h"
#include "service/uuid_check.h"

#include <QPointer>

#include <memory>

namespace {

// What one operation carries from step to step; each step has its own copy.
struct NativeOperation {
    // Turns null when the operator is destroyed, so a reply that arrives later finds `live` false
    // instead of a dangling pointer.
    QPointer<TovraOperator> op;
    quint64 generation = 0;
    QString runId;
    QString callId;
    QJsonObject call;
    QJsonObject arguments;
    // The run's own deadline for the native operation, in milliseconds; 0 when the run gives none
    // that can be read.
    qint64 deadline = 0;
    QString planHash;
    QString executionId;
    QString claimToken;
    // The earlier of `deadline` and the claim's expiry. Each step up to performing the action
    // compares the clock with it, and reaching it counts as too late.
    qint64 limit = 0;
    // The exact body sent for authorisation, kept because the returned plan is validated against
    // it.
    QJsonObject input;
    QJsonObject snapshot;
    QJsonObject plan;
    QJsonObject target;
    // The page as seen just before the action, the baseline from which a change is recognised.
    QJsonObject before;
    qint64 confirmBy = 0;
    QString accountId;

    // Has to be asked first in each callback: it covers both a destroyed operator and a run that
    // has since been replaced, and the other methods use `op` without a check.
    bool live() const { return op && op->current(generation, runId); }
    QJsonObject observe() const
    {
        return TovraNative::observe(op->nativeCallback, op->session, op->instanceId, arguments, executionId);
    }
    // Needs the claim token, so it serves only the steps after the claim; earlier failures go to
    // `problem`.
    void fail(const QString& code) const
    {
        op->report(call, claimToken, {{QStringLiteral("ok"), false}, {QStringLiteral("viewApplied"), false}}, code);
    }
    // For an action whose effect was observed, good or bad: `ok` may be false while "viewApplied"
    // is true. The two hashes tie the report to the plan and to the state the page ended in.
    void applied(bool ok, const QJsonObject& after, const QString& code) const
    {
        op->report(call, claimToken,
                   {{QStringLiteral("ok"), ok},
                    {QStringLiteral("viewApplied"), true},
                    {QStringLiteral("materializationHash"), plan.value(QLatin1String("hash"))},
                    {QStringLiteral("observedHash"), TovraNative::digest(after)}},
                   code);
    }
};

void checkPlan(NativeOperation n, const TovraResult& reply);
void checkOwner(NativeOperation n, const TovraResult& reply);
void confirmLoop(NativeOperation n);

// Step 6: the page is prepared (or not); observe it and ask the service for its plan.
void authorize(NativeOperation n, bool prepared)
{
    // When `hold` takes the step, this pass ends, and the stored function later runs it from the
    // top with the same values. The checks are therefore made afresh after a pause.
    if (!n.live() || n.op->hold(n.callId, [n, prepared] { authorize(n, prepared); }))
        return;
    TovraOperator* op = n.op;
    // The call is already claimed, so a stop is reported here and not passed over silently.
    if (op->stopping || op->now() >= n.limit) {
        n.fail(QStringLiteral("RUN_CANCELLED"));
        return;
    }
    // A page that was not prepared is given an empty snapshot and so shares the failure of a page
    // that could not be observed.
    n.snapshot = prepared ? n.observe() : QJsonObject();
    if (n.snapshot.isEmpty()) {
        n.fail(QStringLiteral("NATIVE_UI_NATIVE_TARGET_UNAVAILABLE"));
        return;
    }
    n.input = {{QStringLiteral("instanceId"), op->instanceId},
               {QStringLiteral("sourceSha256"), TovraNative::sourcePin()},
               {QStringLiteral("claimToken"), n.claimToken},
               {QStringLiteral("snapshot"), n.snapshot}};
    op->api->operatorTool(op->session, n.runId, n.callId, QStringLiteral("authorize"), n.input,
                          op->stepBound(n.callId, [n](const TovraResult& reply) { checkPlan(n, reply); }));
}

// Step 7: the service's plan for exactly this snapshot, checked by the desktop itself.
void checkPlan(NativeOperation n, const TovraResult& reply)
{
    // A reply for a replaced run is dropped without a report, as that run's outcome is no longer
    // this operator's to give.
    if (!n.live())
        return;
    TovraOperator* op = n.op;
    const QJsonObject commit = reply.body.value(QLatin1String("commit")).toObject();
    const QJsonObject run = runRecords::packet(reply.body);
    const QJsonObject listed = runRecords::item(run, n.callId);
    n.plan = commit.value(QLatin1String("materialization")).toObject();
    // The service has to show the same call in the same run as COMMITTING, under the plan hash
    // read at the start. A reply marked "recoveryOnly" does not permit performing the action.
    const bool authorized = reply.succeeded() && commit.value(QLatin1String("authorized")) == QJsonValue(true)
        && listed.value(QLatin1String("status")) == QJsonValue(QStringLiteral("COMMITTING"))
        && runRecords::same(listed, n.call) && run.value(QLatin1String("id")) == QJsonValue(n.runId)
        && run.value(QLatin1String("nativeUI")).toObject().value(QLatin1String("planHash")) == QJsonValue(n.planHash)
        && reply.body.value(QLatin1String("recoveryOnly")) != QJsonValue(true);
    if (!authorized) {
        n.fail(QStringLiteral("NATIVE_UI_MATERIALIZATION_UNCONFIRMED"));
        return;
    }
    // Authorisation is not enough: the plan also has to follow from the input that was sent and
    // the call's arguments.
    if (!TovraNative::validate(n.plan, n.input, n.arguments)) {
        n.fail(QStringLiteral("NATIVE_UI_MATERIALIZATION_CHANGED"));
        return;
    }
    // Checked again because the round trip took time: with a limit of 8000, a reply handled at
    // 8000 is already refused.
    if (op->stopping || op->now() >= n.limit) {
        n.fail(QStringLiteral("RUN_CANCELLED"));
        return;
    }
    op->stepRead(n.callId, [op](TovraCallback done) { op->api->me(std::move(done)); },
                 [n](const TovraResult& account) { checkOwner(n, account); });
}

// Steps 8 and 9: the same account is signed in, the page still shows the prepared state, and
// the page's own handler performs the planned target.
void checkOwner(NativeOperation n, const TovraResult& reply)
{
    if (!n.live())
        return;
    TovraOperator* op = n.op;
    // A stop, a failed read, another account and an expired limit all end here under one code,
    // before the page is touched.
    if (op->stopping || !reply.succeeded()
        || reply.body.value(QLatin1String("accountId")) != QJsonValue(op->session.account) || op->now() >= n.limit) {
        n.fail(QStringLiteral("NATIVE_UI_CLIENT_OWNER_CHANGED"));
        return;
    }
    // Taken after the last network wait. No asynchronous step lies between this observation and
    // `apply`, so the state compared is the state acted on.
    n.before = n.observe();
    if (!TovraNative::samePreparedState(n.snapshot, n.before)) {
        n.fail(QStringLiteral("NATIVE_UI_NATIVE_STATE_CHANGED"));
        return;
    }
    // The target comes from the validated plan, not from the call's arguments.
    n.target = n.plan.value(QLatin1String("target")).toObject();
    if (!TovraNative::apply(op->nativeCallback, n.target, n.arguments)) {
        n.fail(QStringLiteral("NATIVE_UI_NATIVE_APPLICATION_UNCONFIRMED"));
        return;
    }
    // The window for watching starts once the handler has returned, and is cut short by the
    // claim's limit.
    n.confirmBy = runRecords::confirmBy(op->now(), n.limit, op->timing.confirmMs);
    // Remembered so that the watch notices a change of account between ticks.
    n.accountId = op->session.account;
    confirmLoop(n);
}

// Step 10: observes every tick until confirmed, a listed failure code, or time is up. The
// timer is stopped and deleted (deferred) on the tick that ends the operation, whichever way it
// ends, and the operation reports at most once.
void confirmLoop(NativeOperation n)
{
    // Owned by the operator, so destroying the operator also ends the watch.
    auto* timer = new QTimer(n.op);
    timer->setInterval(n.op->timing.tickMs);
    // Shared by the copies of the lambdas; it makes a tick that still arrives after the end do
    // nothing.
    auto ended = std::make_shared<bool>(false);
    // Called before each report, so that code run by the report no longer meets an active watch.
    const auto end = [timer, ended] {
        *ended = true;
        timer->stop();
        timer->deleteLater();
    };
    QObject::connect(timer, &QTimer::timeout, n.op, [n, end, ended] {
        if (*ended)
            return;
        // Ends without a report: the result belongs to a run or an account that is no longer the
        // current one.
        if (!n.live() || n.op->session.account != n.accountId) {
            end();
            return;
        }
        const QJsonObject after = n.observe();
        // Success is tested before the time limit, so a page that reaches the planned state by the
        // last tick still counts as confirmed.
        if (TovraNative::confirmed(n.target, after, n.before)) {
            end();
            n.applied(true, after, {});
            return;
        }
        // A code the plan does not list is ignored and the watch goes on, since the page may still
        // reach the planned state.
        const QString code = TovraNative::failureCode(n.target, after);
        if (!code.isEmpty() && n.target.value(QLatin1String("failureCodes")).toArray().contains(QJsonValue(code))) {
            end();
            n.applied(false, after, code);
            return;
        }
        // Neither success nor a listed failure was seen, so the outcome is reported as unknown. A
        // stop ends the watch here too, but only after the page was looked at once more.
        if (n.op->stopping || n.op->now() >= n.confirmBy) {
            end();
            n.fail(QStringLiteral("NATIVE_UI_NATIVE_OUTCOME_UNKNOWN"));
        }
    });
    // The first look comes one interval after the action, not at once.
    timer->start();
}

}  // namespace

// Entry for a native call. An optional hook prepares the page first; without it the call goes
// straight to the protocol checks.
void TovraOperator::original(QJsonObject call)
{
    if (!prepareOriginal) {
        originalReady(call);
        return;
    }
    busy = true;
    emit changed();
    // The generation and run id are copied now, so a hook that answers after the run was stopped
    // or replaced has no effect.
    prepareOriginal(call.value(QLatin1String("arguments")).toObject(),
                    [self = QPointer<TovraOperator>(this), generation = generation, runId = runId, call](bool ready) {
        if (self && self->current(generation, runId) && !self->stopping)
            self->originalPrepared(call, ready);
    });
}

// Can be put on hold like `authorize`, in which case the hook's answer is kept and this method
// runs again later.
void TovraOperator::originalPrepared(QJsonObject call, bool ready)
{
    if (hold(TovraNative::textOf(call.value(QLatin1String("id"))), [this, call, ready] { originalPrepared(call, ready); }))
        return;
    if (ready)
        originalReady(call);
    else
        problem(QStringLiteral("原生操作目标尚未就绪，请核对当前页面或原任务。"));
}

// Checks the protocol and the deadline, claims the call through "execute" and passes the claimed
// operation on to `authorize`. Until the claim is confirmed, failures only set a status text.
void TovraOperator::originalReady(QJsonObject call)
{
    NativeOperation n;
    n.op = this;
    n.generation = generation;
    n.runId = runId;
    n.call = call;
    n.callId = TovraNative::textOf(call.value(QLatin1String("id")));
    n.arguments = call.value(QLatin1String("arguments")).toObject();
    const QJsonObject nativeUI = run.value(QLatin1String("nativeUI")).toObject();
    // The call id is computed again from the cursor and the arguments, so a call whose arguments
    // were altered, or which belongs to another cursor position, does not match its own id.
    const bool protocol = TovraNative::advertised(session)
        && nativeUI.value(QLatin1String("schemaVersion")) == QJsonValue(QStringLiteral("tovra.native-ui-original/v1"))
        && nativeUI.value(QLatin1String("wireVersion")) == QJsonValue(QStringLiteral("original-v1"))
        && n.callId == runRecords::nativeCallId(runRecords::nativeCursor(nativeUI), n.arguments);
    if (!protocol) {
        problem(QStringLiteral("无法核对原生操作协议及已登记的 Qt 控件。"));
        return;
    }
    // A deadline that is missing or not whole becomes 0, which the next check treats as expired.
    n.deadline = TovraNative::exactInteger(nativeUI.value(QLatin1String("deadline"))).value_or(0);
    n.planHash = TovraNative::textOf(nativeUI.value(QLatin1String("planHash")));
    if (n.planHash.size() != 64 || now() >= n.deadline) {
        problem(QStringLiteral("原生操作授权已到期。"));
        return;
    }
    busy = true;
    // Entered before the request, so an unanswered or refused claim still counts as used.
    claimed.insert(n.callId);
    status = QStringLiteral("正在核对原生操作授权…");
    emit changed();
    // One fresh id per operation. It goes to the service with the claim, then to the page's
    // preparation and into each observation, which links the three.
    n.executionId = newUuid();
    api->operatorTool(session, runId, n.callId, QStringLiteral("execute"),
                      {{QStringLiteral("executionId"), n.executionId}},
                      stepBound(n.callId, [n](const TovraResult& reply) mutable {
        if (!n.live() || n.op->stopping)
            return;
        TovraOperator* op = n.op;
        const QJsonObject record = runRecords::packet(reply.body);
        const QJsonObject listed = runRecords::item(record, n.callId);
        const QJsonObject claim = reply.body.value(QLatin1String("claim")).toObject();
        n.claimToken = TovraNative::textOf(claim.value(QLatin1String("token")));
        // With a deadline of 10000 and a claim that expires at 8000, the later steps work against
        // 8000.
        n.limit = std::min(n.deadline, runRecords::instantOf(claim.value(QLatin1String("expiresAt"))));
        // A nil token is refused as the direct claim refuses it.
        const bool granted = reply.succeeded() && record.value(QLatin1String("id")) == QJsonValue(n.runId)
            && record.value(QLatin1String("nativeUI")).toObject().value(QLatin1String("planHash")) == QJsonValue(n.planHash)
            && runRecords::same(n.call, listed)
            && listed.value(QLatin1String("status")) == QJsonValue(QStringLiteral("CLAIMED"))
            && reply.body.value(QLatin1String("recoveryOnly")) != QJsonValue(true)
            && runRecords::nonNilUuid(n.claimToken) && op->now() < n.limit;
        if (!granted) {
            op->problem(QStringLiteral("原生授权未核对；不会重新执行。"));
            return;
        }
        // Without a preparation hook the page is taken as prepared; the snapshot in `authorize`
        // then decides whether the target is there.
        if (!op->prepareNativeTarget) {
            authorize(n, true);
            return;
        }
        op->prepareNativeTarget(n.arguments, n.executionId, [n](bool prepared) { authorize(n, prepared); });
    }));
}
