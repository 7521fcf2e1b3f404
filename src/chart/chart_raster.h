#pragma once

#include <QColor>
#include <QImage>
#include <QPoint>
#include <QPointF>
#include <QRect>
#include <QRectF>
#include <QSizeF>

#include <cmath>

class QPainter;

// First device pixel whose centre is not before the logical coordinate v: where the raster's
// aliased primitives start, for drawing that lines up with them.
inline int firstCentre(double v, double ratio)
{
    return static_cast<int>(std::ceil(v * ratio - 0.5));
}

// The image a painter paints pixel for pixel, when it does: its pixels, where the widget's
// device pixel (0, 0) lies in it, and the device pixels (the widget's) the paint may touch.
struct DirectTarget {
    QImage* image = nullptr;
    QPoint origin;
    QRect area;
};
// The painter's image, when it is a 32-bit image painted at `ratio` with a plain offset and
// at most one rectangle of clip; `deviceSize` is the widget's size in device pixels.
bool directTarget(QPainter& painter, double ratio, QSize deviceSize, DirectTarget& target);

// Copies the part `rect` (widget coordinates) of `source`, an image of the widget at the
// painter's device pixel ratio, onto the painter's device. The pixels are copied straight when
// the device is an image of the same format it can write directly; otherwise the painter draws
// the part.
void copyPicture(QPainter& painter, const QImage& source, const QRect& rect);

// Pixel-level drawing for the chart's panes, series and study lines. A chart of thousands of
// candles would cost one painter call per candle and per line segment; here a primitive costs
// only the pixels it touches. When the painter paints an image pixel for pixel (the widget's
// backing store, a rendered image) the pixels go straight into that image; otherwise into a
// scratch surface of the widget's size that reaches the painter in one copy. Coordinates are
// the widget's (logical pixels); the pixels are device pixels.
class ChartRaster {
public:
    // Starts drawing for a widget of `size` through `painter` and fills the widget's pixels
    // with the background colour.
    void begin(QPainter& painter, QSizeF size, const QColor& background);
    // Later primitives only touch pixels inside this rectangle.
    void setClip(const QRectF& rect);

    // Aliased: fills the pixels whose centres lie inside the rectangle (left and top edges in,
    // right and bottom edges out), blending when the colour is translucent.
    void fillRect(const QRectF& rect, const QColor& color);
    // Antialiased: blends each pixel with the part of it the rectangle covers.
    void fillRectSmooth(const QRectF& rect, const QColor& color);
    // A segment `width` wide, sampled once per pixel column (or row, when steeper), so that
    // the segments of one polyline never blend a pixel twice; antialiased, or aliased (the
    // pixels at least half covered). A segment from a point to itself marks a dot.
    void drawLine(QPointF from, QPointF to, double width, const QColor& color, bool antialiased);

    // Puts what was drawn on the painter's device, once after begin; later calls do nothing.
    void flush(QPainter& painter);

    // Device-pixel access for drawing that goes column by column: the current clip, and one
    // pixel set to an opaque premultiplied colour (the caller keeps it inside the clip).
    QRect deviceClip() const { return clip; }
    void setPixel(int x, int y, quint32 opaque) { row(y)[x] = opaque; }

    double deviceRatio() const { return ratio; }
    // Whether the pixels go straight into the painter's image.
    bool direct() const { return target != &surface; }

private:
    bool attach(QPainter& painter, QSize deviceSize);
    void blend(int x, int y, quint32 color, int coverage);
    quint32* row(int y) const { return pixels + (y + originY) * stride + originX; }

    QImage surface;
    QImage* target = nullptr;
    quint32* pixels = nullptr;
    qsizetype stride = 0;
    int originX = 0;
    int originY = 0;
    double ratio = 1;
    // Pixels this pass may write (device pixels of the widget), and the current clip in it.
    QRect area;
    QRect clip;
    bool opaque = true;
    bool pending = false;
};
