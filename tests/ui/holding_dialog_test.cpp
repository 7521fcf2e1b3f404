#include "support/test_registry.h"

#include "support/keyboard_focus.h"
#include "ui/dialogs/holding_dialog.h"

#include <QDialog>
#include <QLineEdit>
#include <QPushButton>
#include <QScrollArea>
#include <QSignalSpy>
#include <QTest>
#include <QVBoxLayout>

#include <memory>

namespace {

// A form with a field, its action (the default button) and a button that closes it, in the
// order in which Qt would hand the focus of the disabled field to the closing button.
struct BusyForm {
    std::unique_ptr<HoldingDialog> form = std::make_unique<HoldingDialog>();
    QLineEdit* field = new QLineEdit;
    QPushButton* action = new QPushButton(QStringLiteral("Check"));
    QPushButton* close = new QPushButton(QStringLiteral("Close"));

    BusyForm()
    {
        auto* layout = new QVBoxLayout(form.get());
        layout->addWidget(field);
        layout->addWidget(close);
        layout->addWidget(action);
        action->setDefault(true);
        form->setHeldControls({field, action});
    }

    void setBusy(bool busy)
    {
        if (busy)
            form->hold();
        else
            form->release();
    }
};

}  // namespace

// A form that disables its inputs while a request is on its way keeps the keyboard off its
// other buttons, stays open, and gives both back as they were afterwards.
class HoldingDialogTest : public QObject {
    Q_OBJECT

private slots:
    void keyboardComesBackToTheField()
    {
        BusyForm fx;
        QVERIFY(showActive(fx.form.get()));
        fx.field->setFocus();
        QSignalSpy closed(fx.close, &QPushButton::clicked);
        fx.setBusy(true);
        QCOMPARE(keyboard(), fx.form.get());
        QTest::keyClick(keyboard(), Qt::Key_Return);
        QVERIFY(fx.form->isVisible());
        QCOMPARE(closed.size(), 0);
        fx.setBusy(false);
        QCOMPARE(keyboard(), fx.field);
    }

    // Tab from the parked form reaches the buttons still enabled; the field, enabled again,
    // does not take the keyboard back from there.
    void focusMovedMeanwhileStaysWhereItWent()
    {
        BusyForm fx;
        QVERIFY(showActive(fx.form.get()));
        fx.field->setFocus();
        fx.setBusy(true);
        QTest::keyClick(keyboard(), Qt::Key_Tab);
        QCOMPARE(keyboard(), fx.close);
        fx.setBusy(false);
        QCOMPARE(keyboard(), fx.close);
    }

    // The keyboard goes back where the user left it: in the field the press came from,
    // selected as after Tab into it, or on the button it was moved to; a click gave the button
    // the keyboard only by the way, so then it goes back to the field.
    void keyboardGoesBackWhereTheUserLeftIt_data()
    {
        QTest::addColumn<QString>("press");
        QTest::addColumn<bool>("backInField");
        QTest::newRow("Return in the field") << "return" << true;
        QTest::newRow("Tab to the button, Space") << "tab" << false;
        QTest::newRow("button clicked") << "click" << true;
    }

    void keyboardGoesBackWhereTheUserLeftIt()
    {
        QFETCH(QString, press);
        QFETCH(bool, backInField);
        BusyForm fx;
        connect(fx.action, &QPushButton::clicked, fx.form.get(), [form = fx.form.get()] { form->hold(); });
        QVERIFY(showActive(fx.form.get()));
        fx.field->setFocus();
        QTest::keyClicks(keyboard(), QStringLiteral("42"));
        if (press == QLatin1String("return")) {
            QTest::keyClick(keyboard(), Qt::Key_Return);
        } else if (press == QLatin1String("tab")) {
            for (int step = 0; step < 3 && keyboard() != fx.action; ++step)
                QTest::keyClick(keyboard(), Qt::Key_Tab);
            QCOMPARE(keyboard(), fx.action);
            QTest::keyClick(keyboard(), Qt::Key_Space);
        } else {
            QTest::mouseClick(fx.action, Qt::LeftButton);
        }
        QVERIFY(!fx.field->isEnabled());
        QCOMPARE(keyboard(), fx.form.get());
        fx.setBusy(false);
        QCOMPARE(keyboard(), backInField ? static_cast<QWidget*>(fx.field) : fx.action);
        QCOMPARE(fx.field->selectedText(), backInField ? QStringLiteral("42") : QString());
    }

    // With the keyboard on the dialog itself when the request goes out, it comes back to the
    // field typed in last, not to a control of the window the dialog was opened from.
    void keyboardOnTheDialogComesBackToTheField()
    {
        QWidget window;
        auto* area = new QScrollArea(&window);
        area->setFocusPolicy(Qt::StrongFocus);
        auto* page = new QWidget;
        area->setWidget(page);
        (new QVBoxLayout(&window))->addWidget(area);
        QVERIFY(showActive(&window));
        HoldingDialog form(page);
        auto* field = new QLineEdit;
        auto* action = new QPushButton(QStringLiteral("Check"));
        auto* layout = new QVBoxLayout(&form);
        layout->addWidget(field);
        layout->addWidget(action);
        QVERIFY(showActive(&form));
        field->setFocus();
        QTest::keyClicks(keyboard(), QStringLiteral("42"));
        form.setFocus();
        form.hold();
        QCOMPARE(keyboard(), &form);
        form.release();
        QCOMPARE(keyboard(), field);
        QCOMPARE(field->selectedText(), QStringLiteral("42"));
    }

