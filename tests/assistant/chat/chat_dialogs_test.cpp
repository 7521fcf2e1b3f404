/*
 * Qt Test cases that drive the chat library, its memory editor, the goal answer prompt and the
 * model connections dialog through their widgets, with a loopback service answering the requests.
 * A typical case registers canned replies with the fixture, signs in, opens a dialog through the
 * hub, finds widgets by type, object name or caption, and then checks both what is shown and what
 * the service recorded. Replies have to be registered before the action that asks for them. They
 * arrive through the event loop, so checks that depend on them wait with the QTRY macros or
 * TOVRA_WAIT_FOR. Dialogs that are expected to go away are held in a QPointer, which turns null
 * once they are deleted.
 */
#include "support/test_registry.h"

#include "dialog_texts.h"
#include "hub_fixture.h"
#include "support/accessible_names.h"
#include "support/keyboard_focus.h"

#include "assistant/chat/chat_library.h"
#include "assistant/chat/goal_answer_prompt.h"
#include "assistant/chat/model_connections_dialog.h"
#include "ui/widget_kit.h"

#include <QComboBox>
#include <QDialogButtonBox>
#include <QLabel>
#include <QLineEdit>
#include <QListWidget>
#include <QPlainTextEdit>
#include <QPushButton>

namespace {

// The memory id used in the canned replies and in the removal path. The library test answers one
// removal with a different id to get the unconfirmed message.
const QString memoryId = QStringLiteral("d0000000-0000-4000-8000-00000000000d");

}  // namespace

// The library and the model connections dialog against the loopback service.
class ChatDialogsTest : public QObject {
    Q_OBJECT

    HubFixture f;

    // Opens the library in the language and, once its first reads are in, the editor of a new
    // memory; null when either does not open.
    QDialog* newMemoryEditor(const QString& language)
    {
        // The language comes first because the button is looked up by its translated caption
        // below.
        f.hub->setLanguage(language);
        f.hub->openLibrary();
        auto* library = f.window->findChild<ChatLibrary*>();
        if (!library)
            return nullptr;
        // Any language other than "en" is looked up under the Chinese caption; the tests here pass
        // only "en" and "cn".
        QPushButton* create = buttonWith(library, language == QLatin1String("en") ? QStringLiteral("New") : QStringLiteral("新建"));
        // An enabled button is the sign that the first reads are in. Clicking a disabled button
        // does nothing, so without this wait no editor would open.
        if (!create || !TOVRA_WAIT_FOR([create] { return create->isEnabled(); }))
            return nullptr;
        create->click();
        QDialog* editor = nullptr;
        // Only direct children count, and the last one in child order wins. With no dialog at all
        // the result stays null, which callers check.
        for (QDialog* dialog : library->findChildren<QDialog*>(Qt::FindDirectChildrenOnly))
            editor = dialog;
        return editor;
    }

private slots:
    // Qt Test calls this before each test function and each data row; if it fails, the body of
    // that test is not run.
    void init() { QVERIFY(f.start()); }

