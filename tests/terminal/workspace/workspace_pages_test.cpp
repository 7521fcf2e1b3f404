/*
 * Tests the pages that share the workspace's stack, from the outside: a tool or route is opened,
 * then the current page, the requests sent and the visible texts are checked. Pages reach the
 * window through callbacks such as openInstrument, and the assistant reaches pages through the
 * workspace's operator functions, which answer with an empty object when a request is refused.
 * Membership, visibility and the current tool decide what gets through, so many tests change one
 * of them at a time and ask the same question again.
 */
#include "market/terminal_catalog.h"
#include "research/terminal_screener.h"
#include "support/test_registry.h"
#include "terminal/data/terminal_core.h"
#include "terminal/data/terminal_desk.h"
#include "terminal/ipo/terminal_ipo.h"
#include "terminal/news/terminal_article_reader.h"
#include "terminal/overview/terminal_hot.h"
#include "terminal/workspace/terminal_reload_router.h"
#include "terminal/workspace/workspace_fixture.h"
#include "ui/look/desktop_labels.h"
#include "ui/widget_kit.h"

#include <QTreeWidget>

#include <QCalendarWidget>
#include <QCryptographicHash>
#include <QLineEdit>
#include <QTableView>
#include <QToolButton>
#include <QTest>

using Reply = LoopbackServer::Reply;

// The terminal pages in the workspace's stack: routes, callbacks, assistant gates and the
// one transient dialog (Core reader or article reader).
class WorkspacePagesTest : public QObject {
    Q_OBJECT

    WorkspaceFixture fx;

    // The pages declare no meta-object of their own, so they are told apart by their C++ type.
    template <class T>
    T* page() const
    {
        // Finds a page whether or not it is the one now shown, and gives the first match. It
        // returns null when there is none, which several callers do not check.
        for (QWidget* widget : fx.ws->findChildren<QWidget*>()) {
            if (auto* found = dynamic_cast<T*>(widget))
                return found;
        }
        return nullptr;
    }
    QList<QDialog*> openDialogs() const
    {
        QList<QDialog*> open;
        for (QDialog* dialog : fx.ws->findChildren<QDialog*>()) {
            // The inline Core view is also a QDialog but is embedded and not a window, so it does
            // not count as open here.
            if (dialog->isVisible() && dialog->isWindow())
                open.append(dialog);
        }
        return open;
    }

private slots:
    void init() { QVERIFY(fx.start()); }
    void cleanup()
    {
        // Runs after a failed test too, so a test that switched the desktop language does not
        // leave it to the next one.
        setDesktopLanguage(QStringLiteral("cn"), nullptr);
        fx.stop();
    }

    // In Traditional Chinese the page's own texts and the record headings stay as the page set
    // them, however often the table is shown again.
    void traditionalChineseKeepsThePagesTexts()
    {
        // The desktop language and the workspace's own language are set separately, and the test
        // needs both to be Traditional Chinese.
        setDesktopLanguage(QStringLiteral("tw"), fx.ws.get());
        fx.ws->setLanguage(QStringLiteral("tw"));
        fx.ws->showRecords({QJsonObject{{"trade_date", "20260105"}, {"close", 1.5}, {"open", 1.25}, {"pct_chg", 0.5}}},
                           QStringLiteral("source"));
        // Showing twice catches a conversion that runs again on each show; processEvents lets work
        // queued by the show finish before the texts are read.
        for (int shown = 0; shown < 2; ++shown) {
            fx.ws->hide();
            fx.ws->show();
            QCoreApplication::processEvents();
        }
        QCOMPARE(fx.child<QPushButton>("terminalRefresh")->text(), QStringLiteral("刷新"));
        QCOMPARE(fx.child<QPushButton>("terminalNewsNext")->text(), QStringLiteral("下一頁"));
        QStringList headings;
        for (int c = 0; c < fx.columnCount(); ++c)
            headings << fx.heading(c);
        // The columns have an order of their own: QJsonObject would sort the keys as close, open,
        // pct_chg, trade_date. The headings stay in simplified characters although the button
        // texts are traditional.
        QCOMPARE(headings, (QStringList{"交易日", "收盘", "涨跌幅", "开盘"}));
        auto* inspector = fx.child<QTreeWidget>("terminalRecordInspector");
        QCOMPARE(inspector->headerItem()->text(0), QStringLiteral("欄位"));
        // The inspector lists fields in the order of the columns, so its row 1 is the closing
        // price.
        QCOMPARE(inspector->topLevelItem(1)->text(0), QStringLiteral("收盘"));
    }

