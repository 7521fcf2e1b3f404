/*
 * Drives the portfolio page's forms with the keyboard against a loopback service whose replies can
 * be made to fail, be cut off or be held back, then checks the form, the page's receipt and the
 * state kept on the service's side. A test binds a fresh page, opens a form, types, arms a failure
 * and presses Return. It then waits until the client is idle before comparing, because answers
 * arrive through the event loop. The arming comes after the form is open, so that the press meets
 * the failure and no earlier request does.
 */
#include "support/test_registry.h"

#include "personal_service.h"
#include "portfolio/cloud_ledger.h"
#include "portfolio/portfolio.h"
#include "portfolio_fixtures.h"
#include "support/keyboard_focus.h"
#include "support/service_fixture.h"

#include <QAbstractSpinBox>
#include <QComboBox>
#include <QDialog>
#include <QDateEdit>
#include <QDialogButtonBox>
#include <QDoubleSpinBox>
#include <QLabel>
#include <QLineEdit>
#include <QPointer>
#include <QPushButton>
#include <QSettings>
#include <QTest>

#include <functional>

namespace {

using Reply = LoopbackServer::Reply;

// How the first press's write fails.
enum class Failure { Service500, Conflict409, SaveCutOff, ReadCutOff, ChangedElsewhere };

// An unknown id gives an empty object, so the lookups chained onto the result end in empty values
// and a failed comparison rather than a crash.
QJsonObject portfolioOf(const QJsonObject& state, const QString& id)
{
    const QJsonArray list = state.value("portfolios").toArray();
    for (const QJsonValue& value : list) {
        if (value.toObject().value("id").toString() == id)
            return value.toObject();
    }
    return {};
}

// Counts the records under one key of p1's account. A missing portfolio, account or key counts as
// 0.
qsizetype entries(const QJsonObject& state, const char* key)
{
    return portfolioOf(state, "p1").value("account").toObject().value(QLatin1String(key)).toArray().size();
}

// What the form's fields hold, in their order.
QStringList fieldTexts(const QDialog* dialog)
{
    QStringList texts;
    for (const QWidget* widget : dialog->findChildren<QWidget*>()) {
        // Number and date fields hold a line edit of their own. It is skipped here because the
        // branches below already list the value of the field around it.
        if (const auto* line = qobject_cast<const QLineEdit*>(widget); line && !qobject_cast<QAbstractSpinBox*>(line->parentWidget()))
            texts << line->text();
        else if (const auto* number = qobject_cast<const QDoubleSpinBox*>(widget))
            texts << QString::number(number->value());
        else if (const auto* date = qobject_cast<const QDateEdit*>(widget))
            texts << date->date().toString(Qt::ISODate);
        else if (const auto* combo = qobject_cast<const QComboBox*>(widget))
            texts << combo->currentText();
    }
    return texts;
}

// The account forms and the settings name their status line differently, so either name is
// accepted. Gives null when the dialog has neither, and the tests use the result without checking
// it.
QLabel* statusLine(const QDialog* dialog)
{
    for (QLabel* label : dialog->findChildren<QLabel*>()) {
        if (label->objectName() == QLatin1String("paperFormFooter") || label->objectName() == QLatin1String("paperSettingsStatus"))
            return label;
    }
    return nullptr;
}

}  // namespace

// The account forms and the portfolio settings keep what was typed until the service took it:
// a failed write leaves the form open with its typing and says why, and the next press sends
// it once more; while the write is on its way the form can neither be changed nor closed.
class FormWritesTest : public QObject {
    Q_OBJECT

    ServiceFixture service;
    // The service's side of the account. Tests change its state and revision directly to play
    // another device, and read it to see what was really written.
    PersonalService personal;
    // Rebuilt by bind() and dropped in cleanup(). The forms are its children, so they go with it.
    std::unique_ptr<Portfolio> page;

    // Has to run after init() and after any change a test makes to the starting state, since the
    // page is handed that state here.
    void bind()
    {
        page = std::make_unique<Portfolio>();
        page->bindAccount(service.api.get(), accountA);
        personal.receiptKey = page->receiptKey();
        page->setRemote(personal.state.value("portfolios").toArray(), true);
        auto* picker = page->findChild<QComboBox*>("paperAccountPicker");
        picker->setCurrentIndex(picker->findData("p1"));
        // Reads the state when called, not when set, so a refresh after a save or after a change
        // made elsewhere hands the page the current portfolios.
        page->refreshPersonal = [this] { page->setRemote(personal.state.value("portfolios").toArray(), true); };
        page->setInstrument(apple, 180);
    }

