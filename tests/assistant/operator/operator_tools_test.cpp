/*
 * Follows a proposed tool call through account check, claim, preview, authorisation, perform and
 * result post, and breaks that chain at different points to see what the operator still sends. The
 * open helper starts the run and script answers the claim and result posts; tests that use script
 * first wait until the run has an id. The window callback takes the place of the application
 * window, and its readOnly flag tells a preview from a perform. The claimed set and the stored
 * receipts are the state that keeps a call from being claimed or carried out twice, so many tests
 * count requests instead of looking only at the status.
 */
#include "support/test_registry.h"

#include "assistant/operator/operator_records.h"
#include "native/receiver_capability.h"
#include "operator_fixture.h"

// Claims, the tool table and result receipts against a scripted run: each test opens a run
// whose first reply proposes calls, and the service answers the phases as the test says.
class OperatorToolsTest : public QObject {
    Q_OBJECT

    OperatorFixture f;
    using Reply = OperatorFixture::Reply;

    // Opens a run that proposes `calls`; the result post answers the run with every call
    // recorded, unless a test scripts otherwise.
    void open(const QJsonArray& calls, const QString& message = QStringLiteral("hello"))
    {
        f.submit(message, {{"status", "WAITING_TOOL"}, {"toolCalls", calls}});
    }
    // Grants the claim of `call` and records its result as `recorded` when posted.
    void script(const QJsonObject& call, const QString& recorded = QStringLiteral("COMPLETED"))
    {
        const QString id = call.value("id").toString();
        f.on(f.tool(id, "claim"), f.json(200, f.grant(call)));
        // SUCCEEDED closes the run as soon as the result is in. A test that needs the run to stay
        // open replaces this reply after calling script.
        f.on(f.tool(id, "result"),
             f.json(200, {{"run", f.record("SUCCEEDED", {f.with(call, "status", recorded)})}}));
    }
    QJsonObject postedResult(const QString& id) const
    {
        const QList<LoopbackServer::Request> posts = f.requestsTo(f.tool(id, "result"));
        // Takes the newest post, so after a repeat it shows the repeated body. With no post it
        // gives an empty object, which has no "error" either; wait for the result before checking
        // that no error was sent.
        return posts.isEmpty() ? QJsonObject() : f.bodyOf(posts.last());
    }
    // A chart control whose step is held at `phase`: "me" (the account check before the
    // claim), "claim" or "authorize"; `performed` counts the window's performs of it. Empty
    // when the run did not get there.
    QJsonObject heldAt(const QString& phase, int& performed)
    {
        const QJsonObject call = f.call("c1", "perform_control", QJsonObject{{"controlId", "q:range:1y"}});
        // The callback keeps a reference to the caller's counter, so that counter must live as
        // long as the window can be called. Previews return before the increment and are not
        // counted.
        f.window = [&performed](const QString&, const QJsonObject&, bool readOnly) -> QJsonObject {
            if (readOnly)
                return {{"targetId", "q:range:1y"}};
            ++performed;
            return {{"acted", true}, {"id", "q:range:1y"}};
        };
        open({call});
        if (!TOVRA_SHARED_STEP("the run's start", [&] { return !f.op->runId.isEmpty(); }))
            return {};
        script(call);
        const QJsonObject commit{{"commit", QJsonObject{{"authorized", true}, {"callId", "c1"}, {"name", "perform_control"}}}};
        f.on(f.tool("c1", "authorize"), f.json(200, commit));
        // The held reply is queued for one request only. A later request for the same path gets
        // the standing reply, which lets a test hold the first attempt and have a repeat answered
        // at once.
        if (phase == QLatin1String("me"))
            f.fx.own->queue("GET", "/api/me", f.held(f.json(200, {{"accountId", f.account}})));
        else
            f.queue(f.tool("c1", phase), f.held(f.json(200, phase == QLatin1String("claim") ? f.grant(call) : commit)));
        // One held reply means the request has reached the service and the operator is now waiting
        // for it. If that never happens the caller gets an empty object and has to stop there.
        return TOVRA_WAIT_FOR([&] { return f.fx.own->heldCount() == 1; }) ? call : QJsonObject();
    }
    bool waitForResult(const QString& id)
    {
        // The arrival of the post is not enough: its reply still has to be handled before the
        // status and the receipts can be compared, hence the wait for idle after it.
        return TOVRA_WAIT_FOR([&] { return f.posts(f.tool(id, "result")) > 0; }) && f.idle();
    }

private slots:
    void init() { QVERIFY(f.start()); }
    void cleanup() { f.op.reset(); }

