#include "support/test_registry.h"

#include "hub_fixture.h"

#include "assistant/chat/chat_pane.h"
#include "assistant/companion/tovra_companion.h"
#include "ui/dialogs/save_path.h"

#include <QFile>
#include <QImage>
#include <QLabel>
#include <QListWidget>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QTemporaryDir>
#include <QTextBrowser>

// The compact assistant over a real hub and its run client against the loopback service: its
// place, its draft and texts, and check and stop acting on the open run.
class ChatPaneAssistantTest : public QObject {
    Q_OBJECT

    HubFixture f;

    ChatPane* assistant()
    {
        f.hub->openAssistant();
        return f.hub->assistantPane;
    }

    // Answers each submission with a live run of that id holding `run`'s members.
    void serveRuns(QJsonObject run)
    {
        f.fx.own->serve("POST", HubFixture::prefix + QStringLiteral("assistant/runs"),
                        [run](const LoopbackServer::Request& request) mutable {
                            run.insert("id", QJsonDocument::fromJson(request.body).object().value("clientRequestId"));
                            return HubFixture::json(201, {{"run", run}});
                        });
    }

    // The texts of the labels a user of the pane reads.
    static QStringList shownTexts(ChatPane* pane)
    {
        QStringList texts;
        for (QLabel* label : pane->findChildren<QLabel*>())
            if (label->isVisibleTo(pane))
                texts << label->text();
        return texts;
    }

    QPushButton* buttonNamed(ChatPane* pane, const QString& text)
    {
        for (QPushButton* candidate : pane->findChildren<QPushButton*>())
            if (candidate->text() == text)
                return candidate;
        return nullptr;
    }

private slots:
    void init()
    {
        QVERIFY(f.start());
        f.window->resize(1440, 900);
        // Tests read the run themselves; a poll of its own would race their scripted replies.
        f.hub->assistant->timing.pollMs = 600000;
    }

    void cleanup() { setOpenPathsPicker({}); }

    // The header says what the open run does, in the language shown, also after a switch of
    // language while the run works; once the run ends it waits for input again.
    void headerFollowsTheRun_data()
    {
        QTest::addColumn<QString>("first");
        QTest::addColumn<QString>("then");
        QTest::addColumn<QString>("running");
        QTest::addColumn<QString>("runningThen");
        QTest::addColumn<QString>("ready");
        QTest::newRow("Simplified, then English") << "cn" << "en" << "正在运行" << "Running" << "Ready";
        QTest::newRow("English, then Traditional") << "en" << "tw" << "Running" << "正在執行" << "等待輸入";
        QTest::newRow("Traditional, then Simplified") << "tw" << "cn" << "正在執行" << "正在运行" << "等待输入";
    }

    void headerFollowsTheRun()
    {
        QFETCH(QString, first);
        QFETCH(QString, then);
        QFETCH(QString, running);
        QFETCH(QString, runningThen);
        QFETCH(QString, ready);
        const QStringList idle{QStringLiteral("等待输入"), QStringLiteral("Ready"), QStringLiteral("等待輸入")};
        QVERIFY(f.signIn());
        f.hub->setLanguage(first);
        ChatPane* pane = assistant();
        serveRuns({{"status", "RUNNING"}});
        pane->findChild<QPlainTextEdit*>(QStringLiteral("operatorDraft"))->setPlainText(QStringLiteral("看看茅台"));
        pane->findChild<QPushButton*>(QStringLiteral("chatSubmit"))->click();
        QTRY_VERIFY(!f.hub->assistant->busy);
        QVERIFY(!f.hub->assistant->runId.isEmpty());
        QVERIFY2(shownTexts(pane).contains(running), qPrintable(shownTexts(pane).join(u'|')));

        f.hub->setLanguage(then);
        QVERIFY2(shownTexts(pane).contains(runningThen), qPrintable(shownTexts(pane).join(u'|')));
        for (const QString& text : idle)
            QVERIFY2(!shownTexts(pane).contains(text), qPrintable(text));

        const QString runId = f.hub->assistant->runId;
        f.on("GET", "assistant/runs/" + runId, f.json(200, {{"run", QJsonObject{{"id", runId}, {"status", "SUCCEEDED"}}}}));
        f.hub->assistant->check();
        QTRY_VERIFY(f.hub->assistant->runId.isEmpty());
        QVERIFY2(shownTexts(pane).contains(ready), qPrintable(shownTexts(pane).join(u'|')));
    }

