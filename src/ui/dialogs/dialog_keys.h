#pragma once

class QAbstractButton;
class QDialog;
class QPushButton;
class QWidget;

// What the keyboard does in a dialog that a user fills in.

// The dialog opens with the focus in `first`, where the user starts (a box before it would
// take typed letters for its own type-ahead), its text selected so that typing replaces it.
// Return in any of its fields presses `action`, whichever button comes first in the dialog,
// while a button that has the focus still takes Return itself. Tab leaves its multi-line
// fields (see below). Call it once the widgets are in the dialog, before it opens.
void fillInKeys(QDialog* dialog, QWidget* first, QPushButton* action);

// Tab and Shift+Tab leave every editable multi-line field under `root` instead of typing a
// tab character, which none of these texts needs, so the keyboard reaches the buttons.
void tabLeavesTextFields(QWidget* root);

// Return does nothing on `button`, even with the keyboard on it, and goes no further: for a
// button whose action leaves the program (opens the browser, restarts into an update), which
// only a deliberate press, a click or Space, may reach. It never becomes a dialog's default.
void deliberateOnly(QPushButton* button);

// Return in `field` presses `action` (when it can be pressed) and goes no further: a field
// with an action of its own, such as a search box in a form, keeps the dialog's Return from
// closing the form. While `action` is hidden, Return goes on to the dialog as in any field.
void returnPresses(QWidget* field, QAbstractButton* action);
