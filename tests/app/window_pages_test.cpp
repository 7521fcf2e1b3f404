/*
 * Checks that the pages Window puts into its "mainTabs" stack on demand catch up with state set
 * earlier. The first test seeds QSettings, signs a member in, then calls the page accessors and
 * compares what the pages show with that state. The other two reach pages through routeArea and
 * routeFeature, and check language switches made before and after a page is first asked for. Order
 * matters throughout: settings come before the Window, and the state under test comes before the
 * first call that asks for a page.
 */
#include "research/research_panel.h"
#include "support/test_registry.h"

#include "app/window.h"
#include "market/market_model.h"
#include "portfolio/portfolio.h"
#include "quote/market_table_page.h"
#include "quote/news_list_page.h"
#include "quote/quote_page.h"
#include "quote/search_results_page.h"
#include "terminal/workspace/terminal_workspace.h"

#include <QComboBox>
#include <QJsonDocument>
#include <QLabel>
#include <QPushButton>
#include <QSettings>
#include <QSignalSpy>
#include <QStackedWidget>
#include <QTabWidget>
#include <QTest>

// Pages that are not on screen at start are built on first use; one built late must look and
// behave as if it had been built with the window.
class WindowPagesTest : public QObject {
    Q_OBJECT

private slots:
    // QtTest runs init and cleanup around each test function and each data row, so a language or
    // instrument stored by one row can't be read by the next Window.
    void init() { QSettings().clear(); }
    void cleanup() { QSettings().clear(); }

    // Each row is one interface language with the texts expected on the workspace, search, quote
    // and watch pages. QFETCH looks columns up by name, so a renamed column must be renamed in the
    // test body too.
    void laterPagesTakeTheWindowsState_data()
    {
        QTest::addColumn<QString>("language");
        QTest::addColumn<QString>("exportText");
        QTest::addColumn<QString>("searchTitle");
        QTest::addColumn<QString>("chartTab");
        QTest::addColumn<QString>("watchText");
        QTest::addColumn<QString>("backupText");
        QTest::newRow("cn") << "cn" << "导出 CSV" << "证券搜索" << "价格图表" << "☆  加入账户自选" << "导出备份";
        QTest::newRow("tw") << "tw" << "匯出 CSV" << "證券搜尋" << "價格圖表" << "☆  加入帳戶自選" << "匯出備份";
        QTest::newRow("en") << "en" << "Export CSV" << "Security search" << "Price & volume" << "☆  Add to account watchlist"
                            << "Export backup";
    }

    void laterPagesTakeTheWindowsState()
    {
        QFETCH(QString, language);
        QFETCH(QString, exportText);
        QFETCH(QString, searchTitle);
        QFETCH(QString, chartTab);
        QFETCH(QString, watchText);
        QFETCH(QString, backupText);
        const Instrument last = universe().at(1);
        // Written before the Window exists: this test never calls setLanguage or picks an
        // instrument, so the language and symbol checked below can only have come from these
        // settings.
        QSettings().setValue(QStringLiteral("market/last"), QJsonDocument(encodeInstrument(last)).toJson(QJsonDocument::Compact));
        QSettings().setValue(QStringLiteral("appearance/language"), language);
        QSettings().setValue(QStringLiteral("appearance/dark"), true);
        Window window;
        auto* stack = window.findChild<QStackedWidget*>(QStringLiteral("mainTabs"));
        QCOMPARE(stack->count(), 9);
        // The page classes carry no meta-object of their own, so their slots are checked by type.
        QVERIFY(!dynamic_cast<QuotePage*>(stack->widget(Window::QuotePage)));
        QVERIFY(!dynamic_cast<MarketTablePage*>(stack->widget(Window::MarketsPage)));
        QVERIFY(!dynamic_cast<NewsListPage*>(stack->widget(Window::NewsPage)));
        QVERIFY(!dynamic_cast<MarketTablePage*>(stack->widget(Window::WatchPage)));
        QVERIFY(!dynamic_cast<Portfolio*>(stack->widget(Window::PortfolioPage)));
        QVERIFY(!dynamic_cast<TerminalWorkspace*>(stack->widget(Window::WorkspacePage)));
        QVERIFY(!dynamic_cast<SearchResultsPage*>(stack->widget(Window::SearchPage)));

        // Signing in while the slots are still unbuilt means the watch button, folder box and
        // portfolio checked below have to learn of the account when they are built.
        window.membership(QStringLiteral("ann"), QStringLiteral("acc-7"));
        // The spy is in place before the first accessor runs. A jump to another page and back
        // would leave currentPage() at HomePage, but would still be counted here.
        QSignalSpy pageChanges(stack, &QStackedWidget::currentChanged);
        QCOMPARE(window.currentInstrument().symbol, last.symbol);
        // Calling the accessors is what builds the pages. A braced list is evaluated left to
        // right, so they are built in the order written; the workspace sits at position 5, which
        // the repeat check below relies on.
        const QList<std::pair<int, QWidget*>> built = {
            {Window::QuotePage, window.quotePage()},          {Window::MarketsPage, window.marketsTablePage()}, {Window::NewsPage, window.newsListPage()},
            {Window::WatchPage, window.watchTablePage()},     {Window::PortfolioPage, window.portfolioPage()},
            {Window::WorkspacePage, window.terminalWorkspace()}, {Window::SearchPage, window.searchResultsPage()}};
        // Building pages moves nothing on screen.
        QCOMPARE(pageChanges.count(), 0);
        QCOMPARE(window.currentPage(), int(Window::HomePage));
        // Still nine, as before building: a page takes over its slot instead of being added beside
        // it, so the Window page constants keep working as stack indexes.
        QCOMPARE(stack->count(), 9);
        for (const auto& [index, page] : built) {
            QCOMPARE(stack->widget(index), page);
            // Pages up to ResearchPage carry the window's margins (left 23, top 16, right 23,
            // bottom 12); those with a higher index fill their slot edge to edge.
            QCOMPARE(page->contentsMargins(), index <= Window::ResearchPage ? QMargins(23, 16, 23, 12) : QMargins());
        }
        // Asking again hands out the same page.
        QCOMPARE(window.terminalWorkspace(), built.at(5).second);

        QCOMPARE(window.quotePage()->instrument().symbol, last.symbol);
        // Qt reads a single & in a tab text as a shortcut marker, so a literal one is stored
        // doubled: "Price & volume" is expected as "Price && volume". The rows without an
        // ampersand pass through unchanged.
        QCOMPARE(window.quotePage()->findChild<QTabWidget*>(QStringLiteral("quoteTabs"))->tabText(0), QString(chartTab).replace(u'&', QLatin1String("&&")));
        // The watch button in the member's look, not the guest's it was built with.
        QCOMPARE(window.quotePage()->watchButton()->text(), watchText);
        TerminalWorkspace* workspace = window.terminalWorkspace();
        QCOMPARE(workspace->currentLanguage(), language);
        QCOMPARE(workspace->findChild<QPushButton*>(QStringLiteral("terminalExport"))->text(), exportText);
        QCOMPARE(window.searchResultsPage()->findChildren<QLabel*>().constFirst()->text(), searchTitle);
        // A second Portfolio bound to the same client and account supplies the expected key, so
        // the test needn't know how receiptKey() is composed.
        Portfolio reference;
        reference.bindAccount(window.client(), QStringLiteral("acc-7"));
        QCOMPARE(window.portfolioPage()->receiptKey(), reference.receiptKey());
        // The window is never shown here, so isVisible() would be false in any case; isVisibleTo()
        // tells whether the box would appear once its page does.
        QVERIFY(window.watchTablePage()->folderBox()->isVisibleTo(window.watchTablePage()));
        QCOMPARE(window.watchTablePage()->findChild<QPushButton*>(QStringLiteral("watchlistBackup"))->text(), backupText);

        // The shown page is the one asked for, built or not.
        window.navigate(Window::PortfolioPage);
        QCOMPARE(stack->currentWidget(), window.portfolioPage());
    }

