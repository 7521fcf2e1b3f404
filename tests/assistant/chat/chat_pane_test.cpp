/*
 * Drives a ChatPane on a real TovraChatHub and compares what the pane shows with what the hub and
 * the loopback service hold. A typical test writes the hub's public fields, emits changed() so
 * that the pane renders them, then reads the child widgets it finds by object name or type. Input
 * goes the other way: typing, clicks, links and combo choices on the widgets must come back as hub
 * state or counted requests. The fixture f is shared by all the slots and started again before
 * each one. A test whose expectation depends on a signed-in member has to call signIn() itself,
 * because init() does not.
 */
#include "support/test_registry.h"

#include "hub_fixture.h"
#include "support/url_recorder.h"

#include "assistant/chat/chat_pane.h"

#include <QComboBox>
#include <QLabel>
#include <QListWidget>
#include <QMouseEvent>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QScrollBar>
#include <QTextBrowser>

namespace {

// Builds a list entry from just an id and a title, so a rename is simulated by passing the same id
// with another title.
QJsonObject conversation(const QString& id, const QString& title)
{
    return QJsonObject{{"id", id}, {"title", title}};
}

}  // namespace

// The pane over a real hub against the loopback service: what it redraws, what its controls
// call, the dock's header drag.
class ChatPaneTest : public QObject {
    Q_OBJECT

    HubFixture f;

    // Meant to be called while no dock is showing: openChat(false) is a toggle, and a second call
    // on a visible dock would hide it, as placementsOpenToggleAndReuseSlots checks.
    ChatPane* dock()
    {
        f.hub->openChat(false);
        return f.hub->dockPane;
    }

private slots:
    // Runs before each test and each data row. The 1440 by 900 size is a precondition of the drag
    // test, whose expected dock positions are worked out from it.
    void init()
    {
        QVERIFY(f.start());
        f.window->resize(1440, 900);
    }

    // Tells a rebuild from a no-op by identity: the row must be the same QListWidgetItem and still
    // be current. An equal text alone would not show that the rows had been thrown away and made
    // again.
    void listAndTranscriptRebuildOnlyOnChange()
    {
        ChatPane* pane = dock();
        auto* list = pane->findChild<QListWidget*>();
        auto* answer = pane->findChild<QTextBrowser*>(QStringLiteral("chatAnswer"));
        f.hub->conversations = QJsonArray{conversation(HubFixture::conversation, "one")};
        f.hub->turns = QJsonArray{QJsonObject{{"message", "hello"}, {"reply", "world"}}};
        emit f.hub->changed();
        QCOMPARE(list->count(), 1);
        QListWidgetItem* first = list->item(0);
        list->setCurrentItem(first);

        // Attached after the first render, so it counts just the later rewrites of the transcript.
        QSignalSpy rewritten(answer->document(), &QTextDocument::contentsChanged);
        emit f.hub->changed();
        QCOMPARE(list->item(0), first);
        QCOMPARE(list->currentItem(), first);

        // Typing in the draft never rebuilds the transcript or the list.
        auto* draft = pane->findChild<QPlainTextEdit*>(QStringLiteral("chatDraft"));
        draft->setFocus();
        QTest::keyClicks(draft, QStringLiteral("abc"));
        // The keystrokes have to reach the hub's own draft, which shows that the pane handled them
        // and that the zero rewrites below are not due to lost input.
        QCOMPARE(f.hub->draft, QStringLiteral("abc"));
        QCOMPARE(rewritten.count(), 0);
        QCOMPARE(list->item(0), first);

        // The id stays and only the title differs, which must be enough to rebuild the rows. The
        // lost current item below is the sign that the old row is gone.
        f.hub->conversations = QJsonArray{conversation(HubFixture::conversation, "renamed")};
        emit f.hub->changed();
        QCOMPARE(list->item(0)->text(), QStringLiteral("◌  renamed"));
        QVERIFY(!list->currentItem());

        // A theme switch sets the same transcript again, once.
        pane->findChild<QPushButton*>(QStringLiteral("chatSubmit"));
        // The field is written directly, so nothing is redrawn until changed() is emitted.
        f.hub->dark = true;
        emit f.hub->changed();
        QVERIFY(rewritten.count() > 0);
        QVERIFY(pane->styleSheet().contains(QStringLiteral("#1e1f20")));
    }

