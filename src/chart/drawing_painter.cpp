#include "chart/drawing_painter.h"

#include "chart/drawing_icons.h"
#include "chart/drawing_layer.h"
#include "market/json_number.h"

#include <QCache>
#include <QFontMetricsF>
#include <QJsonArray>
#include <QLineF>
#include <QPainter>
#include <QPolygonF>

#include <algorithm>
#include <cmath>
#include <optional>

namespace {

const QColor kDefaultColour(0x39, 0x7d, 0xf6);

// The raster engine's general stroker (round caps and joins) costs in proportion to the box a
// piece spans: about 0.2 ms for a slanted line across the pane. Straight pieces spanning more
// than this many square pixels take its fast line path (flat or square caps) instead.
constexpr double kLongPiece = 1024;
// Level and upright pieces at least this many device pixels long are filled as bands.
constexpr double kLongBand = 96;
// Bytes of label pictures a chart keeps.
constexpr qint64 kLabelPictureBytes = 48 << 20;

DrawingLabels::Layout measure(const QString& text, const QFont& base, int pixelSize, double wrap)
{
    DrawingLabels::Layout layout;
    layout.font = base;
    layout.font.setPixelSize(pixelSize);
    const QFontMetricsF metrics(layout.font);
    // Most labels are a few short lines: measured and drawn line by line without a text
    // layout; only a line that needs wrapping takes the wrapping path.
    layout.lines = text.split(QLatin1Char('\n'));
    double widest = 0;
    for (const QString& line : std::as_const(layout.lines))
        widest = std::max(widest, metrics.horizontalAdvance(line));
    layout.plainLines = widest <= wrap;
    layout.ascent = metrics.ascent();
    layout.lineSpacing = metrics.lineSpacing();
    layout.measured = layout.plainLines
        ? QSizeF(widest, (layout.lines.size() - 1) * metrics.lineSpacing() + metrics.height())
        : metrics.boundingRect(QRectF(0, 0, wrap, 2000), Qt::TextWordWrap, text).size();
    return layout;
}

// A label's box and text at `rect`.
void drawLabel(QPainter& painter, const QRectF& rect, const QString& text, const DrawingLabels::Layout& layout,
               const QColor& colour, const QColor& base, bool plain)
{
    painter.setFont(layout.font);
    if (!plain) {
        painter.setPen(QPen(colour, 0.7, Qt::SolidLine, Qt::SquareCap, Qt::BevelJoin));
        painter.setBrush(base);
        painter.drawRoundedRect(rect, 3, 3);
    }
    painter.setPen(colour);
    if (layout.plainLines) {
        for (qsizetype i = 0; i < layout.lines.size(); ++i)
            painter.drawText(QPointF(rect.left() + 4, rect.top() + 1 + layout.ascent + i * layout.lineSpacing),
                             layout.lines[i]);
    } else
        painter.drawText(rect.adjusted(4, 1, -3, -1), Qt::AlignLeft | Qt::AlignTop | Qt::TextWordWrap, text);
}

// One object being painted: its colour, width and the painter, and the hit region it builds.
class Shape {
public:
    Shape(DrawingLayer* layer, const DrawingReading& reading, const DrawingCanvas& canvas, bool keepRegion,
          const QPointF* probe = nullptr)
        : layer(layer)
        , canvas(canvas)
        , area(canvas.area)
        , colour(reading.colour)
        , width(reading.width)
        , keepRegion(keepRegion)
        , probe(probe)
    {
    }

    // One pen stroke through all points (a single path paints far faster than one per piece);
    // the region is still made of the pieces, the last one with its arrowhead.
    void chain(const QList<QPointF>& pts, bool dashed, bool arrowAtEnd)
    {
        if (pts.size() < 2)
            return;
        QPainterPath line(pts.first());
        for (qsizetype i = 1; i < pts.size(); ++i) {
            segment(pts[i - 1], pts[i], dashed, arrowAtEnd && i == pts.size() - 1, false);
            line.lineTo(pts[i]);
        }
        if (!layer || !visible(line.boundingRect()))
            return;
        if (fastLines()) {
            const QList<QLineF> pieces = dashed ? piecesOf(pts) : straightRuns(pts);
            layer->lines(squarePen(dashed), pieces.constData(), pieces.size());
        } else {
            layer->path(roundPen(dashed), Qt::NoBrush, line);
        }
        if (arrowAtEnd)
            arrowhead(pts[pts.size() - 2], pts.last(), dashed);
    }

    static QList<QLineF> piecesOf(const QList<QPointF>& pts)
    {
        QList<QLineF> pieces;
        pieces.reserve(pts.size() - 1);
        for (qsizetype i = 1; i < pts.size(); ++i)
            pieces.append(QLineF(pts[i - 1], pts[i]));
        return pieces;
    }