    // The filter keeps the current record while it still matches and otherwise moves to the
    // first match; numbers head and sit to the right; each cell's tip is its text as data.
    void filterKeepsOrMovesTheCurrentRecord()
    {
        fx.ws->setLanguage(QStringLiteral("en"));
        // The third name contains markup, to show that it is treated as plain text in the table,
        // the inspector and the tip.
        fx.ws->showRecords({QJsonObject{{"name", "Alpha"}, {"close", 1}}, QJsonObject{{"name", "Beta"}, {"close", 2500}},
                            QJsonObject{{"name", "<b>Gamma</b>"}, {"close", 3}}},
                           QString());
        auto* inspector = fx.child<QTreeWidget>("terminalRecordInspector");
        // The inspector's first row is the name field, so its value tells which record is current.
        const auto shownName = [inspector] { return inspector->topLevelItem(0)->text(1); };
        QCOMPARE(fx.currentRow(), 0);
        QCOMPARE(shownName(), QStringLiteral("Alpha"));
        QCOMPARE(fx.column(1), (QStringList{"1", "2,500", "3"}));
        const Qt::Alignment right = Qt::AlignRight | Qt::AlignVCenter;
        QCOMPARE(fx.records()->headerData(1, Qt::Horizontal, Qt::TextAlignmentRole).value<Qt::Alignment>(), right);
        QCOMPARE(fx.records()->index(1, 1).data(Qt::TextAlignmentRole).value<Qt::Alignment>(), right);
        // Text cells leave the alignment unset, so the view's default applies to them.
        QVERIFY(!fx.records()->index(1, 0).data(Qt::TextAlignmentRole).isValid());
        QCOMPARE(fx.records()->index(2, 0).data(Qt::ToolTipRole).toString(), plainToolTip(QStringLiteral("<b>Gamma</b>")));

        // selectRow takes a visible row. No filter is set yet, so visible row 2 is also record 2.
        fx.table()->selectRow(2);
        QCOMPARE(shownName(), QStringLiteral("<b>Gamma</b>"));
        auto* search = fx.child<QLineEdit>("terminalSearch");
        search->setText(QStringLiteral("gamma"));
        // Matching ignores case. Gamma is now the only visible row, yet currentRow still gives 2
        // because it counts records.
        QCOMPARE(fx.currentRow(), 2);
        QCOMPARE(fx.status()->text(), QStringLiteral("1 records"));
        search->setText(QStringLiteral("BETA"));
        // Gamma no longer matches, so the first match, Beta, becomes current.
        QCOMPARE(fx.currentRow(), 1);
        QCOMPARE(shownName(), QStringLiteral("Beta"));
        // A filter without matches holds the current record until rows match again.
        search->setText(QStringLiteral("nothing"));
        // With no visible row the inspector is emptied, but Beta is remembered and comes back once
        // the search is cleared.
        QCOMPARE(inspector->topLevelItemCount(), 0);
        search->clear();
        QCOMPARE(fx.filter()->rowCount(), 3);
        QCOMPARE(fx.currentRow(), 1);
        QCOMPARE(shownName(), QStringLiteral("Beta"));

        // A refill keeps the current row, or its last row when the list is shorter.
        fx.ws->showRecords({QJsonObject{{"name", "One"}}, QJsonObject{{"name", "Two"}}, QJsonObject{{"name", "Three"}}}, QString());
        // The position is kept, not the record: Beta was row 1, so the new row 1, Two, becomes
        // current. A list of one row then leaves only row 0.
        QCOMPARE(fx.currentRow(), 1);
        QCOMPARE(shownName(), QStringLiteral("Two"));
        fx.ws->showRecords({QJsonObject{{"name", "Only"}}}, QString());
        QCOMPARE(fx.currentRow(), 0);
        QCOMPARE(shownName(), QStringLiteral("Only"));
    }

