#pragma once

class QWidget;

// A wheel turned over a field that does not have the focus (a combo box, a spin box, a date
// field, a month grid, a tab row) scrolls the page around it instead of changing the field's
// value: a user scrolling a page with the pointer over a box would otherwise choose for it,
// and a box emits `activated` as if chosen; a month grid would turn its month, a tab row its
// tab. The turn goes to the scroll areas around the field, nearest first, until one moves; a
// field outside any scroll area lets it go unused. With the focus the field takes the wheel as
// usual, and the wheel no longer gives it the focus. A date field's calendar, in a popup with
// no page behind it, keeps the wheel.
void leaveWheelToPage(QWidget* field);

// From now on every combo box, spin box, date field, month grid and tab row of the application
// is given leaveWheelToPage() when it is first polished, wherever it is built: a page, a row
// built later, a dialog.
void leaveWheelToPagesEverywhere();
