#pragma once

#include "terminal/overview/pulse_series.h"

#include <QList>

// Geometry of the pulse plot, in logical pixels, free of painting so that it can be checked
// on its own. The plot area starts at (46, 24); the right margin holds the end labels.
struct PulseFrame {
    static constexpr int left = 46;
    static constexpr int top = 24;

    bool wide = false;   // room for five month labels and wider end labels
    int right = 0;       // last x of the plot area
    int bottom = 0;      // last y of the plot area

    int plotWidth() const { return right - left + 1; }
    int plotHeight() const { return bottom - top + 1; }
    // Centre of the slot of date k of n.
    double slotX(int k, int n) const;
    double valueY(double value, double lo, double hi) const;
    // The date slot under x, within 0 .. n − 1.
    int slotAt(int x, int n) const;
    // The x a keyboard cursor on slot k of n takes.
    int cursorX(int k, int n) const;
};
PulseFrame pulseFrame(int width, int height);

// The value range with its margin and the step of the percentage grid.
struct PulseRange {
    double lo = 0;
    double hi = 0;
    double step = 0.5;
};
PulseRange pulseRange(const QList<Track>& tracks);
QList<double> pulseGridValues(const PulseRange& range);

// End-label heights: sorted ascending, spread at least 34 pixels apart, kept between the top of
// the plot plus 10 and the bottom minus 14.
QList<double> spreadLabels(QList<double> heights, int bottom);

// Positions (into the date list) of the month labels along the bottom.
QList<int> monthLabelIndexes(int dateCount, bool wide);