    void transcriptFollowsAReaderAtTheEnd_data()
    {
        QTest::addColumn<bool>("assistant");
        QTest::newRow("dock") << false;
        QTest::newRow("compact assistant") << true;
    }

    // Exchanges long enough that the transcript is laid out in more than one step: a reader at
    // the end, or within 8 pixels of it, is at the new end once the layout is done; one
    // scrolled further up stays where it was.
    void transcriptFollowsAReaderAtTheEnd()
    {
        QFETCH(bool, assistant);
        // A small window that is really shown gives the transcript a true viewport height, without
        // which the scroll range would mean little.
        f.window->resize(1000, 560);
        f.window->show();
        QVERIFY(QTest::qWaitForWindowExposed(f.window.get()));
        if (assistant)
            f.hub->openAssistant();
        else
            f.hub->openChat(false);
        ChatPane* pane = assistant ? f.hub->assistantPane.data() : f.hub->dockPane.data();
        auto* answer = pane->findChild<QTextBrowser*>(assistant ? QStringLiteral("assistantAnswer") : QStringLiteral("chatAnswer"));
        QScrollBar* bar = answer->verticalScrollBar();
        QJsonArray turns;
        // Adds one question with a 24-line reply in the form the pane under test reads: two
        // role/content messages for the assistant, one message/reply turn for the dock. Both then
        // go through the same changed() signal.
        const auto exchange = [&](int number) {
            const QString question = QStringLiteral("question %1").arg(number);
            const QString reply = QStringList(24, QStringLiteral("line %1 of an answer that is long enough").arg(number)).join(u'\n');
            if (assistant) {
                f.hub->assistant->messages.append(QJsonObject{{"role", "user"}, {"content", question}});
                f.hub->assistant->messages.append(QJsonObject{{"role", "assistant"}, {"content", reply}});
            } else {
                turns.append(QJsonObject{{"message", question}, {"reply", reply}});
                f.hub->turns = turns;
            }
            emit f.hub->changed();
            // However the layout finishes, the range is the whole transcript's by now.
            answer->document()->size();
            // Lets queued layout and scroll work run before the caller reads the bar.
            QCoreApplication::processEvents();
        };

        // The reader starts at the end of the empty state.
        bar->setValue(bar->maximum());
        // Holds the range before an exchange. Requiring the maximum to grow keeps the next
        // comparison honest, since a reader at the end of an unchanged range would pass without
        // having been moved.
        int previous = bar->maximum();
        for (int number = 1; number <= 3; ++number) {
            exchange(number);
            QVERIFY(bar->maximum() > previous);
            QCOMPARE(bar->value(), bar->maximum());
            previous = bar->maximum();
        }

        // Eight pixels is the last distance that still counts as the end: with a maximum of 1000,
        // a reader at 992 is taken along to the new end.
        bar->setValue(bar->maximum() - 8);
        exchange(4);
        QVERIFY(bar->maximum() > previous);
        QCOMPARE(bar->value(), bar->maximum());

        // One pixel further is already scrolled up: with a maximum of 1000, a reader at 991 must
        // still be at 991 after the exchange.
        const int place = bar->maximum() - 9;
        bar->setValue(place);
        exchange(5);
        QCOMPARE(bar->value(), place);

        // A reader near the top stays there, however far down the end moves.
        bar->setValue(20);
        exchange(6);
        QCOMPARE(bar->value(), 20);
    }

    void transcriptFollowsTheEndThroughARun_data()
    {
        QTest::addColumn<QString>("placement");
        QTest::newRow("compact assistant") << QStringLiteral("assistant");
        QTest::newRow("dock") << QStringLiteral("dock");
        QTest::newRow("chat window") << QStringLiteral("window");
    }

