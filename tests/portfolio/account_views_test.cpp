/*
 * Qt Test cases that drive the portfolio page through its own widgets and compare the text it
 * displays. A test builds portfolios as JSON, usually hands them to a fresh page through show(),
 * then finds widgets by object name, or by header text where a table is looked up among all of the
 * page's tables. Benchmark histories come from canned replies on the fixture's local provider, so
 * those checks wait for the event loop, while the others read the page at once. The expected texts
 * are mostly Chinese, so the tests share one piece of global state, the display language, which
 * must be back at "cn" when a test starts.
 */
#include "support/test_registry.h"

#include "ledger_commands.h"
#include "portfolio/portfolio.h"
#include "portfolio_fixtures.h"
#include "support/quote_replies.h"
#include "support/service_fixture.h"
#include "ui/look/desktop_labels.h"

#include <QComboBox>
#include <QLabel>
#include <QPushButton>
#include <QStackedWidget>
#include <QTableWidget>
#include <QTest>
#include <QTimeZone>

namespace {

// Returns exactly one string per column. A cell without an item reads as an empty string, which
// keeps it distinct from the "—" that the page writes for an unknown figure.
QStringList rowTexts(const QTableWidget* table, int row)
{
    QStringList cells;
    for (int c = 0; c < table->columnCount(); ++c)
        cells << (table->item(row, c) ? table->item(row, c)->text() : QString());
    return cells;
}

// Quantity and cost are taken as JSON values rather than numbers so that a test can pass null for
// a figure that was never recorded.
QJsonObject holding(const QJsonObject& listing, const QJsonValue& quantity, const QJsonValue& cost)
{
    return {{"instrument", listing}, {"quantity", quantity}, {"cost", cost}, {"weight", QJsonValue::Null}};
}

// An empty account leaves the key out altogether instead of writing an empty object, so the page
// meets a portfolio that has no account record.
QJsonObject plainPortfolio(const QString& id, const QJsonArray& holdings, const QJsonObject& account = {})
{
    QJsonObject p{{"id", id}, {"name", "Book " + id}, {"baseCurrency", "USD"}, {"mode", "quantity"}, {"holdings", holdings}};
    if (!account.isEmpty())
        p.insert("account", account);
    return p;
}

}  // namespace

// The account tab: which commands may start, the selected portfolio's tables, the summary of
// all portfolios, and the return figures with their benchmark.
class AccountViewsTest : public QObject {
    Q_OBJECT

    ServiceFixture service;
    // Declared after the service, so it is destroyed first: the page is bound to the service's api
    // pointer and must not outlive it.
    std::unique_ptr<Portfolio> page;

    // Searches the whole widget tree and returns the first match, or null if there is none.
    // Callers dereference the result directly, so changing an object name in the page means
    // changing it here too.
    template <typename T>
    T* child(const char* name)
    {
        return page->findChild<T*>(QLatin1String(name));
    }

    // Replaces the page on each call, so widget pointers fetched before a second show() are
    // dangling afterwards. Leaving out the selection picks the entry for all portfolios; otherwise
    // it must be the id of one of the portfolios passed in.
    void show(const QJsonArray& portfolios, const QString& selected = {})
    {
        page = std::make_unique<Portfolio>();
        page->bindAccount(service.api.get(), QStringLiteral("acct"));
        page->setRemote(portfolios, true);
        auto* picker = child<QComboBox>("paperAccountPicker");
        picker->setCurrentIndex(picker->findData(selected));
    }

    // A command's name is also the object name of its button.
    bool enabled(const char* command) { return child<QPushButton>(command)->isEnabled(); }

private slots:
    // Qt runs this before each test function and each data row; if the service does not start,
    // that test is not run.
    void init() { QVERIFY(service.start()); }
    void cleanup()
    {
        page.reset();
        // The language belongs to the process, not to the page. Without this reset, a test that
        // ends in "en" would break the Chinese texts expected by the next one.
        setDesktopLanguage(QStringLiteral("cn"), nullptr);
    }