    void onlyTheFirstClientCallIsClaimedOnce()
    {
        const QJsonObject server = f.call("s1", "quant_operation");
        // This call has a tool name the client can run, but a server executor. It shows that the
        // executor decides who takes the call, not the name alone.
        const QJsonObject domain = f.with(f.call("s2", "read_navigation"), "executor", "SERVER_DOMAIN");
        const QJsonObject first = f.call("c1", "read_navigation");
        const QJsonObject second = f.call("c2", "read_controls");
        f.window = [](const QString& operation, const QJsonObject&, bool) {
            // The window echoes the operation's name, so the posted result shows which tool
            // produced it.
            return QJsonObject{{"schemaVersion", operation}};
        };
        f.fx.own->serve("POST", "/chat-workspace/api/assistant/runs", [&](const LoopbackServer::Request& request) {
            return f.json(201, {{"id", f.bodyOf(request).value("clientRequestId")}, {"status", "WAITING_TOOL"},
                                {"toolCalls", QJsonArray{server, domain, first, second}}});
        });
        f.op->submit("hello", {}, {});
        // This test submits on the operator directly instead of through open, so it sets the
        // fixture's open run itself before it scripts paths and records.
        f.openRun = f.op->runId;
        f.on(f.tool("c1", "claim"), f.json(200, f.grant(first)));
        // The result reply still lists c1 as proposed (a reordered, stale record): it is never
        // claimed again, and the run halts.
        f.on(f.tool("c1", "result"), f.json(200, {{"run", f.record("WAITING_TOOL", {f.with(first, "status", "COMPLETED"),
                                                                                     second})}}));
        QVERIFY(waitForResult("c1"));
        QCOMPARE(postedResult("c1").value("claimToken"), QJsonValue(f.token));
        QCOMPARE(postedResult("c1").value("result"), QJsonValue(QJsonObject{{"schemaVersion", "read_navigation"}}));
        // The second call is claimed only after the first one's result came back.
        QTRY_COMPARE(f.posts(f.tool("c2", "claim")), 1);
        QCOMPARE(f.posts(f.tool("s1", "claim")), 0);
        QCOMPARE(f.posts(f.tool("s2", "claim")), 0);
        QCOMPARE(f.asked.first().first, QStringLiteral("read_navigation"));
        // A read tool asks the window in read-only mode, so it needs no authorisation step.
        QVERIFY(f.askedReadOnly.first());

        // A poll that shows an already claimed call as proposed halts and sends nothing.
        QVERIFY(f.idle());
        // Counted only after everything is idle, so a higher number later could come only from the
        // record handed to receive.
        const int before = f.fx.own->requests().size();
        f.op->receive(TovraResult{200, {}, f.record("WAITING_TOOL", {first})});
        QCOMPARE(f.op->status, QStringLiteral("授权或回执状态未确认，可核对原任务。"));
        f.settle();
        QCOMPARE(f.fx.own->requests().size(), before);
    }

    void refusedClaims_data()
    {
        QTest::addColumn<QJsonObject>("me");
        QTest::addColumn<QString>("change");
        QTest::addColumn<QString>("status");
        const QString mismatch = QStringLiteral("助手授权与原操作不符，未执行。");
        // The first two rows leave the change empty: the claim would be granted correctly, so only
        // the account answer can be the cause. The number 1 is not turned into text; the account
        // id has to be a string that matches.
        QTest::newRow("account missing") << QJsonObject{} << "" << "登录已变化，本次未执行。";
        QTest::newRow("account a number") << QJsonObject{{"accountId", 1}} << "" << "登录已变化，本次未执行。";
        QTest::newRow("other arguments") << QJsonObject{{"accountId", "acc-1"}} << "arguments" << mismatch;
        QTest::newRow("not claimed") << QJsonObject{{"accountId", "acc-1"}} << "status" << mismatch;
        QTest::newRow("nil token") << QJsonObject{{"accountId", "acc-1"}} << "nil" << mismatch;
        QTest::newRow("expired now") << QJsonObject{{"accountId", "acc-1"}} << "expiry" << mismatch;
        QTest::newRow("expiry missing") << QJsonObject{{"accountId", "acc-1"}} << "no-expiry" << mismatch;
        QTest::newRow("other run") << QJsonObject{{"accountId", "acc-1"}} << "run" << mismatch;
    }
    void refusedClaims()
    {
        QFETCH(QJsonObject, me);
        QFETCH(QString, change);
        QFETCH(QString, status);
        f.fx.own->on("GET", "/api/me", f.json(200, me));
        const QJsonObject call = f.call("c1", "read_navigation", QJsonObject{{"k", 1}});
        open({call});
        QVERIFY(TOVRA_SHARED_STEP("the run's start", [&] { return !f.op->runId.isEmpty(); }));
        // Each row starts from a correct grant and spoils one part of it, so a refusal has a
        // single cause. In the "arguments" row the call was proposed with k = 1 and comes back
        // claimed with k = 2.
        QJsonObject grant = f.grant(call);
        QJsonObject run = grant.value("run").toObject();
        QJsonObject claim = grant.value("claim").toObject();
        if (change == "arguments")
            run.insert("toolCalls", QJsonArray{f.with(f.with(call, "status", "CLAIMED"), "arguments", QJsonObject{{"k", 2}})});
        // Puts the call back as it was proposed, so the grant carries a claim while the run does
        // not show the call as CLAIMED.
        if (change == "status")
            run.insert("toolCalls", QJsonArray{call});
        if (change == "run")
            run.insert("id", "5a000000-0000-4000-8000-000000000005");
        if (change == "nil")
            claim.insert("token", "00000000-0000-0000-0000-000000000000");
        // The expiry equals the fixture's clock to the millisecond. No time is left at that point,
        // so the limit itself already counts as expired.
        if (change == "expiry")
            claim.insert("expiresAt", QDateTime::fromMSecsSinceEpoch(f.clock, Qt::UTC).toString(Qt::ISODateWithMs));
        if (change == "no-expiry")
            claim.remove("expiresAt");
        f.on(f.tool("c1", "claim"), f.json(200, {{"run", run}, {"claim", claim}}));
        QVERIFY(TOVRA_WAIT_FOR([&] { return f.op->status == status; }));
        f.settle();
        // The window was not even asked for a preview, so a bad grant stops the call before any
        // tool code runs.
        QVERIFY(f.asked.isEmpty());
        QCOMPARE(f.posts(f.tool("c1", "result")), 0);
        // The call stays marked after the refusal, in the two account rows as well, where no grant
        // was used. A later record that still proposes it therefore cannot lead to a second claim.
        QVERIFY(f.op->claimed.contains("c1"));
    }

