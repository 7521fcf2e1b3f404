/*
 * Drives CloudDrawings, and a ChartWidget that uses one, against a loopback service and checks
 * what they send, adopt and show. A test queues replies by method and path, binds the store, then
 * compares its status text, its flags, its objects and the requests the service recorded. Replies
 * must be queued before the call that triggers the request. Checks placed straight after a call
 * see the in-progress state, because nothing can arrive until a waiting macro runs the event loop.
 * Held and dropped replies produce late answers and lost writes.
 */
#include "chart_fixtures.h"

#include "support/candles.h"
#include "support/chat_handshake.h"
#include "support/service_fixture.h"
#include "support/test_registry.h"

#include "chart/chart.h"
#include "chart/cloud_drawings.h"

#include <QJsonArray>
#include <QJsonDocument>
#include <QTest>
#include <QUuid>

namespace {

const QString kOwner = QStringLiteral("acc-1");
const QString kPatch = kRead + QStringLiteral("/patch");
const QString kUndo = kRead + QStringLiteral("/undo");
// A version 4 UUID: its third group, 4c3e, starts with 4. The row "undo id of version 1" uses the
// same id with 1c3e there and expects a refusal, so keep that digit.
const QString kUndoId = QStringLiteral("6f1c2e0b-9a7d-4c3e-8b6a-1f2d0c9e8b7a");

// Objects are compared as whole JSON values, so the price counts: line("b") and line("b", 12) are
// different drawings although they share an id.
QJsonObject line(const QString& id, double price = 10)
{
    return QJsonObject{{"id", id}, {"type", "horizontal"}, {"points", QJsonArray{QJsonObject{{"time", 1000}, {"price", price}}}}};
}

// Stamps kOwner and kInstrument on every document. A test that needs another owner or instrument
// overwrites that key afterwards with insert().
QJsonObject document(qint64 revision, const QJsonArray& objects)
{
    return QJsonObject{{"schemaVersion", "tovra.chart-annotations/v1"},
                       {"ownerKey", kOwner},
                       {"instrumentKey", kInstrument},
                       {"revision", revision},
                       {"objects", objects}};
}

// canUndo and undoId are plain JSON values so that a caller can build states that contradict
// themselves. Redo is fixed as impossible, with a null id.
QJsonObject historyState(qint64 revision, const QJsonValue& canUndo, const QJsonValue& undoId)
{
    QJsonObject state{{"schemaVersion", "tovra.chart-annotation-history-state/v1"},
                      {"instrumentKey", kInstrument},
                      {"revision", revision},
                      {"canUndo", canUndo},
                      {"canRedo", false},
                      {"redoOperationId", QJsonValue::Null}};
    // Null is a value and is written out; only Undefined leaves the key absent. The two give
    // opposite results in repliesThatAreAdoptedOrRefused.
    if (!undoId.isUndefined())
        state.insert("undoOperationId", undoId);
    return state;
}

Reply reply(const QJsonObject& body, int status = 200)
{
    return Reply::json(status, QJsonDocument(body).toJson(QJsonDocument::Compact));
}

// A connection that closes without an answer, so the client can't tell whether its write was
// applied.
Reply dropped()
{
    Reply r;
    r.drop = true;
    return r;
}

}  // namespace

// QTest runs all slots on one object, so the fields carry over from test to test unless init()
// resets them.
class CloudDrawingsTest : public QObject {
    Q_OBJECT

    ServiceFixture fx;
    // Counts calls of the store's change callback. It is compared with an earlier reading, not
    // with a fixed number.
    int changes = 0;
    // Declared after fx, so it is destroyed before the fixture whose api it was bound to.
    std::unique_ptr<CloudDrawings> store;

    int posts(const QString& path) const { return fx.own->count("POST", path); }

    // A store bound to acc-1 that has adopted revision 3 with one line.
    void bindReady(const QJsonObject& first = QJsonObject{{"document", document(3, {line("a")})}})
    {
        // The handshake and the first read must both be in place before bind(), which starts the
        // traffic by itself.
        serveChatHandshake(*fx.own);
        fx.own->queue("GET", kRead, reply(first));
        store->bind(fx.api.get(), kOwner, kInstrument);
        QCOMPARE(store->statusText(), QStringLiteral("正在同步画线"));
        QTRY_VERIFY(store->ready());
    }

private slots:
    // Runs before each test and each data row. If the service doesn't start, QVERIFY returns early
    // and QTest skips the test body, so nothing touches a store that was not created.
    void init()
    {
        QVERIFY(fx.start());
        changes = 0;
        store = std::make_unique<CloudDrawings>(nullptr, [this] { ++changes; });
    }
    void cleanup() { store.reset(); }

