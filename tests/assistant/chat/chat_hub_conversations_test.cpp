#include "support/test_registry.h"

#include "hub_fixture.h"

namespace {

QJsonObject entry(const char* id)
{
    return QJsonObject{{"id", id}, {"title", QString::fromUtf8(id)}};
}

QStringList ids(const QJsonArray& entries)
{
    QStringList list;
    for (const QJsonValue& value : entries)
        list << value.toObject().value("id").toString();
    return list;
}

}  // namespace

class ChatHubConversationsTest : public QObject {
    Q_OBJECT

    HubFixture f;

private slots:
    void init() { QVERIFY(f.start()); }

    void indexPagesAppendOnce()
    {
        f.queue("GET", "conversations/index",
                f.json(200, {{"conversations", QJsonArray{entry("a"), entry("b"), entry("a")}}, {"nextCursor", "cur-1"}}));
        f.on("GET", "goals", f.json(200, {{"goals", QJsonArray{QJsonObject{{"id", HubFixture::goalA}}}}}));
        QVERIFY(f.signIn());
        QTRY_COMPARE(ids(f.hub->conversations), (QStringList{"a", "b"}));
        QTRY_COMPARE(f.hub->goals.size(), 1);
        QCOMPARE(f.hub->indexCursor, QStringLiteral("cur-1"));

        f.queue("GET", "conversations/index", f.json(200, {{"conversations", QJsonArray{entry("b"), entry("c")}}}));
        f.hub->index(true);
        QTRY_COMPARE(ids(f.hub->conversations), (QStringList{"a", "b", "c"}));
        const auto more = f.requestsTo("GET", "conversations/index").last();
        QCOMPARE(more.rawQuery, QByteArray("limit=40&before=cur-1"));
        QCOMPARE(f.count("GET", "goals"), 1);  // a further page reads no goals
        QVERIFY(f.hub->indexCursor.isEmpty());  // no cursor: paging ends

        // Without a cursor a further page reads nothing and leaves a first page on its way wanted.
        f.queue("GET", "conversations/index", HubFixture::held(f.json(200, {{"conversations", QJsonArray{entry("d")}}})));
        f.hub->index(false);
        QTRY_COMPARE(f.fx.own->heldCount(), 1);
        f.hub->index(true);
        f.fx.own->releaseAll();
        QTRY_COMPARE(ids(f.hub->conversations), QStringList{"d"});
        QCOMPARE(f.count("GET", "conversations/index"), 3);

        // A failed read keeps the list and the cursor and shows why.
        f.queue("GET", "conversations/index", f.json(200, {{"conversations", "nope"}}));
        f.hub->index(false);
        QTRY_COMPARE(f.hub->status, QStringLiteral("未读到对话目录。"));
        QCOMPARE(ids(f.hub->conversations), QStringList{"d"});
        QCOMPARE(f.hub->goals.size(), 1);
    }

    void onlyTheLatestIndexReadApplies()
    {
        QVERIFY(f.signIn());
        QTRY_COMPARE(f.count("GET", "conversations/index"), 1);
        QTRY_COMPARE(f.count("GET", "goals"), 1);
        f.queue("GET", "conversations/index", HubFixture::held(f.json(200, {{"conversations", QJsonArray{entry("old")}}})));
        f.queue("GET", "conversations/index", HubFixture::held(f.json(200, {{"conversations", QJsonArray{entry("new")}}})));
        f.queue("GET", "goals", HubFixture::held(f.json(200, {{"goals", QJsonArray{entry("g-old")}}})));
        f.queue("GET", "goals", HubFixture::held(f.json(200, {{"goals", QJsonArray{entry("g-new")}}})));
        // The first read's requests are held before the second read starts, so arrival order is known.
        f.hub->index(false);
        QTRY_COMPARE(f.fx.own->heldCount(), 2);
        f.hub->index(false);
        QTRY_COMPARE(f.fx.own->heldCount(), 4);
        // The second read is answered first, then the first: only the second applies.
        f.fx.own->release(3);
        f.fx.own->release(2);
        QTRY_COMPARE(ids(f.hub->conversations), QStringList{"new"});
        QTRY_COMPARE(ids(f.hub->goals), QStringList{"g-new"});
        f.fx.own->releaseAll();
        HubFixture::settle();
        QCOMPARE(ids(f.hub->conversations), QStringList{"new"});
        QCOMPARE(ids(f.hub->goals), QStringList{"g-new"});
        QVERIFY(f.hub->status.isEmpty());
    }

