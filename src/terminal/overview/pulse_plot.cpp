/*
 * Paints the return lines of the pulse card and a read-out for the day under the cursor. The page
 * fills the public fields, sets dirty and calls update(). paintEvent() then redraws the pixmap
 * through paintData() and lays paintCursor() over it. Mouse and keys change only hoverX, an x in
 * widget pixels, so moving the cursor leaves the pixmap as it is. Both paint steps and the key
 * handler take their geometry from pulseFrame() with the current size, which keeps slots and
 * pixels in agreement.
 */
#include "terminal/overview/pulse_plot.h"

#include "terminal/overview/home_text.h"
#include "terminal/overview/pulse_layout.h"

#include <QHash>
#include <QKeyEvent>
#include <QMouseEvent>
#include <QPainter>

#include <algorithm>
#include <cmath>

namespace {

// Segments per stroked run of a return line.
constexpr qsizetype strokeRun = 8;

}  // namespace

PulsePlot::PulsePlot()
{
    setMinimumHeight(220);
    // Sets the minimum and maximum height together, so a layout can vary the width only.
    setFixedHeight(306);
    setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Expanding);
    // Without tracking, Qt sends move events only while a button is held, and the read-out would
    // not follow a plain hover.
    setAttribute(Qt::WA_MouseTracking);
    // Key events reach the plot only when it has focus; this policy lets it take focus by Tab as
    // well as by click.
    setFocusPolicy(Qt::StrongFocus);
    setObjectName(QStringLiteral("marketPulse"));
}

void PulsePlot::mouseMoveEvent(QMouseEvent* event)
{
    // Kept even when it lies in a margin; paintCursor() decides whether there is anything to show
    // there.
    hoverX = int(std::lround(event->position().x()));
    update();
}

void PulsePlot::leaveEvent(QEvent*)
{
    // -1 stands for no cursor, and the next arrow key then starts from the latest day.
    hoverX = -1;
    update();
}

// Turns the cursor's x into a slot, moves the slot and turns it back into an x, so keys and mouse
// share hoverX as their one state. Keys that are not used here go to QWidget, which leaves them
// for the parent widget.
void PulsePlot::keyPressEvent(QKeyEvent* event)
{
    if (dates.isEmpty()) {
        QWidget::keyPressEvent(event);
        return;
    }
    const PulseFrame frame = pulseFrame(width(), height());
    const int n = int(dates.size());
    // With no cursor the walk starts at the last day. For 190 dates, Left then gives slot 188,
    // while Right gives 190 and is clamped back to 189.
    int slot = hoverX < 0 ? n - 1 : frame.slotAt(hoverX, n);
    switch (event->key()) {
    case Qt::Key_Left:
        --slot;
        break;
    case Qt::Key_Right:
        ++slot;
        break;
    case Qt::Key_Home:
        slot = 0;
        break;
    case Qt::Key_End:
        slot = n - 1;
        break;
    case Qt::Key_Escape:
        hoverX = -1;
        update();
        return;
    default:
        QWidget::keyPressEvent(event);
        return;
    }
    // n is at least 1 because empty dates returned above; std::clamp needs its lower bound not to
    // exceed the upper one.
    hoverX = frame.cursorX(std::clamp(slot, 0, n - 1), n);
    update();
}

void PulsePlot::paintEvent(QPaintEvent*)
{
    // The pixmap is sized in device pixels but drawn in widget units. At a ratio of 1.5 a plot of
    // 400 by 306 gets a pixmap of 600 by 459, which keeps lines and text sharp.
    const double ratio = devicePixelRatioF();
    const QSize target(int(std::lround(width() * ratio)), int(std::lround(height() * ratio)));
    // Anything paintData() reads that is not compared here needs dirty to be set, or the old
    // picture stays.
    if (cache.size() != target || cacheKey != palette().cacheKey() || cacheRatio != ratio || dirty) {
        cache = QPixmap(target);
        cache.setDevicePixelRatio(ratio);
        cache.fill(Qt::transparent);
        // This painter ends with the block, before the pixmap is drawn onto the widget below.
        QPainter painter(&cache);
        paintData(painter);
        cacheKey = palette().cacheKey();
        cacheRatio = ratio;
        dirty = false;
    }
    QPainter painter(this);
    painter.drawPixmap(0, 0, cache);
    paintCursor(painter);
}

