#include "chart/drawing_layer.h"

#include "chart/paint_strips.h"

#include <QPaintDevice>
#include <QSemaphore>
#include <QThreadPool>

#include <algorithm>
#include <atomic>
#include <cmath>
#include <limits>
#include <memory>

namespace {

double penReach(const QPen& pen)
{
    return pen.style() == Qt::NoPen ? 0 : std::max(pen.widthF(), 1.0);
}

// A pen works out its dash pattern when first asked, in data its copies share: asked here,
// on the recording thread, before bands read it at once.
QPen settled(const QPen& pen)
{
    pen.dashPattern();
    return pen;
}

// A path converts itself for the paint engine when first drawn, in data its copies share;
// each band draws a copy of its own.
QPainterPath ownCopy(const QPainterPath& path)
{
    QPainterPath copy = path;
    if (!copy.isEmpty())
        copy.setElementPositionAt(0, path.elementAt(0).x, path.elementAt(0).y);
    return copy;
}

}  // namespace

DrawingLayer::DrawingLayer(const QPainter& target)
    : device(target.deviceTransform())
    , ratio(target.device() ? target.device()->devicePixelRatioF() : 1)
    , hints(target.renderHints())
    , sourceOver(target.compositionMode() == QPainter::CompositionMode_SourceOver)
{
}

void DrawingLayer::add(Kind kind, quint32 index, const QRectF& bounds, double pen)
{
    // Wide enough for square caps, joins and antialiasing.
    const QRectF reach = device.mapRect(bounds.adjusted(-pen, -pen, pen, pen));
    entries.push_back({kind, index, float(std::floor(reach.top()) - 2), float(std::ceil(reach.bottom()) + 2)});
}

quint32 DrawingLayer::stroke(const QPen& pen, const QBrush& brush, qsizetype first, qsizetype count)
{
    Stroke stroke;
    stroke.pen = settled(pen);
    stroke.brush = brush;
    stroke.first = first;
    stroke.count = count;
    strokes.push_back(std::move(stroke));
    return quint32(strokes.size() - 1);
}

void DrawingLayer::lines(const QPen& pen, const QLineF* lines, qsizetype count)
{
    if (count <= 0)
        return;
    double left = lines[0].x1(), right = left, top = lines[0].y1(), bottom = top;
    for (qsizetype i = 0; i < count; ++i) {
        left = std::min({left, lines[i].x1(), lines[i].x2()});
        right = std::max({right, lines[i].x1(), lines[i].x2()});
        top = std::min({top, lines[i].y1(), lines[i].y2()});
        bottom = std::max({bottom, lines[i].y1(), lines[i].y2()});
    }
    const quint32 index = stroke(pen, Qt::NoBrush, qsizetype(lineStore.size()), count);
    lineStore.insert(lineStore.end(), lines, lines + count);
    add(Kind::Lines, index, QRectF(QPointF(left, top), QPointF(right, bottom)), penReach(pen));
}

void DrawingLayer::path(const QPen& pen, const QBrush& brush, const QPainterPath& path)
{
    paths.push_back(path);
    add(Kind::Path, stroke(pen, brush, qsizetype(paths.size() - 1)), path.controlPointRect(), penReach(pen));
}

void DrawingLayer::ellipse(const QPen& pen, const QBrush& brush, const QRectF& rect)
{
    const quint32 index = stroke(pen, brush);
    strokes[index].rect = rect;
    add(Kind::Ellipse, index, rect.normalized(), penReach(pen));
}

void DrawingLayer::polygon(const QPen& pen, const QBrush& brush, const QPolygonF& polygon, Qt::FillRule rule)
{
    polygons.push_back(polygon);
    const quint32 index = stroke(pen, brush, qsizetype(polygons.size() - 1));
    strokes[index].rule = rule;
    add(Kind::Polygon, index, polygon.boundingRect(), penReach(pen));
}

void DrawingLayer::fill(const QPainterPath& path, const QColor& colour)
{
    paths.push_back(path);
    add(Kind::Fill, stroke(Qt::NoPen, colour, qsizetype(paths.size() - 1)), path.controlPointRect(), 0);
}

void DrawingLayer::fillRect(const QRectF& rect, const QColor& colour)
{
    rects.emplace_back(rect, colour);
    add(Kind::FillRect, quint32(rects.size() - 1), rect.normalized(), 0);
}

void DrawingLayer::image(QPointF at, const QImage& image)
{
    pictures.push_back({QRectF(at, image.deviceIndependentSize()), image});
    add(Kind::ImageAt, quint32(pictures.size() - 1), pictures.back().target, 0);
}

