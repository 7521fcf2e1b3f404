/*
 * Drives the portfolio page's forms as a user would and checks what ends up in the personal
 * document kept by the test's service. A test usually sets personal.state, calls bind() to build a
 * page from it, opens a form with accountForm() or record(), fills it in and presses Save. The
 * state has to be ready before bind(), which hands the portfolios to the page. Refusals are read
 * at once from the form's footer, while saves go through the service and are awaited with the QTRY
 * macros. The page, the service and the document are shared by the helpers and set up again for
 * every test.
 */
#include "support/test_registry.h"

#include "personal_service.h"
#include "portfolio/portfolio.h"
#include "portfolio_fixtures.h"
#include "support/keyboard_focus.h"
#include "support/service_fixture.h"

#include <QCheckBox>
#include <QComboBox>
#include <QDialog>
#include <QDialogButtonBox>
#include <QDoubleSpinBox>
#include <QFormLayout>
#include <QLabel>
#include <QLineEdit>
#include <QMessageBox>
#include <QPushButton>
#include <QTableWidget>
#include <QTest>

namespace {

// Finds a line edit by the caption beside it, in the first form layout of the dialog. Gives null
// when no row has that caption or when its widget is not a line edit; the callers use the result
// without a check, so a changed caption crashes the test instead of failing it.
QLineEdit* field(QDialog* dialog, const QString& caption)
{
    auto* form = dialog->findChild<QFormLayout*>();
    for (int row = 0; row < form->rowCount(); ++row) {
        auto* labelItem = form->itemAt(row, QFormLayout::LabelRole);
        auto* fieldItem = form->itemAt(row, QFormLayout::FieldRole);
        // A row that spans both columns has no label item, and a label item may hold a layout
        // instead of a widget, hence the checks before the text is read.
        if (labelItem && fieldItem && qobject_cast<QLabel*>(labelItem->widget())
            && qobject_cast<QLabel*>(labelItem->widget())->text() == caption)
            return qobject_cast<QLineEdit*>(fieldItem->widget());
    }
    return nullptr;
}

}  // namespace

// The forms that compose ledger commands: their defaults, dry runs and hand-over.
class AccountFormsTest : public QObject {
    Q_OBJECT

    ServiceFixture service;
    PersonalService personal;
    // Declared after the service and the document, so it is also destroyed before them; the page
    // is given the service's api and its refresh hook reads the document.
    std::unique_ptr<Portfolio> page;

    // Builds a new page for accountA from the document as it is now. With the default id and no
    // such portfolio, findData() gives -1 and the picker is left with nothing chosen, which the
    // test with an empty state relies on.
    void bind(const QString& selected = QStringLiteral("p1"))
    {
        page = std::make_unique<Portfolio>();
        page->bindAccount(service.api.get(), accountA);
        page->setRemote(personal.state.value("portfolios").toArray(), true);
        auto* picker = page->findChild<QComboBox*>("paperAccountPicker");
        picker->setCurrentIndex(picker->findData(selected));
        // Takes the place of a real refresh: it reads personal.state when called, not when set, so
        // the page receives what was saved in the meantime.
        page->refreshPersonal = [this] { page->setRemote(personal.state.value("portfolios").toArray(), true); };
    }

    // Null when no dialog of that name exists. A closed dialog is still found until it is deleted,
    // which happens in the event loop, so tests wait with QTRY_VERIFY(!form()).
    QDialog* form(const char* name = "paperAccountForm") { return page->findChild<QDialog*>(QLatin1String(name)); }

    // The click runs the form's handler before it returns, so a refusal can be read straight away;
    // a save still needs a wait.
    void confirm(QDialog* dialog) { dialog->findChild<QDialogButtonBox*>()->button(QDialogButtonBox::Save)->click(); }

    // The ledger forms and the settings dialog name their status label differently, so either name
    // is accepted. Empty when neither is there.
    QString footer(QDialog* dialog)
    {
        for (QLabel* label : dialog->findChildren<QLabel*>()) {
            if (label->objectName() == QLatin1String("paperFormFooter") || label->objectName() == QLatin1String("paperSettingsStatus"))
                return label->text();
        }
        return {};
    }