// Draws from back to front: background, grid, lines, end dots with labels, then months. It must
// not read hoverX, since its result outlives cursor moves.
void PulsePlot::paintData(QPainter& painter)
{
    painter.setRenderHint(QPainter::Antialiasing);
    const PulseFrame frame = pulseFrame(width(), height());
    const bool dark = palette().color(QPalette::Window).lightness() < 128;
    painter.fillRect(rect(), QColor(dark ? "#1b1e1a" : "#fafaf8"));

    // Without a base the range is worked out from an empty list, so the grid is still drawn behind
    // the empty text.
    const PulseRange range = pulseRange(base.isValid() ? tracks : QList<Track>());
    QFont small = font();
    small.setPixelSize(12);
    painter.setFont(small);
    for (const double v : pulseGridValues(range)) {
        const int y = int(std::lround(frame.valueY(v, range.lo, range.hi)));
        // A tolerance instead of a test for equality, so a grid value left a hair off zero by
        // rounding still gets the solid line.
        const bool zero = std::fabs(v) <= 1e-12;
        painter.setPen(QPen(QColor(zero ? (dark ? "#43464d" : "#bababa") : (dark ? "#43464d" : "#dddddd")),
                            zero ? 1.2 : 0.8, zero ? Qt::SolidLine : Qt::DotLine, Qt::FlatCap, Qt::BevelJoin));
        painter.drawLine(QPointF(PulseFrame::left, y), QPointF(frame.right, y));
        painter.setPen(palette().color(QPalette::Text));
        painter.drawText(QRect(QPoint(0, y - 9), QPoint(39, y + 8)), Qt::AlignRight | Qt::AlignVCenter, pulseGridLabel(v));
    }

    const QRect plotArea(QPoint(PulseFrame::left, PulseFrame::top), QPoint(frame.right, frame.bottom));
    if (!base.isValid()) {
        painter.drawText(plotArea, Qt::AlignCenter, emptyText);
        return;
    }

    const int n = int(dates.size());
    // Tracks may lack days that others have, so a point's place comes from its date and not from
    // its index in the track. A date missing from dates would look up as slot 0, so dates must
    // hold the date of every point.
    QHash<QDate, int> slotOf;
    for (int k = 0; k < n; ++k)
        slotOf.insert(dates.at(k), k);
    const auto pointAt = [&](const std::pair<QDate, double>& point) {
        return QPointF(frame.slotX(slotOf.value(point.first), n), frame.valueY(point.second, range.lo, range.hi));
    };
    struct Entry {
        double y;
        int track;
    };
    QList<Entry> entries;
    for (int t = 0; t < tracks.size(); ++t) {
        const Track& track = tracks.at(t);
        if (track.points.isEmpty())
            continue;
        // The runs drawn from this share their end points: 20 points give runs starting at 0, 8
        // and 16 with 9, 9 and 4 points. A single point draws no line but still gets its dot and
        // label.
        QPolygonF line;
        line.reserve(track.points.size());
        for (const auto& point : track.points)
            line.append(pointAt(point));
        painter.setPen(QPen(track.colour, 2.15, Qt::SolidLine, Qt::RoundCap, Qt::RoundJoin));
        painter.setBrush(Qt::NoBrush);
        // Stroked in short runs: the antialiased stroke of one long line costs far more than
        // its runs together (13 of 16 ms for five nine-month lines). Round caps close the
        // runs where they meet, as the round joins would.
        for (qsizetype i = 0; i + 1 < line.size(); i += strokeRun)
            painter.drawPolyline(line.constData() + i, int(std::min<qsizetype>(strokeRun + 1, line.size() - i)));
        entries.append({pointAt(track.points.constLast()).y(), t});
    }
    // Ties go by track order, so lines that end at the same height keep their labels in a fixed
    // order.
    std::sort(entries.begin(), entries.end(), [](const Entry& a, const Entry& b) {
        return a.y != b.y ? a.y < b.y : a.track < b.track;
    });
    QList<double> heights;
    for (const Entry& entry : std::as_const(entries))
        heights.append(entry.y);
    // Read back by index below, so heights.at(i) has to stay the height for entries.at(i).
    heights = spreadLabels(heights, frame.bottom);

    QFont bold = small;
    bold.setWeight(QFont::Bold);
    for (qsizetype i = 0; i < entries.size(); ++i) {
        const Track& track = tracks.at(entries.at(i).track);
        // The dot stays at the true value while the text may have been moved to avoid its
        // neighbours; the thin line joins the two.
        const QPointF end = pointAt(track.points.constLast());
        const double label = heights.at(i);
        painter.setPen(QPen(palette().color(QPalette::Base), 1.7, Qt::SolidLine, Qt::FlatCap, Qt::BevelJoin));
        painter.setBrush(track.colour);
        painter.drawEllipse(QRectF(end.x() - 3.8, end.y() - 3.8, 7.6, 7.6));
        painter.setBrush(Qt::NoBrush);
        painter.setPen(QPen(track.colour, 1, Qt::SolidLine, Qt::FlatCap, Qt::BevelJoin));
        painter.drawLine(QPointF(end.x() + 6, end.y()), QPointF(frame.right + 8, label));
        painter.drawLine(QPointF(frame.right + 8, label), QPointF(frame.right + 12, label));
        painter.setFont(bold);
        painter.drawText(QPointF(frame.right + 15, label - 3), track.label);
        painter.drawText(QPointF(frame.right + 15, label + 12), signedPercent(track.points.constLast().second));
    }

    painter.setFont(small);
    painter.setPen(palette().color(QPalette::Text));
    for (const int index : monthLabelIndexes(n, frame.wide)) {
        // Centres a box 60 wide on its slot and then keeps it inside the plot: a slot at the right
        // edge gets a box that ends there. In a frame too narrow for both limits the left one
        // wins.
        const double x = std::max(std::min(frame.slotX(index, n) - 30, double(frame.right - 60)), double(PulseFrame::left));
        painter.drawText(QRectF(x, frame.bottom + 5, 60, 20), Qt::AlignHCenter | Qt::AlignVCenter,
                         dates.at(index).toString(QStringLiteral("yyyy.MM")));
    }
}

