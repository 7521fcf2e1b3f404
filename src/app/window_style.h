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

// The application style sheet before its colour placeholders are filled.
const QString& themeStyleTemplate();

// The style sheet of one theme: every placeholder replaced by the theme's colour.
QString themeStyleSheet(bool dark);

// A default palette with the roles the theme sets filled in for every colour group.
QPalette themePalette(bool dark);