    void conversationReads()
    {
        QVERIFY(f.signIn());
        const int before = f.fx.own->requests().size();
        f.hub->load(QStringLiteral("not-a-uuid"));
        QVERIFY(!f.hub->reading);
        HubFixture::settle();
        QCOMPARE(f.fx.own->requests().size(), before);

        const QJsonObject earlier{{"id", "e1"}, {"researchGoalId", HubFixture::goalA}, {"status", "SUCCEEDED"}};
        const QJsonObject latest{{"id", "e2"}, {"researchGoalId", "none"}, {"status", "SUCCEEDED"}};
        f.queue("GET", "conversations", HubFixture::held(f.json(200, {{"turns", QJsonArray{QJsonObject{{"id", "stale"}}}}})));
        f.on("GET", "conversations", f.json(200, {{"turns", QJsonArray{earlier, latest}}}));
        f.hub->select(HubFixture::conversation, QStringLiteral("conversation"));
        QTRY_COMPARE(f.fx.own->heldCount(), 1);
        // The user switches channel while the read is out: its reply no longer applies.
        f.hub->channel = QStringLiteral("side");
        f.hub->load(HubFixture::conversation);
        QTRY_COMPARE(f.hub->turns.size(), 2);
        f.fx.own->releaseAll();
        HubFixture::settle();
        QCOMPARE(f.hub->turns.size(), 2);
        QVERIFY(!f.hub->reading);
        const auto reads = f.requestsTo("GET", "conversations");
        QCOMPARE(reads.last().rawQuery, QByteArray("conversationId=" + HubFixture::conversation.toLatin1()
                                                   + "&channel=side&limit=80"));
        // The latest turn names no valid goal, so the earlier one's goal is linked.
        QCOMPARE(f.hub->linkedGoalId, HubFixture::goalA);
        QVERIFY(!f.hub->heartbeat.isActive());

        // Turns that are no array keep what is shown.
        f.on("GET", "conversations", f.json(200, {{"turns", QJsonObject{}}}));
        f.hub->load(HubFixture::conversation);
        QTRY_COMPARE(f.hub->status, QStringLiteral("未读到对话记录。"));
        QCOMPARE(f.hub->turns.size(), 2);
    }

