/*
 * Tests the research panel as a user meets it: signing in, browsing the catalog, setting filters,
 * querying, exporting and reading its messages. Each test registers replies on the local server,
 * signs the panel in, then works the widgets and checks both what is shown and what was sent.
 * Widgets are found by accessible name, role or caption, mostly in Chinese, so lookups by caption
 * belong before a change of language. Replies come through the event loop, so tests poll for a
 * state or wait for requests. The language and the save path picker outlive a panel and have to be
 * put back.
 */
#include "research_fixtures.h"

#include "research/research_panel.h"

#include "support/accessible_names.h"
#include "support/service_fixture.h"
#include "support/test_registry.h"
#include "ui/dialogs/save_path.h"
#include "ui/look/desktop_labels.h"

#include <QComboBox>
#include <QCryptographicHash>
#include <QDateEdit>
#include <QFile>
#include <QFormLayout>
#include <QJsonDocument>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QTableWidget>
#include <QTemporaryDir>
#include <QTest>
#include <QTreeWidget>

namespace {

const QString catalogPath = QStringLiteral("/api/tovra-workbench/catalog");
const QString queryPath = QStringLiteral("/api/tovra-workbench/query");

// Three datasets in three categories. "daily" has a required date, a row limit below the panel's
// 200 and a description to search in; the others have no parameters.
QJsonObject catalogBody()
{
    const QJsonObject daily{{"id", "daily"},
                            {"label", QJsonObject{{"cn", "日线行情"}}},
                            {"description", "A-share daily bars"},
                            {"domain", "A股"},
                            {"max_rows", 50},
                            {"params", QJsonArray{QJsonObject{{"name", "ts_code"}, {"type", "text"}},
                                                  QJsonObject{{"name", "trade_date"}, {"type", "date"}, {"required", true}},
                                                  QJsonObject{{"name", "exchange"}, {"type", "enum"},
                                                              {"options", QJsonArray{"SSE", "SZSE"}}}}}};
    const QJsonObject hk{{"id", "hk_list"}, {"label", "港股列表"}, {"domain", "港股"}};
    // Its category comes under "category" where the other two use "domain"; both must end up in
    // the category list.
    const QJsonObject macro{{"id", "gdp"}, {"label", "GDP"}, {"category", "宏观"}};
    return QJsonObject{{"datasets", QJsonArray{daily, hk, macro}}};
}

// A dataset queried between two days, as the service lists A-share daily bars.
QJsonObject rangeCatalogBody()
{
    const QJsonObject daily{{"id", "daily"},
                            {"label", QJsonObject{{"cn", "A股日线行情"}}},
                            {"domain", "A股"},
                            {"params", QJsonArray{QJsonObject{{"name", "ts_code"}, {"type", "text"}},
                                                  QJsonObject{{"name", "start_date"}, {"type", "date"}},
                                                  QJsonObject{{"name", "end_date"}, {"type", "date"}}}}};
    return QJsonObject{{"datasets", QJsonArray{daily}}};
}

QStringList comboTexts(const QComboBox* box)
{
    QStringList texts;
    for (int i = 0; i < box->count(); ++i)
        texts << box->itemText(i);
    return texts;
}

}  // namespace

// The private members find widgets in the live panel on each call and return null when there is no
// match. The private slots are the tests, each with a new panel from init().
class ResearchPanelTest : public QObject {
    Q_OBJECT

    ServiceFixture fx;
    std::unique_ptr<ResearchPanel> panel;

