/*
 * Drives the market table page, its quotes and the news list page as live widgets against two
 * loopback servers, fx.own for the own service and fx.provider for the outside one. A table test
 * scripts replies, builds the page with makePage, calls populate and then polls the cells, since
 * replies arrive through the event loop. The page reads this class's fields through hooks, so a
 * test changes the account, the instrument list or the account document by assigning a field and
 * then filling the table again. init starts the servers and makes new quotes for each test, and
 * cleanup takes page and quotes down in that order.
 */
#include "quote_fixtures.h"

#include "quote/market_table_page.h"
#include "quote/mini_quotes.h"
#include "quote/news_list_page.h"

#include "support/quote_replies.h"
#include "support/service_fixture.h"
#include "support/test_registry.h"
#include "support/url_recorder.h"
#include "ui/dialogs/save_path.h"
#include "ui/look/desktop_labels.h"

#include <QApplication>
#include <QComboBox>
#include <QDesktopServices>
#include <QFile>
#include <QJsonDocument>
#include <QLabel>
#include <QListWidget>
#include <QScopeGuard>
#include <QMessageBox>
#include <QPushButton>
#include <QScrollBar>
#include <QTableWidget>
#include <QTemporaryDir>
#include <QSplitter>
#include <QTest>
#include <QScopeGuard>

namespace {

// The provider symbols the outside service was asked for, in order.
QStringList askedSymbols(const LoopbackServer& server)
{
    QStringList symbols;
    // The symbol is the last path segment, so /v8/finance/chart/S007 gives S007. Repeated requests
    // stay in the list, which lets a caller see a symbol that was asked for twice.
    for (const auto& request : server.requests())
        symbols << request.path.section(QLatin1Char('/'), -1);
    return symbols;
}

// Closes the next message box and keeps its text.
void closeNextMessage(QString* text)
{
    // The macro runs the event loop while it waits, so the code that opens the box must already
    // have returned. When no box comes, it fails the test but returns from this helper alone; the
    // caller goes on with its text unchanged.
    QTRY_VERIFY(QApplication::activeModalWidget());
    if (auto* box = qobject_cast<QMessageBox*>(QApplication::activeModalWidget())) {
        *text = box->text();
        box->accept();
    }
}

}  // namespace

// One object runs all the tests, so its fields carry over from one to the next unless init resets
// them.
class MarketTablesTest : public QObject {
    Q_OBJECT

    ServiceFixture fx;
    std::unique_ptr<MiniQuotes> quotes;
    std::unique_ptr<MarketTablePage> page;
    QList<Instrument> universe;
    QList<Instrument> watched;
    QJsonObject personal;
    // Empty means signed out. The page reads this field through its hook, but the quotes know only
    // what setAccount told them, so a test that signs in with quotes must set both.
    QString account;
    // The clock given to MiniQuotes, moved only by tests that add to it. init does not reset it:
    // asksOnlyRowsInViewThreeAtATime leaves it at 1,000,300 for the tests that run later.
    qint64 seconds = 1'000'000;
    // Keeps the addresses the news page opens, so a click on the source button can be checked
    // against an exact list. It lives as long as the test object, which is why init empties the
    // list.
    UrlRecorder recorder;

    MarketTablePage::Hooks hooks()
    {
        MarketTablePage::Hooks h;
        // The reference return type matters: without it the lambda would return a copy of the
        // list. With it the page sees the field itself, so a test can change the list and populate
        // again without building a new page.
        h.instruments = [this]() -> const QList<Instrument>& { return universe; };
        h.localWatch = [this]() -> const QList<Instrument>& { return watched; };
        h.personal = [this]() -> const QJsonObject& { return personal; };
        // An empty document counts as not loaded yet. The backup test relies on this to reach the
        // state where an account is set but its data has not come.
        h.personalLoaded = [this] { return !personal.isEmpty(); };
        h.accountId = [this] { return account; };
        h.openInstrument = [](Instrument) {};
        h.refreshPersonal = [] {};
        h.manageFolders = [] {};
        h.signIn = [] {};
        h.tr3 = [](QString cn, QString tw, QString en) { return tr3(cn, tw, en); };
        return h;
    }

