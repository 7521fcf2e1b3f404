#include "support/test_registry.h"

#include "dialog_texts.h"
#include "hub_fixture.h"
#include "support/accessible_names.h"
#include "support/keyboard_focus.h"
#include "support/wait_limits.h"

#include "assistant/chat/chat_library.h"
#include "assistant/chat/model_connections_dialog.h"

#include <QComboBox>
#include <QDialog>
#include <QDialogButtonBox>
#include <QListWidget>

#include "service/service_config.h"

namespace {

const QString toneMemory = QStringLiteral("d0000000-0000-4000-8000-0000000000e1");
const QString otherMemory = QStringLiteral("d0000000-0000-4000-8000-0000000000e2");

QJsonObject memoryRecord(const QString& id, const char* title, int revision)
{
    return {{"id", id}, {"title", title}, {"content", "Plain"}, {"type", "strategy"}, {"revision", revision},
            {"status", "ACTIVE"}, {"scope", QJsonObject{{"surface", "all"}}}};
}

QJsonObject goalAsking(const char* questionId, int revision)
{
    return {{"id", HubFixture::goalA}, {"status", "AWAITING_INPUT"}, {"revision", revision},
            {"pendingQuestion", QJsonObject{{"id", questionId}, {"question", "Which market?"}}}};
}

// The first reply to a write whose outcome stays unknown: a server failure (held until the
// test releases it), a connection closed before any reply byte, or a reply that never comes
// and the client gives up on.
LoopbackServer::Reply unknownReply(const QString& kind)
{
    if (kind == QLatin1String("500"))
        return ScriptedReplies::held(LoopbackServer::Reply::json(500, R"({"error":"internal"})"));
    LoopbackServer::Reply reply;
    reply.drop = kind == QLatin1String("cut");
    reply.never = kind == QLatin1String("slow");
    return reply;
}

// A request's JSON body without its request id, which every press makes anew.
QJsonObject withoutRequestId(const QByteArray& body)
{
    QJsonObject object = QJsonDocument::fromJson(body).object();
    object.remove(QStringLiteral("clientRequestId"));
    return object;
}

}  // namespace

// The chat's forms that write what the user typed keep it until the service has taken it: the
// memory editor, a research goal's answer box and the model connection form.
class ChatDialogWritesTest : public QObject {
    Q_OBJECT

    struct Typed {
        QPointer<QWidget> field;
        QString text;
    };

    HubFixture f;
    QPointer<QDialog> form;
    QList<Typed> typed;

    // Types where the keyboard is, remembering the text for that field.
    void type(const QString& text)
    {
        typed.append({keyboard(), text});
        QTest::keyClicks(keyboard(), text);
    }

    bool tabTo(QWidget* target)
    {
        for (int step = 0; step < 8 && keyboard() != target; ++step)
            QTest::keyClick(keyboard(), Qt::Key_Tab);
        return keyboard() == target;
    }

    // The memory editor, the last dialog the library opened.
    QDialog* memoryEditor(ChatLibrary* library)
    {
        QDialog* editor = nullptr;
        for (QDialog* dialog : library->findChildren<QDialog*>(Qt::FindDirectChildrenOnly))
            editor = dialog;
        return editor;
    }

