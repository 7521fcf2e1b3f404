/*
 * Drives a native page operation through the operator from proposal to receipt, with the service
 * and the page both scripted. `init` gives every row a new operator, page and call; `script`
 * stores the service's routes; `open` submits a message, installs those routes and hands the
 * operator a run whose call is PROPOSED. Control then passes through the execute claim, the
 * authorisation, the owner check, the apply and the polling to a posted result. Faults go into the
 * shared `page`, `call` and `nativeUI` before `open`, and the tests judge by the posted result,
 * the request counts and the status.
 */
#include "support/test_registry.h"

#include "assistant/operator/operator_records.h"
#include "native/native_receiver.h"
#include "native/operation_keys.h"
#include "native/plan_fixtures.h"
#include "operator_fixture.h"

#include <QTimer>

#include <memory>

namespace {

// Must be the same in the command's `targetId`, the page's `candidate` and the plan's `entryId`,
// since all three speak of one list entry.
const QString entryId = QStringLiteral("feature:ipo-subscription");
const QString planHash = QString(64, QLatin1Char('9'));

// Serves both as the call's arguments and as the command sealed into the plan. The call id is
// derived from its digest, so a change here changes the id as well.
QJsonObject command()
{
    return {{"category", "navigation"},
            {"command", QJsonObject{{"canonicalActionKey", "tovra:open-feature"},
                                    {"args", QJsonObject{{"targetId", entryId}}}}}};
}

// The IPO page's subscription list entry as the page answers it.
struct EntryPage {
    // A successful apply raises this from 2 to 3, which is the sequence `entryTarget` plans for by
    // default. A plan that names 4 therefore does not fit this page.
    int sequence = 2;
    bool open = false;
    // Travels in a circle: the page reports it, the operator posts it in its snapshot, and the
    // scripted plan returns it as `beforeHash`. It stays the same through an apply.
    QString stateHash = QString(64, QLatin1Char('6'));
    QJsonValue errorCode = QJsonValue::Null;
    // What the page does when the planned action is performed.
    QJsonValue errorAfterApply = QJsonValue::Null;
    bool moves = false;  // the page changes between the snapshot and the apply
    // When false, the apply is still answered with `acted` true but nothing on the page changes,
    // so the operator goes on polling for a confirmation that never comes.
    bool opens = true;
    // Counts the observations. The first is the snapshot and the second the check before the
    // apply, so a count of 3 or more tells a test that polling has begun.
    int reads = 0;

    QJsonObject observation()
    {
        ++reads;
        // The change comes on the second read, after the plan was sealed over the first hash. The
        // plan's `beforeHash` still holds sixes while the page now answers sevens, and the apply
        // must not happen.
        if (moves && reads == 2)
            stateHash = QString(64, QLatin1Char('7'));
        return {{"schemaVersion", "tovra.native-ipo-alternate-entry/v1"},
                {"accountId", "acc-1"},
                {"connected", true},
                {"ready", true},
                {"stateHash", stateHash},
                {"busy", false},
                {"open", open},
                {"loaded", open},
                {"sequence", sequence},
                {"nativeErrorCode", errorCode},
                {"candidate", QJsonObject{{"requestedTargetId", entryId}, {"id", entryId}, {"available", true}}}};
    }
    // Plays the window's side of the native callback. Reads and applies share this one state, so a
    // read after the apply shows what the apply did.
    QJsonObject answer(const QString& operation)
    {
        if (operation == QLatin1String("read_ipo_native"))
            return observation();
        if (operation == QLatin1String("apply_ipo_native")) {
            if (opens) {
                open = true;
                ++sequence;
            }
            // Set whether or not the page opened. Because it appears after the apply, it reaches
            // the operator through the polling reads and cannot disturb the snapshot.
            errorCode = errorAfterApply;
            return {{"acted", true}};
        }
        return {};
    }
};

// The part of the plan that says what the page should look like afterwards. `failureCodes` names
// the page errors the plan accepts as a known outcome; an error outside the list leaves the
// outcome unknown.
QJsonObject entryTarget(const QString& stateHash, int sequence = 3)
{
    return {{"kind", "native-data-control"},    {"action", "tovra:open-feature"},
            {"accountId", "acc-1"},            {"beforeHash", stateHash},
            {"feature", "ipo-alternate"},       {"entryId", entryId},
            {"sequence", sequence},             {"noop", false},
            {"failureCodes", QJsonArray{"NATIVE_IPO_ALTERNATE_READ_FAILED"}}};
}

// The native UI operation against a scripted run: the protocol checks, the execute and
// authorize phases, the plan check, the owner check, the apply and the confirmation loop, each
// failure injected on its own.
class OperatorNativeTest : public QObject {
    Q_OBJECT