    // Counts as open only when the dialog exists and holds the keyboard focus, since the tests
    // type to whatever has the focus. Null otherwise, which callers check at once.
    QDialog* openForm(const QString& type)
    {
        page->accountForm(type);
        const char* name = type == QLatin1String("settings") ? "paperSettingsDialog" : "paperAccountForm";
        auto* dialog = page->findChild<QDialog*>(QLatin1String(name));
        return dialog && keyboardIn(dialog) ? dialog : nullptr;
    }

    static QPushButton* action(QDialog* dialog)
    {
        return dialog->findChild<QDialogButtonBox*>()->button(QDialogButtonBox::Save);
    }

    // Types into each form from where it opens with the keyboard.
    static void type(const QString& form)
    {
        // The only form here filled in two fields. The focus is left in the second, so that is the
        // field the tests later take as the one typed in.
        if (form == QLatin1String("fx")) {
            QTest::keyClicks(keyboard(), "100");
            QTest::keyClick(keyboard(), Qt::Key_Tab);
            QTest::keyClicks(keyboard(), "7.8");
        } else if (form == QLatin1String("create")) {
            QTest::keyClicks(keyboard(), "Growth");
        } else if (form == QLatin1String("settings")) {
            // Gives exactly this name only if the old one is selected when the typing starts, as
            // the typing then replaces it.
            QTest::keyClicks(keyboard(), "Renamed");
        } else {
            QTest::keyClicks(keyboard(), form == QLatin1String("observe") ? "1000" : form == QLatin1String("trade") ? "2" : "25");
        }
    }

    // Arms one failure for the next press. Queued replies stand in for the service's usual answer
    // once, which is why the press after that can succeed. Call it right before the press, or an
    // earlier request could use the reply up.
    void provoke(Failure failure)
    {
        Reply dropped;
        dropped.drop = true;
        switch (failure) {
        case Failure::Service500:
            service.own->queue("POST", personalPath, Reply::json(500, R"({"ok":false,"error":"storage down"})"));
            break;
        case Failure::Conflict409:
            service.own->queue("POST", personalPath, Reply::json(409, R"({"ok":false,"error":"revision conflict"})"));
            break;
        case Failure::SaveCutOff:
            service.own->queue("POST", personalPath, dropped);
            break;
        case Failure::ReadCutOff:
            service.own->queue("GET", personalPath, dropped);
            break;
        case Failure::ChangedElsewhere: {
            // JSON values are copies, so the changed portfolio is put back into the list and the
            // list back into the state. The revision goes up as it would for a save, and the page
            // is not told: it can only find out by reading.
            QJsonArray list = personal.state["portfolios"].toArray();
            QJsonObject changed = list.first().toObject();
            changed["name"] = "Changed elsewhere";
            list[0] = changed;
            personal.state["portfolios"] = list;
            ++personal.revision;
            break;
        }
        }
    }

    // The one write the form stands for is in the account, once.
    bool writtenOnce(const QString& form) const
    {
        const QJsonObject& state = personal.state;
        // The account starts with 1000 and the form adds 25, so one write gives 1025 and a
        // repeated one would give 1050.
        if (form == QLatin1String("cash"))
            return CloudLedger::balances(portfolioOf(state, "p1")).cash.value("USD") == 1025.0;
        if (form == QLatin1String("fx"))
            return entries(state, "conversions") == 1;
        if (form == QLatin1String("trade"))
            return entries(state, "trades") == 1;
        if (form == QLatin1String("observe"))
            return entries(state, "observations") == 1;
        // The portfolio that was there from the start plus the new one. A repeated write would
        // make it 3.
        if (form == QLatin1String("create"))
            return state.value("portfolios").toArray().size() == 2;
        return portfolioOf(state, "p1").value("name").toString() == QLatin1String("Renamed");
    }

private slots:
    void init() { QVERIFY(startPersonal(service, personal)); }
    // Runs after each data row, failed ones included. The page goes while the service and the
    // state its refresh reads are still alive.
    void cleanup() { page.reset(); }

