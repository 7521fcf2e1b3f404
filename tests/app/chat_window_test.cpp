/*
 * Drives a real Window through its buttons and public calls, then reads the result from the
 * TovraChatHub found among its children. The hub appears only once the window is shown, so the
 * tests show the window before they look for it. From there they follow the dock pane, a separate
 * chat window, the guide and the assistant pane, and check that language and page changes reach
 * them.
 */
#include "support/test_registry.h"

#include "app/window.h"
#include "quote/quote_page.h"
#include "assistant/chat/chat_pane.h"
#include "assistant/chat/tovra_chat_hub.h"
#include "assistant/companion/tovra_guide.h"
#include "market/market_model.h"
#include "support/service_fixture.h"

#include <QApplication>
#include <QLineEdit>
#include <QPushButton>
#include <QSettings>
#include <QTest>

// The window's assistant entries open the real chat: the header's dock and window buttons,
// "Copy to Chat", and the hub that follows the window's language and route.
class ChatWindowTest : public QObject {
    Q_OBJECT

private slots:
    // Runs around each test and each data row, so settings stored by one window don't shape the
    // next.
    void init() { QSettings().clear(); }
    void cleanup() { QSettings().clear(); }

    void headerEntriesOpenTheChat()
    {
        Window window;
        // The hub waits for the first frame.
        QVERIFY(!window.findChild<TovraChatHub*>());
        window.show();
        QVERIFY(QTest::qWaitForWindowExposed(&window));
        QTRY_VERIFY(window.findChild<TovraChatHub*>());
        TovraChatHub* hub = window.findChild<TovraChatHub*>();

        window.findChild<QPushButton*>(QStringLiteral("chatDock"))->click();
        QVERIFY(hub->dockPane);
        QVERIFY(hub->dockPane->isVisible());
        QCOMPARE(hub->dockPane->parentWidget(), &window);

        window.setLanguage(QStringLiteral("en"));
        // Compared without a retry: the language must reach the hub, and the dock already open,
        // before setLanguage returns.
        QCOMPARE(hub->language, QStringLiteral("en"));
        QVERIFY(hub->dockPane->findChild<QPushButton*>(QStringLiteral("chatFooterPop"))->text().startsWith(QStringLiteral("Open CHAT")));

        // The selection of the focused widget becomes a research request in the dock.
        auto* source = new QLineEdit(QStringLiteral("look at 600519"), &window);
        source->show();
        source->setFocus();
        QApplication::setActiveWindow(&window);
        // Window activation can arrive late, so the focus is waited for; the copy below depends on
        // which widget has it.
        QTRY_COMPARE(QApplication::focusWidget(), source);
        // "look at " is eight characters long, so start 8 and length 6 select "600519".
        source->setSelection(8, 6);
        // The button is found by its English label, which relies on the switch to "en" above.
        QPushButton* copy = nullptr;
        for (QPushButton* button : window.findChildren<QPushButton*>())
            if (button->text() == QLatin1String("Copy to Chat"))
                copy = button;
        QVERIFY(copy);
        copy->click();
        QVERIFY(hub->draft.endsWith(QStringLiteral("600519")));

        window.findChild<QPushButton*>(QStringLiteral("chatWindow"))->click();
        // The separate chat has a hub of its own, a child of the window's hub. The search stays at
        // direct children so that hubs nested deeper wouldn't be counted.
        const QList<TovraChatHub*> children = hub->findChildren<TovraChatHub*>(Qt::FindDirectChildrenOnly);
        QCOMPARE(children.size(), 1);
        QVERIFY(children.first()->window->isWindow());
        QVERIFY(children.first()->window->property("independentChat").toBool());
        // This hub was made after the switch, so it must start in the window's current language.
        QCOMPARE(children.first()->language, QStringLiteral("en"));
        children.first()->window->close();

        window.findChild<QPushButton*>(QStringLiteral("guide"))->click();
        auto* guide = window.findChild<TovraGuide*>(QStringLiteral("tovraGuide"));
        QVERIFY(guide && guide->isVisible());
        QCOMPARE(guide->observe().value("locale").toString(), QStringLiteral("en"));
    }

