/*
 * Sends named operations with JSON arguments to the assistant of a real, shown window, then checks
 * the JSON answer together with the window's page, security and chart. All requests go through
 * act(), whose read-only flag separates a preview from the same operation performed. Each test and
 * data row gets a new window on cleared settings, so it starts with no account and with pages
 * still unbuilt. Tests that need an account call membership() first, and those that need its
 * document then hand one to acceptPersonal(). Several tests are sequences in which a later answer
 * depends on an earlier step.
 */
#include "support/test_registry.h"

#include "app/window.h"
#include "app/window_agent.h"
#include "market/market_model.h"
#include "portfolio/portfolio.h"
#include "quote/market_table_page.h"
#include "quote/quote_page.h"
#include "quote/search_results_page.h"
#include "research/research_panel.h"
#include "terminal/workspace/terminal_workspace.h"

#include <QJsonArray>
#include <QSettings>
#include <QSignalSpy>
#include <QStackedWidget>
#include <QTest>

#include <memory>

namespace {

// All rows carry the same pinyin words whatever their symbol. That lets the ingestion test search
// for "zetalabs" and hit many securities at once.
QJsonObject row(const QString& symbol, const QString& name, const QString& asset, const QString& market)
{
    return {{"symbol", symbol}, {"name", name}, {"asset", asset}, {"market", market}, {"currency", "USD"},
            {"pinyin_initials", "zl"}, {"pinyin_full", "zetalabs"}};
}

bool hasEntry(const QJsonArray& entries, const QString& id)
{
    for (const QJsonValue& entry : entries)
        if (entry.toObject().value("id").toString() == id)
            return true;
    return false;
}

// Without a match the object is empty, and a member read from it is Undefined. A check for
// "supported" being false therefore fails for a missing entry instead of passing by accident.
QJsonObject entryOf(const QJsonArray& entries, const QString& id)
{
    for (const QJsonValue& entry : entries)
        if (entry.toObject().value("id").toString() == id)
            return entry.toObject();
    return {};
}

// The account document of "acc-1" at revision 42, with one watchlist folder.
QJsonObject personalDocument()
{
    return {{"ok", true}, {"accountId", "acc-1"}, {"revision", 42},
            {"state", QJsonObject{{"version", 2}, {"watchlist", QJsonArray{}}, {"portfolios", QJsonArray{}},
                                  {"folders", QJsonArray{QJsonObject{{"id", "f-1"}, {"name", "科技"}, {"instrumentIds", QJsonArray{}}}}}}}};
}

// Whether the stack's slot holds its page rather than the placeholder kept until first use.
bool built(const QStackedWidget* stack, int index)
{
    // The check goes by type: a placeholder is not of the page's class, so the cast gives null and
    // the result is false. A null slot gives false as well.
    QWidget* slot = stack->widget(index);
    switch (index) {
    case Window::QuotePage:
        return dynamic_cast<QuotePage*>(slot);
    case Window::WatchPage:
        return dynamic_cast<MarketTablePage*>(slot);
    case Window::PortfolioPage:
        return dynamic_cast<Portfolio*>(slot);
    case Window::ResearchPage:
        return dynamic_cast<ResearchPanel*>(slot);
    case Window::WorkspacePage:
        return dynamic_cast<TerminalWorkspace*>(slot);
    case Window::SearchPage:
        return dynamic_cast<SearchResultsPage*>(slot);
    default:
        // A page without a case counts as not built, so a page added to the expectations of
        // routesBuildTheirPages needs a case here too.
        return false;
    }
}

}  // namespace

// The window's side of the assistant: its table of operations, securities, navigation and the
// quote chart's controls, against a real window.
class WindowAgentTest : public QObject {
    Q_OBJECT

    std::unique_ptr<Window> window;

    // The flag defaults to true, so a call without it reads or previews. A test has to pass false
    // explicitly to have something performed.
    QJsonObject act(const QString& operation, const QJsonObject& arguments = {}, bool readOnly = true)
    {
        return window->assistant().agent().operatorAction(operation, arguments, readOnly);
    }

private slots:
    void init()
    {
        // The settings are cleared before the window is constructed, so it cannot start from
        // anything an earlier test stored.
        QSettings().clear();
        window = std::make_unique<Window>();
        window->resize(1400, 900);
        window->show();
        // Visibility is checked in later tests, so the window has to be on screen before any of
        // them goes on.
        QVERIFY(QTest::qWaitForWindowExposed(window.get()));
    }
    void cleanup() { window.reset(); }

