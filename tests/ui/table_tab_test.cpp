/*
 * Checks where the keyboard goes when Tab, Shift+Tab or Ctrl+Tab is pressed inside an item view.
 * ViewWindow puts a view on a tab page between two line edits, so leaving the view has a known
 * target, and it switches on the application-wide rule through tabLeavesEveryView(). The tests
 * then press keys and compare both the focus and the current cell, since a key could move either
 * one. Separate cases cover an editable table that opts into a cell walk and the grid inside a
 * calendar, which is found in the widget tree.
 */
#include "support/test_registry.h"

#include "support/keyboard_focus.h"
#include "ui/input/table_tab.h"

#include <QCalendarWidget>
#include <QLineEdit>
#include <QListWidget>
#include <QStandardItemModel>
#include <QTabWidget>
#include <QTableView>
#include <QTableWidget>
#include <QTest>
#include <QTreeWidget>
#include <QVBoxLayout>

#include <functional>
#include <memory>

namespace {

using ViewMaker = std::function<QAbstractItemView*()>;

QTableWidget* readOnlyTable()
{
    auto* table = new QTableWidget(3, 4);
    for (int row = 0; row < 3; ++row) {
        for (int column = 0; column < 4; ++column)
            table->setItem(row, column, new QTableWidgetItem(QStringLiteral("%1·%2").arg(row).arg(column)));
    }
    table->setEditTriggers(QAbstractItemView::NoEditTriggers);
    return table;
}

QAbstractItemView* tableOverModel()
{
    auto* view = new QTableView;
    // The view is made the model's parent because setModel() takes no ownership; the model then
    // goes with the view.
    auto* model = new QStandardItemModel(3, 3, view);
    for (int row = 0; row < 3; ++row) {
        for (int column = 0; column < 3; ++column)
            model->setItem(row, column, new QStandardItem(QString::number(row * 3 + column)));
    }
    view->setModel(model);
    return view;
}

QAbstractItemView* tree()
{
    auto* tree = new QTreeWidget;
    tree->setColumnCount(2);
    for (int row = 0; row < 3; ++row)
        tree->addTopLevelItem(new QTreeWidgetItem({QStringLiteral("record %1").arg(row), QStringLiteral("value")}));
    return tree;
}

QAbstractItemView* list()
{
    auto* list = new QListWidget;
    list->addItems({QStringLiteral("one"), QStringLiteral("two"), QStringLiteral("three")});
    return list;
}

// A window with a field before a tab widget, a view on the tab widget's first page and a field
// after it, the rule for every view in force.
struct ViewWindow {
    // Owns everything below once the layout and the tab widget have reparented it, so the raw
    // pointers hold only as long as the window does.
    std::unique_ptr<QWidget> window = std::make_unique<QWidget>();
    QLineEdit* before = new QLineEdit;
    QTabWidget* tabs = new QTabWidget;
    QLineEdit* after = new QLineEdit;
    QAbstractItemView* view = nullptr;

    explicit ViewWindow(QAbstractItemView* shown)
        : view(shown)
    {
        tabLeavesEveryView();
        auto* layout = new QVBoxLayout(window.get());
        layout->addWidget(before);
        layout->addWidget(tabs);
        layout->addWidget(after);
        tabs->addTab(view, QStringLiteral("records"));
        tabs->addTab(new QLineEdit, QStringLiteral("other"));
        // setTabOrder() needs both widgets in one window, so these calls follow the layout and
        // addTab(). The check that Tab lands on the field after the view rests on this chain.
        QWidget::setTabOrder(before, tabs);
        QWidget::setTabOrder(tabs, view);
        QWidget::setTabOrder(view, after);
    }

    // The focus may sit on a child of the view, such as a cell's editor, which still counts as
    // inside.
    bool inView() const { return keyboard() == view || view->isAncestorOf(keyboard()); }
};

}  // namespace

// Needed for the ViewMaker column; it has to stand at global scope although the alias lives in the
// unnamed namespace.
Q_DECLARE_METATYPE(ViewMaker)

// Tab and Shift+Tab leave every table, tree and list of the application, where Qt would walk a
// table's cells and wrap round; the arrows still move inside; Ctrl+Tab reaches the tab widget
// around the view. An editable table given tabLeavesTable() still walks its cells first.
class TableTabTest : public QObject {
    Q_OBJECT

private slots:
    void tabLeavesTheView_data()
    {
        QTest::addColumn<ViewMaker>("make");
        QTest::addColumn<int>("key");
        QTest::addColumn<Qt::KeyboardModifiers>("modifiers");
        const QList<std::pair<const char*, ViewMaker>> views = {
            {"table widget", [] { return readOnlyTable(); }},
            {"table view", tableOverModel},
            {"tree", tree},
            {"list", list},
        };
        for (const auto& [name, make] : views) {
            QTest::addRow("%s · Tab", name) << make << int(Qt::Key_Tab) << Qt::KeyboardModifiers();
            // Qt delivers Shift+Tab as Key_Backtab with the Shift modifier, so the row sends that
            // pair.
            QTest::addRow("%s · Shift+Tab", name) << make << int(Qt::Key_Backtab) << Qt::KeyboardModifiers(Qt::ShiftModifier);
            QTest::addRow("%s · Ctrl+Tab", name) << make << int(Qt::Key_Tab) << Qt::KeyboardModifiers(Qt::ControlModifier);
        }
    }

