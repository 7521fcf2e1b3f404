/*
 * Drives two chat dialogs with key presses over a loopback service whose replies are scripted,
 * then checks which widget has the keyboard, what opened and which request was sent. Each test
 * sets up its replies before opening the dialog, because opening it starts the reads. The memory
 * test ends at the editor that Return opens or leaves unopened. The connection test holds back the
 * list reply, so that typing can fall before or after its arrival, and follows the typed text into
 * the body of the write.
 */
#include "support/test_registry.h"

#include "dialog_texts.h"
#include "hub_fixture.h"
#include "support/accessible_names.h"
#include "support/keyboard_focus.h"

#include "assistant/chat/chat_library.h"
#include "assistant/chat/model_connections_dialog.h"

#include <QComboBox>
#include <QDialog>
#include <QListWidget>
#include <QTabWidget>

namespace {

// Only the id and title differ between entries, so the title shown in the editor is enough to tell
// which memory was opened.
QJsonObject savedMemory(const char* id, const char* title)
{
    return {{"id", QString::fromLatin1(id)}, {"title", title}, {"content", "c"}, {"type", "preference"}, {"revision", 1},
            {"status", "ACTIVE"}};
}

}  // namespace

// Where the keyboard goes in the chat's dialogs: Return in 研究工作区 and the first letters
// typed into 模型连接.
class ChatDialogKeysTest : public QObject {
    Q_OBJECT

    HubFixture f;

private slots:
    void init()
    {
        // Runs before each data row, and a failed QVERIFY here makes Qt Test skip that row's test
        // body. The window is activated last because the tests send their keys to whichever widget
        // has the focus.
        QVERIFY(f.start());
        QVERIFY(f.signIn());
        QVERIFY(showActive(f.window.get()));
    }

    // Return opens the memory chosen in the list, never a blank one; with no memory chosen,
    // or on another tab, it does nothing.
    void returnInTheWorkspaceOpensTheChosenMemory_data()
    {
        QTest::addColumn<bool>("listed");
        QTest::addColumn<bool>("history");
        QTest::addColumn<QString>("opened");  // the title the editor shows; empty: nothing opens
        // End moves to the last of the two rows, so "Second" proves that the chosen memory was
        // opened; the first row would give "First" and a blank editor an empty title.
        QTest::newRow("记忆 chosen") << true << false << "Second";
        QTest::newRow("no memory") << false << false << "";
        QTest::newRow("助手历史") << true << true << "";
    }

    void returnInTheWorkspaceOpensTheChosenMemory()
    {
        QFETCH(bool, listed);
        QFETCH(bool, history);
        QFETCH(QString, opened);
        const QJsonArray memories = listed ? QJsonArray{savedMemory("d0000000-0000-4000-8000-0000000000f1", "First"),
                                                        savedMemory("d0000000-0000-4000-8000-0000000000f2", "Second")}
                                           : QJsonArray{};
        f.on("GET", "assistant/memories", f.json(200, {{"memories", memories}}));
        f.on("GET", "assistant/history", f.json(200, {{"history", QJsonArray{QJsonObject{{"message", "m"}, {"runId", "not-a-run"}}}}}));
        f.hub->openLibrary();
        auto* library = f.window->findChild<ChatLibrary*>();
        QVERIFY(library);
        QVERIFY(keyboardIn(library));
        auto* list = library->findChild<QListWidget*>(QStringLiteral("chatMemories"));
        QPushButton* create = buttonWith(library, QStringLiteral("新建"));
        // The button becomes enabled once the memories are in, so the count below can be compared
        // without waiting.
        QTRY_VERIFY(create->isEnabled());
        QCOMPARE(list->count(), memories.size());
        // The memory list is filled in this row too, so a Return that ignored the current tab
        // could still open a memory. The single history entry gives End something to choose.
        if (history) {
            auto* tabs = library->findChild<QTabWidget*>();
            QTest::keyClick(keyboard(), Qt::Key_Tab, Qt::ControlModifier);
            QCOMPARE(tabs->currentIndex(), 1);
            auto* runs = library->findChild<QListWidget*>(QStringLiteral("chatHistory"));
            QTRY_COMPARE(runs->count(), 1);
            runs->setFocus();
            QTest::keyClick(keyboard(), Qt::Key_End);
        } else {
            list->setFocus();
            QTest::keyClick(keyboard(), Qt::Key_End);
        }
        QTest::keyClick(keyboard(), Qt::Key_Return);
        // Only direct children count, and the last one found is kept; the pointer stays null when
        // Return opened nothing.
        QDialog* editor = nullptr;
        for (QDialog* dialog : library->findChildren<QDialog*>(Qt::FindDirectChildrenOnly))
            editor = dialog;
        if (opened.isEmpty()) {
            QVERIFY(!editor);
            // Return must not have closed the workspace either.
            QVERIFY(library->isVisible());
            return;
        }
        QVERIFY(editor);
        QVERIFY(keyboardIn(editor));
        QCOMPARE(fieldText(editor->findChild<QLineEdit*>()), opened);
    }

