#pragma once

#include <QColor>
#include <QPalette>

// The chart's colours; a light base colour (lightness above 124) picks the light set.
struct ChartColors {
    QColor base;
    QColor text;
    QColor axis;
    QColor grid;
    QColor up;
    QColor down;
    QColor volumeBackground;
    QColor closeLine;
};

ChartColors chartColors(const QPalette& palette);

// Volume bars are the candle's colour with this alpha.
constexpr int kVolumeAlpha = 142;