    // One status line shows the run client's status and the hub's own: the one set last is
    // the one the user reads, whichever it is, also when it was set to the text it had.
    void theNewerStatusIsShown()
    {
        QTemporaryDir dir;
        QImage image(64, 48, QImage::Format_RGB32);
        image.fill(Qt::darkGreen);
        const QString picture = dir.filePath(QStringLiteral("late.png"));
        QVERIFY(image.save(picture, "PNG"));
        const QString broken = dir.filePath(QStringLiteral("broken.png"));
        QFile file(broken);
        QVERIFY(file.open(QIODevice::WriteOnly) && file.write("not a picture") > 0);
        file.close();
        OpenPathsAnswer imagesLater;
        setOpenPathsPicker([&](QWidget*, const QString&, const QString&, OpenPathsAnswer later) { imagesLater = later; });

        // A run left open at sign-out is kept to be checked at the next sign-in.
        QVERIFY(f.signIn());
        ChatPane* pane = assistant();
        f.on("POST", "assistant/runs", HubFixture::held(f.json(201, {{"status", "RUNNING"}})));
        pane->findChild<QPlainTextEdit*>(QStringLiteral("operatorDraft"))->setPlainText(QStringLiteral("看看茅台"));
        pane->findChild<QPushButton*>(QStringLiteral("chatSubmit"))->click();
        QTRY_COMPARE(f.fx.own->heldCount(), 1);
        const QString runId = f.hub->assistant->runId;
        f.hub->setMember(QString());
        f.fx.own->releaseAll();

        // The image dialog is open while the member signs in again: the unchecked run is
        // announced first, then the dropped file.
        f.hub->attachImage();
        QVERIFY(imagesLater);
        QVERIFY(f.signIn());
        const QString unchecked = QStringLiteral("上次助手任务尚未核对，可读取原任务。");
        QTRY_VERIFY(shownTexts(pane).contains(unchecked));
        // Until it is checked the run is known by its id alone, and the header says so.
        QVERIFY2(shownTexts(pane).contains(QStringLiteral("待核对")), qPrintable(shownTexts(pane).join(u'|')));
        imagesLater(QStringList{picture});
        QVERIFY2(shownTexts(pane).contains(QStringLiteral("账户已变更，文件未附加。")), qPrintable(shownTexts(pane).join(u'|')));
        QVERIFY(!shownTexts(pane).contains(unchecked));

        // The run's next status is newer again; then a refused image after it.
        f.on("GET", "assistant/runs/" + runId, f.json(200, {{"run", QJsonObject{{"id", runId}, {"status", "SUCCEEDED"}}}}));
        f.hub->assistant->check();
        QTRY_VERIFY(shownTexts(pane).contains(QStringLiteral("已完成")));
        f.hub->attachImage();
        imagesLater(QStringList{broken});
        const QString refused = QStringLiteral("这张图片过大或无法读取。");
        QVERIFY2(shownTexts(pane).contains(refused), qPrintable(shownTexts(pane).join(u'|')));
        QVERIFY(!shownTexts(pane).contains(QStringLiteral("已完成")));

        // Newer is when a line was set, not whether its text changed: the same refusal again
        // after the run's next status, then the run's same status again after that.
        serveRuns({{"status", "RUNNING"}});
        pane->findChild<QPlainTextEdit*>(QStringLiteral("operatorDraft"))->setPlainText(QStringLiteral("再看看"));
        pane->findChild<QPushButton*>(QStringLiteral("chatSubmit"))->click();
        const QString researching = QStringLiteral("助手正在研究…");
        QTRY_VERIFY(shownTexts(pane).contains(researching));
        f.hub->attachImage();
        imagesLater(QStringList{broken});
        QVERIFY2(shownTexts(pane).contains(refused), qPrintable(shownTexts(pane).join(u'|')));
        QVERIFY(!shownTexts(pane).contains(researching));
        const QString second = f.hub->assistant->runId;
        f.on("GET", "assistant/runs/" + second, f.json(200, {{"run", QJsonObject{{"id", second}, {"status", "RUNNING"}}}}));
        f.hub->assistant->check();
        QTRY_VERIFY2(shownTexts(pane).contains(researching), qPrintable(shownTexts(pane).join(u'|')));
        QVERIFY(!shownTexts(pane).contains(refused));

        // Set back to back, within one millisecond, the later setting is still the newer.
        f.hub->status = refused;
        f.hub->assistant->status = researching;
        emit f.hub->changed();
        QVERIFY(shownTexts(pane).contains(researching));
        f.hub->status = refused;
        emit f.hub->changed();
        QVERIFY(shownTexts(pane).contains(refused));
    }

