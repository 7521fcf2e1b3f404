#include "support/test_registry.h"

#include "support/keyboard_focus.h"
#include "ui/busy_focus.h"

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
    std::unique_ptr<QDialog> form = std::make_unique<QDialog>();
    QLineEdit* field = new QLineEdit;
    QPushButton* action = new QPushButton(QStringLiteral("Check"));
    QPushButton* close = new QPushButton(QStringLiteral("Close"));
    BusyFocus focus;

    BusyForm()
    {
        auto* layout = new QVBoxLayout(form.get());
        layout->addWidget(field);
        layout->addWidget(close);
        layout->addWidget(action);
        action->setDefault(true);
    }

    void setBusy(bool busy)
    {
        if (busy)
            focus.hold(form.get());
        field->setEnabled(!busy);
        action->setEnabled(!busy);
        focus.release();
    }
};

}  // namespace

// A form that disables its inputs while busy keeps the keyboard off its other buttons and
// gives it back afterwards.
class BusyFocusTest : public QObject {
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
};

TOVRA_TEST(BusyFocusTest)

#include "busy_focus_test.moc"