    // Opens the form and fills it in with the keyboard alone, which stays where the press is
    // made; the write's path on the loopback service, or empty when the form did not open.
    QString openAndFill(const QString& kind)
    {
        typed.clear();
        if (kind.startsWith(QLatin1String("memory"))) {
            const bool editing = kind == QLatin1String("memory edit");
            f.on("GET", "assistant/memories",
                 f.json(200, {{"memories", editing ? QJsonArray{memoryRecord(toneMemory, "Tone", 3)} : QJsonArray{}}}));
            f.hub->openLibrary();
            auto* library = f.window->findChild<ChatLibrary*>();
            if (!library)
                return {};
            auto* list = library->findChild<QListWidget*>(QStringLiteral("chatMemories"));
            // 新建 is on once the memories are in.
            QPushButton* create = buttonWith(library, f.hub->language == QLatin1String("en") ? QStringLiteral("New")
                                                                                           : QStringLiteral("新建"));
            if (!create || !TOVRA_WAIT_FOR([create] { return create->isEnabled(); }) || list->count() != (editing ? 1 : 0))
                return {};
            list->setCurrentRow(editing ? 0 : -1);
            library->edit(editing);
            form = memoryEditor(library);
            if (!form || !keyboardIn(form))
                return {};
            type(editing ? QStringLiteral("Tone of replies") : QStringLiteral("Style"));
            QTest::keyClick(keyboard(), Qt::Key_Tab);
            QTest::keyClick(keyboard(), Qt::Key_A, Qt::ControlModifier);
            type(QStringLiteral("Short and plain"));
            QTest::keyClick(keyboard(), Qt::Key_Tab, Qt::ShiftModifier);
            return QStringLiteral("assistant/memories");
        }
        if (kind == QLatin1String("goal answer")) {
            f.on("GET", "goals/" + HubFixture::goalA, f.json(200, {{"goal", goalAsking("q-1", 4)}}));
            f.hub->select(HubFixture::goalA, QStringLiteral("goal"));
            if (!TOVRA_WAIT_FOR([this] { return !f.hub->goal.isEmpty(); }))
                return {};
            f.hub->goalWrite(false);
            form = f.window->findChild<QDialog*>();
            if (!form || !keyboardIn(form))
                return {};
            type(QStringLiteral("US and HK"));
            auto* buttons = form->findChild<QDialogButtonBox*>();
            if (!buttons || !tabTo(buttons->button(QDialogButtonBox::Ok)))
                return {};
            return QStringLiteral("goals/") + HubFixture::goalA + QStringLiteral("/answers");
        }
        f.on("GET", "model-connections", f.json(200, {{"connections", QJsonArray{}}}));
        f.hub->openModels();
        form = f.window->findChild<ModelConnectionsDialog*>();
        if (!form || !keyboardIn(form))
            return {};
        auto* list = form->findChild<QComboBox*>();
        if (!TOVRA_WAIT_FOR([list] { return list->count() == 1 && list->isEnabled(); }))
            return {};
        QWidget* endpoint = fieldsNamed(form, QStringLiteral("HTTPS API")).value(0);
        endpoint->setFocus();
        type(QStringLiteral("https://m.example.com/v1"));
        QTest::keyClick(keyboard(), Qt::Key_Tab);
        type(QStringLiteral("gpt-research"));
        QTest::keyClick(keyboard(), Qt::Key_Tab);
        type(QStringLiteral("sk-test-5f1c2e0b"));
        return QStringLiteral("model-connections");
    }

    // What the service answers when it takes the write.
    QJsonObject taken(const QString& kind) const
    {
        if (kind == QLatin1String("memory new"))
            return {{"memory", QJsonObject{{"id", otherMemory}, {"content", "Short and plain"}}}};
        if (kind == QLatin1String("memory edit"))
            return {{"memory", QJsonObject{{"id", toneMemory}, {"content", "Short and plain"}}}};
        if (kind == QLatin1String("goal answer")) {
            QJsonObject running = goalAsking("q-1", 5);
            running.insert("status", "RUNNING");
            return {{"goal", running}};
        }
        return {{"id", "c2"}};
    }

private slots:
    void init()
    {
        QVERIFY(f.start());
        QVERIFY(f.signIn());
        QVERIFY(showActive(f.window.get()));
    }

    // The write is on its way: the form stays open with its fields disabled and says so;
    // neither Escape nor its close button closes it. It is refused: every field holds what was
    // typed, the failure is said and the keyboard is back where the press was made. One more
    // press sends it once more, and the service takes it. Meanwhile the record changed: the
    // second write still belongs to the record as it was when the form was opened.
    void aFailedWriteKeepsTheTyping_data()
    {
        QTest::addColumn<QString>("kind");
        QTest::addColumn<QString>("language");
        QTest::addColumn<QString>("waiting");
        QTest::addColumn<bool>("closesWhenTaken");
        const QString cn = QStringLiteral("正在发送，服务答复前此窗口保持打开。");
        const QString en = QStringLiteral("Sending; this stays open until the service answers.");
        QTest::newRow("记忆 · 新建") << "memory new" << "cn" << cn << true;
        QTest::newRow("Memory · edit") << "memory edit" << "en" << en << true;
        QTest::newRow("研究任务 · 回复") << "goal answer" << "cn" << cn << true;
        QTest::newRow("Research goal · answer") << "goal answer" << "en" << en << true;
        QTest::newRow("模型连接") << "model connection" << "cn" << cn << false;
        QTest::newRow("Model connections, in Traditional") << "model connection" << "tw"
                                                           << QStringLiteral("正在發送，服務答覆前此視窗保持開啟。") << false;
    }

