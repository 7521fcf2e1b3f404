#include "chart/chart.h"

#include "chart/cloud_drawings.h"
#include "chart/drawing_icons.h"
#include "chart/drawing_layer.h"
#include "chart/drawing_model.h"
#include "service/uuid_check.h"
#include "ui/dialogs/dialog_keys.h"

#include <QContextMenuEvent>
#include <QInputDialog>
#include <QKeyEvent>
#include <QLineF>
#include <QMouseEvent>
#include <QPainter>
#include <QPointer>
#include <QThread>

#include <algorithm>
#include <cmath>

namespace {

// Drawings recorded before the bands are handed what they paint.
constexpr qsizetype kDrawingsPerLayer = 25;

const QString kDraftColour = QStringLiteral("#6a9cea");

QJsonObject anchor(const QJsonValue& value)
{
    return value.toObject();
}

// The price the magnet snaps to: the candle's open, high, low or close nearest to `price`.
double snapped(const Candle& c, double price)
{
    const auto distance = [price](double v) { return std::abs(v - price); };
    double result = distance(c.high) < distance(c.close) ? c.high : c.close;
    if (distance(result) > distance(c.low))
        result = c.low;
    if (distance(c.open) < distance(result))
        result = c.open;
    return result;
}

bool finishesByItself(const QString& tool)
{
    return tool != QLatin1String("polyline") && tool != QLatin1String("forecast") && tool != QLatin1String("freehand");
}

}  // namespace

ChartWidget::Basis ChartWidget::basis() const
{
    return Basis{symbolKey, instrumentKey, cloud->bindings()};
}

bool ChartWidget::unchanged(const Basis& before) const
{
    return before.symbol == symbolKey && before.instrument == instrumentKey && before.binding == cloud->bindings();
}

bool ChartWidget::selectTool(const QString& key)
{
    if (key == QLatin1String("cursor")) {
        if (!busy)
            ++manualEpoch;
        cancelGesture();
        return true;
    }
    if (!writable() || (DrawingModel::minimum(key) == 0 && key != QLatin1String("eraser")) || view.visibleCount == 0)
        return false;
    if (!busy)
        ++manualEpoch;
    cancelGesture();
    activeTool = key;
    selectedId.clear();
    setFocus(Qt::OtherFocusReason);
    setCursor(Qt::CrossCursor);
    setDrawingVisibility(true);
    invalidatePicture();
    return true;
}

QJsonObject ChartWidget::anchorAt(const QPointF& point) const
{
    if (view.visibleCount == 0)
        return {};
    const QRectF pane = priceArea();
    const auto [low, high] = priceLimits();
    const int offset = std::clamp(int((point.x() - pane.left()) / pane.width() * view.visibleCount), 0,
                                  view.visibleCount - 1);
    const Candle& c = candles[view.firstIndex + offset];
    double price = low + (high - low) * (pane.bottom() - point.y()) / pane.height();
    if (magnet)
        price = snapped(c, price);
    return QJsonObject{{QStringLiteral("time"), double(c.time.toMSecsSinceEpoch())}, {QStringLiteral("price"), price}};
}

DrawingCanvas ChartWidget::drawingCanvas(std::pair<double, double> limits) const
{
    DrawingCanvas canvas;
    canvas.area = priceArea();
    // Every drawing's anchors look their time up among the candles': read once per series.
    if (candleTimes.size() != candles.size()) {
        candleTimes.clear();
        candleTimes.reserve(candles.size());
        for (const Candle& candle : candles)
            candleTimes.append(double(candle.time.toMSecsSinceEpoch()));
    }
    canvas.map = [times = candleTimes, view = view, pane = canvas.area, limits](double time, double price) {
        return ::screenPoint(times, view, pane, time, price, limits);
    };
    canvas.font = font();
    canvas.palette = palette();
    canvas.labels = &drawingLabels;
    return canvas;
}

QPainterPath ChartWidget::drawShape(QPainter* painter, const QJsonObject& object, std::pair<double, double> limits,
                                    bool selected) const
{
    return paintDrawing(painter, object, drawingCanvas(limits), selected);
}

int ChartWidget::picked(const QPointF& point) const
{
    if (!drawingsVisible || view.visibleCount == 0)
        return -1;
    const DrawingCanvas canvas = drawingCanvas(priceLimits());
    if (!canvas.area.contains(point))
        return -1;
    for (qsizetype i = objects.size() - 1; i >= 0; --i) {
        const QJsonObject object = objects[i].toObject();
        const QJsonArray points = object.value(QLatin1String("points")).toArray();
        for (const QJsonValue& p : points) {
            if (QLineF(mapAnchor(canvas, anchor(p)), point).length() <= 7)
                return int(i);
        }
        if (drawingHit(drawingReadings.read(i, object), canvas, point))
            return int(i);
    }
    return -1;
}

