#pragma once

#include "ui/theme.h"

#include <QString>

// The application style sheet before its colour placeholders are filled.
const QString& themeStyleTemplate();

// The style sheet of one theme: every placeholder replaced by the theme's colour.
QString themeStyleSheet(bool dark);
