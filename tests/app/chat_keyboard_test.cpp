#include "support/test_registry.h"

#include "app/window.h"
#include "assistant/chat/chat_pane.h"
#include "assistant/chat/tovra_chat_hub.h"
#include "support/keyboard_focus.h"
#include "support/service_fixture.h"

#include <QPlainTextEdit>
#include <QPushButton>
#include <QSettings>
#include <QTest>

// The chat opens with the keyboard in its message field, so a message typed at once lands
// there: the Chat panel from the header's Chat, a Chat window from the header's ↗ and one from
// the panel's foot. Tab leaves the field, as in any field of a form.
class ChatKeyboardTest : public QObject {
    Q_OBJECT

private slots:
    void init() { QSettings().clear(); }
    void cleanup() { QSettings().clear(); }

    void chatOpensWithTheKeyboardInTheMessage_data()
    {
        QTest::addColumn<QString>("entry");
        QTest::newRow("Chat panel") << "panel";
        QTest::newRow("Chat window") << "window";
        QTest::newRow("the panel's own window") << "panel window";
    }

    void chatOpensWithTheKeyboardInTheMessage()
    {
        QFETCH(QString, entry);
        ServiceFixture fx;
        QVERIFY(fx.start());
        Window window;
        QVERIFY(showActive(&window));
        QTRY_VERIFY(window.findChild<TovraChatHub*>());
        TovraChatHub* hub = window.findChild<TovraChatHub*>();

        TovraChatHub* typedInto = hub;
        ChatPane* pane = nullptr;
        if (entry == QLatin1String("window")) {
            QTest::mouseClick(window.findChild<QPushButton*>(QStringLiteral("chatWindow")), Qt::LeftButton);
            const QList<TovraChatHub*> children = hub->findChildren<TovraChatHub*>(Qt::FindDirectChildrenOnly);
            QCOMPARE(children.size(), 1);
            typedInto = children.first();
            pane = qobject_cast<ChatPane*>(typedInto->window);
        } else {
            QTest::mouseClick(window.findChild<QPushButton*>(QStringLiteral("chatDock")), Qt::LeftButton);
            pane = hub->dockPane;
            QVERIFY(pane && pane->isVisible());
            if (entry == QLatin1String("panel window")) {
                QTest::mouseClick(pane->findChild<QPushButton*>(QStringLiteral("chatFooterPop")), Qt::LeftButton);
                pane = nullptr;
                for (ChatPane* each : window.findChildren<ChatPane*>())
                    if (each->isWindow())
                        pane = each;
            }
        }
        QVERIFY(pane);
        QVERIFY(keyboardIn(pane->window()));
        QCOMPARE(keyboard(), pane->findChild<QPlainTextEdit*>(QStringLiteral("chatDraft")));
        QTest::keyClicks(keyboard(), QStringLiteral("600519 outlook"));
        QCOMPARE(typedInto->draft, QStringLiteral("600519 outlook"));
        // Tab types no tab character: it moves on, and Shift+Tab comes back.
        QWidget* draft = keyboard();
        QTest::keyClick(draft, Qt::Key_Tab);
        QVERIFY(keyboard() != draft);
        QCOMPARE(keyboard()->window(), pane->window());
        QTest::keyClick(keyboard(), Qt::Key_Backtab, Qt::ShiftModifier);
        QCOMPARE(keyboard(), draft);
        QCOMPARE(typedInto->draft, QStringLiteral("600519 outlook"));
        if (pane->isWindow())
            pane->close();
    }
};

TOVRA_TEST(ChatKeyboardTest)
#include "chat_keyboard_test.moc"