    void aFailedWriteKeepsTheTyping()
    {
        QFETCH(QString, kind);
        QFETCH(QString, language);
        QFETCH(QString, waiting);
        QFETCH(bool, closesWhenTaken);
        f.hub->setLanguage(language);
        const QString path = openAndFill(kind);
        QVERIFY(!path.isEmpty());
        const QString failure = QStringLiteral("title is taken");
        f.queue("POST", path, HubFixture::held(f.json(422, {{"error", failure}})));
        f.queue("POST", path, f.json(200, taken(kind)));
        const QPointer<QWidget> pressedIn = keyboard();
        QVERIFY(pressedIn);
        QTest::keyClick(keyboard(), Qt::Key_Return);
        QTRY_COMPARE(f.fx.own->heldCount(), 1);
        QCOMPARE(f.count("POST", path), 1);

        QVERIFY(form && form->isVisible());
        for (const Typed& each : std::as_const(typed))
            QVERIFY(!each.field->isEnabled());
        QVERIFY2(labelsOf(form).contains(waiting), qPrintable(labelsOf(form)));
        QTest::keyClick(form, Qt::Key_Escape);
        form->close();
        QVERIFY(form && form->isVisible());

        // The record changes while the write is on its way.
        f.on("GET", "assistant/memories",
             f.json(200, {{"memories", QJsonArray{memoryRecord(otherMemory, "Other", 1), memoryRecord(toneMemory, "Tone!", 4)}}}));
        f.on("GET", "goals/" + HubFixture::goalA, f.json(200, {{"goal", goalAsking("q-2", 6)}}));
        f.fx.own->releaseAll();
        QTRY_VERIFY(typed.constFirst().field->isEnabled());
        QVERIFY(form && form->isVisible());
        for (const Typed& each : std::as_const(typed))
            QCOMPARE(fieldText(each.field), each.text);
        QVERIFY2(labelsOf(form).contains(failure), qPrintable(labelsOf(form)));
        QCOMPARE(keyboard(), pressedIn.data());

        QTest::keyClick(keyboard(), Qt::Key_Return);
        QTRY_COMPARE(f.count("POST", path), 2);
        const auto sent = f.requestsTo("POST", path);
        QCOMPARE(withoutRequestId(sent.at(1).body), withoutRequestId(sent.at(0).body));
        if (closesWhenTaken) {
            QTRY_VERIFY(!form);
            // The failure said before is gone once the write is taken.
            if (kind == QLatin1String("goal answer"))
                QTRY_COMPARE(f.hub->status, QString());
        } else {
            QTRY_COMPARE(f.count("GET", "model-connections"), 2);
            QVERIFY(form && form->isVisible());
        }
        HubFixture::settle();
        QCOMPARE(f.count("POST", path), 2);
    }

    // A write whose outcome is unknown may have been done: the memory editor and the goal
    // answer box keep what was sent, say so in the interface language, and the next press
    // sends that very request again under its first id, never a new one; a press while the
    // reply is awaited sends nothing.
    void aWriteOfUnknownOutcomeGoesAgainUnderItsFirstId_data()
    {
        QTest::addColumn<QString>("kind");
        QTest::addColumn<QString>("reply");
        QTest::addColumn<QString>("language");
        QTest::addColumn<QString>("said");
        const QString memory = QStringLiteral("未确认记忆是否已保存");
        const QString answer = QStringLiteral("Whether the answer arrived is not confirmed");
        QTest::newRow("记忆 · 新建 · 500") << "memory new" << "500" << "cn" << memory + QStringLiteral("：internal");
        QTest::newRow("记忆 · 新建 · cut") << "memory new" << "cut" << "cn" << memory;
        QTest::newRow("記憶 · 新建 · slow") << "memory new" << "slow" << "tw" << QStringLiteral("未確認記憶是否已儲存");
        QTest::newRow("Memory · edit · cut") << "memory edit" << "cut" << "en"
                                             << QStringLiteral("Whether the memory was saved is not confirmed");
        QTest::newRow("Goal answer · 500") << "goal answer" << "500" << "en" << answer + QStringLiteral(": internal");
        QTest::newRow("Goal answer · cut") << "goal answer" << "cut" << "en" << answer;
        QTest::newRow("研究任务 · 回复 · slow") << "goal answer" << "slow" << "cn" << QStringLiteral("未确认回复是否已送达");
    }

