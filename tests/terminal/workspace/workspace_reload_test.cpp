/*
 * Drives a terminal workspace against a loopback HTTP server and checks what it shows when reads
 * are overtaken, refused, failed or oddly shaped. A test scripts its replies on fx.service.own
 * first, with queue for answers used up one request at a time or on for a standing answer, then
 * opens a route or clicks refresh. Replies come back through the event loop, so results are polled
 * with the QTRY_ macros, while things that must not happen are checked after a fixed wait. The
 * fixture is a shared member, started and stopped around each test, and its now field is the clock
 * that tests move by hand.
 */
#include "support/test_registry.h"
#include "terminal/workspace/workspace_fixture.h"

#include <QDialog>
#include <QTest>
#include <QTreeWidget>
#include <QTextDocument>

using Reply = LoopbackServer::Reply;

namespace {

// The hold flag keeps the answer on the server until release is called with its index, so a test
// can decide the order in which replies arrive.
Reply held(const QByteArray& body)
{
    Reply reply = Reply::json(200, body);
    reply.hold = true;
    return reply;
}

// One row for every symbol of the mainland overview, so each symbol read keeps its own.
QByteArray mainlandRows()
{
    QByteArray rows = "{\"rows\":[";
    const char* codes[] = {"000001.SH", "399001.SZ", "000300.SH", "000688.SH", "399006.SZ",
                           "899050.BJ", "600519.SH", "300750.SZ", "601318.SH", "002594.SZ"};
    for (const char* code : codes)
        rows += QByteArray("{\"ts_code\":\"") + code + "\",\"trade_date\":\"20260309\",\"close\":1},";
    // Drops the comma after the last row, which JSON does not allow. This relies on the list
    // having at least one code; with none it would cut the opening bracket.
    rows.chop(1);
    return rows + "]}";
}

}  // namespace

class WorkspaceReloadTest : public QObject {
    Q_OBJECT

    WorkspaceFixture fx;

private slots:
    // A failed QVERIFY in init makes Qt Test skip the test function, so no test runs on a fixture
    // that did not start.
    void init() { QVERIFY(fx.start()); }
    void cleanup() { fx.stop(); }

    // Releases two answers in reverse order, so that the reply to the older read comes in last and
    // has to be ignored.
    void onlyTheLatestReloadShows()
    {
        fx.service.own->queue("GET", "/api/terminal/stock-detail", held(R"({"data":{"rows":[{"name":"first"}]}})"));
        fx.service.own->queue("GET", "/api/terminal/stock-detail", held(R"({"data":{"rows":[{"name":"second"}]}})"));
        fx.ws->setInstrument(appleShare());
        fx.ws->open("stocks", "overview");
        // Compared without polling: the reading text must be set by open itself, before any reply
        // can be processed.
        QCOMPARE(fx.status()->text(), QStringLiteral("正在读取…"));
        // Waiting for the first read to be held before clicking fixes the numbering: index 0 is
        // the opening read with "first", index 1 the refresh with "second".
        QTRY_COMPARE(fx.service.own->heldCount(), 1);
        fx.child<QPushButton>("terminalRefresh")->click();
        QTRY_COMPARE(fx.service.own->heldCount(), 2);
        fx.service.own->release(1);
        QTRY_COMPARE(fx.column(0), QStringList{"second"});
        fx.service.own->release(0);
        // The column already reads "second", so polling would pass at once. The pause gives the
        // outdated reply time to arrive and do damage if it were not dropped.
        QTest::qWait(150);
        QCOMPARE(fx.column(0), QStringList{"second"});
        QCOMPARE(fx.ws->shownRecords().size(), 1);
    }

