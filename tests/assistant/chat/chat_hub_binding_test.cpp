#include "support/test_registry.h"

#include "hub_fixture.h"

namespace {

const QString timedOut = QStringLiteral("连接超时，可重新连接研究工作区。");
const QString unverified = QStringLiteral("Tovra 账户无法核对。");

}  // namespace

class ChatHubBindingTest : public QObject {
    Q_OBJECT

    HubFixture f;

private slots:
    void bindingReadsTheIndexOnce()
    {
        QVERIFY(f.start());
        f.hub->auth();
        HubFixture::settle();
        QCOMPARE(f.fx.own->requests().size(), 0);  // signed out: nothing binds

        f.hub->setMember(HubFixture::member);
        QVERIFY(f.hub->connecting);
        QCOMPARE(f.hub->status, QStringLiteral("正在连接研究工作区…"));
        f.hub->auth();
        QTRY_COMPARE(f.hub->session.account, HubFixture::member);
        QVERIFY(!f.hub->connecting);
        QVERIFY(f.hub->status.isEmpty());
        QCOMPARE(f.fx.own->count("GET", "/api/me"), 1);
        // The index and the goals are read side by side: either may reach the service last.
        QTRY_COMPARE(f.count("GET", "goals"), 1);
        QTRY_COMPARE(f.count("GET", "conversations/index"), 1);
        // Bound: asking again sends nothing.
        f.hub->auth();
        HubFixture::settle();
        QCOMPARE(f.fx.own->count("GET", "/api/me"), 1);
        QCOMPARE(f.count("GET", "conversations/index"), 1);
        QCOMPARE(f.count("GET", "goals"), 1);
    }

    void lateSuccessAfterTheTimeOutChangesNothing()
    {
        QVERIFY(f.start({200, 50}));
        f.fx.own->on("GET", "/chat-workspace/api/assistant/session",
                     HubFixture::held(HubFixture::Reply::json(200, HubFixture::compact({{"authenticated", true},
                                                                                        {"ownerAccountKey", "acc-1"},
                                                                                        {"ownerPrincipalId", "9f0b6a4e-2a44-4a37-b2a4-6d1c8f3e9a01"},
                                                                                        {"csrfToken", "csrf-9d41c7"},
                                                                                        {"capabilities", QJsonObject{{"chat", true}}}}))));
        f.hub->setMember(HubFixture::member);
        QCOMPARE(f.hub->connectAttempt, 1);
        QTRY_COMPARE(f.fx.own->heldCount(), 1);
        QTRY_COMPARE(f.hub->status, timedOut);
        QVERIFY(!f.hub->connecting);
        QCOMPARE(f.hub->connectAttempt, 2);

        f.hub->setLanguage(QStringLiteral("tw"));
        QSignalSpy changed(f.hub.data(), &TovraChatHub::changed);
        f.fx.own->releaseAll();
        HubFixture::settle();
        QCOMPARE(changed.count(), 0);
        QVERIFY(f.hub->session.account.isEmpty());
        QCOMPARE(f.hub->status, timedOut);
        QCOMPARE(f.count("GET", "conversations/index"), 0);

        // Reconnecting is attempt 3 and binds, in the program's time.
        overrideChatHubTiming({22000, 50});
        serveChatHandshake(*f.fx.own, HubFixture::member);
        f.hub->auth();
        QCOMPARE(f.hub->connectAttempt, 3);
        QCOMPARE(f.hub->status, QStringLiteral("正在連接研究工作區…"));
        QTRY_COMPARE(f.hub->session.account, HubFixture::member);
        QVERIFY(f.hub->status.isEmpty());
    }

    // The binding on its way as the user signs out: a step cut off by the sign-out is no
    // failure. After a failed sign-out the hub binds, the handshake asked again once, and reads
    // its lists; a confirmed sign-out lets the member go unbound.
    void aBindingCutOffBySignOut_data()
    {
        QTest::addColumn<int>("answer");
        QTest::newRow("sign-out refused") << 500;
        QTest::newRow("signed out") << 200;
    }
    void aBindingCutOffBySignOut()
    {
        QFETCH(int, answer);
        QVERIFY(f.start());
        const QString identity = QStringLiteral("/chat-workspace/api/session");
        f.fx.own->queue("GET", identity, HubFixture::held(HubFixture::Reply::json(200, "{}")));
        f.hub->setMember(HubFixture::member);
        QTRY_COMPARE(f.fx.own->heldCount(), 1);
        QVERIFY(f.signOut(answer));
        QTRY_COMPARE(f.fx.own->heldCount(), 2);
        f.fx.own->release(0);
        HubFixture::settle();
        QVERIFY(f.hub->connecting);
        QCOMPARE(f.hub->status, QStringLiteral("正在连接研究工作区…"));
        QVERIFY(f.answerSignOut());

        const int handshakes = answer == 200 ? 1 : 2;
        if (answer == 200) {
            QTRY_VERIFY(f.hub->memberId.isEmpty());
            HubFixture::settle();
            QVERIFY(f.hub->session.account.isEmpty());
        } else {
            QTRY_COMPARE(f.hub->session.account, HubFixture::member);
            QVERIFY(f.hub->status.isEmpty());
            QTRY_COMPARE(f.count("GET", "conversations/index"), 1);
            QTRY_COMPARE(f.count("GET", "goals"), 1);
            HubFixture::settle();
        }
        QVERIFY(f.hub->status.isEmpty());
        QCOMPARE(f.fx.own->count("GET", "/api/me"), handshakes);
        QCOMPARE(f.fx.own->count("POST", "/chat-workspace/api/account/sso/embedded"), handshakes);
        QCOMPARE(f.fx.own->count("GET", identity), handshakes);
        QCOMPARE(f.fx.own->count("GET", "/chat-workspace/api/assistant/session"), handshakes - 1);
        QCOMPARE(f.count("GET", "conversations/index"), handshakes - 1);
    }