    void failedWriteKeepsTheForm_data()
    {
        QTest::addColumn<QString>("form");
        QTest::addColumn<int>("failure");
        QTest::addColumn<QString>("said");
        // True where the service may or may not have stored the write, as after a 500 or a cut
        // connection. A conflict, a failed read or a change found beforehand leaves no such doubt.
        QTest::addColumn<bool>("unsettled");
        // The message goes on with a record number that differs from run to run, so the test
        // compares only the beginning.
        const QString unconfirmed = QStringLiteral("写入结果未确认。请刷新并核对流水，记录编号 ");
        const QString unread = QStringLiteral("无法读取账户账本");
        const QList<std::tuple<const char*, Failure, QString, bool>> failures{
            {"service 500", Failure::Service500, unconfirmed, true},
            {"revision conflict 409", Failure::Conflict409, QStringLiteral("版本冲突。请核对最新账本后再操作。"), false},
            {"save cut off", Failure::SaveCutOff, unconfirmed, true},
            {"read cut off", Failure::ReadCutOff, unread, false},
            {"changed elsewhere", Failure::ChangedElsewhere, QStringLiteral("组合已在其他设备更新，请核对最新持仓后重新提交。"), false}};
        // Six forms with five failures each, less the one skipped pair, make 29 rows.
        for (const char* form : {"cash", "fx", "trade", "observe", "create", "settings"}) {
            for (const auto& [name, failure, said, unsettled] : failures) {
                // A new portfolio is never compared with another device's copy.
                if (failure == Failure::ChangedElsewhere && QLatin1String(form) == QLatin1String("create"))
                    continue;
                QTest::addRow("%s, %s", form, name) << QString::fromLatin1(form) << int(failure) << said << unsettled;
            }
        }
    }
    void failedWriteKeepsTheForm()
    {
        QFETCH(QString, form);
        QFETCH(int, failure);
        QFETCH(QString, said);
        QFETCH(bool, unsettled);
        bind();
        QVERIFY(showActive(page.get()));
        // Turns null when the form is deleted, so the waits below can notice a form that closed by
        // mistake instead of reading freed memory.
        const QPointer<QDialog> dialog = openForm(form);
        QVERIFY(dialog);
        const QString name = dialog->objectName();
        type(form);
        // Taken after typing, because for fx the focus has moved on to the second field by then.
        QWidget* typedIn = keyboard();
        const QStringList typed = fieldTexts(dialog);
        provoke(Failure(failure));

        QTest::keyClick(keyboard(), Qt::Key_Return);
        // Also ends when the form is gone, so that the check of the dialog below reports it.
        QTRY_VERIFY(!dialog || !statusLine(dialog)->text().startsWith(QStringLiteral("正在写入")));
        QTRY_VERIFY(clientIdle(*service.api));
        QVERIFY(dialog && dialog->isVisible());
        QVERIFY2(statusLine(dialog)->text().startsWith(said), qPrintable(statusLine(dialog)->text()));
        // Shown whole, however many lines it takes.
        QLabel* told = statusLine(dialog);
        // Retried because the layout grows the label only after its new text is set.
        QTRY_VERIFY(told->height() >= told->heightForWidth(told->width()));
        QCOMPARE(fieldTexts(dialog), typed);
        if (unsettled) {
            // Sent again only as it was: the receipt of that write stays with the page.
            QVERIFY(!typedIn->isEnabled());
            QCOMPARE(keyboard(), action(dialog));
            QVERIFY(!page->pendingReceipt().isEmpty());
        } else {
            // Back in the field, selected as after Tab into it.
            QVERIFY(typedIn->isEnabled());
            QCOMPARE(keyboard(), typedIn);
            // A number field takes the focus itself while its text sits in an inner line edit, so
            // the selection is read from there.
            auto* text = qobject_cast<QLineEdit*>(typedIn) ? qobject_cast<QLineEdit*>(typedIn) : typedIn->findChild<QLineEdit*>();
            QCOMPARE(text->selectedText(), text->text());
        }

        // Counted here rather than assumed, since some failures stop the first press before
        // anything is posted. Whatever the first press sent, the second must add exactly one.
        const int saves = service.own->count("POST", personalPath);
        // The same key serves both cases: the focus is on Save after an unknown outcome, and in
        // the field otherwise.
        QTest::keyClick(keyboard(), Qt::Key_Return);
        QTRY_VERIFY(!page->findChild<QDialog*>(name));
        QTRY_VERIFY(clientIdle(*service.api));
        QCOMPARE(service.own->count("POST", personalPath), saves + 1);
        QVERIFY(writtenOnce(form));
        QVERIFY(page->pendingReceipt().isEmpty());
        // The receipt is also kept in the settings, so a finished write has to clear it there as
        // well as in the page.
        QVERIFY(!QSettings().contains(page->receiptKey()));
    }

