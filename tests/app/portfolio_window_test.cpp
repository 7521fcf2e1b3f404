/*
 * Drives a whole Window against a scripted loopback service and reads the outcome from child
 * widgets found by object name. A test registers its replies on fx first, then acts on the window,
 * because signing in or choosing a security sends the requests that those replies answer.
 * Signed-out tests take prices from the provider's chart and record trades in the local journal;
 * signed-in tests take portfolios from the account document served at personalPath. Settings, the
 * journal file and the service are shared by the test functions, so init prepares them again
 * before each one.
 */
#include "support/test_registry.h"

#include "account_support.h"
#include "app/window.h"
#include "app_fixtures.h"
#include "portfolio/cloud_ledger.h"
#include "portfolio/portfolio.h"
#include "portfolio/portfolio_journal.h"
#include "quote/quote_page.h"
#include "support/keyboard_focus.h"
#include "support/quote_replies.h"
#include "support/service_fixture.h"

#include <QComboBox>
#include <QDialog>
#include <QDialogButtonBox>
#include <QDoubleSpinBox>
#include <QJsonDocument>
#include <QLabel>
#include <QPointer>
#include <QPushButton>
#include <QStackedWidget>
#include <QTabWidget>
#include <QTableWidget>
#include <QTest>

#include <memory>

// The paper-trading page as the window wires it: page 4, the account it binds, the prices the
// quote page hands over and the quote page's trade button.
class PortfolioWindowTest : public QObject {
    Q_OBJECT

    ServiceFixture fx;
    // Held by pointer so that the private home exists just between initTestCase and
    // cleanupTestCase, not for the whole life of the test object.
    std::unique_ptr<PrivateHome> home;
    // Yesterday, fixed when the test object is built, so price rows served by different tests end
    // on the same day even if the run crosses midnight.
    const QDate last = QDate::currentDate().addDays(-1);

    // Picks by position, so the tests that trade it depend on the order of universe(): it must
    // stay the second entry.
    Instrument apple() const { return universe().at(1); }

    // Takes the provider's spelling of the symbol, since it becomes part of the request path;
    // callers convert with providerSymbol() first.
    void serveChart(const QString& symbol)
    {
        fx.provider->on("GET", QStringLiteral("/v8/finance/chart/") + symbol,
                        Reply::json(200, quote_replies::chartReply(symbol, 30, last)));
    }

    // Signs the window in as an account whose document holds the portfolio "p1"; the picker
    // once the document has arrived.
    QComboBox* signInWithPortfolio(Window& window)
    {
        // The reply has to be in place before membership() is called, because signing in is what
        // makes the window read the document.
        fx.own->on("GET", personalPath, Reply::json(200, compactJson(personalReply(QStringLiteral("acc-1"), 7))));
        window.membership(QStringLiteral("alice"), QStringLiteral("acc-1"));
        auto* picker = window.portfolioPage()->findChild<QComboBox*>("paperAccountPicker");
        // Two entries are expected: one the picker has besides the portfolios, at index 0, and
        // "p1" at index 1. A timeout gives null for the caller to check, as QVERIFY's bare return
        // does not fit a function that returns a pointer.
        if (!TOVRA_SHARED_STEP("the member's portfolios", [picker] { return picker->count() == 2; }))
            return nullptr;
        return picker;
    }

private slots:
    void initTestCase() { home = std::make_unique<PrivateHome>(); }
    void cleanupTestCase() { home.reset(); }
    void init()
    {
        // Leftover settings or journal rows would leak into the next test;
        // pageFourReloadsTheJournal, for one, counts on starting with no positions.
        QSettings().clear();
        QFile::remove(paper::journalPath());
        QVERIFY(fx.start());
    }