    // The memory editor opens with the keyboard in its title; Tab goes on to the content and
    // leaves it again without typing a tab character, and Return in the title saves.
    void memoryEditorByKeyboardAlone()
    {
        // on() keeps answering a request with the same reply, while queue() adds a reply for a
        // single request that is used before the standing one. The save is queued because just one
        // is expected.
        f.on("GET", "assistant/memories", f.json(200, {{"memories", QJsonArray{}}}));
        f.queue("POST", "assistant/memories", f.json(200, {{"memory", QJsonObject{{"id", memoryId}, {"content", "Short answers"}}}}));
        QVERIFY(f.signIn());
        // Key events go to the widget with the focus, and a widget only gets the focus in an
        // active window, so the window is shown and activated before the editor opens.
        QVERIFY(showActive(f.window.get()));
        const QPointer<QDialog> editor = newMemoryEditor(QStringLiteral("en"));
        QVERIFY(editor);
        QVERIFY(keyboardIn(editor));
        auto* title = editor->findChild<QLineEdit*>();
        auto* content = editor->findChild<QPlainTextEdit*>();
        QCOMPARE(keyboard(), title);
        QTest::keyClicks(keyboard(), QStringLiteral("Style"));
        QTest::keyClick(keyboard(), Qt::Key_Tab);
        QCOMPARE(keyboard(), content);
        QTest::keyClicks(keyboard(), QStringLiteral("Short answers"));
        QTest::keyClick(keyboard(), Qt::Key_Tab);
        // Any push button will do: the point is that Tab moved the focus out of the text field.
        // Had it typed a tab character, the comparison of the content below would fail as well.
        QVERIFY(qobject_cast<QPushButton*>(keyboard()));
        QCOMPARE(content->toPlainText(), QStringLiteral("Short answers"));

        // Two steps back, from the button to the content and on to the title, because Return is
        // pressed in the title; in the content field it would add a line break instead.
        QTest::keyClick(keyboard(), Qt::Key_Tab, Qt::ShiftModifier);
        QCOMPARE(keyboard(), content);
        QTest::keyClick(keyboard(), Qt::Key_Tab, Qt::ShiftModifier);
        QCOMPARE(keyboard(), title);
        QTest::keyClick(keyboard(), Qt::Key_Return);
        // The request reaches the service through the event loop. Waiting for the count also makes
        // first() valid on the next line, as it must not be called on an empty list.
        QTRY_COMPARE(f.count("POST", "assistant/memories"), 1);
        const QJsonObject sent = QJsonDocument::fromJson(f.requestsTo("POST", "assistant/memories").first().body).object();
        QCOMPARE(sent.value("title").toString(), QStringLiteral("Style"));
        QCOMPARE(sent.value("content").toString(), QStringLiteral("Short answers"));
        // The QPointer turns null only when the editor is deleted, so this waits for more than the
        // dialog being hidden.
        QTRY_VERIFY(!editor);
    }

    // The answer to a research goal's question takes the first letters; Tab leaves it for the
    // buttons, where Return on OK answers with the text as typed. Escape closes the box and
    // hands nothing over.
    void goalAnswerByKeyboardAlone()
    {
        // This case needs neither sign-in nor canned replies, since the prompt hands its text to a
        // callback.
        QVERIFY(showActive(f.window.get()));
        bool accepted = false;
        QString answer;
        // Takes the place of the code that would send the answer: it records the text and reports
        // the outcome at once with an empty string and false, after which the prompt is expected
        // to close.
        const GoalAnswer given = [&accepted, &answer](const QString& text, const GoalAnswerOutcome& outcome) {
            accepted = true;
            answer = text;
            outcome(QString(), false);
        };
        askGoalAnswer(f.window.get(), QStringLiteral("Which market?"), QStringLiteral("Sending"), given);
        const QPointer<QDialog> dropped = f.window->findChild<QDialog*>();
        QVERIFY(dropped);
        QVERIFY(keyboardIn(dropped));
        QTest::keyClicks(keyboard(), QStringLiteral("EU"));
        QTest::keyClick(keyboard(), Qt::Key_Escape);
        // The first prompt has to be gone before the second opens, because the next findChild()
        // takes whichever dialog it meets first and could return the old one.
        QTRY_VERIFY(!dropped);
        QVERIFY(!accepted);

        askGoalAnswer(f.window.get(), QStringLiteral("Which market?"), QStringLiteral("Sending"), given);
        const QPointer<QDialog> dialog = f.window->findChild<QDialog*>();
        QVERIFY(dialog);
        QVERIFY(keyboardIn(dialog));
        auto* field = dialog->findChild<QPlainTextEdit*>();
        QCOMPARE(keyboard(), field);
        QTest::keyClicks(keyboard(), QStringLiteral("US"));
        QPushButton* ok = dialog->findChild<QDialogButtonBox*>()->button(QDialogButtonBox::Ok);
        // Other widgets may come before OK in the tab order, so up to three Tabs are allowed. The
        // limit keeps the loop from running forever if OK never gets the focus; the comparison
        // after it then fails.
        for (int step = 0; step < 3 && keyboard() != ok; ++step)
            QTest::keyClick(keyboard(), Qt::Key_Tab);
        QCOMPARE(keyboard(), ok);
        QCOMPARE(field->toPlainText(), QStringLiteral("US"));
        QTest::keyClick(keyboard(), Qt::Key_Return);
        // Checked without waiting: the callback has to run within the key press itself.
        QVERIFY(accepted);
        QCOMPARE(answer, QStringLiteral("US"));
        QTRY_VERIFY(!dialog);
    }