    // The table asks for quotes by what its viewport shows, so the page needs a fixed size and
    // must be on screen before it is filled. The table stays unfilled here: tests first set the
    // category, folders or language and then call populate. With watch set, the page shows the
    // watchlist instead of the universe.
    void makePage(bool watch)
    {
        page = std::make_unique<MarketTablePage>(watch, quotes.get(), hooks());
        page->resize(900, 600);
        page->show();
    }

private slots:
    // The picker is set through a free function and so outlives this object, while the one from
    // the backup test refers to that test's local path. Clearing it keeps it from the test classes
    // that run afterwards.
    void cleanupTestCase() { setSavePathPicker({}); }

    void init()
    {
        QVERIFY(fx.start());
        // The clock is static, shared by every MiniQuotes, and the lambda reads the field at each
        // call. Adding to seconds therefore moves time for quotes that already exist, with no real
        // waiting.
        MiniQuotes::setClock([this] { return seconds; });
        quotes = std::make_unique<MiniQuotes>(fx.api.get());
        universe.clear();
        // Far more rows than a page 600 pixels high can show. The numbers are padded to three
        // digits, S000 to S299, so that sorting the symbols as text gives the row order, which the
        // request test uses for its comparison.
        for (int i = 0; i < 300; ++i)
            universe.append(Instrument{QStringLiteral("S%1").arg(i, 3, 10, QLatin1Char('0')), QStringLiteral("Name"),
                                       QStringLiteral("stock"), QStringLiteral("USD"), QStringLiteral("US")});
        watched.clear();
        personal = QJsonObject();
        account.clear();
        recorder.opened.clear();
    }

    void cleanup()
    {
        // The page holds a plain pointer to the quotes, so it has to go first.
        page.reset();
        quotes.reset();
    }

    // Quotes are asked for the rows in view plus two, three at a time, each once per 300 s.
    void asksOnlyRowsInViewThreeAtATime()
    {
        // A held reply keeps its request open until releaseAll, so heldCount is the number of
        // reads under way at once. The replies are failures on purpose: a failed read must also
        // count as done and not be repeated at once.
        Reply held = Reply::json(500, R"({"error":"busy"})");
        held.hold = true;
        fx.provider->on("GET", QStringLiteral("/v8/finance/chart/S000"), held);
        for (int i = 1; i < 300; ++i)
            fx.provider->on("GET", QStringLiteral("/v8/finance/chart/S%1").arg(i, 3, 10, QLatin1Char('0')), held);
        makePage(false);
        page->populate();
        QTableWidget* table = page->table();
        // rowAt takes the lowest pixel of the viewport, so a row that is only partly visible
        // counts as in view. It gives -1 when no row is there, which the next check refuses; more
        // than three rows are needed for a second round of reads.
        const int lastInView = table->rowAt(table->viewport()->height() - 1);
        QVERIFY(lastInView > 3);
        // Rows 0 to lastInView are lastInView + 1 rows, and two more below make lastInView + 3.
        // With 14 as the last row in view, rows 0 to 16 are asked for: 17 requests, in six rounds
        // of at most three.
        const int expected = lastInView + 3;

        for (int round = 0; round < 100 && fx.provider->requests().size() < expected; ++round) {
            QTRY_VERIFY(fx.provider->heldCount() > 0);
            // The pause gives a fourth request time to arrive; without it the limit check could
            // pass just because it looked too early.
            QTest::qWait(20);
            QVERIFY(fx.provider->heldCount() <= 3);
            fx.provider->releaseAll();
            QTest::qWait(20);
        }
        // The last round can still be held when the loop ends. Waiting, releasing and waiting
        // again gives any request beyond the expected ones the time to show up, so the exact count
        // below means something.
        QTest::qWait(100);
        fx.provider->releaseAll();
        QTest::qWait(100);
        const QStringList asked = askedSymbols(*fx.provider);
        QCOMPARE(asked.size(), expected);
        // The rows in view and the two below them, each once. The three reads of a round go out
        // side by side and may reach the service in any order.
        QStringList rows;
        for (int row = 0; row < expected; ++row)
            rows << universe.at(row).symbol;
        QStringList sorted = asked;
        sorted.sort();
        QCOMPARE(sorted, rows);
        // A failed quote says so in the price cell only.
        QTRY_COMPARE(table->item(0, 3)->text(), QStringLiteral("暂无数据"));
        QCOMPARE(table->item(0, 4)->text(), QStringLiteral("—"));

        // Not again within 300 seconds, also when the table is refilled.
        seconds += 299;
        page->populate();
        QTest::qWait(100);
        QCOMPARE(fx.provider->requests().size(), expected);
        // All replies were stored at 1,000,000. At 1,000,299 they still hold, failures included;
        // at 1,000,300 their age is exactly 300 seconds and the rows are asked for again.
        seconds += 1;
        page->populate();
        QTRY_VERIFY(fx.provider->requests().size() > expected);
    }