    void tradeButtonRecordsAtTheShownClose()
    {
        serveChart(providerSymbol(apple().symbol));
        Window window;
        window.choose(apple());
        QTRY_VERIFY(!window.quotePage()->displayedPrices().isEmpty());
        // The expected price is read from the page instead of being written here. The wait above
        // matters: constLast() must not be called on an empty list.
        const double close = window.quotePage()->displayedPrices().candles.constLast().close;
        window.quotePage()->findChild<QPushButton*>("tradeButton")->click();
        auto* dialog = window.portfolioPage()->findChild<QDialog*>("paperTradeDialog");
        QVERIFY(dialog);
        QCOMPARE(dialog->findChild<QDoubleSpinBox*>("paperTradePrice")->value(), close);
        dialog->findChild<QDialogButtonBox*>()->button(QDialogButtonBox::Ok)->click();
        // Waits until the dialog is gone from the page's children, not merely hidden, so `dialog`
        // must not be used after this line.
        QTRY_VERIFY(!window.portfolioPage()->findChild<QDialog*>("paperTradeDialog"));

        // The daily close the quote page showed prices the position on page 4.
        window.navigate(Window::PortfolioPage);
        // The trade was recorded while another page was showing; one row here means that it
        // reached the journal once.
        auto* positions = window.portfolioPage()->findChild<QTableWidget*>("paperPositions");
        QCOMPARE(positions->rowCount(), 1);
        QCOMPARE(positions->item(0, 4)->text(), decimal(close, 4));

        // Double-clicking the position opens it on the quote page.
        emit positions->cellDoubleClicked(0, 0);
        // The signal is emitted by hand, so the test needs neither a shown window nor cell
        // geometry. The page is read at once, so the switch has to happen within the signal.
        QCOMPARE(window.currentPage(), int(Window::QuotePage));
        QCOMPARE(window.currentInstrument().symbol, apple().symbol);
    }

    // The portfolio page is built on first use: prices the quote page shows before build
    // nothing, and the page built later trades the shown security at its close and prices
    // what was shown before it.
    void quotePricesWaitForThePortfolioPage()
    {
        // Hong Kong listings, whose daily rows the own service answers for members.
        const Instrument tencent = findInstrument(universe(), QStringLiteral("00700.HK"));
        const Instrument alibaba = findInstrument(universe(), QStringLiteral("09988.HK"));
        QJsonObject reply = personalReply(QStringLiteral("acc-1"), 7);
        // QJsonObject hands out copies: the state is taken out, changed and put back into the
        // reply below, otherwise the served document would keep its old portfolios.
        QJsonObject state = reply.value("state").toObject();
        // Only the first security is a holding. The second is known to the page just by having
        // been shown, which lets the form checks below tell the two sources apart.
        state["portfolios"] = QJsonArray{QJsonObject{
            {"id", "p1"}, {"name", "Main"}, {"holdings", QJsonArray{QJsonObject{{"instrument", remoteInstrument(tencent)}, {"quantity", 1}}}}}};
        reply["state"] = state;
        fx.own->on("GET", personalPath, Reply::json(200, compactJson(reply)));
        Window window;
        window.membership(QStringLiteral("alice"), QStringLiteral("acc-1"));
        QTRY_VERIFY(window.watchlists()->personalLoaded());

        const QString historyPath = QStringLiteral("/api/terminal/history");
        double closes[2] = {};
        const std::pair<Instrument, double> shown[2] = {{tencent, 500}, {alibaba, 180}};
        for (int i = 0; i < 2; ++i) {
            // The history path names no security, so the reply is set again for each one, before
            // choose() asks for it.
            fx.own->on("GET", historyPath, Reply::json(200, quote_replies::ownRows(shown[i].first.symbol, 30, last, shown[i].second)));
            window.choose(shown[i].first);
            QTRY_VERIFY(!window.quotePage()->displayedPrices().isEmpty());
            closes[i] = window.quotePage()->displayedPrices().candles.constLast().close;
        }
        // 209 is 180 + 29, one unit for each step between 30 rows. This also shows that the second
        // wait did not end on prices left from the first security, whose rows start from 500.
        QCOMPARE(closes[1], 209.0);
        auto* stack = window.findChild<QStackedWidget*>(QStringLiteral("mainTabs"));
        // Looks into the stack directly, because calling portfolioPage() would itself build the
        // page and defeat the check.
        QVERIFY(!dynamic_cast<Portfolio*>(stack->widget(Window::PortfolioPage)));

        window.navigate(Window::PortfolioPage);
        Portfolio* page = window.portfolioPage();
        QCOMPARE(stack->currentWidget(), page);
        page->accountForm(QStringLiteral("trade"));
        auto* dialog = page->findChild<QDialog*>("paperAccountForm");
        QVERIFY(dialog);
        auto* securities = dialog->findChild<QComboBox*>("paperFormSecurity");
        auto* unitPrice = dialog->findChild<QDoubleSpinBox*>("paperForm_每单位成交价");
        auto* chooser = dialog->findChild<QComboBox*>("paperFormPortfolio");
        // Takes the last entry of the chooser, whatever stands before it, so that the form lists
        // securities for the account's portfolio.
        chooser->setCurrentIndex(chooser->count() - 1);
        // The shown security comes first and is preselected with its close of 209, although the
        // portfolio does not hold it; the holding follows at index 1.
        QCOMPARE(securities->count(), 2);
        QCOMPARE(securities->itemText(0), QStringLiteral("09988.HK · HKD"));
        QCOMPARE(unitPrice->value(), closes[1]);
        // The holding shown before is priced at its own daily close.
        securities->setCurrentIndex(1);
        QCOMPARE(securities->itemText(1), QStringLiteral("00700.HK · HKD"));
        QCOMPARE(unitPrice->value(), closes[0]);
        // Closes the form without recording a trade.
        dialog->reject();
    }