    void bindingReadsOnceAndRepeatsNothing()
    {
        bindReady();
        QCOMPARE(store->statusText(), QStringLiteral("画线已同步 · r3"));
        QCOMPARE(store->objects(), QJsonArray{line("a")});
        const QList<LoopbackServer::Request> requests = fx.own->requests();
        QCOMPARE(requests.last().path, kRead);
        // Instrument keys contain bars, as in cn|sse|stock|600000, which may be percent-encoded in
        // the URL, so compare the decoded form.
        QCOMPARE(requests.last().query.queryItemValue("instrumentKey", QUrl::FullyDecoded), kInstrument);

        const int sent = int(requests.size());
        const int notified = changes;
        // Binding again with the same api, owner and instrument must neither send a request nor
        // call the change callback. The wait below gives a stray request time to show up in the
        // record.
        store->bind(fx.api.get(), kOwner, kInstrument);
        QTest::qWait(50);
        QCOMPARE(fx.own->requests().size(), sent);
        QCOMPARE(changes, notified);

        const QJsonObject state = store->operatorState();
        QCOMPARE(state.value("status").toString(), QStringLiteral("READY"));
        QCOMPARE(state.value("revision").toInt(), 3);
        QCOMPARE(state.value("objectCount").toInt(), 1);
        QCOMPARE(state.value("authenticationConfirmed").toBool(), true);
    }

    // What the window calls after an assistant run: the chart re-reads the bound account's
    // drawings of its instrument; a reply that arrives after the instrument changed is dropped.
    void chartRefreshAfterARun()
    {
        serveChatHandshake(*fx.own);
        QList<Candle> candles;
        for (int i = 0; i < 20; ++i)
            candles.append(dailyCandle(QDate(2024, 1, 1), i, 10, 11, 9, 10));
        ChartWidget chart;
        chart.resize(800, 500);
        chart.setSeries(candles, "600519");
        fx.own->queue("GET", kRead, reply({{"document", document(3, {line("a")})}}));
        chart.bindAccount(fx.api.get(), kOwner, kInstrument);
        QTRY_VERIFY(chart.store()->ready());
        QCOMPARE(chart.drawings(), QJsonArray{line("a")});

        // The run drew a line on the service's side.
        fx.own->queue("GET", kRead, reply({{"document", document(4, {line("a"), line("b")})}}));
        chart.refreshCloud();
        // The inner parentheses are needed: braces don't protect a comma from the preprocessor,
        // which would split the list into two macro arguments.
        QTRY_COMPARE(chart.drawings(), (QJsonArray{line("a"), line("b")}));
        const QList<LoopbackServer::Request> requests = fx.own->requests();
        QCOMPARE(requests.last().path, kRead);
        QCOMPARE(requests.last().query.queryItemValue("instrumentKey", QUrl::FullyDecoded), kInstrument);

        // A refresh still on the way when the user opens another instrument.
        Reply late = reply({{"document", document(5, {line("late")})}});
        // The service keeps this reply back until releaseAll(), so the test decides when it
        // arrives.
        late.hold = true;
        fx.own->queue("GET", kRead, late);
        chart.refreshCloud();
        // Both reads use the same path, so the first must have taken the held reply before the
        // next one is queued.
        QTRY_COMPARE(fx.own->heldCount(), 1);
        const QString other = QStringLiteral("cn|sse|stock|600000");
        QJsonObject otherDocument = document(7, {line("o")});
        // document() wrote kInstrument; this reply has to name the instrument that is opened next.
        otherDocument.insert("instrumentKey", other);
        fx.own->queue("GET", kRead, reply({{"document", otherDocument}}));
        chart.setSeries(candles, "600000");
        chart.bindAccount(fx.api.get(), kOwner, other);
        QTRY_COMPARE(chart.drawings(), QJsonArray{line("o")});
        fx.own->releaseAll();
        // The released reply carries revision 5 of the first instrument while the chart shows
        // revision 7 of the second. After the wait neither the objects nor the revision may have
        // moved.
        QTest::qWait(100);
        QCOMPARE(chart.drawings(), QJsonArray{line("o")});
        QCOMPARE(chart.store()->adopted().value("revision").toInt(), 7);
    }