    // The service's reason for a missing quote shows in the price cell's tool tip as written.
    void failedQuoteToolTipShowsTheReasonAsWritten()
    {
        universe = universe.mid(0, 1);
        fx.provider->on("GET", QStringLiteral("/v8/finance/chart/S000"),
                        Reply::json(500, R"({"error":"Rate & volume limit"})"));
        makePage(false);
        page->populate();
        QTRY_COMPARE(page->table()->item(0, 3)->text(), QStringLiteral("暂无数据"));
        // The ampersand is the point of this text: a tip escaped to "&amp;" would no longer
        // contain the reason as written.
        const QString tip = page->table()->item(0, 3)->toolTip();
        QVERIFY2(tip.contains(QStringLiteral("Rate & volume limit")), qPrintable(tip));
    }

    // A missing quote is said in the interface language, and said anew at a switch.
    void failedQuoteSaidInTheLanguage()
    {
        universe = universe.mid(0, 1);
        fx.provider->on("GET", QStringLiteral("/v8/finance/chart/S000"), Reply::json(500, R"({"error":"down"})"));
        // The language is shared by the whole process, and a failed check leaves the test early.
        // The guard still restores Chinese, which the texts expected by other tests depend on.
        const auto restore = qScopeGuard([] { setDesktopLanguage(QStringLiteral("cn"), nullptr); });
        setDesktopLanguage(QStringLiteral("en"), nullptr);
        makePage(false);
        page->populate();
        QTRY_COMPARE(page->table()->item(0, 3)->text(), QStringLiteral("No data"));
        setDesktopLanguage(QStringLiteral("tw"), page.get());
        page->relabel();
        QCOMPARE(page->table()->item(0, 3)->text(), QStringLiteral("暫無資料"));
        setDesktopLanguage(QStringLiteral("cn"), page.get());
        page->relabel();
        QCOMPARE(page->table()->item(0, 3)->text(), QStringLiteral("暂无数据"));
        // Both switches reword the failure already known. A single request over the whole test
        // shows that relabel does not read the quote again.
        QCOMPARE(fx.provider->count("GET", QStringLiteral("/v8/finance/chart/S000")), 1);
    }

    // Takes one page through three states: signed out with quotes from the outside provider,
    // signed in with quotes from the own service, and an account change while replies are still on
    // their way.
    void quotesFillTheRowAndFollowTheAccount()
    {
        // The same instrument twice: one reply fills both rows.
        universe = universe.mid(0, 2);
        universe.append(universe.at(0));
        fx.provider->on("GET", QStringLiteral("/v8/finance/chart/S000"),
                        Reply::json(200, QJsonDocument(quote_replies::chartBody(QStringLiteral("S000"), 22,
                                                                                QDate::currentDate().addDays(-1)))
                                             .toJson(QJsonDocument::Compact)));
        makePage(false);
        page->populate();
        // The dash stands until a reply comes. A failure text would end this wait too, so the
        // percent sign checked next is what proves a real quote: a failed one leaves a dash in
        // column 4.
        QTRY_VERIFY(page->table()->item(0, 3)->text() != QStringLiteral("—"));
        QVERIFY(page->table()->item(0, 4)->text().endsWith(QLatin1Char('%')));
        QCOMPARE(page->table()->item(2, 3)->text(), page->table()->item(0, 3)->text());
        QVERIFY(page->findChild<QLabel*>(QStringLiteral("muted"))->text().endsWith(QStringLiteral("Yahoo Finance")));

        // Signed in: the own service; a reply that arrives after the account changed is dropped.
        account = QStringLiteral("acct-1");
        // The page learns of the account from its hook and the quotes from setAccount, so both
        // have to change before populate decides which service to ask.
        quotes->clear();
        quotes->setAccount(account);
        Reply held = Reply::json(500, R"({"error":"late"})");
        held.hold = true;
        fx.own->on("GET", QStringLiteral("/api/terminal/history"), held);
        page->populate();
        QVERIFY(page->findChild<QLabel*>(QStringLiteral("muted"))->text().endsWith(QStringLiteral("TOVRA")));
        // Three rows but two symbols, S000 and S001: the row that repeats S000 causes no request
        // of its own.
        QTRY_COMPARE(fx.own->heldCount(), 2);
        quotes->clear();
        quotes->setAccount(QStringLiteral("acct-2"));
        // The released replies are failures for the former account. Had they been taken in, the
        // price cell would show the failure text; the dash that populate left there proves they
        // were dropped.
        fx.own->releaseAll();
        QTest::qWait(100);
        QCOMPARE(page->table()->item(0, 3)->text(), QStringLiteral("—"));
    }