    // Follows one library from its first reads to sign-out. The same memory is removed twice: the
    // first reply names the id that was asked for and counts as saved, the second names another id
    // and must be reported as unconfirmed.
    void libraryShowsMemoriesUsageAndConfirmsWrites()
    {
        // The title is only spaces, so the row has to fall back to the content. The content holds
        // markup to show that it is displayed as text, and revision 2 has to come back in the
        // removal request.
        f.on("GET", "assistant/memories",
             f.json(200, {{"memories", QJsonArray{QJsonObject{{"id", memoryId}, {"title", "  "}, {"content", "偏好<b>简短</b>"},
                                                              {"revision", 2}}}}}));
        // The run id is malformed, so selecting this row must not ask the service for a run; that
        // is checked near the end of the test.
        f.on("GET", "assistant/history", f.json(200, {{"history", QJsonArray{QJsonObject{{"message", "m"}, {"status", "SUCCEEDED"},
                                                                                           {"runId", "not-a-run"}}}}}));
        f.on("GET", "account/credits", f.json(200, {{"credits", QJsonObject{{"availableCredits", 12.5}}}}));
        // outputTokens is left out on purpose and shows as a dash. The total of 6000000000 is
        // larger than a 32-bit integer can hold, so it only prints correctly if it is never
        // narrowed to one.
        f.on("GET", "account/usage", f.json(200, {{"usage", QJsonObject{{"inputTokens", 1200}, {"totalTokens", 6000000000.0}}}}));
        QVERIFY(f.signIn());
        f.hub->setLanguage(QStringLiteral("en"));
        f.hub->openLibrary();
        auto* library = f.window->findChild<ChatLibrary*>();
        QVERIFY(library);
        auto* memories = library->findChild<QListWidget*>(QStringLiteral("chatMemories"));
        QTRY_COMPARE(memories->count(), 1);
        QCOMPARE(memories->item(0)->text(), QStringLiteral("●  偏好<b>简短</b>"));
        // List rows draw their text as it is, but Qt renders a tooltip that looks like HTML as
        // rich text. The content therefore has to be escaped there, so that <b> reaches the
        // tooltip as &lt;b&gt;.
        QCOMPARE(memories->item(0)->toolTip(), plainToolTip(QStringLiteral("偏好<b>简短</b>")));
        QVERIFY(memories->item(0)->toolTip().contains(QStringLiteral("&lt;b&gt;")));
        auto* usage = library->findChild<QPlainTextEdit*>(QStringLiteral("chatUsage"));
        QTRY_COMPARE(usage->toPlainText(), QStringLiteral("Available credits: 12.50\ninputTokens: 1200\noutputTokens: —\ntotalTokens: 6000000000"));
        // A history row without a run id reads no run.
        library->findChild<QListWidget*>(QStringLiteral("chatHistory"))->setCurrentRow(0);

        // Queued rather than standing, so that the second removal can be given a different answer.
        f.queue("POST", "assistant/memories/" + memoryId + "/remove", f.json(200, {{"removed", true}, {"id", memoryId}}));
        memories->setCurrentRow(0);
        buttonWith(library, QStringLiteral("Remove / restore"))->click();
        QTRY_VERIFY(labelsOf(library).contains(QStringLiteral("Saved")));
        const auto sent = f.requestsTo("POST", "assistant/memories/" + memoryId + "/remove");
        QCOMPARE(sent.size(), 1);
        // The revision from the list goes back with the removal as the one the client expects to
        // change.
        QCOMPARE(QJsonDocument::fromJson(sent.first().body).object().value("expectedRevision").toInt(), 2);
        // One read on opening and one after the confirmed removal.
        QTRY_COMPARE(f.count("GET", "assistant/memories"), 2);

        // The reply says removed, but for another id, so it does not confirm this removal.
        f.queue("POST", "assistant/memories/" + memoryId + "/remove",
                f.json(200, {{"removed", true}, {"id", "e0000000-0000-4000-8000-00000000000e"}}));
        // The list has just been read again, which may clear the selection and with it the button.
        // Either state is accepted here, because row 0 is selected again next.
        QTRY_VERIFY(buttonWith(library, QStringLiteral("Remove / restore"))->isEnabled() || memories->currentRow() < 0);
        memories->setCurrentRow(0);
        buttonWith(library, QStringLiteral("Remove / restore"))->click();
        // labelsOf() joins the texts with "|". Splitting them makes the sentence match a whole
        // label and not a part of a longer one.
        QTRY_VERIFY(labelsOf(library).split(u'|').contains(QStringLiteral("Whether the memory was removed is not confirmed.")));
        // Checked this late so that a request set off by selecting the history row would have had
        // time to arrive.
        QCOMPARE(f.count("GET", "assistant/runs/not-a-run"), 0);

        // A change of language leaves it open; a change of member closes it.
        QPointer<ChatLibrary> open(library);
        f.hub->setLanguage(QStringLiteral("cn"));
        QVERIFY(open);
        // An empty member means signed out. The library is deleted through the event loop, hence
        // the wait.
        f.hub->setMember(QString());
        QTRY_VERIFY(!open);
    }

