#pragma once

#include <QTableView>

class TerminalCoreTypedTable;

// The view of a typed table: its rows are laid out as they come into view, and the spans
// found on the way are set before the paint or cursor move that needs them, never all 2000
// rows of 200 columns up front.
class TerminalCoreTypedView : public QTableView {
public:
    explicit TerminalCoreTypedView(QWidget* parent = nullptr);

    void setTypedTable(TerminalCoreTypedTable* table);
    // Lays out the rows down to the last one in view and sets the spans found so far.
    void placeRowsInView();

protected:
    void paintEvent(QPaintEvent* event) override;
    void scrollContentsBy(int dx, int dy) override;
    QModelIndex moveCursor(CursorAction cursorAction, Qt::KeyboardModifiers modifiers) override;

private:
    void placeThrough(int row);

    TerminalCoreTypedTable* typed = nullptr;
    // How many of the table's spans the view holds: the rest are set on the next placing.
    qsizetype spansSet = 0;
};