    OperatorFixture f;
    // These three are rebuilt by `init` and may be altered by a test until `open` runs. The call
    // id depends on the cursor in `nativeUI`, so changing one without the other makes a call the
    // operator refuses.
    EntryPage page;
    QJsonObject call;
    QJsonObject nativeUI;
    // Routes that name the run: set once the run exists.
    QList<std::function<void()>> later;

    // Reads `call` and `nativeUI` at the moment it is called, so injected changes show up in every
    // later record. The run itself stays WAITING_TOOL; `state` is the status of the call alone.
    QJsonObject run(const char* state) const
    {
        QJsonObject record = f.record("WAITING_TOOL", {f.with(call, "status", state)});
        record.insert("nativeUI", nativeUI);
        return record;
    }
    // The expiry is worked out from the test's clock when the grant is built. The default of 30000
    // ms lies beyond the 12000 ms confirmation time and before the 60000 ms deadline, so it does
    // not shorten the loop by itself.
    QJsonObject grant(const QString& token = OperatorFixture::token, qint64 expiresIn = 30000) const
    {
        return {{"run", run("CLAIMED")},
                {"claim", QJsonObject{{"token", token},
                                      {"expiresAt", QDateTime::fromMSecsSinceEpoch(f.clock + expiresIn, Qt::UTC)
                                                        .toString(Qt::ISODateWithMs)}}}};
    }
    // The service's side: execute grants, authorize seals a plan with `target` for the input
    // it received, and the result is recorded with the digest of what was posted.
    void script(std::function<QJsonObject(const QString& stateHash)> target, const char* commitState = "COMMITTING")
    {
        // Deferred because the tool paths contain the run's id, which is unknown until the
        // submission. Steps run in the order they were added, so a test that wants another execute
        // reply has to append it after calling `script`.
        later.append([this, target, commitState] { route(target, commitState); });
    }
    void route(std::function<QJsonObject(const QString& stateHash)> target, const char* commitState)
    {
        const QString id = call.value("id").toString();
        f.on(f.tool(id, "execute"), f.json(200, grant()));
        // Answered by a function, not a set reply, because the plan must cover the exact input
        // posted, with the claim token, the instance id and the snapshot in it.
        f.fx.own->serve("POST", f.tool(id, "authorize"), [this, target, commitState](const LoopbackServer::Request& request) {
            const QJsonObject input = f.bodyOf(request);
            const QJsonObject snapshot = input.value("snapshot").toObject();
            const QJsonObject plan = sealedPlan(input, command(), target(snapshot.value("stateHash").toString()));
            // The commit is marked authorized in every case; the status of the call in the run
            // decides as well. With "CLAIMED" in place of "COMMITTING" the operation has to end as
            // NATIVE_UI_MATERIALIZATION_UNCONFIRMED.
            return f.json(200, {{"commit", QJsonObject{{"authorized", true}, {"materialization", plan}}},
                                {"run", run(commitState)}});
        });
        f.fx.own->serve("POST", f.tool(id, "result"), [this](const LoopbackServer::Request& request) {
            const QJsonObject body = f.bodyOf(request);
            // The digest covers the result, and the error only when one was posted. The claim
            // token stays out, and a null `error` must not be added, because an extra member would
            // give a different digest.
            QJsonObject posted{{"result", body.value("result")}};
            if (body.contains("error"))
                posted.insert("error", body.value("error"));
            QJsonObject recorded = f.with(call, "status", "COMPLETED");
            recorded.insert("receipt", QJsonObject{{"resultHash", TovraNative::digest(posted)}});
            return f.json(200, {{"run", f.record("SUCCEEDED", {recorded})}});
        });
    }
    // The order matters. The submission is answered with a RUNNING run without calls, so nothing
    // native starts before the routes exist; the steps in `later` then use the new run's id, and
    // the last line delivers the proposed call.
    void open()
    {
        f.submit("打开 A 股申购日历", {{"status", "RUNNING"}});
        QVERIFY(f.idle());
        for (const auto& step : std::as_const(later))
            step();
        f.op->receive(TovraResult{200, {}, run("PROPOSED")});
    }
    // Gives the body of the latest result post. An empty object means that nothing was posted,
    // which the tests use both to wait for a report and to prove there was none.
    QJsonObject posted() const
    {
        const QList<LoopbackServer::Request> posts = f.requestsTo(f.tool(call.value("id").toString(), "result"));
        return posts.isEmpty() ? QJsonObject() : f.bodyOf(posts.last());
    }
    // Waits for the post first and for the operator to finish with the reply second, so that the
    // status and timers checked afterwards are settled ones. A failed wait prints how far the
    // operation got.
    bool reported()
    {
        const bool done = TOVRA_WAIT_FOR([&] { return !posted().isEmpty(); }) && f.idle();
        if (!done)
            qWarning() << "status:" << f.op->status << "reads:" << page.reads;
        return done;
    }
    // Counts the timers that are direct children of the operator, which is where the confirmation
    // loop's timer lives. Tests take the count before `open` and expect the same number once the
    // loop has ended.
    int timers() const { return int(f.op->findChildren<QTimer*>(Qt::FindDirectChildrenOnly).size()); }

private slots:
    void init()
    {
        QVERIFY(f.start());
        page = EntryPage{};
        later.clear();
        // Has to follow `start`, which clears the window callback. It reads `page` at each call,
        // so a test can change the page's behaviour while the operation runs.
        f.window = [this](const QString& operation, const QJsonObject&, bool) { return page.answer(operation); };
        TovraChatSession session = f.session();
        // The receiver's pin and keys come from the same functions the native code uses, so the
        // operator finds its own controls registered. `start` bound a session without them, hence
        // the second bind.
        session.capabilities = {{"nativeUI", QJsonObject{{"available", true}, {"wireVersion", "original-v1"},
                                                         {"desktopReceiver", QJsonObject{
                                                             {"sourceSha256", TovraNative::sourcePin()},
                                                             {"operationKeys", QJsonArray::fromStringList(TovraNative::keys())}}}}}};
        f.op->bind(session);
        // Confirms that the operator accepted the capabilities. Without this, the tests that
        // expect a refusal could pass merely because native operations were off.
        QCOMPARE(f.op->session.capabilities.value("desktopOriginalEnabled"), QJsonValue(true));
        nativeUI = {{"schemaVersion", "tovra.native-ui-original/v1"}, {"wireVersion", "original-v1"}, {"cursor", 2},
                    {"deadline", double(f.clock + 60000)}, {"planHash", planHash}};
        // Cursor 2 here matches the cursor in `nativeUI`; the operator works the id out again from
        // both parts and compares.
        call = f.call(runRecords::nativeCallId(2, command()), "native_ui_operation", command());
    }
    // Ends the operator and its timers after each test, while the API client it was given still
    // exists.
    void cleanup() { f.op.reset(); }