    // The pieces of a solid chain with points that lie on a straight run (within a fiftieth
    // of a pixel, and in order along it) merged into one: the engine pays a fixed price per
    // piece, and freehand strokes and dense polylines are mostly such runs of tiny pieces.
    // Merged, the run shows the same line without the doubly blended edge where pieces overlap.
    QList<QLineF> straightRuns(const QList<QPointF>& pts) const
    {
        QList<QLineF> pieces;
        qsizetype start = 0;
        const auto straight = [&](qsizetype end) {
            const QPointF d = pts[end] - pts[start];
            const double length = std::hypot(d.x(), d.y());
            if (length == 0)
                return false;
            double along = 0;
            for (qsizetype i = start + 1; i < end; ++i) {
                const QPointF v = pts[i] - pts[start];
                const double t = (v.x() * d.x() + v.y() * d.y()) / length;
                if (t < along || t > length || std::abs(v.x() * d.y() - v.y() * d.x()) / length > 0.02)
                    return false;
                along = t;
            }
            return true;
        };
        for (qsizetype end = 2; end < pts.size(); ++end) {
            if (!straight(end)) {
                pieces.append(QLineF(pts[start], pts[end - 1]));
                start = end - 1;
            }
        }
        pieces.append(QLineF(pts[start], pts.last()));
        return pieces;
    }

    void arrowhead(QPointF from, QPointF to, bool dashed)
    {
        const QPainterPath path = barbs(from, to);
        if (path.isEmpty() || !visible(path.boundingRect()))
            return;
        if (fastLines()) {
            const QLineF pieces[] = {QLineF(path.elementAt(0), path.elementAt(1)), QLineF(path.elementAt(1), path.elementAt(2))};
            layer->lines(squarePen(dashed), pieces, 2);
            return;
        }
        layer->path(roundPen(dashed), Qt::NoBrush, path);
    }

    static QPainterPath barbs(QPointF from, QPointF to)
    {
        QPainterPath path;
        const QLineF back(to, from);
        if (back.length() == 0)
            return path;
        QLineF barb = back;
        barb.setLength(10);
        QLineF left = barb;
        left.setAngle(barb.angle() - 27);
        QLineF right = barb;
        right.setAngle(barb.angle() + 27);
        path.moveTo(left.p2());
        path.lineTo(to);
        path.lineTo(right.p2());
        return path;
    }

    void segment(QPointF from, QPointF to, bool dashed, bool arrow, bool paint = true)
    {
        if (probe || keepRegion)
            trackSegment(from, to, arrow);
        if (layer && paint) {
            line(from, to, dashed);
            if (arrow)
                arrowhead(from, to, dashed);
        }
    }

    // The hit region of a straight piece (and its arrowhead): each straight piece is its
    // rectangle widened by half the reach on every side. The probe and the kept region test
    // and build those same rectangles, so a point picks exactly what the region covers.
    void trackSegment(QPointF from, QPointF to, bool arrow)
    {
        trackPiece(from, to);
        if (!arrow)
            return;
        const QPainterPath tip = barbs(from, to);
        if (tip.elementCount() == 3) {
            trackPiece(tip.elementAt(0), tip.elementAt(1));
            trackPiece(tip.elementAt(1), tip.elementAt(2));
        }
    }

    void trackPiece(QPointF from, QPointF to)
    {
        if (probe) {
            hit = hit || nearSegment(from, to);
        } else if (keepRegion) {
            // The turning sense of addRect for every rectangle, so the winding fill never
            // cancels where pieces and areas overlap.
            const double half = (width + 10) / 2;
            const QPointF d = to - from;
            const double length = std::hypot(d.x(), d.y());
            const QPointF u = length == 0 ? QPointF(1, 0) : d / length;
            const QPointF along = u * half;
            const QPointF across(u.y() * half, -u.x() * half);
            region.addPolygon(QPolygonF{from - along + across, to + along + across, to + along - across, from - along - across});
            region.closeSubpath();
        }
    }

    // A straight piece with round ends, as the pen would stroke it.
    void line(QPointF from, QPointF to, bool dashed)
    {
        const QPointF d = to - from;
        if (!visible(QRectF(from, to).normalized()))
            return;
        const bool longPiece = std::abs(d.x()) * std::abs(d.y()) > kLongPiece;
        if (!longPiece && !fastLines()) {
            layer->line(roundPen(dashed), QLineF(from, to));
            return;
        }
        // Only the part over the pane (and the width of a cap beyond) is stroked: the engine
        // pays for the whole piece even where the clip hides it.
        double t0 = 0;
        double t1 = 1;
        if (!clipToRect(from, d, area.adjusted(-width, -width, width, width), t0, t1))
            return;
        const QLineF shown(from + t0 * d, from + t1 * d);
        if (!dashed && fastLines() && (d.x() == 0 || d.y() == 0) && longBand(shown)) {
            band(shown.p1(), shown.p2(), colour);
            return;
        }
        if (dashed || fastLines()) {
            // Square ends reach as far as round ones; dashes keep their phase from `from`.
            QPen pen = squarePen(dashed);
            if (dashed && t0 > 0)
                pen.setDashOffset(t0 * std::hypot(d.x(), d.y()) / std::max(width, 1.0));
            layer->line(pen, shown);
        } else if (colour.alpha() < 255) {
            // A translucent end drawn apart would blend twice where it meets the line.
            layer->line(roundPen(false), shown);
        } else {
            layer->line(QPen(colour, width, Qt::SolidLine, Qt::FlatCap, Qt::RoundJoin), shown);
            // The ends that were not cut off get their round caps.
            const QPointF radius(width / 2, width / 2);
            if (t0 == 0)
                layer->ellipse(Qt::NoPen, colour, QRectF(from - radius, from + radius));
            if (t1 == 1)
                layer->ellipse(Qt::NoPen, colour, QRectF(to - radius, to + radius));
        }
    }

