/*
 * Drives the terminal's core page and its chapter tables, checking the requests sent to a loopback
 * service and what the widgets show for scripted JSON. Before each test function or data row, init
 * starts new servers and a new client, so scripted replies and request counts do not carry over.
 * Tests of the page script replies, build a TerminalCore on that client and wait on its widgets
 * while events run. Tests of tables and details hand records to TerminalCoreChapters directly.
 * Opened links land in a recorder shared by the whole class, so its list is emptied each time.
 */
#include "terminal/data/terminal_core.h"
#include "terminal/data/terminal_core_chapters.h"

#include "data_fixtures.h"
#include "market/terminal_controls.h"
#include "support/service_fixture.h"
#include "support/test_registry.h"
#include "support/url_recorder.h"
#include "ui/look/desktop_labels.h"

#include <QComboBox>
#include <QDesktopServices>
#include <QGroupBox>
#include <QJsonDocument>
#include <QLabel>
#include <QPushButton>
#include <QStyledItemDelegate>
#include <QTableWidget>
#include <QTest>
#include <QTextBrowser>
#include <QTreeWidget>

namespace {

// A catalog answer with two periods and one chapter, A4, holding a single module. FY2025 has the
// period key FY2025Q4, while FY2024 uses the same text for year and period, so the first entry
// shows which of the two keys a request carries. `count` is a raw JSON value because a row may
// send it as a number or as text.
QByteArray catalog(const QString& ticker = QStringLiteral("AAPL"), const QString& run = QStringLiteral("run-1"),
                   const QJsonValue& count = 3, const QString& status = QStringLiteral("published"))
{
    const QJsonObject data{
        {QStringLiteral("company"), QJsonObject{{QStringLiteral("ticker"), ticker}, {QStringLiteral("company_name"), QStringLiteral("Apple")}}},
        {QStringLiteral("latest"), QJsonObject{{QStringLiteral("run_id"), run}}},
        {QStringLiteral("periods"),
         QJsonArray{QJsonObject{{QStringLiteral("year_key"), QStringLiteral("FY2025")}, {QStringLiteral("filing_period_key"), QStringLiteral("FY2025Q4")}},
                    QJsonObject{{QStringLiteral("year_key"), QStringLiteral("FY2024")}, {QStringLiteral("filing_period_key"), QStringLiteral("FY2024")}}}},
        {QStringLiteral("coverage"),
         QJsonArray{QJsonObject{{QStringLiteral("section_code"), QStringLiteral("A4")},
                                {QStringLiteral("status"), status},
                                {QStringLiteral("modules"),
                                 QJsonArray{QJsonObject{{QStringLiteral("section_code"), QStringLiteral("A4")},
                                                        {QStringLiteral("function_code"), QStringLiteral("income")},
                                                        {QStringLiteral("subsection_code"), QStringLiteral("revenue")},
                                                        {QStringLiteral("publishable_record_count"), count}}}}}}}};
    return QJsonDocument(QJsonObject{{QStringLiteral("data"), data}}).toJson(QJsonDocument::Compact);
}

// One page of `count` records with the same value and ids from f0 upwards. The ids start at f0
// again on the next page, so tests that add up pages also rely on records not being merged by id.
// An empty `next` leaves the cursor out, so the page offers no further one.
QByteArray facts(int count, const QString& next)
{
    QJsonArray rows;
    for (int i = 0; i < count; ++i)
        rows.append(QJsonObject{{QStringLiteral("fact_id"), QStringLiteral("f%1").arg(i)},
                                {QStringLiteral("value"), QJsonObject{{QStringLiteral("decimal"), QStringLiteral("1234567.5")},
                                                                      {QStringLiteral("unit_ref"), QStringLiteral("usd")}}}});
    QJsonObject data{{QStringLiteral("facts"), rows}};
    if (!next.isEmpty())
        data.insert(QStringLiteral("next_cursor"), next);
    return QJsonDocument(QJsonObject{{QStringLiteral("data"), data}}).toJson(QJsonDocument::Compact);
}

// Counts what the view asks to fit its columns.
class CountingDelegate : public QStyledItemDelegate {
public:
    using QStyledItemDelegate::QStyledItemDelegate;
    // Mutable because sizeHint is const in the base class and still has to count.
    mutable int sized = 0;
    QSize sizeHint(const QStyleOptionViewItem& option, const QModelIndex& index) const override
    {
        ++sized;
        return QStyledItemDelegate::sizeHint(option, index);
    }
};

}  // namespace

