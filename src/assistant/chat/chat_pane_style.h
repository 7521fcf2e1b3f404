#pragma once

#include <QColor>
#include <QString>

// The chat panes' own look, scoped to widgets that carry the "tovraChat" property so that it
// never reaches the window around them. The dark sheet is the light one with its colours swapped.
QString chatPaneStyleSheet(bool dark);

// The pane's text colour, which links share: an underline marks them.
QColor chatPaneInk(bool dark);

// The draft's placeholder. A style sheet colours it only as its text colour at half strength,
// too faint to read on the pane.
QColor chatPanePlaceholder(bool dark);

// The transcript document's own sheet: its links take their colour from the document, never
// from the pane's sheet, and would otherwise keep the window theme's, dark on the dark pane.
QString chatTranscriptStyleSheet(bool dark);
