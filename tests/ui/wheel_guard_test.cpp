#include "support/test_registry.h"
#include "support/wheel_notch.h"

#include "ui/input/wheel_guard.h"

#include <QAbstractItemView>
#include <QApplication>
#include <QCalendarWidget>
#include <QComboBox>
#include <QDateEdit>
#include <QDialog>
#include <QDoubleSpinBox>
#include <QHBoxLayout>
#include <QLineEdit>
#include <QScrollArea>
#include <QScrollBar>
#include <QSignalSpy>
#include <QSpinBox>
#include <QTabBar>
#include <QTabWidget>
#include <QTableWidget>
#include <QTest>
#include <QToolButton>
#include <QVBoxLayout>

#include <memory>

namespace {

// A field of the kind named, whose value one notch of the wheel down changes.
QWidget* guardedField(const QString& kind)
{
    if (kind == QLatin1String("month grid")) {
        auto* grid = new QCalendarWidget;
        grid->setSelectedDate(QDate(2026, 12, 15));
        return grid;
    }
    if (kind == QLatin1String("tab row")) {
        auto* row = new QTabBar;
        for (const char* tab : {"研究数据", "研究模式"})
            row->addTab(QString::fromUtf8(tab));
        return row;
    }
    if (kind == QLatin1String("tab widget's row")) {
        auto* tabs = new QTabWidget;
        for (const char* tab : {"研究数据", "研究模式"})
            tabs->addTab(new QWidget, QString::fromUtf8(tab));
        return tabs;
    }
    if (kind == QLatin1String("box") || kind == QLatin1String("editable box")) {
        auto* box = new QComboBox;
        box->addItems({QStringLiteral("SSE"), QStringLiteral("SZSE"), QStringLiteral("HKEX")});
        box->setEditable(kind == QLatin1String("editable box"));
        return box;
    }
    if (kind == QLatin1String("whole number")) {
        auto* spin = new QSpinBox;
        spin->setRange(0, 10);
        spin->setValue(5);
        return spin;
    }
    if (kind == QLatin1String("number")) {
        auto* spin = new QDoubleSpinBox;
        spin->setRange(0, 10);
        spin->setValue(5);
        return spin;
    }
    return new QDateEdit(QDate(2024, 6, 15));
}

QString shownValue(QWidget* field)
{
    if (auto* box = qobject_cast<QComboBox*>(field))
        return box->currentText();
    if (auto* grid = qobject_cast<QCalendarWidget*>(field))
        return QStringLiteral("%1-%2").arg(grid->yearShown()).arg(grid->monthShown());
    if (auto* row = qobject_cast<QTabBar*>(field))
        return row->tabText(row->currentIndex());
    if (auto* tabs = qobject_cast<QTabWidget*>(field))
        return tabs->tabText(tabs->currentIndex());
    return static_cast<QAbstractSpinBox*>(field)->text();
}

// What the pointer is over when the wheel turns over the field: a month grid's days are a
// view of its own; a tab widget's tabs are its row.
QWidget* underPointer(QWidget* field)
{
    if (auto* grid = qobject_cast<QCalendarWidget*>(field))
        return grid->findChild<QAbstractItemView*>()->viewport();
    if (auto* tabs = qobject_cast<QTabWidget*>(field))
        return tabs->tabBar();
    return field;
}

// Shows the widget's window, makes it the active one and puts the focus on the widget.
bool focusOn(QWidget* holder)
{
    QWidget* window = holder->window();
    window->show();
    QApplication::setActiveWindow(window);
    if (!QTest::qWaitForWindowActive(window))
        return false;
    holder->setFocus();
    return holder->hasFocus();
}

// A page that scrolls: a scroll area far shorter than its content, which starts with a line
// to hold the focus and the given widget. The area is the window, or fills the dialog given.
struct ScrollingPage {
    std::unique_ptr<QWidget> window;
    QScrollArea* area = new QScrollArea;
    QLineEdit* elsewhere = new QLineEdit;
    QVBoxLayout* column = nullptr;