    void aWriteOfUnknownOutcomeGoesAgainUnderItsFirstId()
    {
        QFETCH(QString, kind);
        QFETCH(QString, reply);
        QFETCH(QString, language);
        QFETCH(QString, said);
        if (reply == QLatin1String("slow")) {
            ServiceConfig quick = serviceConfig();
            quick.hardAbortMs = 1500;
            overrideServiceConfig(quick);
        }
        f.hub->setLanguage(language);
        const QString path = openAndFill(kind);
        QVERIFY(!path.isEmpty());
        f.queue("POST", path, unknownReply(reply));
        f.queue("POST", path, f.json(200, taken(kind)));
        QTest::keyClick(keyboard(), Qt::Key_Return);
        QTRY_COMPARE(f.count("POST", path), 1);
        if (reply == QLatin1String("500")) {
            // Awaited: another Return sends nothing.
            QTRY_COMPARE(f.fx.own->heldCount(), 1);
            QTest::keyClick(keyboard(), Qt::Key_Return);
            HubFixture::settle();
            QCOMPARE(f.count("POST", path), 1);
            f.fx.own->releaseAll();
        }
        QTRY_VERIFY(form && labelsOf(form).contains(said));
        QCOMPARE(f.count("POST", path), 1);
        QVERIFY(form && form->isVisible());
        // What was sent stays as it was, and cannot be edited.
        for (const Typed& each : std::as_const(typed)) {
            QCOMPARE(fieldText(each.field), each.text);
            QVERIFY(!each.field->isEnabled());
        }
        QVERIFY(keyboardIn(form));
        QTest::keyClick(keyboard(), Qt::Key_Return);
        QTRY_COMPARE(f.count("POST", path), 2);
        const auto sent = f.requestsTo("POST", path);
        QCOMPARE(sent.at(1).body, sent.at(0).body);
        QTRY_VERIFY(!form);
        HubFixture::settle();
        QCOMPARE(f.count("POST", path), 2);
    }

    // The model connection writes carry no id the service could recognise: one whose outcome
    // is unknown is settled by reading the list before anything else is sent. Shown there, the
    // form says it was done; not shown, it says it was not, and a press sends anew. The key
    // sent is never given back to its field. A list that cannot be read settles nothing: the
    // next press reads it again and sends nothing.
    void aModelConnectionOfUnknownOutcomeIsReadBackFirst_data()
    {
        QTest::addColumn<QString>("reply");
        QTest::addColumn<bool>("listFails");
        QTest::addColumn<bool>("shown");
        QTest::addColumn<QString>("said");
        const QString saved = QStringLiteral("连接已保存（已核对连接列表）。");
        const QString notSaved = QStringLiteral("连接未保存（已核对连接列表）");
        QTest::newRow("500, saved") << "500" << false << true << saved;
        QTest::newRow("500, not saved") << "500" << false << false << notSaved;
        QTest::newRow("cut, saved") << "cut" << false << true << saved;
        QTest::newRow("cut, list unread, then not saved") << "cut" << true << false << notSaved;
        QTest::newRow("slow, not saved") << "slow" << false << false << notSaved;
    }

