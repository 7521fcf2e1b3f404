/*
 * Drives one assistant run from submission to its final state. Replies to submitting, polling,
 * stopping and posting end up in `receive`, which picks the next step: post a kept result, go on
 * with a held step, start one proposed call, or schedule a poll. Handlers carry the generation and
 * run id they were made under, so late replies to an earlier run fall away. `busy` marks a step on
 * its way and keeps `check` from overlapping it. The run id lies in the settings while the run is
 * open, which lets `bind` offer it again after a restart.
 */
#include "assistant/operator/tovra_operator.h"

#include "assistant/operator/operator_records.h"
#include "assistant/operator/operator_tools.h"
#include "native/json_values.h"
#include "native/receiver_capability.h"
#include "service/uuid_check.h"

#include <QPointer>
#include <QSettings>
#include <QUuid>

TovraOperator::TovraOperator(TovraApi* api, QObject* parent)
    : QObject(parent), api(api), timer(this)
{
    instanceId = newUuid();
    timing.now = [] { return QDateTime::currentMSecsSinceEpoch(); };
    // Single shot, armed again by `schedule`, so a slow reply cannot let polls pile up behind it.
    timer.setSingleShot(true);
    timer.setInterval(timing.pollMs);
    connect(&timer, &QTimer::timeout, this, &TovraOperator::check);
}

qint64 TovraOperator::now() const
{
    // The clock can be replaced from outside, and calling an empty std::function would throw,
    // hence the fallback.
    return timing.now ? timing.now() : QDateTime::currentMSecsSinceEpoch();
}

TovraCallback TovraOperator::bound(std::function<void(const TovraResult&)> handler)
{
    // Generation and run id are copied when the request is made, not read when the reply comes. A
    // request made under generation 4 is dropped once `bind` has moved to 5. The dropped reply
    // leaves `busy` alone, since the flag by then belongs to another run.
    return [self = QPointer<TovraOperator>(this), generation = generation, runId = runId,
            handler = std::move(handler)](const TovraResult& result) {
        if (!self || !self->current(generation, runId))
            return;
        // What the run looked like during the sign-out is read again by the check after it.
        if (self->suspended) {
            // Cleared although the reply is let go; otherwise `check` would be turned away once
            // the sign-out has failed.
            self->busy = false;
            emit self->changed();
            return;
        }
        handler(result);
    };
}

TovraCallback TovraOperator::stepBound(const QString& callId, std::function<void(const TovraResult&)> handler)
{
    return [self = QPointer<TovraOperator>(this), generation = generation, runId = runId, callId,
            handler = std::move(handler)](const TovraResult& result) {
        if (!self || !self->current(generation, runId))
            return;
        // The kept step owns copies of the handler and the result, because the reference passed in
        // need not outlive this call.
        if (!self->hold(callId, [handler, result] { handler(result); }))
            handler(result);
    };
}

void TovraOperator::stepRead(const QString& callId, std::function<void(TovraCallback)> ask,
                             std::function<void(const TovraResult&)> handler)
{
    // `stepBound` runs the answer only while the operator lives and no sign-out is on its way.
    // The cut-off reply comes at once, not after the sign-out, so the step is held for the check.
    api->withoutSignOutHold([&] {
        // A read cut off by the sign-out arrives while `suspended` is set, so `stepBound` holds
        // it. After `resume`, a check reaches `takeHeldStep`, the held handler sees `sessionLeft`,
        // and the same read goes out again with the same handler.
        ask(stepBound(callId, [this, callId, ask, handler](const TovraResult& result) {
            if (result.sessionLeft())
                stepRead(callId, ask, handler);
            else
                handler(result);
        }));
    });
}

bool TovraOperator::hold(const QString& callId, std::function<void()> next)
{
    if (!suspended)
        return false;
    // There is room for one held step; a later one replaces it. `busy` drops below so that the
    // check which releases the step can run.
    heldStep = std::move(next);
    heldCallId = callId;
    busy = false;
    emit changed();
    return true;
}

