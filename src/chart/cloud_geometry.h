#pragma once

#include "chart/cloud_indicators.h"
#include "market/market_model.h"

#include <QList>
#include <QPointF>
#include <QRectF>
#include <QString>

#include <utility>

// The window of consecutive candles a chart shows. Every operation keeps the invariants:
// 0 <= firstIndex <= total - visibleCount; visibleCount is 0 exactly when total is 0, equals
// total below 5 candles and is at least 5 otherwise.
struct ChartViewport {
    int total = 0;
    int firstIndex = 0;
    int visibleCount = 0;
    // Fraction of a candle accumulated by pixel panning and not yet applied (may be negative).
    double panRemainder = 0;
    // Fractional visible count accumulated by wheel and gesture zoom; 0 = no zoom in progress.
    double zoomTarget = 0;

    // A new series of `count` candles, all visible; the remainders are dropped.
    void reset(int count);
    // Shows every candle from the first.
    void resetRange();
    // First visible index, clamped so that the view never leaves the data.
    void moveRange(int first);
    // Shows `count` candles (at least 5, at most all) keeping the candle at the `anchor`
    // fraction of the pane where it was.
    void zoom(int count, double anchor);
    // Scales the visible count by `factor` around the pixel `atX` of a pane; fractional steps
    // accumulate in zoomTarget. False when the request does nothing by rule.
    bool zoomBy(double factor, double atX, double paneLeft, double paneWidth);
    // Pans by dx pixels of a pane (positive shows earlier candles), keeping the fraction of a
    // candle that is not yet a whole one.
    void panPixels(double dx, double paneWidth);
    // Index of the last visible candle plus one.
    int end() const { return firstIndex + visibleCount; }
};

// Rounds half away from zero, as every count and index of the chart is rounded.
int roundAway(double value);

// Where the panes of a chart of a given size lie.
struct ChartLayout {
    QRectF price;
    QRectF volume;
    double oscillatorHeight = 0;
    int oscillators = 0;
    double leftMargin = 0;
    double axisWidth = 0;
    bool railVisible = false;
};

// fontHeight is the widget font's height, axisAdvance the advance of "000,000.00" in it.
ChartLayout chartLayout(double width, double height, double fontHeight, double axisAdvance, int oscillators);

// Rectangle of oscillator pane `index`, stacked under the volume pane.
QRectF studyPaneRect(const ChartLayout& layout, int index);

// Slot width and the centre of candle `index` in the pane.
double slotWidth(const QRectF& pane, const ChartViewport& view);
double candleCentre(const QRectF& pane, const ChartViewport& view, int index);

// The y of a value in a rectangle scaled to (low, high).
double valueY(const QRectF& rect, std::pair<double, double> range, double value);

// Price range of the price pane: the visible candles widened by the visible finite values of the
// overlay study lines, with a margin.
std::pair<double, double> priceLimits(const QList<Candle>& candles, const ChartViewport& view,
                                      const QList<ChartStudies::Line>& lines);

// (low, high) of the visible prices widened by the price pane's margin.
std::pair<double, double> widenedLimits(double low, double high);

// Widget position of a drawing anchor at a time (ms since the epoch) and price; interpolates
// between neighbouring candles and extrapolates past either end with the nearest interval.
QPointF screenPoint(const QList<Candle>& candles, const ChartViewport& view, const QRectF& pane,
                    double timeMs, double price, std::pair<double, double> limits);
// The same over the candles' times in ms since the epoch, for many anchors at once.
QPointF screenPoint(const QList<double>& times, const ChartViewport& view, const QRectF& pane, double timeMs,
                    double price, std::pair<double, double> limits);

// The candle under a point, or -1; points over the volume and study panes select their slot too.
int hoveredIndex(QPointF point, const QRectF& pane, double widgetHeight, const ChartViewport& view);

// Candle indices that carry a time-axis label.
QList<int> timeAxisIndices(double paneWidth, const ChartViewport& view);

// Left edge of a label of `width` centred on x and kept inside [left, right].
double centredLabelLeft(double centreX, double width, double left, double right);

// Value range of a study pane over the visible candles.
std::pair<double, double> studyPaneScale(const QString& study, const QList<ChartStudies::Line>& lines,
                                         const ChartViewport& view);

// The scale of a study pane whose visible values lie in [low, high] (infinite when none).
std::pair<double, double> studyPaneScale(const QString& study, double low, double high);

// Distinct study keys of the lines that get a pane of their own, in first-seen order.
QStringList oscillatorStudies(const QList<ChartStudies::Line>& lines);