    // 模型连接 opens with the keyboard in its first field, HTTPS API, not in the box of saved
    // connections whose type-ahead would take the first letters. Typed before the saved
    // connections arrive, the text stays and makes a new connection; typed once the default
    // one is shown, it replaces that one's endpoint. Return saves.
    void modelFormTakesTypingInItsFirstField_data()
    {
        QTest::addColumn<bool>("typedFirst");
        QTest::addColumn<bool>("away");  // the list arrives while another window is active
        QTest::newRow("typed before the list arrives") << true << false;
        QTest::newRow("typed over the default connection") << false << false;
        QTest::newRow("the default arrives while the form is in the background") << false << true;
    }

    void modelFormTakesTypingInItsFirstField()
    {
        QFETCH(bool, typedFirst);
        QFETCH(bool, away);
        // The queued reply answers the first read and is held until releaseAll(); the standing
        // empty list below serves later reads. Both write routes get an answer, so the request
        // counts decide between POST and PUT.
        f.queue("GET", "model-connections",
                HubFixture::held(f.json(200, {{"defaultConnectionId", "c1"},
                                              {"connections", QJsonArray{QJsonObject{{"id", "c1"}, {"label", "Mine"}, {"credentialSource", "USER"},
                                                                                     {"status", "ACTIVE"}, {"endpoint", "https://m.example.com/v1"},
                                                                                     {"models", QJsonObject{{"reasoning", "r1"}}}, {"revision", 3}}}}})));
        f.on("GET", "model-connections", f.json(200, {{"connections", QJsonArray{}}}));
        f.on("POST", "model-connections", f.json(200, {{"id", "c2"}}));
        f.on("PUT", "model-connections/c1", f.json(200, {{"id", "c1"}}));
        f.hub->openModels();
        auto* dialog = f.window->findChild<ModelConnectionsDialog*>();
        QVERIFY(dialog);
        QVERIFY(keyboardIn(dialog));
        auto* endpoint = fieldsNamed<QLineEdit>(dialog, QStringLiteral("HTTPS API")).value(0);
        auto* list = dialog->findChild<QComboBox*>();
        QCOMPARE(keyboard(), endpoint);
        // One held reply means the list request has reached the service, so what is typed from
        // here until the release really comes before the list.
        QTRY_COMPARE(f.fx.own->heldCount(), 1);
        if (!typedFirst) {
            QWidget elsewhere;
            if (away)
                QVERIFY(showActive(&elsewhere));
            f.fx.own->releaseAll();
            // Two entries are the saved connection and the one the box has even when no connection
            // is saved.
            QTRY_COMPARE(list->count(), 2);
            QCOMPARE(endpoint->text(), QStringLiteral("https://m.example.com/v1"));
            if (away) {
                // Activating the dialog again must bring the keyboard back to the endpoint field,
                // although the list filled the form while another window was active.
                elsewhere.hide();
                QApplication::setActiveWindow(dialog);
                QVERIFY(keyboardIn(dialog));
            }
            QCOMPARE(keyboard(), endpoint);
        }
        const QString typed = QStringLiteral("https://typed.example.com/v1");
        // No key clears the field first, so the default endpoint must be selected for typing to
        // replace it. Otherwise the field would hold both addresses and the comparison below would
        // fail.
        QTest::keyClicks(keyboard(), typed);
        // Here the list arrives after the typing, and the comparison that follows shows that it
        // did not overwrite the endpoint.
        if (typedFirst) {
            f.fx.own->releaseAll();
            QTRY_COMPARE(list->count(), 2);
        }
        QCOMPARE(endpoint->text(), typed);
        // Tab goes from the endpoint to the model and then to the key. Tabbing into a QLineEdit
        // selects its content, so text already there is replaced as well.
        QTest::keyClick(keyboard(), Qt::Key_Tab);
        QTest::keyClicks(keyboard(), QStringLiteral("m-typed"));
        QTest::keyClick(keyboard(), Qt::Key_Tab);
        QTest::keyClicks(keyboard(), QStringLiteral("sk-typed"));
        QTest::keyClick(keyboard(), Qt::Key_Return);
        // A new connection is posted to the collection, while a change to the default one is put
        // to its own path, ending in c1.
        const QByteArray method = typedFirst ? "POST" : "PUT";
        const QString path = typedFirst ? QStringLiteral("model-connections") : QStringLiteral("model-connections/c1");
        // The request arrives asynchronously; waiting for the count ensures there is a first
        // request to read below.
        QTRY_COMPARE(f.count(method, path), 1);
        const QJsonObject sent = QJsonDocument::fromJson(f.requestsTo(method, path).first().body).object();
        QCOMPARE(sent.value("endpoint").toString(), typed);
        QCOMPARE(sent.value("models").toObject().value("reasoning").toString(), QStringLiteral("m-typed"));
        QCOMPARE(sent.value("apiKey").toString(), QStringLiteral("sk-typed"));
    }
};

// The moc include that follows is needed because a Q_OBJECT class defined in a .cpp file gets its
// meta-object code from there.
TOVRA_TEST(ChatDialogKeysTest)
#include "chat_dialog_keys_test.moc"
