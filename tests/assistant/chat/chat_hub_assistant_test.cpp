/*
 * Tests how state and calls pass between the chat hub and its assistant, with a loopback server
 * answering the run requests. Signing in gives both the same CSRF token, submitting turns the
 * assistant draft into a run, and clearing the member drops the identity and the run and brings
 * the companion back to idle. Native operations travel from the assistant's callback to the hub,
 * which answers those of the guide and the companion itself and hands others to the window's
 * callback. Handlers for a run have to be in place before the draft is submitted.
 */
#include "support/test_registry.h"

#include "hub_fixture.h"

#include "assistant/companion/tovra_companion.h"

// The main hub's assistant: bound with the hub's chat session, cleared with the member, fed
// from the assistant draft, and its road to the pages.
class ChatHubAssistantTest : public QObject {
    Q_OBJECT

    HubFixture f;

private slots:
    void init() { QVERIFY(f.start()); }

    // Checks the native callbacks before sign-in, then the shared session, and last a run that is
    // cut off by a change of member.
    void followsTheHubsSession()
    {
        QVERIFY(f.hub->assistant);
        // No window callback is set yet, so the hub has to answer with an error of its own.
        QCOMPARE(f.hub->routeNativeAction("read_navigation", {}, true), (QJsonObject{{"error", "TOOL_UNSUPPORTED"}}));
        QList<bool> flags;
        f.hub->nativeCallback = [&](const QString& operation, const QJsonObject&, bool readOnly) {
            flags << readOnly;
            return QJsonObject{{"operation", operation}};
        };
        // The call enters at the assistant and comes out at the hub's callback, with the operation
        // and the read flag unchanged.
        QCOMPARE(f.hub->assistant->nativeCallback("open_asset", {}, false), (QJsonObject{{"operation", "open_asset"}}));
        QCOMPARE(flags, QList<bool>{false});
        bool prepared = false;
        // The test sets up nothing that prepares targets, and the answer must then be yes, given
        // before the call returns.
        f.hub->assistant->prepareNativeTarget({}, {}, [&](bool ok) { prepared = ok; });
        QVERIFY(prepared);

        QVERIFY(f.signIn());
        QCOMPARE(f.hub->assistant->session.account, HubFixture::member);
        QCOMPARE(f.hub->assistant->session.csrfToken, f.hub->session.csrfToken);

        // The reply is held so that the run is still unanswered when the member changes; it is let
        // through at the end and must change nothing.
        f.on("POST", "assistant/runs", f.held(f.json(201, {{"status", "RUNNING"}})));
        f.hub->assistantDraft = QStringLiteral("看看茅台");
        f.hub->submitAssistant();
        // The run id exists as soon as the draft is submitted, before the service has answered.
        QVERIFY(!f.hub->assistant->runId.isEmpty());
        QVERIFY(f.hub->assistantDraft.isEmpty());
        QTRY_COMPARE(f.count("POST", "assistant/runs"), 1);

        // Another member: the run client forgets the identity and its run at once.
        const quint64 generation = f.hub->assistant->generation;
        f.hub->setMember(QString());
        QVERIFY(f.hub->assistant->session.account.isEmpty());
        QVERIFY(f.hub->assistant->runId.isEmpty());
        // The generation has to move on with the change of member, and the reply released next
        // must leave the status empty.
        QVERIFY(f.hub->assistant->generation > generation);
        f.fx.own->releaseAll();
        f.settle();
        QVERIFY(f.hub->assistant->status.isEmpty());
    }