    // The index, the goals and a conversation's turns on their way as the user signs out: a
    // reply cut off by the sign-out is no answer. After a failed sign-out the hub asks each read
    // again, once, and shows what the service says then, never that the session changed; a
    // confirmed sign-out lets the member go and reads nothing more.
    void readsCutOffBySignOutAreAskedAgain_data()
    {
        QTest::addColumn<int>("answer");
        QTest::addColumn<bool>("repliedFirst");
        QTest::newRow("sign-out refused, replies during it") << 500 << true;
        QTest::newRow("sign-out refused, replies after its answer") << 500 << false;
        QTest::newRow("signed out") << 200 << true;
    }
    void readsCutOffBySignOutAreAskedAgain()
    {
        QFETCH(int, answer);
        QFETCH(bool, repliedFirst);
        QVERIFY(f.signIn());
        const QJsonObject turn{{"id", "t1"}, {"status", "SUCCEEDED"}};
        f.queue("GET", "conversations/index", HubFixture::held(f.json(200, {{"conversations", QJsonArray{entry("cut")}}})));
        f.queue("GET", "goals", HubFixture::held(f.json(200, {{"goals", QJsonArray{entry("g-cut")}}})));
        f.queue("GET", "conversations", HubFixture::held(f.json(200, {{"turns", QJsonArray{QJsonObject{{"id", "cut"}}}}})));
        f.on("GET", "conversations/index", f.json(200, {{"conversations", QJsonArray{entry("a"), entry("b")}}}));
        f.on("GET", "goals", f.json(200, {{"goals", QJsonArray{entry("g")}}}));
        f.on("GET", "conversations", f.json(200, {{"turns", QJsonArray{turn}}}));
        f.hub->select(HubFixture::conversation, QStringLiteral("conversation"));
        f.hub->index(false);
        QTRY_COMPARE(f.fx.own->heldCount(), 3);
        QVERIFY(f.signOut(answer));
        QTRY_COMPARE(f.fx.own->heldCount(), 4);

        if (repliedFirst) {
            for (int read = 0; read < 3; ++read)
                f.fx.own->release(0);
            // While the sign-out is on its way the hub says nothing of the cut-off replies.
            HubFixture::settle();
            QVERIFY2(f.hub->status.isEmpty(), qPrintable(f.hub->status));
            QVERIFY(f.hub->turns.isEmpty());
            QVERIFY(f.answerSignOut());
        } else {
            QVERIFY(f.answerSignOut());
            f.fx.own->releaseAll();
        }

        if (answer == 200) {
            QTRY_VERIFY(f.hub->memberId.isEmpty());
            HubFixture::settle();
            QVERIFY(f.hub->conversations.isEmpty() && f.hub->goals.isEmpty() && f.hub->turns.isEmpty());
            QCOMPARE(f.count("GET", "conversations/index"), 2);
            QCOMPARE(f.count("GET", "goals"), 2);
            QCOMPARE(f.count("GET", "conversations"), 1);
            return;
        }
        QTRY_COMPARE(f.count("GET", "conversations/index"), 3);
        QTRY_COMPARE(f.count("GET", "goals"), 3);
        QTRY_COMPARE(f.count("GET", "conversations"), 2);
        QTRY_COMPARE(ids(f.hub->conversations), (QStringList{"a", "b"}));
        QTRY_COMPARE(ids(f.hub->goals), QStringList{"g"});
        QTRY_COMPARE(f.hub->turns, QJsonArray{turn});
        QVERIFY2(f.hub->status.isEmpty(), qPrintable(f.hub->status));
        QVERIFY(!f.hub->reading);
        HubFixture::settle();
        QCOMPARE(f.count("GET", "conversations/index"), 3);
        QCOMPARE(f.count("GET", "goals"), 3);
        QCOMPARE(f.count("GET", "conversations"), 2);
        QCOMPARE(f.hub->memberId, HubFixture::member);
    }

    void selectionRules()
    {
        QVERIFY(f.signIn());
        f.on("GET", "goals/" + HubFixture::goalA, f.json(200, {{"goal", QJsonObject{{"id", HubFixture::goalA}, {"status", "DONE"}}}}));
        f.on("GET", "goals/" + HubFixture::goalB, f.json(200, {{"goal", QJsonObject{{"id", HubFixture::goalB}, {"status", "DONE"}}}}));
        f.hub->select(HubFixture::goalA, QStringLiteral("goal"));
        f.hub->turns = QJsonArray{QJsonObject{{"id", "t"}}};
        f.hub->conversationId = HubFixture::conversation;
        f.hub->report = QJsonObject{{"goalId", HubFixture::goalA}};
        // The same goal again keeps the turns, another goal clears them.
        f.hub->select(HubFixture::goalA, QStringLiteral("goal"));
        QCOMPARE(f.hub->turns.size(), 1);
        QVERIFY(f.hub->report.isEmpty());
        f.hub->select(HubFixture::goalB, QStringLiteral("goal"));
        QVERIFY(f.hub->turns.isEmpty());
        QVERIFY(f.hub->conversationId.isEmpty());
        QTRY_COMPARE(f.hub->goal.value("id").toString(), HubFixture::goalB);

        // An unconfirmed submission freezes the selection.
        f.hub->pendingRequestId = QStringLiteral("f0000000-0000-4000-8000-00000000000f");
        f.hub->draft = QStringLiteral("kept");
        f.hub->select(HubFixture::conversation, QStringLiteral("conversation"));
        f.hub->newChat();
        QCOMPARE(f.hub->goalId, HubFixture::goalB);
        QCOMPARE(f.hub->draft, QStringLiteral("kept"));
        f.hub->pendingRequestId.clear();

        f.hub->channel = QStringLiteral("side");
        f.hub->mode = QStringLiteral("chat");
        f.hub->newChat();
        QVERIFY(f.hub->goalId.isEmpty() && f.hub->goal.isEmpty() && f.hub->draft.isEmpty());
        QCOMPARE(f.hub->channel, QStringLiteral("main"));
        QCOMPARE(f.hub->mode, QStringLiteral("research"));
    }
};

TOVRA_TEST(ChatHubConversationsTest)
#include "chat_hub_conversations_test.moc"