    // Reads the service's document, not the page, so it shows what was really written. An unknown
    // id gives an empty object, and the values read from it are then empty or 0.
    QJsonObject savedPortfolio(const QString& id)
    {
        const QJsonArray list = personal.state.value("portfolios").toArray();
        for (const QJsonValue& value : list) {
            if (value.toObject().value("id").toString() == id)
                return value.toObject();
        }
        return {};
    }

private slots:
    // Runs before each test and each data row, so a test that sets no state of its own begins with
    // the portfolios startPersonal() provides.
    void init() { QVERIFY(startPersonal(service, personal)); }
    // Removes the page and its open dialogs before the next init() starts the service again.
    void cleanup() { page.reset(); }

    void noPortfolioAsksToCreateOne()
    {
        personal.state = ledgertest::emptyState(2);
        bind();
        page->accountForm("cash");
        QMessageBox* question = page->findChild<QMessageBox*>("paperCreateFirst");
        QVERIFY(question);
        question->button(QMessageBox::No)->click();
        // Waits until the first question is deleted; otherwise the second findChild() could return
        // the old box.
        QTRY_VERIFY(!page->findChild<QMessageBox*>("paperCreateFirst"));
        QVERIFY(!form());

        page->accountForm("cash");
        page->findChild<QMessageBox*>("paperCreateFirst")->button(QMessageBox::Yes)->click();
        QTRY_VERIFY(form());
        QCOMPARE(form()->windowTitle(), QStringLiteral("新建模拟组合"));
        // isVisibleTo() asks whether the picker itself is hidden within the form, without regard
        // to whether the form is on screen. There is no portfolio to pick while creating the first
        // one.
        QVERIFY(!form()->findChild<QComboBox*>("paperFormPortfolio")->isVisibleTo(form()));
        field(form(), "组合名称")->setText("  Growth ");
        confirm(form());
        // Only the fixed beginning is compared, eight characters and a space; what follows in the
        // status is left open.
        QTRY_COMPARE(page->findChild<QLabel*>("paperSyncStatus")->text().left(9), QStringLiteral("服务器已确认记录 "));
        const QJsonObject created = personal.state.value("portfolios").toArray().first().toObject();
        // The spaces typed around the name are not saved.
        QCOMPARE(created.value("name").toString(), QStringLiteral("Growth"));
        QCOMPARE(created.value("id").toString().size(), 36);
    }

    void cashDefaultsAndDryRun()
    {
        personal.state = ledgertest::run(ledgertest::emptyState(2), {ledgertest::create("p1", "HK book", "HKD")});
        bind();
        page->accountForm("cash");
        QDialog* dialog = form();
        QVERIFY(dialog);
        QCOMPARE(field(dialog, "现金币种")->text(), QStringLiteral("HKD"));
        // Two letters remain after trimming, which is no currency code. The form has to stay open
        // with the message so that the entry can be corrected.
        field(dialog, "现金币种")->setText(" us");
        dialog->findChild<QDoubleSpinBox*>("paperForm_金额")->setValue(25);
        confirm(dialog);
        QCOMPARE(footer(dialog), QStringLiteral("请核对资金类型、金额和币种。"));
        QVERIFY(dialog->isVisible());
        // Lower case is accepted, and the amount is booked under USD even though the portfolio's
        // own currency is HKD.
        field(dialog, "现金币种")->setText("usd");
        confirm(dialog);
        QTRY_VERIFY(!form());
        QTRY_COMPARE(CloudLedger::balances(savedPortfolio("p1")).cash.value("USD"), 25.0);
    }