    // A run renders the pane many times: the posted message, the run's progress (check and stop
    // buttons that take room from the transcript, a status line grown to several lines), each
    // tool row, the answer, the buttons leaving again. Whatever moves the end, a reader at the
    // end is at the end after every step, once the layout has settled.
    void transcriptFollowsTheEndThroughARun()
    {
        QFETCH(QString, placement);
        f.window->resize(1000, 560);
        f.window->show();
        QVERIFY(QTest::qWaitForWindowExposed(f.window.get()));
        ChatPane* pane = nullptr;
        if (placement == QLatin1String("assistant")) {
            f.hub->openAssistant();
            pane = f.hub->assistantPane.data();
        } else if (placement == QLatin1String("dock")) {
            f.hub->openChat(false);
            pane = f.hub->dockPane.data();
        } else {
            f.hub->openChat(true);
            pane = f.window->findChild<ChatPane*>(QStringLiteral("tovraChatWindow"));
            QVERIFY(pane);
            // The chat window is a top-level window of its own, so the main window being exposed
            // says nothing about its layout.
            QVERIFY(QTest::qWaitForWindowExposed(pane));
        }
        auto* answer = pane->findChild<QTextBrowser*>(placement == QLatin1String("assistant") ? QStringLiteral("assistantAnswer")
                                                                                             : QStringLiteral("chatAnswer"));
        QScrollBar* bar = answer->verticalScrollBar();
        // Keeps the first step that went wrong and is checked after the loop. A QVERIFY inside the
        // lambda would return from the lambda only, and the test would run on.
        QString failure;
        // One render as the pane sees it: signal, a turn of the event loop, then whatever that
        // turn queued. The bar is read only after this, because the layout may finish later than
        // the signal.
        const auto step = [&](const QString& when) {
            emit f.hub->changed();
            QTest::qWait(0);
            QCoreApplication::processEvents();
            if (failure.isEmpty() && bar->value() != bar->maximum())
                failure = QStringLiteral("%1: the reader stands at %2 of %3").arg(when).arg(bar->value()).arg(bar->maximum());
        };
        // Joins three copies of the sentence so that the status wraps to several lines and takes
        // height from the transcript, moving the end without any new text in it.
        const auto longStatus = [](const char* name) {
            return QStringList(3, QStringLiteral("Performing %1 in the window, then confirming it").arg(QLatin1String(name))).join(u' ');
        };
        TovraOperator* run = f.hub->assistant;
        QJsonArray turns;
        for (int number = 1; number <= 3; ++number) {
            const QString question = QStringLiteral("open my watchlist %1").arg(number);
            const QString reply = QStringLiteral("已为你打开自选列表。\n") + QStringList(6, QStringLiteral("detail %1").arg(number)).join(u'\n');
            if (placement == QLatin1String("assistant")) {
                run->messages.append(QJsonObject{{"role", "user"}, {"content", question}});
                step(QStringLiteral("posted %1").arg(number));
                run->runId = QStringLiteral("run-%1").arg(number);
                // Starts the run with an empty call list, which also drops the tool rows and the
                // answer text left by the previous round.
                run->run = QJsonObject{{"toolCalls", QJsonArray{}}};
                step(QStringLiteral("run %1 opened").arg(number));
                QJsonArray calls;
                for (const char* name : {"open_asset", "read_controls", "native_ui_operation"}) {
                    calls.append(QJsonObject{{"name", name}, {"status", "COMPLETED"}});
                    // The run holds its own copy of the array, so the grown list is inserted again
                    // after each append and the pane sees one, two and then three rows.
                    run->run.insert(QStringLiteral("toolCalls"), calls);
                    run->status = longStatus(name);
                    step(QStringLiteral("run %1 %2").arg(number).arg(QLatin1String(name)));
                }
                // The answer is shown first as the run's text while runId is still set. The
                // closing step then clears runId and adds the same reply to the messages before a
                // single render.
                run->run.insert(QStringLiteral("text"), reply);
                step(QStringLiteral("run %1 answered").arg(number));
                run->runId.clear();
                run->status = QStringLiteral("已完成");
                run->messages.append(QJsonObject{{"role", "assistant"}, {"content", reply}});
                step(QStringLiteral("run %1 closed").arg(number));
            } else {
                // In the dock and the chat window a posted question is first shown from
                // pendingMessage. The next step swaps it for a RUNNING turn, and the one after
                // replaces that turn with the answered one.
                f.hub->pendingMessage = question;
                f.hub->pendingRequestId = QStringLiteral("request-%1").arg(number);
                step(QStringLiteral("posted %1").arg(number));
                f.hub->pendingMessage.clear();
                turns.append(QJsonObject{{"message", question}, {"status", "RUNNING"}});
                f.hub->turns = turns;
                f.hub->status = longStatus("research");
                step(QStringLiteral("turn %1 running").arg(number));
                turns[turns.size() - 1] = QJsonObject{{"message", question}, {"reply", reply}};
                // The hub's array is a separate value from the local one, so a changed turn has to
                // be assigned again before the render.
                f.hub->turns = turns;
                step(QStringLiteral("turn %1 answered").arg(number));
                f.hub->pendingRequestId.clear();
                f.hub->status.clear();
                step(QStringLiteral("turn %1 closed").arg(number));
            }
        }
        QVERIFY2(failure.isEmpty(), qPrintable(failure));
        // Without a scrollable range each comparison in step() would have been 0 against 0 and
        // would have proved nothing.
        QVERIFY(bar->maximum() > 0);

        // A reader who scrolled up stays there through the next run.
        const int place = bar->maximum() / 2;
        bar->setValue(place);
        // Repeats just the opening of a run, a new message with a request in progress, for a
        // reader in the middle of the transcript.
        if (placement == QLatin1String("assistant")) {
            run->runId = QStringLiteral("run-4");
            run->messages.append(QJsonObject{{"role", "user"}, {"content", "later"}});
        } else {
            f.hub->pendingRequestId = QStringLiteral("request-4");
            f.hub->pendingMessage = QStringLiteral("later");
        }
        emit f.hub->changed();
        QTest::qWait(0);
        QCoreApplication::processEvents();
        QCOMPARE(bar->value(), place);
    }

