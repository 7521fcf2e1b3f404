#pragma once

class QAbstractItemView;

// Keeps the rows of a one-column list (a suggestion popup, a picker) to the width of its
// view: a row too long for it ends in "…" at the right, never scrolling the list sideways to
// show its end, and tells its whole text in the tool tip unless the row has one of its own.
void fitRowsToView(QAbstractItemView* view);