    void aModelConnectionOfUnknownOutcomeIsReadBackFirst()
    {
        QFETCH(QString, reply);
        QFETCH(bool, listFails);
        QFETCH(bool, shown);
        QFETCH(QString, said);
        if (reply == QLatin1String("slow")) {
            ServiceConfig quick = serviceConfig();
            quick.hardAbortMs = 1500;
            overrideServiceConfig(quick);
        }
        const QString path = openAndFill(QStringLiteral("model connection"));
        QVERIFY(!path.isEmpty());
        auto* key = form->findChild<QLineEdit*>(QStringLiteral("modelKey"));
        QVERIFY(key);
        const QJsonObject stored{{"id", "c2"}, {"label", "我的 API"}, {"credentialSource", "USER"}, {"status", "ACTIVE"},
                                 {"endpoint", "https://m.example.com/v1"},
                                 {"models", QJsonObject{{"fast", "gpt-research"}, {"reasoning", "gpt-research"}, {"pro", "gpt-research"}}},
                                 {"revision", 1}};
        if (listFails)
            f.queue("GET", path, f.json(503, {{"error", "list is down"}}));
        f.queue("GET", path, f.json(200, {{"connections", shown ? QJsonArray{stored} : QJsonArray{}}}));
        f.queue("POST", path, unknownReply(reply));
        const int reads = f.count("GET", path);
        QTest::keyClick(keyboard(), Qt::Key_Return);
        QTRY_COMPARE(f.count("POST", path), 1);
        if (reply == QLatin1String("500")) {
            QTRY_COMPARE(f.fx.own->heldCount(), 1);
            QTest::keyClick(keyboard(), Qt::Key_Return);
            HubFixture::settle();
            f.fx.own->releaseAll();
        }
        if (listFails) {
            QTRY_VERIFY(labelsOf(form).contains(QStringLiteral("核对连接列表未成功：list is down")));
            QVERIFY2(labelsOf(form).contains(QStringLiteral("未确认连接是否已保存")), qPrintable(labelsOf(form)));
            QCOMPARE(f.count("GET", path), reads + 1);
            QCOMPARE(key->text(), QString());
            // The next press reads the list again instead of sending.
            key->setFocus();
            QTest::keyClicks(key, QStringLiteral("sk-test-5f1c2e0b"));
            QTest::keyClick(key, Qt::Key_Return);
            QTRY_COMPARE(f.count("GET", path), reads + 2);
            QVERIFY(!key->text().isEmpty());
        }
        QTRY_VERIFY(form && labelsOf(form).contains(said));
        QCOMPARE(f.count("POST", path), 1);
        QCOMPARE(f.count("GET", path), reads + (listFails ? 2 : 1));
        QVERIFY(form && form->isVisible());
        if (!listFails)
            QCOMPARE(key->text(), QString());
        if (shown) {
            QCOMPARE(form->findChild<QComboBox*>()->count(), 2);
            return;
        }
        // Not done: the endpoint and model stay as typed, and a press sends anew.
        QCOMPARE(fieldText(fieldsNamed(form, QStringLiteral("HTTPS API")).value(0)), QStringLiteral("https://m.example.com/v1"));
        if (key->text().isEmpty())
            QTest::keyClicks(key, QStringLiteral("sk-test-5f1c2e0b"));
        f.queue("POST", path, f.json(200, taken(QStringLiteral("model connection"))));
        key->setFocus();
        QTest::keyClick(key, Qt::Key_Return);
        QTRY_COMPARE(f.count("POST", path), 2);
        HubFixture::settle();
        QCOMPARE(f.count("POST", path), 2);
    }

    // A write the service refused is surely not done: the failure line says what did not
    // happen in the interface language, then the service's message; the form may be edited
    // and sent anew, the model key back in its field.
    void aRefusalSaysWhatWasNotDone_data()
    {
        QTest::addColumn<QString>("kind");
        QTest::addColumn<QString>("language");
        QTest::addColumn<QString>("line");
        QTest::newRow("记忆") << "memory new" << "cn" << QStringLiteral("记忆未保存：conflict");
        QTest::newRow("記憶") << "memory edit" << "tw" << QStringLiteral("記憶未儲存：conflict");
        QTest::newRow("Memory") << "memory new" << "en" << QStringLiteral("The memory was not saved: conflict");
        QTest::newRow("模型连接") << "model connection" << "cn" << QStringLiteral("连接未保存：conflict");
        QTest::newRow("Model connections") << "model connection" << "en"
                                           << QStringLiteral("The connection was not saved: conflict");
        QTest::newRow("Goal answer") << "goal answer" << "en" << QStringLiteral("The answer was not taken: conflict");
    }