    void ipoToolReloadsTheCalendarEachTime()
    {
        fx.service.own->on("GET", "/api/tovra-tools/ipo-calendar", Reply::json(200, R"({"events":[]})"));
        // The member is set before the tool is opened, so the count below starts with the read
        // made for this account.
        fx.ws->setMember(true, "acc-1");
        fx.ws->tool("ipo");
        QCOMPARE(fx.ws->currentPage(), int(TerminalWorkspace::IpoPage));
        QTRY_COMPARE(fx.reads("/api/tovra-tools/ipo-calendar"), 1);
        // Refresh on the IPO page reads the calendar again and does not reuse the answer it
        // already has.
        fx.child<QPushButton>("terminalRefresh")->click();
        QTRY_COMPARE(fx.reads("/api/tovra-tools/ipo-calendar"), 2);
    }

    // An interface switch leaves the IPO page's month grid in the page's own language.
    void ipoMonthGridKeepsThePagesLanguage()
    {
        fx.service.own->on("GET", "/api/tovra-tools/ipo-calendar", Reply::json(200, R"({"events":[]})"));
        fx.ws->tool("ipo");
        auto* grid = page<TerminalIpo>()->findChild<QCalendarWidget*>();
        // The page's calendar must be visible, since the texts checked below are those a user
        // would see.
        QVERIFY(grid && grid->isVisible());
        grid->setCurrentPage(2026, 12);
        // This is the name Qt itself gives the month button inside QCalendarWidget, as the widget
        // offers no accessor for it. The weekday names are likewise read from the model of its
        // inner table.
        const auto* monthButton = grid->findChild<QToolButton*>(QStringLiteral("qt_calendar_monthbutton"));
        const QAbstractItemModel* cells = grid->findChild<QTableView*>()->model();
        // English comes twice, once from the initial language and once from Traditional Chinese,
        // so both directions of the switch are covered. December and Monday must stay in
        // simplified Chinese throughout.
        for (const char* language : {"en", "tw", "en", "cn"}) {
            fx.ws->setLanguage(QLatin1String(language));
            QCOMPARE(monthButton->text(), QStringLiteral("十二月"));
            QCOMPARE(cells->index(0, 0).data().toString(), QStringLiteral("周一"));
        }
    }

    // The screener follows the member and the language, and looks its pending request up
    // each time the tool is shown.
    void screenerToolFollowsTheMember()
    {
        auto* screener = page<TerminalScreener>();
        QVERIFY(screener);
        fx.ws->tool("picker");
        QCOMPARE(fx.ws->currentPage(), int(TerminalWorkspace::ScreenerPage));
        QVERIFY(screener->findChild<QLabel*>() != nullptr);
        fx.ws->setMember(true, "acc-1");
        // Settings are kept per account under the hex SHA-256 of the account id, so the id itself
        // does not appear in the key. Changing how the key is made would cut members off from
        // their stored settings.
        QCOMPARE(screener->settingsKey(), QStringLiteral("terminal/research/") + QString::fromLatin1(
            QCryptographicHash::hash("acc-1", QCryptographicHash::Sha256).toHex()));
        fx.ws->setLanguage("en");
        QCOMPARE(screener->language, QStringLiteral("en"));
        // The flag decides, not the id: with false, the workspace counts as a guest even though an
        // account id is passed.
        fx.ws->setMember(false, "acc-1");
        fx.ws->tool("picker");
        bool told = false;
        // The hint has no object name to look for, so the labels of the page are searched for its
        // text.
        for (QLabel* label : screener->findChildren<QLabel*>())
            told = told || label->text() == QStringLiteral("登录 Tovra 后即可发起选股研究。");
        QVERIFY(told);
    }

