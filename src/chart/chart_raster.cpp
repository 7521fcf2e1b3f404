#include "chart/chart_raster.h"

#include <QPaintEngine>
#include <QPainter>
#include <QRegion>
#include <QTransform>

#include <algorithm>
#include <cmath>
#include <cstring>

#ifdef __SSE2__
#include <emmintrin.h>
#endif

namespace {

// Multiplies the four premultiplied channels of a pixel by a / 255.
inline quint32 byteMul(quint32 x, quint32 a)
{
    quint32 t = (x & 0xff00ff) * a;
    t = (t + ((t >> 8) & 0xff00ff) + 0x800080) >> 8;
    t &= 0xff00ff;
    x = ((x >> 8) & 0xff00ff) * a;
    x = x + ((x >> 8) & 0xff00ff) + 0x800080;
    x &= 0xff00ff00;
    return x | t;
}

// Writes one colour to n pixels, four at a time where the processor allows.
void fillSpan(quint32* pixels, int n, quint32 color)
{
#ifdef __SSE2__
    const __m128i four = _mm_set1_epi32(int(color));
    int i = 0;
    for (; i + 4 <= n; i += 4)
        _mm_storeu_si128(reinterpret_cast<__m128i*>(pixels + i), four);
    for (; i < n; ++i)
        pixels[i] = color;
#else
    std::fill_n(pixels, n, color);
#endif
}

// Lays a translucent premultiplied colour over n pixels.
void blendSpan(quint32* pixels, int n, quint32 color)
{
    const quint32 inverse = 255 - (color >> 24);
    for (int i = 0; i < n; ++i)
        pixels[i] = color + byteMul(pixels[i], inverse);
}

// Copies n pixels. A whole picture is larger than the caches: its copy writes past them, with
// no need to read the old pixels in first. A small part, such as what a pointer move exposes,
// is painted over next and stays in the caches.
void copySpan(quint32* to, const quint32* from, int n, bool large)
{
    if (!large) {
        std::memcpy(to, from, size_t(n) * sizeof(quint32));
        return;
    }
#ifdef __SSE2__
    int i = 0;
    for (; i < n && (reinterpret_cast<quintptr>(to + i) & 15) != 0; ++i)
        to[i] = from[i];
    for (; i + 4 <= n; i += 4)
        _mm_stream_si128(reinterpret_cast<__m128i*>(to + i), _mm_loadu_si128(reinterpret_cast<const __m128i*>(from + i)));
    for (; i < n; ++i)
        to[i] = from[i];
#else
    std::memcpy(to, from, size_t(n) * sizeof(quint32));
#endif
}

}  // namespace

bool directTarget(QPainter& painter, double ratio, QSize deviceSize, DirectTarget& target)
{
    QPaintEngine* engine = painter.paintEngine();
    QPaintDevice* device = engine ? engine->paintDevice() : nullptr;
    if (!device || device->devType() != QInternal::Image)
        return false;
    auto* image = static_cast<QImage*>(device);
    if (image->format() != QImage::Format_ARGB32_Premultiplied && image->format() != QImage::Format_RGB32)
        return false;
    // Only a plain offset (at the device pixel ratio) maps widget pixels one to one.
    const QTransform transform = painter.deviceTransform();
    if (transform.type() > QTransform::TxScale || transform.m11() != ratio || transform.m22() != ratio)
        return false;
    const double dx = transform.dx();
    const double dy = transform.dy();
    if (dx != std::round(dx) || dy != std::round(dy))
        return false;
    // The paint may cover only part of the widget; a clip of several rectangles (such as one
    // that leaves out a child widget) is not drawn directly.
    const QRegion system = engine->systemClip();
    QRect allowed = image->rect();
    if (!system.isEmpty()) {
        if (system.rectCount() != 1)
            return false;
        allowed = allowed.intersected(system.boundingRect());
    }
    if (painter.hasClipping()) {
        const QRegion own = painter.clipRegion();
        if (own.rectCount() != 1)
            return false;
        allowed = allowed.intersected(transform.mapRect(own.boundingRect()));
    }
    target.image = image;
    target.origin = QPoint(int(dx), int(dy));
    target.area = allowed.translated(-target.origin).intersected(QRect(QPoint(0, 0), deviceSize));
    return true;
}