void DrawingLayer::image(const QRectF& target, const QImage& image)
{
    pictures.push_back({target, image});
    add(Kind::ImageIn, quint32(pictures.size() - 1), target.normalized(), 0);
}

void DrawingLayer::text(const QRectF& bounds, std::function<void(QPainter&)> draw)
{
    texts.push_back(std::move(draw));
    add(Kind::Text, quint32(texts.size() - 1), bounds, 0);
}

void DrawingLayer::play(QPainter& painter) const
{
    playRange(painter, std::numeric_limits<int>::min(), std::numeric_limits<int>::max());
}

void DrawingLayer::playRange(QPainter& painter, int top, int bottom) const
{
    const bool before = painter.testRenderHint(QPainter::Antialiasing);
    const bool smooth = hints.testFlag(QPainter::Antialiasing);
    bool current = before;
    const auto antialias = [&](bool on) {
        if (current != on)
            painter.setRenderHint(QPainter::Antialiasing, on);
        current = on;
    };
    for (const Entry& entry : entries) {
        if (entry.bottom < top || entry.top >= bottom)
            continue;
        switch (entry.kind) {
        case Kind::Lines: {
            const Stroke& stroke = strokes[entry.index];
            antialias(smooth);
            painter.setPen(stroke.pen);
            painter.drawLines(lineStore.data() + stroke.first, int(stroke.count));
            break;
        }
        case Kind::Path:
        case Kind::Ellipse:
        case Kind::Polygon: {
            const Stroke& stroke = strokes[entry.index];
            antialias(smooth);
            painter.setPen(stroke.pen);
            painter.setBrush(stroke.brush);
            if (entry.kind == Kind::Path)
                painter.drawPath(ownCopy(paths[stroke.first]));
            else if (entry.kind == Kind::Ellipse)
                painter.drawEllipse(stroke.rect);
            else
                painter.drawPolygon(polygons[stroke.first], stroke.rule);
            break;
        }
        case Kind::Fill: {
            const Stroke& stroke = strokes[entry.index];
            antialias(false);
            painter.fillPath(ownCopy(paths[stroke.first]), stroke.brush);
            break;
        }
        case Kind::FillRect:
            antialias(false);
            painter.fillRect(rects[entry.index].first, rects[entry.index].second);
            break;
        case Kind::ImageAt:
            antialias(smooth);
            painter.drawImage(pictures[entry.index].target.topLeft(), pictures[entry.index].image);
            break;
        case Kind::ImageIn:
            antialias(smooth);
            painter.drawImage(pictures[entry.index].target, pictures[entry.index].image);
            break;
        case Kind::Text:
            antialias(smooth);
            painter.save();
            texts[entry.index](painter);
            painter.restore();
            break;
        }
    }
    antialias(before);
    painter.setBrush(Qt::NoBrush);
}

struct DrawingLayers::Shared {
    // A band's painter and how far it has got, taken by one thread at a time.
    struct Band {
        std::atomic<bool> busy{false};
        std::atomic<int> played{0};
        std::atomic<bool> complete{false};
        std::unique_ptr<QImage> view;
        std::unique_ptr<QPainter> painter;
    };

    // Filled in order; a layer is read by the bands once published.
    std::vector<std::unique_ptr<DrawingLayer>> layers;
    // The number of published layers, with kFinished added when no more will come.
    std::atomic<int> published{0};
    std::unique_ptr<Band[]> states;
    QSemaphore done;
    uchar* bits = nullptr;
    QImage::Format format = QImage::Format_Invalid;
    int width = 0;
    int height = 0;
    qsizetype stride = 0;
    QPainter::RenderHints hints;
    QTransform device;
    QRectF clip;
    QRect rows;
    int bands = 0;

    static constexpr int kFinished = 1 << 30;

    int top(int band) const { return rows.top() + int(qint64(rows.height()) * band / bands); }

    // Plays the published layers a band has not played yet. Each band paints through its own
    // image over the same pixels, with the whole transform as its world transform and its rows
    // as a clip in device pixels; bands never share a row.
    void advance(int band, int count, bool last)
    {
        Band& state = states[band];
        if (!state.painter) {
            state.view = std::make_unique<QImage>(bits, width, height, stride, format);
            state.painter = std::make_unique<QPainter>(state.view.get());
            state.painter->setRenderHints(hints);
            state.painter->setClipRect(QRect(0, top(band), width, top(band + 1) - top(band)));
            state.painter->setTransform(device);
            state.painter->setClipRect(clip, Qt::IntersectClip);
        }
        for (int layer = state.played; layer < count; ++layer) {
            layers[layer]->playRange(*state.painter, top(band), top(band + 1));
            state.played = layer + 1;
        }
        if (last) {
            state.painter.reset();
            state.view.reset();
            state.complete = true;
            done.release();
        }
    }