class TerminalCoreTest : public QObject {
    Q_OBJECT

    ServiceFixture fx;
    // Its URL handlers are registered for the whole process as soon as the class is constructed,
    // so they are in place before the first test runs.
    UrlRecorder recorder;

private slots:
    void init()
    {
        // A failure here makes QtTest skip the test function, so no test runs against servers that
        // did not start.
        QVERIFY(fx.start());
        recorder.opened.clear();
    }

    // Commas go by the digits left of the point: -1234.5 gains one and +123 none. Text that is not
    // a plain decimal comes back unchanged, such as 1e6 or seven digits with a line feed behind
    // them, which a pattern whose end anchor tolerates a final line feed would group.
    void grouping_data()
    {
        QTest::addColumn<QString>("text");
        QTest::addColumn<QString>("shown");
        QTest::newRow("negative") << "-1234.5" << "-1,234.5";
        QTest::newRow("plus sign kept") << "+123" << "+123";
        QTest::newRow("seven digits") << "1234567.5" << "1,234,567.5";
        QTest::newRow("six digits") << "123456" << "123,456";
        QTest::newRow("exponent") << "1e6" << "1e6";
        QTest::newRow("final line feed") << "1234567\n" << "1234567\n";
    }

    void grouping()
    {
        QFETCH(QString, text);
        QFETCH(QString, shown);
        QCOMPARE(groupedDecimal(text), shown);
    }

    // Pages through module records whose second answer repeats the cursor just followed, then
    // switches to evidence. Pages of 50 and 50 records give 100 rows, and the button is disabled
    // because following c-2 again could only go round in circles.
    void pagesFollowTheCursorOnce()
    {
        fx.own->on("GET", QStringLiteral("/api/terminal/equity/catalog"), Reply::json(200, catalog()));
        fx.own->queue("GET", QStringLiteral("/api/terminal/equity/module"), Reply::json(200, facts(50, QStringLiteral("c-2"))));
        // The service hands back the same cursor: the reader stops paging there.
        fx.own->queue("GET", QStringLiteral("/api/terminal/equity/module"), Reply::json(200, facts(50, QStringLiteral("c-2"))));
        TerminalCore core(fx.api.get(), QStringLiteral("AAPL"), QStringLiteral("financials"), 2025);
        core.show();
        QTRY_VERIFY(core.nextPage->isEnabled());
        const auto first = fx.own->requests().last();
        // The year 2025 given to the constructor selects the catalog's FY2025 entry, but the
        // request carries that entry's filing key, FY2025Q4.
        QCOMPARE(first.query.queryItemValue(QStringLiteral("period_key")), QStringLiteral("FY2025Q4"));
        QCOMPARE(first.query.queryItemValue(QStringLiteral("limit")), QStringLiteral("50"));
        core.nextPage->click();
        QTRY_COMPARE(core.rawFields->topLevelItemCount(), 100);
        const auto second = fx.own->requests().last();
        QCOMPARE(second.query.queryItems().constLast(), (QPair<QString, QString>{QStringLiteral("cursor"), QStringLiteral("c-2")}));
        QVERIFY(!core.nextPage->isEnabled());
        QCOMPARE(core.status->text(), QStringLiteral("100 条已返回记录   ·   FY2025Q4   ·   A4"));
        auto* table = core.chapters->findChild<QTableWidget*>(QStringLiteral("corePublishedRecords"));
        // The raw decimal 1234567.5 is shown grouped, and the unit usd in capitals.
        QCOMPARE(table->item(0, 3)->text(), QStringLiteral("1,234,567.5 USD"));

        // Evidence has a limit of its own.
        fx.own->queue("GET", QStringLiteral("/api/terminal/equity/core/evidence"), Reply::json(200, R"({"evidence":[]})"));
        // Setting the index from code does not emit activated, which QComboBox keeps for a choice
        // by the user, so the test emits it itself to set off the load.
        core.kindBox->setCurrentIndex(1);
        emit core.kindBox->activated(1);
        QTRY_COMPARE(fx.own->requests().last().path, QStringLiteral("/api/terminal/equity/core/evidence"));
        QCOMPARE(fx.own->requests().last().query.queryItemValue(QStringLiteral("limit")), QStringLiteral("20"));
        // An empty list is an answer and not an error: the status names the period and chapter and
        // says that nothing is published there yet.
        QTRY_COMPARE(core.status->text(), QStringLiteral("FY2025Q4 · A4 尚无已发布的依据。可切换报告期，或双击目录中的其他章节。"));
    }