    // An opaque level or upright piece with square ends covers a rectangle: whole pixels inside
    // and partly covered rows and columns at its edges. Filled as up to nine aliased rectangles,
    // each in the colour weighted by its coverage, it blends as the engine's antialiased stroke
    // of it does (to a level of rounding) for a fraction of the cost of rasterizing that stroke.
    void band(QPointF from, QPointF to, const QColor& ink)
    {
        const QTransform& device = layer->deviceTransform();
        const double half = width / 2;
        // What lies beyond the pane's clip (and the odd pixel around it) is not filled.
        const QRectF rect = QRectF(from, to).normalized().adjusted(-half, -half, half, half) & area.adjusted(-2, -2, 2, 2);
        if (rect.isEmpty())
            return;
        const QRectF pixels = device.mapRect(rect);
        struct Span {
            int from;
            int to;
            double cover;
        };
        // The pixel columns (or rows) that [low, high] covers, in runs of equal coverage.
        const auto spans = [](double low, double high, Span* out) {
            const int first = int(std::floor(low));
            const int last = int(std::floor(high));
            if (first == last) {
                out[0] = {first, first + 1, high - low};
                return 1;
            }
            int count = 0;
            int inner = first;
            if (low > first) {
                out[count++] = {first, first + 1, first + 1 - low};
                ++inner;
            }
            if (inner < last)
                out[count++] = {inner, last, 1};
            if (high > last)
                out[count++] = {last, last + 1, high - last};
            return count;
        };
        Span columns[3];
        Span rows[3];
        const int columnCount = spans(pixels.left(), pixels.right(), columns);
        const int rowCount = spans(pixels.top(), pixels.bottom(), rows);
        const QTransform back = device.inverted();
        for (int r = 0; r < rowCount; ++r) {
            for (int c = 0; c < columnCount; ++c) {
                const int alpha = int(std::lround(rows[r].cover * columns[c].cover * 255));
                if (alpha == 0)
                    continue;
                QColor weighted = ink;
                weighted.setAlpha(alpha);
                const QRectF cell(QPointF(columns[c].from, rows[r].from), QPointF(columns[c].to, rows[r].to));
                layer->fillRect(back.mapRect(cell), weighted);
            }
        }
    }

    // Whether a level or upright piece is better filled as a band: its fills cost more than the
    // engine's stroke of a short piece, far less than that of a long one. Bands need device
    // pixels along the axes and plain blending.
    bool longBand(const QLineF& piece) const
    {
        const QTransform& device = layer->deviceTransform();
        return device.type() <= QTransform::TxScale && layer->plainBlending() && device.map(piece).length() >= kLongBand;
    }

    // Straight pieces may take the engine's fast line path, with square ends and drawn one by
    // one: up to two pixels wide a square end covers what a round one does but for a corner's
    // antialiasing, and pieces that overlap where they meet show it only in a translucent colour.
    bool fastLines() const { return width <= 2 && colour.alpha() == 255; }

    // A drawing's few pens are made once each: a pen's private data is allocated anew each time.
    const QPen& squarePen(bool dashed)
    {
        return pen(dashed ? 1 : 0, dashed ? Qt::DashLine : Qt::SolidLine, Qt::SquareCap);
    }

    const QPen& pen(int slot, Qt::PenStyle style, Qt::PenCapStyle cap)
    {
        if (!pens[slot])
            pens[slot] = QPen(colour, width, style, cap, Qt::RoundJoin);
        return *pens[slot];
    }

    // Liang-Barsky: the part [t0, t1] of from + t * d inside `rect`; false when none is.
    static bool clipToRect(QPointF from, QPointF d, const QRectF& rect, double& t0, double& t1)
    {
        const auto clip = [&](double delta, double start, double low, double high) {
            if (std::abs(delta) < 1e-12)
                return start >= low && start <= high;
            const double a = (low - start) / delta;
            const double b = (high - start) / delta;
            t0 = std::max(std::min(a, b), t0);
            t1 = std::min(std::max(a, b), t1);
            return t1 >= t0;
        };
        return clip(d.x(), from.x(), rect.left(), rect.right()) && clip(d.y(), from.y(), rect.top(), rect.bottom());
    }