    void badCallsAreRefusedWithoutRequests()
    {
        // Arguments that are no object: nothing is sent, nothing claimed.
        open({f.call("c1", "read_navigation", QJsonArray{1})});
        QVERIFY(TOVRA_WAIT_FOR([&] { return f.op->status == QStringLiteral("操作参数无效。"); }));
        QCOMPARE(f.posts(f.tool("c1", "claim")), 0);
        // The arguments are checked before the call is marked, unlike in the refused claims above,
        // where the mark is already set when the answer comes.
        QVERIFY(!f.op->claimed.contains("c1"));
    }

    void toolTable_data()
    {
        QTest::addColumn<QString>("name");
        QTest::addColumn<QString>("error");
        // Tool names are matched exactly, letter case included, so "Read_Navigation" is as unknown
        // as "format_disk".
        QTest::newRow("unknown tool") << "format_disk" << "TOOL_UNSUPPORTED";
        QTest::newRow("letter case") << "Read_Navigation" << "TOOL_UNSUPPORTED";
        // These runs use the default message "hello", which asks for neither a memory nor a new
        // chat. The refusal depends on the user's own words, not on the arguments the assistant
        // chose.
        QTest::newRow("memory without asking") << "remember_memory" << "EXPLICIT_MEMORY_REQUEST_REQUIRED";
        QTest::newRow("new chat without asking") << "new_chat" << "EXPLICIT_NEW_CHAT_REQUEST_REQUIRED";
        QTest::newRow("window refuses a read") << "read_controls" << "CHART_NOT_MOUNTED";
    }
    void toolTable()
    {
        QFETCH(QString, name);
        QFETCH(QString, error);
        f.window = [](const QString&, const QJsonObject&, bool) {
            return QJsonObject{{"error", "CHART_NOT_MOUNTED"}};
        };
        const QJsonObject call = f.call("c1", name);
        open({call});
        QVERIFY(TOVRA_SHARED_STEP("the run's start", [&] { return !f.op->runId.isEmpty(); }));
        script(call);
        QVERIFY(waitForResult("c1"));
        // A tool that cannot run still ends in a posted result with an error code. The service can
        // then settle the call and finish the run, which is why the last check expects the
        // completed status.
        QCOMPARE(postedResult("c1").value("error"), QJsonValue(error));
        QCOMPARE(f.posts("/chat-workspace/api/assistant/memories"), 0);
        QCOMPARE(f.posts(f.tool("c1", "authorize")), 0);
        QCOMPARE(f.op->status, QStringLiteral("已完成"));
    }

    void unknownSecurityIsSearchedOnce()
    {
        const QJsonObject call = f.call("c1", "open_asset", QJsonObject{{"query", "Zeta Labs"}});
        int ingested = 0;
        f.window = [&](const QString& operation, const QJsonObject&, bool) -> QJsonObject {
            // The increment comes before the comparison, so the very first call answers ok (0
            // becomes 1) and the counter also tells how often search results were taken in.
            if (operation == "ingest_search")
                return {{"ok", ++ingested > 0}};
            if (operation == "resolve_asset")
                return {{"error", "INSTRUMENT_NOT_RESOLVED"}};
            // The security stays unknown even after the search results were taken in. Without a
            // limit of one search, the operator would search and retry without end.
            return {{"error", "INSTRUMENT_NOT_RESOLVED"}};
        };
        // The search succeeds but finds nothing, so the case differs from a failed request: the
        // call goes on to the tool and is refused there.
        f.fx.own->on("GET", "/api/terminal/search", f.json(200, {{"items", QJsonArray{}}}));
        open({call});
        QVERIFY(TOVRA_SHARED_STEP("the run's start", [&] { return !f.op->runId.isEmpty(); }));
        script(call);
        QVERIFY(waitForResult("c1"));
        QCOMPARE(ingested, 1);
        int searches = 0;
        for (const LoopbackServer::Request& request : f.fx.own->requests())
            searches += request.path.contains("search") ? 1 : 0;
        QCOMPARE(searches, 1);
        // The second run of the call went straight to the tool, whose preview refused.
        QCOMPARE(postedResult("c1").value("error"), QJsonValue("INSTRUMENT_NOT_RESOLVED"));
        QCOMPARE(f.posts(f.tool("c1", "authorize")), 0);
    }