    // One refusal must empty the whole desk, even though the other reads succeed. The batch is
    // eleven reads: one daily_info read, six indices and four stocks.
    void mainlandBatchAndAuthorisationFailure()
    {
        fx.service.own->on("GET", "/news/api/edition", Reply::json(200, R"({"items":[]})"));
        Reply late = Reply::json(200, mainlandRows());
        // The delay puts the nine good replies behind the refusals, so the test covers rows that
        // arrive after the batch has already failed.
        late.delayMs = 400;
        // Two of the first three arrivals are refused at once, so at least one symbol read is,
        // and every other reply comes after it.
        for (int i = 0; i < 11; ++i)
            fx.service.own->queue("GET", "/api/terminal/market",
                                  i == 1 || i == 2 ? Reply::json(403, R"({"error":"<b>Access</b> denied"})") : late);
        fx.ws->openRegion("stocks", "cn");
        QTRY_COMPARE(fx.reads("/api/terminal/market"), 11);

        QStringList queries;
        for (const LoopbackServer::Request& request : fx.service.own->requests()) {
            if (request.path == QLatin1String("/api/terminal/market"))
                queries.append(QString::fromLatin1(request.rawQuery));
        }
        // Both windows end on 20260310. The daily_info one starts 7 days earlier, the symbol ones
        // 45 days earlier: 7 days left in January, 28 in February and 10 in March.
        QStringList expected{"domain=Market&dataset=daily_info&start=20260303&end=20260310&limit=1000"};
        for (const char* index : {"000001.SH", "399001.SZ", "000300.SH", "000688.SH", "399006.SZ", "899050.BJ"})
            expected.append(QStringLiteral("domain=Market&dataset=index_daily&start=20260124&end=20260310&limit=1000&ts_code=")
                            + index);
        // Stocks differ from indices in domain and dataset, and they alone carry labels=1.
        for (const char* stock : {"600519.SH", "300750.SZ", "601318.SH", "002594.SZ"})
            expected.append(QStringLiteral("domain=Stocks&dataset=daily&start=20260124&end=20260310&limit=1000&ts_code=")
                            + stock + "&labels=1");
        // The reads may arrive in any order, so both lists are sorted. Comparing whole lists still
        // catches a duplicate or an extra read.
        queries.sort();
        expected.sort();
        QCOMPARE(queries, expected);

        // The count has to reach 11 although two reads were refused, which shows that the late
        // replies were taken in before the desk is checked for being empty.
        QTRY_COMPARE(fx.ws->deskFeed().marketCalls, 11);
        QCOMPARE(fx.ws->deskFeed().rows, QJsonArray());
        QCOMPARE(fx.ws->deskFeed().source, QString());
        // The markup in the error stays as it was sent, neither stripped nor escaped, in the
        // feed's text.
        QCOMPARE(fx.ws->deskFeed().emptyText, QStringLiteral("<b>Access</b> denied"));
        QCOMPARE(fx.ws->shownRecords(), QJsonArray());
    }

    // Each of the replies carries all ten rows, yet the desk must end with ten and not 110: a
    // symbol read contributes just the row of its own symbol.
    void mainlandBatchCompletes()
    {
        fx.service.own->on("GET", "/news/api/edition", Reply::json(200, R"({"items":[]})"));
        fx.service.own->on("GET", "/api/terminal/market", Reply::json(200, mainlandRows()));
        fx.ws->setLanguage("en");
        fx.ws->openRegion("stocks", "cn");
        QTRY_COMPARE(fx.ws->shownRecords().size(), 10);
        // The three trailing spaces belong to the expected text, as the comparison is exact.
        QCOMPARE(fx.ws->deskFeed().source, QStringLiteral("SSE · SZSE · BSE   "));
        QCOMPARE(fx.ws->deskFeed().emptyText, QString());
        QCOMPARE(fx.ws->deskFeed().rows.size(), 10);
        QCOMPARE(fx.ws->currentPage(), int(TerminalWorkspace::DeskPage));
    }