void ChartWidget::beginAt(const QPointF& point)
{
    if (!writable() || activeTool.isEmpty() || !priceArea().contains(point))
        return;
    if (draftPoints.isEmpty()) {
        gestureStartObjects = objects;
        draftId = newUuid();
    }
    QJsonObject a = anchorAt(point);
    if (!draftPoints.isEmpty() && draftPoints.last().toObject() == a)
        return;
    draftPoints.append(a);
    const bool position = activeTool == QLatin1String("long") || activeTool == QLatin1String("short");
    if (position && draftPoints.size() == 2) {
        // The second click fixes the end time and the distance; the risk is half the reward.
        const double entry = draftPoints[0].toObject().value(QLatin1String("price")).toDouble();
        const double clicked = a.value(QLatin1String("price")).toDouble();
        const double step = std::max({std::abs(entry) * 0.01, std::abs(clicked - entry), 1e-8});
        const double sign = activeTool == QLatin1String("long") ? 1 : -1;
        a.insert(QStringLiteral("price"), entry + sign * step);
        draftPoints[1] = a;
        QJsonObject stop = a;
        stop.insert(QStringLiteral("price"), entry - sign * step * 0.5);
        draftPoints.append(stop);
    }
    if (finishesByItself(activeTool) && draftPoints.size() >= DrawingModel::minimum(activeTool))
        finishDrawing();
    else
        invalidatePicture();
}

void ChartWidget::finishDrawing()
{
    // The eraser (minimum 0) and an empty draft never make an object.
    const int least = DrawingModel::minimum(activeTool);
    if (activeTool.isEmpty() || least == 0 || draftPoints.isEmpty() || !writable() || draftPoints.size() < least)
        return;
    const QJsonArray base = gestureStartObjects;
    QJsonObject object{{QStringLiteral("id"), draftId},
                       {QStringLiteral("type"), activeTool},
                       {QStringLiteral("points"), draftPoints},
                       {QStringLiteral("color"), QStringLiteral("#397df6")},
                       {QStringLiteral("width"), 2}};
    if (activeTool == QLatin1String("long") || activeTool == QLatin1String("short"))
        object.insert(QStringLiteral("quantity"), 1);
    static const QStringList withContent{"text", "note", "comment", "icon", "table"};
    if (!withContent.contains(activeTool)) {
        placeDrawing(base, object);
        return;
    }
    // The draft stays on the chart while its content is asked for.
    const Basis before = basis();
    editContent(object, [this, base, before, id = draftId](std::optional<QJsonObject> edited) {
        // Only the draft the dialog was opened for is placed or abandoned; one cancelled
        // meanwhile (a control, another finish) stays gone.
        if (draftId != id)
            return;
        if (edited && unchanged(before))
            placeDrawing(base, *edited);
        else
            cancelGesture();
    });
}

void ChartWidget::placeDrawing(const QJsonArray& base, const QJsonObject& object)
{
    const QString id = object.value(QLatin1String("id")).toString();
    lastFinishedDraft = QJsonObject{
        {QStringLiteral("id"), id},
        {QStringLiteral("hash"), DrawingModel::draftHash(id, object.value(QLatin1String("type")).toString(),
                                                         object.value(QLatin1String("points")).toArray())}};
    cancelGesture();
    if (objects != base) {
        // The list changed while the drawing was under way (an account update): drop it.
        lastFinishedDraft = {};
        return;
    }
    selectedId = id;
    QJsonArray next = base;
    next.append(object);
    commit(next);
}

void ChartWidget::editObject(int index)
{
    if (index < 0 || index >= objects.size() || !writable())
        return;
    const QJsonArray copy = objects;
    const Basis before = basis();
    editContent(copy[index].toObject(), [this, copy, index, before](std::optional<QJsonObject> edited) {
        if (edited)
            commitEdit(copy, index, *edited, before);
    });
}

void ChartWidget::commitEdit(const QJsonArray& base, int index, const QJsonObject& object, const Basis& before)
{
    if (objects != base || !unchanged(before))
        return;
    QJsonArray next = base;
    next[index] = object;
    commit(next);
}