    // Neither Escape, the close button nor a rejecting button closes the form while it is
    // held, unless its typing outlives it; done() always does.
    void closingWaitsForTheAnswer_data()
    {
        QTest::addColumn<bool>("closable");
        QTest::newRow("waits") << false;
        QTest::newRow("typing kept elsewhere") << true;
    }

    void closingWaitsForTheAnswer()
    {
        QFETCH(bool, closable);
        BusyForm fx;
        fx.form->setClosableWhileHeld(closable);
        QVERIFY(showActive(fx.form.get()));
        fx.field->setFocus();
        fx.setBusy(true);
        QTest::keyClick(keyboard(), Qt::Key_Escape);
        QCOMPARE(fx.form->isVisible(), !closable);
        if (closable)
            return;
        QVERIFY(!fx.form->close());
        fx.form->reject();
        QVERIFY(fx.form->isVisible());
        fx.form->done(QDialog::Rejected);
        QVERIFY(!fx.form->isVisible());
    }

    // Every control comes back as it was: one disabled before stays disabled. After an
    // outcome that is not known only the controls named come back, until the next request
    // disables them again and its end brings back all.
    void controlsComeBackAsTheyWere()
    {
        HoldingDialog form;
        auto* layout = new QVBoxLayout(&form);
        auto* field = new QLineEdit;
        auto* fixed = new QLineEdit;
        fixed->setEnabled(false);
        auto* again = new QPushButton(QStringLiteral("Send again"));
        for (QWidget* control : {static_cast<QWidget*>(field), static_cast<QWidget*>(fixed), static_cast<QWidget*>(again)})
            layout->addWidget(control);
        form.hold();
        QVERIFY(!field->isEnabled());
        QVERIFY(!again->isEnabled());
        form.releaseOnly({again});
        QVERIFY(again->isEnabled());
        QVERIFY(!field->isEnabled());
        form.hold();
        QVERIFY(!again->isEnabled());
        form.release();
        QVERIFY(field->isEnabled());
        QVERIFY(again->isEnabled());
        QVERIFY(!fixed->isEnabled());
    }

    // What the dialog's own code sets on a held control meanwhile (a reply enabling its
    // button, a check disabling one, a container enabled again) is what the control comes
    // back to; until then it stays held, also while only other controls came back after an
    // outcome that is not known.
    void controlsComeBackAsTheirCodeSetThem_data()
    {
        QTest::addColumn<bool>("before");
        QTest::addColumn<QString>("during");
        QTest::addColumn<bool>("after");
        QTest::addColumn<bool>("unknownOutcomeFirst");
        for (const bool unknown : {false, true}) {
            const char* ending = unknown ? "released after another request" : "released";
            QTest::addRow("enabled during the hold, %s", ending) << false << "enable" << true << unknown;
            QTest::addRow("disabled during the hold, %s", ending) << true << "disable" << false << unknown;
            QTest::addRow("container enabled during the hold, %s", ending) << false << "container" << true << unknown;
            QTest::addRow("enabled, untouched, %s", ending) << true << "" << true << unknown;
            QTest::addRow("disabled, untouched, %s", ending) << false << "" << false << unknown;
        }
    }

    void controlsComeBackAsTheirCodeSetThem()
    {
        QFETCH(bool, before);
        QFETCH(QString, during);
        QFETCH(bool, unknownOutcomeFirst);
        HoldingDialog form;
        auto* layout = new QVBoxLayout(&form);
        auto* field = new QLineEdit;
        auto* box = new QWidget;
        auto* search = new QPushButton(QStringLiteral("Search"), box);
        auto* again = new QPushButton(QStringLiteral("Send again"));
        layout->addWidget(field);
        layout->addWidget(box);
        layout->addWidget(again);
        form.setHeldControls({field, search, again});
        if (during == QLatin1String("container"))
            box->setEnabled(before);
        else
            search->setEnabled(before);

        form.hold();
        if (during == QLatin1String("enable"))
            search->setEnabled(true);
        else if (during == QLatin1String("disable"))
            search->setEnabled(false);
        else if (during == QLatin1String("container"))
            box->setEnabled(true);
        QVERIFY(!search->isEnabled());
        if (unknownOutcomeFirst) {
            form.releaseOnly({again});
            QVERIFY(again->isEnabled());
            QVERIFY(!search->isEnabled());
            form.hold();
        }
        form.release();
        QTEST(search->isEnabled(), "after");
        QVERIFY(field->isEnabled());
        QVERIFY(again->isEnabled());
    }
};

TOVRA_TEST(HoldingDialogTest)

#include "holding_dialog_test.moc"
