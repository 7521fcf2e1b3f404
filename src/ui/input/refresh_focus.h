#pragma once

class QWidget;

// A page that refreshes a bar by hiding its controls and showing again the ones its view uses
// would take the keyboard focus from the control whose change started the refresh: Qt moves
// the focus on to another widget as the focused one is hidden, so a keyboard user stepping
// through a box would lose it after one step. From now on a control of the page, hidden while
// it holds the focus, hands the focus to the page itself and takes it back as it is shown
// again, unless the focus went elsewhere meanwhile. A control that stays hidden leaves the
// focus on the page, from where Tab goes on; the page itself hidden (another page shown)
// moves the focus as Qt does.
void keepFocusThroughRefreshes(QWidget* page);