    // A member's month series from the own service names no currency: the row keeps its own.
    void memberQuoteKeepsTheRowsCurrency()
    {
        universe = universe.mid(0, 1);
        account = QStringLiteral("acct-1");
        quotes->setAccount(account);
        fx.own->on("GET", QStringLiteral("/api/terminal/history"),
                   Reply::json(200, quote_replies::ownRows(QStringLiteral("S000"), 22, QDate::currentDate().addDays(-1))));
        makePage(false);
        page->populate();
        QTRY_COMPARE(page->table()->item(0, 3)->text(), QStringLiteral("321.00"));
        QCOMPARE(page->table()->item(0, 5)->text(), QStringLiteral("USD"));
    }

    // The title changes with the category while the page shows, in the interface language.
    void titlesTakeTheInterfaceLanguage()
    {
        universe = universe.mid(0, 1);
        setDesktopLanguage(QStringLiteral("en"), nullptr);
        makePage(false);
        auto* title = page->findChild<QLabel*>(QStringLiteral("pageTitle"));
        page->setCategory(QStringLiteral("stock"));
        page->populate();
        const QString stocks = title->text();
        // An empty category stands for all instruments and gives the general title.
        page->setCategory(QString());
        page->populate();
        const QString all = title->text();
        // The titles are copied first and the language is set back before they are compared,
        // because a failed comparison returns at once and would leave English on for later tests.
        setDesktopLanguage(QStringLiteral("cn"), nullptr);
        QCOMPARE(stocks, QStringLiteral("Stocks"));
        QCOMPARE(all, QStringLiteral("Global markets"));
    }

    // With an account set, the rows come from the watchlist in the personal document and not from
    // watched, which init left empty.
    void accountWatchlistFollowsTheFolder()
    {
        account = QStringLiteral("acct-1");
        quotes->setAccount(account);
        fx.own->on("GET", QStringLiteral("/api/terminal/history"), Reply::json(500, "{}"));
        // The second entry has no marketId, and the folder lists its members by entry id ("w2"),
        // not by symbol. Filtering by folder therefore has to go through the ids of the watchlist
        // entries.
        personal = QJsonObject{
            {QStringLiteral("accountId"), account},
            {QStringLiteral("state"),
             QJsonObject{{QStringLiteral("watchlist"),
                          QJsonArray{QJsonObject{{QStringLiteral("id"), QStringLiteral("w1")}, {QStringLiteral("symbol"), QStringLiteral("SPY")},
                                                 {QStringLiteral("asset"), QStringLiteral("etf")}, {QStringLiteral("marketId"), QStringLiteral("us")}},
                                     QJsonObject{{QStringLiteral("id"), QStringLiteral("w2")}, {QStringLiteral("symbol"), QStringLiteral("CL=F")},
                                                 {QStringLiteral("asset"), QStringLiteral("future")}}}},
                         {QStringLiteral("folders"),
                          QJsonArray{QJsonObject{{QStringLiteral("id"), QStringLiteral("f1")},
                                                 {QStringLiteral("instrumentIds"), QJsonArray{QStringLiteral("w2")}}}}}}}};
        makePage(true);
        // The test fills the folder box itself. Each item carries a folder id as its data, and the
        // empty one stands for all folders.
        page->folderBox()->addItem(QStringLiteral("全部分组"), QString());
        page->folderBox()->addItem(QStringLiteral("F"), QStringLiteral("f1"));
        page->populate();
        QCOMPARE(page->table()->rowCount(), 2);
        QCOMPARE(page->table()->item(0, 2)->text(), QStringLiteral("US"));
        // The first cell carries the whole instrument as JSON, so the row can be checked beyond
        // its visible text: the document's "etf" has become "fund".
        const Instrument first = decodeInstrument(page->table()->item(0, 0)->data(Qt::UserRole).toJsonObject());
        QCOMPARE(first.asset, QStringLiteral("fund"));
        // Choosing the folder is enough to refill the table; no populate follows. Of the two
        // entries only w2 is in f1, so CL=F remains.
        page->folderBox()->setCurrentIndex(1);
        QCOMPARE(page->table()->rowCount(), 1);
        QCOMPARE(page->table()->item(0, 0)->text(), QStringLiteral("CL=F"));
    }