void copyPicture(QPainter& painter, const QImage& source, const QRect& rect)
{
    const double ratio = source.devicePixelRatio();
    const QRect wanted(QPoint(int(std::floor(rect.left() * ratio)), int(std::floor(rect.top() * ratio))),
                       QPoint(int(std::ceil((rect.right() + 1) * ratio)) - 1, int(std::ceil((rect.bottom() + 1) * ratio)) - 1));
    painter.save();
    painter.setClipRect(rect);
    DirectTarget target;
    if (!directTarget(painter, ratio, source.size(), target) || target.image->format() != source.format()) {
        painter.setCompositionMode(QPainter::CompositionMode_Source);
        painter.drawImage(QRectF(rect), source, QRectF(wanted.x(), wanted.y(), wanted.width(), wanted.height()));
        painter.restore();
        return;
    }
    painter.restore();
    const QRect area = wanted.intersected(target.area).intersected(source.rect());
    if (area.isEmpty())
        return;
    // The painter writes into this very buffer; taking it without a detach keeps the two on the
    // same pixels.
    uchar* to = const_cast<uchar*>(target.image->constBits());
    const qsizetype toStride = target.image->bytesPerLine();
    const qsizetype fromStride = source.bytesPerLine();
    // On this thread alone: shared out among workers the copy waited on the last of them, and
    // on a busy machine that cost more than it saved.
    const uchar* from = source.constBits();
    const bool large = qsizetype(area.width()) * area.height() * qsizetype(sizeof(quint32)) > (1 << 20);
    for (int y = area.top(); y <= area.bottom(); ++y)
        copySpan(reinterpret_cast<quint32*>(to + (y + target.origin.y()) * toStride) + area.left() + target.origin.x(),
                 reinterpret_cast<const quint32*>(from + y * fromStride) + area.left(), area.width(), large);
#ifdef __SSE2__
    if (large)
        _mm_sfence();
#endif
}

bool ChartRaster::attach(QPainter& painter, QSize deviceSize)
{
    DirectTarget found;
    if (!directTarget(painter, ratio, deviceSize, found))
        return false;
    target = found.image;
    // The painter already writes into this very buffer; taking it without a detach keeps the
    // two on the same pixels.
    pixels = reinterpret_cast<quint32*>(const_cast<uchar*>(found.image->constBits()));
    stride = found.image->bytesPerLine() / qsizetype(sizeof(quint32));
    originX = found.origin.x();
    originY = found.origin.y();
    area = found.area;
    return true;
}

void ChartRaster::begin(QPainter& painter, QSizeF size, const QColor& background)
{
    // The device the pixels land on: a widget painted into an image (render, grab) paints at
    // that image's ratio, not the screen's.
    QPaintDevice* device = painter.paintEngine() ? painter.paintEngine()->paintDevice() : painter.device();
    ratio = device && device->devicePixelRatioF() > 0 ? device->devicePixelRatioF() : 1;
    const QSize deviceSize(std::max(1, int(std::ceil(size.width() * ratio))),
                           std::max(1, int(std::ceil(size.height() * ratio))));
    // A translucent background must blend over what lies beneath, which only the copy does.
    const bool drawn = background.alpha() == 255 && attach(painter, deviceSize);
    if (!drawn) {
        if (surface.size() != deviceSize)
            surface = QImage(deviceSize, QImage::Format_ARGB32_Premultiplied);
        target = &surface;
        pixels = reinterpret_cast<quint32*>(surface.bits());
        stride = surface.bytesPerLine() / qsizetype(sizeof(quint32));
        originX = 0;
        originY = 0;
        area = surface.rect();
    }
    const quint32 fill = qPremultiply(background.rgba());
    for (int y = area.top(); y <= area.bottom(); ++y)
        fillSpan(row(y) + area.left(), area.width(), fill);
    opaque = background.alpha() == 255;
    clip = area;
    pending = !direct();
}

void ChartRaster::setClip(const QRectF& rect)
{
    const int x0 = firstCentre(rect.left(), ratio);
    const int y0 = firstCentre(rect.top(), ratio);
    const int x1 = firstCentre(rect.right(), ratio);
    const int y1 = firstCentre(rect.bottom(), ratio);
    clip = QRect(QPoint(x0, y0), QPoint(x1 - 1, y1 - 1)).intersected(area);
}

void ChartRaster::blend(int x, int y, quint32 color, int coverage)
{
    quint32* pixel = row(y) + x;
    const quint32 source = coverage >= 255 ? color : byteMul(color, quint32(coverage));
    const quint32 alpha = source >> 24;
    *pixel = alpha == 255 ? source : source + byteMul(*pixel, 255 - alpha);
}

void ChartRaster::fillRect(const QRectF& rect, const QColor& color)
{
    if (!rect.isValid() || !pixels)
        return;
    const int x0 = std::max(firstCentre(rect.left(), ratio), clip.left());
    const int x1 = std::min(firstCentre(rect.right(), ratio) - 1, clip.right());
    const int y0 = std::max(firstCentre(rect.top(), ratio), clip.top());
    const int y1 = std::min(firstCentre(rect.bottom(), ratio) - 1, clip.bottom());
    if (x0 > x1 || y0 > y1)
        return;
    const quint32 premultiplied = qPremultiply(color.rgba());
    const bool solid = (premultiplied >> 24) == 255;
    for (int y = y0; y <= y1; ++y) {
        if (solid)
            fillSpan(row(y) + x0, x1 - x0 + 1, premultiplied);
        else
            blendSpan(row(y) + x0, x1 - x0 + 1, premultiplied);
    }
}

