#pragma once

#include "ui/look/theme.h"

#include <QString>

// The application style sheet before its colour placeholders are filled.
const QString& themeStyleTemplate();

// The style sheet of one theme: every placeholder replaced by the theme's colour.
QString themeStyleSheet(bool dark);

// The application-wide font, palette and style sheet of a theme. The window sets them before
// it builds its widgets; on a later call the widgets on screen take the new theme at once and
// the hidden ones when they are next shown. A call that would change nothing is skipped.
void applyApplicationLook(bool dark);