    void table()
    {
        QCOMPARE(act("format_disk"), (QJsonObject{{"error", "TOOL_UNSUPPORTED"}}));
        // Operation names are matched with case, so this spelling is as unknown as "format_disk".
        QCOMPARE(act("Read_Navigation"), (QJsonObject{{"error", "TOOL_UNSUPPORTED"}}));
        QCOMPARE(act("ingest_search", {{"packet", QJsonArray{}}}), (QJsonObject{{"error", "ACCOUNT_REQUIRED"}}));
        // The second argument is the account id, which later answers return as "accountId".
        window->membership("li", "acc-1");
        // With the flag cleared the answer is ACCOUNT_REQUIRED even though an account is now set.
        // The packet is only looked at when the flag is true.
        QCOMPARE(act("ingest_search", {{"packet", QJsonArray{}}}, false), (QJsonObject{{"error", "ACCOUNT_REQUIRED"}}));
        // A packet without rows is answered with ok false and a count of 0 rather than with an
        // error member.
        QCOMPARE(act("ingest_search", {{"packet", QJsonArray{}}}), (QJsonObject{{"ok", false}, {"accepted", 0}}));

        const QJsonObject asset = act("read_current_asset");
        QVERIFY(asset.contains("context"));
        // Pages that are not shown do not answer.
        QCOMPARE(act("read_hot_native", {{"key", "hot-page:refresh"}}, false), QJsonObject());
        QCOMPARE(act("read_quant_native", {{"key", "quant-workspaces:universe"}}), QJsonObject());
        QCOMPARE(act("read_data_native", {{"key", "feature-modal-data:search"}}), QJsonObject());
        // Unlike the page reads above, the chart read names an error when there is no chart.
        QCOMPARE(act("read_chart_native"), (QJsonObject{{"error", "CHART_NOT_MOUNTED"}}));
        // The window's terminal control never answers an error, only {} when it cannot act.
        QCOMPARE(act("apply_terminal_native", {{"command", QJsonObject{{"canonicalActionKey", "x"}}}}, false), QJsonObject());
        // A page action with the read-only flag is refused before any page sees it.
        for (const char* apply : {"apply_terminal_native", "apply_hot_native", "apply_quant_native", "apply_data_native",
                                  "apply_briefing_native", "apply_news_native", "apply_ipo_native"})
            QCOMPARE(act(apply, {}, true), (QJsonObject{{"error", "READ_ONLY"}}));
    }

    // An empty symbol in the second column marks a row that must not resolve.
    void resolution_data()
    {
        QTest::addColumn<QJsonObject>("arguments");
        QTest::addColumn<QString>("symbol");
        QTest::newRow("ticker in a phrase") << QJsonObject{{"query", "AAPL 行情"}} << "AAPL";
        QTest::newRow("qualified Hong Kong ticker") << QJsonObject{{"query", "00700.HK 的股票页面"}} << "00700.HK";
        // The legal ending of the company name has to be dropped before the rest can match the
        // listed name.
        QTest::newRow("company suffix") << QJsonObject{{"name", "贵州茅台股份有限公司"}} << "600519.SH";
        // Without the suffix the phrase ends in a line feed: it is no ticker phrase then.
        QTest::newRow("phrase with a final line feed") << QJsonObject{{"query", "00700.HK 的行情页面\n公司"}} << "";
        // The market can be given as an everyday word or as an id. The next row asks for the same
        // name in the US market, which rules out the Hong Kong listing.
        QTest::newRow("name and market word") << QJsonObject{{"query", "腾讯"}, {"market", "港股"}} << "00700.HK";
        QTest::newRow("other market") << QJsonObject{{"query", "腾讯"}, {"marketId", "US"}} << "";
        QTest::newRow("empty description") << QJsonObject{} << "";
        // Only the JSON value true asks for the current security; the text "true" does not, and
        // nothing else here describes one.
        QTest::newRow("current as a text") << QJsonObject{{"current", "true"}} << "";
    }
    void resolution()
    {
        QFETCH(QJsonObject, arguments);
        QFETCH(QString, symbol);
        const QJsonObject answer = act("resolve_asset", arguments);
        if (symbol.isEmpty()) {
            // The whole answer is compared, so a failure may not carry a half-filled security
            // beside the error.
            QCOMPARE(answer, (QJsonObject{{"error", "INSTRUMENT_NOT_RESOLVED"}}));
            return;
        }
        // The answer uses the form tovraSymbol() gives, which can differ from the row's text. The
        // expected value is therefore derived from the listed security.
        QCOMPARE(answer.value("instrument").toObject().value("symbol").toString(), tovraSymbol(findInstrument(universe(), symbol)));
        QCOMPARE(answer.value("targetId"), answer.value("instrument").toObject().value("id"));
    }

