#include "support/test_registry.h"

#include "hub_fixture.h"

#include "assistant/chat/chat_pane.h"

#include <QApplication>
#include <QLineEdit>
#include <QListWidget>
#include <QPlainTextEdit>
#include <QShortcut>

// Ctrl+Return in a window that, like the main window, binds the same key for its search box:
// typed in a pane's draft it sends that draft, typed in the box it reaches the window's binding,
// whichever panes are open. Keys go through the application's shortcut map, as the user's do.
class ChatPaneKeysTest : public QObject {
    Q_OBJECT

    HubFixture f;
    QLineEdit* searchBox = nullptr;
    int searches = 0;

    // Ctrl+Return, pressed in `target` after typing `text` there.
    static void sendFrom(QWidget* target, const QString& text)
    {
        target->setFocus(Qt::OtherFocusReason);
        QTRY_VERIFY(target->hasFocus());
        QTest::keyClicks(target, text);
        QTest::keyClick(target, Qt::Key_Return, Qt::ControlModifier);
    }

private slots:
    void init()
    {
        QVERIFY(f.start());
        // Tests read the run themselves; a poll of its own would race their scripted replies.
        f.hub->assistant->timing.pollMs = 600000;
        f.window->resize(1440, 900);
        searchBox = new QLineEdit(f.window.get());
        searchBox->setGeometry(10, 10, 240, 28);
        searches = 0;
        auto* results = new QShortcut(QKeySequence(QStringLiteral("Ctrl+Return")), f.window.get());
        results->setContext(Qt::WindowShortcut);
        connect(results, &QShortcut::activated, this, [this] { ++searches; });
        f.window->show();
        QApplication::setActiveWindow(f.window.get());
        QVERIFY(QTest::qWaitForWindowActive(f.window.get()));
        QVERIFY(f.signIn());
        f.on("POST", "conversations/turns", f.json(201, {{"turn", QJsonObject{{"status", "RUNNING"}}}}));
        f.fx.own->serve("POST", HubFixture::prefix + QStringLiteral("assistant/runs"), [](const LoopbackServer::Request& request) {
            const QJsonValue id = QJsonDocument::fromJson(request.body).object().value("clientRequestId");
            return HubFixture::json(201, {{"run", QJsonObject{{"id", id}, {"status", "RUNNING"}}}});
        });
    }

    void ctrlReturnActsWhereTheFocusIs_data()
    {
        QTest::addColumn<bool>("dock");
        QTest::addColumn<bool>("assistant");
        QTest::newRow("dock") << true << false;
        QTest::newRow("compact assistant") << false << true;
        QTest::newRow("dock and compact assistant") << true << true;
        QTest::newRow("no pane") << false << false;
    }

    void ctrlReturnActsWhereTheFocusIs()
    {
        QFETCH(bool, dock);
        QFETCH(bool, assistant);
        // The dock hides the assistant; the assistant leaves the dock shown.
        if (dock)
            f.hub->openChat(false);
        if (assistant)
            f.hub->openAssistant();
        QCOMPARE(bool(f.hub->dockPane) && f.hub->dockPane->isVisible(), dock);
        QCOMPARE(bool(f.hub->assistantPane) && f.hub->assistantPane->isVisible(), assistant);

        if (dock) {
            auto* draft = f.hub->dockPane->findChild<QPlainTextEdit*>(QStringLiteral("chatDraft"));
            sendFrom(draft, QStringLiteral("cash flow"));
            QTRY_COMPARE(f.count("POST", "conversations/turns"), 1);
            const QJsonObject body = QJsonDocument::fromJson(f.requestsTo("POST", "conversations/turns").constFirst().body).object();
            QCOMPARE(body.value("message").toString(), QStringLiteral("cash flow"));
            QVERIFY(draft->toPlainText().isEmpty());
        }
        if (assistant) {
            auto* draft = f.hub->assistantPane->findChild<QPlainTextEdit*>(QStringLiteral("operatorDraft"));
            sendFrom(draft, QStringLiteral("open the chart"));
            QTRY_COMPARE(f.count("POST", "assistant/runs"), 1);
            const QJsonObject body = QJsonDocument::fromJson(f.requestsTo("POST", "assistant/runs").constFirst().body).object();
            QCOMPARE(body.value("message").toString(), QStringLiteral("open the chart"));
            QVERIFY(draft->toPlainText().isEmpty());
        }
        // A draft emptied by sending keeps the key: nothing is sent and the window's binding
        // does not act for it.
        for (ChatPane* pane : {f.hub->dockPane.data(), f.hub->assistantPane.data()})
            if (pane && pane->isVisible())
                sendFrom(pane->findChild<QPlainTextEdit*>(), QString());
        QCOMPARE(searches, 0);

        // In the search box the key is the window's, with the panes still open.
        sendFrom(searchBox, QStringLiteral("apple"));
        QCOMPARE(searches, 1);
        HubFixture::settle();
        QCOMPARE(f.count("POST", "conversations/turns"), dock ? 1 : 0);
        QCOMPARE(f.count("POST", "assistant/runs"), assistant ? 1 : 0);
    }

    // A chat window has no search box: Ctrl+Return sends its draft from anywhere in it, once,
    // and the main window's binding never sees it.
    void ctrlReturnSendsFromAnywhereInAChatWindow_data()
    {
        QTest::addColumn<QString>("focus");
        QTest::newRow("draft") << QStringLiteral("chatDraft");
        QTest::newRow("conversation list") << QStringLiteral("list");
        QTest::newRow("transcript") << QStringLiteral("chatAnswer");
    }

    void ctrlReturnSendsFromAnywhereInAChatWindow()
    {
        QFETCH(QString, focus);
        f.hub->openChat(true);
        auto* pane = f.window->findChild<ChatPane*>(QStringLiteral("tovraChatWindow"));
        QVERIFY(pane);
        QApplication::setActiveWindow(pane);
        QVERIFY(QTest::qWaitForWindowActive(pane));
        auto* draft = pane->findChild<QPlainTextEdit*>(QStringLiteral("chatDraft"));
        sendFrom(draft, QStringLiteral("cash flow"));
        QTRY_COMPARE(f.count("POST", "conversations/turns"), 1);
        QVERIFY(draft->toPlainText().isEmpty());
        HubFixture::settle();
        f.hub->pendingRequestId.clear();
        f.hub->draft = QStringLiteral("margins");
        emit f.hub->changed();

        QWidget* target = focus == QLatin1String("list") ? static_cast<QWidget*>(pane->findChild<QListWidget*>())
                                                          : pane->findChild<QWidget*>(focus);
        QVERIFY(target);
        target->setFocus(Qt::OtherFocusReason);
        QTRY_VERIFY(target->hasFocus());
        QTest::keyClick(target, Qt::Key_Return, Qt::ControlModifier);
        QTRY_COMPARE(f.count("POST", "conversations/turns"), 2);
        const QJsonObject body = QJsonDocument::fromJson(f.requestsTo("POST", "conversations/turns").constLast().body).object();
        QCOMPARE(body.value("message").toString(), QStringLiteral("margins"));
        HubFixture::settle();
        QCOMPARE(f.count("POST", "conversations/turns"), 2);
        QCOMPARE(searches, 0);
        pane->close();
    }
};

TOVRA_TEST(ChatPaneKeysTest)
#include "chat_pane_keys_test.moc"