    void opensInTheCornerBesideTheDock()
    {
        ChatPane* pane = assistant();
        QVERIFY(pane);
        QCOMPARE(pane->objectName(), QStringLiteral("tovraAssistant"));
        QCOMPARE(pane->property("tovraMode").toString(), QStringLiteral("assistant"));
        QCOMPARE(pane->accessibleName(), QStringLiteral("Tovra Assistant"));
        QCOMPARE(f.hub->compactMode, QStringLiteral("assistant"));
        QCOMPARE(pane->geometry(), QRect(1010, 338, 415, 540));
        QVERIFY(!pane->isWindow());
        f.window->show();
        QVERIFY(QTest::qWaitForWindowExposed(f.window.get()));
        f.window->resize(700, 500);
        QTRY_COMPARE(pane->geometry(), QRect(270, 48, 415, 434));

        // Nothing of the chat placements: no rail, mode, profile, context or library of models.
        QVERIFY(pane->findChild<QListWidget*>()->parentWidget()->isHidden());
        for (const char* name : {"contextStrip", "modelConnections", "chatFooterPop", "chatRules"})
            QVERIFY2(pane->findChild<QWidget*>(QString::fromLatin1(name))->isHidden(), name);
        QVERIFY(!pane->findChild<QWidget*>(QStringLiteral("assistantResearchMode"))->isHidden());

        // The same pane comes back; the dock hides it, the assistant leaves the dock shown.
        QCOMPARE(assistant(), pane);
        f.hub->openChat(false);
        QVERIFY(pane->isHidden());
        assistant();
        QVERIFY(!pane->isHidden());
        QVERIFY(!f.hub->dockPane->isHidden());
    }

    void draftTextsAndResearchHandOff()
    {
        f.hub->setLanguage(QStringLiteral("en"));
        ChatPane* pane = assistant();
        auto* draft = pane->findChild<QPlainTextEdit*>(QStringLiteral("operatorDraft"));
        auto* send = pane->findChild<QPushButton*>(QStringLiteral("chatSubmit"));
        QCOMPARE(draft->placeholderText(), QStringLiteral("Ask Tovra or request an action…"));
        QVERIFY(pane->findChild<QTextBrowser*>(QStringLiteral("assistantAnswer"))->toHtml().contains(QStringLiteral("How can I help?")));
        QVERIFY(!send->isEnabled());

        // One attached image is enough to send; its button counts and removes them.
        f.hub->images = QJsonArray{QJsonObject{{"name", "a.png"}}, QJsonObject{{"name", "b.png"}}};
        emit f.hub->changed();
        QVERIFY(send->isEnabled());
        QPushButton* images = buttonNamed(pane, QStringLiteral("2 images ×"));
        QVERIFY(images && !images->isHidden());
        images->click();
        QVERIFY(f.hub->images.isEmpty());
        QVERIFY(images->isHidden());

        // The assistant's draft is its own; the research button copies it into the chat draft.
        draft->setPlainText(QStringLiteral("估值"));
        QCOMPARE(f.hub->assistantDraft, QStringLiteral("估值"));
        QVERIFY(f.hub->draft.isEmpty());
        f.hub->assistantDraft = QString(6001, u'a');
        emit f.hub->changed();
        QVERIFY(!send->isEnabled());
        f.hub->assistantDraft = QStringLiteral("估值");
        emit f.hub->changed();
        pane->findChild<QPushButton*>(QStringLiteral("assistantResearchMode"))->click();
        QCOMPARE(f.hub->draft, QStringLiteral("估值"));
        QCOMPARE(f.hub->assistantDraft, QStringLiteral("估值"));
        QVERIFY(f.hub->dockPane && !f.hub->dockPane->isHidden());
        QVERIFY(pane->isHidden());
    }

