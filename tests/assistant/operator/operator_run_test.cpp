/*
 * Drives one assistant operator against a scripted loopback service and checks what it stores,
 * sends and shows while a run is submitted, refused, restored, read and stopped. A test scripts
 * the replies first, then calls submit, bind, check or stop, waits until the fixture is idle and
 * compares the status text, the run id and the poll timer. The id of the open run lives in two
 * places, the operator and QSettings, and several tests compare both. The fixture is shared by the
 * whole class, so init starts it before each test.
 */
#include "support/test_registry.h"

#include "assistant/operator/operator_records.h"
#include "native/receiver_capability.h"
#include "operator_fixture.h"

#include <QSignalSpy>

class OperatorRunTest : public QObject {
    Q_OBJECT

    OperatorFixture f;
    using Reply = OperatorFixture::Reply;

    QString key() const { return runRecords::runKey(f.account, f.principal); }

private slots:
    void init() { QVERIFY(f.start()); }
    // The fixture is a member and outlives each test, so the operator has to be dropped here by
    // hand.
    void cleanup() { f.op.reset(); }

    void submissionIsStoredBeforeItIsSent()
    {
        QString storedAtArrival;
        QJsonObject sent;
        f.fx.own->serve("POST", "/chat-workspace/api/assistant/runs", [&](const LoopbackServer::Request& request) {
            // Read inside the handler, before any reply exists, so an id found here was written
            // without waiting for the service.
            storedAtArrival = QSettings().value(key()).toString();
            sent = f.bodyOf(request);
            return f.json(201, {{"id", sent.value("clientRequestId")}, {"status", "RUNNING"}, {"toolCalls", QJsonArray{}}});
        });
        f.op->submit("  看看茅台  ", {{"page", "quote"}}, {});
        const QString runId = f.op->runId;
        QVERIFY(!runId.isEmpty());
        QCOMPARE(f.op->status, QStringLiteral("正在联系 Tovra 助手…"));
        QVERIFY(f.idle());
        QCOMPARE(storedAtArrival, runId);
        // The blanks around the text are trimmed before it is sent.
        QCOMPARE(sent.value("message"), QJsonValue("看看茅台"));
        QCOMPARE(sent.value("context"), QJsonValue(QJsonObject{{"page", "quote"}}));
        QVERIFY(!sent.contains("sourceRunId"));
        QCOMPARE(f.op->status, QStringLiteral("助手正在研究…"));
        // The poll restarts 1800 ms after the handled reply, and only then.
        QVERIFY(f.op->timer.isActive());
        QCOMPARE(f.op->timer.interval(), f.op->timing.pollMs);
        QCOMPARE(TovraOperator::Timing{}.pollMs, 1800);
        QVERIFY(f.op->timer.isSingleShot());

        // Nothing while a run is open; nothing over 6000 characters or 3 images.
        QSignalSpy spy(f.op.get(), &TovraOperator::changed);
        f.op->submit("again", {}, {});
        // The first run is still RUNNING, so the second submit must leave the id alone and emit no
        // change.
        QCOMPARE(f.op->runId, runId);
        QCOMPARE(spy.count(), 0);
    }

    void refusedSubmissions_data()
    {
        QTest::addColumn<int>("status");
        QTest::addColumn<bool>("dropped");
        QTest::newRow("422 drops the run") << 422 << true;
        QTest::newRow("409 keeps it") << 409 << false;
        QTest::newRow("429 keeps it") << 429 << false;
        QTest::newRow("503 keeps it") << 503 << false;
    }
    void refusedSubmissions()
    {
        QFETCH(int, status);
        QFETCH(bool, dropped);
        f.fx.own->on("POST", "/chat-workspace/api/assistant/runs", f.json(status, {{"error", "拒绝"}}));
        f.op->submit("hello", {}, {});
        const QString runId = f.op->runId;
        QVERIFY(f.idle());
        QVERIFY(!f.op->status.isEmpty());
        // Only 422 counts as a final refusal that forgets the run. With 409, 429 and 503 the id
        // stays in the operator and in QSettings, so the run can still be read later.
        QCOMPARE(f.op->runId.isEmpty(), dropped);
        QCOMPARE(QSettings().value(key()).toString(), dropped ? QString() : runId);
        QVERIFY(!f.op->timer.isActive());
    }

    void openRunIsRestoredForTheSameIdentityOnly()
    {
        const QString stored = QStringLiteral("5a000000-0000-4000-8000-000000000005");
        QSettings().setValue(key(), stored);
        // Binding an empty session clears the id in memory but leaves the stored one, which is
        // what the next bind finds.
        f.op->bind({});
        QVERIFY(f.op->runId.isEmpty());
        f.op->bind(f.session());
        QCOMPARE(f.op->runId, stored);
        QCOMPARE(f.op->status, QStringLiteral("上次助手任务尚未核对，可读取原任务。"));
        f.settle();
        // Restoring a run only shows it; reading it from the service is left to a later check.
        QCOMPARE(f.fx.own->requests().size(), 0);

        // A refreshed token of the same identity keeps the run and emits nothing.
        QSignalSpy spy(f.op.get(), &TovraOperator::changed);
        TovraChatSession refreshed = f.session();
        refreshed.csrfToken = "csrf-2";
        const quint64 generation = f.op->generation;
        f.op->bind(refreshed);
        QCOMPARE(spy.count(), 0);
        QCOMPARE(f.op->session.csrfToken, QStringLiteral("csrf-2"));
        QCOMPARE(f.op->generation, generation);
        QCOMPARE(f.op->session.capabilities.value("desktopOriginalEnabled"), QJsonValue(false));

        QSettings().setValue(key(), "not-a-uuid");
        // The empty session comes first because binding the same identity again would keep the run
        // in memory and never look at the stored text.
        f.op->bind({});
        f.op->bind(f.session());
        QVERIFY(f.op->runId.isEmpty());
    }