bool TovraOperator::takeHeldStep(const QJsonObject& record)
{
    if (!heldStep)
        return false;
    // Emptied before the step is judged or run: a settled call's step is thus let go, and a step
    // that is held again while running can store its successor without having it wiped here.
    const std::function<void()> step = std::exchange(heldStep, {});
    const QString callState = TovraNative::textOf(runRecords::item(record, heldCallId).value(QLatin1String("status")));
    // The record decides whether the step still makes sense: a call now "COMPLETED" or "CANCELLED"
    // drops it and `receive` carries on, while one still "CLAIMED" lets it continue.
    if (callState != QLatin1String("PROPOSED") && callState != QLatin1String("CLAIMED")
        && callState != QLatin1String("COMMITTING"))
        return false;
    busy = true;
    status = statusBeforeSignOut;
    emit changed();
    step();
    return true;
}

QString TovraOperator::runKeyOf() const
{
    return runRecords::runKey(session.account, session.principalId);
}

bool TovraOperator::current(quint64 generationOfStep, const QString& runIdOfStep) const
{
    // The test for an empty id keeps a step captured without a run from matching an operator that
    // has none.
    return generationOfStep == generation && runIdOfStep == runId && !runId.isEmpty();
}

void TovraOperator::schedule()
{
    busy = false;
    emit changed();
    // Starting a running timer restarts it, so at most one poll is pending. The interval is read
    // here again, which lets a `timing` changed after construction take effect.
    timer.start(timing.pollMs);
}

void TovraOperator::problem(const QString& text)
{
    // Polling ends here, but the run id, the stored key and the receipts are left as they are, so
    // a later `check` can take an open run up again.
    timer.stop();
    busy = false;
    status = text;
    emit changed();
}

void TovraOperator::bind(TovraChatSession given)
{
    const bool sameIdentity = given.account == session.account && given.principalId == session.principalId;
    // Set before either path copies `given`, so a refreshed session and a new identity both carry
    // the computed flag.
    given.capabilities.insert(QStringLiteral("desktopOriginalEnabled"), TovraNative::advertised(given));
    // For the same account and principal only the session is replaced; the open run, its receipts
    // and the conversation go on undisturbed.
    if (sameIdentity) {
        session = given;
        return;
    }
    // Outdates the replies and steps of the previous identity, even if the id restored below
    // equals the one they carry.
    ++generation;
    instanceId = newUuid();
    timer.stop();
    session = given;
    runId.clear();
    message.clear();
    receipts.clear();
    claimed.clear();
    searched.clear();
    // The conversation belongs to the identity; kept, it would be sent as history under the next
    // one.
    messages = QJsonArray();
    run = QJsonObject();
    heldStep = nullptr;
    heldCallId.clear();
    status.clear();
    busy = false;
    stopping = false;
    stopAccepted = false;
    if (!session.account.isEmpty()) {
        const QString stored = QSettings().value(runKeyOf()).toString();
        // Stored text that is no strict UUID is ignored. A valid one only reopens the run: nothing
        // is fetched until `check` is called, and `submit` refuses new messages meanwhile.
        if (!strictUuid(stored).isNull()) {
            runId = stored;
            status = QStringLiteral("上次助手任务尚未核对，可读取原任务。");
        }
    }
    // An identity bound while the user signs out is shown the sign-out; its own status waits.
    statusBeforeSignOut = status;
    if (suspended)
        status = QStringLiteral("正在退出账户，助手已停止操作。");
    emit changed();
}

void TovraOperator::suspend()
{
    // A second call must not get further, or the sign-out text would be saved as the status to put
    // back.
    if (suspended)
        return;
    suspended = true;
    // A step on its way stops at its next act (`hold`); a reply that comes back meanwhile
    // claims, authorises, performs and sends nothing.
    timer.stop();
    statusBeforeSignOut = status;
    status = QStringLiteral("正在退出账户，助手已停止操作。");
    emit changed();
}

void TovraOperator::resume()
{
    if (!suspended)
        return;
    suspended = false;
    // A step still on its way goes on by itself. Otherwise an open run waits for the user's
    // check: the poll was stopped, and a held step goes on only once the run shows it open.
    if (!runId.isEmpty() && !busy)
        status = QStringLiteral("上次助手任务尚未核对，可读取原任务。");
    else
        status = statusBeforeSignOut;
    emit changed();
}