    void openingAndClarification()
    {
        // Several fit: the question goes back, also when asked to perform, and nothing opens.
        const QJsonObject several = act("open_asset", {{"query", "控股"}}, false);
        QCOMPARE(several.value("clarificationRequired"), QJsonValue(true));
        // The exact number depends on the listed securities, so only the lower bound that makes
        // the request ambiguous is checked.
        QVERIFY(several.value("candidates").toArray().size() >= 2);
        QVERIFY(window->currentPage() != Window::QuotePage);

        // A preview resolves the target and returns its id but leaves the page alone. The same
        // request with the flag cleared then opens it.
        const QJsonObject preview = act("open_asset", {{"query", "MSFT"}});
        QVERIFY(preview.contains("targetId"));
        QVERIFY(window->currentPage() != Window::QuotePage);
        const QJsonObject opened = act("open_asset", {{"query", "MSFT"}}, false);
        QCOMPARE(opened.value("navigationRequested"), QJsonValue(true));
        QCOMPARE(window->currentInstrument().symbol, QStringLiteral("MSFT"));
        QCOMPARE(window->currentPage(), int(Window::QuotePage));
        // "Current" resolves to MSFT only because the step above opened it, so these two checks
        // must stay after the opening.
        QCOMPARE(act("resolve_asset", {{"current", true}}).value("instrument").toObject().value("symbol"), QJsonValue("MSFT"));
        QCOMPARE(act("read_current_asset").value("instrument").toObject().value("symbol"), QJsonValue("MSFT"));
    }

    void ingestion()
    {
        // Ingestion is refused without an account, so this has to come before the first packet.
        window->membership("li", "acc-1");
        QJsonArray rows;
        for (int i = 0; i < 45; ++i)
            rows.append(row(QStringLiteral("zt%1").arg(i), "Zeta Labs", "us-stock", ""));
        rows.insert(0, QJsonObject{{"symbol", ""}});  // no listing: not counted
        QJsonObject etf = row("ZETF", "Zeta Fund", "us-stock", "us");
        // The workspace outweighs the asset: the row says "us-stock", yet the security is expected
        // to be a fund.
        etf.insert("workspace", "etf");
        // The position matters because only 40 securities are taken. Near the front the fund is
        // among them; at the end it would be the 46th usable row and be left out.
        rows.insert(1, etf);
        const int before = window->searchBox()->instruments().size();
        const QJsonObject answer = act("ingest_search", {{"packet", QJsonObject{{"items", rows}}}, {"query", "zeta"}});
        // Of the 47 rows one has no symbol, which leaves 46 usable. The first 40 are taken: the
        // fund and zt0 to zt38.
        QCOMPARE(answer, (QJsonObject{{"ok", true}, {"accepted", 40}}));
        QCOMPARE(window->searchBox()->instruments().size(), before + 40);
        const Instrument fund = findInstrument(window->searchBox()->instruments(), "ZETF");
        QCOMPARE(fund.asset, QStringLiteral("fund"));
        // The row was sent as "zt0" with an empty market. It is found as "ZT0" in market "us",
        // which can only come from its asset "us-stock".
        QCOMPARE(findInstrument(window->searchBox()->instruments(), "ZT0").market, QStringLiteral("us"));
        // The same packet again adds nothing, but the search words grow.
        QCOMPARE(act("ingest_search", {{"packet", QJsonObject{{"items", rows}}}}).value("accepted"), QJsonValue(40));
        // The accepted count covers securities already known, so it is 40 again while the list
        // does not grow.
        QCOMPARE(window->searchBox()->instruments().size(), before + 40);
        // The word is the pinyin of every ingested row. The asset filter leaves out the fund, but
        // many stocks still fit, so a question comes back.
        QCOMPARE(act("resolve_asset", {{"query", "zetalabs"}, {"asset", "stock"}}).value("clarificationRequired"), QJsonValue(true));
        // A full ticker singles out one security although its name and pinyin resemble the others.
        QCOMPARE(act("resolve_asset", {{"query", "ZETF"}}).value("instrument").toObject().value("id"),
                 remoteInstrument(fund).value("id"));
    }