    void commandsFollowBindingAndSelection()
    {
        // Built by hand instead of with show(), because the first checks need a page that is not
        // yet bound to an account.
        page = std::make_unique<Portfolio>();
        QVERIFY(!enabled("account_create"));
        // The page is never shown on screen, so isVisible() would be false for any child.
        // isVisibleTo() asks whether the button would appear if the page did.
        QVERIFY(!child<QPushButton>("paperVerifyReceipt")->isVisibleTo(page.get()));
        show({plainPortfolio("p1", {})});
        QVERIFY(enabled("account_create"));
        // A portfolio exists but none is selected: creating one is possible, while these commands
        // need a portfolio to act on.
        for (const char* other : {"account_cash", "account_trade", "account_fx", "account_observe", "account_settings"})
            QVERIFY2(!enabled(other), other);
        // Stack page 0 is the summary of all portfolios, page 1 the selected portfolio.
        QCOMPARE(child<QStackedWidget>("paperAccountStack")->currentIndex(), 0);

        // Clicking a summary row selects its portfolio, whatever the column.
        emit child<QTableWidget>("paperAllPortfolios")->cellClicked(0, 2);
        QCOMPARE(child<QComboBox>("paperAccountPicker")->currentData().toString(), QStringLiteral("p1"));
        QVERIFY(enabled("account_settings"));
        QCOMPARE(child<QStackedWidget>("paperAccountStack")->currentIndex(), 1);
    }

    void holdingsValuedByTheLatestQuote()
    {
        const QJsonObject listing = remoteInstrument(apple);
        QVERIFY(!listing.isEmpty());
        // The same listing twice, once with an unknown quantity, so that one quote reaches both
        // rows and shows which figures depend on the quantity.
        show({plainPortfolio("p1", {holding(listing, 10, 4), holding(listing, QJsonValue::Null, 4)})}, "p1");
        const QTableWidget* table = child<QTableWidget>("paperCloudHoldings");
        // mid(2) skips the two leading cells. With no quote yet, the last three figures, price,
        // value and gain, are unknown rather than zero.
        QCOMPARE(rowTexts(table, 0).mid(2), QStringList({"10.0000", "4.0000", "—", "USD", "—", "—", "—"}));
        Instrument pounds = apple;
        pounds.currency = QStringLiteral("GBP");
        page->updatePrice(pounds, 9);  // same symbol, another currency: not this holding
        QCOMPARE(table->item(0, 6)->text(), QStringLiteral("—"));
        page->updatePrice(apple, 5);
        // The value is 10 × 5 = 50, and the gain is 50 less the cost of 10 × 4 = 40, which leaves
        // 10.
        QCOMPARE(rowTexts(table, 0).mid(2), QStringList({"10.0000", "4.0000", "—", "USD", "5.0000", "50.0000", "10.0000"}));
        // The price needs only the quote, but value and gain also need the quantity, so they stay
        // unknown.
        QCOMPARE(rowTexts(table, 1).mid(2), QStringList({"—", "4.0000", "—", "USD", "5.0000", "—", "—"}));

        Instrument opened;
        page->openInstrument = [&opened](Instrument chosen) { opened = chosen; };
        // The signal is emitted directly in place of a real double click; the callback then
        // receives the instrument rebuilt from the row's listing.
        emit child<QTableWidget>("paperCloudHoldings")->cellDoubleClicked(0, 4);
        QCOMPARE(opened.symbol, QStringLiteral("AAPL"));
        QCOMPARE(opened.market, listing.value("marketId").toString());
    }

    void journalAndValueHistory()
    {
        // The sequence numbers 3, 7 and 5 are spread over three separate lists, so the right order
        // appears only if the page merges the lists before sorting. The conversion's time is
        // deliberately unreadable.
        const QJsonObject account = ledgertest::json(R"({"version": 1, "openingHoldings": [],
            "cashEntries": [{"id": "a", "seq": 3, "at": "2024-05-01T08:30:00.000Z", "kind": "deposit", "currency": "USD", "amount": 1000}],
            "trades": [{"id": "b", "seq": 7, "at": "2024-05-02T08:30:00.000Z", "instrumentId": "stocks|cn|stock|600000",
                        "side": "sell", "quantity": 2, "price": 10.5, "fee": 1, "currency": "CNY"}],
            "conversions": [{"id": "c", "seq": 5, "at": "bad", "fromCurrency": "HKD", "toCurrency": "USD", "amount": 1000, "rate": 0.128}],
            "observations": [{"date": "2024-05-01", "baseCurrency": "USD", "netAssetValue": 1000, "externalFlow": null}]})");
        show({plainPortfolio("p1", {}, account)}, "p1");
        QTableWidget* flow = nullptr;
        // Picks the journal by its width and first header. The header is compared in Chinese, so
        // this lookup works only while the language is "cn".
        for (QTableWidget* table : page->findChildren<QTableWidget*>()) {
            if (table->columnCount() == 7 && table->horizontalHeaderItem(0)->text() == QStringLiteral("序号"))
                flow = table;
        }
        QVERIFY(flow);
        QCOMPARE(flow->rowCount(), 3);
        // The highest sequence number comes first: 7, 5, 3. Times are shown in the machine's local
        // zone, so the expected text goes through the same conversion instead of being written
        // out.
        QCOMPARE(rowTexts(flow, 0), QStringList({"7", QDateTime::fromString("2024-05-02T08:30:00.000Z", Qt::ISODateWithMs)
                                                           .toLocalTime().toString("yyyy-MM-dd HH:mm"),
                                                 "卖出", "600000", "2.0000", "10.5000", "1.0000"}));
        // An unreadable time leaves its cell empty but keeps the entry in its place by sequence
        // number. The rate has six decimals where amounts have four, and a conversion has no fee
        // to show.
        QCOMPARE(rowTexts(flow, 1), QStringList({"5", "", "换汇", "HKD → USD", "1,000.0000", "0.128000", "—"}));
        QCOMPARE(rowTexts(flow, 2).at(2), QStringLiteral("入金"));