    void ipoAssistantGate()
    {
        fx.service.own->on("GET", "/api/tovra-tools/ipo-calendar", Reply::json(200, R"({"events":[]})"));
        // The same read request is repeated below in different states, so a changed answer is due
        // to the state and not to the request.
        const QJsonObject read{{"key", "ipo-page:month"}, {"args", QJsonObject{}}};
        fx.ws->tool("ipo");
        QCOMPARE(fx.ws->operatorIpo("read_ipo_native", read), QJsonObject());  // a guest

        fx.ws->setMember(true, "acc-1");
        // The first answers may still be empty after sign-in, so this waits until the page has
        // something to tell.
        QTRY_VERIFY(!fx.ws->operatorIpo("read_ipo_native", read).isEmpty());
        // Once the gate is passed, the workspace hands back the page's own answer for this account
        // unchanged.
        QCOMPARE(fx.ws->operatorIpo("read_ipo_native", read),
                 page<TerminalIpo>()->operatorRead("acc-1", "ipo-page:month", {}));
        QCOMPARE(fx.ws->operatorIpo("read_ipo_native", read).value("accountId").toString(), QStringLiteral("acc-1"));
        QCOMPARE(fx.ws->operatorIpo("other_native", read), QJsonObject());

        // A planned change reaches the page only through the same gate.
        QTRY_COMPARE(fx.ws->operatorIpo("read_ipo_native", read).value("loading"), QJsonValue(false));
        const QJsonObject seen = fx.ws->operatorIpo("read_ipo_native", {{"key", "ipo-page:search"}, {"args", QJsonObject{}}});
        // A change carries the command and a target that repeats the account, the action and the
        // value, along with the hash read before.
        const QJsonObject apply{
            {"command", QJsonObject{{"canonicalActionKey", "ipo-page:search"}, {"args", QJsonObject{{"value", "chips"}}}}},
            {"target", QJsonObject{{"beforeHash", seen.value("stateHash")}, {"accountId", "acc-1"}, {"kind", "native-data-control"},
                                   {"feature", "ipo"}, {"action", "ipo-page:search"}, {"field", "search"}, {"value", "chips"}}}};
        fx.ws->hide();
        // Hiding the window closes the gate for reads and changes alike, for a signed-in member
        // too.
        QCOMPARE(fx.ws->operatorIpo("read_ipo_native", read), QJsonObject());
        QCOMPARE(fx.ws->operatorIpo("apply_ipo_native", apply), QJsonObject());
        // Looks for the text in the page's own edits, which shows whether the page was touched and
        // not just what the workspace answered.
        const auto searched = [this] {
            const QList<QLineEdit*> edits = page<TerminalIpo>()->findChildren<QLineEdit*>();
            return std::any_of(edits.begin(), edits.end(), [](const QLineEdit* edit) { return edit->text() == "chips"; });
        };
        QVERIFY(!searched());
        fx.ws->show();
        // The same change is accepted once the window is shown again, so hiding and showing did
        // not make its hash out of date.
        QCOMPARE(fx.ws->operatorIpo("apply_ipo_native", apply), QJsonObject({{"acted", true}}));
        QVERIFY(searched());
        // The window is visible and the member signed in, but another tool is open, and that alone
        // is enough for a refusal.
        fx.ws->tool("news");
        QCOMPARE(fx.ws->operatorIpo("read_ipo_native", read), QJsonObject());
    }

