#pragma once

class QTableView;

// Tab walks the cells of an editable table and leaves it after its last cell, Shift+Tab before
// its first, where Qt would wrap round to the other end and keep the keyboard in the table for
// good; Ctrl+Tab and Ctrl+Shift+Tab leave it from any cell. A cell being edited keeps what was
// typed in it. For every editable table in a dialog, so that the keyboard reaches the dialog's
// buttons. Call it once, on a table that keeps Tab navigation on (Qt's default).
void tabLeavesTable(QTableView* table);
