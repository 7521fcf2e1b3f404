/*
 * Draws the globe into a cached pixmap and turns mouse, wheel and key input into rotation or a
 * region choice. Painting and hit-testing both go through project(), so a click lands on the node
 * as drawn. Rotation changes yaw and pitch, empties the cache and asks for a repaint; paintEvent
 * then redraws the map. A choice is only reported through regionChosen: nothing here changes
 * region, so the highlight moves when the owner writes the field and empties the cache.
 */
#include "terminal/overview/market_globe.h"

#include "terminal/overview/home_tables.h"
#include "terminal/overview/home_text.h"

#include <QFile>
#include <QJsonArray>
#include <QJsonDocument>
#include <QKeyEvent>
#include <QLinearGradient>
#include <QMouseEvent>
#include <QPainter>
#include <QPainterPath>
#include <QRadialGradient>
#include <QWheelEvent>

#include <algorithm>
#include <cmath>
#include <numbers>

namespace {

constexpr double radians = std::numbers::pi / 180;
// Nodes closer to the rim than this depth, about 88 degrees from the view centre, are neither
// drawn nor clickable. paintMap and regionAt must use the same limit, or hidden nodes would answer
// clicks.
constexpr double nodeDepth = 0.04;

double limitPitch(double pitch)
{
    // Stops the view short of the poles, so that north stays up while dragging.
    return std::clamp(pitch, -72.0, 72.0);
}

int roundAway(double value)
{
    // Halves go away from zero, so equal wheel turns in opposite directions give equal steps: 2.5
    // becomes 3 and -2.5 becomes -3.
    return int(std::lround(value));
}

}  // namespace

MarketGlobe::MarketGlobe()
{
    setMinimumSize(200, 262);
    setObjectName(QStringLiteral("turnoverGlobe"));
    setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Preferred);
    setCursor(Qt::OpenHandCursor);
    setFocusPolicy(Qt::StrongFocus);
    setAccessibleName(QStringLiteral("Tovra market globe"));
}

const QList<QPointF>& MarketGlobe::landPoints()
{
    static const QList<QPointF> land = [] {
        QList<QPointF> dots;
        QFile file(QStringLiteral(":/assets/land.json"));
        // The result is kept for the rest of the run, an empty list included; the globe then draws
        // without land dots.
        if (!file.open(QIODevice::ReadOnly))
            return dots;
        const QJsonArray pairs = QJsonDocument::fromJson(file.readAll()).array();
        dots.reserve(pairs.size());
        for (const QJsonValue& pair : pairs) {
            const QJsonArray point = pair.toArray();
            // Each pair is longitude, then latitude, the order in which paintMap passes x and y to
            // project().
            dots.append(QPointF(point.at(0).toDouble(), point.at(1).toDouble()));
        }
        return dots;
    }();
    return land;
}

QPointF MarketGlobe::project(double longitude, double latitude, double& depth) const
{
    const double w = width();
    const double h = height();
    const double cx = 0.26 * w;
    const double cy = 0.475 * h;
    // The globe sits in the left 52% of the widget and takes the tighter of the two limits: at 400
    // by 300 the width allows 90.24 and the height 126, so r is 90.24 around (104, 142.5).
    const double r = std::min(0.48 * (0.52 * w - 20), 0.42 * h);
    // Yaw may grow past 360 degrees without harm, because only the sine and cosine of the
    // difference are used.
    const double lambda = (longitude - yaw) * radians;
    const double phi = latitude * radians;
    const double phi0 = pitch * radians;
    depth = std::sin(phi0) * std::sin(phi) + std::cos(phi0) * std::cos(phi) * std::cos(lambda);
    // A point on the far side still gets a position inside the disc, so callers must check depth
    // before using it. At the view centre lambda is 0 and phi equals phi0, which gives depth 1 and
    // exactly (cx, cy).
    return {cx + r * std::cos(phi) * std::sin(lambda),
            cy - r * (std::cos(phi0) * std::sin(phi) - std::sin(phi0) * std::cos(phi) * std::cos(lambda))};
}

void MarketGlobe::paintEvent(QPaintEvent*)
{
    const double ratio = devicePixelRatioF();
    const QSize target(roundAway(width() * ratio), roundAway(height() * ratio));
    // An emptied cache has size 0 and fails this test, which is how rotate() forces a redraw. A
    // changed region or multiple alone does not show until the cache is emptied.
    if (cache.size() != target || cache.devicePixelRatio() != ratio) {
        cache = QPixmap(target);
        // Set before the painter opens, so that paintMap can work in logical pixels on a pixmap
        // sized in device pixels.
        cache.setDevicePixelRatio(ratio);
        cache.fill(Qt::transparent);
        QPainter painter(&cache);
        paintMap(painter);
    }
    QPainter(this).drawPixmap(0, 0, cache);
}