    // A failed read of the memories or the history is said on the status line until a later
    // read of the same kind succeeds; the other kind's failure, while it stands, stays said.
    void readFailuresGiveWayToLaterReads_data()
    {
        // The first two columns say how many reads of each kind fail before they begin to succeed;
        // the last is the status line after one refresh.
        QTest::addColumn<int>("memoryFailures");
        QTest::addColumn<int>("historyFailures");
        QTest::addColumn<QString>("shownAfterOneRefresh");
        QTest::newRow("memories") << 1 << 0 << QString();
        QTest::newRow("history") << 0 << 1 << QString();
        // Opening uses up one failure of each kind. On the first refresh the memories succeed and
        // the history fails a second time, so "history down" is left; the second refresh clears
        // it.
        QTest::newRow("both, the history again") << 1 << 2 << QStringLiteral("history down");
        QTest::newRow("both, the memories again") << 2 << 1 << QStringLiteral("memories down");
    }

    // Each kind is read three times: on opening and at two refreshes. The queued failures are used
    // up first and the standing replies answer the rest.
    void readFailuresGiveWayToLaterReads()
    {
        QFETCH(int, memoryFailures);
        QFETCH(int, historyFailures);
        QFETCH(QString, shownAfterOneRefresh);
        for (int failure = 0; failure < memoryFailures; ++failure)
            f.queue("GET", "assistant/memories", f.json(500, {{"error", "memories down"}}));
        for (int failure = 0; failure < historyFailures; ++failure)
            f.queue("GET", "assistant/history", f.json(500, {{"error", "history down"}}));
        f.on("GET", "assistant/memories", f.json(200, {{"memories", QJsonArray{}}}));
        f.on("GET", "assistant/history", f.json(200, {{"history", QJsonArray{}}}));
        QVERIFY(f.signIn());
        f.hub->setLanguage(QStringLiteral("en"));
        f.hub->openLibrary();
        auto* library = f.window->findChild<ChatLibrary*>();
        QVERIFY(library);
        auto* line = library->findChild<QLabel*>(QStringLiteral("chatLibraryStatus"));
        QVERIFY(line);
        auto* create = buttonWith(library, QStringLiteral("New"));
        // Each refresh's reads are both in, the memories' last: they free the buttons.
        const auto refreshed = [&](int reads) {
            // The counts are compared for equality, so a refresh that sent more than one read of a
            // kind would make the wait fail.
            return TOVRA_WAIT_FOR([&] {
                return f.count("GET", "assistant/memories") == reads && f.count("GET", "assistant/history") == reads
                    && create->isEnabled();
            });
        };
        QVERIFY(refreshed(1));
        // When both reads fail, either message may be the one shown, so only their common ending
        // is checked.
        QTRY_VERIFY(line->text().endsWith(QStringLiteral(" down")));

        buttonWith(library, QStringLiteral("↻"))->click();
        QVERIFY(refreshed(2));
        QTRY_COMPARE(line->text(), shownAfterOneRefresh);
        buttonWith(library, QStringLiteral("↻"))->click();
        QVERIFY(refreshed(3));
        QTRY_COMPARE(line->text(), QString());
        // Counted once more at the end, to catch a read started after the last wait.
        QCOMPARE(f.count("GET", "assistant/memories"), 3);
        QCOMPARE(f.count("GET", "assistant/history"), 3);
    }