    void pageFourReloadsTheJournal()
    {
        Window window;
        // Asking for the page here builds it while the journal is empty. The trade appended next
        // bypasses the page, so its row can appear only if navigating reads the journal again.
        QCOMPARE(window.portfolioPage()->findChild<QTableWidget*>("paperPositions")->rowCount(), 0);
        // An empty string is the success result; a failure would show its text in the comparison.
        QCOMPARE(paper::appendTrade(apple(), false, 2, 10, 0, "USD"), QString());
        window.navigate(Window::PortfolioPage);
        QCOMPARE(window.portfolioPage()->findChild<QTableWidget*>("paperPositions")->rowCount(), 1);
    }

    void membershipBindsAndFeedsTheAccountPortfolios()
    {
        Window window;
        QComboBox* picker = signInWithPortfolio(window);
        QVERIFY(picker);
        // The item data carries the portfolio's id, separate from the text the picker shows.
        QCOMPARE(picker->itemData(1).toString(), QStringLiteral("p1"));
        auto* tabs = window.portfolioPage()->findChild<QTabWidget*>("paperPageTabs");
        // Tabs 0 and 2 trade places: the account's tab shows while a member is signed in, the
        // other one when nobody is. Sign-out below checks the reverse.
        QVERIFY(tabs->isTabVisible(2));
        QVERIFY(!tabs->isTabVisible(0));

        // The page's refresh reads the document again through the window.
        const int reads = fx.own->count("GET", personalPath);
        window.portfolioPage()->findChild<QPushButton*>("paperRefreshAccount")->click();
        QTRY_COMPARE(fx.own->count("GET", personalPath), reads + 1);

        // Empty name and account id sign the member out. The picker is checked without waiting, so
        // its entries must be cleared within this call.
        window.membership(QString(), QString());
        QCOMPARE(picker->count(), 0);
        QVERIFY(tabs->isTabVisible(0));
        QVERIFY(!tabs->isTabVisible(2));
    }