    // A write of unknown outcome whose portfolio then changes on another device can neither
    // land nor go again: the next press says so and what the user can do, nothing more is
    // sent, and the form only closes, leaving the receipt to the page's check.
    void unconfirmedWriteOvertakenElsewhereOnlyCloses_data()
    {
        QTest::addColumn<QString>("form");
        QTest::addColumn<int>("failure");
        // Five forms with the two failures of unknown outcome. Creating a portfolio is left out
        // because it is not compared with another device's copy.
        for (const char* form : {"cash", "fx", "trade", "observe", "settings"}) {
            QTest::addRow("%s, service 500", form) << QString::fromLatin1(form) << int(Failure::Service500);
            QTest::addRow("%s, save cut off", form) << QString::fromLatin1(form) << int(Failure::SaveCutOff);
        }
    }
    void unconfirmedWriteOvertakenElsewhereOnlyCloses()
    {
        QFETCH(QString, form);
        QFETCH(int, failure);
        bind();
        QVERIFY(showActive(page.get()));
        const QPointer<QDialog> dialog = openForm(form);
        QVERIFY(dialog);
        type(form);
        QWidget* typedIn = keyboard();
        const QStringList typed = fieldTexts(dialog);
        provoke(Failure(failure));
        QTest::keyClick(keyboard(), Qt::Key_Return);
        QTRY_VERIFY(!page->pendingReceipt().isEmpty() && !page->isBusy());
        QTRY_VERIFY(clientIdle(*service.api));
        QCOMPARE(keyboard(), action(dialog));

        // Comes only after the first press has settled, so the second press is the one that meets
        // the changed portfolio.
        provoke(Failure::ChangedElsewhere);
        const int saves = service.own->count("POST", personalPath);
        QTest::keyClick(keyboard(), Qt::Key_Return);
        QTRY_VERIFY(!page->isBusy() && !statusLine(dialog)->text().startsWith(QStringLiteral("正在写入")));
        QTRY_VERIFY(clientIdle(*service.api));
        QCOMPARE(statusLine(dialog)->text(),
                 QStringLiteral("组合已在其他设备更新，未确认的记录不能再次提交。请关闭此窗口，点击“核对未确认记录”后重新填写。"));
        QVERIFY(!action(dialog)->isEnabled());
        QVERIFY(!typedIn->isEnabled());
        QPushButton* cancel = dialog->findChild<QDialogButtonBox*>()->button(QDialogButtonBox::Cancel);
        QVERIFY(cancel->isEnabled());
        QCOMPARE(keyboard(), cancel);
        QCOMPARE(fieldTexts(dialog), typed);
        // The second press ends at the comparison with the service's copy, before any save is
        // posted.
        QCOMPARE(service.own->count("POST", personalPath), saves);

        QTest::keyClick(keyboard(), Qt::Key_Escape);
        QTRY_VERIFY(!dialog);
        QVERIFY(!page->pendingReceipt().isEmpty());
        // Asks whether the button would show within the page, whatever the state of the window
        // itself.
        QVERIFY(page->findChild<QPushButton*>("paperVerifyReceipt")->isVisibleTo(page.get()));
        // The same advice as in the form, without the request to close the window, which has just
        // happened.
        QCOMPARE(page->findChild<QLabel*>("paperSyncStatus")->text(),
                 QStringLiteral("组合已在其他设备更新，未确认的记录不能再次提交。请点击“核对未确认记录”后重新填写。"));
        QCOMPARE(service.own->count("POST", personalPath), saves);
    }

    // While the write is on its way nothing in the form changes and neither Escape nor the
    // window's close button drops it; once its outcome is known to be unknown, Escape closes
    // the form and the page keeps the receipt for its check.
    void formWaitsForTheWrite()
    {
        // The service keeps its answer to the save back until releaseAll(), which gives the test
        // time to look at the waiting form.
        personal.save = PersonalService::Save::Hold;
        bind();
        QVERIFY(showActive(page.get()));
        const QPointer<QDialog> dialog = openForm("cash");
        QVERIFY(dialog);
        QWidget* amount = keyboard();
        type("cash");
        QCOMPARE(keyboard(), amount);
        QTest::keyClick(keyboard(), Qt::Key_Return);
        QTRY_COMPARE(service.own->heldCount(), 1);
        QVERIFY(dialog);
        QCOMPARE(statusLine(dialog)->text(), QStringLiteral("正在写入账户账本…"));
        QVERIFY(!amount->isEnabled());
        QVERIFY(!action(dialog)->isEnabled());
        // Sent to the dialog itself, as the field and the Save button that could have had the
        // focus are both disabled.
        QTest::keyClick(dialog, Qt::Key_Escape);
        // close() gives false when the dialog refuses the close event.
        QVERIFY(!dialog->close());
        QVERIFY(dialog->isVisible());

        service.own->releaseAll();
        // Save comes back because a write of unknown outcome may be sent again as it was. Here the
        // form is closed instead, and the last check shows that closing posts nothing.
        QTRY_VERIFY(action(dialog)->isEnabled());
        QTest::keyClick(keyboard(), Qt::Key_Escape);
        QTRY_VERIFY(!page->findChild<QDialog*>("paperAccountForm"));
        QVERIFY(page->findChild<QPushButton*>("paperVerifyReceipt")->isVisibleTo(page.get()));
        QCOMPARE(service.own->count("POST", personalPath), 1);
    }