void MarketGlobe::paintMap(QPainter& painter)
{
    painter.setRenderHint(QPainter::Antialiasing);
    const double w = width();
    const double h = height();
    const double cx = 0.26 * w;
    const double cy = 0.475 * h;
    // Centre and radius repeat the formulas in project(); change both together, or dots and nodes
    // drift off the sphere.
    const double r = std::min(0.48 * (0.52 * w - 20), 0.42 * h);

    QPainterPath frame;
    frame.addRoundedRect(rect(), 8, 8);
    painter.setClipPath(frame);
    QLinearGradient background(0, 0, w, h);
    background.setColorAt(0, QColor("#151b1a"));
    background.setColorAt(1, QColor("#29322c"));
    painter.fillRect(rect(), background);

    QRadialGradient sphere(cx - 0.27 * r, cy - 0.31 * r, 1.41 * r);
    sphere.setColorAt(0, QColor("#4a5b50"));
    sphere.setColorAt(0.62, QColor("#35453d"));
    sphere.setColorAt(1, QColor("#1d2925"));
    painter.setPen(QPen(QColor("#667368"), 0.85));
    painter.setBrush(sphere);
    painter.drawEllipse(QPointF(cx, cy), r, r);

    // Graticule: a back-side sample breaks the line, the next visible one starts a new piece.
    painter.setPen(QPen(QColor(175, 188, 172, 45), 0.75));
    painter.setBrush(Qt::NoBrush);
    const auto trace = [&](auto point, int from, int to) {
        QPainterPath path;
        bool open = false;
        for (int step = from; step <= to; step += 2) {
            double depth = 0;
            const QPointF at = point(step, depth);
            if (depth < 0) {
                open = false;
                continue;
            }
            if (open)
                path.lineTo(at);
            else
                path.moveTo(at);
            open = true;
        }
        painter.drawPath(path);
    };
    for (int latitude = -60; latitude <= 60; latitude += 30)
        trace([&](int longitude, double& depth) { return project(longitude, latitude, depth); }, -180, 180);
    // Stops at 150 because the meridians at -180 and 180 are the same line.
    for (int longitude = -180; longitude <= 150; longitude += 30)
        trace([&](int latitude, double& depth) { return project(longitude, latitude, depth); }, -90, 90);

    painter.setPen(Qt::NoPen);
    const double scale = std::clamp(r / 125, 0.58, 1.35);
    for (const QPointF& dot : landPoints()) {
        double depth = 0;
        const QPointF at = project(dot.x(), dot.y(), depth);
        if (depth <= 0)
            continue;
        // Dots fade and shrink towards the rim: opacity runs from 65 there to 216 at the centre,
        // the radius from 0.74 to 1.2 times the scale.
        painter.setBrush(QColor(215, 220, 198, int(151 * depth + 65)));
        const double radius = (0.74 + 0.46 * depth) * scale;
        painter.drawEllipse(at, radius, radius);
    }

    const QList<HomeRegion>& regions = homeRegions();
    for (int i = 0; i < regions.size(); ++i) {
        const HomeRegion& row = regions.at(i);
        double depth = 0;
        const QPointF at = project(row.longitude, row.latitude, depth);
        if (depth <= nodeDepth)
            continue;
        const double size = nodeRadius(multiples, row.etf);
        const bool selected = i == region;
        const QPen pen(QColor(selected ? "#e8d5a8" : "#9b9482"), selected ? 1.3 : 0.8);
        painter.setPen(pen);
        painter.setBrush(QColor(202, 185, 145, selected ? 65 : 25));
        painter.drawEllipse(at, size, size);
        painter.setBrush(QColor("#e8d5a8"));
        painter.drawEllipse(at, 1.5, 1.5);
        if (!selected)
            continue;
        const double y = at.y() - 21;
        // The market label needs 22 pixels to the elbow and 33 for its line, and goes right only
        // if 66 are free before the 52% edge. At width 400 a node at x 120 is below the limit of
        // 142, so the elbow is at 142 and the line ends at 175; otherwise it is mirrored to the
        // left.
        const bool right = 0.52 * w - 66 > at.x();
        const double g = right ? at.x() + 22 : at.x() - 22;
        const double run = right ? 33 : -33;
        painter.drawLine(QPointF(at.x() + 5, at.y() - 4), QPointF(g, y));
        painter.drawLine(QPointF(g, y), QPointF(g + run, y));
        painter.setPen(QColor("#e8e4d6"));
        painter.drawText(QRectF(std::min(g, g + run), y - 18, 33, 16), Qt::AlignHCenter | Qt::AlignBottom,
                         row.market.toUpper());
    }

    // Drawn outside the node loop, so the caption stays when the selected region has turned to the
    // far side.
    if (region >= 0 && region < regions.size()) {
        QFont caption = font();
        caption.setPixelSize(12);
        painter.setFont(caption);
        painter.setPen(QColor("#c4cec4"));
        painter.drawText(QRectF(0, h - 24, 0.52 * w, 16), Qt::AlignCenter,
                         globeCaption(regions.at(region).latitude, regions.at(region).longitude));
    }
}

