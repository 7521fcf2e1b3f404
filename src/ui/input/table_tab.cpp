#include "ui/input/table_tab.h"

#include "ui/input/polish_watch.h"

#include <QAbstractItemModel>
#include <QApplication>
#include <QHeaderView>
#include <QKeyEvent>
#include <QPointer>
#include <QTableView>

namespace {

// Marks a table whose cells Tab walks before it leaves (tabLeavesTable), which the rule for
// every other view leaves alone.
constexpr char walksCells[] = "tabWalksCells";

// Whether Tab (forward) or Shift+Tab from the current cell has no cell left to go to: the
// cells after (before) it in reading order are all hidden or disabled, as the view skips them.
bool pastTheEnd(const QTableView* table, bool forward)
{
    const QAbstractItemModel* model = table->model();
    const QModelIndex current = table->currentIndex();
    if (!model || !current.isValid())
        return false;
    const QModelIndex root = table->rootIndex();
    const int rowCount = model->rowCount(root);
    const int columnCount = model->columnCount(root);
    const QHeaderView* rows = table->verticalHeader();
    const QHeaderView* columns = table->horizontalHeader();
    const int step = forward ? 1 : -1;
    int row = rows->visualIndex(current.row());
    int column = columns->visualIndex(current.column());
    for (;;) {
        column += step;
        if (column < 0 || column >= columnCount) {
            column = forward ? 0 : columnCount - 1;
            row += step;
        }
        if (row < 0 || row >= rowCount)
            return true;
        const int logicalRow = rows->logicalIndex(row);
        const int logicalColumn = columns->logicalIndex(column);
        if (table->isRowHidden(logicalRow) || table->isColumnHidden(logicalColumn))
            continue;
        if (model->index(logicalRow, logicalColumn, root).flags() & Qt::ItemIsEnabled)
            return false;
    }
}

// Lives on the table. Watches the table and whichever of its cell editors has the keyboard,
// ahead of the item delegate, which would carry Tab on to the next cell.
class TableTab : public QObject {
public:
    explicit TableTab(QTableView* watched)
        : QObject(watched)
        , table(watched)
    {
        table->installEventFilter(this);
        connect(qApp, &QApplication::focusChanged, this, [this](QWidget*, QWidget* now) {
            if (now && table && now != table && table->isAncestorOf(now)) {
                // Installed last, so it sees the keys first.
                now->removeEventFilter(this);
                now->installEventFilter(this);
            }
        });
    }

protected:
    bool eventFilter(QObject*, QEvent* event) override
    {
        if (event->type() != QEvent::KeyPress || !table || !table->tabKeyNavigation())
            return false;
        const auto* press = static_cast<QKeyEvent*>(event);
        if (press->key() != Qt::Key_Tab && press->key() != Qt::Key_Backtab)
            return false;
        const bool forward = press->key() == Qt::Key_Tab && !(press->modifiers() & Qt::ShiftModifier);
        if (!(press->modifiers() & Qt::ControlModifier) && !pastTheEnd(table, forward))
            return false;
        leave(forward);
        return true;
    }

private:
    void leave(bool forward)
    {
        // Taking the keyboard from a cell's editor commits what was typed in it and closes it.
        if (!table->hasFocus())
            table->setFocus(forward ? Qt::TabFocusReason : Qt::BacktabFocusReason);
        // Without Tab navigation of its own the table hands the key to its window's focus chain.
        table->setTabKeyNavigation(false);
        QKeyEvent plain(QEvent::KeyPress, forward ? Qt::Key_Tab : Qt::Key_Backtab,
                        forward ? Qt::NoModifier : Qt::ShiftModifier);
        QCoreApplication::sendEvent(table, &plain);
        if (table)
            table->setTabKeyNavigation(true);
    }

    QPointer<QTableView> table;
};

}  // namespace

void tabLeavesTable(QTableView* table)
{
    table->setProperty(walksCells, true);
    // The rule for every view may have taken the table's Tab navigation already.
    table->setTabKeyNavigation(true);
    new TableTab(table);
}

void tabLeavesEveryView()
{
    onEveryPolish("tab leaves views", [](QWidget* widget) {
        auto* view = qobject_cast<QAbstractItemView*>(widget);
        if (!view || view->property(walksCells).toBool())
            return;
        view->setTabKeyNavigation(false);
    });
}
