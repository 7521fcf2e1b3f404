#pragma once

// After the interface font changed: polishes every widget on screen again, each after its
// parent, so that each takes its style-sheet font from the new interface font, and the hidden
// ones (pages not shown, dialogs closed) only when they are next shown. Widgets styled by a
// style sheet keep the font families they were first polished with otherwise.
//
// Setting the same application style sheet again does the same for every widget at once, but
// Qt then polishes each widget once more for every ancestor it has: a cost that grows with
// every page built and that blocked a language switch for half a second.
void restyleForInterfaceFont();
