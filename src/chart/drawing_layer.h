#pragma once

#include <QBrush>
#include <QImage>
#include <QLineF>
#include <QPainter>
#include <QPainterPath>
#include <QPen>
#include <QPolygonF>
#include <QRectF>
#include <QTransform>

#include <functional>
#include <limits>
#include <memory>
#include <vector>

// The paint operations of the drawings, kept in order and then played onto a painter: in one
// pass, or onto an image in horizontal bands that several threads paint at once. Rasterizing
// and blending are most of what a few hundred drawings cost, and a pixel's value depends only
// on the operations over it, so each band comes out as that part of one pass would.
class DrawingLayer {
public:
    // Operations are laid out for what `target` paints on: its device transform, pixel ratio,
    // render hints and blending.
    explicit DrawingLayer(const QPainter& target);

    const QTransform& deviceTransform() const { return device; }
    double deviceRatio() const { return ratio; }
    QPainter::RenderHints renderHints() const { return hints; }
    bool plainBlending() const { return sourceOver; }

    // Antialiased strokes and fills, as the painter with its hints draws them.
    void lines(const QPen& pen, const QLineF* lines, qsizetype count);
    void line(const QPen& pen, const QLineF& line) { lines(pen, &line, 1); }
    void path(const QPen& pen, const QBrush& brush, const QPainterPath& path);
    void ellipse(const QPen& pen, const QBrush& brush, const QRectF& rect);
    void polygon(const QPen& pen, const QBrush& brush, const QPolygonF& polygon, Qt::FillRule rule);
    // Aliased fills.
    void fill(const QPainterPath& path, const QColor& colour);
    void fillRect(const QRectF& rect, const QColor& colour);
    void image(QPointF at, const QImage& image);
    void image(const QRectF& target, const QImage& image);
    // Text is drawn on the thread that owns the fonts: a layer with text is played in one pass.
    void text(const QRectF& bounds, std::function<void(QPainter&)> draw);

    // Every operation in order, in the painter's state and clip.
    void play(QPainter& painter) const;

private:
    friend class DrawingLayers;
    enum class Kind : quint8 { Lines, Path, Ellipse, Polygon, Fill, FillRect, ImageAt, ImageIn, Text };
    struct Entry {
        Kind kind;
        quint32 index;
        // Device rows the operation may touch.
        float top;
        float bottom;
    };
    struct Stroke {
        QPen pen;
        QBrush brush;
        QRectF rect;
        qsizetype first = 0;
        qsizetype count = 0;
        Qt::FillRule rule = Qt::OddEvenFill;
    };
    struct Picture {
        QRectF target;
        QImage image;
    };

    void add(Kind kind, quint32 index, const QRectF& bounds, double pen);
    // A new stroke's index.
    quint32 stroke(const QPen& pen, const QBrush& brush, qsizetype first = 0, qsizetype count = 0);
    void playRange(QPainter& painter, int top, int bottom) const;

    QTransform device;
    double ratio;
    QPainter::RenderHints hints;
    bool sourceOver;
    std::vector<Entry> entries;
    std::vector<Stroke> strokes;
    std::vector<QLineF> lineStore;
    std::vector<QPainterPath> paths;
    std::vector<QPolygonF> polygons;
    std::vector<std::pair<QRectF, QColor>> rects;
    std::vector<Picture> pictures;
    std::vector<std::function<void(QPainter&)>> texts;
};

// Layers recorded one after another for one painter and played clipped to one rectangle. When
// the painter paints plainly on an image without a clip of its own, they are played in
// horizontal bands by several threads: helpers start on the first layers while this thread
// records the next, then joins them. Otherwise, and from a layer with text on, they are played
// in one pass on this thread.
class DrawingLayers {
public:
    // Up to `threads` threads for the first `count` layers; any more are painted in one pass.
    DrawingLayers(QPainter& painter, const QRectF& clip, int threads, int count);
    ~DrawingLayers();
    DrawingLayers(const DrawingLayers&) = delete;
    DrawingLayers& operator=(const DrawingLayers&) = delete;

    // A new layer to record into; the one before is handed to the bands.
    DrawingLayer& next();
    // Hands the last layer over and returns once every layer is painted.
    void finish();

private:
    struct Shared;
    void publish(bool last);

    std::shared_ptr<Shared> shared;
    QPainter& painter;
    const QRectF clip;
    int recorded = 0;
    int serialFrom = std::numeric_limits<int>::max();
    std::vector<std::unique_ptr<DrawingLayer>> overflow;
    bool finished = false;
};