    void confirmedOperationIsReportedOnce()
    {
        script([](const QString& hash) { return entryTarget(hash); });
        const int before = timers();
        open();
        QVERIFY(reported());
        const QJsonObject result = posted().value("result").toObject();
        QCOMPARE(result.value("ok"), QJsonValue(true));
        QCOMPARE(result.value("viewApplied"), QJsonValue(true));
        QVERIFY(!posted().contains("error"));
        QCOMPARE(posted().value("claimToken"), QJsonValue(OperatorFixture::token));
        QVERIFY(page.open);
        // The run ends with the receipt recorded; the loop's timer is gone.
        QTRY_COMPARE(f.op->status, QStringLiteral("已完成"));
        // Retried because the timer may go only after control returns to the event loop.
        QTRY_COMPARE(timers(), before);
        // Leaves time for a second post to arrive, so that the count of 1 below means something.
        f.settle();
        QCOMPARE(f.posts(f.tool(call.value("id").toString(), "result")), 1);
        // The authorize input is exactly the four members the plan covers.
        const QJsonObject input = f.bodyOf(f.requestsTo(f.tool(call.value("id").toString(), "authorize")).first());
        // `keys()` returns the names in sorted order, so this list is alphabetical whatever order
        // they were posted in.
        QCOMPARE(input.keys(), (QStringList{"claimToken", "instanceId", "snapshot", "sourceSha256"}));
        QCOMPARE(input.value("instanceId"), QJsonValue(f.op->instanceId));
    }