    void fxCurrenciesFollowThePortfolio()
    {
        personal.state = ledgertest::run(ledgertest::emptyState(2),
                                         {ledgertest::create("p1", "US", "USD"), ledgertest::create("p2", "EU", "EUR")});
        // toArray() returns a copy, so the longer list has to be written back into the state. The
        // third portfolio is added by hand because it must lack a base currency.
        QJsonArray list = personal.state["portfolios"].toArray();
        list.append(QJsonObject{{"id", "p3"}, {"name", "Bare"}, {"mode", "quantity"}, {"holdings", QJsonArray()}});
        personal.state["portfolios"] = list;
        bind();
        page->accountForm("fx");
        QDialog* dialog = form();
        // The currency bought is HKD against a USD portfolio and USD against a EUR one, so the two
        // sides differ in both cases.
        QCOMPARE(field(dialog, "买入币种")->text(), QStringLiteral("HKD"));
        auto* chooser = dialog->findChild<QComboBox*>("paperFormPortfolio");
        chooser->setCurrentIndex(1);
        QCOMPARE(field(dialog, "卖出币种")->text(), QStringLiteral("EUR"));
        QCOMPARE(field(dialog, "买入币种")->text(), QStringLiteral("USD"));
        chooser->setCurrentIndex(2);  // no base currency: nothing changes
        QCOMPARE(field(dialog, "卖出币种")->text(), QStringLiteral("EUR"));
        dialog->reject();
    }

    void tradeFromTheQuotePage()
    {
        const QJsonObject listing = remoteInstrument(apple);
        // The same security under another name. The list must then hold one entry, not two, and
        // carry the name from the holding rather than the one from the quote page.
        QJsonObject held = listing;
        held["name"] = "Apple (held)";
        personal.state = ledgertest::run(ledgertest::emptyState(2), {ledgertest::create("p1"),
                                                                     ledgertest::cash("d", "deposit", 1000, "USD", 1),
                                                                     ledgertest::trade("t", "buy", 1, 100, 0, 2, held)});
        bind();
        page->record(apple, 180.5);
        QDialog* dialog = form();
        QVERIFY(dialog);
        auto* securities = dialog->findChild<QComboBox*>("paperFormSecurity");
        QCOMPARE(securities->count(), 1);
        QCOMPARE(securities->itemText(0), QStringLiteral("AAPL · USD"));
        QCOMPARE(securities->itemData(0).toJsonObject().value("name").toString(), QStringLiteral("Apple (held)"));
        QCOMPARE(dialog->findChild<QDoubleSpinBox*>("paperForm_每单位成交价")->value(), 180.5);

        auto* funding = dialog->findChild<QCheckBox*>();
        // Ticked first on purpose: switching to a sale has to clear the box as well as disable it,
        // or a hidden choice of funding would go along with the sale.
        funding->setChecked(true);
        const QList<QComboBox*> sides = dialog->findChildren<QComboBox*>();
        QComboBox* side = nullptr;
        for (QComboBox* box : sides) {
            // The combo boxes are told apart by their data, since only the one for the side has a
            // "sell" entry.
            if (box->findData("sell") >= 0)
                side = box;
        }
        side->setCurrentIndex(1);
        QVERIFY(!funding->isChecked());
        QVERIFY(!funding->isEnabled());
        QVERIFY(!field(dialog, "资金来源币种")->isEnabled());
        confirm(dialog);
        QTRY_VERIFY(!form());
        // The quantity is left as the form opens it, and that sale must use up the holding. A
        // holding dropped from the list would read as 0 too.
        QTRY_COMPARE(savedPortfolio("p1").value("holdings").toArray().first().toObject().value("quantity").toDouble(), 0.0);
    }

    void tradeWithoutTradableListingIsRefused()
    {
        bind();
        // A future is on show and no stock or ETF is held, so the security list stays empty and
        // Save has nothing to trade.
        page->setInstrument(Instrument{"GC=F", "Gold", "fut", "USD", "COMEX"}, 2000);
        page->accountForm("trade");
        QDialog* dialog = form();
        QCOMPARE(dialog->findChild<QComboBox*>("paperFormSecurity")->count(), 0);
        confirm(dialog);
        QCOMPARE(footer(dialog), QStringLiteral("无法核实此股票或 ETF 的交易身份和币种。"));
        dialog->reject();
    }

