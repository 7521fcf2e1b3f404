#pragma once

class QString;

// Polishes every widget on screen again, each after its parent, so that each takes its
// style-sheet font and colours anew (widgets styled by a style sheet keep the font families
// and palette they were polished with otherwise); the hidden ones (pages not shown, dialogs
// closed) are polished when they are next shown.
//
// Setting an application style sheet again does the same for every widget at once, but Qt
// then polishes each widget once more for every ancestor it has: a cost that grows with every
// page built and that blocked a language or theme switch for half a second or more.
void restyleShownWidgets();

// Replaces the application's style sheet at the cost of the widgets on screen: they take the
// new sheet at once, each polished once, and the hidden ones when they are next shown.
void replaceApplicationStyleSheet(const QString& sheet);
