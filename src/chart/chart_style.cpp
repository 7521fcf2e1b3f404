/*
 * Takes the base and text colours from the widget palette and the rest from a light or dark set,
 * except the close line, which has one colour for both.
 */
#include "chart/chart_style.h"

ChartColors chartColors(const QPalette& palette)
{
    ChartColors colors;
    colors.base = palette.color(QPalette::Base);
    colors.text = palette.color(QPalette::Text);
    const bool light = colors.base.lightness() > 124;
    colors.axis = QColor(light ? "#61655d" : "#abb0a5");
    colors.grid = QColor(light ? "#e7e8e2" : "#343831");
    colors.up = QColor(light ? "#087e67" : "#32bc9d");
    colors.down = QColor(light ? "#b94755" : "#ef797f");
    colors.volumeBackground = QColor(light ? "#f7f8f4" : "#232620");
    colors.closeLine = QColor("#3981c6");
    return colors;
}
