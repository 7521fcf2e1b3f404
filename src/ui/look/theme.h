#pragma once

#include <QColor>
#include <QPalette>
#include <QString>

// The seven colours of one theme.
struct ThemeColours {
    QColor background;
    QColor surface;
    QColor raised;
    QColor text;
    QColor muted;
    QColor edge;
    QColor selected;
};

ThemeColours themeColours(bool dark);

// A style sheet with its colour placeholders (@bg, @surface, @raised, @txt, @muted, @edge,
// @selected, @blue for the accent) and @mode ("light" or "dark") replaced by the theme's.
QString fillThemeColours(QString sheet, bool dark);

// A default palette with the roles the theme sets filled in for every colour group; the
// disabled group dims its texts and draws no etch.
QPalette themePalette(bool dark);