    void quantToolReadsAndAnswersItsAssistant()
    {
        // The workspace id in the session reply, w-1, is the one the assistant's answer has to
        // carry further down.
        fx.service.own->on("GET", "/quant/api/session",
                           Reply::json(200, R"({"workspace":{"id":"w-1"},"authenticated":true})"));
        fx.service.own->on("GET", "/quant/api/strategies", Reply::json(200, R"({"items":[]})"));
        fx.service.own->on("GET", "/quant/api/catalog", Reply::json(200, R"({"templates":[]})"));
        const QJsonObject read{{"key", "quant-workspaces:overview"}, {"args", QJsonObject{}}};
        fx.ws->tool("quant");
        QCOMPARE(fx.ws->currentPage(), int(TerminalWorkspace::QuantPage));
        QCOMPARE(fx.ws->operatorQuant("read_quant_native", read), QJsonObject());  // a guest
        // Gives a wrong request time to arrive before the count is taken; a guest must not cause a
        // read of the strategies.
        QTest::qWait(50);
        QCOMPARE(fx.reads("/quant/api/strategies"), 0);

        fx.ws->setMember(true, "acc-1");
        // Signing in while the tool is open is enough to load it; the tool is not opened again.
        QTRY_COMPARE(fx.reads("/quant/api/strategies"), 1);
        QTRY_VERIFY(!fx.ws->operatorQuant("read_quant_native", read).isEmpty());
        QCOMPARE(fx.ws->operatorQuant("read_quant_native", read).value("workspaceId").toString(), QStringLiteral("w-1"));
        QCOMPARE(fx.ws->operatorQuant("other_native", read), QJsonObject());
        // The two remaining refusals are checked one at a time: first a hidden window, then a
        // visible one showing another tool.
        fx.ws->hide();
        QCOMPARE(fx.ws->operatorQuant("read_quant_native", read), QJsonObject());
        fx.ws->show();
        fx.ws->tool("news");
        QCOMPARE(fx.ws->operatorQuant("read_quant_native", read), QJsonObject());
    }

    void discoveryLoadsAndItsCallbacksRoute()
    {
        // The discovery page draws on these addresses, so each gets a standing empty answer.
        fx.service.own->on("GET", "/news/api/edition", Reply::json(200, R"({"items":[]})"));
        fx.service.own->on("GET", "/api/terminal/front-page", Reply::json(200, R"({"items":[]})"));
        fx.service.own->on("GET", "/api/terminal/market", Reply::json(200, R"({"rows":[]})"));
        fx.ws->setMember(true, "acc-1");
        fx.ws->tool("hot");
        QCOMPARE(fx.ws->currentPage(), int(TerminalWorkspace::DiscoveryPage));
        // At least one read is required here, not an exact number.
        QTRY_VERIFY(fx.reads("/news/api/edition") >= 1);

        QList<Instrument> opened;
        // The callback holds a reference to a local list, so it must not be called once this test
        // has returned.
        fx.ws->openInstrument = [&opened](const Instrument& chosen) { opened.append(chosen); };
        // Calls the page's own callback, which the workspace has to pass on to the window's
        // openInstrument with the instrument unchanged.
        page<TerminalHot>()->openInstrument(appleShare());
        QCOMPARE(opened, QList<Instrument>{appleShare()});

        // Guests get nothing of the discovery page's assistant control; members reach it only
        // while it is shown.
        const QJsonObject read{{"key", "hot-page:refresh"}};
        // Makes sure the page itself has an answer; otherwise two empty objects would make the
        // next comparison pass.
        QVERIFY(!page<TerminalHot>()->action("read_hot_native", read).isEmpty());
        QCOMPARE(fx.ws->operatorHot("read_hot_native", read), page<TerminalHot>()->action("read_hot_native", read));
        page<TerminalHot>()->openNews();
        QCOMPARE(fx.ws->currentTool(), QStringLiteral("news"));
        QCOMPARE(fx.ws->operatorHot("read_hot_native", {{"key", "hot-page:refresh"}}), QJsonObject());
        // The discovery page is opened again afterwards, so the refusal comes from the missing
        // membership alone.
        fx.ws->setMember(false, "");
        fx.ws->tool("hot");
        QCOMPARE(fx.ws->operatorHot("read_hot_native", {{"key", "hot-page:refresh"}}), QJsonObject());
    }