    // Whether anything painted over `bounds` (widened by the pen) can show in the pane.
    bool visible(const QRectF& bounds) const
    {
        return bounds.adjusted(-width, -width, width, width).intersects(area);
    }

    const QPen& roundPen(bool dashed)
    {
        return pen(dashed ? 3 : 2, dashed ? Qt::DashLine : Qt::SolidLine, Qt::RoundCap);
    }

    void zone(const QRectF& rect, const QColor& fill, bool ellipse)
    {
        QPainterPath shape;
        if (ellipse)
            shape.addEllipse(rect);
        else
            shape.addRect(rect);
        addArea(shape);
        if (layer && visible(rect)) {
            QColor translucent = fill;
            translucent.setAlpha(40);
            if (ellipse)
                translucentFill(shape, translucent, Qt::WindingFill);
            else
                layer->fillRect(rect, translucent);
            const QPen pen(fill, width, Qt::SolidLine, Qt::SquareCap, Qt::BevelJoin);
            if (!ellipse && fastLines() && fill.alpha() == 255) {
                // The four sides on the fast line path; their square ends fill the corners.
                const QLineF sides[] = {{rect.topLeft(), rect.topRight()},
                                        {rect.topRight(), rect.bottomRight()},
                                        {rect.bottomRight(), rect.bottomLeft()},
                                        {rect.bottomLeft(), rect.topLeft()}};
                QLineF rest[4];
                int restCount = 0;
                for (const QLineF& side : sides) {
                    if (longBand(side))
                        band(side.p1(), side.p2(), fill);
                    else
                        rest[restCount++] = side;
                }
                layer->lines(pen, rest, restCount);
            } else
                layer->path(pen, Qt::NoBrush, shape);
        }
    }

    void label(const QString& text, QPointF anchor, int pixelSize, bool plain)
    {
        const double wrap = std::min(area.width() - 8, 330.0);
        DrawingLabels::Layout own;
        const DrawingLabels::Layout& layout = canvas.labels ? canvas.labels->layout(text, canvas.font, pixelSize, wrap)
                                                            : (own = measure(text, canvas.font, pixelSize, wrap));
        const QSizeF box(layout.measured.width() + 10, layout.measured.height() + 4);
        // When the box is larger than the pane, its left or top edge wins.
        const double left = std::max(area.left(), std::min(anchor.x(), area.right() - box.width()));
        const double top = std::max(area.top(), std::min(anchor.y(), area.bottom() - box.height()));
        const QRectF rect(QPointF(left, top), box);
        addArea(rect);
        if (layer && rect.intersects(area))
            paintLabel(rect, text, layout, plain);
    }

    // Through the kept picture of the label when there is one: placed on whole device pixels,
    // it looks as the label drawn there would.
    void paintLabel(const QRectF& rect, const QString& text, const DrawingLabels::Layout& layout, bool plain)
    {
        const QColor base = canvas.palette.color(QPalette::Base);
        const double ratio = layer->deviceRatio();
        // Two device pixels around the box hold its antialiased outline.
        const double margin = 2 / ratio;
        const QPointF origin(std::round(rect.left() * ratio - 2) / ratio, std::round(rect.top() * ratio - 2) / ratio);
        const QImage* picture = nullptr;
        if (canvas.labels) {
            const DrawingLabels::Look look{colour.rgba(), base.rgba(), plain, ratio};
            picture = canvas.labels->picture(look);
            const QSize pixels(int(std::ceil(rect.width() * ratio)) + 4, int(std::ceil(rect.height() * ratio)) + 4);
            if (!picture && canvas.labels->roomFor(pixels)) {
                QImage image(pixels, QImage::Format_ARGB32_Premultiplied);
                image.setDevicePixelRatio(ratio);
                image.fill(Qt::transparent);
                QPainter onPicture(&image);
                onPicture.setRenderHints(layer->renderHints());
                drawLabel(onPicture, QRectF(QPointF(margin, margin), rect.size()), text, layout, colour, base, plain);
                onPicture.end();
                picture = canvas.labels->keep(look, std::move(image));
            }
        }
        if (picture) {
            layer->image(origin, *picture);
            return;
        }
        const QRectF box(origin + QPointF(margin, margin), rect.size());
        layer->text(box.adjusted(-margin, -margin, margin, margin),
                    [box, text, layout, colour = colour, base, plain](QPainter& painter) {
                        drawLabel(painter, box, text, layout, colour, base, plain);
                    });
    }

    // Blending a translucent fill with antialiasing hands every fill to the raster engine's
    // thread pool, which costs far more than the pixels; the edge is covered by the outline
    // or is soft anyway, so the fill is drawn aliased.
    void translucentFill(QPainterPath path, const QColor& colour, Qt::FillRule rule)
    {
        path.setFillRule(rule);
        layer->fill(path, colour);
    }