    // The status line is recognised by its selectable text, whatever the language. The first such
    // label wins, so another selectable label placed before it would be taken instead.
    QLabel* status() const
    {
        for (QLabel* label : panel->findChildren<QLabel*>()) {
            if (label->textInteractionFlags() & Qt::TextSelectableByMouse)
                return label;
        }
        return nullptr;
    }
    QComboBox* datasets() const
    {
        for (QComboBox* box : panel->findChildren<QComboBox*>()) {
            if (box->accessibleName() == QStringLiteral("数据集"))
                return box;
        }
        return nullptr;
    }
    // Found by role because its text changes: it reads "载入数据目录" before the catalog is loaded and
    // "查询数据" after.
    QPushButton* action() const
    {
        for (QPushButton* button : panel->findChildren<QPushButton*>()) {
            if (button->property("role").toString() == QStringLiteral("primary"))
                return button;
        }
        return nullptr;
    }
    QLineEdit* search() const
    {
        for (QLineEdit* edit : panel->findChildren<QLineEdit*>()) {
            if (edit->accessibleName() == QStringLiteral("搜索数据目录"))
                return edit;
        }
        return nullptr;
    }
    // The filter editor in the form row with this label.
    QLineEdit* filter(const QString& label) const
    {
        for (QFormLayout* form : panel->findChildren<QFormLayout*>()) {
            for (int row = 0; row < form->rowCount(); ++row) {
                // Rows are matched by the visible caption. A row whose field is not a line edit,
                // such as the exchange combo box, gives null through the cast.
                const auto* shown = qobject_cast<QLabel*>(form->itemAt(row, QFormLayout::LabelRole)->widget());
                if (shown && shown->text() == label)
                    return qobject_cast<QLineEdit*>(form->itemAt(row, QFormLayout::FieldRole)->widget());
            }
        }
        return nullptr;
    }

    // A signed-in, shown panel with the catalog read.
    void signedIn()
    {
        fx.own->on("GET", catalogPath, Reply::json(200, compactJson(catalogBody())));
        panel->show();
        panel->setMember(true, QStringLiteral("acct-1"));
        QTRY_COMPARE(panel->currentPhase(), QStringLiteral("ready"));
    }

private slots:
    void init()
    {
        QVERIFY(fx.start());
        panel = std::make_unique<ResearchPanel>(fx.api.get());
        panel->resize(1200, 800);
    }
    // The picker set by the export test holds a reference to a local variable of that test, so it
    // must be cleared before another test can call it.
    void cleanup()
    {
        panel.reset();
        setSavePathPicker({});
    }

    void guestSeesTheSignInState()
    {
        QCOMPARE(panel->currentModule(), QStringLiteral("workbench"));
        QCOMPARE(panel->currentPhase(), QStringLiteral("idle"));
        QCOMPARE(action()->text(), QStringLiteral("载入数据目录"));
        QVERIFY(!action()->isEnabled());
        QCOMPARE(status()->text(), QStringLiteral("请先登录 Tovra 账户。"));
        // Showing, refreshing and changing module are each a chance to send a request, and none
        // may do so without a member.
        panel->show();
        panel->refresh();
        panel->showModule(QStringLiteral("briefing"));
        // The absence of a request cannot be polled for, so the event loop gets some time in which
        // a wrong one would arrive.
        QTest::qWait(100);
        QCOMPARE(fx.own->requests().size(), 0);
    }

    void catalogCategoriesAndSearch()
    {
        signedIn();
        auto* categories = panel->findChild<QComboBox*>();
        for (QComboBox* box : panel->findChildren<QComboBox*>()) {
            if (box->accessibleName() == QStringLiteral("数据分类"))
                categories = box;
        }
        // The entry for everything comes first, then the categories in catalog order.
        QCOMPARE(comboTexts(categories), (QStringList{"所有分类", "A股", "港股", "宏观"}));
        QCOMPARE(status()->text(), QStringLiteral("目录包含 3 个数据集。"));
        QCOMPARE(action()->text(), QStringLiteral("查询数据"));
        QCOMPARE(datasets()->count(), 3);
        QCOMPARE(datasets()->itemText(0), QStringLiteral("日线行情 · daily"));

        auto* search = this->search();
        // Matches the description "A-share daily bars" in spite of the different case, which
        // leaves one dataset.
        search->setText(QStringLiteral("a-SHARE"));
        QCOMPARE(datasets()->count(), 1);
        // "宏观" is the category of "gdp" but is in no id, label or description, so the search finds
        // nothing: categories are not searched.
        search->setText(QStringLiteral("宏观"));
        QCOMPARE(datasets()->count(), 0);
        // A search of spaces counts as empty and brings all three datasets back.
        search->setText(QStringLiteral("  "));
        QCOMPARE(datasets()->count(), 3);
        QCOMPARE(panel->findChild<QTreeWidget*>("workbenchCatalogList")->topLevelItemCount(), 3);
    }