    // The answer's ticker, MSFT, does not match the AAPL asked for. The page then reports the
    // mismatch and takes nothing from the answer, so the year box stays empty.
    void catalogOfAnotherSecurityIsRefused()
    {
        fx.own->on("GET", QStringLiteral("/api/terminal/equity/catalog"), Reply::json(200, catalog(QStringLiteral("MSFT"))));
        TerminalCore core(fx.api.get(), QStringLiteral("AAPL"), QStringLiteral("overview"), 2025);
        QTRY_COMPARE(core.status->text(), QStringLiteral("返回证券与当前选择不匹配。"));
        QCOMPARE(core.yearBox->count(), 0);
    }

    // A module's count is range-checked before it decides the function filter; the chapter's
    // status and the release reach their tool tips as the service wrote them.
    void catalogNumbersAndTexts_data()
    {
        QTest::addColumn<QJsonValue>("count");
        QTest::addColumn<bool>("listed");
        QTest::newRow("three") << QJsonValue(3) << true;
        // 3e9 lies above the largest 32-bit int, 2147483647. Wrapped to 32 bits it would become
        // -1294967296 and hide the function, while -3e9 would become 1294967296 and list it.
        QTest::newRow("past int") << QJsonValue(3e9) << true;
        QTest::newRow("text past int") << QJsonValue(QStringLiteral("3000000000")) << true;
        QTest::newRow("none") << QJsonValue(0) << false;
        QTest::newRow("negative past int") << QJsonValue(-3e9) << false;
    }
    void catalogNumbersAndTexts()
    {
        QFETCH(QJsonValue, count);
        QFETCH(bool, listed);
        // The ampersands in the release and the status would come out doubled or as an entity if
        // either text were escaped on its way to the tool tip.
        fx.own->on("GET", QStringLiteral("/api/terminal/equity/catalog"),
                   Reply::json(200, catalog(QStringLiteral("AAPL"), QStringLiteral("run & 2"), count, QStringLiteral("Profit & Loss"))));
        fx.own->on("GET", QStringLiteral("/api/terminal/equity/module"), Reply::json(200, facts(1, QString())));
        TerminalCore core(fx.api.get(), QStringLiteral("AAPL"), QStringLiteral("financials"), 2025);
        // The boxes are filled from the answers, so they are read only once loading has succeeded
        // and no request is under way.
        QTRY_VERIFY(core.loaded && !core.loading);
        // findData gives -1 for a missing entry, so the function is listed exactly when the index
        // is not negative.
        QCOMPARE(core.functionBox->findData(QStringLiteral("income")) >= 0, listed);
        const int chapter = core.sectionBox->findData(QStringLiteral("A4"));
        QCOMPARE(core.sectionBox->itemData(chapter, Qt::ToolTipRole).toString(), QStringLiteral("Profit & Loss"));
        QCOMPARE(core.status->toolTip(), QStringLiteral("发布版本：run & 2"));
    }