    void interfaceActionIsAuthorisedThenPerformed()
    {
        const QJsonObject call = f.call("c1", "navigate_tovra", QJsonObject{{"targetId", "feature:news"}});
        // The same callback serves both modes. The preview names the target the action would hit,
        // and only the call with readOnly false reports that the navigation was requested.
        f.window = [](const QString&, const QJsonObject&, bool readOnly) -> QJsonObject {
            if (readOnly)
                return {{"targetId", "feature:news"}};
            return {{"navigationRequested", true}, {"id", "feature:news"}};
        };
        open({call});
        QVERIFY(TOVRA_SHARED_STEP("the run's start", [&] { return !f.op->runId.isEmpty(); }));
        script(call);
        f.on(f.tool("c1", "authorize"),
             f.json(200, {{"commit", QJsonObject{{"authorized", true}, {"callId", "c1"}, {"name", "navigate_tovra"}}}}));
        QVERIFY(waitForResult("c1"));
        const QList<LoopbackServer::Request> authorize = f.requestsTo(f.tool("c1", "authorize"));
        QCOMPARE(authorize.size(), 1);
        // The whole body is compared, so an additional field would fail as well. The target id is
        // the one the preview returned, which ties the authorisation to that target.
        QCOMPARE(f.bodyOf(authorize.first()),
                 (QJsonObject{{"claimToken", f.token}, {"targetId", "feature:news"}}));
        // The first preview supplies the target to authorise, the second checks after the grant
        // that it is still the same, and only then comes the perform.
        QCOMPARE(f.askedReadOnly, (QList<bool>{true, true, false}));
        QVERIFY(!postedResult("c1").contains("error"));
        QCOMPARE(postedResult("c1").value("result").toObject().value("navigationRequested"), QJsonValue(true));
    }

    void interfaceActionRefusals_data()
    {
        QTest::addColumn<QJsonObject>("commit");
        QTest::addColumn<bool>("moves");
        QTest::addColumn<qint64>("late");
        QTest::addColumn<QString>("error");
        const QJsonObject granted{{"authorized", true}, {"callId", "c1"}, {"name", "perform_control"}};
        QTest::newRow("other call") << QJsonObject{{"authorized", true}, {"callId", "c2"}, {"name", "perform_control"}}
                                    << false << qint64(0) << "ASSISTANT_TOOL_COMMIT_NOT_AUTHORIZED";
        // The commit itself is correct here. The 61000 ms take the clock past the end of the claim
        // while the authorisation is on its way, and a late grant must not be used.
        QTest::newRow("after the expiry") << granted << false << qint64(61000) << "ASSISTANT_TOOL_COMMIT_NOT_AUTHORIZED";
        QTest::newRow("target moved") << granted << true << qint64(0) << "TARGET_CHANGED";
    }
    void interfaceActionRefusals()
    {
        QFETCH(QJsonObject, commit);
        QFETCH(bool, moves);
        QFETCH(qint64, late);
        QFETCH(QString, error);
        const QJsonObject call = f.call("c1", "perform_control", QJsonObject{{"controlId", "q:range:1y"}});
        int previews = 0;
        bool performed = false;
        f.window = [&](const QString&, const QJsonObject&, bool readOnly) -> QJsonObject {
            if (!readOnly) {
                performed = true;
                return {{"acted", true}, {"id", "q:range:1y"}};
            }
            ++previews;
            // With moves set, the first preview gives 1y and the second 5y. The service authorised
            // 1y, so performing now would act on a target nobody agreed to.
            return {{"targetId", moves && previews > 1 ? "q:range:5y" : "q:range:1y"}};
        };
        open({call});
        QVERIFY(TOVRA_SHARED_STEP("the run's start", [&] { return !f.op->runId.isEmpty(); }));
        script(call);
        f.fx.own->serve("POST", f.tool("c1", "authorize"), [&](const LoopbackServer::Request&) {
            // The clock moves inside the handler, so the claim is still valid when the request
            // leaves and is judged by the later time when the reply is handled.
            f.clock += late;
            return f.json(200, {{"commit", commit}});
        });
        QVERIFY(waitForResult("c1"));
        QCOMPARE(postedResult("c1").value("error"), QJsonValue(error));
        // The error code alone would not prove much, as it could be posted after the action; this
        // flag shows that the window was never asked to act.
        QVERIFY(!performed);
    }

