#pragma once

#include <QIcon>
#include <QImage>
#include <QString>

// The catalogue line icons of the window frame (rail links, the navigation toggle, settings),
// drawn for a theme exactly as the chart's icon renderer draws catalogue icons: black strokes,
// turned white on a dark theme. They come from a small resource of their own
// (assets/frame-icons.json, written by tools/make_frame_icons.py from the catalogue) and are
// drawn by the SVG renderer directly: reading the 1.4 MB catalogue, and Qt's image plugins,
// would both come before the window's first frame. Null for a name the resource lacks.
QImage frameGlyph(const QString& name, int size, bool dark);

// The glyph as an icon that draws it at the size it is shown at, when first shown: sharper
// than a larger image scaled down, and no image is drawn at start-up for a glyph the first
// frame does not show. Null for a name the resource lacks.
QIcon frameGlyphIcon(const QString& name, bool dark);