    // Blank text counts as empty, and the limit is inclusive: 6000 characters can be sent, 6001
    // cannot.
    void sendFollowsTheDraftRules_data()
    {
        QTest::addColumn<QString>("draft");
        QTest::addColumn<bool>("enabled");
        QTest::newRow("empty") << QString() << false;
        QTest::newRow("blanks") << QStringLiteral("  \n ") << false;
        QTest::newRow("6000") << QString(6000, u'a') << true;
        QTest::newRow("6001") << QString(6001, u'a') << false;
    }

    void sendFollowsTheDraftRules()
    {
        QFETCH(QString, draft);
        QFETCH(bool, enabled);
        ChatPane* pane = dock();
        f.hub->draft = draft;
        emit f.hub->changed();
        auto* send = pane->findChild<QPushButton*>(QStringLiteral("chatSubmit"));
        QCOMPARE(send->isEnabled(), enabled);
        // Signed out without a sign-in hook, the button does nothing even when enabled.
        send->click();
        f.settle();
        QCOMPARE(f.count("POST", "conversations/turns"), 0);
    }

    // Past 6000 characters the compose box of each placement says why sending is off, in the
    // pane's language; the draft stays as typed and nothing is sent.
    void draftOverTheLimitIsSaid_data()
    {
        // An empty note means that the length is allowed: the label is hidden and sending is on.
        // Otherwise the note is the expected start of the label's text.
        QTest::addColumn<QString>("placement");
        QTest::addColumn<QString>("language");
        QTest::addColumn<int>("length");
        QTest::addColumn<QString>("note");
        QTest::newRow("dock at the limit") << "dock" << "cn" << 6000 << QString();
        QTest::newRow("dock") << "dock" << "cn" << 6001 << "文本超出本次消息的 6000 字限制。";
        QTest::newRow("window") << "window" << "en" << 6001 << "This message is over its limit of 6000 characters.";
        QTest::newRow("assistant") << "assistant" << "tw" << 100000 << "文本超出本次訊息的 6000 字限制。";
        QTest::newRow("assistant at the limit") << "assistant" << "en" << 6000 << QString();
    }