    void deskCallbacks()
    {
        fx.service.own->on("GET", "/news/api/edition", Reply::json(200, R"({"items":[]})"));
        // An area with an empty function name leads to its desk page.
        fx.ws->open("stocks", "");
        QCOMPARE(fx.ws->currentPage(), int(TerminalWorkspace::DeskPage));
        auto* desk = page<TerminalDesk>();
        // Opening a region from the desk changes the region and stays in the same area.
        desk->openRegion("hk");
        QCOMPARE(fx.ws->currentArea(), QStringLiteral("stocks"));
        QCOMPARE(fx.ws->currentRegion(), QStringLiteral("hk"));

        QList<Instrument> opened;
        desk->openQuote({{"ts_code", "600519.SH"}});  // without the window's callback: nothing
        fx.ws->openInstrument = [&opened](const Instrument& chosen) { opened.append(chosen); };
        // A quote without a code cannot name an instrument and is dropped.
        desk->openQuote({{"name", "no code"}});
        QVERIFY(opened.isEmpty());
        desk->openQuote({{"ts_code", "ZZZ9.XX"}, {"asset", "stock"}, {"currency", "USD"}});
        QCOMPARE(opened.size(), 1);
        // The quote has no name or exchange: the code stands in for the name, and the exchange
        // stays empty.
        QCOMPARE(opened.first(), (Instrument{"ZZZ9.XX", "ZZZ9.XX", "stock", "USD", ""}));
    }

    // The desk and the discovery page open the article reader as the one transient dialog,
    // previewing what the discovery page already holds.
    void readersReplaceEachOther()
    {
        // The two articles have their own addresses, so the read counts show which reader asked
        // for its text.
        fx.service.own->on("GET", "/news/api/article/a1", Reply::json(200, R"({"id":"a1","title":"Full","sources":[]})"));
        fx.service.own->on("GET", "/news/api/article/a2", Reply::json(200, R"({"id":"a2","title":"Second","sources":[]})"));
        fx.service.own->on("GET", "/news/api/edition", Reply::json(200, R"({"items":[]})"));
        fx.ws->open("stocks", "");
        page<TerminalDesk>()->readArticle("a1");
        QCOMPARE(openDialogs().size(), 1);
        QTRY_COMPARE(fx.reads("/news/api/article/a1"), 1);
        page<TerminalDesk>()->readArticle("a2");
        // Waits for the count to settle at one, which means the second reader has taken the place
        // of the first.
        QTRY_COMPARE(openDialogs().size(), 1);
        QTRY_COMPARE(fx.reads("/news/api/article/a2"), 1);
        fx.ws->closeTransient();
        QTRY_COMPARE(openDialogs().size(), 0);
    }

    void coreButtonOpensOneReaderForMembers()
    {
        fx.ws->setInstrument(appleShare());
        // The financials route offers Core chapters, so the button is visible even to a guest,
        // although a click then does nothing.
        fx.ws->open("stocks", "financials");
        auto* core = fx.child<QPushButton>("terminalCoreEvidence");
        QVERIFY(core->isVisibleTo(fx.ws.get()));
        core->click();  // a guest: nothing
        QCOMPARE(openDialogs().size(), 0);

        fx.ws->setMember(true, "acc-1");
        core->click();
        QCOMPARE(openDialogs().size(), 1);
        // QPointer turns null when the dialog is deleted, which lets the test see that the first
        // reader is really gone and not just hidden.
        QPointer<QDialog> first = openDialogs().first();
        QVERIFY(dynamic_cast<TerminalCore*>(first.data()));
        QCOMPARE(first->windowTitle(), QStringLiteral("AAPL · Core"));
        // The reader must not be modal: the workspace behind it stays in use, as the second click
        // on the button shows.
        QVERIFY(!first->isModal());
        core->click();
        QTRY_VERIFY(!first);  // the earlier reader was closed and deleted
        QCOMPARE(openDialogs().size(), 1);

        // Another security closes it; a route without Core chapters hides the button.
        fx.ws->setInstrument({QStringLiteral("MSFT"), QStringLiteral("Microsoft"), QStringLiteral("stock"),
                              QStringLiteral("USD"), QStringLiteral("NASDAQ")});
        QTRY_COMPARE(openDialogs().size(), 0);
        fx.ws->open("stocks", "quote");
        QVERIFY(!core->isVisibleTo(fx.ws.get()));
    }