void PulsePlot::paintCursor(QPainter& painter)
{
    const PulseFrame frame = pulseFrame(width(), height());
    if (hoverX < PulseFrame::left || hoverX > frame.right || dates.isEmpty())
        return;
    const int n = int(dates.size());
    // The line is drawn at hoverX itself, while the figures belong to the slot that x falls into.
    const QDate day = dates.at(frame.slotAt(hoverX, n));
    painter.setPen(QPen(palette().color(QPalette::Mid), 1, Qt::DashLine, Qt::FlatCap, Qt::BevelJoin));
    painter.drawLine(QPointF(hoverX, PulseFrame::top), QPointF(hoverX, frame.bottom));

    QStringList lines{isoDay(day)};
    // A track without a point on that day adds no row, so a gap is not shown as a value.
    for (const Track& track : std::as_const(tracks)) {
        for (const auto& point : track.points) {
            if (point.first == day) {
                lines.append(track.code + QStringLiteral("    ") + signedPercent(point.second));
                break;
            }
        }
    }
    QFont readout = font();
    readout.setPixelSize(12);
    painter.setFont(readout);
    const QFontMetrics metrics(readout);
    int widest = 0;
    for (const QString& line : std::as_const(lines))
        widest = std::max(widest, metrics.horizontalAdvance(line));
    const int boxWidth = widest + 22;
    // The box goes right of the cursor if it fits, else left. With a right edge of 600 and a box
    // of 120, a cursor at 100 puts it at 112 and a cursor at 500 at 368; it never starts left of
    // 3.
    const int x = hoverX + 13 + boxWidth < frame.right ? hoverX + 12 : std::max(hoverX - boxWidth - 12, 3);
    const int textHeight = metrics.lineSpacing() * int(lines.size());
    painter.setRenderHint(QPainter::Antialiasing);
    painter.setPen(palette().color(QPalette::Midlight));
    painter.setBrush(palette().color(QPalette::Base));
    painter.drawRoundedRect(QRectF(x, 27, boxWidth, textHeight + 14), 5, 5);
    painter.setPen(palette().color(QPalette::Text));
    painter.drawText(QRect(QPoint(x + 10, 33), QPoint(x + boxWidth - 5, textHeight + 38)), Qt::AlignLeft | Qt::AlignTop,
                     lines.join(u'\n'));
}