    // Brings the companion to its working animation with an unfinished run, then signs out and
    // expects it to rest at once and to stay so.
    void theCompanionRestsWhenTheMemberSignsOut()
    {
        QVERIFY(f.signIn());
        TovraCompanion* companion = f.hub->companion;
        QVERIFY(companion);
        // The run waits for a tool: the companion shows it working.
        const auto waiting = [&](const LoopbackServer::Request& request) {
            const QJsonObject sent = QJsonDocument::fromJson(request.body).object();
            return f.json(201, {{"id", sent.value("clientRequestId")}, {"status", "WAITING_TOOL"}});
        };
        f.fx.own->serve("POST", HubFixture::prefix + "assistant/runs", waiting);
        f.hub->assistantDraft = QStringLiteral("看看茅台");
        f.hub->submitAssistant();
        QTRY_COMPARE(companion->currentAnimation(), QStringLiteral("working"));
        // The path contains the run id, so this reply can only be registered after the draft has
        // been submitted.
        f.on("GET", "assistant/runs/" + f.hub->assistant->runId, f.json(200, {{"id", f.hub->assistant->runId},
                                                                              {"status", "WAITING_TOOL"}}));

        f.hub->setMember(QString());
        QVERIFY(f.hub->assistant->runId.isEmpty());
        QCOMPARE(companion->currentAnimation(), QStringLiteral("idle"));
        f.settle();
        // Checked again after settling, so that a late answer about the dropped run cannot set the
        // companion working again.
        QCOMPARE(companion->currentAnimation(), QStringLiteral("idle"));
    }

    // The window's callback records what reaches it, which shows the operations the hub kept for
    // itself.
    void routesTheGuideAndTheCompanionItself()
    {
        QList<QString> forwarded;
        f.hub->nativeCallback = [&](const QString& operation, const QJsonObject&, bool) {
            forwarded << operation;
            return QJsonObject{{"from", "window"}};
        };
        f.window->resize(1200, 800);
        f.window->show();
        // The companion is expected to become visible only after the window is on screen, so that
        // comes before its controls are read.
        QVERIFY(QTest::qWaitForWindowExposed(f.window.get()));
        TovraCompanion* companion = f.hub->companion;
        QVERIFY(companion);
        QTRY_VERIFY(companion->isVisible());

        const QJsonObject seen = f.hub->assistant->nativeCallback("read_companion_native", {}, true);
        QCOMPARE(seen, companion->observation());
        QVERIFY(seen.value("petControlsAvailable").toBool());
        const QJsonObject resize{{"target", QJsonObject{{"kind", "pet-size"}, {"size", 200}, {"renderedSize", 200}}}};
        QCOMPARE(f.hub->assistant->nativeCallback("apply_companion_native", resize, false), (QJsonObject{{"acted", true}}));
        // Read back from the companion itself, so the size was applied and not merely
        // acknowledged.
        QCOMPARE(companion->observation().value("petSize").toInt(), 200);
        // The companion's operations with the other read flag are the window's.
        QCOMPARE(f.hub->assistant->nativeCallback("read_companion_native", {}, false), (QJsonObject{{"from", "window"}}));
        QCOMPARE(f.hub->assistant->nativeCallback("apply_companion_native", resize, true), (QJsonObject{{"from", "window"}}));

        const QJsonObject guide = f.hub->assistant->nativeCallback("read_guide_native", {}, true);
        QCOMPARE(guide.value("schemaVersion").toString(), QStringLiteral("tovra.qt-guide-observation/v1"));
        // An empty request changes nothing, but the hub still answers it instead of passing it to
        // the window.
        QCOMPARE(f.hub->assistant->nativeCallback("apply_guide_native", {}, false), (QJsonObject{{"acted", false}}));
        // The guide reads the navigation through the window; nothing else of these reached it.
        QVERIFY(!forwarded.contains(QStringLiteral("read_guide_native")));
        // One each: of the two calls made for either operation, only the one with the other read
        // flag was forwarded.
        QCOMPARE(forwarded.count(QStringLiteral("read_companion_native")), 1);
        QCOMPARE(forwarded.count(QStringLiteral("apply_companion_native")), 1);
    }
};

TOVRA_TEST(ChatHubAssistantTest)
#include "chat_hub_assistant_test.moc"