    bool nearSegment(QPointF from, QPointF to) const
    {
        const double half = (width + 10) / 2;
        const QPointF d = to - from;
        const double length = std::hypot(d.x(), d.y());
        const QPointF v = *probe - from;
        if (length == 0)
            return std::abs(v.x()) <= half && std::abs(v.y()) <= half;
        const double along = QPointF::dotProduct(v, d) / length;
        const double across = std::abs(v.x() * d.y() - v.y() * d.x()) / length;
        return along >= -half && along <= length + half && across <= half;
    }

    void addArea(const QRectF& rect)
    {
        if (probe)
            hit = hit || rect.contains(*probe);
        else if (keepRegion)
            region.addRect(rect);
    }

    void addArea(const QPainterPath& path)
    {
        if (probe)
            hit = hit || path.contains(*probe);
        else if (keepRegion)
            region.addPath(path);
    }

    DrawingLayer* layer;
    const DrawingCanvas& canvas;
    const QRectF area;
    QColor colour;
    double width;
    const bool keepRegion;
    const QPointF* probe;
    QPainterPath region;
    bool hit = false;
    std::optional<QPen> pens[4];
};

const double kFibonacciLevels[] = {0, 0.236, 0.382, 0.5, 0.618, 0.786, 1, 1.618, 2.618};

// The infinite line through a and b clipped to the pane; t starts at 0 for a ray.
void clippedLine(Shape& shape, QPointF a, QPointF b, bool ray)
{
    const QPointF d = b - a;
    if (QLineF(a, b).length() == 0)
        return;
    double t0 = ray ? 0 : -1e20;
    double t1 = 1e20;
    if (Shape::clipToRect(a, d, shape.area, t0, t1))
        shape.segment(a + t0 * d, a + t1 * d, false, false);
}

void fibonacci(Shape& shape, QPointF a, QPointF b, const QRectF& spanned, const QStringList& labels)
{
    for (size_t i = 0; i < std::size(kFibonacciLevels); ++i) {
        const double level = kFibonacciLevels[i];
        const double y = b.y() + (a.y() - b.y()) * level;
        if (y < shape.area.top() || y > shape.area.bottom())
            continue;
        shape.segment(QPointF(spanned.left(), y), QPointF(spanned.right(), y), level != 0 && level != 1, false);
        shape.label(labels[qsizetype(i)], QPointF(spanned.left() + 2, y - 16), 10, true);
    }
    shape.segment(a, b, true, false);
}

void position(Shape& shape, const DrawingReading& reading, const QList<QPointF>& pts)
{
    const QPointF a = pts[0];
    const QPointF b = pts.size() > 1 ? pts[1] : a;
    const QPointF c = pts.size() > 2 ? pts[2] : b;
    const double left = std::min({a.x(), b.x(), c.x()});
    const double right = std::max({a.x() + 20, b.x(), c.x()});
    const double w = right - left;
    shape.zone(QRectF(left, a.y(), w, b.y() - a.y()).normalized(), QColor(0x15, 0x94, 0x6e), false);
    shape.zone(QRectF(left, a.y(), w, c.y() - a.y()).normalized(), QColor(0xc9, 0x50, 0x67), false);
    shape.segment(QPointF(left, a.y()), QPointF(right, a.y()), false, false);
    if (pts.size() < 3)
        return;
    const double top = std::min({a.y(), b.y(), c.y()});
    const double bottom = std::max({a.y(), b.y(), c.y()});
    if (!QRectF(left, top, w, bottom - top).intersects(shape.area))
        return;
    shape.label(reading.labels.first(), QPointF(left + 4, top + 4), 11, false);
}

void ruler(Shape& shape, const DrawingReading& reading, QPointF a, QPointF b, const QRectF& spanned)
{
    shape.zone(spanned, shape.colour, false);
    shape.segment(a, b, false, true);
    if (!spanned.intersects(shape.area))
        return;
    shape.label(reading.labels.first(), QPointF(spanned.left() + 3, spanned.bottom() + 4), 12, false);
}

void table(Shape& shape, const QJsonObject& object, QPointF a)
{
    const QJsonArray rows = object.value(QLatin1String("table")).toArray();
    QFont font = shape.canvas.font;
    font.setPixelSize(clampedInt(object.value(QLatin1String("size")), 12, 10, 22));
    const QFontMetricsF metrics(font);
    const double h = metrics.height() + 10;
    QList<double> columns;
    for (const QJsonValue& row : rows) {
        const QJsonArray cells = row.toArray();
        for (qsizetype j = 0; j < cells.size(); ++j) {
            if (j >= columns.size())
                columns.append(56);
            columns[j] = std::max(columns[j], std::min(metrics.horizontalAdvance(cells[j].toString()) + 16, 210.0));
        }
    }
    struct Cell {
        QRectF rect;
        QString text;
        QColor fill;
    };
    QList<Cell> painted;
    QRectF bounds;
    double y = a.y();
    for (qsizetype i = 0; i < rows.size(); ++i) {
        const QJsonArray cells = rows[i].toArray();
        double x = a.x();
        for (qsizetype j = 0; j < columns.size(); ++j) {
            const QRectF cell(x, y, columns[j], h);
            shape.addArea(cell);
            if (shape.layer) {
                painted.append({cell,
                                metrics.elidedText(j < cells.size() ? cells[j].toString() : QString(), Qt::ElideRight, columns[j] - 10),
                                shape.canvas.palette.color(i == 0 ? QPalette::AlternateBase : QPalette::Base)});
                bounds |= cell;
            }
            x += columns[j];
        }
        y += h;
    }
    if (painted.isEmpty())
        return;
    shape.layer->text(bounds.adjusted(-1, -1, 1, 1), [painted, font, colour = shape.colour](QPainter& painter) {
        painter.setFont(font);
        painter.setPen(QPen(colour, 1, Qt::SolidLine, Qt::SquareCap, Qt::BevelJoin));
        for (const Cell& cell : painted) {
            painter.setBrush(cell.fill);
            painter.drawRect(cell.rect);
            painter.drawText(cell.rect.adjusted(5, 0, -4, 0), Qt::AlignLeft | Qt::AlignVCenter, cell.text);
        }
    });
}

void icon(Shape& shape, const QJsonObject& object, QPointF a)
{
    const int size = clampedInt(object.value(QLatin1String("size")), 32, 12, 160);
    const QRectF square(a.x() - size / 2.0, a.y() - size / 2.0, size, size);
    shape.addArea(square);
    if (!shape.layer)
        return;
    const QImage image = DrawingIcons::render(object, size, DrawingIcons::darkBase(shape.canvas.palette.color(QPalette::Base)));
    if (!image.isNull()) {
        shape.layer->image(square, image);
        return;
    }
    QFont font = shape.canvas.font;
    font.setPixelSize(size);
    const QString glyph = object.value(QLatin1String("glyph")).toString(QStringLiteral("★"));
    // A glyph may reach past its square a little.
    shape.layer->text(square.adjusted(-size, -size, size, size), [square, font, glyph, colour = shape.colour](QPainter& painter) {
        painter.setFont(font);
        painter.setPen(colour);
        painter.drawText(square, Qt::AlignCenter, glyph);
    });
}

void flag(Shape& shape, const QString& text, QPointF a)
{
    const QPointF top(a.x(), a.y() - 32);
    shape.segment(a, top, false, false);
    const QPolygonF pennant{top, QPointF(a.x() + 24, a.y() - 23), QPointF(a.x(), a.y() - 14)};
    QPainterPath path;
    path.addPolygon(pennant);
    path.closeSubpath();
    shape.addArea(path);
    if (shape.layer)
        shape.layer->polygon(shape.roundPen(false), shape.colour, pennant, Qt::OddEvenFill);
    if (!text.isEmpty())
        shape.label(text, QPointF(a.x() + 28, a.y() - 32), 12, false);
}

void handles(DrawingLayer& layer, const QList<QPointF>& pts, const QColor& colour, const QPalette& palette)
{
    const QPen pen(colour, 1.5, Qt::SolidLine, Qt::SquareCap, Qt::BevelJoin);
    for (const QPointF& p : pts)
        layer.ellipse(pen, palette.color(QPalette::Base), QRectF(p.x() - 3.5, p.y() - 3.5, 7, 7));
}

}  // namespace

