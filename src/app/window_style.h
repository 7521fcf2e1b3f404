#pragma once

#include "ui/theme.h"

#include <QString>

// The application style sheet before its colour placeholders are filled.
const QString& themeStyleTemplate();

// The style sheet of one theme: every placeholder replaced by the theme's colour.
QString themeStyleSheet(bool dark);

// The application-wide font, palette and style sheet of a theme. Qt re-polishes every
// existing widget on each of these calls, so the window sets them before it builds its
// widgets, and a call that would change nothing is skipped.
void applyApplicationLook(bool dark);
