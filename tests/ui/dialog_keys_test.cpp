#include "support/keyboard_focus.h"
#include "support/test_registry.h"

#include "ui/dialogs/dialog_keys.h"

#include <QCheckBox>
#include <QComboBox>
#include <QDialog>
#include <QLineEdit>
#include <QPointer>
#include <QPushButton>
#include <QSignalSpy>
#include <QTest>
#include <QVBoxLayout>

#include <memory>

namespace {

// A form whose box comes before its field, whose search field has a button of its own and
// whose closing button comes before its action, as a button box lays them out.
struct KeysFixture {
    std::unique_ptr<QWidget> window = std::make_unique<QWidget>();
    QPointer<QDialog> dialog = new QDialog(window.get());
    QComboBox* box = new QComboBox(dialog);
    QLineEdit* field = new QLineEdit(QStringLiteral("12"), dialog);
    QLineEdit* search = new QLineEdit(dialog);
    QPushButton* find = new QPushButton(QStringLiteral("搜索"), dialog);
    QPushButton* close = new QPushButton(QStringLiteral("关闭"), dialog);
    QPushButton* apply = new QPushButton(QStringLiteral("应用"), dialog);
    QSignalSpy found{find, &QPushButton::clicked};
    QSignalSpy applied{apply, &QPushButton::clicked};

    KeysFixture()
    {
        box->addItems({QStringLiteral("a"), QStringLiteral("b")});
        box->setObjectName(QStringLiteral("box"));
        field->setObjectName(QStringLiteral("field"));
        search->setObjectName(QStringLiteral("search"));
        close->setObjectName(QStringLiteral("close"));
        auto* layout = new QVBoxLayout(dialog);
        for (QWidget* widget : std::initializer_list<QWidget*>{box, field, search, find, close, apply})
            layout->addWidget(widget);
        QObject::connect(close, &QPushButton::clicked, dialog, &QDialog::reject);
        fillInKeys(dialog, field, apply);
        returnPresses(search, find);
    }

    bool open()
    {
        if (!showActive(window.get()))
            return false;
        dialog->open();
        return keyboardIn(dialog);
    }
};

}  // namespace

// The keyboard of a dialog a user fills in: where typing starts and what Return does.
class DialogKeysTest : public QObject {
    Q_OBJECT

private slots:
    void typingReplacesTheFirstFieldsText()
    {
        KeysFixture fx;
        QVERIFY(fx.open());
        QCOMPARE(keyboard(), fx.field);
        QTest::keyClicks(keyboard(), QStringLiteral("5"));
        QCOMPARE(fx.field->text(), QStringLiteral("5"));
    }

    // Return does the action from any field, the box before it included, and leaves the
    // dialog open; a button with the focus takes Return itself; a field with a button of its
    // own presses that one, and nothing when it cannot be pressed; while that button is
    // hidden, the field is like any other.
    void returnPressesTheAction_data()
    {
        QTest::addColumn<QString>("where");
        QTest::addColumn<bool>("findEnabled");
        QTest::addColumn<bool>("findShown");
        QTest::addColumn<int>("applies");
        QTest::addColumn<int>("finds");
        QTest::addColumn<bool>("open");
        QTest::newRow("field") << "field" << true << true << 1 << 0 << true;
        QTest::newRow("box") << "box" << true << true << 1 << 0 << true;
        QTest::newRow("closing button") << "close" << true << true << 0 << 0 << false;
        QTest::newRow("search field") << "search" << true << true << 0 << 1 << true;
        QTest::newRow("search field, its button off") << "search" << false << true << 0 << 0 << true;
        QTest::newRow("search field, its button hidden") << "search" << true << false << 1 << 0 << true;
    }

    void returnPressesTheAction()
    {
        QFETCH(QString, where);
        QFETCH(bool, findEnabled);
        QFETCH(bool, findShown);
        KeysFixture fx;
        fx.find->setEnabled(findEnabled);
        fx.find->setVisible(findShown);
        QVERIFY(fx.open());
        QWidget* target = fx.dialog->findChild<QWidget*>(where);
        target->setFocus(Qt::TabFocusReason);
        QCOMPARE(keyboard(), target);
        QTest::keyClick(keyboard(), Qt::Key_Return);
        QTEST(int(fx.applied.count()), "applies");
        QTEST(int(fx.found.count()), "finds");
        QTEST(fx.dialog && fx.dialog->isVisible(), "open");
    }

    // A button kept from Return takes it neither with the keyboard on it nor as the dialog's
    // default, which it never becomes, and the dialog stays; Space still presses it.
    void aDeliberateButtonIgnoresReturn()
    {
        QWidget window;
        auto* dialog = new QDialog(&window);
        auto* box = new QCheckBox(QStringLiteral("自动"), dialog);
        auto* leave = new QPushButton(QStringLiteral("打开来源"), dialog);
        auto* layout = new QVBoxLayout(dialog);
        layout->addWidget(box);
        layout->addWidget(leave);
        deliberateOnly(leave);
        QSignalSpy pressed(leave, &QPushButton::clicked);
        QVERIFY(showActive(&window));
        dialog->open();
        QVERIFY(keyboardIn(dialog));
        for (QWidget* target : std::initializer_list<QWidget*>{box, leave}) {
            target->setFocus(Qt::TabFocusReason);
            QCOMPARE(keyboard(), target);
            QTest::keyClick(keyboard(), Qt::Key_Return);
            QTest::keyClick(keyboard(), Qt::Key_Enter);
            QCOMPARE(pressed.count(), 0);
            QVERIFY(dialog->isVisible());
            QVERIFY(!leave->isDefault());
        }
        QTest::keyClick(keyboard(), Qt::Key_Space);
        QCOMPARE(pressed.count(), 1);
    }
};

TOVRA_TEST(DialogKeysTest)
#include "dialog_keys_test.moc"
