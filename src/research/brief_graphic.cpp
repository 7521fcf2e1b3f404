/*
 * Draws one section of a briefing as a line, a half-circle gauge, a histogram or a treemap. The
 * constructor stores the kind and the section's JSON, and paintEvent picks the paint method by
 * kind. Each method reads its own keys, has the briefing functions lay the shapes out for the
 * widget's current size and then draws them, so no layout is kept between paints.
 */
#include "research/brief_graphic.h"

#include "research/briefing_geometry.h"
#include "research/briefing_text.h"

#include <QFontMetrics>
#include <QPainter>
#include <QPainterPath>

BriefGraphic::BriefGraphic(int graphicKind, const QJsonObject& section)
    : kind(graphicKind), data(section)
{
}

void BriefGraphic::paintEvent(QPaintEvent*)
{
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    // Lightness runs from 0 to 255. A window colour of #202020 has 32 and counts as dark; reading
    // it at each paint lets a palette change take effect on the next one.
    const bool dark = palette().color(QPalette::Window).lightness() <= 127;
    switch (kind) {
    case Line:
        paintLine(painter, dark);
        break;
    case Gauge:
        paintGauge(painter, dark);
        break;
    case Histogram:
        paintHistogram(painter, dark);
        break;
    // Any kind other than the three above is drawn as a treemap.
    default:
        paintTreemap(painter);
        break;
    }
}

void BriefGraphic::paintLine(QPainter& painter, bool dark) const
{
    const QList<QPointF> points = briefing::linePoints(data.value(QLatin1String("points")).toArray(), width(), height());
    if (points.size() < 2) {
        painter.drawText(rect(), Qt::AlignCenter, QStringLiteral("暂无日内走势"));
        return;
    }
    QPainterPath path(points.first());
    for (qsizetype i = 1; i < points.size(); ++i)
        path.lineTo(points.at(i));
    // The colour follows the section's changePct, not whether the drawn points rise or fall.
    painter.setPen(QPen(briefing::sign(briefing::numberOr(data.value(QLatin1String("changePct"))), dark), 1.9, Qt::SolidLine,
                        Qt::RoundCap, Qt::RoundJoin));
    painter.drawPath(path);
}

void BriefGraphic::paintGauge(QPainter& painter, bool dark) const
{
    const briefing::Gauge shape = briefing::gauge(briefing::numberOr(data.value(QLatin1String("score"))), width(), height());
    const QColor text = palette().color(QPalette::WindowText);
    painter.setPen(QPen(QColor(dark ? "#44473f" : "#e7e7e2"), 11, Qt::SolidLine, Qt::SquareCap, Qt::BevelJoin));
    // Qt counts arcs in sixteenths of a degree, counterclockwise from three o'clock, so this track
    // is the upper half circle.
    painter.drawArc(shape.square, 0, 180 * 16);
    if (shape.span > 0) {
        painter.setPen(QPen(text, 11, Qt::SolidLine, Qt::SquareCap, Qt::BevelJoin));
        // Starts at the left end and runs clockwise because the span is negated. A span of 1440 is
        // 90 degrees and fills the left half of the track.
        painter.drawArc(shape.square, 180 * 16, -shape.span);
    }
    QFont font = this->font();
    font.setPixelSize(shape.textPixels);
    font.setWeight(QFont::Bold);
    painter.setFont(font);
    painter.setPen(text);
    // The text sits on the bottom of this box, 13 pixels above the widget's edge: with height 100
    // and radius 60 the box runs from 27 to 87.
    const QRectF box(0, height() - 13 - shape.radius, width(), shape.radius);
    painter.drawText(box, Qt::AlignHCenter | Qt::AlignBottom, briefing::number(data.value(QLatin1String("ratio")), 2, true) + u'×');
}

void BriefGraphic::paintHistogram(QPainter& painter, bool dark) const
{
    const QList<briefing::Bar> bars = briefing::histogram(data.value(QLatin1String("bins")).toArray(), width(), height());
    QFont font = this->font();
    font.setPixelSize(11);
    painter.setFont(font);
    const QPen text(palette().color(QPalette::WindowText));
    for (const briefing::Bar& bar : bars) {
        painter.fillRect(bar.bar, briefing::sign(bar.direction, dark));
        painter.setPen(text);
        painter.drawText(bar.countBox, Qt::AlignCenter, bar.count);
        painter.drawText(bar.labelBox, Qt::AlignCenter, bar.band);
    }
}

void BriefGraphic::paintTreemap(QPainter& painter) const
{
    const QList<briefing::Cell> cells = briefing::treemap(data.value(QLatin1String("items")).toArray(), QRectF(0, 0, width(), height()));
    QFont font = this->font();
    font.setPixelSize(12);
    const QFontMetrics metrics(font);
    for (const briefing::Cell& cell : cells) {
        if (cell.rect.width() < 2 || cell.rect.height() < 2)
            continue;
        // The heat map keeps the light palette's colours in both themes: white text reads on them.
        painter.fillRect(cell.rect, briefing::sign(cell.changePct, false));
        // Smaller cells keep their colour but get no text; 41 by 25 is the smallest whole-pixel
        // size that is labelled.
        if (cell.rect.width() <= 40 || cell.rect.height() <= 24)
            continue;
        // The clip set below must end with this cell, or the next cell's fill would be cut to this
        // rectangle.
        painter.save();
        painter.setPen(Qt::white);
        painter.setClipRect(cell.rect);
        painter.setFont(font);
        // The 12 is the 6-pixel margin on each side of the text box below, so a cell 41 wide
        // leaves 29 for the name. The metrics use the same font as the painter, which keeps the
        // measured width true.
        QString label = metrics.elidedText(cell.name, Qt::ElideRight, std::max(1, int(cell.rect.width()) - 12));
        // The change goes on a second line, which needs a cell taller than 47 pixels.
        if (cell.rect.height() > 47)
            label += u'\n' + briefing::pct(cell.changePct);
        painter.drawText(cell.rect.adjusted(6, 2, -6, -2), Qt::AlignLeft | Qt::AlignVCenter, label);
        painter.restore();
    }
}
