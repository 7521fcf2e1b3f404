#pragma once

class QTableView;

// From now on Tab and Shift+Tab leave every table, tree and list of the application, wherever
// it is built, when it is first polished: the arrow keys move inside a view, and Qt's walk
// from cell to cell, which wraps round and keeps the keyboard in a read-only table for good,
// is off. Ctrl+Tab goes on to the tab widget around a view. An editable table given
// tabLeavesTable() keeps its walk through the cells.
void tabLeavesEveryView();

// Tab walks the cells of an editable table and leaves it after its last cell, Shift+Tab before
// its first, where Qt would wrap round to the other end and keep the keyboard in the table for
// good; Ctrl+Tab and Ctrl+Shift+Tab leave it from any cell. A cell being edited keeps what was
// typed in it. For every editable table in a dialog, so that the keyboard reaches the dialog's
// buttons. Call it once a table; it keeps the table's Tab navigation on.
void tabLeavesTable(QTableView* table);