    void draftOverTheLimitIsSaid()
    {
        QFETCH(QString, placement);
        QFETCH(QString, language);
        QFETCH(int, length);
        QFETCH(QString, note);
        // Signed in, so the zero request counts below are due to the length limit and not to a
        // missing session.
        QVERIFY(f.signIn());
        f.hub->setLanguage(language);
        ChatPane* pane = nullptr;
        if (placement == QLatin1String("assistant")) {
            f.hub->openAssistant();
            pane = f.hub->assistantPane;
        } else {
            f.hub->openChat(placement == QLatin1String("window"));
            for (ChatPane* found : f.window->findChildren<ChatPane*>())
                if (found->objectName() == (placement == QLatin1String("window") ? "tovraChatWindow" : "tovraChatDock"))
                    pane = found;
        }
        QVERIFY(pane);
        auto* draft = pane->findChild<QPlainTextEdit*>();
        auto* send = pane->findChild<QPushButton*>(QStringLiteral("chatSubmit"));
        auto* limit = pane->findChild<QLabel*>(QStringLiteral("chatDraftLimit"));
        QVERIFY(limit);
        // Exactly length characters, with a blank at either end. At 6001 that is 1 + 5999 + 1,
        // which would be 5999 if trimmed, so the expected note shows that the limit counts the
        // draft as typed.
        const QString typed = QStringLiteral(" ") + QString(length - 2, u'a') + QStringLiteral("\n");
        draft->setPlainText(typed);
        QCOMPARE(send->isEnabled(), note.isEmpty());
        // isHidden() reads the label's own flag. isVisible() would be false here in any case while
        // the main window is not shown.
        QCOMPARE(limit->isHidden(), note.isEmpty());
        if (note.isEmpty())
            return;
        QVERIFY2(limit->text().startsWith(note), qPrintable(limit->text()));
        // The label also gives the actual length, blanks included, for example 6001.
        QVERIFY(limit->text().contains(QString::number(length)));
        send->click();
        f.settle();
        QCOMPARE(f.count("POST", "conversations/turns"), 0);
        QCOMPARE(f.count("POST", "assistant/runs"), 0);
        QCOMPARE(draft->toPlainText(), typed);
        // The hub keeps the assistant's draft apart from the chat draft, so the check has to pick
        // the one that belongs to the placement.
        QCOMPARE(placement == QLatin1String("assistant") ? f.hub->assistantDraft : f.hub->draft, typed);

        // Cut back to the limit, the note goes and sending is on again.
        draft->setPlainText(typed.left(6000));
        QVERIFY(limit->isHidden());
        QVERIFY(send->isEnabled());
    }

    void signedOutSendAsksForSignIn()
    {
        ChatPane* pane = dock();
        int asked = 0;
        f.hub->requestSignIn = [&asked] { ++asked; };
        // The draft must not be blank, or the button would be disabled and the click would never
        // reach the sign-in hook.
        f.hub->draft = QStringLiteral("hi");
        emit f.hub->changed();
        auto* draft = pane->findChild<QPlainTextEdit*>(QStringLiteral("chatDraft"));
        pane->activateWindow();
        draft->setFocus();
        pane->findChild<QPushButton*>(QStringLiteral("chatSubmit"))->click();
        QCOMPARE(asked, 1);
    }

    void linksSelectGoalsOrOpenTheWebOnly()
    {
        // The file scheme is recorded along with the web ones, so the exact list at the end can
        // show that a file link was not opened.
        UrlRecorder browser({QStringLiteral("https"), QStringLiteral("http"), QStringLiteral("file")});
        QVERIFY(f.signIn());
        ChatPane* pane = dock();
        auto* answer = pane->findChild<QTextBrowser*>(QStringLiteral("chatAnswer"));
        // The id arrives in percent-encoded braces and upper case, and must still select the goal
        // under its plain form. The malformed id after it must leave that selection alone.
        emit answer->anchorClicked(QUrl(QStringLiteral("tovra-goal:%7B") + HubFixture::goalA.toUpper() + QStringLiteral("%7D")));
        QCOMPARE(f.hub->goalId, HubFixture::goalA);
        emit answer->anchorClicked(QUrl(QStringLiteral("tovra-goal:nope")));
        QCOMPARE(f.hub->goalId, HubFixture::goalA);
        emit answer->anchorClicked(QUrl(QStringLiteral("file:///etc/passwd")));
        emit answer->anchorClicked(QUrl(QStringLiteral("https://example.com/x")));
        QCOMPARE(browser.opened, QList<QUrl>{QUrl(QStringLiteral("https://example.com/x"))});
    }