    void stopWhileAuthorizingPerformsNothing()
    {
        int performed = 0;
        const QJsonObject call = heldAt(QStringLiteral("authorize"), performed);
        QVERIFY(!call.isEmpty());
        // The cancel reply is held too, so the stop has been asked for but not yet accepted when
        // the authorisation comes back.
        f.on(f.runs + f.op->runId + "/cancel", f.held(f.json(200, f.record("RUNNING", {f.with(call, "status", "CLAIMED")}))));
        f.op->stop();
        // Index 0 is the authorisation, which was held first. The cancel reply stays held, so the
        // operator handles the grant in the middle of the stop.
        f.fx.own->release(0);
        // The receipt is kept, not posted, until the service accepted the stop.
        QVERIFY(TOVRA_WAIT_FOR([&] { return f.op->receipts.contains("c1"); }));
        QCOMPARE(f.posts(f.tool("c1", "result")), 0);
        // The authorisation was granted, yet the receipt says RUN_CANCELLED: the stop is looked at
        // again after the grant and before the perform.
        QCOMPARE(f.op->receipts.value("c1").body.value("error"), QJsonValue("RUN_CANCELLED"));
        QCOMPARE(performed, 0);
        QVERIFY(TOVRA_WAIT_FOR([&] {
            // Releasing inside the wait repeats it on each try, so the cancel reply is let go even
            // if its request reaches the service after the first one.
            f.fx.own->releaseAll();
            return f.op->status == QStringLiteral("正在核对停止状态…");
        }));
        // While stopping, a call the run shows as claimed is not posted again.
        f.settle();
        QCOMPARE(f.posts(f.tool("c1", "result")), 0);
    }

    // A sign-out asked for while a step is on its way: the reply that comes back meanwhile,
    // cut off by the sign-out, claims, authorises, performs and posts nothing. A confirmed
    // sign-out (200, 401) lets the run go. After a failed one the user's check reads the step
    // from the service: a read it waited for is asked again and the step goes on; a write whose
    // reply was cut off (the service may have done it) ends unconfirmed; a step the service
    // settled meanwhile is let go. A cut-off reply that comes after the failed sign-out's answer
    // is no answer either.
    void signingOutHoldsTheStepOnItsWay_data()
    {
        // The phase is the request whose reply is held, the answer is the HTTP status of the
        // sign-out, and answeredFirst puts that answer ahead of the cut-off reply. The shown
        // column is the call's status at the next read; it is empty where the test scripts no such
        // read.
        QTest::addColumn<QString>("phase");
        QTest::addColumn<int>("answer");
        QTest::addColumn<bool>("answeredFirst");
        QTest::addColumn<QString>("shown");
        QTest::addColumn<QString>("outcome");
        QTest::newRow("at the account check") << "me" << 500 << false << "PROPOSED" << "goes on";
        QTest::newRow("at the account check, sign-out answered first") << "me" << 500 << true << "" << "goes on";
        QTest::newRow("at the claim") << "claim" << 500 << false << "CLAIMED" << "unconfirmed";
        QTest::newRow("at the claim, sign-out answered first") << "claim" << 500 << true << "" << "unconfirmed";
        // The claim had already succeeded here, so the operator holds a token and can post a
        // result. That is why this row ends with an error receipt, while the rows cut off at the
        // claim post nothing.
        QTest::newRow("at the authorisation") << "authorize" << 500 << false << "COMMITTING" << "not authorised";
        QTest::newRow("settled by the service meanwhile") << "claim" << 500 << false << "FAILED" << "let go";
        QTest::newRow("at the account check, signed out") << "me" << 200 << false << "" << "signed out";
        QTest::newRow("at the claim, signed out (401)") << "claim" << 401 << false << "" << "signed out";
        QTest::newRow("at the authorisation, signed out") << "authorize" << 200 << false << "" << "signed out";
    }
    void signingOutHoldsTheStepOnItsWay()
    {
        QFETCH(QString, phase);
        QFETCH(int, answer);
        QFETCH(bool, answeredFirst);
        QFETCH(QString, shown);
        QFETCH(QString, outcome);
        int performed = 0;
        const QJsonObject call = heldAt(phase, performed);
        QVERIFY(!call.isEmpty());
        // What the hub says after the step's status stays the newer, also once the step goes on.
        StatusText said;
        said = QStringLiteral("这张图片过大或无法读取。");
        QVERIFY(f.signOutAcross(answer, answeredFirst));
        // Checked before the outcomes part, because no row may have acted by the time the sign-out
        // is over.
        QCOMPARE(performed, 0);

        if (outcome == QLatin1String("signed out")) {
            QVERIFY(f.op->runId.isEmpty());
            // Counted after the sign-out, so the comparison covers only the check that follows.
            // Without a run, that check has nothing to read and must send no request.
            const qsizetype sent = f.fx.own->requests().size();
            f.op->check();
            f.settle();
            QCOMPARE(f.fx.own->requests().size(), sent);
            QCOMPARE(performed, 0);
            QCOMPARE(f.posts(f.tool("c1", "result")), 0);
            return;
        }
        // When the sign-out's failure is known first, the step settles without a read by the user.
        // In the other order the operator falls back to the unverified run and waits for check, so
        // the reply to that read is scripted here.
        if (!answeredFirst) {
            QCOMPARE(f.op->status, QStringLiteral("上次助手任务尚未核对，可读取原任务。"));
            // A call the service has settled no longer waits for the client, so the "let go" row
            // reports the run as RUNNING. The other rows still show WAITING_TOOL.
            f.fx.own->on("GET", f.runs + f.op->runId,
                         f.json(200, {{"run", f.record(outcome == "let go" ? "RUNNING" : "WAITING_TOOL",
                                                       {f.with(call, "status", shown)})}}));
            // The account check asked again is held, to read the status the step goes on with.
            if (phase == QLatin1String("me"))
                f.fx.own->queue("GET", "/api/me", f.held(f.json(200, {{"accountId", f.account}})));
            f.op->check();
            if (phase == QLatin1String("me")) {
                QVERIFY(TOVRA_WAIT_FOR([&] { return f.fx.own->heldCount() == 1; }));
                QCOMPARE(f.op->status, QStringLiteral("正在核对操作权限 · perform_control"));
                // Compares the order of the two texts, not the texts themselves: the step's status
                // shows again, but still counts as older than the hub's message.
                QVERIFY(f.op->status.order() < said.order());
                f.fx.own->releaseAll();
            }
        }
        if (outcome == QLatin1String("let go")) {
            QVERIFY(TOVRA_WAIT_FOR([&] { return f.op->status == QStringLiteral("助手正在研究…"); }));
            f.settle();
            QCOMPARE(performed, 0);
            // The FAILED status came from the service, so there is nothing left to report; a
            // result posted now would contradict a settled call.
            QCOMPARE(f.posts(f.tool("c1", "result")), 0);
            return;
        }
        if (outcome == QLatin1String("unconfirmed")) {
            // Never claimed twice; what the service did with the claim is for it to say.
            QVERIFY(TOVRA_WAIT_FOR([&] { return f.op->status == QStringLiteral("服务未确认结果。"); }));
            f.settle();
            QCOMPARE(performed, 0);
            // The one claim is the one that was cut off. Repeating it could take the call a second
            // time, so the operator leaves it open and says so.
            QCOMPARE(f.posts(f.tool("c1", "claim")), 1);
            QCOMPARE(f.posts(f.tool("c1", "authorize")), 0);
            QCOMPARE(f.posts(f.tool("c1", "result")), 0);
            return;
        }
        QVERIFY(waitForResult("c1"));
        QCOMPARE(postedResult("c1").value("claimToken"), QJsonValue(f.token));
        // Both remaining outcomes expect one claim and one authorisation, for different reasons.
        // The row cut off at the authorisation had sent both before the sign-out and repeats
        // neither; the rows cut off at the account check send both for the first time afterwards.
        QCOMPARE(f.posts(f.tool("c1", "claim")), 1);
        QCOMPARE(f.posts(f.tool("c1", "authorize")), 1);
        if (outcome == QLatin1String("not authorised")) {
            QCOMPARE(postedResult("c1").value("error"), QJsonValue("ASSISTANT_TOOL_COMMIT_NOT_AUTHORIZED"));
            QCOMPARE(performed, 0);
            return;
        }
        // The first account check was cut off and the second is its repeat. Asking twice is
        // harmless because it only reads, while the action itself still happens exactly once.
        QCOMPARE(f.fx.own->count("GET", "/api/me"), 2);
        QCOMPARE(performed, 1);
        QVERIFY(!postedResult("c1").contains("error"));
        QCOMPARE(f.op->status, QStringLiteral("已完成"));
    }

