/*
 * Supplies the drawing rail's fixed list of entries and paints each button's icon from vector
 * outlines. A button keeps only its key; every paint turns that key into a path and scales it from
 * the icon grid to a centred square of 19 units. List and icons are tied by the key strings alone,
 * so a key renamed in one place must be renamed in the other, or its button shows no icon.
 */
#include "chart/chart_rail.h"

#include <QPainter>
#include <QPen>
#include <QTransform>

namespace {

// A closed outline repeats its first point at the end of the list; an empty list gives an empty
// path.
QPainterPath polyline(std::initializer_list<QPointF> points)
{
    QPainterPath path;
    bool first = true;
    for (const QPointF& p : points) {
        if (first)
            path.moveTo(p);
        else
            path.lineTo(p);
        first = false;
    }
    return path;
}

void addLine(QPainterPath& path, QPointF from, QPointF to)
{
    // Moving first starts a new subpath, so the line is not joined to whatever the path drew
    // before.
    path.moveTo(from);
    path.lineTo(to);
}

QPainterPath undoPath()
{
    QPainterPath path = polyline({{8, 5}, {3, 10}, {8, 15}});
    // The head ended at its lower barb, so the shaft starts again from the tip.
    path.moveTo(3, 10);
    path.lineTo(14, 10);
    path.cubicTo(QPointF(22, 10), QPointF(22, 21), QPointF(14, 21));
    return path;
}

}  // namespace

const QList<ChartRailEntry>& chartRailEntries()
{
    // Built on the first call and kept, so the returned reference stays valid for later callers.
    static const QList<ChartRailEntry> entries{
        {QStringLiteral("cursor"), QStringLiteral("选择／移动")},
        {QStringLiteral("lines"), QStringLiteral("线条与形状")},
        {QStringLiteral("indicators"), QStringLiteral("技术指标")},
        {QStringLiteral("position"), QStringLiteral("仓位与预测")},
        {QStringLiteral("eraser"), QStringLiteral("橡皮擦")},
        {QStringLiteral("text"), QStringLiteral("文字与表格")},
        {QStringLiteral("icons"), QStringLiteral("图标")},
        {QStringLiteral("ruler"), QStringLiteral("尺子")},
        {QStringLiteral("magnet"), QStringLiteral("吸附 K 线顶点")},
        {QStringLiteral("eye"), QStringLiteral("隐藏／显示绘图")},
        {QStringLiteral("undo"), QStringLiteral("撤销")},
        {QStringLiteral("redo"), QStringLiteral("重做")},
    };
    return entries;
}

QPainterPath railIconPath(const QString& key)
{
    QPainterPath path;
    if (key == QLatin1String("cursor")) {
        path = polyline({{4, 3}, {11, 21}, {13, 13}, {21, 11}, {4, 3}});
    } else if (key == QLatin1String("lines")) {
        addLine(path, {4, 19}, {20, 3});
        path.addPath(polyline({{4, 16}, {4, 21}, {9, 21}}));
        path.addPath(polyline({{15, 3}, {21, 3}, {21, 9}}));
    } else if (key == QLatin1String("indicators")) {
        path = polyline({{3, 17}, {8, 10}, {13, 14}, {21, 3}});
        addLine(path, {3, 21}, {21, 21});
    } else if (key == QLatin1String("position")) {
        path.addRect(8, 4, 12, 16);
        addLine(path, {4, 12}, {20, 12});
        addLine(path, {4, 4}, {4, 20});
    } else if (key == QLatin1String("eraser")) {
        path = polyline({{3, 14}, {13, 3}, {21, 10}, {11, 21}, {8, 21}, {3, 14}});
        addLine(path, {7, 10}, {15, 17});
    } else if (key == QLatin1String("text")) {
        path = polyline({{4, 7}, {4, 4}, {20, 4}, {20, 7}});
        addLine(path, {12, 4}, {12, 21});
        addLine(path, {8, 21}, {16, 21});
    } else if (key == QLatin1String("icons")) {
        path.addEllipse(QRectF(3, 3, 18, 18));
        path.moveTo(8, 14);
        path.quadTo(QPointF(12, 19), QPointF(16, 14));
        // A stroke this short shows as a dot, because the button's pen has round caps.
        addLine(path, {8, 9}, {8.2, 9});
        addLine(path, {16, 9}, {16.2, 9});
    } else if (key == QLatin1String("ruler")) {
        path = polyline({{3, 16}, {16, 3}, {21, 8}, {8, 21}, {3, 16}});
        // The ticks start on the ruler's upper left edge, where x + y = 19, and run inwards: 7
        // gives (7, 12) to (10, 15).
        for (double a : {7.0, 11.0, 15.0})
            addLine(path, {a, 19 - a}, {a + 3, 22 - a});
    } else if (key == QLatin1String("magnet")) {
        path.moveTo(5, 3);
        path.lineTo(5, 13);
        path.cubicTo(QPointF(5, 23), QPointF(19, 23), QPointF(19, 13));
        path.lineTo(19, 3);
        path.lineTo(14, 3);
        path.lineTo(14, 13);
        path.cubicTo(QPointF(14, 16), QPointF(10, 16), QPointF(10, 13));
        path.lineTo(10, 3);
        path.closeSubpath();
    } else if (key == QLatin1String("eye")) {
        path.moveTo(2, 12);
        // The control points lie off the grid, but the curve goes only halfway to them: the lids
        // peak at y = 4.5 and 19.5.
        path.quadTo(QPointF(12, -3), QPointF(22, 12));
        path.quadTo(QPointF(12, 27), QPointF(2, 12));
        path.addEllipse(QRectF(8, 8, 8, 8));
    } else if (key == QLatin1String("undo")) {
        path = undoPath();
    } else if (key == QLatin1String("redo")) {
        QTransform mirror;
        // Points are scaled first and then moved, so x becomes 24 - x and the arrow's tip goes
        // from 3 to 21. With the two calls swapped the icon would land left of the grid.
        mirror.translate(24, 0);
        mirror.scale(-1, 1);
        path = mirror.map(undoPath());
    }
    return path;
}

ChartRailButton::ChartRailButton(const QString& key, QWidget* parent)
    : QToolButton(parent)
    , key(key)
{
}

// The base class is not called, so the style draws no frame or text, and the tint alone shows
// hover or press.
void ChartRailButton::paintEvent(QPaintEvent*)
{
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    const double w = width();
    const double h = height();
    if (underMouse() || isDown()) {
        QColor hover = palette().color(QPalette::Highlight);
        hover.setAlpha(38);
        painter.setPen(Qt::NoPen);
        painter.setBrush(hover);
        painter.drawRoundedRect(QRectF(1, 1, w - 2, h - 2), 3, 3);
    }
    // Moving before scaling keeps the offset in widget units: a width of 29 leaves 5 on each side.
    // The pen is scaled too, from 1.6 to about 1.27.
    painter.translate((w - 19) / 2, (h - 19) / 2);
    painter.scale(19.0 / 24, 19.0 / 24);
    painter.setPen(QPen(palette().color(QPalette::Text), 1.6, Qt::SolidLine, Qt::RoundCap, Qt::RoundJoin));
    // Clears the brush the hover tint may have set, which would otherwise fill the outlines.
    painter.setBrush(Qt::NoBrush);
    painter.drawPath(railIconPath(key));
}