    void runsAreSentCheckedAndStoppedThroughTheRunClient()
    {
        QVERIFY(f.signIn());
        ChatPane* pane = assistant();
        auto* draft = pane->findChild<QPlainTextEdit*>(QStringLiteral("operatorDraft"));
        auto* answer = pane->findChild<QTextBrowser*>(QStringLiteral("assistantAnswer"));
        auto* send = pane->findChild<QPushButton*>(QStringLiteral("chatSubmit"));
        QPushButton* check = buttonNamed(pane, QStringLiteral("核对原任务"));
        QPushButton* stop = buttonNamed(pane, QStringLiteral("停止"));
        QVERIFY(check && stop && check->isHidden() && stop->isHidden());

        serveRuns({{"status", "RUNNING"},
                   {"text", "<b>正在读取</b>"},
                   {"toolCalls", QJsonArray{QJsonObject{{"id", "t1"}, {"name", "read_chart"}, {"status", "SUCCEEDED"}}}}});
        f.hub->answerHidden = true;
        draft->setPlainText(QStringLiteral("看看茅台"));
        send->click();
        QTRY_VERIFY(answer->toPlainText().contains(QStringLiteral("read_chart · SUCCEEDED")));
        const QString runId = f.hub->assistant->runId;
        QVERIFY(!runId.isEmpty());
        QCOMPARE(QJsonDocument::fromJson(f.requestsTo("POST", "assistant/runs").first().body).object().value("message"),
                 QJsonValue(QStringLiteral("看看茅台")));
        QVERIFY(f.hub->assistantDraft.isEmpty());
        QVERIFY(draft->toPlainText().isEmpty());
        QVERIFY(!answer->isHidden());
        // The run's text is shown escaped, after the member's message and the tool calls.
        const QString shown = answer->toPlainText();
        QVERIFY(shown.indexOf(QStringLiteral("看看茅台")) < shown.indexOf(QStringLiteral("read_chart")));
        QVERIFY(shown.indexOf(QStringLiteral("read_chart")) < shown.indexOf(QStringLiteral("<b>正在读取</b>")));
        QVERIFY(!check->isHidden() && !stop->isHidden());
        QVERIFY(!send->isEnabled());
        // The companion shows what the run does.
        QCOMPARE(f.hub->companion->currentAnimation(), QStringLiteral("thinking"));

        // Check reads the open run once; its final answer closes it.
        f.on("GET", "assistant/runs/" + runId,
             f.json(200, {{"run", QJsonObject{{"id", runId}, {"status", "SUCCEEDED"}, {"text", "茅台估值偏高"}}}}));
        check->click();
        QTRY_VERIFY(f.hub->assistant->runId.isEmpty());
        QCOMPARE(f.count("GET", "assistant/runs/" + runId), 1);
        QVERIFY(answer->toPlainText().contains(QStringLiteral("茅台估值偏高")));
        QVERIFY(check->isHidden() && stop->isHidden());
        QVERIFY(f.hub->companion->currentAnimation() != QStringLiteral("thinking"));
        bool statusShown = false;
        for (QLabel* label : pane->findChildren<QLabel*>())
            statusShown = statusShown || label->text() == QStringLiteral("已完成");
        QVERIFY(statusShown);

        // Stop cancels the next open run; the chat placements' goal is never asked.
        draft->setPlainText(QStringLiteral("再看看"));
        send->click();
        QTRY_VERIFY(!stop->isHidden());
        const QString second = f.hub->assistant->runId;
        f.on("POST", "assistant/runs/" + second + "/cancel",
             f.json(200, {{"run", QJsonObject{{"id", second}, {"status", "CANCELLED"}}}}));
        stop->click();
        QTRY_VERIFY(f.hub->assistant->runId.isEmpty());
        QCOMPARE(f.count("POST", "assistant/runs/" + second + "/cancel"), 1);
        QCOMPARE(f.count("POST", "goals/" + HubFixture::goalA + "/cancel"), 0);
    }
};

TOVRA_TEST(ChatPaneAssistantTest)
#include "chat_pane_assistant_test.moc"