    // The client holds a binding that the user's sign-out cut off until the sign-out ends:
    // the hub's time-out does not end the binding meanwhile, and after the failed sign-out
    // the hub takes the binding that follows and reads its lists.
    void aBindingHeldForASignOutOutlastsTheTimeOut()
    {
        QVERIFY(f.start({300, 50}));
        const QString identity = QStringLiteral("/chat-workspace/api/session");
        f.fx.own->queue("GET", identity, HubFixture::held(HubFixture::Reply::json(200, "{}")));
        f.fx.api->chatSession([](const TovraResult&, const TovraChatSession&) {});
        QTRY_COMPARE(f.fx.own->heldCount(), 1);
        QVERIFY(f.signOut(500));
        // The hub joins the binding on its way with the sign-out already sent, so its time-out
        // runs out while the sign-out holds the binding; a timer twice as long, started after
        // it, says when it has.
        f.hub->setMember(HubFixture::member);
        bool past = false;
        QTimer::singleShot(2 * chatHubTiming().connectTimeoutMs, f.hub.data(), [&past] { past = true; });
        f.fx.own->release(0);
        QTRY_VERIFY(past);
        QVERIFY(f.hub->connecting);
        QCOMPARE(f.hub->status, QStringLiteral("正在连接研究工作区…"));

        // The binding starts again after the failed sign-out and has the program's time.
        overrideChatHubTiming({22000, 50});
        QVERIFY(f.answerSignOut());
        QTRY_COMPARE(f.hub->session.account, HubFixture::member);
        QVERIFY(!f.hub->connecting);
        QVERIFY(f.hub->status.isEmpty());
        QTRY_COMPARE(f.count("GET", "conversations/index"), 1);
        QTRY_COMPARE(f.count("GET", "goals"), 1);
        QCOMPARE(f.fx.own->count("GET", identity), 2);
    }

    void failedBindings_data()
    {
        QTest::addColumn<QString>("boundAccount");
        QTest::addColumn<int>("meStatus");
        QTest::addColumn<QString>("status");
        QTest::newRow("another account") << "acc-2" << 200 << unverified;
        QTest::newRow("service message shown unchanged") << "acc-1" << 503 << "维护中";
    }

    void failedBindings()
    {
        QFETCH(QString, boundAccount);
        QFETCH(int, meStatus);
        QFETCH(QString, status);
        QVERIFY(f.start());
        serveChatHandshake(*f.fx.own, boundAccount);
        if (meStatus != 200)
            f.fx.own->on("GET", "/api/me", HubFixture::Reply::json(meStatus, R"({"error":"维护中"})"));
        f.hub->setLanguage(QStringLiteral("en"));
        f.hub->setMember(HubFixture::member);
        QTRY_VERIFY(!f.hub->connecting);
        QCOMPARE(f.hub->status, status);
        QVERIFY(f.hub->session.account.isEmpty());
        QCOMPARE(f.count("GET", "conversations/index"), 0);
    }

    void heartbeatFollowsTheSelection()
    {
        QVERIFY(f.start());
        const QJsonObject queued{{"id", "d0000000-0000-4000-8000-00000000000d"}, {"status", "QUEUED"}};
        const QJsonObject done{{"id", "d0000000-0000-4000-8000-00000000000d"}, {"status", "SUCCEEDED"}};
        f.queue("GET", "conversations", f.json(200, {{"turns", QJsonArray{queued}}}));
        f.queue("GET", "conversations", f.json(200, {{"turns", QJsonArray{queued}}}));
        f.on("GET", "conversations", f.json(200, {{"turns", QJsonArray{done}}}));
        QVERIFY(f.signIn());
        f.hub->select(HubFixture::conversation, QStringLiteral("conversation"));
        QVERIFY(f.hub->reading);
        // Re-read while the last turn is queued, then the timer stops by itself.
        QTRY_COMPARE(f.count("GET", "conversations"), 3);
        QTRY_VERIFY(!f.hub->heartbeat.isActive());
        QCOMPARE(f.hub->turns.last().toObject().value("status").toString(), QStringLiteral("SUCCEEDED"));
        HubFixture::settle();
        QCOMPARE(f.count("GET", "conversations"), 3);

        // A selected goal is polled even with a conversation selected; a write in flight pauses it.
        f.on("GET", "goals/" + HubFixture::goalA, f.json(200, {{"goal", QJsonObject{{"id", HubFixture::goalA}, {"status", "RUNNING"}}}}));
        f.hub->goalId = HubFixture::goalA;
        f.hub->writing = true;
        f.hub->heartbeat.start();
        HubFixture::settle();
        QCOMPARE(f.count("GET", "goals/" + HubFixture::goalA), 0);
        f.hub->writing = false;
        QTRY_VERIFY(f.count("GET", "goals/" + HubFixture::goalA) >= 2);
        QVERIFY(f.hub->heartbeat.isActive());
        QCOMPARE(f.count("GET", "conversations"), 3);
    }
};

TOVRA_TEST(ChatHubBindingTest)
#include "chat_hub_binding_test.moc"