bool ChartWidget::editContent(const QJsonObject& object, std::function<void(std::optional<QJsonObject>)> done)
{
    const QString type = object.value(QLatin1String("type")).toString();
    const QPointer<ChartWidget> self(this);
    static const QStringList labelled{"text", "note", "comment", "flag", "price-alert"};
    const bool table = type == QLatin1String("table");
    if (labelled.contains(type) || table) {
        QString text = object.value(QLatin1String("text")).toString();
        if (table) {
            QStringList lines;
            for (const QJsonValue& row : object.value(QLatin1String("table")).toArray()) {
                QStringList cells;
                for (const QJsonValue& cell : row.toArray())
                    cells.append(cell.toString());
                lines.append(cells.join(QLatin1Char('\t')));
            }
            text = lines.join(QLatin1Char('\n'));
        }
        QInputDialog* dialog = newInput(table ? QStringLiteral("表格") : QStringLiteral("编辑标注"),
                                        table ? QStringLiteral("从电子表格粘贴内容，列以制表符分隔") : QStringLiteral("标注文字"));
        dialog->setOption(QInputDialog::UsePlainTextEditForTextInput);
        // A table's columns are typed with Tab; a label's text leaves its field with it.
        if (!table)
            tabLeavesTextFields(dialog);
        dialog->setTextValue(text);
        answerWhenFinished(dialog, [dialog, object, table]() {
            QJsonObject edited = object;
            const QString entered = dialog->textValue();
            if (table) {
                QJsonArray rows;
                for (const QString& line : entered.split(QLatin1Char('\n')))
                    rows.append(QJsonArray::fromStringList(line.split(QLatin1Char('\t'))));
                edited.insert(QStringLiteral("table"), rows);
            } else {
                edited.insert(QStringLiteral("text"), entered.left(4000));
            }
            return edited;
        }, done);
        dialog->open();
        return true;
    }
    if (type == QLatin1String("icon")) {
        DrawingIcons::pick(this, object, [self, done](std::optional<QJsonObject> edited) {
            if (self)
                done(std::move(edited));
        });
        return true;
    }
    const bool position = type == QLatin1String("long") || type == QLatin1String("short");
    if (position || type == QLatin1String("ruler")) {
        const QString key = position ? QStringLiteral("quantity") : QStringLiteral("amount");
        QInputDialog* dialog = newInput(QStringLiteral("编辑测量参数"), position ? QStringLiteral("持仓数量") : QStringLiteral("投资金额"));
        dialog->setInputMode(QInputDialog::DoubleInput);
        dialog->setDoubleRange(0, 1e15);
        dialog->setDoubleDecimals(6);
        dialog->setDoubleStep(1);
        dialog->setDoubleValue(object.value(key).toDouble(1));
        answerWhenFinished(dialog, [dialog, object, key]() {
            QJsonObject edited = object;
            edited.insert(key, dialog->doubleValue());
            return edited;
        }, done);
        dialog->open();
        return true;
    }
    return false;
}

QInputDialog* ChartWidget::newInput(const QString& title, const QString& label)
{
    auto* dialog = new QInputDialog(this);
    dialog->setAttribute(Qt::WA_DeleteOnClose);
    dialog->setWindowTitle(title);
    dialog->setLabelText(label);
    return dialog;
}

void ChartWidget::answerWhenFinished(QDialog* dialog, std::function<QJsonObject()> accepted,
                                     std::function<void(std::optional<QJsonObject>)> done)
{
    // One answer when the dialog finishes; a dialog that goes away with the chart gives none.
    const QPointer<ChartWidget> self(this);
    connect(dialog, &QDialog::finished, dialog, [self, accepted, done](int result) {
        if (!self)
            return;
        if (result == QDialog::Accepted)
            done(accepted());
        else
            done(std::nullopt);
    });
}

void ChartWidget::paintDrawings(QPainter& painter, std::pair<double, double> limits) const
{
    const DrawingCanvas canvas = drawingCanvas(limits);
    painter.save();
    painter.setRenderHint(QPainter::Antialiasing, true);
    // Up to four threads share the rasterizing and blending, from the first drawings on while
    // the rest are recorded; more gain little over what the bands repeat.
    const qsizetype shown = drawingsVisible ? objects.size() : 0;
    DrawingLayers layers(painter, canvas.area, std::clamp(QThread::idealThreadCount(), 1, 4),
                         int((shown + kDrawingsPerLayer - 1) / kDrawingsPerLayer) + (draftPoints.isEmpty() ? 0 : 1));
    if (drawingsVisible) {
        const QString edited = editedObject.value(QLatin1String("id")).toString();
        DrawingLayer* layer = nullptr;
        for (qsizetype i = 0; i < objects.size(); ++i) {
            if (i % kDrawingsPerLayer == 0)
                layer = &layers.next();
            const QJsonObject object = objects[i].toObject();
            const QString id = object.value(QLatin1String("id")).toString();
            const bool replaced = !editedObject.isEmpty() && id == edited;
            recordDrawing(*layer, drawingReadings.read(i, replaced ? editedObject : object), canvas,
                          !selectedId.isEmpty() && id == selectedId);
        }
        drawingReadings.keep(objects.size());
    }
    if (!draftPoints.isEmpty()) {
        QJsonArray points = draftPoints;
        if (canvas.area.contains(hoverPoint) && activeTool != QLatin1String("freehand"))
            points.append(anchorAt(hoverPoint));
        const QJsonObject draft{{QStringLiteral("type"), activeTool},
                                {QStringLiteral("points"), points},
                                {QStringLiteral("color"), kDraftColour}};
        recordDrawing(layers.next(), readDrawing(draft), canvas, true);
    }
    layers.finish();
    painter.restore();
    drawingLabels.sweep();
}