    void futuresDeskReadsTheContractMonthOfTheClock()
    {
        // The clock must be moved before the desk opens, since the contract codes in the requests
        // come from it. 20 June 2026 is the day after that month's third Friday, and the codes
        // expected are 2609, year 26 and month 09, not 2606.
        fx.now = QDateTime(QDate(2026, 6, 20), QTime(3, 0), QTimeZone::utc());
        fx.service.own->on("GET", "/news/api/edition", Reply::json(200, R"({"items":[]})"));
        fx.service.own->on("GET", "/api/terminal/market", Reply::json(200, R"({"rows":[]})"));
        fx.ws->openRegion("derivatives", "cn");
        QTRY_COMPARE(fx.reads("/api/terminal/market"), 3);
        QStringList codes;
        // Requests without a ts_code, such as the headlines read, add an empty string here, so the
        // test looks for the codes it needs instead of comparing the whole list.
        for (const LoopbackServer::Request& request : fx.service.own->requests())
            codes.append(request.query.queryItemValue("ts_code"));
        QVERIFY(codes.contains("IF2609.CFX"));
        QVERIFY(codes.contains("IH2609.CFX"));
        QVERIFY(codes.contains("IC2609.CFX"));
    }

    // Pins the limit to the millisecond: headlines aged 59999 ms are reused, at 60000 ms they are
    // read again. The front page is different: its stored rows show at once, but it is still
    // requested on each open.
    void publishedHeadlinesStayFreshForAMinute()
    {
        fx.service.own->on("GET", "/news/api/edition", Reply::json(200, R"({"items":[{"id":"a1","title":"T"}]})"));
        fx.service.own->on("GET", "/api/terminal/front-page",
                           Reply::json(200, R"({"source":"S","workspace":{"id":"stocks","rows":[{"symbol":"X"}]}})"));
        const QDateTime start = fx.now;
        fx.ws->open("stocks", "");
        QTRY_COMPARE(fx.ws->deskFeed().rows.size(), 1);
        // The headlines reply must have been handled before the clock moves on, or there would be
        // nothing stored to reuse.
        QTRY_COMPARE(fx.ws->deskFeed().newsCalls, 1);
        QCOMPARE(fx.reads("/news/api/edition"), 1);

        fx.now = start.addMSecs(59999);
        fx.ws->open("stocks", "");
        QCOMPARE(fx.ws->deskFeed().articles.size(), 1);
        QCOMPARE(fx.ws->deskFeed().rows.size(), 1);  // the fresh front page at once
        QTRY_COMPARE(fx.reads("/api/terminal/front-page"), 2);
        // Leaves time for an unwanted second headlines read to reach the server before the count
        // is checked.
        QTest::qWait(100);
        QCOMPARE(fx.reads("/news/api/edition"), 1);

        fx.now = start.addMSecs(60000);
        fx.ws->open("stocks", "");
        QTRY_COMPARE(fx.reads("/news/api/edition"), 2);

        // Refresh drops only the headlines of this area and language.
        fx.now = start.addMSecs(60001);
        // The counter is expected to be 1 again after the second read, so it covers one load and
        // not the whole run. Waiting for it lets that read finish before the click.
        QTRY_COMPARE(fx.ws->deskFeed().newsCalls, 1);
        fx.child<QPushButton>("terminalRefresh")->click();
        QTRY_COMPARE(fx.reads("/news/api/edition"), 3);
    }

    // Three opens meet three answers in queue order. A 500 keeps the stored desk and adds the
    // error after its source, giving "S   ·   broken", while a 401 clears the source and puts the
    // error in the empty text.
    void frontPageFailureBehindACachedDesk()
    {
        fx.service.own->on("GET", "/news/api/edition", Reply::json(200, R"({"items":[]})"));
        fx.service.own->queue("GET", "/api/terminal/front-page",
                              Reply::json(200, R"({"source":"S","workspace":{"id":"stocks","rows":[]}})"));
        fx.service.own->queue("GET", "/api/terminal/front-page", Reply::json(500, R"({"error":"broken"})"));
        fx.service.own->queue("GET", "/api/terminal/front-page", Reply::json(401, R"({"error":"signed out"})"));
        fx.ws->open("stocks", "");
        // Each result is awaited before the next open, so that every reply is matched to the open
        // it was queued for.
        QTRY_COMPARE(fx.ws->deskFeed().source, QStringLiteral("S"));
        fx.ws->open("stocks", "");
        QTRY_COMPARE(fx.ws->deskFeed().source, QStringLiteral("S   ·   broken"));
        fx.ws->open("stocks", "");
        QTRY_COMPARE(fx.ws->deskFeed().emptyText, QStringLiteral("signed out"));
        QCOMPARE(fx.ws->deskFeed().source, QString());
    }

