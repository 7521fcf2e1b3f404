#pragma once

// Every tab row of the application, wherever it is built, ends a text it has no room for with
// an ellipsis (shrinking its tabs before it scrolls them) and tells a cut tab's whole text in
// its tool tip, unless the tab has a tool tip of its own. A row too narrow to keep each tab
// whole or its first few letters shows its tabs whole and scrolls them instead.
void elideTabsEverywhere();