    void queryWithFiltersAndStaleReplies()
    {
        signedIn();
        // The instrument's code is filled into the ts_code filter, so the missing required date is
        // what stops the refresh below.
        panel->setInstrument(QStringLiteral("600519.SH"), QStringLiteral("stock"));
        QCOMPARE(filter(QStringLiteral("证券代码"))->text(), QStringLiteral("600519.SH"));
        panel->refresh();
        QCOMPARE(status()->text(), QStringLiteral("请检查必填筛选项、日期和整数格式。"));
        // Dates are accepted with or without dashes; 20240102 is enough to make the parameters
        // valid.
        filter(QStringLiteral("交易日期"))->setText(QStringLiteral("20240102"));
        QVERIFY(panel->validParameters());

        Reply held = Reply::json(200, compactJson(QJsonObject{{"fields", QJsonArray{"ts_code", "close"}},
                                                       {"data", QJsonArray{QJsonObject{{"ts_code", "600519.SH"}, {"close", 1688.5}}}},
                                                       {"units", QJsonObject{{"close", "元"}}},
                                                       {"as_of", "2024-01-02"}}));
        // Holding the reply leaves time to edit a filter while the query is still running.
        held.hold = true;
        fx.own->on("GET", queryPath, held);
        panel->refresh();
        QCOMPARE(panel->queries(), 1);
        // The catalog request is the first and the query the second, so last() below is the query.
        QVERIFY(fx.own->waitForRequests(2));
        const LoopbackServer::Request sent = fx.own->requests().last();
        // "max_rows" 50 lowered the row limit of 200.
        QCOMPARE(sent.rawQuery.left(9), QByteArray("limit=50&"));
        QCOMPARE(sent.query.queryItemValue("trade_date"), QStringLiteral("20240102"));
        QCOMPARE(sent.query.queryItemValue("ts_code"), QStringLiteral("600519.SH"));
        // A filter left unset is omitted altogether and not sent as an empty value.
        QVERIFY(!sent.query.hasQueryItem("exchange"));
        QCOMPARE(sent.query.queryItemValue("dataset"), QStringLiteral("daily"));

        // The user edits a filter while the query runs: its answer is dropped.
        filter(QStringLiteral("交易日期"))->setText(QStringLiteral("2024-01-03"));
        fx.own->releaseAll();
        // Gives the released reply time to arrive, so the checks show that it was ignored and not
        // merely late.
        QTest::qWait(200);
        QCOMPARE(status()->text(), QStringLiteral("筛选条件已更改，点击查询。"));
        QCOMPARE(panel->findChild<QTableWidget*>()->rowCount(), 0);

        // Replaces the held reply with the same content sent at once. The row that was dropped
        // before is now shown, so the edit made the difference, not the data.
        fx.own->on("GET", queryPath, Reply::json(200, compactJson(QJsonObject{
                                                     {"fields", QJsonArray{"ts_code", "close"}},
                                                     {"data", QJsonArray{QJsonObject{{"ts_code", "600519.SH"}, {"close", 1688.5}}}},
                                                     {"units", QJsonObject{{"close", "元"}}},
                                                     {"as_of", "2024-01-02"}})));
        panel->refresh();
        QTRY_COMPARE(panel->currentQueryState(), QStringLiteral("succeeded"));
        auto* table = panel->findChild<QTableWidget*>();
        QCOMPARE(table->rowCount(), 1);
        // The heading joins the field's caption with its unit from "units".
        QCOMPARE(table->horizontalHeaderItem(1)->text(), QStringLiteral("收盘 (元)"));
        QCOMPARE(table->item(0, 1)->text(), QStringLiteral("1688.5"));
        // The status is put together from the row count, the source and the reply's "as_of".
        QCOMPARE(status()->text(), QStringLiteral("1 条记录  ·  Tovra  ·  截至 2024-01-02"));
    }

