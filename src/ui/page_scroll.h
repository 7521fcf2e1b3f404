#pragma once

class QVBoxLayout;
class QWidget;

// Lays the page out as one frameless scroll area whose content follows the page's size but
// never shrinks below what its controls need: in a window too small for the page it scrolls
// instead of squeezing them. Returns the content's vertical layout, without margins.
QVBoxLayout* scrollingPageLayout(QWidget* page);

// Shows the page from its top-left corner: the scroll areas that are the page's own children
// (the one scrollingPageLayout made, or one a page made itself) go back to their start. A
// page kept while out of view otherwise comes back where it was left.
void scrollPageToStart(QWidget* page);