const DrawingLabels::Layout& DrawingLabels::layout(const QString& text, const QFont& wanted, int pixelSize, double wrap)
{
    if (!(wanted == font) || wanted.resolveMask() != font.resolveMask()) {
        kept.clear();
        pictureBytes = 0;
        font = wanted;
    }
    const Key key{text, pixelSize, wrap};
    auto found = kept.find(key);
    if (found == kept.end())
        found = kept.insert(key, Kept{measure(text, font, pixelSize, wrap), {}, epoch});
    found->used = epoch;
    last = &*found;
    return found->layout;
}

const QImage* DrawingLabels::picture(const Look& look) const
{
    if (last) {
        for (const auto& [kept, image] : last->pictures) {
            if (kept == look)
                return &image;
        }
    }
    return nullptr;
}

bool DrawingLabels::roomFor(QSize pixels) const
{
    return pictureBytes + qint64(pixels.width()) * pixels.height() * 4 <= kLabelPictureBytes;
}

const QImage* DrawingLabels::keep(const Look& look, QImage image)
{
    if (!last)
        return nullptr;
    pictureBytes += image.sizeInBytes();
    last->pictures.append({look, std::move(image)});
    return &last->pictures.last().second;
}

void DrawingLabels::sweep()
{
    kept.removeIf([this](const auto& entry) {
        if (entry.value().used >= epoch)
            return false;
        for (const auto& picture : entry.value().pictures)
            pictureBytes -= picture.second.sizeInBytes();
        return true;
    });
    last = nullptr;
    ++epoch;
}