    void exportsCountAndDescribeTheirFile()
    {
        signedIn();
        filter(QStringLiteral("交易日期"))->setText(QStringLiteral("2024-01-02"));
        // There is no "fields" list, so the columns come from the rows. QJsonObject keeps its keys
        // sorted, which puts "a" before "b" although "b" is written first.
        fx.own->on("GET", queryPath, Reply::json(200, compactJson(QJsonObject{{"data", QJsonArray{QJsonObject{{"b", "=1"}, {"a", -5}}}}})));
        panel->refresh();
        QTRY_COMPARE(panel->currentQueryState(), QStringLiteral("succeeded"));

        QTemporaryDir dir;
        // The folder does not exist, so the save fails. A failed save leaves no file and no
        // summary and is not counted: exports() is 1 after the next one succeeds.
        QVERIFY(!panel->saveExport(dir.filePath("missing/x.csv")));
        QVERIFY(!QFile::exists(dir.filePath("missing/x.csv")));
        QVERIFY(panel->lastExportSummary().isEmpty());

        // The dialog answers after the result was replaced: nothing is written.
        SavePathAnswer later;
        setSavePathPicker([&later](QWidget*, const QString&, const QString&, const QString&, SavePathAnswer answer) {
            later = std::move(answer);
        });
        for (QPushButton* button : panel->findChildren<QPushButton*>()) {
            if (button->text() == QStringLiteral("导出 CSV"))
                button->click();
        }
        QVERIFY(later);
        const QString path = dir.filePath("a.csv");
        later(path);
        QVERIFY(panel->exports() == 1);
        QFile file(path);
        QVERIFY(file.open(QIODevice::ReadOnly));
        const QByteArray bytes = file.readAll();
        // The file starts with a UTF-8 byte order mark, quotes every cell and puts CRLF between
        // lines but not after the last. The text "=1" gets a leading apostrophe so a spreadsheet
        // does not run it as a formula, while the number -5 is left as it is.
        QCOMPARE(bytes, QByteArray("\xEF\xBB\xBF\"a\",\"b\"\r\n\"-5\",\"'=1\""));
        const QJsonObject summary = panel->lastExportSummary();
        QCOMPARE(summary.value("sequence").toInt(), 1);
        QCOMPARE(summary.value("filename").toString(), QStringLiteral("a.csv"));
        // Size and hash cover the exact bytes on disk, the byte order mark included: 3 + 7 + 2 +
        // 10 = 22.
        QCOMPARE(summary.value("bytes").toInt(), bytes.size());
        QCOMPARE(summary.value("sha256").toString(),
                 QString::fromLatin1(QCryptographicHash::hash(bytes, QCryptographicHash::Sha256).toHex()));

        for (QPushButton* button : panel->findChildren<QPushButton*>()) {
            if (button->text() == QStringLiteral("导出 CSV"))
                button->click();
        }
        // The edit falls between the click and the dialog's answer. It discards the result the
        // export was started for, so the late answer must not create b.csv.
        filter(QStringLiteral("交易日期"))->setText(QStringLiteral("2024-01-05"));
        later(dir.filePath("b.csv"));
        QVERIFY(!QFile::exists(dir.filePath("b.csv")));

        // A sign-in change starts the count again.
        panel->setMember(true, QStringLiteral("acct-2"));
        QCOMPARE(panel->exports(), 0);
        QVERIFY(panel->lastExportSummary().isEmpty());
    }

    // The service's own message reaches the status line, while errorCode() gives a fixed code. The
    // button stays enabled with its loading text, so the user can try again.
    void failedCatalogKeepsTheAction()
    {
        fx.own->on("GET", catalogPath, Reply::json(503, R"({"error":"维护中"})"));
        panel->show();
        panel->setMember(true, QStringLiteral("acct-1"));
        QTRY_COMPARE(panel->currentPhase(), QStringLiteral("catalog-error"));
        QCOMPARE(panel->errorCode(), QStringLiteral("NATIVE_DATA_CATALOG_FAILED"));
        QCOMPARE(status()->text(), QStringLiteral("维护中"));
        QCOMPARE(action()->text(), QStringLiteral("载入数据目录"));
        QVERIFY(action()->isEnabled());
    }