    void failures_data()
    {
        QTest::addColumn<QString>("inject");
        QTest::addColumn<QString>("code");
        QTest::addColumn<bool>("viewApplied");
        QTest::newRow("commit state") << "commit" << "NATIVE_UI_MATERIALIZATION_UNCONFIRMED" << false;
        QTest::newRow("changed plan") << "plan" << "NATIVE_UI_MATERIALIZATION_CHANGED" << false;
        QTest::newRow("other account") << "account" << "NATIVE_UI_CLIENT_OWNER_CHANGED" << false;
        QTest::newRow("changed observation") << "moves" << "NATIVE_UI_NATIVE_STATE_CHANGED" << false;
        QTest::newRow("page does not act") << "inert" << "NATIVE_UI_NATIVE_APPLICATION_UNCONFIRMED" << false;
        QTest::newRow("target unavailable") << "unprepared" << "NATIVE_UI_NATIVE_TARGET_UNAVAILABLE" << false;
        // The one row with `viewApplied` true: the page opened and its error is one the plan
        // lists. In the next row the page opens too, but an error outside the list makes the
        // outcome unknown and the view is not claimed as applied.
        QTest::newRow("listed page code") << "listed" << "NATIVE_IPO_ALTERNATE_READ_FAILED" << true;
        QTest::newRow("unlisted page code") << "unlisted" << "NATIVE_UI_NATIVE_OUTCOME_UNKNOWN" << false;
        QTest::newRow("never confirms") << "still" << "NATIVE_UI_NATIVE_OUTCOME_UNKNOWN" << false;
    }
    void failures()
    {
        QFETCH(QString, inject);
        QFETCH(QString, code);
        QFETCH(bool, viewApplied);
        // The plan's sequence of 4 disagrees with the page, which starts at 2 and would reach 3.
        script([inject](const QString& hash) { return entryTarget(hash, inject == "plan" ? 4 : 3); },
               inject == "commit" ? "CLAIMED" : "COMMITTING");
        if (inject == "account")
            f.fx.own->on("GET", "/api/me", f.json(200, {{"accountId", "acc-2"}}));
        page.moves = inject == "moves";
        // Differs from "still" in the answer: here the page says at once that it did not act, so
        // the failure is reported without waiting out the loop.
        if (inject == "inert")
            f.window = [this](const QString& operation, const QJsonObject&, bool) {
                return operation == "apply_ipo_native" ? QJsonObject{{"acted", false}} : page.answer(operation);
            };
        // Calls `done` with false straight away, before the operator's call to it has returned.
        // The hook belongs to this operator and goes with it in `cleanup`.
        if (inject == "unprepared")
            f.op->prepareNativeTarget = [](QJsonObject, QString, std::function<void(bool)> done) { done(false); };
        if (inject == "listed")
            page.errorAfterApply = "NATIVE_IPO_ALTERNATE_READ_FAILED";
        if (inject == "unlisted")
            page.errorAfterApply = "NATIVE_IPO_CALENDAR_READ_FAILED";
        // "still" keeps the page closed, while "unlisted" lets it open and relies on the error
        // alone to withhold the confirmation.
        if (inject == "still" || inject == "unlisted")
            page.opens = inject == "unlisted";
        const int before = timers();
        open();
        if (inject == "still" || inject == "unlisted") {
            // Polled every tick until 12000 ms after the apply on the operation's clock.
            QVERIFY(TOVRA_WAIT_FOR([&] { return page.reads >= 5; }));
            QVERIFY(posted().isEmpty());
            // The clock stood still since the apply, so this is 1 ms short of the limit and the
            // loop must go on. The step to 12000 below ends it; the claim at 30000 and the
            // deadline at 60000 are still far off.
            f.clock += 11999;
            // Polling runs on real time although its limit is read from the test's clock, so the
            // ticks need a moment to see the new value.
            QTest::qWait(100);
            QVERIFY(posted().isEmpty());
            f.clock += 1;
        }
        QVERIFY(reported());
        QCOMPARE(posted().value("error"), QJsonValue(code));
        QCOMPARE(posted().value("result").toObject().value("viewApplied"), QJsonValue(viewApplied));
        QTRY_COMPARE(timers(), before);
        f.settle();
        QCOMPARE(f.posts(f.tool(call.value("id").toString(), "result")), 1);
    }