    // Any free thread takes any band with layers left to play, so that every band keeps up
    // with the recording. Returns when every band is complete or being completed by another.
    void work(int first)
    {
        for (;;) {
            const int state = published.load();
            const int count = state & ~kFinished;
            const bool last = state & kFinished;
            bool progressed = false;
            for (int i = 0; i < bands; ++i) {
                const int band = (first + i) % bands;
                Band& entry = states[band];
                if (entry.complete || (entry.played >= count && !last))
                    continue;
                bool idle = false;
                if (!entry.busy.compare_exchange_strong(idle, true))
                    continue;
                if (!entry.complete) {
                    advance(band, count, last);
                    progressed = true;
                }
                entry.busy = false;
            }
            // A band another thread holds is played by it up to the latest layer: with nothing
            // taken, the rest waits for the next.
            if (!progressed) {
                if (last)
                    return;
                published.wait(state);
            }
        }
    }
};

DrawingLayers::DrawingLayers(QPainter& painter, const QRectF& clip, int threads, int count)
    : shared(std::make_shared<Shared>())
    , painter(painter)
    , clip(clip)
{
    shared->layers.resize(std::max(count, 0));
    QPaintDevice* target = painter.device();
    if (threads < 2 || count < 1 || !target || target->devType() != QInternal::Image || painter.hasClipping()
        || painter.compositionMode() != QPainter::CompositionMode_SourceOver || painter.opacity() != 1)
        return;
    QImage* image = static_cast<QImage*>(target);
    Shared& work = *shared;
    work.device = painter.deviceTransform();
    work.rows = work.device.mapRect(clip).toAlignedRect() & image->rect();
    // Twice as many bands as threads: a thread held up by others' work on the machine holds
    // up less of the picture.
    work.bands = std::min(2 * threads, work.rows.height() / 32);
    if (work.bands < 2) {
        work.bands = 0;
        return;
    }
    work.states = std::make_unique<Shared::Band[]>(work.bands);
    work.bits = const_cast<uchar*>(image->constBits());
    work.format = image->format();
    work.width = image->width();
    work.height = image->height();
    work.stride = image->bytesPerLine();
    work.hints = painter.renderHints();
    work.clip = clip;
    // Helpers start on the first layers while the next are recorded.
    QThreadPool& pool = paintWorkers();
    const int helpers = std::min(threads - 1, pool.maxThreadCount());
    for (int i = 0; i < helpers; ++i)
        pool.start([shared = shared, first = (i + 1) * work.bands / threads] { shared->work(first); });
}

DrawingLayers::~DrawingLayers()
{
    finish();
}

DrawingLayer& DrawingLayers::next()
{
    publish(false);
    std::vector<std::unique_ptr<DrawingLayer>>& layers = shared->layers;
    if (recorded == int(layers.size())) {
        // Past the layers asked for: the bands stop here and the rest is painted in one pass.
        publish(true);
        serialFrom = std::min(serialFrom, recorded);
        overflow.push_back(std::make_unique<DrawingLayer>(painter));
        return *overflow.back();
    }
    layers[recorded] = std::make_unique<DrawingLayer>(painter);
    return *layers[recorded++];
}

void DrawingLayers::publish(bool last)
{
    Shared& work = *shared;
    if (work.bands == 0 || serialFrom <= recorded)
        return;
    // A layer with text is painted on this thread, after the bands have painted those before.
    const int ready = recorded > 0 && !work.layers[recorded - 1]->texts.empty() ? recorded - 1 : recorded;
    if (ready < recorded)
        serialFrom = ready;
    work.published.store(ready + (last || ready < recorded ? Shared::kFinished : 0));
    work.published.notify_all();
}

void DrawingLayers::finish()
{
    if (finished)
        return;
    finished = true;
    Shared& work = *shared;
    publish(true);
    if (work.bands > 0) {
        work.work(0);
        work.done.acquire(work.bands);
    }
    const int from = work.bands > 0 ? serialFrom : 0;
    if (from >= recorded && overflow.empty())
        return;
    painter.save();
    painter.setClipRect(clip);
    for (int layer = from; layer < recorded; ++layer)
        work.layers[layer]->play(painter);
    for (const auto& layer : overflow)
        layer->play(painter);
    painter.restore();
}