    // Each field of the memory editor and of the model connections carries its caption as
    // its accessible name, in the language shown.
    void formFieldsAreNamedByTheirCaptions_data()
    {
        // The models column picks the dialog, and kind is the class name of the widget that must
        // carry the name, so a caption attached to the wrong field is noticed.
        QTest::addColumn<bool>("models");
        QTest::addColumn<QString>("language");
        QTest::addColumn<QString>("name");
        QTest::addColumn<QString>("kind");
        QTest::newRow("memory type") << false << "cn" << "类型" << "QComboBox";
        QTest::newRow("memory title") << false << "en" << "Title" << "QLineEdit";
        QTest::newRow("memory content") << false << "en" << "Content" << "QPlainTextEdit";
        QTest::newRow("saved connections") << true << "cn" << "已保存连接" << "QComboBox";
        QTest::newRow("endpoint") << true << "en" << "HTTPS API" << "QLineEdit";
        QTest::newRow("model") << true << "en" << "Model ID" << "QLineEdit";
        QTest::newRow("key") << true << "cn" << "API Key" << "QLineEdit";
    }

    // Opens the form for the row and looks its field up by accessible name alone. The models
    // branch sets the language itself; newMemoryEditor() does so for the other.
    void formFieldsAreNamedByTheirCaptions()
    {
        QFETCH(bool, models);
        QFETCH(QString, language);
        QFETCH(QString, name);
        QFETCH(QString, kind);
        QVERIFY(f.signIn());
        QWidget* form = nullptr;
        if (models) {
            f.hub->setLanguage(language);
            f.hub->openModels();
            form = f.window->findChild<ModelConnectionsDialog*>();
        } else {
            form = newMemoryEditor(language);
        }
        QVERIFY(form);
        const QList<QWidget*> found = fieldsNamed(form, name);
        // Exactly one match is wanted: none means the caption was not attached, two mean that
        // fields share a name. It also makes constFirst() valid, as QCOMPARE returns on failure.
        QCOMPARE(found.size(), 1);
        QCOMPARE(QString::fromLatin1(found.constFirst()->metaObject()->className()), kind);
    }

    // A memory the service would not take is not sent: the editor stays open with the text as
    // typed and says why; the same editor saves once the text is within the limit.
    void memoryEditorSaysWhatItRefuses_data()
    {
        QTest::addColumn<QString>("language");
        QTest::addColumn<QString>("content");
        QTest::addColumn<QString>("note");
        // The limit counts characters and not bytes: this one takes three bytes in UTF-8, yet the
        // note has to say 102400.
        QTest::newRow("100 KB") << "cn" << QString(102400, u'记') << "内容超出 1000 字限制（现为 102400 字）。";
        // The raw text has 1 + 1001 + 1 = 1003 characters. Trimming leaves 1001, one over the
        // limit, and that is the number the note must give.
        QTest::newRow("1001 once trimmed") << "en" << " " + QString(1001, u'm') + "\n"
                                           << "The content is over the limit of 1000 characters (now 1001).";
        // Nothing is left after trimming, which has its own note instead of the one about the
        // limit.
        QTest::newRow("blank") << "en" << " \n " << "Enter the content to keep.";
    }