    // A read a tool waits for, cut off by the user's own sign-out, is no answer: once the
    // sign-out failed it is asked again, and the result posted is what the service says then,
    // not a failure that never happened.
    void aReadCutOffBySignOutIsAskedAgain_data()
    {
        QTest::addColumn<QString>("name");
        QTest::addColumn<QJsonObject>("arguments");
        QTest::addColumn<QByteArray>("method");
        QTest::addColumn<QString>("path");
        QTest::addColumn<QJsonObject>("answer");
        QTest::addColumn<bool>("answeredFirst");
        const QJsonObject personal{{"accountId", "acc-1"}, {"revision", 3},
                                   {"state", QJsonObject{{"watchlist", QJsonArray{}}, {"folders", QJsonArray{}}}}};
        QTest::newRow("the watchlist") << "read_watchlist" << QJsonObject{} << QByteArray("GET")
                                       << "/api/account/tovra" << personal << false;
        QTest::newRow("the watchlist, sign-out answered first")
            << "read_watchlist" << QJsonObject{} << QByteArray("GET") << "/api/account/tovra" << personal << true;
        // This read goes out as a POST. It may be repeated all the same, so the rule depends on
        // what the request does and not on its HTTP method.
        QTest::newRow("a watchlist folder")
            << "read_watchlist" << QJsonObject{{"folderName", "港股"}} << QByteArray("POST")
            << "/api/assistant/actions/watchlist" << QJsonObject{{"accountId", "acc-1"}, {"revision", 3}} << false;
        QTest::newRow("the chat history") << "read_chat_history" << QJsonObject{} << QByteArray("GET")
                                          << "/chat-workspace/api/conversations/index"
                                          << QJsonObject{{"conversations", QJsonArray{}}} << false;
        // The tool here opens an asset, but what is cut off is its directory search, which is only
        // a read and may be repeated too.
        QTest::newRow("the directory search")
            << "open_asset" << QJsonObject{{"query", "Zeta Labs"}} << QByteArray("GET") << "/api/terminal/search"
            << QJsonObject{{"items", QJsonArray{}}} << false;
    }
    void aReadCutOffBySignOutIsAskedAgain()
    {
        QFETCH(QString, name);
        QFETCH(QJsonObject, arguments);
        QFETCH(QByteArray, method);
        QFETCH(QString, path);
        QFETCH(QJsonObject, answer);
        QFETCH(bool, answeredFirst);
        // The security searched for is taken in; the window then asks the assistant which one.
        f.window = [](const QString& operation, const QJsonObject&, bool) -> QJsonObject {
            if (operation == QLatin1String("ingest_search"))
                return {{"ok", true}};
            if (operation == QLatin1String("open_asset"))
                return {{"clarificationRequired", true}};
            return {};
        };
        const QJsonObject call = f.call("c1", name, arguments);
        open({call});
        QVERIFY(TOVRA_SHARED_STEP("the run's start", [&] { return !f.op->runId.isEmpty(); }));
        script(call);
        f.fx.own->queue(method, path, f.held(f.json(200, answer)));
        // The first request takes the held reply queued above; the repeat gets this standing one,
        // with the same content and without delay.
        f.fx.own->on(method, path, f.json(200, answer));
        QVERIFY(TOVRA_WAIT_FOR([&] { return f.fx.own->heldCount() == 1; }));
        QVERIFY(f.signOutAcross(500, answeredFirst));
        // The cut-off reply must not have become a result: once posted, it would settle the call
        // with a failure the service never reported.
        QCOMPARE(f.posts(f.tool("c1", "result")), 0);
        if (!answeredFirst) {
            // With the call shown as CLAIMED, the operator knows that its claim still stands and
            // can go on with the read instead of claiming again.
            f.fx.own->on("GET", f.runs + f.op->runId,
                         f.json(200, {{"run", f.record("WAITING_TOOL", {f.with(call, "status", "CLAIMED")})}}));
            f.op->check();
        }
        QVERIFY(waitForResult("c1"));
        // Exactly two: the request that was cut off and one repeat. A third would mean that the
        // operator read again although it had its answer.
        QCOMPARE(f.fx.own->count(method, path), 2);
        QVERIFY2(!postedResult("c1").contains("error"), qPrintable(postedResult("c1").value("error").toString()));
        QCOMPARE(f.posts(f.tool("c1", "result")), 1);
        QCOMPARE(f.op->status, QStringLiteral("已完成"));
    }