    // 搜索证券 answers while the save of the settings is on its way, and the save is refused:
    // the search button, enabled again by its answer, stays so once the form is back.
    void searchAnsweredDuringTheSaveStaysUsable()
    {
        const QString searchPath = QStringLiteral("/api/terminal/search");
        LoopbackServer::Reply found = Reply::json(200, R"({"data": [
            {"ts_code": "00005.HK", "display_name": "HSBC", "asset": "hk-stock", "currency": "HKD"}]})");
        found.hold = true;
        service.own->on("GET", searchPath, found);
        Reply refused = Reply::json(409, R"({"ok":false,"error":"revision conflict"})");
        refused.hold = true;
        service.own->queue("POST", personalPath, refused);
        // Set before bind(), which passes this state to the page.
        personal.state = ledgertest::run(ledgertest::emptyState(2), {ledgertest::create("p1")});
        bind();
        QVERIFY(showActive(page.get()));
        const QPointer<QDialog> dialog = openForm("settings");
        QVERIFY(dialog);
        auto* search = dialog->findChild<QPushButton*>("paperSettingsSearch");
        auto* security = dialog->findChild<QComboBox*>("paperHoldingSecurity");
        security->setEditText("hsbc");
        search->click();
        QTRY_COMPARE(service.own->heldCount(), 1);
        QVERIFY(!search->isEnabled());

        auto* name = dialog->findChild<QLineEdit*>("paperSettingsName");
        // The search took place elsewhere in the form, so the name has to be focused and selected
        // again for the typing to replace it.
        name->setFocus();
        name->selectAll();
        type("settings");
        QTest::keyClick(keyboard(), Qt::Key_Return);
        QTRY_COMPARE(service.own->heldCount(), 2);
        // Held replies are numbered in order of arrival: 0 is the search and 1 the save, so only
        // the search is answered here.
        service.own->release(0);
        QTRY_COMPARE(security->currentData().toJsonObject().value("symbol").toString(), QStringLiteral("00005.HK"));
        // The search's answer may not enable its button while the save keeps the whole form
        // locked. The button's turn comes when the save is refused.
        QVERIFY(!search->isEnabled());
        QVERIFY(!name->isEnabled());
        // The save is still out, and its line still says so.
        QCOMPARE(statusLine(dialog)->text(), QStringLiteral("正在写入账户账本…"));

        service.own->releaseAll();
        QTRY_VERIFY(name->isEnabled());
        QVERIFY(dialog);
        QCOMPARE(statusLine(dialog)->text(), QStringLiteral("版本冲突。请核对最新账本后再操作。"));
        QVERIFY(search->isEnabled());
        QCOMPARE(keyboard(), name);
        QCOMPARE(name->text(), QStringLiteral("Renamed"));
        QCOMPARE(service.own->count("POST", personalPath), 1);
    }

    // A form whose write is on its way when the page is bound to another account closes: its
    // answer belongs to the account it was written for and changes nothing here.
    void answerAfterAnotherBindingChangesNothing()
    {
        personal.save = PersonalService::Save::Hold;
        bind();
        QVERIFY(showActive(page.get()));
        QDialog* dialog = openForm("cash");
        QVERIFY(dialog);
        type("cash");
        action(dialog)->click();
        QTRY_COMPARE(service.own->heldCount(), 1);
        // The new binding comes while the save is still held, so its answer arrives at a page that
        // now belongs to another account.
        page->bindAccount(service.api.get(), QStringLiteral("acct-b"));
        QTRY_VERIFY(!page->findChild<QDialog*>("paperAccountForm"));
        service.own->releaseAll();
        QTRY_VERIFY(clientIdle(*service.api));
        QCOMPARE(page->findChild<QLabel*>("paperSyncStatus")->text(), QString());
        QVERIFY(page->pendingReceipt().isEmpty());
        QCOMPARE(service.own->count("POST", personalPath), 1);
    }
};

// The class is declared in a .cpp file with Q_OBJECT, so its moc code has to be included here,
// after the class.
TOVRA_TEST(FormWritesTest)
#include "form_writes_test.moc"