    // The dock names the page shown: the quote page's instrument, and after a sign-out there
    // the market overview the window goes to, in the language shown.
    void dockNamesThePageShownThroughSignOut_data()
    {
        QTest::addColumn<QString>("language");
        QTest::addColumn<QString>("quote");
        QTest::addColumn<QString>("overview");
        // The instrument's name stays as it is in all three rows, while the words around it and
        // the market page's name change with the language.
        QTest::newRow("Simplified") << "cn" << "▸  已连接当前页面 · 贵州茅台   ·   TOVRA TERMINAL"
                                    << "▸  已连接当前页面 · 市场   ·   TOVRA TERMINAL";
        QTest::newRow("English") << "en" << "▸  Connected page · 贵州茅台   ·   TOVRA TERMINAL"
                                 << "▸  Connected page · Market   ·   TOVRA TERMINAL";
        QTest::newRow("Traditional") << "tw" << "▸  已連接目前頁面 · 贵州茅台   ·   TOVRA TERMINAL"
                                     << "▸  已連接目前頁面 · 市場   ·   TOVRA TERMINAL";
    }

    void dockNamesThePageShownThroughSignOut()
    {
        QFETCH(QString, language);
        QFETCH(QString, quote);
        QFETCH(QString, overview);
        // Declared before the window, so it is destroyed after it and outlives whatever the window
        // still has running.
        ServiceFixture fx;
        QVERIFY(fx.start());
        Window window;
        window.show();
        QVERIFY(QTest::qWaitForWindowExposed(&window));
        QTRY_VERIFY(window.findChild<TovraChatHub*>());
        TovraChatHub* hub = window.findChild<TovraChatHub*>();
        window.setLanguage(language);
        window.membership(QStringLiteral("alice"), QStringLiteral("acc-1"));
        window.findChild<QPushButton*>(QStringLiteral("chatDock"))->click();
        QVERIFY(hub->dockPane);
        // The same button is read again after the sign-out, so the dock has to update its text in
        // place rather than build a new strip.
        auto* strip = hub->dockPane->findChild<QPushButton*>(QStringLiteral("contextStrip"));

        window.choose(findInstrument(universe(), QStringLiteral("600519.SH")));
        QCOMPARE(window.currentPage(), int(Window::QuotePage));
        QCOMPARE(strip->text(), quote);

        // An empty name and account sign the user out while the quote page is open; page and strip
        // must both have changed when the call returns.
        window.membership(QString(), QString());
        QCOMPARE(window.currentPage(), int(Window::HomePage));
        QCOMPARE(strip->text(), overview);
    }

    void assistantEntriesOpenTheCompactAssistant()
    {
        Window window;
        window.resize(1440, 900);
        window.show();
        QVERIFY(QTest::qWaitForWindowExposed(&window));
        const int page = window.currentPage();

        // The feature opens the assistant over the page, which stays.
        window.routeFeature(QStringLiteral("assistant"));
        // Looked up without a retry, so the hub and its pane must exist once routeFeature returns.
        auto* hub = window.findChild<TovraChatHub*>();
        QVERIFY(hub && hub->assistantPane);
        ChatPane* pane = hub->assistantPane;
        QVERIFY(pane->isVisible());
        QCOMPARE(pane->parentWidget(), &window);
        // QRect::right() is the last column inside the pane, left + width - 1. In a window 1440
        // wide that is column 1424, which leaves 15 columns free at the edge.
        QCOMPARE(pane->geometry().right(), window.width() - 16);
        QCOMPARE(window.currentPage(), page);

        // The quote page's assistant button brings the same pane back.
        pane->findChild<QPushButton*>(QStringLiteral("assistantClose"))->click();
        QVERIFY(!pane->isVisible());
        // click() needs an enabled button but not a visible one, so the quote page doesn't have to
        // be the page shown.
        QPushButton* ask = window.quotePage()->findChild<QPushButton*>(QStringLiteral("askResearch"));
        QVERIFY(ask);
        window.setLanguage(QStringLiteral("en"));
        QCOMPARE(ask->text(), QStringLiteral("Ask Tovra"));
        ask->click();
        // Closing only hides the pane: the same object must come back, not a second one.
        QCOMPARE(hub->assistantPane.data(), pane);
        QVERIFY(pane->isVisible());
    }
};

TOVRA_TEST(ChatWindowTest)
#include "chat_window_test.moc"