QString drawingNumber(double value)
{
    return QString::number(value, 'g', 7);
}

QString positionSummary(double entry, double target, double stop, double quantity, bool isLong)
{
    const double sign = isLong ? 1 : -1;
    const QString ratio = entry == stop ? QStringLiteral("—") : drawingNumber(std::abs((target - entry) / (entry - stop)));
    return QStringLiteral("开仓 %1 · 数量 %2\n目标 %3 · 盈亏 %4\n止损 %5 · 盈亏 %6\n盈亏比 %7")
        .arg(drawingNumber(entry), drawingNumber(quantity), drawingNumber(target),
             drawingNumber(quantity * (target - entry) * sign), drawingNumber(stop),
             drawingNumber(quantity * (stop - entry) * sign), ratio);
}

QString rulerSummary(double first, double last, const QJsonValue& amount)
{
    const double d = last - first;
    QString text = QStringLiteral("Δ ") + drawingNumber(d);
    if (first == 0)
        return text;
    text += QStringLiteral(" (") + drawingNumber(d * 100 / first) + QStringLiteral("%)");
    if (!amount.isUndefined()) {
        const double invested = amount.toDouble();
        text += QStringLiteral("\n金额 %1 · 盈亏 %2").arg(drawingNumber(invested), drawingNumber(invested * d / first));
    }
    return text;
}

namespace {

void trace(Shape& shape, const DrawingReading& reading, bool selected)
{
    DrawingLayer* layer = shape.layer;
    const DrawingCanvas& canvas = shape.canvas;
    const QJsonObject& object = reading.object;
    const QString& type = reading.type;
    const QList<QPointF>& points = reading.anchors;
    if (points.isEmpty())
        return;
    QList<QPointF> pts;
    pts.reserve(points.size());
    for (const QPointF& point : points)
        pts.append(canvas.map(point.x(), point.y()));
    const QPointF a = pts[0];
    const QPointF b = pts.size() > 1 ? pts[1] : a;
    const QPointF c = pts.size() > 2 ? pts[2] : b;
    const QRectF spanned = QRectF(a, b).normalized();
    const QRectF& area = canvas.area;
    const QString& text = reading.text;

    const auto labelSize = [&] { return clampedInt(object.value(QLatin1String("size")), 14, 10, 32); };

    if (type == QLatin1String("horizontal") || type == QLatin1String("price-alert")) {
        const bool alert = type == QLatin1String("price-alert");
        shape.segment(QPointF(area.left(), a.y()), QPointF(area.right(), a.y()), alert, false);
        if (alert && a.y() >= area.top() && a.y() <= area.bottom())
            shape.label(reading.labels.first(), QPointF(a.x() + 8, a.y() - 25), 12, false);
    } else if (type == QLatin1String("vertical")) {
        shape.segment(QPointF(a.x(), area.top()), QPointF(a.x(), area.bottom()), false, false);
    } else if (type == QLatin1String("trend") || type == QLatin1String("arrow")) {
        shape.segment(a, b, false, type == QLatin1String("arrow"));
    } else if (type == QLatin1String("ray") || type == QLatin1String("extended")) {
        clippedLine(shape, a, b, type == QLatin1String("ray"));
    } else if (type == QLatin1String("polyline") || type == QLatin1String("freehand")) {
        shape.chain(pts, false, false);
    } else if (type == QLatin1String("forecast")) {
        shape.chain(pts, true, true);
    } else if (type == QLatin1String("parallel")) {
        const QPointF d = b - a;
        const QPointF v = c - a;
        const double dd = QPointF::dotProduct(d, d);
        const double t = dd == 0 ? 0 : QPointF::dotProduct(v, d) / dd;
        const QPointF o = v - t * d;
        const QPolygonF band{a, b, b + o, a + o};
        QPainterPath bandPath;
        bandPath.addPolygon(band);
        bandPath.closeSubpath();
        shape.addArea(bandPath);
        if (layer) {
            QColor fill = shape.colour;
            fill.setAlpha(40);
            shape.translucentFill(bandPath, fill, Qt::OddEvenFill);
        }
        shape.segment(a, b, false, false);
        shape.segment(a + o, b + o, false, false);
        shape.segment(a + 0.5 * o, b + 0.5 * o, true, false);
    } else if (type == QLatin1String("fibonacci")) {
        fibonacci(shape, a, b, spanned, reading.labels);
    } else if (type == QLatin1String("rectangle") || type == QLatin1String("ellipse")) {
        shape.zone(spanned, shape.colour, type == QLatin1String("ellipse"));
    } else if (type == QLatin1String("long") || type == QLatin1String("short")) {
        position(shape, reading, pts);
    } else if (type == QLatin1String("ruler")) {
        ruler(shape, reading, a, b, spanned);
    } else if (area.contains(a)) {
        // Tables, icons and labels exist only while their anchor lies in the pane.
        if (type == QLatin1String("table"))
            table(shape, object, a);
        else if (type == QLatin1String("icon"))
            icon(shape, object, a);
        else if (type == QLatin1String("flag"))
            flag(shape, text, a);
        else if (type == QLatin1String("comment")) {
            shape.segment(a, QPointF(a.x() + 12, a.y() - 12), false, false);
            shape.label(text, QPointF(a.x() + 10, a.y() - 30), labelSize(), false);
        } else {
            shape.label(text, a, labelSize(), type == QLatin1String("text"));
        }
    }

    if (layer && selected)
        handles(*layer, pts, shape.colour, canvas.palette);
}

}  // namespace