    void navigation()
    {
        // The hint decides which area's markets are listed. Workspaces and features are listed
        // beside them, but no stock market is.
        const QJsonObject read = act("read_navigation", {{"workspaceHint", "debt"}});
        QCOMPARE(read.value("schemaVersion"), QJsonValue("tovra.navigation/v1"));
        const QJsonArray entries = read.value("entries").toArray();
        for (const char* id : {"market:debt:global", "market:debt:cn", "market:debt:us", "workspace:stocks", "feature:news"})
            QVERIFY2(hasEntry(entries, id), id);
        QVERIFY(!hasEntry(entries, "market:stocks:hk"));
        // An entry can be listed and still be unsupported. Navigation then refuses it, even as a
        // preview.
        QCOMPARE(entryOf(entries, "feature:reports").value("supported"), QJsonValue(false));
        QCOMPARE(act("navigate_tovra", {{"targetId", "feature:reports"}}), (QJsonObject{{"error", "TARGET_UNAVAILABLE"}}));

        // Preview names the target and moves nothing; performing arrives and is observed.
        const int page = window->currentPage();
        // Markets of an area that is not the current one are listed with its hint only.
        QCOMPARE(act("navigate_tovra", {{"targetId", "market:stocks:global"}}), (QJsonObject{{"error", "TARGET_UNAVAILABLE"}}));
        const QJsonObject global{{"targetId", "market:stocks:global"}, {"workspaceHint", "stocks"}};
        // The preview answers with the id alone; "navigationRequested" and the target's state come
        // only when the move is performed.
        QCOMPARE(act("navigate_tovra", global), (QJsonObject{{"targetId", "market:stocks:global"}}));
        QCOMPARE(window->currentPage(), page);
        const QJsonObject moved = act("navigate_tovra", global, false);
        QCOMPARE(moved.value("navigationRequested"), QJsonValue(true));
        QCOMPARE(window->currentPage(), int(Window::WorkspacePage));
        // The answer describes the target after the move, so it already counts as the current one.
        QCOMPARE(moved.value("target").toObject().value("current"), QJsonValue(true));

        // A label shared by two supported entries is ambiguous; a function id beats the label.
        const QString stocks = entryOf(entries, "workspace:stocks").value("label").toString();
        // The label is sent in upper case and still matches, so labels are compared without regard
        // to case.
        QCOMPARE(act("navigate_tovra", {{"label", stocks.toUpper()}}).value("targetId"), QJsonValue("workspace:stocks"));
        QCOMPARE(act("navigate_tovra", {{"targetId", "feature:news"}, {"label", "nothing"}}).value("targetId"), QJsonValue("feature:news"));
    }