    void readAfterRebindChangesNothing()
    {
        f.submit("hello", {{"status", "RUNNING"}});
        QVERIFY(f.idle());
        const QString path = f.runs + f.op->runId;
        // Holding this reply lets the session change while the read is under way. Applied late, it
        // would show a finished run to nobody's session.
        f.fx.own->on("GET", path, f.held(f.json(200, {{"id", f.op->runId}, {"status", "SUCCEEDED"}})));
        f.op->check();
        // The submission is the first request and the read the second, so the session is dropped
        // only once the read has arrived.
        QVERIFY(f.fx.own->waitForRequests(2));
        f.op->bind({});
        QVERIFY(f.op->runId.isEmpty());
        f.fx.own->releaseAll();
        f.settle();
        QVERIFY(f.op->status.isEmpty());
        QCOMPARE(f.op->run, QJsonObject());
    }

    void runStates_data()
    {
        QTest::addColumn<QJsonObject>("record");
        QTest::addColumn<QString>("status");
        // An open run keeps its id in the operator and in QSettings and does not call afterRun; a
        // closed one loses both and calls it once.
        QTest::addColumn<bool>("open");
        QTest::newRow("succeeded") << QJsonObject{{"status", "SUCCEEDED"}, {"text", "答案"}} << "已完成" << false;
        QTest::newRow("failed") << QJsonObject{{"status", "FAILED"}, {"error", "超时"}} << "任务失败：超时" << false;
        QTest::newRow("cancelled") << QJsonObject{{"status", "CANCELLED"}} << "已停止" << false;
        // SUCCEEDED alone does not close a run: one entry in inFlightActions keeps it open.
        QTest::newRow("in-flight actions") << QJsonObject{{"status", "SUCCEEDED"}, {"inFlightActions", QJsonArray{1}}}
                                           << "助手正在研究…" << true;
        QTest::newRow("waiting") << QJsonObject{{"status", "WAITING_TOOL"}} << "正在等待账户服务处理操作…" << true;
        QTest::newRow("unknown outcome") << QJsonObject{{"status", "UNKNOWN"}, {"error", "E"}}
                                         << "服务端已将操作标为结果待核对；不会重新执行。 E" << true;
        QTest::newRow("unrecognised status") << QJsonObject{{"status", "PAUSED"}} << "原任务身份或状态未能核对。" << true;
        QTest::newRow("status of the wrong type") << QJsonObject{{"status", 3}} << "原任务身份或状态未能核对。" << true;
        QTest::newRow("foreign run") << QJsonObject{{"status", "SUCCEEDED"}, {"id", "other"}} << "原任务身份或状态未能核对。"
                                     << true;
    }
    void runStates()
    {
        QFETCH(QJsonObject, record);
        QFETCH(QString, status);
        QFETCH(bool, open);
        int after = 0;
        f.op->afterRun = [&] { ++after; };
        f.fx.own->serve("POST", "/chat-workspace/api/assistant/runs", [&](const LoopbackServer::Request& request) {
            QJsonObject run = record;
            // Rows without an id get the one the client sent, so they pass the identity check and
            // only their status is tested. The foreign run keeps "other" and fails that check.
            if (!run.contains("id"))
                run.insert("id", f.bodyOf(request).value("clientRequestId"));
            return f.json(201, run);
        });
        f.op->submit("hello", {}, {});
        QVERIFY(f.idle());
        QCOMPARE(f.op->status, status);
        QCOMPARE(!f.op->runId.isEmpty(), open);
        QCOMPARE(after, open ? 0 : 1);
        QCOMPARE(QSettings().contains(key()), open);
        if (status == QLatin1String("已完成"))
            QCOMPARE(f.op->messages.last().toObject().value("content"), QJsonValue("答案"));
    }

    void failedReadAsksToCheckTheRun()
    {
        f.submit("hello", {{"status", "RUNNING"}});
        QVERIFY(f.idle());
        f.fx.own->on("GET", f.runs + f.op->runId, f.json(503, {{"error", "维护中"}}));
        f.op->check();
        QVERIFY(f.idle());
        QCOMPARE(f.op->status, QStringLiteral("维护中 · 请核对原任务"));
        // A failed read ends the polling but keeps the run, so the next read is up to the user.
        QVERIFY(!f.op->timer.isActive());
        QVERIFY(!f.op->runId.isEmpty());
    }

    void stopWaitsForTheServiceToAgree()
    {
        f.submit("hello", {{"status", "RUNNING"}});
        QVERIFY(f.idle());
        const QString cancel = f.runs + f.op->runId + "/cancel";
        f.on(cancel, f.json(409, {{"error", "冲突"}}));
        f.op->stop();
        QCOMPARE(f.op->status, QStringLiteral("正在核对停止结果…"));
        QVERIFY(f.idle());
        // A refused cancel must not count as a stop; otherwise the operator would hold back work
        // for a run that goes on.
        QVERIFY(!f.op->stopAccepted);
        QCOMPARE(f.op->status, QStringLiteral("冲突 · 请核对原任务"));

        f.on(cancel, f.json(200, {{"run", f.record("RUNNING")}}));
        f.op->stop();
        QVERIFY(f.idle());
        QVERIFY(f.op->stopAccepted);
        // The accepted stop came with a run that is still RUNNING, so the status keeps asking for
        // the final state.
        QCOMPARE(f.op->status, QStringLiteral("正在核对停止状态…"));
    }
};

TOVRA_TEST(OperatorRunTest)
#include "operator_run_test.moc"