    void backupIsWrittenWholeOrNotAtAll()
    {
        watched = {Instrument{QStringLiteral("AAPL"), QStringLiteral("Apple"), QStringLiteral("stock"), QStringLiteral("USD"), QStringLiteral("US")}};
        makePage(true);
        QTemporaryDir dir;
        QString target = dir.filePath(QStringLiteral("backup.json"));
        // The path is captured by reference, so assigning target later sends the next export
        // elsewhere with the same picker.
        setSavePathPicker([&target](QWidget*, const QString&, const QString&, const QString&, SavePathAnswer answer) { answer(target); });
        page->exportBackup();
        QFile file(target);
        QVERIFY(file.open(QIODevice::ReadOnly));
        const QJsonObject expected{{QStringLiteral("version"), 1},
                                   {QStringLiteral("watchlist"), QJsonArray{encodeInstrument(watched.first())}}};
        QCOMPARE(file.readAll(), QJsonDocument(expected).toJson(QJsonDocument::Indented));

        // The folder "missing" is never made, so this write must fail, with a message and with no
        // file left at the target.
        target = dir.filePath(QStringLiteral("missing/backup.json"));
        QString shown;
        page->exportBackup();
        closeNextMessage(&shown);
        QVERIFY(!shown.isEmpty());
        QVERIFY(!QFile::exists(target));

        // An account backup waits for that account's document.
        account = QStringLiteral("acct-1");
        // personal is still empty, so the page cannot know the account's watchlist yet. The target
        // is still the one that cannot be written; the exact text tells this early refusal from a
        // failed write.
        page->exportBackup();
        closeNextMessage(&shown);
        QCOMPARE(shown, QStringLiteral("请等账户同步完成。"));
    }

    void newsOpensOnlySafeSources()
    {
        // Only the first item has a source the page may open. The others each break one rule: no
        // https, a user name and password in the address, no host, and no address at all.
        const QJsonArray items{
            QJsonObject{{QStringLiteral("title"), QStringLiteral("<b>Safe</b>")}, {QStringLiteral("source_url"), QStringLiteral("https://a.test/x")}},
            QJsonObject{{QStringLiteral("title"), QStringLiteral("Plain http")}, {QStringLiteral("source_url"), QStringLiteral("http://a.test/x")}},
            QJsonObject{{QStringLiteral("title"), QStringLiteral("User")}, {QStringLiteral("source_url"), QStringLiteral("https://u:p@a.test/x")}},
            QJsonObject{{QStringLiteral("title"), QStringLiteral("No host")}, {QStringLiteral("source_url"), QStringLiteral("https:/x")}},
            QJsonObject{{QStringLiteral("title"), 42}}};
        // Queued replies are used up in order, so the first load fails and the second brings the
        // items.
        fx.own->queue("GET", QStringLiteral("/news/api/feed"), Reply::json(502, R"({"error":"down"})"));
        fx.own->queue("GET", QStringLiteral("/news/api/feed"),
                      Reply::json(200, QJsonDocument(QJsonObject{{QStringLiteral("items"), items}}).toJson()));
        NewsListPage news(fx.api.get());
        news.show();
        news.loadNews();
        auto* status = news.findChild<QLabel*>(QStringLiteral("muted"));
        QTRY_COMPARE(status->text(), QStringLiteral("资讯读取失败 · down"));
        news.loadNews();
        QTRY_COMPARE(status->text(), QStringLiteral("TOVRA NEWS   ·   5 条来源记录"));

        auto* list = news.findChild<QListWidget*>(QStringLiteral("headlines"));
        QPushButton* source = nullptr;
        // The source button is found as the one not named refreshNews. With a further button on
        // the page the last one found would win, so such a button has to be excluded here as well.
        for (QPushButton* b : news.findChildren<QPushButton*>()) {
            if (b->objectName() != QLatin1String("refreshNews"))
                source = b;
        }
        QVERIFY(source->isEnabled());
        for (int row = 1; row < 5; ++row) {
            list->setCurrentRow(row);
            QVERIFY2(!source->isEnabled(), qPrintable(QString::number(row)));
        }
        list->setCurrentRow(0);
        source->click();
        QCOMPARE(recorder.opened, QList<QUrl>{QUrl(QStringLiteral("https://a.test/x"))});
        // An article handed over goes on top and becomes the current row: five loaded rows make
        // six. It has no source address, so the button turns off.
        news.showArticle(QJsonObject{{QStringLiteral("title"), QStringLiteral("Handed over")}});
        QCOMPARE(list->count(), 6);
        QCOMPARE(list->currentRow(), 0);
        QVERIFY(!source->isEnabled());
    }