    void observationFlowIsNullUnlessTicked()
    {
        bind();
        page->accountForm("observe");
        QDialog* dialog = form();
        dialog->findChild<QDoubleSpinBox*>("paperForm_净资产价值")->setValue(1000);
        auto* flow = dialog->findChild<QDoubleSpinBox*>("paperForm_净流入（可为负）");
        // The flow box opens only with its tick box, so an unknown flow is not mistaken for a flow
        // of 0.
        QVERIFY(!flow->isEnabled());
        dialog->findChild<QCheckBox*>()->setChecked(true);
        // Money taken out is a negative flow, so the box has to accept values below 0 and the sign
        // has to survive the save.
        flow->setValue(-250.5);
        confirm(dialog);
        QTRY_VERIFY(!savedPortfolio("p1").value("account").toObject().value("observations").toArray().isEmpty());
        const QJsonObject observation =
            savedPortfolio("p1").value("account").toObject().value("observations").toArray().first().toObject();
        QCOMPARE(observation.value("externalFlow").toDouble(), -250.5);
        // The date was not touched, so this checks that the form starts with today.
        QCOMPARE(observation.value("date").toString(), QDate::currentDate().toString(Qt::ISODate));
    }

    void bindingChangeWhileOpenWritesNothing()
    {
        bind();
        page->accountForm("cash");
        QDialog* dialog = form();
        dialog->findChild<QDoubleSpinBox*>("paperForm_金额")->setValue(5);
        // The form was opened for the first account. Once the page belongs to another, Save must
        // close the form without writing the entry to either.
        page->bindAccount(service.api.get(), QStringLiteral("acct-b"));
        confirm(dialog);
        QTRY_VERIFY(!form());
        // A count of 0 is true at once, so a stray request is given some time to arrive before
        // counting.
        QTest::qWait(50);
        QCOMPARE(service.own->count("POST", personalPath), 0);
    }

    void settingsOfAnOpenedAccount()
    {
        bind();
        page->accountForm("settings");
        QDialog* dialog = form("paperSettingsDialog");
        QVERIFY(dialog);
        QCOMPARE(dialog->size(), QSize(400, 220));
        // This portfolio's holdings follow from its ledger and are not edited here; the portfolios
        // made by create() alone, in the tests below, do get the table.
        QVERIFY(!dialog->findChild<QTableWidget*>("paperSettingsHoldings"));
        confirm(dialog);  // nothing changed: closes, writes nothing
        QTRY_VERIFY(!form("paperSettingsDialog"));
        QTest::qWait(50);
        // Not even a read of the document is expected when nothing has changed.
        QCOMPARE(service.own->count("GET", personalPath), 0);

        page->accountForm("settings");
        dialog = form("paperSettingsDialog");
        dialog->findChild<QLineEdit*>("paperSettingsName")->setText("<b>");
        confirm(dialog);
        QCOMPARE(footer(dialog), QStringLiteral("请输入有效的名称、币种和组合模式。"));
        dialog->findChild<QLineEdit*>("paperSettingsName")->setText("Renamed");
        confirm(dialog);
        QTRY_COMPARE(savedPortfolio("p1").value("name").toString(), QStringLiteral("Renamed"));
    }

    void settingsHoldingsTable()
    {
        const QJsonObject listing = remoteInstrument(apple);
        personal.state = ledgertest::run(ledgertest::emptyState(2), {ledgertest::create("p1")});
        QJsonArray list = personal.state["portfolios"].toArray();
        QJsonObject p = list.first().toObject();
        // Null stands for a figure that was not given, which is different from 0; both empty
        // figures are used again below.
        p["holdings"] = QJsonArray{QJsonObject{{"instrument", listing}, {"quantity", 0.1}, {"cost", QJsonValue::Null},
                                               {"weight", QJsonValue::Null}}};
        list[0] = p;
        personal.state["portfolios"] = list;
        bind();
        page->accountForm("settings");
        QDialog* dialog = form("paperSettingsDialog");
        auto* table = dialog->findChild<QTableWidget*>("paperSettingsHoldings");
        QCOMPARE(table->rowCount(), 1);
        // Column 1 holds the quantity, column 2 the weight and column 3 the cost; the tests below
        // rely on this order.
        QCOMPARE(table->item(0, 1)->text(), QStringLiteral("0.1"));

        // Typed text over the chosen entry is not a choice.
        auto* security = dialog->findChild<QComboBox*>("paperHoldingSecurity");
        security->setCurrentIndex(1);
        // setEditText() leaves the current index alone, so currentData() still returns the chosen
        // security. The form has to notice that the text no longer matches it.
        security->setEditText("something else");
        dialog->findChild<QPushButton*>("paperSettingsAdd")->click();
        QCOMPARE(footer(dialog), QStringLiteral("请先搜索并选择证券。"));

        // A comma is neither a decimal mark nor a group separator here.
        for (const char* typed : {"1,5", "1,500"}) {
            table->item(0, 3)->setText(QString::fromLatin1(typed));
            confirm(dialog);
            QCOMPARE(footer(dialog), QStringLiteral("请输入数字或留空。"));
        }
        table->item(0, 3)->setText("2.5");
        // An emptied cell is saved as null, not as 0.
        table->item(0, 2)->setText("");
        confirm(dialog);
        QTRY_COMPARE(savedPortfolio("p1").value("holdings").toArray().first().toObject().value("cost").toDouble(), 2.5);
        const QJsonObject saved = savedPortfolio("p1").value("holdings").toArray().first().toObject();
        // The quantity was shown as text and read back although nobody edited it, so it must come
        // out the same.
        QCOMPARE(saved.value("quantity").toDouble(), 0.1);
        QVERIFY(saved.value("weight").isNull());
    }