    void refusedBeforeTheClaim_data()
    {
        QTest::addColumn<QString>("inject");
        QTest::addColumn<QString>("status");
        QTest::newRow("call id of other arguments") << "id" << "无法核对原生操作协议及已登记的 Qt 控件。";
        QTest::newRow("other wire version") << "wire" << "无法核对原生操作协议及已登记的 Qt 控件。";
        QTest::newRow("deadline reached") << "deadline" << "原生操作授权已到期。";
        QTest::newRow("nil claim token") << "nil" << "原生授权未核对；不会重新执行。";
        QTest::newRow("recovery only") << "recovery" << "原生授权未核对；不会重新执行。";
    }
    void refusedBeforeTheClaim()
    {
        QFETCH(QString, inject);
        QFETCH(QString, status);
        // The id is made for cursor 3 while the run still says 2, so it no longer matches. It is
        // changed before `id` is read below, which keeps the routes on the altered id.
        if (inject == "id")
            call.insert("id", runRecords::nativeCallId(3, command()));
        if (inject == "wire")
            nativeUI.insert("wireVersion", "original-v2");
        // A deadline equal to the present moment already counts as reached.
        if (inject == "deadline")
            nativeUI.insert("deadline", double(f.clock));
        script([](const QString& hash) { return entryTarget(hash); });
        const QString id = call.value("id").toString();
        // Appended after `script`, so these replies take the place of the ordinary grant. Both
        // rows do reach the service's execute; it is the claim that comes back which the operator
        // turns down.
        later.append([this, inject, id] {
            if (inject == "nil")
                f.on(f.tool(id, "execute"), f.json(200, grant("00000000-0000-0000-0000-000000000000")));
            if (inject == "recovery")
                f.on(f.tool(id, "execute"), f.json(200, f.with(grant(), "recoveryOnly", true)));
        });
        open();
        QVERIFY(TOVRA_WAIT_FOR([&] { return f.op->status == status; }));
        f.settle();
        QVERIFY(posted().isEmpty());
        QCOMPARE(f.posts(f.tool(id, "authorize")), 0);
        QVERIFY(!page.open);
        // Never executed again, whatever the run shows next.
        f.op->receive(TovraResult{200, {}, run("PROPOSED")});
        if (inject == "nil" || inject == "recovery")
            QCOMPARE(f.op->status, QStringLiteral("授权或回执状态未确认，可核对原任务。"));
        QVERIFY(f.posts(f.tool(id, "execute")) <= 1);
    }

    void claimExpiryShortensTheLoop()
    {
        script([](const QString& hash) { return entryTarget(hash); });
        // The claim ends 5000 ms after the grant, before the usual 12000 ms. Moving the clock by
        // 5000 is enough to end the loop, which it would not be if the claim's expiry were
        // ignored.
        later.append([this] {
            f.on(f.tool(call.value("id").toString(), "execute"), f.json(200, grant(OperatorFixture::token, 5000)));
        });
        page.opens = false;
        open();
        QVERIFY(TOVRA_WAIT_FOR([&] { return page.reads >= 3; }));
        f.clock += 5000;
        QVERIFY(reported());
        QCOMPARE(posted().value("error"), QJsonValue("NATIVE_UI_NATIVE_OUTCOME_UNKNOWN"));
    }

