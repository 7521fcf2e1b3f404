#pragma once

class QSplitter;

// Keeps the side panel of a splitter (its last widget, fields beside their values) readable:
// beside the rest while the splitter is at least `besideWidth` wide, never narrower there than
// `panelWidth`; under the rest, across the whole width and at least `panelHeight` tall, in a
// narrower splitter. The panel takes a quarter of the width beside and two fifths of the
// height under.
void foldPanelUnderWhenNarrow(QSplitter* splitter, int besideWidth, int panelWidth, int panelHeight);