    // Nothing can be asked without a period: the records of the earlier selection go too.
    void aLoadThatCannotAskClearsWhatWasShown()
    {
        fx.own->on("GET", QStringLiteral("/api/terminal/equity/catalog"), Reply::json(200, catalog()));
        fx.own->queue("GET", QStringLiteral("/api/terminal/equity/module"), Reply::json(200, facts(3, QString())));
        TerminalCore core(fx.api.get(), QStringLiteral("AAPL"), QStringLiteral("financials"), 2025);
        QTRY_COMPARE(core.rawFields->topLevelItemCount(), 3);
        QVERIFY(core.status->text().startsWith(QStringLiteral("3 条已返回记录")));
        // An empty box has no current data, which leaves load without a period to ask for.
        core.periodBox->clear();
        core.load(false);
        // These comparisons do not wait: the old records have to be gone by the time load returns.
        QCOMPARE(core.rawFields->topLevelItemCount(), 0);
        QVERIFY(core.chapters->records.isEmpty());
        QCOMPARE(core.status->text(), QStringLiteral("所选证券尚无可读取的报告期或发布版本。"));
        QVERIFY(core.chapters->coverageDisclosure->isChecked());
    }

    // Follows a control through its three steps: observe describes its present state, target turns
    // that and the command into a plan, and apply carries the plan out only while it still fits.
    // Both plans are made before the chapter changes, and only the function's depends on the
    // chapter.
    void controlActsOnlyOnAFreshPlan()
    {
        fx.own->on("GET", QStringLiteral("/api/terminal/equity/catalog"), Reply::json(200, catalog()));
        fx.own->on("GET", QStringLiteral("/api/terminal/equity/module"), Reply::json(200, facts(1, QString())));
        TerminalCore core(fx.api.get(), QStringLiteral("AAPL"), QStringLiteral("financials"), 2025);
        core.show();
        QTRY_VERIFY(core.loaded && !core.loading);
        const QJsonObject route{{QStringLiteral("asset"), QStringLiteral("stock")}, {QStringLiteral("functionId"), QStringLiteral("financials")},
                                {QStringLiteral("marketId"), QStringLiteral("us")}, {QStringLiteral("symbol"), QStringLiteral("AAPL")},
                                {QStringLiteral("workspace"), QStringLiteral("stocks")}};
        const QString id = QStringLiteral("tovra-search-and-data:core-year");
        const QJsonObject command{{QStringLiteral("value"), QStringLiteral("FY2024")}};
        const QJsonObject seen = core.observe(id, command, route);
        // The hash covers the year keys in the order of the catalog's periods, so the same years
        // in another order would not match.
        QCOMPARE(seen.value(QStringLiteral("control")).toObject().value(QStringLiteral("optionsHash")).toString(),
                 TerminalControls::digest(QJsonArray{QStringLiteral("FY2025"), QStringLiteral("FY2024")}));
        const QJsonObject plan = TerminalControls::target(id, command, seen);
        QVERIFY(!plan.isEmpty());
        // The function filter changes in between: the year plan still fits; a function plan made
        // before the chapter changed does not.
        const QString functionId = QStringLiteral("tovra-search-and-data:core-function");
        const QJsonObject functionCommand{{QStringLiteral("value"), QStringLiteral("income")}};
        const QJsonObject functionPlan = TerminalControls::target(functionId, functionCommand, core.observe(functionId, functionCommand, route));
        // An empty plan would let the refusal below pass without showing that the chapter change
        // caused it.
        QVERIFY(!functionPlan.isEmpty());
        core.sectionBox->setCurrentIndex(core.sectionBox->findData(QStringLiteral("B2")));
        emit core.sectionBox->activated(core.sectionBox->currentIndex());
        QTRY_VERIFY(core.loaded && !core.loading);
        // The refusal is checked first, because applying the year plan changes the page again and
        // would give the function plan a second reason to be out of date.
        QVERIFY(!core.apply(functionId, functionCommand, functionPlan, route));
        QVERIFY(core.apply(id, command, plan, route));
        QCOMPARE(core.yearBox->currentData().toString(), QStringLiteral("FY2024"));
        // Choosing the year moves the period box along, to the one period the catalog has under
        // FY2024.
        QCOMPARE(core.periodBox->currentData().toString(), QStringLiteral("FY2024"));
    }