    // A sign-out asked for while the operation is on its way, through the client's own
    // sign-out, which cuts off the reply on its way: what comes back meanwhile authorises,
    // performs and posts nothing, and a confirmed sign-out (200, 401) lets the run go. After a
    // failed one the user's check reads the run: the owner check, a read, is asked again and the
    // operation goes on; a cut-off execute or authorisation (the service may have done it) ends
    // as unconfirmed, and no receipt names a cause that did not happen.
    void signingOutHoldsTheOperation_data()
    {
        QTest::addColumn<QString>("phase");
        QTest::addColumn<int>("answer");
        QTest::addColumn<bool>("answeredFirst");
        // The call status that the user's check finds when it reads the run after a failed
        // sign-out. It is empty where the test scripts no such read.
        QTest::addColumn<QString>("shown");
        QTest::newRow("at the execute claim") << "execute" << 500 << false << "CLAIMED";
        QTest::newRow("at the authorisation") << "authorize" << 500 << false << "COMMITTING";
        QTest::newRow("at the owner check") << "me" << 500 << false << "COMMITTING";
        QTest::newRow("at the owner check, sign-out answered first") << "me" << 500 << true << "";
        QTest::newRow("at the execute claim, signed out") << "execute" << 200 << false << "";
        QTest::newRow("at the authorisation, signed out (401)") << "authorize" << 401 << false << "";
        QTest::newRow("at the owner check, signed out") << "me" << 200 << false << "";
    }
    void signingOutHoldsTheOperation()
    {
        QFETCH(QString, phase);
        QFETCH(int, answer);
        QFETCH(bool, answeredFirst);
        QFETCH(QString, shown);
        script([](const QString& hash) { return entryTarget(hash); });
        const QString id = call.value("id").toString();
        // A queued reply is used once, ahead of the standing one. The first request of the phase
        // is therefore held and cut off, and a repeated one gets the ordinary answer.
        later.append([this, phase, id] {
            if (phase == QLatin1String("execute"))
                f.queue(f.tool(id, "execute"), f.held(f.json(200, grant())));
            if (phase == QLatin1String("me"))
                f.fx.own->queue("GET", "/api/me", f.held(f.json(200, {{"accountId", f.account}})));
            if (phase == QLatin1String("authorize"))
                f.queue(f.tool(id, "authorize"), f.held(f.json(200, {})));
        });
        open();
        // One held reply proves that the operation has reached the phase under test.
        // `signOutAcross` counts on it, since it waits for two: this one and the sign-out.
        QVERIFY(TOVRA_WAIT_FOR([&] { return f.fx.own->heldCount() == 1; }));
        QVERIFY(f.signOutAcross(answer, answeredFirst));
        QVERIFY(!page.open);
        QVERIFY(posted().isEmpty());

        // After a confirmed sign-out the run is forgotten, so even an explicit check has nothing
        // to ask and the number of requests stays the same.
        if (answer != 500) {
            QVERIFY(f.op->runId.isEmpty());
            const qsizetype sent = f.fx.own->requests().size();
            f.op->check();
            f.settle();
            QCOMPARE(f.fx.own->requests().size(), sent);
            QVERIFY(!page.open);
            QVERIFY(posted().isEmpty());
            return;
        }
        // When the sign-out was answered first, the operator is already active again as the
        // cut-off reply comes back, and it has to carry on without a check from the user.
        if (!answeredFirst) {
            f.fx.own->on("GET", f.runs + f.openRun, f.json(200, {{"run", run(shown.toLatin1().constData())}}));
            f.op->check();
        }
        if (phase == QLatin1String("execute")) {
            // Never executed twice; what the service did with it is for it to say.
            const QString unconfirmed = QStringLiteral("原生授权未核对；不会重新执行。");
            QVERIFY(TOVRA_WAIT_FOR([&] { return f.op->status == unconfirmed; }));
            f.settle();
            QVERIFY(!page.open);
            QVERIFY(posted().isEmpty());
            QCOMPARE(f.posts(f.tool(id, "execute")), 1);
            QCOMPARE(f.posts(f.tool(id, "authorize")), 0);
            return;
        }
        QVERIFY(reported());
        QCOMPARE(f.posts(f.tool(id, "execute")), 1);
        QCOMPARE(f.posts(f.tool(id, "authorize")), 1);
        if (phase == QLatin1String("authorize")) {
            // The service may have sealed the plan, so the authorisation is not sent again. The
            // operator reports the doubt and leaves the page alone.
            QCOMPARE(posted().value("error"), QJsonValue("NATIVE_UI_MATERIALIZATION_UNCONFIRMED"));
            QCOMPARE(posted().value("result").toObject().value("viewApplied"), QJsonValue(false));
            QVERIFY(!page.open);
            return;
        }
        QVERIFY2(!posted().contains("error"), qPrintable(posted().value("error").toString()));
        QCOMPARE(posted().value("result").toObject().value("ok"), QJsonValue(true));
        // The owner check that was cut off and its repeat. Asking twice is harmless because it
        // only reads, unlike the execute and the authorisation, which are counted once above.
        QCOMPARE(f.fx.own->count("GET", "/api/me"), 2);
        QVERIFY(page.open);
        QTRY_COMPARE(f.op->status, QStringLiteral("已完成"));
    }

    void anotherAccountEndsTheLoopSilently()
    {
        script([](const QString& hash) { return entryTarget(hash); });
        // Keeps the loop polling, so that the change of account meets it halfway. The old
        // account's operation must then end without a receipt, as the operator is bound to someone
        // else.
        page.opens = false;
        const int before = timers();
        open();
        QVERIFY(TOVRA_WAIT_FOR([&] { return page.reads >= 3; }));
        f.op->bind(f.session("acc-2"));
        QTRY_COMPARE(timers(), before);
        f.settle();
        QVERIFY(posted().isEmpty());
    }
};

}  // namespace

// The class is declared in this source file with Q_OBJECT, so its moc output has to be included
// after it.
TOVRA_TEST(OperatorNativeTest)
#include "operator_native_test.moc"