    void chartControls()
    {
        QCOMPARE(act("perform_control", {{"controlId", "x"}}), (QJsonObject{{"error", "TARGET_UNAVAILABLE"}}));
        // Without a chart the read is no error: it returns the usual shape with empty lists, so a
        // caller can use it unchanged.
        QCOMPARE(act("read_controls"), (QJsonObject{{"schemaVersion", "tovra.chart-controls/v1"}, {"charts", QJsonArray{}},
                                                    {"entries", QJsonArray{}}}));
        window->choose(findInstrument(universe(), "AAPL"));
        // The controls may appear only after choose() has returned. QTRY_VERIFY keeps the event
        // loop running and asks again until they do or its time runs out.
        QTRY_VERIFY(!act("read_controls").value("entries").toArray().isEmpty());
        const QJsonObject controls = act("read_controls");
        const QJsonObject chart = controls.value("charts").toArray().first().toObject();
        QCOMPARE(chart.value("symbol"), QJsonValue("AAPL"));
        // The chart's id is taken from the answer, since control ids are that id followed by the
        // kind of control and its value, here ":range:5y".
        const QString id = chart.value("id").toString() + ":range:5y";
        QCOMPARE(act("perform_control", {{"controlId", id}}), (QJsonObject{{"targetId", id}}));
        // Chart entries carry no workspace: a hint never matches them.
        QCOMPARE(act("perform_control", {{"controlId", id}, {"workspaceHint", "stocks"}}),
                 (QJsonObject{{"error", "TARGET_UNAVAILABLE"}}));
        const QJsonObject done = act("perform_control", {{"controlId", id}}, false);
        QCOMPARE(done.value("acted"), QJsonValue(true));
        QCOMPARE(done.value("id"), QJsonValue(id));
        // The range is checked on the page itself and then through the assistant's read, so the
        // two views cannot drift apart unnoticed.
        QCOMPARE(window->quotePage()->currentRange(), QStringLiteral("5y"));
        QCOMPARE(act("read_chart_native").value("state").toObject().value("range"), QJsonValue("5y"));

        // A page change collapses the expanded chart first.
        QVERIFY(act("perform_control", {{"controlId", chart.value("id").toString() + ":toggle:expanded"}, {"value", true}},
                    false).value("acted").toBool());
        // The chart must be seen expanded first. Without this check the one after the page change
        // would also pass if expanding had never worked.
        QVERIFY(window->quotePage()->chartExpanded());
        window->navigate(Window::HomePage);
        QVERIFY(!window->quotePage()->chartExpanded());
    }