        QTableWidget* nav = nullptr;
        for (QTableWidget* table : page->findChildren<QTableWidget*>()) {
            if (table->horizontalHeaderItem(table->columnCount() - 1)->text() == QStringLiteral("外部资金流"))
                nav = table;
        }
        QVERIFY(nav);
        // A null external flow means unknown and shows as "—", not as 0.00.
        QCOMPARE(rowTexts(nav, 0), QStringList({"2024-05-01", "USD", "1,000.00", "—"}));
        // Several labels share this object name. child() returns the first of them, while the
        // account note read in other tests is the last.
        QCOMPARE(child<QLabel>("muted")->text(), QStringLiteral("TOVRA 账户模拟交易"));
    }

    void summaryAddsUpPerCurrency()
    {
        const QJsonObject listing = remoteInstrument(apple);
        const QJsonObject other = listing;
        QJsonObject euro = listing;
        euro["currency"] = "EUR";
        // Both portfolios hold the same USD listing and a EUR twin that differs only in currency,
        // so rows must merge across portfolios but not across currencies. The EUR cost is unknown
        // in both.
        show({plainPortfolio("p1", {holding(listing, 10, 4), holding(euro, 10, QJsonValue::Null)}),
              plainPortfolio("p2", {holding(other, 5, 6), holding(euro, 0, QJsonValue::Null)})});
        const QTableWidget* holdings = child<QTableWidget>("paperAllHoldings");
        const QTableWidget* balances = child<QTableWidget>("paperAllBalances");
        QCOMPARE(holdings->rowCount(), 2);
        QCOMPARE(rowTexts(holdings, 0).mid(2), QStringList({"EUR", "10.0000", "—", "—"}));
        // Quantities add up to 10 + 5 = 15 and costs to 10 × 4 + 5 × 6 = 70.
        QCOMPARE(rowTexts(holdings, 1).mid(2), QStringList({"USD", "15.0000", "70.0000", "—"}));
        // One unpriced holding is enough to leave the currency's holdings value and the total
        // unknown, although the other amounts are known to be zero.
        QCOMPARE(rowTexts(balances, 1), QStringList({"USD", "0.0000", "—", "—", "0.0000", "0.0000"}));
        page->updatePrice(apple, 5);
        // 15 units at the new price of 5 make 75.
        QCOMPARE(holdings->item(1, 5)->text(), QStringLiteral("75.0000"));
        QCOMPARE(rowTexts(balances, 1), QStringList({"USD", "0.0000", "75.0000", "75.0000", "0.0000", "0.0000"}));
        QCOMPARE(balances->item(0, 2)->text(), QStringLiteral("—"));  // EUR has no quote
        // The count of securities follows the merged rows, so one listing held in two currencies
        // counts as two.
        QCOMPARE(page->findChildren<QLabel*>("muted").last()->text(), QStringLiteral("我的投资组合 · 2 个组合 · 2 个标的"));

        // This builds a new page, so the table pointers above must not be used from here on.
        show({});
        QCOMPARE(page->findChildren<QLabel*>("muted").last()->text(),
                 QStringLiteral("你的第一个投资组合 · 新建组合即可开始记录模拟成交。"));
    }

    // The account notes are written from code with the portfolio's figures: a language switch
    // writes them again, for the selected portfolio and for the summary alike, and names the
    // picker's item for all portfolios in the new language.
    void notesFollowALanguageSwitch_data()
    {
        QTest::addColumn<QString>("selected");
        QTest::addColumn<QString>("tw");
        QTest::addColumn<QString>("en");
        QTest::newRow("portfolio") << "p1" << "Tovra 帳戶組合 · 計價幣種 USD · 按帳戶記錄顯示"
                                   << "Tovra account portfolio · base currency USD · as recorded in the account";
        QTest::newRow("summary") << "" << "我的投資組合 · 1 個組合 · 0 個標的" << "My portfolios · 1 portfolios · 0 securities";
    }

    void notesFollowALanguageSwitch()
    {
        QFETCH(QString, selected);
        QFETCH(QString, tw);
        QFETCH(QString, en);
        show({plainPortfolio("p1", {})}, selected);
        // Looks the label up again on each call, so the check does not depend on the same label
        // object surviving a relabel.
        const auto note = [this] { return page->findChildren<QLabel*>("muted").last()->text(); };
        auto* picker = child<QComboBox>("paperAccountPicker");
        const QList<std::array<QString, 3>> switches{{"tw", tw, "全部組合"}, {"en", en, "All portfolios"}};
        for (const auto& [language, text, all] : switches) {
            // The language has to be set first: relabel() takes no argument and writes its texts
            // in whatever language is current.
            setDesktopLanguage(language, nullptr);
            page->relabel();
            QCOMPARE(note(), text);
            QCOMPARE(picker->itemText(0), all);
            // A portfolio's name is the user's own data and stays the same in any language.
            QCOMPARE(picker->itemText(1), QStringLiteral("Book p1"));
        }
    }

    // A document written elsewhere: entries of the wrong type must not break the page.
    void malformedPortfoliosStillDraw()
    {
        // Three entries are not objects at all; p1 has text where a list and an object belong, and
        // p2 has wrong types one level deeper. Only these two have an id that can be selected.
        show({42, "text", QJsonArray{}, QJsonObject{{"id", "p1"}, {"holdings", "none"}, {"account", "x"}},
              QJsonObject{{"id", "p2"}, {"holdings", QJsonArray{7, QJsonObject{{"instrument", "AAPL"}, {"quantity", "ten"}}}},
                          {"account", QJsonObject{{"cashEntries", "no"}, {"trades", QJsonArray{QJsonObject{{"seq", "1"}}}}}}}});
        // Unusable entries still get a row each, so the count equals the length of the list passed
        // in.
        QCOMPARE(child<QTableWidget>("paperAllPortfolios")->rowCount(), 5);
        auto* picker = child<QComboBox>("paperAccountPicker");
        for (const char* id : {"p1", "p2"}) {
            picker->setCurrentIndex(picker->findData(QString::fromLatin1(id)));
            QCOMPARE(child<QStackedWidget>("paperAccountStack")->currentIndex(), 1);
        }
        // The loop leaves p2 selected. Both of its holdings are drawn, the bare number included,
        // and the quantity "ten" is treated as unknown.
        QCOMPARE(child<QTableWidget>("paperCloudHoldings")->rowCount(), 2);
        QCOMPARE(child<QTableWidget>("paperCloudHoldings")->item(1, 2)->text(), QStringLiteral("—"));
    }

    void analyticsFiguresAndCurrencies()
    {
        QJsonArray observations;
        const QDate first(2024, 1, 31);
        // Adding months to 31 January clamps to the month's end: 31 January, 29 February, 31
        // March, with values 100, 110 and 120. Each date is counted from the first, so the clamp
        // in February does not carry over into March.
        for (int m = 0; m < 3; ++m)
            observations.append(QJsonObject{{"date", first.addMonths(m).toString(Qt::ISODate)}, {"baseCurrency", "USD"},
                                            {"netAssetValue", 100 + m * 10}, {"externalFlow", 0}});
        observations.append(QJsonObject{{"date", "2024-03-31"}, {"baseCurrency", "USD"}, {"netAssetValue", 125}, {"externalFlow", 0}});
        observations.append(QJsonObject{{"date", "2024-03-01"}, {"baseCurrency", "HKD"}, {"netAssetValue", 5}, {"externalFlow", 0}});
        QJsonObject account{{"observations", observations}};
        QJsonObject p = plainPortfolio("p1", {}, account);
        // None of the observations is in the portfolio's base currency, so the USD series has to
        // be picked explicitly below.
        p["baseCurrency"] = "CNY";
        show({p}, "p1");
        auto* currencies = child<QComboBox>("paperNavCurrency");
        // The base currency CNY plus the two currencies observed, USD and HKD, each listed once.
        QCOMPARE(currencies->count(), 3);
        QCOMPARE(currencies->itemText(1), QStringLiteral("USD"));
        currencies->setCurrentIndex(1);
        QTableWidget* periods = nullptr;
        QTableWidget* metrics = nullptr;
        for (QTableWidget* table : page->findChildren<QTableWidget*>()) {
            if (table->horizontalHeaderItem(0)->text() == QStringLiteral("指标"))
                metrics = table;
            if (table->columnCount() == 5 && table->horizontalHeaderItem(4)->text() == QStringLiteral("基准收益"))
                periods = table;
        }
        QVERIFY(metrics && periods);
        QCOMPARE(periods->rowCount(), 3);  // the later 31 March replaces the earlier
        QCOMPARE(metrics->rowCount(), 9);
        // From 100 to the replacing value of 125 with no external flow: 125 / 100 − 1 = 25%.
        QCOMPARE(rowTexts(metrics, 0), QStringList({"累计回报", "25.00%"}));
        // Beta needs a benchmark, and this test chooses none.
        QCOMPARE(rowTexts(metrics, 7), QStringList({"Beta", "—"}));

        // One month back from 31 March starts on 29 February, inclusive.
        child<QComboBox>("paperPeriod")->setCurrentIndex(1);
        QCOMPARE(periods->rowCount(), 2);
        QCOMPARE(periods->item(0, 0)->text(), QStringLiteral("2024-02-29"));
        page->showCloudPortfolio();
        // Showing the portfolio again keeps the currency picked above instead of going back to the
        // base currency.
        QCOMPARE(currencies->currentText(), QStringLiteral("USD"));
    }

    // Bars stamped 00:30 in Hong Kong fall on the previous UTC day: each return belongs to the
    // exchange's day.
    void benchmarkReturnsFallOnTheExchangesDay()
    {
        // The net asset value stays flat at 100, so any movement in the table comes from the
        // benchmark.
        QJsonArray observations;
        const QDate last(2024, 5, 10);
        for (int d = 0; d < 5; ++d)
            observations.append(QJsonObject{{"date", last.addDays(d - 4).toString(Qt::ISODate)}, {"baseCurrency", "USD"},
                                            {"netAssetValue", 100}, {"externalFlow", 0}});
        show({plainPortfolio("p1", {}, QJsonObject{{"observations", observations}})}, "p1");
        // The Qt JSON getters return copies, so each level taken out here has to be written back
        // into its parent, from the innermost outwards, before the body is sent.
        QJsonObject body = quote_replies::chartBody("^HSI", 5, last);
        QJsonObject chart = body["chart"].toObject();
        QJsonObject result = chart["result"].toArray().first().toObject();
        QJsonObject meta = result["meta"].toObject();
        meta["exchangeTimezoneName"] = "Asia/Hong_Kong";
        result["meta"] = meta;
        QJsonArray times, closes;
        const QTimeZone hongKong("Asia/Hong_Kong");
        for (int d = 0; d < 5; ++d) {
            // For 10 May this is 16:30 UTC on 9 May. Grouping by UTC day would show the 10% move
            // one row too early.
            times.append(QDateTime(last.addDays(d - 4), QTime(0, 30), hongKong).toSecsSinceEpoch());
            closes.append(d == 4 ? 110.0 : 100.0);  // only the last exchange day moves
        }
        result["timestamp"] = times;
        QJsonObject quote = result["indicators"].toObject()["quote"].toArray().first().toObject();
        // The price series and the volumes must have as many entries as there are timestamps, five
        // here, because they are matched by position.
        for (const char* key : {"open", "high", "low", "close"})
            quote[key] = closes;
        quote["volume"] = QJsonArray{1, 1, 1, 1, 1};
        result["indicators"] = QJsonObject{{"quote", QJsonArray{quote}}};
        chart["result"] = QJsonArray{result};
        body["chart"] = chart;
        // The reply has to be in place before the benchmark is chosen, since that choice starts
        // the request.
        service.provider->on("GET", "/v8/finance/chart/^HSI",
                             LoopbackServer::Reply::json(200, QJsonDocument(body).toJson(QJsonDocument::Compact)));
        child<QComboBox>("paperBenchmark")->setCurrentIndex(2);
        // The history arrives asynchronously. Once the note counts five closes, the table can be
        // read.
        QTRY_VERIFY(child<QLabel>("paperAnalyticsNote")->text().contains(QStringLiteral("5 个收盘价")));
        QTableWidget* periods = nullptr;
        for (QTableWidget* table : page->findChildren<QTableWidget*>()) {
            if (table->columnCount() == 5 && table->horizontalHeaderItem(4)->text() == QStringLiteral("基准收益"))
                periods = table;
        }
        QVERIFY(periods);
        QStringList days, returns;
        for (int r = 0; r < periods->rowCount(); ++r) {
            days << periods->item(r, 0)->text();
            returns << periods->item(r, 4)->text();
        }
        QCOMPARE(days, (QStringList{"2024-05-06", "2024-05-07", "2024-05-08", "2024-05-09", "2024-05-10"}));
        // The first day has no earlier close to compare with, so its return is unknown. The last
        // is 110 / 100 − 1 = 10%.
        QCOMPARE(returns, (QStringList{"—", "0.00%", "0.00%", "0.00%", "10.00%"}));
    }

    void benchmarkLoadsOnlyTheLatestChoice()
    {
        QJsonArray observations;
        const QDate last(2024, 5, 10);
        for (int d = 0; d < 5; ++d)
            observations.append(QJsonObject{{"date", last.addDays(d - 4).toString(Qt::ISODate)}, {"baseCurrency", "USD"},
                                            {"netAssetValue", 100 + d}, {"externalFlow", 0}});
        show({plainPortfolio("p1", {}, QJsonObject{{"observations", observations}})}, "p1");
        LoopbackServer::Reply slow = LoopbackServer::Reply::json(200, quote_replies::chartReply("^HSI", 30, last));
        // The server keeps this reply back until releaseAll(), which lets the first choice finish
        // after the second.
        slow.hold = true;
        service.provider->queue("GET", "/v8/finance/chart/^HSI", slow);
        service.provider->on("GET", "/v8/finance/chart/000300.SS",
                             LoopbackServer::Reply::json(200, quote_replies::chartReply("000300.SS", 30, last)));
        auto* box = child<QComboBox>("paperBenchmark");
        auto* note = child<QLabel>("paperAnalyticsNote");
        box->setCurrentIndex(2);
        QCOMPARE(note->text(), QStringLiteral("正在读取基准历史…"));
        // Waits until the first request has really reached the server, so that the switch below
        // happens while it is still pending.
        QTRY_COMPARE(service.provider->heldCount(), 1);
        box->setCurrentIndex(4);
        QTRY_COMPARE(note->text(), QStringLiteral("基准数据 · Yahoo Finance · 30 个收盘价"));
        service.provider->releaseAll();
        // Runs the event loop so that the late reply could be delivered. The expected result is
        // that nothing changes, so there is no condition to wait for.
        QTest::qWait(100);
        QCOMPARE(note->text(), QStringLiteral("基准数据 · Yahoo Finance · 30 个收盘价"));
        QTableWidget* periods = nullptr;
        for (QTableWidget* table : page->findChildren<QTableWidget*>()) {
            if (table->columnCount() == 5 && table->horizontalHeaderItem(4)->text() == QStringLiteral("基准收益"))
                periods = table;
        }
        // Row 4 is 10 May, the last of the five observed days; a percentage here means that the
        // benchmark's dates matched the portfolio's.
        QVERIFY(periods->item(4, 4)->text().endsWith(QLatin1Char('%')));

        // Counted before the next two choices. Going back to no benchmark must send nothing, and
        // the failing one exactly one request, so the total at the end is one higher and a retry
        // would show up.
        const int requests = service.provider->requests().size();
        box->setCurrentIndex(0);
        // Read without waiting: clearing the benchmark takes effect at once, both in the note and
        // in the return column.
        QCOMPARE(note->text(), QString());
        QCOMPARE(periods->item(4, 4)->text(), QStringLiteral("—"));
        service.provider->on("GET", "/v8/finance/chart/^GSPC", LoopbackServer::Reply::json(500, "{}"));
        box->setCurrentIndex(1);
        QTRY_COMPARE(note->text(), QStringLiteral("当前无可匹配的基准历史。"));
        QCOMPARE(service.provider->requests().size(), requests + 1);
    }
};

// The moc include that follows is required because a class with Q_OBJECT is defined in this source
// file rather than in a header.
TOVRA_TEST(AccountViewsTest)
#include "account_views_test.moc"
