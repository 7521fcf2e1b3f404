/*
 * Computes where the pulse plot puts its dates, values, grid lines and labels. pulseFrame fixes
 * the plot area from the widget size, pulseRange the value span from the tracks, and the other
 * functions map between those and pixels.
 */
#include "terminal/overview/pulse_layout.h"

#include "terminal/overview/home_text.h"

#include <algorithm>
#include <cmath>

double PulseFrame::slotX(int k, int n) const
{
    return left + (k + 0.5) * plotWidth() / std::max(n, 1);
}

double PulseFrame::valueY(double value, double lo, double hi) const
{
    // hi must differ from lo; the margin added by pulseRange guarantees it.
    return bottom - (value - lo) / (hi - lo) * plotHeight();
}

int PulseFrame::slotAt(int x, int n) const
{
    const int width = std::max(right - 45, 1);
    // n must be at least 1, or the clamp bounds cross. With right 345 and 10 dates, x 100 gives 54
    // * 10 / 300, slot 1. The 64-bit product cannot overflow.
    return std::clamp(int((qint64(x) - left) * n / width), 0, n - 1);
}

int PulseFrame::cursorX(int k, int n) const
{
    return int(std::lround(left + (k + 0.5) * (right - 45) / n));
}

PulseFrame pulseFrame(int width, int height)
{
    PulseFrame frame;
    const int w = width - 1;
    frame.wide = w >= 499;
    frame.right = frame.wide ? w - 112 : w - 94;
    frame.bottom = height - 1 - 32;
    return frame;
}

PulseRange pulseRange(const QList<Track>& tracks)
{
    PulseRange range;
    for (const Track& track : tracks) {
        for (const auto& point : track.points) {
            range.lo = std::min(range.lo, point.second);
            range.hi = std::max(range.hi, point.second);
        }
    }
    const double span = range.hi - range.lo;
    // The range starts at 0, so the zero line stays in view. Returns from 2 to 5 give a span of 5,
    // step 2 and, after the 0.4 margin, -0.4 to 5.4 with grid lines at 0, 2 and 4.
    range.step = pulseGridStep(span);
    const double margin = std::max(span * 0.08, 0.15);
    range.hi += margin;
    range.lo -= margin;
    return range;
}

QList<double> pulseGridValues(const PulseRange& range)
{
    QList<double> values;
    for (double v = std::ceil(range.lo / range.step) * range.step; v < range.hi + 0.001; v += range.step)
        values.append(v);
    return values;
}

QList<double> spreadLabels(QList<double> heights, int bottom)
{
    // Pushes labels down from the top first, then up from the bottom: 100, 110 and 250 with bottom
    // 267 become 100, 134 and 250.
    for (qsizetype i = 0; i < heights.size(); ++i)
        heights[i] = std::max(heights.at(i), i == 0 ? double(PulseFrame::top + 10) : heights.at(i - 1) + 34);
    for (qsizetype i = heights.size() - 1; i >= 0; --i)
        heights[i] = std::min(heights.at(i), i == heights.size() - 1 ? double(bottom - 14) : heights.at(i + 1) - 34);
    return heights;
}

QList<int> monthLabelIndexes(int dateCount, bool wide)
{
    QList<int> indexes;
    if (dateCount <= 0)
        return indexes;
    const int count = wide ? 5 : 3;
    // Spaced evenly with both ends included: 61 dates give 0, 15, 30, 45, 60 when wide. Very few
    // dates repeat positions.
    for (int j = 0; j < count; ++j)
        indexes.append(int(std::lround(double(dateCount - 1) * j / (count - 1))));
    return indexes;
}