bool TovraOperator::submit(QString text, QJsonObject context, QJsonArray images)
{
    // One run at a time: an open one has to finish or be forgotten first. The length is measured
    // before trimming, so 5990 characters followed by 20 spaces count as 6010 and are refused.
    if (suspended || !runId.isEmpty() || session.account.isEmpty() || text.size() > 6000 || images.size() > 3)
        return false;
    message = text.trimmed();
    if (message.isEmpty()) {
        if (images.isEmpty())
            return false;
        message = QStringLiteral("请看一下这张图片。");
    }
    // `run` still holds the last record after its run has ended, so the id is taken before the new
    // record overwrites it.
    const QString previousRunId = TovraNative::textOf(run.value(QLatin1String("id")));
    timer.stop();
    receipts.clear();
    claimed.clear();
    searched.clear();
    // The client chooses the run's id: it goes out as `clientRequestId`, and `receive` accepts
    // only a record whose "id" equals it. It must be set before `bound` captures it.
    runId = newUuid();
    // Written before anything is sent: a restart between sending and the reply leaves the run
    // checkable.
    QSettings().setValue(runKeyOf(), runId);
    busy = true;
    stopping = false;
    stopAccepted = false;
    status = QStringLiteral("正在联系 Tovra 助手…");
    run = QJsonObject{{QStringLiteral("id"), runId}, {QStringLiteral("status"), QStringLiteral("RUNNING")}};
    QJsonObject body{
        {QStringLiteral("clientRequestId"), runId},
        {QStringLiteral("message"), message},
        {QStringLiteral("context"), context},
        {QStringLiteral("history"), runRecords::historySlice(messages)},
        {QStringLiteral("images"), images},
    };
    // Left out for the first message of an identity and after a refused submission, when `run` is
    // empty.
    if (!strictUuid(previousRunId).isNull())
        body.insert(QStringLiteral("sourceRunId"), previousRunId);
    // Added after the body has taken its history; earlier, the new message would go out twice,
    // once as "message" and once as the newest history entry.
    runRecords::remember(messages, QStringLiteral("user"), message);
    emit changed();
    api->operatorRequest(session, body, bound([this](const TovraResult& result) { submitted(result); }));
    return true;
}

void TovraOperator::submitted(const TovraResult& result)
{
    const bool success = result.status >= 200 && result.status <= 299;
    if (success && result.message.isEmpty()) {
        receive(result);
        return;
    }
    if (success) {
        problem(result.message);
        return;
    }
    // Only a clear refusal shows that no run exists. A 422 forgets the run and frees the way for a
    // new message; a 409, 429 or 503 leaves open whether the run was started, so its id is kept
    // for checking.
    const bool refused = result.status >= 400 && result.status <= 499 && result.status != 408
        && result.status != 409 && result.status != 429;
    // Done before `problem` emits `changed`, so listeners already find no open run.
    if (refused)
        forgetRun();
    problem(failureText(result));
}

void TovraOperator::forgetRun()
{
    // Drops the id from the settings too, or the next `bind` after a restart would offer a run the
    // service refused.
    QSettings().remove(runKeyOf());
    runId.clear();
    run = QJsonObject();
    heldStep = nullptr;
}

void TovraOperator::check()
{
    if (suspended || runId.isEmpty() || busy)
        return;
    busy = true;
    emit changed();
    // A poll cut off by a sign-out is let go at once: the check after a failed one reads the run.
    api->withoutSignOutHold([this] {
        api->readChat(session, runId, bound([this](const TovraResult& result) { receive(result); }));
    });
}

void TovraOperator::stop()
{
    // `busy` is not tested here: a stop may go out while a poll or a tool step is still on its
    // way. What such a step reports is sorted out in `report`.
    if (suspended || runId.isEmpty())
        return;
    stopping = true;
    stopAccepted = false;
    timer.stop();
    busy = true;
    status = QStringLiteral("正在核对停止结果…");
    emit changed();
    api->cancelChat(session, runId, bound([this](const TovraResult& result) {
        // Lets `report` send a result that arrives from now on. With a failed cancel it stays
        // false, and results are kept until a later record asks for them.
        stopAccepted = result.succeeded();
        receive(result);
    }));
}

