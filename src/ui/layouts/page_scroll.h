#pragma once

class QVBoxLayout;
class QWidget;

// Lays the page out as one frameless scroll area whose content follows the page's size but
// never shrinks below what its controls need: in a window too small for the page it scrolls
// instead of squeezing them. Returns the content's vertical layout, without margins.
QVBoxLayout* scrollingPageLayout(QWidget* page);

// Shows the page from its top-left corner: the page, when it is a scroll area itself, and every
// scroll area inside it (the one scrollingPageLayout made, one a page made itself, a panel's
// own) go back to their start. A page kept while out of view otherwise comes back where it
// was left.
void scrollPageToStart(QWidget* page);