    // A continuation page leaves the table exactly as one load of all its records would:
    // cells, tool tips, alignment, the first row selected and its detail shown.
    void appendedPagesShowWhatOneLoadShows()
    {
        // Record i has the value 1000 * i + 0.5 and a quarter that cycles from Q1 to Q4, so a row
        // in the wrong place shows up. Only odd records carry a context, which puts both shapes
        // into each of the two pages.
        const auto fact = [](int i) {
            QJsonObject record{{QStringLiteral("period_key"), QStringLiteral("FY2025Q%1").arg(i % 4 + 1)},
                               {QStringLiteral("concept"), QJsonObject{{QStringLiteral("local_name"), QStringLiteral("Metric%1").arg(i)}}},
                               {QStringLiteral("value"), QJsonObject{{QStringLiteral("decimal"), QString::number(1000 * i + 0.5)},
                                                                     {QStringLiteral("unit_ref"), QStringLiteral("usd")}}},
                               {QStringLiteral("display"), QJsonObject{{QStringLiteral("title"), QStringLiteral("Fact %1").arg(i)}}}};
            if (i % 2)
                record.insert(QStringLiteral("context"), QJsonObject{{QStringLiteral("instant"), QStringLiteral("2025-12-31")},
                                                                     {QStringLiteral("is_consolidated"), true}});
            return QJsonValue(record);
        };
        QJsonArray first, second, all;
        // Records 0 to 3 form the first page and 4 to 6 the second; `all` holds the same seven in
        // the same order.
        for (int i = 0; i < 7; ++i) {
            (i < 4 ? first : second).append(fact(i));
            all.append(fact(i));
        }
        TerminalCoreChapters paged;
        paged.show();
        // The arguments are the kind (as used here, 0 for facts, 1 for evidence, 2 for filings),
        // the records, and whether they join those already shown.
        paged.setRecords(0, first, false);
        // Selects a row other than the first, so the current row 0 checked below has to come from
        // the append.
        paged.publishedRecords->selectRow(2);
        paged.setRecords(0, second, true);
        TerminalCoreChapters whole;
        whole.show();
        whole.setRecords(0, all, false);

        QTableWidget* shown = paged.publishedRecords;
        QTableWidget* expected = whole.publishedRecords;
        QCOMPARE(shown->rowCount(), 7);
        QCOMPARE(shown->columnCount(), expected->columnCount());
        for (int r = 0; r < 7; ++r) {
            for (int c = 0; c < expected->columnCount(); ++c) {
                QCOMPARE(shown->item(r, c)->text(), expected->item(r, c)->text());
                QCOMPARE(shown->item(r, c)->toolTip(), expected->item(r, c)->toolTip());
                QCOMPARE(shown->item(r, c)->textAlignment(), expected->item(r, c)->textAlignment());
            }
        }
        // A fixed text is checked as well, since two tables that are wrong in the same way would
        // still match each other: 1000 * 6 + 0.5 gives 6,000.5.
        QCOMPARE(shown->item(6, 3)->text(), QStringLiteral("6,000.5 USD"));
        QCOMPARE(shown->currentRow(), 0);
        QCOMPARE(paged.evidenceText->toPlainText(), whole.evidenceText->toPlainText());

        // Another kind starts afresh even when told to append; its pages then add up.
        const QJsonObject document{{QStringLiteral("form"), QStringLiteral("10-K")}, {QStringLiteral("evidence_count"), 3}};
        // The table still holds seven rows of kind 0, so they are dropped despite the append flag
        // and one row remains. The next call finds the same kind in place and adds to it, which
        // gives two.
        paged.setRecords(2, {document}, true);
        QCOMPARE(shown->rowCount(), 1);
        // The 3 is the document's evidence_count. The document has nothing to offer for the second
        // part, which therefore reads UNKNOWN.
        QCOMPARE(shown->item(0, 3)->text(), QStringLiteral("3 · UNKNOWN"));
        paged.setRecords(2, {document}, true);
        QCOMPARE(shown->rowCount(), 2);
        QCOMPARE(shown->horizontalHeaderItem(0)->text(), QStringLiteral("申报日期"));

        // Headings written while the table shows take the interface language.
        setDesktopLanguage(QStringLiteral("en"), nullptr);
        // Going from kind 2 back to kind 0 writes the headings anew, this time under English.
        paged.setRecords(0, first, false);
        // The heading is kept and compared only after the language is back: a failing QCOMPARE
        // returns at once and would leave English on for the tests that follow.
        const QString source = shown->horizontalHeaderItem(5)->text();
        setDesktopLanguage(QStringLiteral("cn"), nullptr);
        QCOMPARE(source, QStringLiteral("Source"));
    }