    // The two halves of the desk fail separately. A front page whose id is "etf" does not count as
    // an edition for "debt", and headlines whose items is an object instead of an array are
    // reported as invalid.
    void frontPageOfAnotherWorkspace()
    {
        fx.service.own->on("GET", "/news/api/edition", Reply::json(200, R"({"items":{}})"));
        fx.service.own->on("GET", "/api/terminal/front-page", Reply::json(200, R"({"workspace":{"id":"etf","rows":[]}})"));
        fx.ws->setLanguage("en");
        fx.ws->open("debt", "");
        QTRY_COMPARE(fx.ws->deskFeed().emptyText, QStringLiteral("No published edition for this workspace"));
        QTRY_COMPARE(fx.ws->deskFeed().articlesText, QStringLiteral("Invalid headlines response. Please refresh."));
    }

    // Walks through routes that end in a notice, a local page or a callback, and finally checks
    // that none of them reached the server.
    void routesWithoutAReadSendNothing()
    {
        fx.ws->setLanguage("en");
        fx.ws->open("stocks", "overview");
        QCOMPARE(fx.notice()->text(), QStringLiteral("Select a security in terminal search first"));
        // isVisibleTo asks whether the notice would show if the workspace did, so the result does
        // not depend on the workspace itself being on screen.
        QVERIFY(fx.notice()->isVisibleTo(fx.ws.get()));
        fx.ws->tool("reports");
        QCOMPARE(fx.notice()->text(), QStringLiteral("Research library is coming soon"));
        QVERIFY(fx.status()->isHidden());
        fx.ws->open("market", "movers");
        QCOMPARE(fx.notice()->text(), QStringLiteral("This dataset has not been published on Tovra"));
        fx.ws->tool("quant");
        QCOMPARE(fx.ws->currentPage(), int(TerminalWorkspace::QuantPage));
        fx.ws->tool("data");  // no window to hand it to: an empty data page
        QCOMPARE(fx.ws->currentPage(), int(TerminalWorkspace::DataPage));
        QVERIFY(fx.notice()->isHidden());
        QStringList features;
        // From here on the callback takes over: "briefing" and the stock chart are handed to it by
        // id, in call order.
        fx.ws->openFeature = [&features](const QString& id) { features.append(id); };
        fx.ws->tool("briefing");
        fx.ws->setInstrument(appleShare());
        fx.ws->open("stocks", "chart");
        QCOMPARE(features, (QStringList{"briefing", "chart"}));
        // Gives a request that was wrongly sent time to arrive before the count of zero is
        // trusted.
        QTest::qWait(50);
        QCOMPARE(fx.service.own->requests().size(), 0);
    }

    void toolsOpenTheirPages()
    {
        fx.ws->tool("hot");
        QCOMPARE(fx.ws->currentPage(), int(TerminalWorkspace::DiscoveryPage));
        QTRY_VERIFY(fx.service.own->requests().size() > 0);
        fx.ws->tool("ipo");
        QCOMPARE(fx.ws->currentPage(), int(TerminalWorkspace::IpoPage));
        // The IPO page's own read, by name: the discovery page's reads may still be arriving, so a
        // rise in the count would prove nothing.
        QTRY_COMPARE(fx.reads("/api/tovra-tools/ipo-calendar"), 1);
    }

