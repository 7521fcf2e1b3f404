/*
 * Exercises the quote page's chart controls as data: chartEntries lists them, applyChartEntry
 * carries one out and returns an outcome object, and chartObservation reports the resulting state.
 * A fresh window with a header, a rail and a loaded quote page is built before each test and
 * destroyed after it. The tests take an entry by key, apply it with a value, and then compare the
 * outcome with the page's own state, so that a reported success must match a real change.
 */
#include "quote_fixtures.h"

#include "quote/chart_entry_values.h"
#include "quote/quote_page.h"

#include "chart/chart.h"
#include "support/candles.h"
#include "support/service_fixture.h"
#include "support/test_registry.h"
#include "ui/look/desktop_labels.h"

#include <QJsonArray>
#include <QJsonDocument>
#include <QLabel>
#include <QPushButton>
#include <QTabBar>
#include <QTabWidget>
#include <QTest>
#include <QVBoxLayout>

namespace {

// Returns the first entry with this key, or an empty object when there is none, so callers can
// test for presence with isEmpty.
QJsonObject entryOf(const QJsonArray& entries, const QString& key)
{
    for (const QJsonValue& entry : entries)
        if (entry.toObject().value("key").toString() == key)
            return entry.toObject();
    return {};
}

}  // namespace

// The quote page's own chart control entries for the assistant and the expanded chart.
class ChartEntriesTest : public QObject {
    Q_OBJECT

    ServiceFixture fx;
    // Owns the whole widget tree; the raw pointers below only refer into it and are valid between
    // init and cleanup. Declared after the fixture, so it is also destroyed before the service the
    // page was given.
    std::unique_ptr<QWidget> top;
    QuotePage* page = nullptr;
    QWidget* header = nullptr;
    QWidget* rail = nullptr;

private slots:
    // Qt Test runs this before each test function and each data row, so no range, period or
    // expansion carries over. If a check here fails, the test itself is skipped.
    void init()
    {
        // The service must be running before the page is built, since the page takes its api
        // pointer.
        QVERIFY(fx.start());
        // A frame like the window's: a header and a rail by name, and the page.
        top = std::make_unique<QWidget>();
        auto* layout = new QVBoxLayout(top.get());
        header = new QLabel("header");
        header->setObjectName("header");
        rail = new QLabel("rail");
        rail->setObjectName("rail");
        page = new QuotePage(fx.api.get(), {});
        // Adding the widgets to the layout makes them children of the top widget, which then
        // deletes them.
        layout->addWidget(header);
        layout->addWidget(rail);
        layout->addWidget(page);
        page->showInstrument(apple);
        Prices series;
        for (int day = 0; day < 30; ++day)
            series.candles.append(dailyCandle(QDate(2024, 1, 2), day, 10, 12, 9, 11));
        page->displayHistory(series);
        top->resize(1200, 800);
        top->show();
        // The expansion test relies on isVisible, which is true only when the window and all
        // parents are shown.
        QVERIFY(QTest::qWaitForWindowExposed(top.get()));
    }
    void cleanup() { top.reset(); }

    void dateValues_data()
    {
        QTest::addColumn<QJsonValue>("value");
        QTest::addColumn<bool>("valid");
        // The limits are taken from the clock because the rule is relative to the current day: a
        // range may end today but not tomorrow.
        const QString today = QDate::currentDate().toString("yyyy-MM-dd");
        const QString tomorrow = QDate::currentDate().addDays(1).toString("yyyy-MM-dd");
        QTest::newRow("valid") << QJsonValue(QJsonObject{{"from", "2024-01-02"}, {"to", "2024-03-29"}}) << true;
        QTest::newRow("one day to today") << QJsonValue(QJsonObject{{"from", today}, {"to", today}}) << true;
        QTest::newRow("from after to") << QJsonValue(QJsonObject{{"from", "2024-03-29"}, {"to", "2024-01-02"}}) << false;
        QTest::newRow("to after today") << QJsonValue(QJsonObject{{"from", "2024-01-02"}, {"to", tomorrow}}) << false;
        QTest::newRow("a third member") << QJsonValue(QJsonObject{{"from", "2024-01-02"}, {"to", "2024-03-29"}, {"x", 1}})
                                        << false;
        // Has the right form but names a day that does not exist; the next row is the reverse, a
        // real day without zero padding.
        QTest::newRow("not a day") << QJsonValue(QJsonObject{{"from", "2024-02-30"}, {"to", "2024-03-29"}}) << false;
        QTest::newRow("other form") << QJsonValue(QJsonObject{{"from", "2024-1-2"}, {"to", "2024-03-29"}}) << false;
        QTest::newRow("text") << QJsonValue("2024-01-02") << false;
    }
    void dateValues()
    {
        QFETCH(QJsonValue, value);
        QFETCH(bool, valid);
        // The value is checked twice, first by the parser alone and then through the page, and
        // both must agree on whether it is acceptable.
        QCOMPARE(chartEntryValues::dateRange(value, QDate::currentDate()).has_value(), valid);
        const QJsonObject dates = entryOf(page->chartEntries(), "dates");
        const QJsonObject outcome = page->applyChartEntry(dates, value);
        if (valid) {
            QCOMPARE(outcome.value("acted"), QJsonValue(true));
            QCOMPARE(page->currentRange(), QStringLiteral("custom"));
            // The accepted dates come back unchanged in the state after the action.
            QCOMPARE(outcome.value("after").toObject().value("dates"), value);
            QCOMPARE(outcome.value("target").toObject().value("current"), QJsonValue(true));
        } else {
            // Compares the whole object, so a refusal carries nothing besides these two members,
            // and the page stays on its starting range of one year.
            QCOMPARE(outcome, (QJsonObject{{"acted", false}, {"error", "TOVRA_CONTROL_VALUE_INVALID"}}));
            QCOMPARE(page->currentRange(), QStringLiteral("1y"));
        }
    }