void TovraOperator::receive(const TovraResult& result)
{
    using namespace runRecords;
    if (!result.succeeded()) {
        problem(failureText(result) + QStringLiteral(" · 请核对原任务"));
        return;
    }
    const QJsonObject record = packet(result.body);
    const QString state = TovraNative::textOf(record.value(QLatin1String("status")));
    const bool ours = record.value(QLatin1String("id")) == QJsonValue(runId);
    // Taken before the general test, because `liveOrFinal` does not know "UNKNOWN" and would turn
    // it into an identity problem. The run id stays, but no poll follows.
    if (ours && state == QLatin1String("UNKNOWN")) {
        run = record;
        problem(QStringLiteral("服务端已将操作标为结果待核对；不会重新执行。 ")
                + TovraNative::textOf(record.value(QLatin1String("error"))));
        return;
    }
    if (!ours || !liveOrFinal(state)) {
        problem(QStringLiteral("原任务身份或状态未能核对。"));
        return;
    }
    run = record;
    busy = false;

    const QJsonArray calls = record.value(QLatin1String("toolCalls")).toArray();
    // Kept results are settled before anything new starts. At most one is posted per reply, and
    // the reply to that post comes back here for the next.
    for (const QJsonValue& value : calls) {
        const QJsonObject call = value.toObject();
        const QString id = TovraNative::textOf(call.value(QLatin1String("id")));
        const auto kept = receipts.constFind(id);
        if (id.isEmpty() || kept == receipts.constEnd())
            continue;
        // A result belongs to exactly the id, name and arguments it was earned with; posted
        // against changed arguments it would vouch for something that was not done.
        if (!same(call, kept->call)) {
            problem(QStringLiteral("操作内容已变化，未重发回执。"));
            return;
        }
        const QString callState = TovraNative::textOf(call.value(QLatin1String("status")));
        if (recordedCall(callState)) {
            receipts.remove(id);
            continue;
        }
        // Stands ahead of the stop test on purpose: a call already committing gets its result even
        // while stopping, whereas a merely "CLAIMED" one is skipped. The skipped receipt then
        // keeps the run open until the service shows the call as recorded, for instance
        // "CANCELLED".
        if (callState == QLatin1String("COMMITTING")) {
            post(id);
            return;
        }
        if (stopping)
            continue;
        if (callState == QLatin1String("CLAIMED")) {
            post(id);
            return;
        }
    }

    const QJsonValue inFlight = record.value(QLatin1String("inFlightActions"));
    // A missing member or an empty array counts as settled; null or another type does not. A
    // "SUCCEEDED" run with one action in flight is therefore not closed yet and is normally polled
    // on.
    const bool settled = inFlight.isUndefined() || (inFlight.isArray() && inFlight.toArray().isEmpty());
    if (finalStatus(state) && settled && receipts.isEmpty()) {
        const QString text = TovraNative::textOf(record.value(QLatin1String("text")));
        if (!text.isEmpty())
            remember(messages, QStringLiteral("assistant"), text.left(2000));
        QSettings().remove(runKeyOf());
        runId.clear();
        heldStep = nullptr;
        timer.stop();
        if (state == QLatin1String("SUCCEEDED"))
            status = QStringLiteral("已完成");
        else if (state == QLatin1String("FAILED"))
            status = QStringLiteral("任务失败：") + TovraNative::textOf(record.value(QLatin1String("error")));
        else
            status = QStringLiteral("已停止");
        // Called with `runId` already empty, so a `submit` made from the hook is not refused for
        // an open run.
        if (afterRun)
            afterRun();
        emit changed();
        return;
    }

    // While stopping, the run is only polled until it is final: the held step and proposed calls
    // below are not reached.
    if (stopping) {
        status = QStringLiteral("正在核对停止状态…");
        schedule();
        return;
    }

    // Precedes the scan for new calls, since the held step's own call may still read "PROPOSED"
    // and would be started anew or reported as unconfirmed.
    if (takeHeldStep(record))
        return;

    for (const QJsonValue& value : calls) {
        const QJsonObject call = value.toObject();
        if (call.value(QLatin1String("status")) != QJsonValue(QStringLiteral("PROPOSED")) || serverCall(call))
            continue;
        // The call was claimed before, yet the service still shows it as proposed. Claiming again
        // could perform it twice, so the run stops for a check.
        if (claimed.contains(TovraNative::textOf(call.value(QLatin1String("id"))))) {
            problem(QStringLiteral("授权或回执状态未确认，可核对原任务。"));
            return;
        }
        if (call.value(QLatin1String("name")) == QJsonValue(QStringLiteral("native_ui_operation")))
            original(call);
        else
            claim(call);
        // One call is started per reply and no poll is scheduled alongside it; the remaining
        // proposals wait for a later record.
        return;
    }

    // Also reached by a final state with actions still in flight or receipts still open, which
    // then shows the second text.
    status = state == QLatin1String("WAITING_TOOL") ? QStringLiteral("正在等待账户服务处理操作…")
                                                     : QStringLiteral("助手正在研究…");
    schedule();
}