    // The window's 出入金 keeps the amount through a save the service failed, while the window
    // reads the document again; Return sends it once more, and it is in the account once.
    void cashFormKeepsTheAmountThroughAFailedSave()
    {
        // Starts from an empty portfolio list and lets CloudLedger create "Core", so the served
        // document has the shape the ledger itself writes.
        QJsonObject state = personalReply(QStringLiteral("acc-1"), 7).value("state").toObject();
        state["portfolios"] = QJsonArray();
        state = CloudLedger::apply(state, QJsonObject{{"id", "p1"}, {"type", "create"}, {"portfolioId", "p1"},
                                                      {"name", "Core"}, {"currency", "USD"}})
                    .document;
        qint64 revision = 7;
        const auto document = [&state, &revision] {
            QJsonObject reply = personalReply(QStringLiteral("acc-1"), int(revision));
            reply["scope"] = "account";
            reply["state"] = state;
            return Reply::json(200, compactJson(reply));
        };
        // The handler builds its answer at request time, so each read sees the state and revision
        // left by the last accepted save.
        fx.own->serve("GET", personalPath, [&document](const LoopbackServer::Request&) { return document(); });
        fx.own->serve("POST", personalPath, [&](const LoopbackServer::Request& request) {
            const QJsonObject body = QJsonDocument::fromJson(request.body).object();
            // A save is accepted only against the current revision: expecting 7 stores the body
            // and moves on to 8, after which another save expecting 7 gets 409. A body without the
            // field counts as 0 and is refused too.
            if (body.value("expectedRevision").toInteger() != revision)
                return Reply::json(409, R"({"ok":false,"error":"revision conflict"})");
            state = body.value("state").toObject();
            ++revision;
            return document();
        });
        // The queued reply goes out ahead of the handler above and is used once. The first save
        // therefore fails with state and revision untouched, and the second reaches the handler.
        fx.own->queue("POST", personalPath, Reply::json(500, R"({"ok":false,"error":"storage down"})"));

        Window window;
        QVERIFY(showActive(&window));
        window.membership(QStringLiteral("alice"), QStringLiteral("acc-1"));
        window.navigate(Window::PortfolioPage);
        Portfolio* page = window.portfolioPage();
        auto* picker = page->findChild<QComboBox*>("paperAccountPicker");
        QTRY_COMPARE(picker->count(), 2);
        picker->setCurrentIndex(1);
        page->findChild<QPushButton*>("account_cash")->click();
        // A QPointer turns null if the form is deleted, which the checks after the save rely on.
        const QPointer<QDialog> dialog = page->findChild<QDialog*>("paperAccountForm");
        QVERIFY(dialog && keyboardIn(dialog));
        auto* amount = dialog->findChild<QDoubleSpinBox*>("paperForm_金额");
        auto* save = dialog->findChild<QDialogButtonBox*>()->button(QDialogButtonBox::Save);
        // The typing below goes to whichever widget has the keyboard, so the amount field must
        // have it as soon as the form opens.
        QCOMPARE(keyboard(), amount);
        QTest::keyClicks(keyboard(), "25");
        const int reads = fx.own->count("GET", personalPath);
        QTest::keyClick(keyboard(), Qt::Key_Return);

        // Ends on either outcome, the form closing or Save being enabled again, and the next line
        // demands the second. Testing `dialog` first keeps `save` from being used after its form
        // is gone.
        QTRY_VERIFY(!dialog || save->isEnabled());
        QVERIFY(dialog && dialog->isVisible());
        QCOMPARE(amount->value(), 25.0);
        QVERIFY(dialog->findChild<QLabel*>("paperFormFooter")->text().startsWith(QStringLiteral("写入结果未确认")));
        // The pre-read, the re-read after the failed save and the window's own read.
        QTRY_VERIFY(fx.own->count("GET", personalPath) >= reads + 3);
        // Checked again because those reads bring in a fresh document, which must not close the
        // form or reset the typed amount.
        QVERIFY(dialog->isVisible());
        QCOMPARE(amount->value(), 25.0);

        QTest::keyClick(keyboard(), Qt::Key_Return);
        QTRY_VERIFY(!page->findChild<QDialog*>("paperAccountForm"));
        // One failed save and one accepted: the form neither retried by itself nor sent the second
        // Return twice.
        QCOMPARE(fx.own->count("POST", personalPath), 2);
        // Looks at what the service stored, not at the page: a doubled deposit would give 50 and
        // two cash entries.
        const QJsonObject core = state.value("portfolios").toArray().first().toObject();
        QCOMPARE(CloudLedger::balances(core).cash.value("USD"), 25.0);
        QCOMPARE(core.value("account").toObject().value("cashEntries").toArray().size(), 1);
    }

    // The selected account portfolio's note is written from code: the window's switch
    // rewrites it in the new language.
    void languageSwitchRewritesTheAccountNote()
    {
        Window window;
        QComboBox* picker = signInWithPortfolio(window);
        QVERIFY(picker);
        picker->setCurrentIndex(1);
        // Finds the label anew on each call, so it still works if the switch replaces the label.
        // It relies on the note being the last "muted" label in the page.
        const auto note = [&window] { return window.portfolioPage()->findChildren<QLabel*>("muted").last()->text(); };
        QVERIFY(note().startsWith(QStringLiteral("Tovra 账户组合 · 计价币种 ")));
        window.setLanguage(QStringLiteral("tw"));
        // The start and the end of the note are checked separately because the text between them
        // is not fixed here.
        QVERIFY2(note().startsWith(QStringLiteral("Tovra 帳戶組合 · 計價幣種 ")), qPrintable(note()));
        QVERIFY(note().endsWith(QStringLiteral(" · 按帳戶記錄顯示")));
        // Goes back to the simplified Chinese that the first check of this test expects.
        window.setLanguage(QStringLiteral("cn"));
    }
};

TOVRA_TEST(PortfolioWindowTest)
#include "portfolio_window_test.moc"
