#pragma once

#include <QColor>
#include <QJsonArray>
#include <QJsonObject>
#include <QList>
#include <QPointF>
#include <QRectF>
#include <QString>

#include <functional>

// Where the briefing graphics put their marks, computed from a section of the briefing
// document and the widget's size, free of painting so that it is checked without a window.
namespace briefing {

// The intraday line: the admitted values (a number with an ISO date-time), in array order,
// spread over the width with 4 pixels inside each edge and 8 pixels above and below.
// Fewer than two points means no line.
QList<QPointF> linePoints(const QJsonArray& points, double width, double height);

// The gauge: the square its arcs are drawn on, and the value arc's span in sixteenths of a
// degree (clockwise from the left end; 0 for none).
struct Gauge {
    QRectF square;
    double radius = 0;
    int span = 0;
    int textPixels = 0;
};
Gauge gauge(double score, double width, double height);

// The histogram: one bar per band of the first five bins, against the largest count (at
// least 1), with its band label and count text.
struct Bar {
    QRectF bar;
    QRectF countBox;
    QRectF labelBox;
    QString count;
    QString band;
    int direction = 0;  // -1 fall, 0 flat, 1 rise
};
QList<Bar> histogram(const QJsonArray& bins, double width, double height);

// The treemap: one cell per item with a numeric change and a positive, finite market cap,
// largest first, cut across the longer side at the shortest prefix that reaches half the
// total. Cells are shrunk by 1 pixel on every side.
struct Cell {
    QRectF rect;
    QString name;
    double changePct = 0;
};
QList<Cell> treemap(const QJsonArray& items, const QRectF& area);

// An index card's price and change: side by side at the full size when both fit their 2:1
// shares of the width, else the change goes under the price, which takes the largest size of
// the type scale that fits the whole width (the smallest when none does).
struct FigureFit {
    bool stacked = false;
    int pixels = 0;
};
constexpr int fullFigurePixels = 30;
FigureFit figureFit(int width, int spacing, const std::function<int(int pixels)>& priceWidth, int changeWidth);

}  // namespace briefing