    // A page built after a switch shows the new language, and follows the next switch.
    void switchesReachPagesBuiltLater()
    {
        Window window;
        window.setLanguage(QStringLiteral("en"));
        window.routeArea(QStringLiteral("debt"), QString());
        // This pointer is used again after the second switch, so the same workspace object has to
        // change its texts in place.
        TerminalWorkspace* workspace = window.terminalWorkspace();
        QCOMPARE(window.currentPage(), int(Window::WorkspacePage));
        QCOMPARE(workspace->currentLanguage(), QStringLiteral("en"));
        QCOMPARE(workspace->findChild<QPushButton*>(QStringLiteral("terminalExport"))->text(), QStringLiteral("Export CSV"));
        window.setLanguage(QStringLiteral("tw"));
        QCOMPARE(workspace->currentLanguage(), QStringLiteral("tw"));
        QCOMPARE(workspace->findChild<QPushButton*>(QStringLiteral("terminalExport"))->text(), QStringLiteral("匯出 CSV"));
    }

    // The research features open the research panel on their module; the quote page's
    // fundamentals tab holds the facts panel.
    void researchFeaturesOpenThePanel()
    {
        Window window;
        window.setLanguage(QStringLiteral("en"));
        window.routeFeature(QStringLiteral("briefing"));
        QCOMPARE(window.currentPage(), int(Window::ResearchPage));
        auto* stack = window.findChild<QStackedWidget*>(QStringLiteral("mainTabs"));
        QCOMPARE(stack->currentWidget(), window.researchPage());
        QCOMPARE(window.researchPage()->currentModule(), QStringLiteral("briefing"));
        // Feature and module names need not match: "briefing" opens the module of that name, while
        // "data" opens "workbench". This second route arrives with the research page already on
        // screen.
        window.routeFeature(QStringLiteral("data"));
        QCOMPARE(window.researchPage()->currentModule(), QStringLiteral("workbench"));
        QCOMPARE(window.researchPage()->findChild<QPushButton*>(QStringLiteral("researchChatButton"))->text(),
                 QStringLiteral("Open Chat Sorvanel  ↗"));
        // The quote page is first asked for after this switch, so its tab text is expected in the
        // language now set, not in the English used above.
        window.setLanguage(QStringLiteral("tw"));

        auto* tabs = window.quotePage()->findChild<QTabWidget*>(QStringLiteral("quoteTabs"));
        QCOMPARE(tabs->widget(4)->objectName(), QStringLiteral("securityFundamentals"));
        QCOMPARE(tabs->tabText(4), QStringLiteral("F10 資料"));
    }
};

// The class declares Q_OBJECT inside a .cpp file, so the generated moc code has to be included
// after it, where the full class is visible.
TOVRA_TEST(WindowPagesTest)
#include "window_pages_test.moc"