    // An empty instrument key stops the store before any traffic: the count stays at 0 even for
    // the handshake, and an explicit refresh() changes nothing.
    void instrumentWithoutServiceKeySendsNothing()
    {
        serveChatHandshake(*fx.own);
        store->bind(fx.api.get(), kOwner, QString());
        QCOMPARE(store->statusText(), QStringLiteral("当前证券缺少云端标识"));
        store->refresh();
        QTest::qWait(50);
        QCOMPARE(fx.own->requests().size(), 0);

        // A store that was never bound reports revision -1, which keeps "nothing adopted" apart
        // from a real revision number.
        CloudDrawings idle(nullptr, {});
        const QJsonObject state = idle.operatorState();
        QCOMPARE(state.value("accountMode").toBool(), false);
        QCOMPARE(state.value("status").toString(), QStringLiteral("UNAVAILABLE"));
        QCOMPARE(state.value("pending").toInt(), 0);
        QCOMPARE(state.value("unsaved").toBool(), false);
        QCOMPARE(state.value("revision").toInt(), -1);
        QCOMPARE(state.value("objectCount").toInt(), 0);
    }

    void confirmedPatch()
    {
        bindReady();
        const QJsonArray after{line("a"), line("b", 12)};
        fx.own->queue("POST", kPatch, reply({{"document", document(4, after)}}));
        // replace() takes the list the edit started from and the list wanted. The store sends the
        // difference, so of the two lines in "after" only b appears under "add", with 3 as the
        // revision it builds on.
        store->replace(QJsonArray{line("a")}, after);
        QCOMPARE(store->statusText(), QStringLiteral("正在保存画线"));
        QVERIFY(!store->ready());
        QTRY_COMPARE(store->statusText(), QStringLiteral("画线已同步 · r4"));
        QCOMPARE(store->objects(), after);
        const QJsonObject sent = QJsonDocument::fromJson(fx.own->requests().last().body).object();
        QCOMPARE(sent.value("add").toArray(), QJsonArray{line("b", 12)});
        QCOMPARE(sent.value("expectedRevision").toInt(), 3);
        QCOMPARE(sent.value("instrumentKey").toString(), kInstrument);
        QVERIFY(!QUuid::fromString(sent.value("operationId").toString()).isNull());
        // QUuid::fromString also reads the form with braces, which has 38 characters. The length
        // of 36, 32 digits and 4 hyphens, is what rules that form out.
        QCOMPARE(sent.value("operationId").toString().size(), 36);
    }

    void droppedPatchIsSettledByReadsNeverResent()
    {
        bindReady();
        const QJsonArray after{line("a"), line("b", 12)};
        // The network layer itself resends once when a connection closes before any reply.
        fx.own->queue("POST", kPatch, dropped());
        fx.own->queue("POST", kPatch, dropped());
        // After the lost write the store reads by itself. Revision 3 without b doesn't show that
        // the patch arrived, so the write stays pending.
        fx.own->queue("GET", kRead, reply({{"document", document(3, {line("a")})}}));
        store->replace(QJsonArray{line("a")}, after);
        QTRY_COMPARE(store->statusText(), QStringLiteral("画线提交结果待确认"));
        QVERIFY(store->hasPending());
        QVERIFY(!store->ready());
        // Taken after any resend by the network layer, so the final check compares with this
        // number instead of assuming one POST.
        const int written = posts(kPatch);

        // A read that does not reflect the patch keeps it pending; one that does confirms it.
        fx.own->queue("GET", kRead, reply({{"document", document(4, {line("a"), line("c")})}}));
        store->refresh();
        // Wait on isBusy() here: the status text is the same before and after this read, so
        // waiting for the text would pass at once. Revision 4 is newer but has c instead of b, so
        // it settles nothing.
        QTRY_VERIFY(!store->isBusy());
        QCOMPARE(store->statusText(), QStringLiteral("画线提交结果待确认"));
        QVERIFY(store->hasPending());
        fx.own->queue("GET", kRead, reply({{"document", document(5, after)}}));
        store->refresh();
        QTRY_COMPARE(store->statusText(), QStringLiteral("画线已同步 · r5"));
        QVERIFY(store->ready());
        QCOMPARE(posts(kPatch), written);
    }