    // Uses the number of conversation reads to tell the choices apart. Index 2 moves to the side
    // channel and index 0 back to main, and each causes a read; index 1 then changes only the
    // mode, so the count stays at 3.
    void modeChoiceSetsModeAndChannel()
    {
        QVERIFY(f.signIn());
        f.on("GET", "conversations", f.json(200, {{"turns", QJsonArray{}}}));
        f.hub->select(HubFixture::conversation, QStringLiteral("conversation"));
        QTRY_COMPARE(f.count("GET", "conversations"), 1);
        // Waits for the read to finish before the next choice, so that each count belongs to one
        // switch.
        QTRY_VERIFY(!f.hub->reading);
        ChatPane* pane = dock();
        // The boxes are told apart by child order: the mode box is first and the reasoning profile
        // box second. Adding a combo box ahead of them would break this test.
        auto* modes = pane->findChildren<QComboBox*>().first();
        modes->setCurrentIndex(2);
        QCOMPARE(f.hub->mode, QStringLiteral("chat"));
        QCOMPARE(f.hub->channel, QStringLiteral("side"));
        QTRY_COMPARE(f.count("GET", "conversations"), 2);
        QTRY_VERIFY(!f.hub->reading);
        modes->setCurrentIndex(0);
        QCOMPARE(f.hub->mode, QStringLiteral("research"));
        QCOMPARE(f.hub->channel, QStringLiteral("main"));
        QTRY_COMPARE(f.count("GET", "conversations"), 3);
        QTRY_VERIFY(!f.hub->reading);
        modes->setCurrentIndex(1);
        QCOMPARE(f.hub->mode, QStringLiteral("chat"));
        f.settle();
        QCOMPARE(f.count("GET", "conversations"), 3);

        // A side channel shows "Side chat" whatever the mode; an unknown profile selects nothing.
        f.hub->channel = QStringLiteral("side");
        f.hub->mode = QStringLiteral("research");
        f.hub->reasoningProfile = QStringLiteral("turbo");
        emit f.hub->changed();
        QCOMPARE(modes->currentIndex(), 2);
        QCOMPARE(pane->findChildren<QComboBox*>().at(1)->currentIndex(), -1);
    }

    void textsFollowTheLanguage_data()
    {
        QTest::addColumn<QString>("language");
        QTest::addColumn<QString>("theme");
        QTest::addColumn<QString>("strip");
        // The page title 行情 is the same in all the rows, as it comes from the page context and is
        // not translated.
        QTest::newRow("cn") << "cn" << QStringLiteral("◐  深色") << QStringLiteral("▸  已连接当前页面 · 行情   ·   TOVRA TERMINAL");
        QTest::newRow("tw") << "tw" << QStringLiteral("◐  深色") << QStringLiteral("▸  已連接目前頁面 · 行情   ·   TOVRA TERMINAL");
        QTest::newRow("en") << "en" << QStringLiteral("◐  Dark") << QStringLiteral("▸  Connected page · 行情   ·   TOVRA TERMINAL");
    }