    // Each filter field and each date of the IPO query carries its caption as its accessible
    // name, in the language shown, so a reader tells them apart.
    void fieldsNamedByTheirCaptions_data()
    {
        QTest::addColumn<QString>("language");
        QTest::addColumn<QString>("name");
        QTest::addColumn<QString>("kind");
        QTest::newRow("symbol") << "cn" << "证券代码" << "QLineEdit";
        QTest::newRow("trade date") << "cn" << "交易日期" << "QLineEdit";
        QTest::newRow("exchange") << "cn" << "交易所" << "QComboBox";
        QTest::newRow("IPO start") << "cn" << "起始日期" << "QDateEdit";
        QTest::newRow("IPO end") << "cn" << "截止日期" << "QDateEdit";
        QTest::newRow("symbol in English") << "en" << "Symbol" << "QLineEdit";
        // The caption of trade_date has no English form here, so the Chinese one remains as the
        // accessible name.
        QTest::newRow("no English word") << "en" << "交易日期" << "QLineEdit";
        QTest::newRow("exchange in English") << "en" << "Exchange" << "QComboBox";
        QTest::newRow("IPO start in English") << "en" << "Start date" << "QDateEdit";
        QTest::newRow("IPO end in English") << "en" << "End date" << "QDateEdit";
    }
    void fieldsNamedByTheirCaptions()
    {
        QFETCH(QString, language);
        QFETCH(QString, name);
        QFETCH(QString, kind);
        signedIn();
        setDesktopLanguage(language, panel.get());
        // The IPO dates are found although the workbench is the module shown, so names must be
        // unique across both modules for this catalog.
        const QList<QWidget*> found = fieldsNamed(panel.get(), name);
        // Put back before the checks, because a failing QCOMPARE returns at once and would leave
        // the other language on for later tests.
        setDesktopLanguage(QStringLiteral("cn"), panel.get());
        QCOMPARE(found.size(), 1);
        QCOMPARE(QString::fromLatin1(found.constFirst()->metaObject()->className()), kind);
    }