    void watchAndMemoryWrites()
    {
        const QJsonObject watch = f.call("c1", "add_watch", QJsonObject{{"current", true}});
        // The scope "x" is there to be ignored; the body sent to the service is checked for a
        // fixed scope further down.
        const QJsonObject memory = f.call("c2", "remember_preference", QJsonObject{{"preference", "港股优先"}, {"scope", "x"}});
        int after = 0;
        f.op->afterRun = [&] { ++after; };
        // This message asks outright for something to be remembered, so the memory tool is allowed
        // to go on. With the default "hello" it would be refused before any request, as the tool
        // table shows.
        open({watch, memory}, "请记住：我偏好港股");
        QVERIFY(TOVRA_SHARED_STEP("the run's start", [&] { return !f.op->runId.isEmpty(); }));
        script(watch);
        // Replaces the reply that script set for c1, which would have closed the run. The new one
        // keeps it waiting with c2 still proposed, so the memory call is claimed next.
        f.on(f.tool("c1", "result"), f.json(200, {{"run", f.record("WAITING_TOOL", {f.with(watch, "status", "COMPLETED"), memory})}}));
        script(memory);
        f.fx.own->on("POST", "/api/assistant/actions/watchlist",
                     f.json(200, {{"accountId", f.account}, {"revision", 4}, {"changed", false}, {"state", QJsonObject{}}}));
        f.fx.own->serve("POST", "/chat-workspace/api/assistant/memories", [&](const LoopbackServer::Request& request) {
            const QJsonObject sent = f.bodyOf(request);
            // One character differs from what was sent: not the stored memory.
            return f.json(200, {{"memory", QJsonObject{{"id", "6b000000-0000-4000-8000-000000000006"},
                                                        {"type", sent.value("type")},
                                                        {"content", sent.value("content").toString() + "!"}}}});
        });
        QVERIFY(waitForResult("c2"));
        const QJsonObject watchBody = f.bodyOf(f.requestsTo("/api/assistant/actions/watchlist").first());
        // The call only said that the current security is meant, so no instrument is named in the
        // request.
        QVERIFY(!watchBody.contains("instrument"));
        QCOMPARE(watchBody.value("fast"), QJsonValue(true));
        // The service also returned the account id and the whole state. Only the revision and the
        // changed flag go into the result, so the assistant is not sent the rest.
        QCOMPARE(postedResult("c1").value("result"), QJsonValue(QJsonObject{{"revision", 4}, {"changed", false}}));
        QVERIFY(after >= 1);
        const QJsonObject memoryBody = f.bodyOf(f.requestsTo("/chat-workspace/api/assistant/memories").first());
        QCOMPARE(memoryBody.value("type"), QJsonValue("preference"));
        // The "x" from the arguments is gone: the assistant cannot choose the scope of a memory
        // here.
        QCOMPARE(memoryBody.value("scope"), QJsonValue(QJsonObject{{"surface", "all"}}));
        QVERIFY(!memoryBody.contains("title"));
        // The service answered 200, but with "!" added to the text. The operator can claim neither
        // that the memory was saved nor that it was not, so it reports the outcome as unknown.
        QCOMPARE(postedResult("c2").value("error"), QJsonValue("MEMORY_SAVE_UNKNOWN"));
    }