    // Every route that reads or acts on a page answers as that page would, also before the page
    // was first shown: the page is built for it, not shown, and the shown page stays.
    void routesBuildTheirPages_data()
    {
        // Each row names an operation, its arguments and flag, the pages it must build and the
        // answer expected from them.
        QTest::addColumn<QString>("operation");
        QTest::addColumn<QJsonObject>("arguments");
        QTest::addColumn<bool>("readOnly");
        QTest::addColumn<QList<int>>("pages");
        QTest::addColumn<QJsonObject>("answer");  // members the answer must carry; {} for an empty answer
        const QList<int> workspace{Window::WorkspacePage};
        const QList<int> research{Window::ResearchPage};
        // The personal routes must build both pages, even when the request concerns only one tab.
        const QList<int> personal{Window::WatchPage, Window::PortfolioPage};
        // The rows using this key expect an empty answer. What they test is that the page is built
        // even when it has nothing to say.
        const QJsonObject read{{"key", "x"}, {"args", QJsonObject()}};
        const QJsonObject apply{{"command", QJsonObject{{"canonicalActionKey", "x"}}}, {"target", QJsonObject()}};
        QTest::newRow("search results control")
            << "read_terminal_native" << QJsonObject{{"key", "tovra-search-and-data:search-return"}} << true
            << QList<int>{Window::SearchPage}
            << QJsonObject{{"schemaVersion", "tovra.native-terminal-observation/v1"}, {"accountId", "acc-1"}};
        QTest::newRow("read hot") << "read_hot_native" << read << true << workspace << QJsonObject();
        QTest::newRow("apply hot") << "apply_hot_native" << apply << false << workspace << QJsonObject();
        QTest::newRow("read quant") << "read_quant_native" << read << true << workspace << QJsonObject();
        QTest::newRow("apply quant") << "apply_quant_native" << apply << false << workspace << QJsonObject();
        QTest::newRow("read data") << "read_data_native" << read << true << research << QJsonObject();
        QTest::newRow("apply data") << "apply_data_native" << apply << false << research << QJsonObject();
        QTest::newRow("read briefing") << "read_briefing_native" << read << true << research << QJsonObject();
        QTest::newRow("apply briefing") << "apply_briefing_native" << apply << false << research << QJsonObject();
        QTest::newRow("read news") << "read_news_native" << read << true << workspace << QJsonObject();
        QTest::newRow("apply news") << "apply_news_native" << apply << false << workspace << QJsonObject();
        QTest::newRow("read ipo") << "read_ipo_native" << read << true << workspace << QJsonObject();
        QTest::newRow("apply ipo") << "apply_ipo_native" << apply << false << workspace << QJsonObject();
        QTest::newRow("read personal panel")
            << "read_personal_panel" << QJsonObject() << true << personal
            << QJsonObject{{"accountId", "acc-1"}, {"ready", false}, {"open", false}, {"tab", ""}};
        QTest::newRow("preview personal panel")
            << "open_personal_panel" << QJsonObject{{"tab", "portfolios"}} << true << personal
            << QJsonObject{{"accountId", "acc-1"}, {"open", false}};
        // The request is refused because no account document has arrived, but both pages must have
        // been built all the same.
        QTest::newRow("open personal panel before the document")
            << "open_personal_panel" << QJsonObject{{"tab", "watchlist"}} << false << personal
            << QJsonObject{{"error", "PERSONAL_STATE_UNAVAILABLE"}};
        QTest::newRow("chart observation")
            << "read_chart_native" << QJsonObject() << true << QList<int>{Window::QuotePage}
            << QJsonObject{{"error", "CHART_NOT_MOUNTED"}};
    }
    void routesBuildTheirPages()
    {
        QFETCH(QString, operation);
        QFETCH(QJsonObject, arguments);
        QFETCH(bool, readOnly);
        QFETCH(QList<int>, pages);
        QFETCH(QJsonObject, answer);
        // The account is set before the pages are checked, so the loop below also proves that
        // setting it builds none of the listed pages.
        window->membership("li", "acc-1");
        auto* stack = window->findChild<QStackedWidget*>(QStringLiteral("mainTabs"));
        const int shown = window->currentPage();
        // Without this check a page built at startup would make the test pass whatever the route
        // does.
        for (int page : pages)
            QVERIFY(!built(stack, page));
        // The spy catches a route that shows another page and then returns, which comparing the
        // page before and after would miss.
        QSignalSpy pageChanges(stack, &QStackedWidget::currentChanged);

        const QJsonObject answered = act(operation, arguments, readOnly);
        // An empty expectation has to match exactly. Otherwise only the listed members are
        // compared, and the answer may hold more.
        if (answer.isEmpty())
            QCOMPARE(answered, answer);
        for (auto it = answer.begin(); it != answer.end(); ++it)
            QCOMPARE(answered.value(it.key()), it.value());
        for (int page : pages) {
            QVERIFY2(built(stack, page), qPrintable(QString::number(page)));
            // The page must exist and yet stay hidden, so building it may not bring it to the
            // front.
            QVERIFY(!stack->widget(page)->isVisible());
        }
        QCOMPARE(window->currentPage(), shown);
        QCOMPARE(pageChanges.count(), 0);
    }