void ChartRaster::fillRectSmooth(const QRectF& rect, const QColor& color)
{
    if (!pixels || !(rect.width() > 0) || !(rect.height() > 0))
        return;
    const double left = rect.left() * ratio;
    const double right = rect.right() * ratio;
    const double top = rect.top() * ratio;
    const double bottom = rect.bottom() * ratio;
    const int x0 = std::max(int(std::floor(left)), clip.left());
    const int x1 = std::min(int(std::ceil(right)) - 1, clip.right());
    const int y0 = std::max(int(std::floor(top)), clip.top());
    const int y1 = std::min(int(std::ceil(bottom)) - 1, clip.bottom());
    if (x0 > x1 || y0 > y1)
        return;
    const quint32 premultiplied = qPremultiply(color.rgba());
    const bool solid = (premultiplied >> 24) == 255;
    const auto cover = [](double from, double to, int pixel) {
        return std::min(to, pixel + 1.0) - std::max(from, double(pixel));
    };
    const double firstX = cover(left, right, x0);
    const double lastX = cover(left, right, x1);
    for (int y = y0; y <= y1; ++y) {
        const double coverY = cover(top, bottom, y);
        quint32* line = row(y);
        const auto edge = [&](int x, double coverX) {
            const int coverage = static_cast<int>(coverX * coverY * 255 + 0.5);
            if (coverage > 0)
                blend(x, y, premultiplied, std::min(coverage, 255));
        };
        edge(x0, firstX);
        if (x1 == x0)
            continue;
        // The pixels between the edge columns are covered across their whole width.
        if (coverY >= 1 && solid) {
            fillSpan(line + x0 + 1, x1 - x0 - 1, premultiplied);
        } else {
            for (int x = x0 + 1; x < x1; ++x)
                edge(x, 1.0);
        }
        edge(x1, lastX);
    }
}

void ChartRaster::drawLine(QPointF from, QPointF to, double width, const QColor& color, bool antialiased)
{
    if (!pixels || !(width > 0))
        return;
    double ax = from.x() * ratio;
    double ay = from.y() * ratio;
    double bx = to.x() * ratio;
    double by = to.y() * ratio;
    if (!std::isfinite(ax) || !std::isfinite(ay) || !std::isfinite(bx) || !std::isfinite(by))
        return;
    const double radius = width * ratio / 2;
    const quint32 premultiplied = qPremultiply(color.rgba());
    const bool xMajor = std::abs(bx - ax) >= std::abs(by - ay);
    // Work along the major axis, treated as x below: the segment is sampled at the centre of
    // every pixel column whose centre lies in [ax, bx), so the segments of a polyline share
    // no column and no pixel is blended twice. Each sample covers an interval of the minor
    // axis, and a pixel is covered by the part of it inside that interval.
    if (!xMajor) {
        std::swap(ax, ay);
        std::swap(bx, by);
    }
    if (ax > bx) {
        std::swap(ax, bx);
        std::swap(ay, by);
    }
    const double slope = bx > ax ? (by - ay) / (bx - ax) : 0;
    const double half = radius * std::sqrt(1 + slope * slope);
    const QRect bounds = xMajor ? clip : QRect(clip.top(), clip.left(), clip.height(), clip.width());
    int first = static_cast<int>(std::ceil(ax - 0.5));
    int last = static_cast<int>(std::ceil(bx - 0.5)) - 1;
    // A lone point still marks the sample nearest to it, so a dot shows.
    if (from == to)
        last = first = static_cast<int>(std::floor(ax));
    first = std::max(first, bounds.left());
    last = std::min(last, bounds.right());
    for (int major = first; major <= last; ++major) {
        const double centre = ay + ((major + 0.5) - ax) * slope;
        const double low = centre - half;
        const double high = centre + half;
        const int top = std::max(static_cast<int>(std::floor(low)), bounds.top());
        const int bottom = std::min(static_cast<int>(std::ceil(high)) - 1, bounds.bottom());
        for (int minor = top; minor <= bottom; ++minor) {
            const double covered = std::min(high, minor + 1.0) - std::max(low, double(minor));
            const int coverage = antialiased ? static_cast<int>(covered * 255 + 0.5) : (covered >= 0.5 ? 255 : 0);
            if (coverage <= 0)
                continue;
            if (xMajor)
                blend(major, minor, premultiplied, std::min(coverage, 255));
            else
                blend(minor, major, premultiplied, std::min(coverage, 255));
        }
    }
}

void ChartRaster::flush(QPainter& painter)
{
    if (!pending)
        return;
    pending = false;
    painter.save();
    if (opaque)
        painter.setCompositionMode(QPainter::CompositionMode_Source);
    painter.drawImage(QRectF(0, 0, surface.width() / ratio, surface.height() / ratio), surface);
    painter.restore();
}