    explicit ScrollingPage(QWidget* top, std::unique_ptr<QDialog> dialog = nullptr)
    {
        auto* content = new QWidget;
        content->setMinimumHeight(2000);
        column = new QVBoxLayout(content);
        column->addWidget(elsewhere);
        column->addWidget(top);
        column->addStretch(1);
        area->setWidgetResizable(true);
        area->setWidget(content);
        if (dialog) {
            (new QHBoxLayout(dialog.get()))->addWidget(area);
            window = std::move(dialog);
        } else {
            window.reset(area);
        }
        window->resize(320, 200);
    }
    bool show() { return focusOn(elsewhere); }
    int scrolled() const { return area->verticalScrollBar()->value(); }
};

}  // namespace

// A wheel turned over a field without the focus (a box, a spin box, a month grid, a tab row)
// scrolls the page; the field keeps its value and chooses nothing. With the focus it takes
// the wheel.
class WheelGuardTest : public QObject {
    Q_OBJECT

private slots:
    // Guarded by hand, or by the application's rule, as the window guards every field.
    void unfocusedFieldScrollsThePage_data()
    {
        QTest::addColumn<QString>("kind");
        QTest::addColumn<bool>("everywhere");
        for (const char* kind : {"box", "editable box", "whole number", "number", "date"})
            QTest::newRow(kind) << QString::fromLatin1(kind) << false;
        for (const char* kind : {"month grid", "tab row", "tab widget's row"})
            QTest::newRow(kind) << QString::fromLatin1(kind) << true;
    }

    void unfocusedFieldScrollsThePage()
    {
        QFETCH(QString, kind);
        QFETCH(bool, everywhere);
        if (everywhere)
            leaveWheelToPagesEverywhere();
        QWidget* field = guardedField(kind);
        ScrollingPage page(field);
        if (!everywhere)
            leaveWheelToPage(field);
        QVERIFY(page.show());
        int chosen = 0;
        auto* box = qobject_cast<QComboBox*>(field);
        if (box)
            connect(box, &QComboBox::activated, this, [&chosen] { ++chosen; });
        const QString before = shownValue(field);

        wheelNotchDown(underPointer(field));
        QCOMPARE(shownValue(field), before);
        QCOMPARE(chosen, 0);
        QVERIFY(page.scrolled() > 0);

        // The field the user clicked or tabbed into takes the wheel; the page stays.
        field->setFocus();
        QVERIFY(field->hasFocus());
        const int at = page.scrolled();
        wheelNotchDown(underPointer(field));
        QVERIFY(shownValue(field) != before);
        QCOMPARE(chosen, box ? 1 : 0);
        QCOMPARE(page.scrolled(), at);
    }

    // A box in a table row goes to the table first, then, with the table at its end, to
    // the page around it; a box in a dialog over the page scrolls nothing behind the dialog.
    void theTurnGoesOutwardUntilSomethingMoves()
    {
        auto* table = new QTableWidget(40, 1);
        table->setFixedHeight(120);
        auto* row = new QComboBox;
        row->addItems({QStringLiteral("CNY_10k"), QStringLiteral("CNY_100m")});
        table->setCellWidget(0, 0, row);
        ScrollingPage page(table);
        leaveWheelToPage(row);
        QVERIFY(page.show());
        QScrollBar* rows = table->verticalScrollBar();
        QVERIFY(rows->maximum() > 0);

        wheelNotchDown(row);
        QVERIFY(rows->value() > 0);
        QCOMPARE(page.scrolled(), 0);
        rows->setValue(rows->maximum());
        wheelNotchDown(row);
        QVERIFY(page.scrolled() > 0);
        QCOMPARE(row->currentIndex(), 0);

        auto* dialog = new QDialog(page.column->parentWidget());
        auto* holder = new QLineEdit;
        auto* inDialog = new QComboBox;
        inDialog->addItems({QStringLiteral("A"), QStringLiteral("B")});
        auto* dialogColumn = new QVBoxLayout(dialog);
        dialogColumn->addWidget(holder);
        dialogColumn->addWidget(inDialog);
        leaveWheelToPage(inDialog);
        QVERIFY(focusOn(holder));
        const int at = page.scrolled();
        wheelNotchDown(inDialog);
        QCOMPARE(inDialog->currentIndex(), 0);
        QCOMPARE(page.scrolled(), at);
    }

