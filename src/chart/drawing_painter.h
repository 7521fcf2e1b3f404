#pragma once

#include <QColor>
#include <QFont>
#include <QHash>
#include <QImage>
#include <QJsonObject>
#include <QJsonValue>
#include <QPainterPath>
#include <QPalette>
#include <QPointF>
#include <QRectF>

#include <functional>
#include <vector>

class DrawingLayer;
class QPainter;

// Laid-out labels and their pictures, kept between paints: measuring and shaping text and
// drawing its glyphs cost far more than copying a label's pixels, and a repaint (a pan, a zoom)
// shows the same labels again. What was not used since one sweep is dropped at the next, so it
// holds about what the pane shows; pictures beyond a byte budget are not kept.
class DrawingLabels {
public:
    struct Layout {
        QFont font;
        QSizeF measured;
        QStringList lines;
        double ascent = 0;
        double lineSpacing = 0;
        bool plainLines = true;
    };

    // How a label's picture looks besides its text: its colours, form and device pixel ratio.
    struct Look {
        QRgb colour = 0;
        QRgb base = 0;
        bool plain = false;
        double ratio = 0;
        bool operator==(const Look&) const = default;
    };

    // The layout of `text` in `font` at `pixelSize`, wrapped at `wrap` pixels.
    const Layout& layout(const QString& text, const QFont& font, int pixelSize, double wrap);
    // The kept picture of the label last laid out, in `look`, or null.
    const QImage* picture(const Look& look) const;
    // Whether the budget has room for a picture of `pixels`.
    bool roomFor(QSize pixels) const;
    // Keeps `image` as the picture of the label last laid out in `look`.
    const QImage* keep(const Look& look, QImage image);
    void sweep();

private:
    struct Key {
        QString text;
        int pixelSize = 0;
        double wrap = 0;
        bool operator==(const Key&) const = default;
    };
    struct Kept {
        Layout layout;
        // Mostly one: a text shown in several colours has one each.
        QList<std::pair<Look, QImage>> pictures;
        quint64 used = 0;
    };
    friend size_t qHash(const Key& key, size_t seed) { return qHashMulti(seed, key.text, key.pixelSize, key.wrap); }
    // Everything kept is in this font; another font starts afresh.
    QFont font;
    QHash<Key, Kept> kept;
    // The entry of the last layout, until the next.
    Kept* last = nullptr;
    qint64 pictureBytes = 0;
    quint64 epoch = 1;
};

// What painting reads of a drawing's object: looking members up and parsing the colour cost
// more than painting many a piece, so a chart keeps the readings of its drawings.
struct DrawingReading {
    // What was read.
    QJsonObject object;
    QString type;
    QColor colour;
    double width = 1.5;
    QString text;
    // Times and prices of the points.
    QList<QPointF> anchors;
    // Label texts that follow from the object alone: levels and summaries.
    QStringList labels;
};
DrawingReading readDrawing(const QJsonObject& object);

// The readings of a list of drawings painted in order, each kept while its object stays the same.
class DrawingReadings {
public:
    const DrawingReading& read(qsizetype index, const QJsonObject& object);
    // Forgets the readings past the first `count`.
    void keep(qsizetype count);

private:
    std::vector<DrawingReading> kept;
};

// What the shapes painter needs of the chart: the price pane, how a time and price map to the widget,
// the font and palette that labels and handles use, and where laid-out labels are kept (none:
// laid out afresh each time).
struct DrawingCanvas {
    QRectF area;
    std::function<QPointF(double time, double price)> map;
    QFont font;
    QPalette palette;
    DrawingLabels* labels = nullptr;
};

// Paints one drawing object (painter may be null) and returns its hit region in widget
// coordinates; painting and hit testing build exactly the same region. `selected` adds the
// point handles, which are not part of the region.
QPainterPath paintDrawing(QPainter* painter, const QJsonObject& object, const DrawingCanvas& canvas, bool selected);
// The same painting without building the region.
void drawDrawing(QPainter& painter, const QJsonObject& object, const DrawingCanvas& canvas, bool selected);
// The operations of that painting added to a layer laid out for the painter it will be played on.
void recordDrawing(DrawingLayer& layer, const DrawingReading& reading, const DrawingCanvas& canvas, bool selected);
// Where an anchor ({"time", "price"}) lies on the canvas.
QPointF mapAnchor(const DrawingCanvas& canvas, const QJsonObject& anchor);
// Whether the object's region contains the point, tested piece by piece without building it.
bool drawingHit(const QJsonObject& object, const DrawingCanvas& canvas, QPointF point);
bool drawingHit(const DrawingReading& reading, const DrawingCanvas& canvas, QPointF point);

// Label texts write numbers with 7 significant digits, trailing zeros dropped.
QString drawingNumber(double value);

// The figures of a long or short position and of a ruler, as their labels show them.
QString positionSummary(double entry, double target, double stop, double quantity, bool isLong);
QString rulerSummary(double first, double last, const QJsonValue& amount);