    // Tries a refused text first and then an accepted one in the same editor, so a refusal that
    // closed or disabled the editor would fail the second half.
    void memoryEditorSaysWhatItRefuses()
    {
        QFETCH(QString, language);
        QFETCH(QString, content);
        QFETCH(QString, note);
        f.on("GET", "assistant/memories", f.json(200, {{"memories", QJsonArray{}}}));
        QVERIFY(f.signIn());
        QDialog* editor = newMemoryEditor(language);
        QVERIFY(editor);
        // The editor deletes itself once closed.
        const QPointer<QDialog> kept(editor);
        auto* text = editor->findChild<QPlainTextEdit*>();
        auto* box = editor->findChild<QDialogButtonBox*>();
        text->setPlainText(content);
        box->button(QDialogButtonBox::Save)->click();
        // Gives a request that was sent by mistake time to arrive; without it a count of zero
        // would prove little.
        f.settle();
        QCOMPARE(f.count("POST", "assistant/memories"), 0);
        QVERIFY(editor->isVisible());
        QCOMPARE(text->toPlainText(), content);
        QVERIFY2(labelsOf(editor).contains(note), qPrintable(labelsOf(editor)));

        f.queue("POST", "assistant/memories",
                f.json(200, {{"memory", QJsonObject{{"id", memoryId}, {"content", "短一些"}}}}));
        // Three characters, well within the limit, so the same Save button now sends the memory
        // and the editor closes.
        text->setPlainText(QStringLiteral("短一些"));
        box->button(QDialogButtonBox::Save)->click();
        QTRY_COMPARE(f.count("POST", "assistant/memories"), 1);
        QTRY_VERIFY(!kept);
    }

    // With nobody signed in, opening the library or the models calls requestSignIn instead, once
    // for each, and creates no dialog.
    void unboundLibraryBindsFirst()
    {
        int asked = 0;
        f.hub->requestSignIn = [&asked] { ++asked; };
        f.hub->openLibrary();
        f.hub->openModels();
        QCOMPARE(asked, 2);
        QVERIFY(!f.window->findChild<QDialog*>());
    }