    void textsFollowTheLanguage()
    {
        QFETCH(QString, language);
        QFETCH(QString, theme);
        QFETCH(QString, strip);
        ChatPane* pane = dock();
        // No changed() is emitted by hand here: the two setters have to refresh the pane
        // themselves.
        f.hub->setContext(QJsonObject{{"title", "行情"}, {"view", QJsonObject{{"symbol", "600519.SH"}}}});
        f.hub->setLanguage(language);
        QStringList texts;
        for (QPushButton* button : pane->findChildren<QPushButton*>())
            texts << button->text();
        QVERIFY2(texts.contains(theme), qPrintable(texts.join(u'|')));
        QVERIFY(texts.contains(strip));
        QCOMPARE(pane->findChild<QPushButton*>(QStringLiteral("contextStrip"))->text(), strip);
        bool detail = false;
        for (QLabel* label : pane->findChildren<QLabel*>())
            detail = detail || label->text() == QLatin1String("600519.SH");
        QVERIFY(detail);
    }

    void goalButtonsFollowItsState()
    {
        ChatPane* pane = dock();
        pane->show();
        // isVisibleTo(pane) asks whether a button would show if the pane did, so the result does
        // not depend on the main window, which this test leaves hidden.
        const auto visibleTexts = [pane] {
            QStringList shown;
            for (QPushButton* button : pane->findChildren<QPushButton*>())
                if (button->isVisibleTo(pane))
                    shown << button->text();
            return shown;
        };
        f.hub->goalId = HubFixture::goalA;
        f.hub->goal = QJsonObject{{"status", "AWAITING_INPUT"}};
        emit f.hub->changed();
        QVERIFY(visibleTexts().contains(QStringLiteral("停止")));
        QVERIFY(visibleTexts().contains(QStringLiteral("回复并继续")));
        QVERIFY(visibleTexts().contains(QStringLiteral("研究报告")));
        f.hub->goal = QJsonObject{{"status", "SUCCEEDED"}};
        // The index speaks of 3 units while the one page read so far holds a single chunk, so part
        // of the report is left and the button to read on must appear.
        f.hub->report = QJsonObject{{"index", QJsonObject{{"units", 3}}},
                                    {"pages", QJsonArray{QJsonObject{{"offset", 0}, {"chunks", QJsonArray{QJsonObject{{"text", "a"}}}}}}}};
        emit f.hub->changed();
        QVERIFY(!visibleTexts().contains(QStringLiteral("停止")));
        QVERIFY(!visibleTexts().contains(QStringLiteral("回复并继续")));
        QVERIFY(visibleTexts().contains(QStringLiteral("继续读取报告")));
    }

    void dockDragStopsAtTheEdges()
    {
        f.window->show();
        QVERIFY(QTest::qWaitForWindowExposed(f.window.get()));
        ChatPane* pane = dock();
        QTRY_COMPARE(pane->geometry(), QRect(470, 36, 760, 640));
        QWidget* bar = pane->findChild<QWidget*>(QStringLiteral("chatBar"));
        const QPoint start = bar->mapToGlobal(QPoint(5, 5));
        // Sends mouse events straight to the header bar. The local position is worked out anew for
        // each event because the bar moves with the pane. Moves report the left button as held
        // even after a right press, so only the refused press can keep the dock still.
        const auto send = [bar](QEvent::Type type, const QPoint& global, Qt::MouseButton button) {
            QMouseEvent event(type, bar->mapFromGlobal(global), global, button,
                              type == QEvent::MouseMove ? Qt::LeftButton : Qt::MouseButtons(button), Qt::NoModifier);
            return QApplication::sendEvent(bar, &event) && event.isAccepted();
        };
        // A right-button press does not start a drag.
        send(QEvent::MouseButtonPress, start, Qt::RightButton);
        send(QEvent::MouseMove, start + QPoint(-100, 0), Qt::NoButton);
        QCOMPARE(pane->pos(), QPoint(470, 36));
        send(QEvent::MouseButtonRelease, start, Qt::RightButton);

        send(QEvent::MouseButtonPress, start, Qt::LeftButton);
        send(QEvent::MouseMove, start + QPoint(-2000, 3000), Qt::NoButton);
        // Unclamped, the drag would end at x = 470 - 2000 = -1530 and y = 36 + 3000 = 3036. It
        // stops at 0 and at 900 - 640 = 260, where the dock's lower edge meets the window's.
        QCOMPARE(pane->pos(), QPoint(0, 900 - 640));
        send(QEvent::MouseButtonRelease, start, Qt::LeftButton);
        QVERIFY(pane->property("userPositioned").toBool());
        // The user's place survives a resize, pulled back inside a smaller window.
        f.window->resize(1000, 700);
        // At a height of 700 the lowest place for a 640-pixel dock is 60, so y goes from 260 to 60
        // while x stays 0.
        QTRY_COMPARE(pane->geometry(), QRect(0, 60, 760, 640));
    }