    void coreReaderAnswersTheAssistantForItsSecurity()
    {
        fx.ws->setMember(true, "acc-1");
        fx.ws->setInstrument(appleShare());
        fx.ws->open("stocks", "financials");
        // The reader has to be open first, since the Core question below is answered for the
        // security it shows.
        fx.child<QPushButton>("terminalCoreEvidence")->click();
        const QJsonObject coreRead{{"key", "tovra-search-and-data:core-year"}, {"args", QJsonObject{}}};
        const QJsonObject answer = fx.ws->operatorTerminal("read_terminal_native", coreRead);
        // The answer names the account it was given for and describes the control, so both the
        // member and the reader are checked.
        QCOMPARE(answer.value("accountId").toString(), QStringLiteral("acc-1"));
        QCOMPARE(answer.value("control").toObject().value("field").toString(), QStringLiteral("coreYearKey"));
        // Supply selectors are refused while a reader is open.
        QCOMPARE(fx.ws->operatorTerminal("read_terminal_native", {{"key", "supply-chain:year"}}), QJsonObject());
    }

    void inlineCoreOnAProviderRejection_data()
    {
        QTest::addColumn<int>("status");
        QTest::addColumn<bool>("member");
        QTest::addColumn<bool>("inlineView");
        // The inline view needs both a member and a provider failure such as 502. A 403 for a
        // member and a 502 for a guest each lead to a plain notice.
        QTest::newRow("member") << 502 << true << true;
        QTest::newRow("refused sign-in") << 403 << true << false;
        QTest::newRow("guest") << 502 << false << false;
    }
    void inlineCoreOnAProviderRejection()
    {
        QFETCH(int, status);
        QFETCH(bool, member);
        QFETCH(bool, inlineView);
        const TerminalFunction* entry = terminalFunction("stocks", "financials");
        QVERIFY(entry);
        // Builds the request with the same function the workspace uses, for the fixture's date of
        // 10 March 2026. If the two dates differ, the path may no longer match and the reply would
        // not be used.
        const TerminalRequest request =
            terminalQuery("stocks", *entry, appleShare(), 2026, QDate(2026, 3, 10));
        fx.service.own->on("GET", request.path, Reply::json(status, R"({"error":"Tushare rejected the call"})"));
        if (member)
            fx.ws->setMember(true, "acc-1");
        fx.ws->setLanguage("en");
        fx.ws->setInstrument(appleShare());
        fx.ws->open("stocks", "financials");
        // Waits for exactly one request to this path, so the outcome below follows from the
        // prepared error.
        QTRY_COMPARE(fx.service.own->count("GET", request.path), 1);
        if (inlineView) {
            QTRY_VERIFY(fx.child<QDialog>("terminalInlineCore"));
            auto* view = fx.child<QDialog>("terminalInlineCore");
            // Here the Core view is part of the workspace and not a separate window, so the
            // transient dialog rules do not apply to it.
            QVERIFY(!view->isWindow());
            // The status names the security and explains why related disclosures appear in place
            // of the expected data.
            QCOMPARE(fx.status()->text(),
                     QStringLiteral("This view has no primary data. Related disclosures for AAPL are shown below."));
            QVERIFY(fx.child<QLineEdit>("terminalSearch")->isHidden());
            // The next route removes it again.
            fx.ws->open("stocks", "quote");
            QVERIFY(!fx.child<QDialog>("terminalInlineCore"));
        } else {
            // The notice is a general sentence in the interface language; the provider's own error
            // text from the reply is not shown.
            QTRY_COMPARE(fx.notice()->text(),
                         QStringLiteral("The data provider rejected this request. Please try again later."));
            QVERIFY(!fx.child<QDialog>("terminalInlineCore"));
        }
    }
};

TOVRA_TEST(WorkspacePagesTest)
#include "workspace_pages_test.moc"