    // A range whose start comes after its end is refused where the user set it, in the
    // interface language, and never reaches the service; put in order, it is sent.
    void reversedRangesAreRefusedBesideTheDates_data()
    {
        QTest::addColumn<QString>("module");
        QTest::addColumn<QString>("language");
        QTest::addColumn<QString>("note");
        const QString cn = QStringLiteral("起始日期晚于截止日期，请调整日期区间。");
        const QString tw = QStringLiteral("起始日期晚於截止日期，請調整日期區間。");
        const QString en = QStringLiteral("The start date is after the end date. Adjust the date range.");
        QTest::newRow("workbench") << "workbench" << "cn" << cn;
        QTest::newRow("workbench, Traditional") << "workbench" << "tw" << tw;
        QTest::newRow("workbench, English") << "workbench" << "en" << en;
        QTest::newRow("ipo") << "ipo" << "cn" << cn;
        QTest::newRow("ipo, Traditional") << "ipo" << "tw" << tw;
        QTest::newRow("ipo, English") << "ipo" << "en" << en;
    }
    void reversedRangesAreRefusedBesideTheDates()
    {
        QFETCH(QString, module);
        QFETCH(QString, language);
        QFETCH(QString, note);
        const bool workbench = module == QLatin1String("workbench");
        // Each module sends to its own path; counting requests on that path shows whether the
        // refused press got through.
        const QString sentPath = workbench ? queryPath : QStringLiteral("/api/tovra-workbench/ipo");
        fx.own->on("GET", catalogPath, Reply::json(200, compactJson(rangeCatalogBody())));
        fx.own->on("GET", sentPath, Reply::json(200, compactJson(QJsonObject{{"fields", QJsonArray{"trade_date"}},
                                                                             {"data", QJsonArray{}}})));
        panel->show();
        panel->setMember(true, QStringLiteral("acct-1"));
        QTRY_COMPARE(panel->currentPhase(), QStringLiteral("ready"));
        panel->showModule(module);

        QLineEdit* startLine = nullptr;
        QLineEdit* endLine = nullptr;
        QDateEdit* startDay = nullptr;
        QDateEdit* endDay = nullptr;
        if (workbench) {
            // The workbench filter and the IPO date share the same caption, so the widget type
            // tells them apart. They are looked up here while the panel is still in Chinese.
            startLine = fieldsNamed<QLineEdit>(panel.get(), QStringLiteral("起始日期")).value(0);
            endLine = fieldsNamed<QLineEdit>(panel.get(), QStringLiteral("截止日期")).value(0);
            QVERIFY(startLine && endLine);
            // The two dates are written in different forms on purpose: the order has to be judged
            // by day, whichever form is used.
            startLine->setText(QStringLiteral("20240630"));
            endLine->setText(QStringLiteral("2024-06-01"));
        } else {
            startDay = fieldsNamed<QDateEdit>(panel.get(), QStringLiteral("起始日期")).value(0);
            endDay = fieldsNamed<QDateEdit>(panel.get(), QStringLiteral("截止日期")).value(0);
            QVERIFY(startDay && endDay);
            startDay->setDate(QDate(2024, 6, 30));
            endDay->setDate(QDate(2024, 6, 1));
        }
        setDesktopLanguage(language, panel.get());
        // Taken after the language change, so a later difference could come only from the press,
        // not from translation.
        const QString statusBefore = status()->text();
        QTest::mouseClick(action(), Qt::LeftButton);
        // Only visible notes count, so one belonging to the module not shown is left out.
        const QList<QLabel*> shown = [this] {
            QList<QLabel*> visible;
            for (QLabel* label : panel->findChildren<QLabel*>(QStringLiteral("dateRangeNote")))
                if (label->isVisible())
                    visible.append(label);
            return visible;
        }();
        // The text is copied while the tested language is on, since going back to Chinese may
        // change the label.
        const QString told = shown.value(0) ? shown.value(0)->text() : QString();
        setDesktopLanguage(QStringLiteral("cn"), panel.get());
        QCOMPARE(shown.size(), 1);
        QCOMPARE(told, note);
        QWidget* dates = workbench ? static_cast<QWidget*>(startLine) : startDay;
        // The note must lie in the same container as the dates, which is what puts it beside them;
        // the status line stays as it was.
        QVERIFY(shown.first()->parentWidget()->isAncestorOf(dates));
        QCOMPARE(status()->text(), statusBefore);
        QCOMPARE(panel->queries(), 0);
        QVERIFY(action()->isEnabled());
        // Nor does the assistant find such filters fit to query.
        QCOMPARE(panel->validParameters(), !workbench);

        // In order, the same press sends; the note goes with the change of dates. The one request
        // that reaches the service is this one: the refused press sent nothing.
        if (workbench)
            endLine->setText(QStringLiteral("2024-06-30"));
        else
            endDay->setDate(QDate(2024, 6, 30));
        // The note goes as soon as a date changes, before the next press.
        QVERIFY(!shown.first()->isVisible());
        QTest::mouseClick(action(), Qt::LeftButton);
        QTRY_COMPARE(panel->currentQueryState(), QStringLiteral("succeeded"));
        QCOMPARE(fx.own->count("GET", sentPath), 1);
        const LoopbackServer::Request sent = fx.own->requests().last();
        QCOMPARE(sent.query.queryItemValue("start_date"), QStringLiteral("20240630"));
        // Typed as 2024-06-30 in the workbench, or taken from the IPO date field, the end is sent
        // as eight digits in both cases.
        QCOMPARE(sent.query.queryItemValue("end_date"), QStringLiteral("20240630"));
    }

    void unknownModulesShowTheWorkbench_data()
    {
        QTest::addColumn<QString>("module");
        QTest::newRow("reports") << "reports";
        // "data" is the name operatorRead() and operatorApply() use, but showModule() does not
        // know it and falls back like any other unknown name.
        QTest::newRow("data") << "data";
        QTest::newRow("empty") << "";
    }
    void unknownModulesShowTheWorkbench()
    {
        QFETCH(QString, module);
        // The workbench is also the starting module, so the panel first goes to the IPO; otherwise
        // a call that did nothing would pass.
        panel->showModule(QStringLiteral("ipo"));
        panel->showModule(module);
        QCOMPARE(panel->currentModule(), QStringLiteral("workbench"));
    }
};

// As with any Q_OBJECT class defined in a .cpp file, the generated .moc has to be included after
// the class.
TOVRA_TEST(ResearchPanelTest)
#include "research_panel_test.moc"