    void conflictDropsTheWriteAndReads()
    {
        bindReady();
        fx.own->queue("POST", kPatch, Reply::json(409, R"({"error":"conflict"})"));
        fx.own->queue("GET", kRead, reply({{"document", document(6, {line("z")})}}));
        // Asks for the removal of a. A 409 is a definite answer, unlike a dropped connection, so
        // nothing stays pending: the store reads again unasked, takes revision 6 with z and
        // doesn't repeat the removal.
        store->replace(QJsonArray{line("a")}, QJsonArray{});
        QTRY_COMPARE(store->statusText(), QStringLiteral("云端拒绝了这次改动，已重新载入画线"));
        QVERIFY(!store->hasPending());
        QVERIFY(store->ready());
        QCOMPARE(store->objects(), QJsonArray{line("z")});
        QCOMPARE(posts(kPatch), 1);
    }

    void rebindingWhileAWriteIsPendingWritesNothingNew()
    {
        bindReady();
        Reply held = reply({{"document", document(4, {line("a"), line("b")})}});
        held.hold = true;
        fx.own->queue("POST", kPatch, held);
        store->replace(QJsonArray{line("a")}, QJsonArray{line("a"), line("b")});
        // The write must have reached the service before the store is bound elsewhere; otherwise
        // there would be no earlier answer to ignore.
        QTRY_COMPARE(fx.own->heldCount(), 1);

        fx.own->on("GET", kRead, reply({{"document", document(1, {})}}));
        store->bind(fx.api.get(), QStringLiteral("acc-2"), QStringLiteral("us|nasdaq|stock|AAPL"));
        // Checked before the event loop runs again: bind() itself forgets the pending write,
        // without waiting for its answer.
        QVERIFY(!store->hasPending());
        fx.own->releaseAll();
        QTRY_VERIFY(!store->isBusy());
        QTest::qWait(50);
        // The earlier write's answer belongs to the earlier binding; the new one never writes.
        QCOMPARE(posts(kPatch), 1);
        QVERIFY(!store->hasPending());
        QCOMPARE(store->owner(), QStringLiteral("acc-2"));
        QVERIFY(store->objects().isEmpty());
    }

    void editsWaitForAReadyStore()
    {
        bindReady();
        // Reordering only is no change.
        store->replace(QJsonArray{line("a")}, QJsonArray{line("a")});
        // A list that is not the adopted one is refused with a message.
        store->replace(QJsonArray{line("q")}, QJsonArray{});
        QCOMPARE(store->statusText(), QStringLiteral("画线已在其他设备修改，请重新选择"));
        Reply slow = reply({{"document", document(3, {line("a")})}});
        slow.hold = true;
        fx.own->queue("GET", kRead, slow);
        store->refresh();
        // With a read under way the store isn't ready, so this edit is not sent, although its
        // starting list matches the adopted one.
        store->replace(QJsonArray{line("a")}, QJsonArray{});
        // Release only once the read is at the service; releasing before it arrives would leave
        // it held for good.
        QTRY_COMPARE(fx.own->heldCount(), 1);
        QVERIFY(!store->ready());
        fx.own->releaseAll();
        QTRY_VERIFY(store->ready());
        // Covers all three replace() calls: equal lists, a starting list that was not adopted, and
        // an edit during a read.
        QCOMPARE(posts(kPatch), 0);
    }

    void lostUndoAsksForItsReceipt()
    {
        bindReady({{"document", document(3, {line("a")})}, {"history", historyState(3, true, kUndoId)}});
        QVERIFY(store->canHistory("undo"));
        QVERIFY(!store->canHistory("redo"));
        // A 503 leaves the outcome of the undo open, so it stays pending; compare the 409 in
        // conflictDropsTheWriteAndReads.
        fx.own->queue("POST", kUndo, Reply::json(503, "{}"));
        fx.own->queue("GET", kRead, reply({{"document", document(3, {line("a")})}, {"history", historyState(3, true, kUndoId)}}));
        store->history("undo");
        QTRY_COMPARE(store->statusText(), QStringLiteral("画线提交结果待确认"));
        // The last request is the read that followed the failure, so the undo is the one before
        // it. Its operationId was made by the store and is needed to build the receipt path.
        const QJsonObject sent = QJsonDocument::fromJson(fx.own->requests()[fx.own->requests().size() - 2].body).object();
        QCOMPARE(sent.value("expectedHistoryOperationId").toString(), kUndoId);
        const QString operation = sent.value("operationId").toString();
        const QString receipt = kRead + QStringLiteral("/operations/") + operation;

        const QJsonObject input{{"instrumentKey", kInstrument}, {"expectedRevision", 3}, {"expectedHistoryOperationId", kUndoId}};
        QJsonObject op{{"operationId", operation}, {"historyAction", "undo"}, {"targetOperationId", kUndoId},
                       {"changed", false}, {"operationRevision", 4}, {"input", input}};
        // With an undo pending, refresh() asks for the receipt of that operation instead of the
        // drawings. This receipt matches the request but says "changed": false, which is not
        // accepted as confirmation.
        fx.own->queue("GET", receipt, reply({{"document", document(4, {})}, {"operation", op}}));
        store->refresh();
        QTRY_VERIFY(!store->isBusy());
        QCOMPARE(fx.own->requests().last().path, receipt);
        QVERIFY(store->hasPending());

        // Only this flag differs from the previous receipt, so it alone turns the pending undo
        // into an adopted revision 4.
        op.insert("changed", true);
        fx.own->queue("GET", receipt, reply({{"document", document(4, {})}, {"operation", op}}));
        store->refresh();
        QTRY_VERIFY(store->ready());
        QCOMPARE(store->statusText(), QStringLiteral("画线已同步 · r4"));
        QCOMPARE(posts(kUndo), 1);
    }