    void receiptsArePostedUntilRecorded()
    {
        const QJsonObject call = f.call("c1", "read_navigation");
        f.window = [](const QString&, const QJsonObject&, bool) { return QJsonObject{{"ok", true}}; };
        open({call});
        QVERIFY(TOVRA_SHARED_STEP("the run's start", [&] { return !f.op->runId.isEmpty(); }));
        f.on(f.tool("c1", "claim"), f.json(200, f.grant(call)));
        // The first post's reply is lost; the receipt stays.
        f.queue(f.tool("c1", "result"), f.json(503, {}));
        QVERIFY(waitForResult("c1"));
        QCOMPARE(f.op->status, QStringLiteral("回执尚未确认；核对原任务不会再次执行操作。"));
        QVERIFY(f.op->receipts.contains("c1"));
        // Kept to compare with the second post, which has to be the same body and not one built
        // anew.
        const QJsonObject first = postedResult("c1");

        // The next read shows the call committing: the same body goes again, nothing is redone.
        f.on(f.tool("c1", "result"), f.json(200, {{"run", f.record("RUNNING", {f.with(call, "status", "CLAIMED")})}}));
        f.op->receive(TovraResult{200, {}, f.record("RUNNING", {f.with(call, "status", "COMMITTING")})});
        QVERIFY(f.idle());
        QCOMPARE(f.posts(f.tool("c1", "result")), 2);
        // The whole body is compared, claim token included, so the service can recognise the
        // repeat as the same receipt.
        QCOMPARE(postedResult("c1"), first);
        // The repeat was answered, but the call still shows as CLAIMED. A 200 alone does not drop
        // the receipt; the run has to show the call as recorded.
        QCOMPARE(f.op->status, QStringLiteral("回执状态尚未核对。"));
        // The window was asked once, for the first result. Posting a receipt again never runs the
        // tool again.
        QCOMPARE(f.asked.size(), 1);

        // A read with the call recorded drops the receipt.
        f.op->receive(TovraResult{200, {}, f.record("RUNNING", {f.with(call, "status", "COMPLETED")})});
        QVERIFY(!f.op->receipts.contains("c1"));

        // A changed call halts without posting.
        f.op->report(call, f.token, {}, {});
        QVERIFY(f.idle());
        const int posts = f.posts(f.tool("c1", "result"));
        // The id is the same, but the arguments now hold x = 1. The stored receipt describes a
        // different operation, so sending it would report something that was not done.
        f.op->receive(TovraResult{200, {}, f.record("RUNNING", {f.with(f.with(call, "status", "CLAIMED"), "arguments", QJsonObject{{"x", 1}})})});
        QCOMPARE(f.op->status, QStringLiteral("操作内容已变化，未重发回执。"));
        f.settle();
        QCOMPARE(f.posts(f.tool("c1", "result")), posts);
    }

    void nativeReceiptHashIsChecked()
    {
        f.submit("hello", {{"status", "RUNNING"}});
        QVERIFY(f.idle());
        const QJsonObject call = f.call("native_ui_1_0123456789abcdef", "native_ui_operation");
        const QJsonObject result{{"ok", false}, {"viewApplied", false}};
        // The hash covers the result and the error together. A hash over the result alone would
        // not match, so both have to be in this object, under these names.
        const QJsonObject expected{{"result", result}, {"error", "RUN_CANCELLED"}};
        const QString id = call.value("id").toString();
        f.on(f.tool(id, "result"), f.json(200, {{"run", f.record("RUNNING", {f.with(f.with(call, "status", "COMPLETED"), "receipt",
                                                                                   QJsonObject{{"resultHash", QString(64, 'a')}})})}}));
        f.op->report(call, f.token, result, "RUN_CANCELLED");
        QVERIFY(f.idle());
        QCOMPARE(f.op->status, QStringLiteral("原生回执哈希与已执行的操作不符。"));
        // The call is shown as COMPLETED, yet the receipt stays. For this tool a recorded status
        // is not enough; the service has to prove that it recorded the same content.
        QVERIFY(f.op->receipts.contains(id));

        f.on(f.tool(id, "result"), f.json(200, {{"run", f.record("RUNNING", {f.with(f.with(call, "status", "COMPLETED"), "receipt",
                                                                                   QJsonObject{{"resultHash", TovraNative::digest(expected)}})})}}));
        // Sends the stored receipt again without a new report. With the matching hash in the reply
        // the receipt is dropped, and the status returns to that of the running run.
        f.op->post(id);
        QVERIFY(f.idle());
        QVERIFY(!f.op->receipts.contains(id));
        QCOMPARE(f.op->status, QStringLiteral("助手正在研究…"));
    }
};

TOVRA_TEST(OperatorToolsTest)
#include "operator_tools_test.moc"