    // A headline handed over from the home page builds the page and fills it before it was
    // ever shown, so before the style sheet reached it: its rows must still come out as high
    // as after a refresh, with room for the source line.
    void rowsFilledBeforeTheFirstShowKeepTheirHeight()
    {
        qApp->setStyleSheet(QStringLiteral("QListWidget { font-size: 19px; } "
                                           "QListWidget::item { padding: 9px 8px; border-bottom: 1px solid #ddded6; }"));
        // Declared before the window, so it runs after the window and the page it owns are gone,
        // also when a check fails. The style sheet is application-wide and would otherwise change
        // sizes in later tests.
        const auto plain = qScopeGuard([] { qApp->setStyleSheet(QString()); });
        QWidget window;
        window.show();
        auto* news = new NewsListPage(fx.api.get(), &window);
        const QJsonObject article{{QStringLiteral("title"), QStringLiteral("美联储会前观察 Fed watch")},
                                  {QStringLiteral("publisher"), QStringLiteral("Tovra Research")},
                                  {QStringLiteral("published_at"), QStringLiteral("2026-12-16T08:00:00Z")}};
        news->showArticle(article);
        news->show();
        auto* list = news->findChild<QListWidget*>(QStringLiteral("headlines"));
        const QFontMetrics metrics(list->font());
        // Two lines of text, headline and source, plus 9 pixels of padding above and below, which
        // makes the 18. With a line height of 22 the row must be at least 62 high.
        QTRY_VERIFY(list->item(0)->sizeHint().height() >= 2 * metrics.height() + 18);
        const int first = list->item(0)->sizeHint().height();
        news->populateNews();
        QCOMPARE(list->item(0)->sizeHint().height(), first);
        // A restyling (theme or language switch) measures the rows again.
        qApp->setStyleSheet(QStringLiteral("QListWidget { font-size: 26px; } QListWidget::item { padding: 9px 8px; }"));
        QTRY_VERIFY(list->item(0)->sizeHint().height() > first);
    }

    // Headlines wrap at words: a long one takes more lines in a narrow column and fewer once
    // the column widens; a short one keeps its two lines.
    void headlinesWrapToTheColumn()
    {
        NewsListPage news(fx.api.get());
        news.resize(700, 600);
        news.show();
        const QString longTitle = QStringLiteral("美联储会前观察：点阵图或显示明年降息两次，市场仍在消化就业与通胀数据的分歧 "
                                                 "while traders weigh the path of rates into next year");
        news.showArticle(QJsonObject{{QStringLiteral("title"), QStringLiteral("短讯")}, {QStringLiteral("publisher"), QStringLiteral("Tovra")}});
        // Each article is put on top, so the long one, added last, is row 0 and the short one row
        // 1.
        news.showArticle(QJsonObject{{QStringLiteral("title"), longTitle}, {QStringLiteral("publisher"), QStringLiteral("Reuters")}});
        auto* list = news.findChild<QListWidget*>(QStringLiteral("headlines"));
        QVERIFY(list->wordWrap());
        auto* splitter = news.findChild<QSplitter*>();
        splitter->setSizes({220, 480});
        // Heights are compared with each other and not with fixed numbers, so the test holds for
        // whatever font the machine has.
        QTRY_VERIFY(list->item(0)->sizeHint().height() > list->item(1)->sizeHint().height());
        const int narrow = list->item(0)->sizeHint().height();
        const int shortRow = list->item(1)->sizeHint().height();
        splitter->setSizes({650, 50});
        QTRY_VERIFY(list->item(0)->sizeHint().height() < narrow);
        // The short row must not move: this shows that the long row shrank through its wrapping
        // and not because all rows were measured differently.
        QCOMPARE(list->item(1)->sizeHint().height(), shortRow);
    }
};

TOVRA_TEST(MarketTablesTest)
#include "market_tables_test.moc"