    void aRefusalSaysWhatWasNotDone()
    {
        QFETCH(QString, kind);
        QFETCH(QString, language);
        QFETCH(QString, line);
        f.hub->setLanguage(language);
        const QString path = openAndFill(kind);
        QVERIFY(!path.isEmpty());
        f.queue("POST", path, f.json(409, {{"error", "conflict"}}));
        QTest::keyClick(keyboard(), Qt::Key_Return);
        QTRY_VERIFY2(labelsOf(form).split(u'|').contains(line), qPrintable(labelsOf(form)));
        for (const Typed& each : std::as_const(typed)) {
            QCOMPARE(fieldText(each.field), each.text);
            QVERIFY(each.field->isEnabled());
        }
        f.queue("POST", path, f.json(200, taken(kind)));
        QTest::keyClick(keyboard(), Qt::Key_Return);
        QTRY_COMPARE(f.count("POST", path), 2);
        const auto sent = f.requestsTo("POST", path);
        QCOMPARE(withoutRequestId(sent.at(1).body), withoutRequestId(sent.at(0).body));
        if (kind != QLatin1String("model connection"))
            QVERIFY(QJsonDocument::fromJson(sent.at(1).body).object().value("clientRequestId")
                    != QJsonDocument::fromJson(sent.at(0).body).object().value("clientRequestId"));
    }

    // An answer given once another research is on screen is not sent to it: the box keeps
    // the answer and says why, and nothing reaches the service.
    void anAnswerStaysWithTheGoalItWasAskedFor()
    {
        f.hub->setLanguage(QStringLiteral("en"));
        f.on("GET", "goals/" + HubFixture::goalA, f.json(200, {{"goal", goalAsking("q-1", 4)}}));
        f.on("GET", "goals/" + HubFixture::goalB, f.json(200, {{"goal", QJsonObject{{"id", HubFixture::goalB}, {"status", "RUNNING"}, {"revision", 1}}}}));
        f.hub->select(HubFixture::goalA, QStringLiteral("goal"));
        QTRY_VERIFY(!f.hub->goal.isEmpty());
        f.hub->goalWrite(false);
        form = f.window->findChild<QDialog*>();
        QVERIFY(form);
        QVERIFY(keyboardIn(form));
        QTest::keyClicks(keyboard(), QStringLiteral("US"));
        f.hub->select(HubFixture::goalB, QStringLiteral("goal"));
        QTRY_COMPARE(f.hub->goal.value("id").toString(), HubFixture::goalB);
        QVERIFY(tabTo(form->findChild<QDialogButtonBox*>()->button(QDialogButtonBox::Ok)));
        QTest::keyClick(keyboard(), Qt::Key_Return);
        HubFixture::settle();
        QCOMPARE(f.count("POST", "goals/" + HubFixture::goalA + "/answers"), 0);
        QCOMPARE(f.count("POST", "goals/" + HubFixture::goalB + "/answers"), 0);
        QVERIFY(form && form->isVisible());
        QCOMPARE(fieldText(form->findChild<QPlainTextEdit*>()), QStringLiteral("US"));
        const QString moved = QStringLiteral("The selected research changed; the answer was not sent.");
        QVERIFY2(labelsOf(form).contains(moved), qPrintable(labelsOf(form)));
        QCOMPARE(f.hub->status, moved);
    }

    // Signing out closes a form even while its write is on its way.
    void signingOutClosesAFormWhoseWriteIsOnItsWay_data()
    {
        QTest::addColumn<QString>("kind");
        QTest::newRow("记忆") << "memory new";
        QTest::newRow("模型连接") << "model connection";
    }

    void signingOutClosesAFormWhoseWriteIsOnItsWay()
    {
        QFETCH(QString, kind);
        const QString path = openAndFill(kind);
        QVERIFY(!path.isEmpty());
        f.queue("POST", path, HubFixture::held(f.json(200, taken(kind))));
        QTest::keyClick(keyboard(), Qt::Key_Return);
        QTRY_COMPARE(f.fx.own->heldCount(), 1);
        f.hub->setMember(QString());
        QTRY_VERIFY(!form);
        f.fx.own->releaseAll();
        HubFixture::settle();
    }
};

TOVRA_TEST(ChatDialogWritesTest)
#include "chat_dialog_writes_test.moc"
