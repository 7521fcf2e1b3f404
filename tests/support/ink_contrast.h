#pragma once

#include <QColor>
#include <QImage>
#include <QRect>

// Contrast as the web's accessibility guidelines measure it, from 1 (none) to 21, and what a
// grabbed picture of text shows of it.

double contrastRatio(const QColor& a, const QColor& b);

// The colour most pixels of the area have: the ground a text is drawn on.
QColor commonestColour(const QImage& image, const QRect& area);

// The strongest contrast any pixel of the area has with the ground: that of a text's fully
// covered pixels, so of its own colour, when the area holds the text and nothing else.
double inkContrast(const QImage& image, const QRect& area, const QColor& ground);