    // The fields of a record decide what a double click does: an id with a title opens the
    // article, a security code hands over an instrument, and a record with neither goes to the
    // inspector.
    void openingRecords()
    {
        fx.service.own->on("GET", "/api/terminal/stock-detail",
                           Reply::json(200, R"({"data":{"rows":[{"id":"a1","title":"Story","published_at":"2026-03-10"},
                               {"security_code":"ZZZZ.XX","name":"Odd Co","asset":"stock","currency":"HKD","market":"hk"},
                               {"name":"plain"}]}})"));
        fx.service.own->on("GET", "/news/api/article/a1", Reply::json(200, R"({"id":"a1","title":"Story","body":"B"})"));
        QList<Instrument> opened;
        fx.ws->openInstrument = [&opened](const Instrument& chosen) { opened.append(chosen); };
        fx.ws->setInstrument(appleShare());
        fx.ws->open("stocks", "overview");
        QTRY_COMPARE(fx.rowCount(), 3);

        fx.doubleClick(0);
        QTRY_COMPARE(fx.reads("/news/api/article/a1"), 1);
        QVERIFY(fx.ws->findChild<QDialog*>());
        // The article dialog is dismissed so that the next row is tried without it.
        fx.ws->closeTransient();

        fx.doubleClick(1);
        QCOMPARE(opened.size(), 1);
        QCOMPARE(opened.first(), (Instrument{"ZZZZ.XX", "Odd Co", "stock", "HKD", "hk"}));

        fx.doubleClick(2);
        // The count is still 1, so a record with just a name was not taken for a security.
        QCOMPARE(opened.size(), 1);
        auto* inspector = fx.child<QTreeWidget>("terminalRecordInspector");
        QVERIFY(inspector->topLevelItem(inspector->topLevelItemCount() - 1)->isExpanded());
    }

    // With a member signed in, a 502 from the provider brings up related disclosures inside the
    // view. The refresh then gets a 403 with the same error text and must end in a plain notice,
    // with the inline dialog gone.
    void providerRejectionShowsCoreInline()
    {
        fx.service.own->queue("GET", "/api/terminal/stock-detail", Reply::json(502, R"({"error":"Tushare rejected it"})"));
        fx.service.own->queue("GET", "/api/terminal/stock-detail", Reply::json(403, R"({"error":"Tushare rejected it"})"));
        fx.ws->setLanguage("en");
        fx.ws->setMember(true, "acc-1");
        fx.ws->setInstrument(appleShare());
        fx.ws->open("stocks", "overview");
        auto* core = fx.child<QPushButton>("terminalCoreEvidence");
        QVERIFY(core->isVisible());
        QTRY_VERIFY(fx.ws->findChild<QDialog*>("terminalInlineCore"));
        QCOMPARE(fx.status()->text(),
                 QStringLiteral("This view has no primary data. Related disclosures for AAPL are shown below."));
        QVERIFY(core->isHidden());
        // While the inline disclosures are up, the supply year control yields an empty result,
        // whereas the core one answers with the account id given to setMember.
        QVERIFY(fx.ws->operatorTerminal("read_terminal_native", {{"key", "tovra-search-and-data:supply-year"}}).isEmpty());
        QCOMPARE(fx.ws->operatorTerminal("read_terminal_native", {{"key", "tovra-search-and-data:core-year"}})
                     .value("accountId").toString(),
                 QStringLiteral("acc-1"));

        fx.child<QPushButton>("terminalRefresh")->click();
        QTRY_COMPARE(fx.notice()->text(),
                     QStringLiteral("The data provider rejected this request. Please try again later."));
        QVERIFY(!fx.ws->findChild<QDialog*>("terminalInlineCore"));

        core->click();
        QVERIFY(fx.ws->findChild<QDialog*>("terminalCoreReader"));
        fx.ws->closeTransient();
    }

    // Service text holding markup must be shown literally. The label does this with PlainText; the
    // tooltip, which Qt may render as rich text, needs escaping instead, so "<b>" becomes
    // "&lt;b&gt;".
    void serviceTextIsShownAsWritten()
    {
        fx.service.own->on("GET", "/api/terminal/stock-detail", Reply::json(500, R"({"error":"<b>down</b> & out"})"));
        fx.ws->setInstrument(appleShare());
        fx.ws->open("stocks", "overview");
        QTRY_COMPARE(fx.notice()->text(), QStringLiteral("<b>down</b> & out"));
        QCOMPARE(fx.notice()->textFormat(), Qt::PlainText);
        QCOMPARE(fx.status()->textFormat(), Qt::PlainText);
        QCOMPARE(fx.notice()->toolTip(), QStringLiteral("<qt>&lt;b&gt;down&lt;/b&gt; &amp; out</qt>"));
        QVERIFY(!fx.notice()->toolTip().contains("<b>"));
    }

    // Gets a 502 like providerRejectionShowsCoreInline but without its setMember call, so the
    // readable sentence appears as a notice. The provider's own wording is kept in the tooltip.
    void providerTextsBecomeSentences()
    {
        fx.service.own->on("GET", "/api/terminal/stock-detail", Reply::json(502, R"({"error":"Tushare rejected the call"})"));
        fx.ws->setLanguage("en");
        fx.ws->setInstrument(appleShare());
        fx.ws->open("stocks", "overview");
        QTRY_COMPARE(fx.notice()->text(),
                     QStringLiteral("The data provider rejected this request. Please try again later."));
        QCOMPARE(fx.notice()->toolTip(), QStringLiteral("Tushare rejected the call"));
    }

    // Four replies are used up in turn, one by the open and three by refreshes. The first names
    // MSFT in its profile while the Apple share is selected, so its row must not be shown.
    void identityMismatchAndOddShapes()
    {
        fx.service.own->queue("GET", "/api/terminal/stock-detail",
                              Reply::json(200, R"({"data":{"profile":{"ts_code":"MSFT"},"rows":[{"name":"x"}]}})"));
        fx.service.own->queue("GET", "/api/terminal/stock-detail", Reply::json(200, R"({"data":"just text"})"));
        fx.service.own->queue("GET", "/api/terminal/stock-detail", Reply::json(200, R"({"data":[1,[2],null,{"a":{"b":1}}]})"));
        fx.service.own->queue("GET", "/api/terminal/stock-detail", Reply::json(200, R"({"data":[{"a":{"b":1}},{"id":5}]})"));
        fx.ws->setLanguage("en");
        fx.ws->setInstrument(appleShare());
        fx.ws->open("stocks", "overview");
        QTRY_COMPARE(fx.notice()->text(), QStringLiteral("Security identity mismatch"));
        fx.child<QPushButton>("terminalRefresh")->click();
        QTRY_COMPARE(fx.column(0), QStringList{"just text"});
        fx.child<QPushButton>("terminalRefresh")->click();
        // In a mixed array a nested array shows its length, so [2] gives "[1]", while null and an
        // object without a plain value give a dash.
        QTRY_COMPARE(fx.column(0), (QStringList{"1", "[1]", "—", "—"}));
        QCOMPARE(fx.heading(0), QStringLiteral("Value"));
        fx.child<QPushButton>("terminalRefresh")->click();
        // When the elements are all objects but offer nothing for a leading column, rows are
        // numbered from one: the record with id 5 shows as "2".
        QTRY_COMPARE(fx.column(0), (QStringList{"1", "2"}));
        QCOMPARE(fx.heading(0), QStringLiteral("Record"));
    }

    // Guards against a row limit: 5000 records must give 5000 table rows and the same number in
    // the status. The table has to fill within the default timeout of QTRY_COMPARE, five seconds.
    void hugeArraysShowEveryRow()
    {
        QByteArray rows = "{\"data\":{\"rows\":[";
        for (int i = 0; i < 5000; ++i)
            rows += "{\"name\":\"n" + QByteArray::number(i) + "\",\"close\":" + QByteArray::number(i) + "},";
        rows.chop(1);
        rows += "]}}";
        fx.service.own->on("GET", "/api/terminal/stock-detail", Reply::json(200, rows));
        fx.ws->setInstrument(appleShare());
        fx.ws->open("stocks", "overview");
        QTRY_COMPARE(fx.rowCount(), 5000);
        QCOMPARE(fx.status()->text(), QStringLiteral("5000 条记录"));
    }
};

// The moc include below has to stay, because a class with Q_OBJECT declared in a source file needs
// its generated code compiled in the same unit.
TOVRA_TEST(WorkspaceReloadTest)
#include "workspace_reload_test.moc"
