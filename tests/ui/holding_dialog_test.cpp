#include "support/test_registry.h"

#include "support/keyboard_focus.h"
#include "ui/holding_dialog.h"

#include <QDialog>
#include <QLineEdit>
#include <QPushButton>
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
};

TOVRA_TEST(HoldingDialogTest)

#include "holding_dialog_test.moc"
