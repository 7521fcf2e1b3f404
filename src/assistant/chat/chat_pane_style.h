#pragma once

#include <QString>

// The chat panes' own look, scoped to widgets that carry the "tovraChat" property so that it
// never reaches the window around them. The dark sheet is the light one with its colours swapped.
QString chatPaneStyleSheet(bool dark);