double MarketGlobe::nodeRadius(const QHash<QString, double>& multiples, const QString& etf)
{
    const auto value = multiples.constFind(etf);
    // The square root tempers large multiples: 0 gives 4, 1 gives 8, 4 gives 12, and the cap of 15
    // is reached near 7.6.
    return value == multiples.constEnd() || *value < 0 ? 3 : std::min(15.0, 4 + 4 * std::sqrt(*value));
}

int MarketGlobe::regionAt(QPointF position) const
{
    int hit = -1;
    double nearest = 18;
    const QList<HomeRegion>& regions = homeRegions();
    for (int i = 0; i < regions.size(); ++i) {
        double depth = 0;
        const QPointF at = project(regions.at(i).longitude, regions.at(i).latitude, depth);
        if (depth <= nodeDepth)
            continue;
        const double distance = std::hypot(at.x() - position.x(), at.y() - position.y());
        // Nodes can lie closer than 18 pixels to each other, so the search goes on after a first
        // hit. The strict comparison lets the earlier row win a tie.
        if (distance < nearest) {
            nearest = distance;
            hit = i;
        }
    }
    return hit;
}

void MarketGlobe::rotate(double dx, double dy, double yawFactor, double pitchFactor)
{
    // The signs make the surface follow the pointer: dragging 100 pixels right at factor 0.55
    // lowers yaw by 55 degrees, which moves the points right, and dragging down raises pitch.
    yaw -= yawFactor * dx;
    pitch = limitPitch(pitch + pitchFactor * dy);
    cache = QPixmap();
    update();
}

void MarketGlobe::mousePressEvent(QMouseEvent* event)
{
    // pressPoint stays put until the next press to tell a click from a drag, while dragPoint moves
    // on with each step.
    pressPoint = event->position();
    dragPoint = pressPoint;
    setCursor(Qt::ClosedHandCursor);
}

void MarketGlobe::mouseMoveEvent(QMouseEvent* event)
{
    if (!(event->buttons() & Qt::LeftButton))
        return;
    const QPointF offset = event->position() - dragPoint;
    dragPoint = event->position();
    rotate(offset.x(), offset.y(), 0.55, 0.55);
}

void MarketGlobe::mouseReleaseEvent(QMouseEvent* event)
{
    setCursor(Qt::OpenHandCursor);
    const int hit = regionAt(event->position());
    const QPointF moved = event->position() - pressPoint;
    // Less than 5 pixels between press and release counts as a click. An unset regionChosen must
    // not be called, since an empty std::function throws.
    if (hit >= 0 && std::hypot(moved.x(), moved.y()) < 5 && regionChosen)
        regionChosen(hit, false);
}

void MarketGlobe::mouseDoubleClickEvent(QMouseEvent* event)
{
    const int hit = regionAt(event->position());
    // Qt sends press, release, double click, release, so the receiver may get a plain selection
    // before this call and another after it.
    if (hit >= 0 && regionChosen)
        regionChosen(hit, true);
}

void MarketGlobe::wheelEvent(QWheelEvent* event)
{
    const double px = event->pixelDelta().x();
    const double py = event->pixelDelta().y();
    // Without Shift only a mainly sideways swipe turns the globe. Vertical scrolling and wheels
    // that report no pixel delta are ignored, so that a scrolling parent can take them.
    if (!(event->modifiers() & Qt::ShiftModifier)) {
        if (px == 0 || std::fabs(px) < std::fabs(py)) {
            event->ignore();
            return;
        }
        rotate(px, py, 0.45, 0.35);
    } else if (px != 0) {
        rotate(px, py, 0.45, 0.35);
    } else if (py != 0) {
        rotate(0, py, 0.45, 0.35);
    } else {
        // Reached with Shift held and no pixel delta, as with a plain mouse wheel: a notch of 120
        // becomes 24, which tilts the globe by 8.4 degrees.
        const int kx = roundAway(event->angleDelta().x() / 5.0);
        const int ky = roundAway(event->angleDelta().y() / 5.0);
        if (kx == 0 && ky == 0) {
            event->ignore();
            return;
        }
        rotate(kx, ky, 0.45, 0.35);
    }
    event->accept();
}

void MarketGlobe::keyPressEvent(QKeyEvent* event)
{
    if (!regionChosen) {
        QWidget::keyPressEvent(event);
        return;
    }
    const int count = int(homeRegions().size());
    switch (event->key()) {
    case Qt::Key_Left:
        // Adding count keeps the remainder from going negative: from region 0 of nine, (9 + 0 - 1)
        // % 9 is 8, the last row.
        regionChosen((count + region - 1) % count, false);
        break;
    case Qt::Key_Right:
        regionChosen((count + region + 1) % count, false);
        break;
    case Qt::Key_Return:
        regionChosen(region, true);
        break;
    default:
        QWidget::keyPressEvent(event);
    }
}