    // Figures read from the document show as written, with no residue of their binary form,
    // and read back unchanged: saving them untouched writes nothing.
    void settingsFiguresShowAsWritten_data()
    {
        QTest::addColumn<QByteArray>("figure");
        QTest::addColumn<QString>("shown");
        QTest::newRow("cost") << QByteArray("150.21") << QStringLiteral("150.21");
        QTest::newRow("tenth") << QByteArray("0.1") << QStringLiteral("0.1");
        QTest::newRow("half cent") << QByteArray("2.675") << QStringLiteral("2.675");
        QTest::newRow("third") << QByteArray("0.3333333333333333") << QStringLiteral("0.3333333333333333");
        // Written out in full: an exponent in the document does not appear in the cell.
        QTest::newRow("tiny") << QByteArray("1e-7") << QStringLiteral("0.0000001");
        QTest::newRow("large") << QByteArray("123456789.123") << QStringLiteral("123456789.123");
        QTest::newRow("whole") << QByteArray("1500") << QStringLiteral("1500");
    }
    void settingsFiguresShowAsWritten()
    {
        QFETCH(QByteArray, figure);
        QFETCH(QString, shown);
        // The figure is pasted into JSON text and parsed, so it takes the same path as one from
        // the service. For "0.1" the text is {"quantity": 0.1, "weight": 33.33, "cost": 0.1}.
        const QByteArray text = R"({"quantity": )" + figure + R"(, "weight": 33.33, "cost": )" + figure + "}";
        const QJsonObject holding = ledgertest::json(text.constData());
        personal.state = ledgertest::run(ledgertest::emptyState(2), {ledgertest::create("p1")});
        QJsonArray list = personal.state["portfolios"].toArray();
        QJsonObject p = list.first().toObject();
        QJsonObject held = holding;
        held["instrument"] = remoteInstrument(apple);
        p["holdings"] = QJsonArray{held};
        list[0] = p;
        personal.state["portfolios"] = list;
        bind();
        page->accountForm("settings");
        QDialog* dialog = form("paperSettingsDialog");
        auto* table = dialog->findChild<QTableWidget*>("paperSettingsHoldings");
        QCOMPARE(table->item(0, 1)->text(), shown);
        QCOMPARE(table->item(0, 2)->text(), QStringLiteral("33.33"));
        QCOMPARE(table->item(0, 3)->text(), shown);
        confirm(dialog);
        QTRY_VERIFY(!form("paperSettingsDialog"));
        QTest::qWait(50);
        // Had the text of a cell read back as a slightly different number, Save would see a change
        // and start a request.
        QCOMPARE(service.own->count("GET", personalPath), 0);
    }