    void entriesAndRangesAndPeriods()
    {
        const QJsonArray entries = page->chartEntries();
        const QJsonObject all = entryOf(entries, "range:all");
        QCOMPARE(all.value("aliases").toArray().at(1), QJsonValue("all"));
        QVERIFY(!entryOf(entries, "range:1m").isEmpty());
        QVERIFY(entryOf(entries, "range:1y").value("current").toBool());
        // An entry's id is the chart's id followed by its key, which ties it to this particular
        // chart.
        QCOMPARE(all.value("id").toString(), page->priceChart()->id() + ":range:all");

        // A range nobody offers acts and changes nothing.
        const QJsonObject missing = page->applyChartEntry({{"key", "range:2y"}, {"id", "c:range:2y"}}, QJsonValue());
        QCOMPARE(missing.value("acted"), QJsonValue(true));
        QCOMPARE(missing.value("changed"), QJsonValue(false));
        // A range is chosen by its key alone and takes no value, so any text given with it is
        // refused.
        QCOMPARE(page->applyChartEntry(entryOf(entries, "range:5y"), "x").value("error"), QJsonValue("TOVRA_CONTROL_VALUE_INVALID"));
        // Read before the change, to show afterwards that the sequence grows when the range does
        // change.
        const qint64 sequence = page->chartObservation().value("sequence").toInteger();
        const QJsonObject five = page->applyChartEntry(entryOf(entries, "range:5y"), QJsonValue());
        QCOMPARE(page->currentRange(), QStringLiteral("5y"));
        QCOMPARE(five.value("after").toObject().value("range"), QJsonValue("5y"));
        QVERIFY(page->chartObservation().value("sequence").toInteger() > sequence);

        // A signed-in member viewing a listing outside "cn" has no intraday period.
        page->setSignedIn(true);
        // Refreshes the toolbar after signing in, before the entries are read again.
        page->updateQuoteToolbar();
        QCOMPARE(entryOf(page->chartEntries(), "interval:intraday").value("supported"), QJsonValue(false));
        // The entry passed in was collected before signing in; the page must refuse it in its
        // present state.
        QCOMPARE(page->applyChartEntry(entryOf(entries, "interval:intraday"), QJsonValue()).value("error"),
                 QJsonValue("TOVRA_CONTROL_UNSUPPORTED"));
        // Unlike an unknown range, which counts as acted, an unknown period is reported as an
        // error.
        QCOMPARE(page->applyChartEntry({{"key", "interval:hour"}}, QJsonValue()).value("error"),
                 QJsonValue("TOVRA_CONTROL_UNSUPPORTED"));
        QCOMPARE(page->applyChartEntry(entryOf(entries, "interval:week"), QJsonValue()).value("after").toObject().value("granularity"),
                 QJsonValue("week"));

        // Another tab: no entries, and the observation says the chart is not mounted.
        page->showTab(QuotePage::HistoryTab);
        QVERIFY(page->chartEntries().isEmpty());
        QCOMPARE(page->chartObservation(), (QJsonObject{{"error", "CHART_NOT_MOUNTED"}}));
    }

    void expandAndEscapeRestoreWhatWasHidden()
    {
        auto* expand = page->findChild<QPushButton*>("expandChart");
        QVERIFY(expand);
        // Hidden for another reason before the expansion: stays hidden after it.
        rail->hide();
        const QJsonObject toggle = entryOf(page->chartEntries(), "toggle:expanded");
        // The toggle wants a real boolean; the text "true" is refused and does not expand the
        // chart.
        QCOMPARE(page->applyChartEntry(toggle, "true").value("error"), QJsonValue("TOVRA_CONTROL_VALUE_INVALID"));
        QCOMPARE(page->applyChartEntry(toggle, true).value("changed"), QJsonValue(true));
        QVERIFY(page->chartExpanded());
        // isHidden reports whether the widget itself was hidden, independent of its parents, so it
        // shows what the expansion did.
        QVERIFY(header->isHidden());
        QVERIFY(page->findChild<QTabWidget*>("quoteTabs")->tabBar()->isHidden());
        QVERIFY(page->priceChart()->isVisible());
        QCOMPARE(expand->text(), tr3("收起", "收起", "Collapse"));
        // The value is the state wanted, not a request to flip: asking for true again leaves the
        // chart expanded and reports no change.
        QCOMPARE(page->applyChartEntry(toggle, true).value("changed"), QJsonValue(false));
        QCOMPARE(page->chartObservation().value("state").toObject().value("expanded"), QJsonValue(true));

        // Sent to the top widget, not the page, so Escape must work without the focus being on the
        // chart.
        QTest::keyClick(top.get(), Qt::Key_Escape);
        QVERIFY(!page->chartExpanded());
        QVERIFY(!header->isHidden());
        // Only widgets that the expansion itself hid are shown again; the rail was hidden earlier
        // and must not reappear.
        QVERIFY(rail->isHidden());
        QVERIFY(!page->findChild<QTabWidget*>("quoteTabs")->tabBar()->isHidden());
        for (QWidget* child : page->findChildren<QWidget*>("quoteSummary"))
            QVERIFY(!child->isHidden());
        QCOMPARE(expand->text(), tr3("放大", "放大", "Expand"));

        // The button does the same both ways.
        expand->click();
        // Expanding a second time also shows that the list of hidden widgets is made anew after a
        // restore.
        QVERIFY(header->isHidden());
        expand->click();
        QVERIFY(!header->isHidden());
    }
};

TOVRA_TEST(ChartEntriesTest)
#include "chart_entries_test.moc"