QString ChartWidget::legendPrompt() const
{
    if (!activeTool.isEmpty())
        return QStringLiteral("%1 · 选择锚点 %2 · Enter 完成 · Esc 取消")
            .arg(DrawingModel::label(activeTool))
            .arg(draftPoints.size() + 1);
    const QString status = cloud->statusText();
    if (!cloud->owner().isEmpty() && !status.isEmpty() && !status.startsWith(QStringLiteral("画线已同步")))
        return status;
    return alertMessage;
}

void ChartWidget::mousePressEvent(QMouseEvent* event)
{
    ++manualEpoch;
    if (event->button() != Qt::LeftButton || view.visibleCount == 0) {
        QWidget::mousePressEvent(event);
        return;
    }
    const QPointF p = event->position();
    hoverPoint = p;
    setFocus(Qt::MouseFocusReason);
    if (activeTool == QLatin1String("eraser") && writable()) {
        const int i = picked(p);
        if (i >= 0) {
            QJsonArray next = objects;
            next.removeAt(i);
            commit(next);
        }
    } else if (!activeTool.isEmpty()) {
        beginAt(p);
    } else {
        const int i = picked(p);
        if (i < 0) {
            selectedId.clear();
        } else {
            const QJsonObject object = objects[i].toObject();
            selectedId = object.value(QLatin1String("id")).toString();
            if (writable()) {
                const DrawingCanvas canvas = drawingCanvas(priceLimits());
                const QJsonArray points = object.value(QLatin1String("points")).toArray();
                editedPoint = -1;
                for (qsizetype k = 0; k < points.size(); ++k) {
                    if (QLineF(mapAnchor(canvas, anchor(points[k])), p).length() <= 8) {
                        editedPoint = int(k);
                        break;
                    }
                }
                editedObject = object;
                gestureStartObjects = objects;
            }
        }
        dragging = true;
        pressFirstIndex = view.firstIndex;
        pressPoint = p;
        setCursor(Qt::ClosedHandCursor);
        invalidatePicture();
    }
    event->accept();
}

void ChartWidget::mouseMoveEvent(QMouseEvent* event)
{
    const QPointF p = event->position();
    const QRectF pane = priceArea();
    // The crosshair's old place must still be known when only the crosshair moves; every
    // other move changes the picture itself.
    if (!activeTool.isEmpty() || dragging)
        hoverPoint = p;
    if (activeTool == QLatin1String("freehand") && (event->buttons() & Qt::LeftButton) && !draftPoints.isEmpty()
        && draftPoints.size() <= 1999 && pane.contains(p)) {
        const QJsonObject a = anchorAt(p);
        if (draftPoints.last().toObject() != a)
            draftPoints.append(a);
        invalidatePicture();
        return;
    }
    if (dragging && !editedObject.isEmpty() && pane.contains(p)) {
        const QString id = editedObject.value(QLatin1String("id")).toString();
        QJsonArray points;
        for (const QJsonValue& value : std::as_const(gestureStartObjects)) {
            if (value.toObject().value(QLatin1String("id")).toString() == id) {
                points = value.toObject().value(QLatin1String("points")).toArray();
                break;
            }
        }
        const QJsonObject now = anchorAt(p);
        if (editedPoint >= 0 && editedPoint < points.size()) {
            points[editedPoint] = now;
        } else {
            // Every move starts again from the press, so steps never accumulate rounding.
            const QJsonObject start = anchorAt(pressPoint);
            const double dt = now.value(QLatin1String("time")).toDouble() - start.value(QLatin1String("time")).toDouble();
            const double dp = now.value(QLatin1String("price")).toDouble() - start.value(QLatin1String("price")).toDouble();
            for (qsizetype k = 0; k < points.size(); ++k) {
                const QJsonObject old = points[k].toObject();
                QJsonObject moved = old;
                moved.insert(QStringLiteral("time"), old.value(QLatin1String("time")).toDouble() + dt);
                moved.insert(QStringLiteral("price"), old.value(QLatin1String("price")).toDouble() + dp);
                points[k] = moved;
            }
        }
        editedObject.insert(QStringLiteral("points"), points);
        invalidatePicture();
        return;
    }
    if (dragging) {
        moveRange(pressFirstIndex + roundAway((pressPoint.x() - p.x()) * view.visibleCount / pane.width()));
        return;
    }
    setCursor(hoveredIndex() != -1 ? Qt::CrossCursor : Qt::ArrowCursor);
    // A drawing in progress follows the pointer inside the picture; otherwise only the
    // crosshair moves.
    if (!activeTool.isEmpty() && !draftPoints.isEmpty())
        invalidatePicture();
    else
        moveCrosshair(p);
}