    // A long typed table fits its columns to the rows in view, not to every row.
    void typedTableFitsTheRowsInView()
    {
        TerminalCoreChapters chapters;
        // A fixed size bounds how many rows are in view, and with them the number of size hints to
        // expect.
        chapters.resize(900, 700);
        // A view does not take ownership of its item delegate, so the table is made its parent and
        // deletes it.
        auto* counter = new CountingDelegate(chapters.evidenceTypedTable);
        chapters.evidenceTypedTable->setItemDelegate(counter);
        QJsonArray cells;
        for (int c = 0; c < 5; ++c)
            cells.append(QJsonObject{{QStringLiteral("text"), QStringLiteral("cell %1").arg(c)}});
        QJsonArray rows;
        for (int r = 0; r < TerminalCoreChapters::maxTypedRows; ++r)
            rows.append(cells);
        QJsonArray columns;
        for (int c = 0; c < 5; ++c)
            columns.append(QJsonObject{{QStringLiteral("column_index"), c}, {QStringLiteral("label"), QString::number(c)}});
        const QJsonObject record{
            {QStringLiteral("display"),
             QJsonObject{{QStringLiteral("table"), QJsonObject{{QStringLiteral("columns"), columns}, {QStringLiteral("rows"), rows}}}}}};
        // Shown before the records arrive, so that the table has a real viewport when its columns
        // are fitted.
        chapters.show();
        chapters.setRecords(1, {record}, false);
        // Lets work posted to the event loop run first, so size hints asked for late are counted
        // too.
        QCoreApplication::processEvents();
        QCOMPARE(chapters.evidenceTypedTable->model()->rowCount(), TerminalCoreChapters::maxTypedRows);
        // The bound is 1000 size hints, five columns of 200 rows. The count is the failure
        // message, so a failing run tells how far off it was.
        QVERIFY2(counter->sized < 5 * 200, qPrintable(QString::number(counter->sized)));
    }