    // Once in force for the application, every field is guarded as it is first shown: one
    // built into a page already on screen, as rows built on demand are, and one in a dialog.
    // A wheel no longer gives a field the focus.
    void fieldsBuiltLaterAreGuarded()
    {
        leaveWheelToPagesEverywhere();
        ScrollingPage page(new QWidget);
        QVERIFY(page.show());

        auto* later = new QComboBox;
        later->addItems({QStringLiteral("SSE"), QStringLiteral("SZSE")});
        page.column->insertWidget(1, later);
        later->show();
        QSignalSpy chosen(later, &QComboBox::activated);
        wheelNotchDown(later);
        QCOMPARE(later->currentIndex(), 0);
        QCOMPARE(chosen.count(), 0);
        QVERIFY(page.scrolled() > 0);
        QCOMPARE(later->focusPolicy(), Qt::StrongFocus);

        auto* spin = new QSpinBox;
        spin->setValue(5);
        ScrollingPage dialog(spin, std::make_unique<QDialog>());
        QVERIFY(dialog.show());
        wheelNotchDown(spin);
        QCOMPARE(spin->value(), 5);
        QVERIFY(dialog.scrolled() > 0);
        QCOMPARE(spin->focusPolicy(), Qt::StrongFocus);
    }

    // A date field's calendar opens in a popup with no page behind it: it turns its month
    // as before, even while its year field holds the focus.
    void aDateFieldsCalendarKeepsTheWheel()
    {
        leaveWheelToPagesEverywhere();
        auto* date = new QDateEdit(QDate(2026, 12, 15));
        date->setCalendarPopup(true);
        ScrollingPage page(date);
        QVERIFY(page.show());
        QTest::mouseClick(date, Qt::LeftButton, {}, QPoint(date->width() - 5, date->height() / 2));
        QCalendarWidget* grid = date->calendarWidget();
        QTRY_VERIFY(grid->isVisible());
        QCOMPARE(grid->window()->windowType(), Qt::Popup);
        QTest::mouseClick(grid->findChild<QToolButton*>(QStringLiteral("qt_calendar_yearbutton")), Qt::LeftButton);
        QVERIFY(!grid->hasFocus());

        wheelNotchDown(underPointer(grid));
        QCOMPARE(shownValue(grid), QStringLiteral("2027-1"));
        QCOMPARE(page.scrolled(), 0);
    }

    // A month grid on a page whose own year field is being typed into has the user's
    // attention: its days keep the wheel.
    void aGridTypingItsYearKeepsTheWheel()
    {
        leaveWheelToPagesEverywhere();
        auto* grid = qobject_cast<QCalendarWidget*>(guardedField(QStringLiteral("month grid")));
        ScrollingPage page(grid);
        QVERIFY(page.show());
        QTest::mouseClick(grid->findChild<QToolButton*>(QStringLiteral("qt_calendar_yearbutton")), Qt::LeftButton);
        QTRY_VERIFY(grid->isAncestorOf(QApplication::focusWidget()));
        QVERIFY(!grid->hasFocus());

        wheelNotchDown(underPointer(grid));
        QCOMPARE(shownValue(grid), QStringLiteral("2027-1"));
        QCOMPARE(page.scrolled(), 0);
    }
};

TOVRA_TEST(WheelGuardTest)
#include "wheel_guard_test.moc"