void TovraOperator::report(QJsonObject call, QString claimToken, QJsonObject result, QString error)
{
    const runRecords::BoundedResult bounded = runRecords::bounded(std::move(result), error);
    const QString id = TovraNative::textOf(call.value(QLatin1String("id")));
    // Stored before sending, so the result outlives a failed post: the next check finds the call
    // open and `receive` posts the same body without performing the operation again.
    receipts.insert(id, Receipt{call, runRecords::resultBody(claimToken, bounded.result, bounded.error)});
    // With a stop asked for but not accepted, sending is left to `receive`, which posts only if
    // the call turns out to be committing.
    if (!stopping || stopAccepted)
        post(id);
}

void TovraOperator::post(QString callId)
{
    // Only a kept receipt is ever posted: an empty body would pass for a result.
    if (!receipts.contains(callId)) {
        problem(QStringLiteral("回执状态尚未核对。"));
        return;
    }
    // Sent by the check after a failed sign-out, which finds the call still open.
    if (suspended) {
        busy = false;
        emit changed();
        return;
    }
    busy = true;
    status = QStringLiteral("正在保存操作回执…");
    emit changed();
    // The receipt stays in the table while this is on its way; `posted` removes it once the reply
    // accounts for the call.
    api->operatorTool(session, runId, callId, QStringLiteral("result"), receipts.value(callId).body,
                      bound([this, callId](const TovraResult& result) { posted(callId, result); }));
}

void TovraOperator::posted(const QString& callId, const TovraResult& result)
{
    using namespace runRecords;
    if (!result.succeeded()) {
        problem(QStringLiteral("回执尚未确认；核对原任务不会再次执行操作。"));
        return;
    }
    const QJsonObject record = packet(result.body);
    const QJsonObject call = item(record, callId);
    const Receipt receipt = receipts.value(callId);
    const QString callState = TovraNative::textOf(call.value(QLatin1String("status")));
    const bool ours = record.value(QLatin1String("id")) == QJsonValue(runId);
    // The service holds the run's outcome as unknown and the call as still committing. The receipt
    // is dropped so that it is not posted again, and `receive` shows the service's explanation.
    // This comes before the next test, which would reject "COMMITTING" as not recorded.
    if (ours && record.value(QLatin1String("status")) == QJsonValue(QStringLiteral("UNKNOWN"))
        && same(call, receipt.call) && callState == QLatin1String("COMMITTING")) {
        receipts.remove(callId);
        receive(result);
        return;
    }
    if (!ours || !same(call, receipt.call) || !recordedCall(callState)) {
        problem(QStringLiteral("回执状态尚未核对。"));
        return;
    }
    if (call.value(QLatin1String("name")) == QJsonValue(QStringLiteral("native_ui_operation"))) {
        // Rebuilt from what was sent, without the claim token, and with "error" only when the body
        // had one: an added empty member would change the digest.
        QJsonObject expected{{QStringLiteral("result"), receipt.body.value(QLatin1String("result"))}};
        if (receipt.body.contains(QLatin1String("error")))
            expected.insert(QStringLiteral("error"), receipt.body.value(QLatin1String("error")));
        const QJsonValue recorded = call.value(QLatin1String("receipt")).toObject().value(QLatin1String("resultHash"));
        // A record without a hash yields an undefined value, which equals no string and so counts
        // as a mismatch. The receipt is then kept.
        if (recorded != QJsonValue(TovraNative::digest(expected))) {
            problem(QStringLiteral("原生回执哈希与已执行的操作不符。"));
            return;
        }
    }
    receipts.remove(callId);
    // The reply to a post carries the whole run, so the next step follows from it directly without
    // waiting for a poll.
    receive(result);
}