QPainterPath paintDrawing(QPainter* painter, const QJsonObject& object, const DrawingCanvas& canvas, bool selected)
{
    std::optional<DrawingLayer> layer;
    if (painter)
        layer.emplace(*painter);
    const DrawingReading reading = readDrawing(object);
    Shape shape(layer ? &*layer : nullptr, reading, canvas, true);
    trace(shape, reading, selected);
    if (layer)
        layer->play(*painter);
    shape.region.setFillRule(Qt::WindingFill);
    return shape.region;
}

void drawDrawing(QPainter& painter, const QJsonObject& object, const DrawingCanvas& canvas, bool selected)
{
    DrawingLayer layer(painter);
    recordDrawing(layer, readDrawing(object), canvas, selected);
    layer.play(painter);
}

void recordDrawing(DrawingLayer& layer, const DrawingReading& reading, const DrawingCanvas& canvas, bool selected)
{
    Shape shape(&layer, reading, canvas, false);
    trace(shape, reading, selected);
}

bool drawingHit(const QJsonObject& object, const DrawingCanvas& canvas, QPointF point)
{
    return drawingHit(readDrawing(object), canvas, point);
}

bool drawingHit(const DrawingReading& reading, const DrawingCanvas& canvas, QPointF point)
{
    Shape shape(nullptr, reading, canvas, false, &point);
    trace(shape, reading, false);
    return shape.hit;
}

QPointF mapAnchor(const DrawingCanvas& canvas, const QJsonObject& anchor)
{
    return canvas.map(anchor.value(QLatin1String("time")).toDouble(), anchor.value(QLatin1String("price")).toDouble());
}

DrawingReading readDrawing(const QJsonObject& object)
{
    DrawingReading reading;
    reading.object = object;
    reading.type = object.value(QLatin1String("type")).toString();
    const QColor parsed = QColor::fromString(object.value(QLatin1String("color")).toString());
    reading.colour = parsed.isValid() ? parsed : kDefaultColour;
    reading.width = object.value(QLatin1String("width")).toDouble(1.5);
    reading.text = object.value(QLatin1String("text")).toString();
    const QJsonArray points = object.value(QLatin1String("points")).toArray();
    reading.anchors.reserve(points.size());
    for (const QJsonValue& point : points) {
        const QJsonObject anchor = point.toObject();
        reading.anchors.append(QPointF(anchor.value(QLatin1String("time")).toDouble(), anchor.value(QLatin1String("price")).toDouble()));
    }
    if (reading.anchors.isEmpty())
        return reading;
    const QString& type = reading.type;
    const double first = reading.anchors.first().y();
    const double last = reading.anchors.last().y();
    if (type == QLatin1String("fibonacci")) {
        for (double level : kFibonacciLevels)
            reading.labels.append(drawingNumber(100 * level) + QStringLiteral("% · ") + drawingNumber(last + (first - last) * level));
    } else if ((type == QLatin1String("long") || type == QLatin1String("short")) && reading.anchors.size() >= 3) {
        reading.labels.append(positionSummary(first, reading.anchors[1].y(), reading.anchors[2].y(),
                                              object.value(QLatin1String("quantity")).toDouble(1), type == QLatin1String("long")));
    } else if (type == QLatin1String("ruler")) {
        reading.labels.append(rulerSummary(first, last, object.value(QLatin1String("amount"))));
    } else if (type == QLatin1String("price-alert")) {
        reading.labels.append(QStringLiteral("◉ ") + drawingNumber(first) + QLatin1Char(' ') + reading.text);
    }
    return reading;
}

const DrawingReading& DrawingReadings::read(qsizetype index, const QJsonObject& object)
{
    if (index >= qsizetype(kept.size()))
        kept.resize(index + 1);
    // Objects that share their data compare at once; others member by member.
    if (kept[index].object != object || kept[index].object.isEmpty())
        kept[index] = readDrawing(object);
    return kept[index];
}

void DrawingReadings::keep(qsizetype count)
{
    if (qsizetype(kept.size()) > count)
        kept.resize(count);
}