    // Tab walks the holdings' cells and leaves the table after the last one, on to the
    // dialog's buttons; Shift+Tab leaves it before the first; Ctrl+Tab from any cell. A cell
    // being edited keeps what was typed in it.
    void tabLeavesTheHoldingsTable()
    {
        personal.state = ledgertest::run(ledgertest::emptyState(2), {ledgertest::create("p1")});
        QJsonArray list = personal.state["portfolios"].toArray();
        QJsonObject p = list.first().toObject();
        p["holdings"] = QJsonArray{QJsonObject{{"instrument", ledgertest::listing("AAPL")}, {"quantity", 2}},
                                   QJsonObject{{"instrument", ledgertest::listing("MSFT")}, {"quantity", 3}}};
        list[0] = p;
        personal.state["portfolios"] = list;
        bind();
        // Key presses follow the keyboard focus, so the page has to be shown and active before the
        // dialog opens.
        QVERIFY(showActive(page.get()));
        page->accountForm("settings");
        QDialog* dialog = form("paperSettingsDialog");
        QVERIFY(dialog && keyboardIn(dialog));
        auto* table = dialog->findChild<QTableWidget*>("paperSettingsHoldings");
        auto* save = dialog->findChild<QDialogButtonBox*>()->button(QDialogButtonBox::Save);
        // While a cell is edited the focus is in an editor inside the table, so the table's
        // children count as well.
        const auto inTable = [table] { return keyboard() == table || table->isAncestorOf(keyboard()); };

        // Tab from the dialog's earlier fields reaches the table.
        for (int i = 0; i < 12 && !inTable(); ++i)
            QTest::keyClick(keyboard(), Qt::Key_Tab);
        // The loop above stops after 12 presses, so a table that Tab cannot reach fails here
        // instead of hanging the test.
        QVERIFY(inTable());
        table->setCurrentCell(0, 3);
        QTest::keyClick(keyboard(), Qt::Key_Tab);
        // From the last column of row 0, Tab goes on to row 1, not out of the table.
        QCOMPARE(table->currentRow(), 1);
        QVERIFY(inTable());

        // Typed into the last cell, then Tab: kept, and on to the buttons, never back.
        table->setCurrentCell(1, 3);
        QTest::keyClicks(keyboard(), "9");
        // Typing opened an editor in the cell; without this check the next step would not show
        // that Tab keeps unfinished text.
        QVERIFY(keyboard() != table);
        QTest::keyClick(keyboard(), Qt::Key_Tab);
        QVERIFY(!inTable());
        QCOMPARE(table->item(1, 3)->text(), QStringLiteral("9"));
        // Other buttons may come before Save, so a few stops are allowed, but none of them may be
        // back in the table.
        for (int i = 0; i < 4 && keyboard() != save; ++i) {
            QVERIFY(!inTable());
            QTest::keyClick(keyboard(), Qt::Key_Tab);
        }
        QCOMPARE(keyboard(), save);

        // Shift+Tab before the first cell, back to the button before the table.
        table->setFocus(Qt::TabFocusReason);
        table->setCurrentCell(0, 0);
        // Qt reports Shift+Tab as a key of its own, Key_Backtab, with Shift still held.
        QTest::keyClick(keyboard(), Qt::Key_Backtab, Qt::ShiftModifier);
        QCOMPARE(keyboard(), dialog->findChild<QPushButton*>("paperSettingsRemove"));

        // Ctrl+Tab and Ctrl+Shift+Tab from a cell in the middle.
        table->setFocus(Qt::TabFocusReason);
        table->setCurrentCell(0, 2);
        QTest::keyClick(keyboard(), Qt::Key_Tab, Qt::ControlModifier);
        QVERIFY(!inTable());
        table->setFocus(Qt::TabFocusReason);
        table->setCurrentCell(1, 1);
        QTest::keyClick(keyboard(), Qt::Key_Backtab, Qt::ControlModifier | Qt::ShiftModifier);
        QCOMPARE(keyboard(), dialog->findChild<QPushButton*>("paperSettingsRemove"));
        dialog->reject();
    }

