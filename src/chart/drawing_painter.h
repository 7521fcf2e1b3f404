#pragma once

#include <QFont>
#include <QJsonObject>
#include <QJsonValue>
#include <QPainterPath>
#include <QPalette>
#include <QPointF>
#include <QRectF>

#include <functional>

class QPainter;

// What the shapes painter needs of the chart: the price pane, how an anchor maps to the widget,
// and the font and palette that labels and handles use.
struct DrawingCanvas {
    QRectF area;
    std::function<QPointF(const QJsonObject& anchor)> map;
    QFont font;
    QPalette palette;
};

// Paints one drawing object (painter may be null) and returns its hit region in widget
// coordinates; painting and hit testing build exactly the same region. `selected` adds the
// point handles, which are not part of the region.
QPainterPath paintDrawing(QPainter* painter, const QJsonObject& object, const DrawingCanvas& canvas, bool selected);
// The same painting without building the region, for the paint pass.
void drawDrawing(QPainter& painter, const QJsonObject& object, const DrawingCanvas& canvas, bool selected);
// Whether the object's region contains the point, tested piece by piece without building it.
bool drawingHit(const QJsonObject& object, const DrawingCanvas& canvas, QPointF point);

// Label texts write numbers with 7 significant digits, trailing zeros dropped.
QString drawingNumber(double value);

// The figures of a long or short position and of a ruler, as their labels show them.
QString positionSummary(double entry, double target, double stop, double quantity, bool isLong);
QString rulerSummary(double first, double last, const QJsonValue& amount);