    // Each row is a reply to a refresh of a store that holds revision 3 with line a. A revision
    // may repeat only with the same objects, and a history must name the revision of the document
    // beside it.
    void repliesThatAreAdoptedOrRefused_data()
    {
        QTest::addColumn<QJsonObject>("body");
        QTest::addColumn<bool>("adopted");
        const QJsonArray same{line("a")};
        QTest::newRow("lower revision") << QJsonObject{{"document", document(2, same)}} << false;
        QTest::newRow("same revision, other objects") << QJsonObject{{"document", document(3, {line("b")})}} << false;
        QTest::newRow("same revision, same objects") << QJsonObject{{"document", document(3, same)}} << true;
        QTest::newRow("bare document") << document(4, {line("c")}) << true;
        // The object has an id but neither type nor points.
        QTest::newRow("invalid objects") << QJsonObject{{"document", document(4, {QJsonObject{{"id", "x"}}})}} << false;
        QJsonObject other = document(4, same);
        other.insert("ownerKey", "acc-9");
        QTest::newRow("other owner") << QJsonObject{{"document", other}} << false;
        QTest::newRow("undo id of version 1")
            << QJsonObject{{"document", document(4, same)}, {"history", historyState(4, true, "6f1c2e0b-9a7d-1c3e-8b6a-1f2d0c9e8b7a")}}
            << false;
        QTest::newRow("no undo without the id key")
            << QJsonObject{{"document", document(4, same)}, {"history", historyState(4, false, QJsonValue::Undefined)}} << false;
        QTest::newRow("no undo with null")
            << QJsonObject{{"document", document(4, same)}, {"history", historyState(4, false, QJsonValue::Null)}} << true;
        QTest::newRow("history of another revision")
            << QJsonObject{{"document", document(4, same)}, {"history", historyState(3, false, QJsonValue::Null)}} << false;
    }

    void repliesThatAreAdoptedOrRefused()
    {
        QFETCH(QJsonObject, body);
        QFETCH(bool, adopted);
        bindReady();
        fx.own->queue("GET", kRead, reply(body));
        store->refresh();
        QTRY_VERIFY(!store->isBusy());
        // A refused reply ends the loaded state, yet the objects adopted earlier stay, as the last
        // check shows.
        QCOMPARE(store->isLoaded(), adopted);
        QCOMPARE(store->statusText(), adopted ? QStringLiteral("画线已同步 · r%1").arg(store->adopted().value("revision").toInt())
                                              : QStringLiteral("云端画线读取失败"));
        if (!adopted)
            QCOMPARE(store->objects(), QJsonArray{line("a")});
    }

    void expiredSessionIsObtainedAgain()
    {
        bindReady();
        fx.own->queue("GET", kRead, Reply::json(401, "{}"));
        store->refresh();
        QTRY_COMPARE(store->statusText(), QStringLiteral("画线会话已过期"));
        // An expired session empties the list, whereas a refused reply keeps it.
        QVERIFY(store->objects().isEmpty());
        const int before = fx.own->count("GET", "/api/me");
        fx.own->queue("GET", kRead, reply({{"document", document(3, {line("a")})}}));
        store->refresh();
        QTRY_VERIFY(store->ready());
        // The refresh asked /api/me exactly once more before it read the drawings.
        QCOMPARE(fx.own->count("GET", "/api/me"), before + 1);
    }
};

TOVRA_TEST(CloudDrawingsTest)

#include "cloud_drawings_test.moc"