    void personalPanel()
    {
        // Read before either personal page was first shown: nothing is open and no view was
        // shown yet, and the read shows no page.
        const QJsonObject first = act("read_personal_panel");
        QCOMPARE(first.value("open"), QJsonValue(false));
        QCOMPARE(first.value("tab"), QJsonValue(""));
        QCOMPARE(window->currentPage(), int(Window::HomePage));
        window->membership("li", "acc-1");
        const QJsonObject loading = act("read_personal_panel");
        QCOMPARE(loading.value("ready"), QJsonValue(false));
        // QJsonValue() is null, so the member must be present with a null value. A missing one
        // would be Undefined and not equal.
        QCOMPARE(loading.value("revision"), QJsonValue());
        QCOMPARE(loading.value("folders"), QJsonValue(QJsonArray{}));
        QCOMPARE(loading.value("folderId"), QJsonValue(""));
        QCOMPARE(act("open_personal_panel", {{"tab", "watchlist"}}, false), (QJsonObject{{"error", "PERSONAL_STATE_UNAVAILABLE"}}));

        // From here on the panel has a document, at revision 42 with the folder "f-1". The steps
        // below rely on both.
        QVERIFY(window->watchlists()->acceptPersonal(personalDocument()));
        // Reading with the write flag cleared is still a read.
        const QJsonObject ready = act("read_personal_panel", {{"tab", "close"}}, false);
        QCOMPARE(ready.value("ready"), QJsonValue(true));
        QCOMPARE(ready.value("revision"), QJsonValue(42));
        // The folders are offered before the watchlist page was first shown.
        QVERIFY(ready.value("folders").toArray().contains(QJsonObject{{"id", "f-1"}, {"label", "科技"}}));
        // The caller's revision is 41 and the document's is 42, so the request rests on an old
        // reading and is refused.
        QCOMPARE(act("open_personal_panel", {{"tab", "watchlist"}, {"revision", 41}}, false),
                 (QJsonObject{{"error", "PERSONAL_STATE_CHANGED"}}));
        // A folder id that is given as null is refused; leaving the member out, as other requests
        // here do, is accepted.
        QCOMPARE(act("open_personal_panel", {{"tab", "watchlist"}, {"folderId", QJsonValue()}}, false),
                 (QJsonObject{{"error", "TARGET_UNAVAILABLE"}}));
        // Nothing is open yet, so there is nothing to close. The same request succeeds further
        // down, once the watchlist is shown.
        QCOMPARE(act("open_personal_panel", {{"tab", "close"}}, false), (QJsonObject{{"error", "TARGET_UNAVAILABLE"}}));
        QCOMPARE(act("open_personal_panel", {{"tab", "elsewhere"}}, false), (QJsonObject{{"error", "TARGET_UNAVAILABLE"}}));

        const QJsonObject shown = act("open_personal_panel", {{"tab", "watchlist"}, {"revision", 42}, {"folderId", "f-1"}}, false);
        QCOMPARE(window->currentPage(), int(Window::WatchPage));
        QCOMPARE(shown.value("open"), QJsonValue(true));
        QCOMPARE(shown.value("tab"), QJsonValue("watchlist"));
        QCOMPARE(shown.value("folderId"), QJsonValue("f-1"));
        QVERIFY(!shown.value("folders").toArray().isEmpty());
        // Closing goes back, and never stays on a personal page.
        const QJsonObject closed = act("open_personal_panel", {{"tab", "close"}}, false);
        QCOMPARE(closed.value("open"), QJsonValue(false));
        // Closing clears "open" but keeps the tab, which names the view shown last rather than the
        // one on screen.
        QCOMPARE(closed.value("tab"), QJsonValue("watchlist"));
        QVERIFY(window->currentPage() != Window::WatchPage);

        // No revision is sent here, so it is optional and is compared only when the caller gives
        // one.
        const QJsonObject portfolios = act("open_personal_panel", {{"tab", "portfolios"}}, false);
        QCOMPARE(window->currentPage(), int(Window::PortfolioPage));
        QCOMPARE(portfolios.value("tab"), QJsonValue("portfolios"));
        // An instrument id without a tab does not name a view, so the request is refused.
        QCOMPARE(act("open_personal_panel", {{"instrumentId", "stocks|us|stock|AAPL"}}, false),
                 (QJsonObject{{"error", "TARGET_UNAVAILABLE"}}));
    }

    // The user has shown the watchlist page by hand, never the paper page: the panel is
    // observed as last showing the watchlist, and opening it again is performed.
    void personalPanelBeforeThePaperPage()
    {
        window->membership("li", "acc-1");
        QVERIFY(window->watchlists()->acceptPersonal(personalDocument()));
        // Going to the page and away again leaves the watchlist as the last view shown but not
        // open, the state the read below has to report.
        window->navigate(Window::WatchPage);
        window->navigate(Window::HomePage);
        const QJsonObject read = act("read_personal_panel");
        QCOMPARE(read.value("ready"), QJsonValue(true));
        QCOMPARE(read.value("open"), QJsonValue(false));
        QCOMPARE(read.value("tab"), QJsonValue("watchlist"));
        QCOMPARE(window->currentPage(), int(Window::HomePage));
        // The panel already remembers this tab, but it is not open, so the request must still
        // change the page.
        const QJsonObject opened = act("open_personal_panel", {{"tab", "watchlist"}, {"revision", 42}}, false);
        QCOMPARE(opened.value("open"), QJsonValue(true));
        QCOMPARE(opened.value("tab"), QJsonValue("watchlist"));
        QCOMPARE(window->currentPage(), int(Window::WatchPage));
    }
};

TOVRA_TEST(WindowAgentTest)
#include "window_agent_test.moc"
