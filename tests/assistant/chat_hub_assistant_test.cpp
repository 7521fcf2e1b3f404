#include "support/test_registry.h"

#include "hub_fixture.h"

// The main hub's assistant: bound with the hub's chat session, cleared with the member, fed
// from the assistant draft, and its road to the pages.
class ChatHubAssistantTest : public QObject {
    Q_OBJECT

    HubFixture f;

private slots:
    void init() { QVERIFY(f.start()); }

    void followsTheHubsSession()
    {
        QVERIFY(f.hub->assistant);
        QCOMPARE(f.hub->routeNativeAction("read_navigation", {}, true), (QJsonObject{{"error", "TOOL_UNSUPPORTED"}}));
        QList<bool> flags;
        f.hub->nativeCallback = [&](const QString& operation, const QJsonObject&, bool readOnly) {
            flags << readOnly;
            return QJsonObject{{"operation", operation}};
        };
        QCOMPARE(f.hub->assistant->nativeCallback("open_asset", {}, false), (QJsonObject{{"operation", "open_asset"}}));
        QCOMPARE(flags, QList<bool>{false});
        bool prepared = false;
        f.hub->assistant->prepareNativeTarget({}, {}, [&](bool ok) { prepared = ok; });
        QVERIFY(prepared);

        QVERIFY(f.signIn());
        QCOMPARE(f.hub->assistant->session.account, HubFixture::member);
        QCOMPARE(f.hub->assistant->session.csrfToken, f.hub->session.csrfToken);

        f.on("POST", "assistant/runs", f.held(f.json(201, {{"status", "RUNNING"}})));
        f.hub->assistantDraft = QStringLiteral("看看茅台");
        f.hub->submitAssistant();
        QVERIFY(!f.hub->assistant->runId.isEmpty());
        QVERIFY(f.hub->assistantDraft.isEmpty());
        QTRY_COMPARE(f.count("POST", "assistant/runs"), 1);

        // Another member: the run client forgets the identity and its run at once.
        const quint64 generation = f.hub->assistant->generation;
        f.hub->setMember(QString());
        QVERIFY(f.hub->assistant->session.account.isEmpty());
        QVERIFY(f.hub->assistant->runId.isEmpty());
        QVERIFY(f.hub->assistant->generation > generation);
        f.fx.own->releaseAll();
        f.settle();
        QVERIFY(f.hub->assistant->status.isEmpty());
    }
};

TOVRA_TEST(ChatHubAssistantTest)
#include "chat_hub_assistant_test.moc"