    // Cursors that come round again (c1, c2, c1) end the paging.
    void aCursorSeenBeforeEndsThePaging()
    {
        fx.own->on("GET", QStringLiteral("/api/terminal/equity/catalog"), Reply::json(200, catalog()));
        // Each page adds two records, giving 2, 4 and 6. The final answer offers c1 although the
        // cursor just followed was c2, so comparing with the latest cursor alone would keep the
        // paging going; the page has to remember the earlier ones as well.
        fx.own->queue("GET", QStringLiteral("/api/terminal/equity/module"), Reply::json(200, facts(2, QStringLiteral("c1"))));
        fx.own->queue("GET", QStringLiteral("/api/terminal/equity/module"), Reply::json(200, facts(2, QStringLiteral("c2"))));
        fx.own->queue("GET", QStringLiteral("/api/terminal/equity/module"), Reply::json(200, facts(2, QStringLiteral("c1"))));
        TerminalCore core(fx.api.get(), QStringLiteral("AAPL"), QStringLiteral("financials"), 2025);
        core.show();
        QTRY_VERIFY(core.nextPage->isEnabled());
        core.nextPage->click();
        QTRY_COMPARE(core.rawFields->topLevelItemCount(), 4);
        QTRY_VERIFY(core.nextPage->isEnabled());
        core.nextPage->click();
        QTRY_COMPARE(core.rawFields->topLevelItemCount(), 6);
        QVERIFY(!core.nextPage->isEnabled());
    }

    // One evidence record puts the detail to three tests: markup in its texts stays text, an
    // oversized table is cut to the limits, and a clicked link is opened only if it is a plain web
    // address.
    void detailIsEscapedAndOpensOnlyWebLinks()
    {
        TerminalCoreChapters chapters;
        QJsonArray cells;
        for (int c = 0; c < 3; ++c)
            cells.append(QJsonObject{{QStringLiteral("text"), c}});
        QJsonArray rows;
        // 2500 rows and 250 columns go past both limits of the typed table. Each row holds three
        // cells for the 250 columns declared, so rows shorter than the heading are covered too.
        for (int r = 0; r < 2500; ++r)
            rows.append(cells);
        QJsonArray columns;
        for (int c = 0; c < 250; ++c)
            columns.append(QJsonObject{{QStringLiteral("column_index"), c}, {QStringLiteral("label"), QString::number(c)}});
        const QJsonObject record{
            {QStringLiteral("display"),
             QJsonObject{{QStringLiteral("title"), QStringLiteral("<script>x</script>")},
                         {QStringLiteral("text"), QStringLiteral("a<b\nc")},
                         {QStringLiteral("table"), QJsonObject{{QStringLiteral("columns"), columns}, {QStringLiteral("rows"), rows}}}}},
            {QStringLiteral("source"), QJsonObject{{QStringLiteral("source_url"), QStringLiteral("https://sec.test/doc")}}}};
        chapters.setRecords(1, {record}, false);
        const QString html = chapters.evidenceText->toHtml();
        // Both forms are needed: dropping the title altogether would satisfy the check on the
        // markup, and only the plain text shows that the reader still sees it.
        QVERIFY(!html.contains(QStringLiteral("<script>")));
        QVERIFY(chapters.evidenceText->toPlainText().contains(QStringLiteral("<script>x</script>")));
        QCOMPARE(chapters.evidenceTypedTable->model()->rowCount(), TerminalCoreChapters::maxTypedRows);
        QCOMPARE(chapters.evidenceTypedTable->model()->columnCount(), TerminalCoreChapters::maxTypedColumns);
        // Emits the signal that a click sends. Only this address is opened; the next one carries a
        // user name and the last has another scheme. The recorder handles ftp too, so an ftp link
        // that was let through would appear in its list.
        emit chapters.evidenceText->anchorClicked(QUrl(QStringLiteral("https://sec.test/doc")));
        emit chapters.evidenceText->anchorClicked(QUrl(QStringLiteral("https://user@sec.test/doc")));
        emit chapters.evidenceText->anchorClicked(QUrl(QStringLiteral("ftp://sec.test/doc")));
        QCOMPARE(recorder.opened, QList<QUrl>{QUrl(QStringLiteral("https://sec.test/doc"))});
    }
};

// Registering stores only a factory. The fixture and the recorder are constructed when main calls
// it, after the QApplication exists. The include below brings in the meta-object code that moc
// generates for a Q_OBJECT class defined in a source file.
TOVRA_TEST(TerminalCoreTest)
#include "terminal_core_test.moc"
