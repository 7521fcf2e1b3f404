#include "terminal/data/terminal_core_typed_view.h"

#include "terminal/data/terminal_core_typed_table.h"

#include <algorithm>

TerminalCoreTypedView::TerminalCoreTypedView(QWidget* parent)
    : QTableView(parent)
{
}

void TerminalCoreTypedView::setTypedTable(TerminalCoreTypedTable* table)
{
    typed = table;
    setModel(table);
    // A new table starts without spans; its own are set as its rows are laid out.
    connect(table, &QAbstractItemModel::modelReset, this, [this] {
        clearSpans();
        spansSet = 0;
    });
}

void TerminalCoreTypedView::placeThrough(int row)
{
    if (!typed)
        return;
    typed->placeThrough(row);
    const QList<TerminalCoreTypedTable::Span>& spans = typed->spans();
    for (; spansSet < spans.size(); ++spansSet) {
        const TerminalCoreTypedTable::Span& span = spans.at(spansSet);
        setSpan(span.row, span.column, span.rows, span.columns);
    }
}

void TerminalCoreTypedView::placeRowsInView()
{
    if (!typed)
        return;
    // Below the last row there is no row at the viewport's bottom edge: every row is in view.
    const int bottom = rowAt(viewport()->height() - 1);
    placeThrough(bottom < 0 ? typed->rowCount() - 1 : bottom);
}

void TerminalCoreTypedView::paintEvent(QPaintEvent* event)
{
    placeRowsInView();
    QTableView::paintEvent(event);
}

// Laid out when the rows come into view, before the paint, so that their spans are painted
// in the same pass.
void TerminalCoreTypedView::scrollContentsBy(int dx, int dy)
{
    QTableView::scrollContentsBy(dx, dy);
    placeRowsInView();
}

// Where a move lands depends on the spans of the rows it reaches: those are laid out, and the
// move worked out again while that finds new spans.
QModelIndex TerminalCoreTypedView::moveCursor(CursorAction cursorAction, Qt::KeyboardModifiers modifiers)
{
    for (;;) {
        const QModelIndex target = QTableView::moveCursor(cursorAction, modifiers);
        const qsizetype known = spansSet;
        placeThrough(std::max(target.row(), currentIndex().row()));
        if (spansSet == known)
            return target;
    }
}