void ChartWidget::mouseReleaseEvent(QMouseEvent* event)
{
    if (event->button() != Qt::LeftButton)
        return;
    if (activeTool == QLatin1String("freehand") && !draftPoints.isEmpty()) {
        if (draftPoints.size() < 2)
            cancelGesture();
        else
            finishDrawing();
    }
    if (dragging && !editedObject.isEmpty() && objects == gestureStartObjects
        && QLineF(event->position(), pressPoint).length() > 2) {
        const int index = DrawingModel::indexOf(objects, editedObject.value(QLatin1String("id")).toString());
        if (index >= 0)
            commitEdit(objects, index, editedObject, basis());
    }
    editedObject = {};
    dragging = false;
    editedPoint = -1;
    setCursor(Qt::CrossCursor);
    invalidatePicture();
}

void ChartWidget::mouseDoubleClickEvent(QMouseEvent* event)
{
    if (event->button() != Qt::LeftButton) {
        event->ignore();
        return;
    }
    if (activeTool == QLatin1String("polyline") || activeTool == QLatin1String("forecast")) {
        finishDrawing();
    } else if (activeTool.isEmpty()) {
        const int i = picked(event->position());
        cancelGesture();
        if (i < 0)
            resetRange();
        else
            editObject(i);
    }
    event->accept();
}

void ChartWidget::keyPressEvent(QKeyEvent* event)
{
    ++manualEpoch;
    if (event->matches(QKeySequence::Undo) || event->matches(QKeySequence::Redo)) {
        history(event->matches(QKeySequence::Redo));
        event->accept();
        return;
    }
    const int step = view.visibleCount > 19 ? view.visibleCount / 10 : 1;
    // A held key repeats its step of the view until released.
    const int key = event->key();
    if (event->isAutoRepeat()
        && (key == Qt::Key_Left || key == Qt::Key_Right || key == Qt::Key_Plus || key == Qt::Key_Equal || key == Qt::Key_Minus))
        viewStepped();
    switch (key) {
    case Qt::Key_Return:
    case Qt::Key_Enter:
        finishDrawing();
        break;
    case Qt::Key_Backspace:
    case Qt::Key_Delete: {
        if (selectedId.isEmpty()) {
            QWidget::keyPressEvent(event);
            return;
        }
        if (const int index = DrawingModel::indexOf(objects, selectedId); index >= 0) {
            QJsonArray next = objects;
            next.removeAt(index);
            commit(next);
        }
        break;
    }
    case Qt::Key_Plus:
    case Qt::Key_Equal:
        zoom(roundAway(0.8 * view.visibleCount), 0.5);
        break;
    case Qt::Key_Minus:
        zoom(roundAway(1.25 * view.visibleCount), 0.5);
        break;
    case Qt::Key_Escape:
        cancelGesture();
        break;
    case Qt::Key_Home:
        resetRange();
        break;
    case Qt::Key_Left:
        moveRange(view.firstIndex - step);
        break;
    case Qt::Key_Right:
        moveRange(view.firstIndex + step);
        break;
    default:
        QWidget::keyPressEvent(event);
        return;
    }
    event->accept();
}

void ChartWidget::keyReleaseEvent(QKeyEvent* event)
{
    // Repeats of a held key come as releases and presses marked as repeats; only the last
    // release ends the steps.
    if (!event->isAutoRepeat())
        stepsSettled();
    QWidget::keyReleaseEvent(event);
}

void ChartWidget::leaveEvent(QEvent* event)
{
    moveCrosshair(QPointF(-1, -1));
    QWidget::leaveEvent(event);
}

void ChartWidget::contextMenuEvent(QContextMenuEvent* event)
{
    showTools(event->pos(), event->globalPos(), false);
}