    void settingsSearchFindsListings()
    {
        // Two securities come back. The stock, not the fund listed first, has to end up as the
        // current entry.
        service.own->on("GET", "/api/terminal/search",
                        LoopbackServer::Reply::json(200, R"({"data": [
                            {"ts_code": "fund1", "name": "A fund", "asset": "fund", "currency": "HKD", "workspace": "etf"},
                            {"ts_code": "00005.HK", "display_name": "HSBC", "asset": "hk-stock", "currency": "HKD"}]})"));
        personal.state = ledgertest::run(ledgertest::emptyState(2), {ledgertest::create("p1")});
        bind();
        page->accountForm("settings");
        QDialog* dialog = form("paperSettingsDialog");
        auto* security = dialog->findChild<QComboBox*>("paperHoldingSecurity");
        security->setEditText("hsbc");
        dialog->findChild<QPushButton*>("paperSettingsSearch")->click();
        // The button is disabled while the search runs, so its return marks the end. It has to be
        // disabled within the click, or this wait would be over before the reply.
        QTRY_VERIFY(dialog->findChild<QPushButton*>("paperSettingsSearch")->isEnabled());
        const QJsonObject chosen = security->currentData().toJsonObject();
        QCOMPARE(chosen.value("symbol").toString(), QStringLiteral("00005.HK"));
        QCOMPARE(service.own->requests().last().query.queryItemValue("q"), QStringLiteral("hsbc"));
        dialog->findChild<QPushButton*>("paperSettingsAdd")->click();
        // The portfolio starts without holdings, so the one row is the security just added.
        QCOMPARE(dialog->findChild<QTableWidget*>("paperSettingsHoldings")->rowCount(), 1);
        dialog->reject();
    }

    // The settings open with the keyboard in the portfolio's name. Return in the security box
    // searches, as in any search box, and leaves the settings open and unsaved.
    void returnInTheSecurityBoxSearches()
    {
        service.own->on("GET", "/api/terminal/search",
                        LoopbackServer::Reply::json(200, R"({"data": [
                            {"ts_code": "00005.HK", "display_name": "HSBC", "asset": "hk-stock", "currency": "HKD"}]})"));
        personal.state = ledgertest::run(ledgertest::emptyState(2), {ledgertest::create("p1")});
        bind();
        QVERIFY(showActive(page.get()));
        page->accountForm("settings");
        QDialog* dialog = form("paperSettingsDialog");
        QVERIFY(dialog);
        QVERIFY(keyboardIn(dialog));
        QCOMPARE(keyboard(), dialog->findChild<QLineEdit*>("paperSettingsName"));
        auto* security = dialog->findChild<QComboBox*>("paperHoldingSecurity");
        security->setFocus(Qt::TabFocusReason);
        // Cleared first, so that the query is exactly what is typed.
        security->setEditText(QString());
        QTest::keyClicks(keyboard(), QStringLiteral("zqx"));
        QTest::keyClick(keyboard(), Qt::Key_Return);
        // One press of Return must send one search, even if both the box and its line edit react
        // to it.
        QTRY_COMPARE(service.own->count("GET", "/api/terminal/search"), 1);
        QCOMPARE(service.own->requests().last().query.queryItemValue("q"), QStringLiteral("zqx"));
        QTRY_COMPARE(security->currentData().toJsonObject().value("symbol").toString(), QStringLiteral("00005.HK"));
        // In a QDialog, Return normally presses the default button. Here the box has to keep the
        // key to itself, or the settings would be saved and closed.
        QVERIFY(dialog->isVisible());
        QCOMPARE(service.own->count("POST", personalPath), 0);
        dialog->reject();
    }

    void deleteAsksFirst()
    {
        bind();
        page->accountForm("settings");
        QDialog* dialog = form("paperSettingsDialog");
        dialog->findChild<QPushButton*>("paperSettingsDelete")->click();
        auto* question = dialog->findChild<QMessageBox*>("paperDeleteQuestion");
        QVERIFY(question);
        QCOMPARE(question->text(), QStringLiteral("删除「Core」和其中的持仓及资金记录？"));
        question->button(QMessageBox::Cancel)->click();
        // The first question has to be gone before Delete is pressed again, so that the Yes below
        // goes to the new one.
        QTRY_VERIFY(!dialog->findChild<QMessageBox*>("paperDeleteQuestion"));
        QVERIFY(dialog->isVisible());
        dialog->findChild<QPushButton*>("paperSettingsDelete")->click();
        dialog->findChild<QMessageBox*>("paperDeleteQuestion")->button(QMessageBox::Yes)->click();
        // The deleted portfolio was the only one, so the service's list ends up empty.
        QTRY_VERIFY(personal.state.value("portfolios").toArray().isEmpty());
    }
};

TOVRA_TEST(AccountFormsTest)
#include "account_forms_test.moc"