    void tabLeavesTheView()
    {
        QFETCH(ViewMaker, make);
        QFETCH(int, key);
        QFETCH(Qt::KeyboardModifiers, modifiers);
        ViewWindow shown(make());
        QVERIFY(showActive(shown.window.get()));
        QAbstractItemView* view = shown.view;
        view->setFocus(Qt::MouseFocusReason);
        // Starting on row 1 of three leaves Down a row to move to.
        view->setCurrentIndex(view->model()->index(1, 0));
        QVERIFY(shown.inView());

        // The arrows move inside.
        QTest::keyClick(view, Qt::Key_Down);
        QCOMPARE(view->currentIndex().row(), 2);
        QVERIFY(shown.inView());

        QTest::keyClick(view, Qt::Key(key), modifiers);
        // Still row 2, column 0: the key may not step to a neighbouring cell on its way out.
        QCOMPARE(view->currentIndex(), view->model()->index(2, 0));
        // Ctrl+Tab turns to the second page, which hides the view, so the focus checks below don't
        // apply.
        if (modifiers & Qt::ControlModifier) {
            QCOMPARE(shown.tabs->currentIndex(), 1);
            return;
        }
        QVERIFY2(!shown.inView(), keyboard() ? keyboard()->metaObject()->className() : "no widget has the keyboard");
        QCOMPARE(shown.tabs->currentIndex(), 0);
        // Only forward Tab has its target checked; for Shift+Tab it is enough that the focus left
        // the view and the page stayed.
        if (key == Qt::Key_Tab)
            QCOMPARE(keyboard(), shown.after);
    }

    // An editable table given tabLeavesTable() walks its cells and leaves after the last one,
    // whether it was polished before it was given the walk or after.
    void editableTableWalksItsCells_data()
    {
        QTest::addColumn<bool>("polishedFirst");
        QTest::newRow("given the walk before it is shown") << false;
        QTest::newRow("given the walk once polished") << true;
    }

    void editableTableWalksItsCells()
    {
        QFETCH(bool, polishedFirst);
        auto* table = new QTableWidget(2, 2);
        for (int row = 0; row < 2; ++row) {
            for (int column = 0; column < 2; ++column)
                table->setItem(row, column, new QTableWidgetItem(QString::number(row * 2 + column)));
        }
        ViewWindow shown(table);
        // Polishing otherwise comes with the first show. Forcing it here puts it between
        // tabLeavesEveryView(), called by ViewWindow, and tabLeavesTable().
        if (polishedFirst)
            table->ensurePolished();
        tabLeavesTable(table);
        QVERIFY(showActive(shown.window.get()));
        table->setFocus(Qt::TabFocusReason);
        table->setCurrentCell(0, 0);
        QTest::keyClick(table, Qt::Key_Tab);
        QCOMPARE(table->currentColumn(), 1);
        QVERIFY(shown.inView());
        // Sent to whichever widget has the keyboard, which may by now be a cell's editor. Column 1
        // is the last, so the walk goes on from (0, 1) to (1, 0).
        QTest::keyClick(keyboard(), Qt::Key_Tab);
        QCOMPARE(table->currentRow(), 1);
        QCOMPARE(table->currentColumn(), 0);
        table->setCurrentCell(1, 1);
        QTest::keyClick(keyboard(), Qt::Key_Tab);
        QCOMPARE(keyboard(), shown.after);
    }

    // A month grid on a page: the arrows pick the day, Tab goes on out of the grid.
    void tabLeavesAMonthGrid()
    {
        // No ViewWindow is built here, so the test switches the rule on itself, before the
        // calendar exists.
        tabLeavesEveryView();
        QWidget window;
        auto* calendar = new QCalendarWidget;
        calendar->setSelectedDate(QDate(2026, 12, 16));
        auto* after = new QLineEdit;
        auto* layout = new QVBoxLayout(&window);
        layout->addWidget(calendar);
        layout->addWidget(after);
        QVERIFY(showActive(&window));
        // This is the object name Qt gives the calendar's inner grid; findChild() returns null if
        // nothing matches, hence the check that follows.
        auto* days = calendar->findChild<QTableView*>(QStringLiteral("qt_calendar_calendarview"));
        QVERIFY(days);
        days->setFocus(Qt::MouseFocusReason);
        QTest::keyClick(days, Qt::Key_Right);
        QCOMPARE(calendar->selectedDate(), QDate(2026, 12, 17));
        QTest::keyClick(days, Qt::Key_Tab);
        QCOMPARE(keyboard(), after);
        // Still the 17th, so Tab left the grid without picking another day.
        QCOMPARE(calendar->selectedDate(), QDate(2026, 12, 17));
    }
};

TOVRA_TEST(TableTabTest)
#include "table_tab_test.moc"