    // Follows a key from its field into the one request that creates a connection, then checks
    // that it is left neither in the field, nor in a label, nor in the settings.
    void modelKeyIsSentOnceAndNeverKept()
    {
        // The user's connection is the default, so it must be marked and selected when the list
        // fills. Its revision 3 has to come back with the edit.
        f.on("GET", "model-connections",
             f.json(200, {{"defaultConnectionId", "c1"},
                          {"connections", QJsonArray{QJsonObject{{"id", "c1"}, {"label", "Mine"}, {"credentialSource", "USER"},
                                                                 {"status", "ACTIVE"}, {"endpoint", "https://m.example.com/v1"},
                                                                 {"models", QJsonObject{{"reasoning", "r1"}}}, {"revision", 3}},
                                                     QJsonObject{{"id", "s1"}, {"label", "System"}, {"credentialSource", "SYSTEM"},
                                                                 {"status", "ACTIVE"}}}}}));
        f.on("POST", "model-connections", f.json(200, {{"id", "c2"}}));
        f.on("PUT", "model-connections/c1", f.json(200, {{"id", "c1"}}));
        QVERIFY(f.signIn());
        f.hub->setLanguage(QStringLiteral("en"));
        f.hub->openModels();
        auto* dialog = f.window->findChild<ModelConnectionsDialog*>();
        QVERIFY(dialog);
        auto* list = dialog->findChild<QComboBox*>();
        QTRY_COMPARE(list->count(), 2);
        // The user's connection sits at row 1 with the default mark; row 0 is the entry whose save
        // creates a new connection further down.
        QCOMPARE(list->itemText(1), QStringLiteral("Mine   ✓"));
        QCOMPARE(list->currentIndex(), 1);
        // The endpoint and the model are taken by their order among the dialog's line edits, so
        // adding a field before them breaks this test. The key is found by object name.
        const QList<QLineEdit*> fields = dialog->findChildren<QLineEdit*>();
        QLineEdit* endpoint = fields.at(0);
        QLineEdit* model = fields.at(1);
        QLineEdit* key = dialog->findChild<QLineEdit*>(QStringLiteral("modelKey"));
        QCOMPARE(endpoint->text(), QStringLiteral("https://m.example.com/v1"));
        QCOMPARE(model->text(), QStringLiteral("r1"));
        QCOMPARE(key->echoMode(), QLineEdit::Password);
        QVERIFY(labelsOf(dialog).contains(QStringLiteral("New requests use this API.")));

        // Editing without a key sends none.
        endpoint->setText(QStringLiteral("https://m2.example.com/v1"));
        buttonWith(dialog, QStringLiteral("Save connection"))->click();
        QTRY_COMPARE(f.count("PUT", "model-connections/c1"), 1);
        const QJsonObject edit = QJsonDocument::fromJson(f.requestsTo("PUT", "model-connections/c1").first().body).object();
        QVERIFY(!edit.contains("apiKey"));
        QCOMPARE(edit.value("expectedRevision").toInt(), 3);
        // A successful save makes the dialog read the list again: once on opening, once after this
        // edit and, further down, once after the creation.
        QTRY_COMPARE(f.count("GET", "model-connections"), 2);
        // The selection changes next, so the dialog has to be done with the save and the new read
        // first.
        QTRY_VERIFY(list->isEnabled());

        // Unsafe endpoints are refused before anything is sent, and the key stays in its field.
        list->setCurrentIndex(0);
        const QString secret = QStringLiteral("sk-test-5f1c2e0b");
        // Each address breaks one rule: plain HTTP, a user and password, a query, a fragment. The
        // model and the key are filled in, so only the endpoint can be the reason for the refusal.
        for (const char* bad : {"http://m.example.com/v1", "https://u:p@m.example.com/v1", "https://m.example.com/v1?x=1",
                                "https://m.example.com/v1#f"}) {
            endpoint->setText(QLatin1String(bad));
            model->setText(QStringLiteral("m"));
            key->setText(secret);
            buttonWith(dialog, QStringLiteral("Save connection"))->click();
            QVERIFY(labelsOf(dialog).contains(QStringLiteral("Enter a valid HTTPS endpoint, model ID and API key.")));
        }
        f.settle();
        QCOMPARE(f.count("POST", "model-connections"), 0);

        // Only the endpoint is corrected. The key is not typed again, so finding it in the request
        // below shows that the refused saves left it in its field.
        endpoint->setText(QStringLiteral("https://m3.example.com/v1"));
        buttonWith(dialog, QStringLiteral("Save connection"))->click();
        // Checked without waiting: the field is emptied on the click and not when the reply comes.
        QVERIFY(key->text().isEmpty());
        QTRY_COMPARE(f.count("POST", "model-connections"), 1);
        const QJsonObject created = QJsonDocument::fromJson(f.requestsTo("POST", "model-connections").first().body).object();
        QCOMPARE(created.value("apiKey").toString(), secret);
        QCOMPARE(created.value("endpoint").toString(), QStringLiteral("https://m3.example.com/v1"));
        QTRY_COMPARE(f.count("GET", "model-connections"), 3);
        QVERIFY(!labelsOf(dialog).contains(secret));
        // Looks through every value the application's settings hold, whatever its name.
        QSettings settings;
        for (const QString& name : settings.allKeys())
            QVERIFY(!settings.value(name).toString().contains(secret));

        // Signing out closes it.
        QPointer<ModelConnectionsDialog> open(dialog);
        f.hub->setMember(QString());
        QTRY_VERIFY(!open);
    }

    // Closes the dialog while its first read is still unanswered and then lets the reply through.
    // No check follows the release: the test passes if the late reply does not reach the deleted
    // dialog and crash.
    void closedModelDialogIgnoresItsReply()
    {
        f.queue("GET", "model-connections", HubFixture::held(f.json(200, {{"connections", QJsonArray{}}})));
        QVERIFY(f.signIn());
        f.hub->openModels();
        // The request has to be held at the service before the dialog closes, or there would be no
        // reply left to arrive late.
        QTRY_COMPARE(f.fx.own->heldCount(), 1);
        QPointer<ModelConnectionsDialog> dialog = f.window->findChild<ModelConnectionsDialog*>();
        dialog->close();
        QTRY_VERIFY(!dialog);
        f.fx.own->releaseAll();
        f.settle();
    }
};

// Adds the class to the test registry. The moc file is included below because a class with
// Q_OBJECT is defined in this .cpp and not in a header.
TOVRA_TEST(ChatDialogsTest)
#include "chat_dialogs_test.moc"