    void placementsOpenToggleAndReuseSlots()
    {
        ChatPane* first = dock();
        QVERIFY(first->isVisible() || !f.window->isVisible());
        f.window->show();
        QVERIFY(QTest::qWaitForWindowExposed(f.window.get()));
        QVERIFY(first->isVisible());
        // The same call hides a visible dock and shows a hidden one, and the pane that comes back
        // must be the same object.
        f.hub->openChat(false);
        QVERIFY(!first->isVisible());
        f.hub->openChat(false);
        QCOMPARE(f.hub->dockPane.data(), first);
        // With the pane deleted from outside, the hub must notice that it is gone and build a new
        // one on the next call.
        delete first;
        QVERIFY(dock());

        QVERIFY(f.signIn());
        f.hub->openIndependentChat();
        f.hub->openIndependentChat();
        QList<TovraChatHub*> children = f.hub->findChildren<TovraChatHub*>(Qt::FindDirectChildrenOnly);
        QCOMPARE(children.size(), 2);
        QCOMPARE(children.at(0)->windowIndex, 1);
        QCOMPARE(children.at(1)->windowIndex, 2);
        QCOMPARE(children.at(0)->memberId, HubFixture::member);
        QVERIFY(children.at(0)->window->property("independentChat").toBool());
        QCOMPARE(children.at(0)->window->size(), QSize(1080, 830));

        // Closing window 1 frees its slot once its hub is gone.
        QPointer<TovraChatHub> closed = children.at(0);
        closed->window->close();
        QTRY_VERIFY(!closed);
        f.hub->openIndependentChat();
        children = f.hub->findChildren<TovraChatHub*>(Qt::FindDirectChildrenOnly);
        QCOMPARE(children.size(), 2);
        // The new hub is last in child order yet takes index 1, the lowest one free, while index 2
        // is still in use.
        QCOMPARE(children.last()->windowIndex, 1);

        // A window asked for from an independent window opens one more, sized from it.
        children.last()->window->resize(900, 700);
        children.last()->openChat(true);
        children = f.hub->findChildren<TovraChatHub*>(Qt::FindDirectChildrenOnly);
        // The new hub is found among the direct children of f.hub, not under the independent hub
        // that asked for it. All windows therefore share one set of indexes, and with 1 and 2
        // taken this one gets 3.
        QCOMPARE(children.size(), 3);
        QCOMPARE(children.last()->windowIndex, 3);
        QCOMPARE(children.last()->window->size(), QSize(830, 665));
        for (TovraChatHub* child : children)
            child->window->close();
    }

    void composeResearchFillsTheDraftAndOpensTheDock()
    {
        f.hub->setContext(QJsonObject{{"title", "贵州茅台"}, {"view", QJsonObject{{"name", "贵州茅台"}, {"symbol", "600519.SH"}}}});
        // Created after setContext(), so the signals counted are those of composeResearch().
        QSignalSpy changed(f.hub.data(), &TovraChatHub::changed);
        f.hub->composeResearch(QStringLiteral("分析一下估值"));
        // The name and symbol from the page's view form the first line, and the question follows
        // on its own line.
        QCOMPARE(f.hub->draft, QStringLiteral("贵州茅台 · 600519.SH\n分析一下估值"));
        QVERIFY(f.hub->dockPane);
        QVERIFY(changed.count() > 0);
        auto* draft = f.hub->dockPane->findChild<QPlainTextEdit*>(QStringLiteral("chatDraft"));
        QCOMPARE(draft->toPlainText(), f.hub->draft);
    }
};

// The class is declared with Q_OBJECT in a source file, so the moc output has to be included at
// the end of that same file.
TOVRA_TEST(ChatPaneTest)
#include "chat_pane_test.moc"
