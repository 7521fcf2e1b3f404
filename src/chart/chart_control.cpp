/*
 * Describes the chart's controls as JSON, runs one of them by id and reports the chart's state.
 * controlEntries() works out from the view, the draft and the account which controls exist and are
 * supported; applyControl() looks its id up in that same list, so a control offered as unsupported
 * is refused before anything changes. It takes stateSnapshot() on both sides of the action and
 * answers with both. nativeObservation() extends the same snapshot with geometry, draft and
 * annotation details.
 */
#include "chart/chart.h"

#include "chart/cloud_drawings.h"
#include "chart/drawing_model.h"
#include "market/json_number.h"

#include <QJsonArray>

#include <cmath>

namespace {

// Splits a key of the form kind:name at its first colon. For chart "c1" and key "action:zoom-in"
// the id is "c1:action:zoom-in", the kind "action" and the first alias "zoom-in". applyControl()
// dispatches on this kind and the part after the colon, so a new key must keep the form.
QJsonObject entry(const QString& chartId, const QString& key, const QString& label, bool supported)
{
    const qsizetype colon = key.indexOf(QLatin1Char(':'));
    const QString name = key.mid(colon + 1);
    return QJsonObject{{QStringLiteral("key"), key},
                       {QStringLiteral("id"), chartId + QLatin1Char(':') + key},
                       {QStringLiteral("chartId"), chartId},
                       {QStringLiteral("kind"), key.left(colon)},
                       {QStringLiteral("label"), label},
                       {QStringLiteral("aliases"), QJsonArray{name, label}},
                       {QStringLiteral("supported"), supported}};
}

QJsonObject failure(const char* code)
{
    return QJsonObject{{QStringLiteral("acted"), false}, {QStringLiteral("error"), QString::fromLatin1(code)}};
}

bool finiteNumber(const QJsonValue& value)
{
    return value.isDouble() && std::isfinite(value.toDouble());
}

}  // namespace

// Hashes the open draft by id, tool and points with the function nativeObservation() applies to
// finished objects, so the two hashes can be compared.
QString ChartWidget::draftHash() const
{
    return DrawingModel::draftHash(draftId, activeTool, draftPoints);
}

QJsonArray ChartWidget::controlEntries() const
{
    const int n = view.visibleCount;
    const bool w = writable();
    const bool account = !cloud->owner().isEmpty();
    QJsonArray entries;
    // The cursor is stored as an empty activeTool, so its entry is current when no tool is set;
    // every other tool compares its key.
    const auto tool = [&](const QString& key, const QString& label, bool supported) {
        QJsonObject e = entry(chartId, QStringLiteral("drawing-tool:") + key, label, supported);
        e.insert(QStringLiteral("current"), key == QLatin1String("cursor") ? activeTool.isEmpty() : activeTool == key);
        e.insert(QStringLiteral("semantic"), QStringLiteral("tool_selected"));
        entries.append(e);
    };
    // Unlike the drawing tools and the eraser, the cursor needs no writable chart, so a read-only
    // chart can still return to it.
    tool(QStringLiteral("cursor"), QStringLiteral("选择／移动"), n > 0);
    for (const DrawingModel::Tool& t : DrawingModel::tools())
        tool(t.key, t.label, n > 0 && w);
    tool(QStringLiteral("eraser"), QStringLiteral("橡皮擦"), n > 0 && w);

    const auto toggle = [&](const QString& key, const QString& label, bool value) {
        QJsonObject e = entry(chartId, key, label, n > 0);
        e.insert(QStringLiteral("value"), value);
        e.insert(QStringLiteral("valueType"), QStringLiteral("boolean"));
        entries.append(e);
    };
    toggle(QStringLiteral("toggle:snap"), QStringLiteral("吸附 K 线顶点"), magnet);
    // The published value means hidden, the inverse of drawingsVisible; applyControl() inverts it
    // back.
    toggle(QStringLiteral("toggle:drawings-hidden"), QStringLiteral("隐藏／显示绘图"), !drawingsVisible);
    for (const char* style : {"candle", "ohlc", "line"}) {
        QJsonObject e = entry(chartId, QStringLiteral("style:") + QLatin1String(style), QLatin1String(style), n > 0);
        e.insert(QStringLiteral("current"), displayStyle() == QLatin1String(style));
        entries.append(e);
    }
    for (const char* action : {"latest", "reset", "zoom-in", "zoom-out"})
        entries.append(entry(chartId, QStringLiteral("action:") + QLatin1String(action), QLatin1String(action), n > 0));
    const bool gestures = candles.size() >= 2 && n > 0;
    entries.append(entry(chartId, QStringLiteral("gesture:pan"), QStringLiteral("平移时间轴"), gestures));
    entries.append(entry(chartId, QStringLiteral("gesture:pinch"), QStringLiteral("缩放时间轴"), gestures));
    // Finishing by command applies only to the three tools named here, and needs a bound account,
    // a ready store, a draft id and at least the tool's minimum of points.
    const bool finishable = account && cloud->ready() && !draftId.isEmpty()
        && draftPoints.size() >= DrawingModel::minimum(activeTool)
        && (activeTool == QLatin1String("polyline") || activeTool == QLatin1String("forecast")
            || activeTool == QLatin1String("freehand"));
    entries.append(entry(chartId, QStringLiteral("action:finish-drawing"), QStringLiteral("完成绘图"), finishable));
    entries.append(entry(chartId, QStringLiteral("action:cancel-drawing"), QStringLiteral("取消正在进行的绘图"),
                         !activeTool.isEmpty() || dragging));
    // With an account bound, undo and redo are not listed at all, so applyControl() does not find
    // their ids and answers that they are unsupported.
    if (!account) {
        entries.append(entry(chartId, QStringLiteral("action:undo"), QStringLiteral("撤销"), !undoStack.isEmpty()));
        entries.append(entry(chartId, QStringLiteral("action:redo"), QStringLiteral("重做"), !redoStack.isEmpty()));
    }
    for (const QString& name : studies.keys()) {
        const QJsonObject settings = studies.value(name).toObject();
        QJsonObject e = entry(chartId, QStringLiteral("indicator:") + name, ChartStudies::label(name), n > 0);
        const QJsonValue enabled = settings.value(QLatin1String("enabled"));
        // A setting without a boolean "enabled" leaves "current" out rather than reporting it as
        // false.
        if (enabled.isBool())
            e.insert(QStringLiteral("current"), enabled.toBool());
        e.insert(QStringLiteral("value"), settings);
        e.insert(QStringLiteral("valueType"), QStringLiteral("boolean|indicator-settings"));
        entries.append(e);
    }
    return entries;
}

QJsonObject ChartWidget::stateSnapshot() const
{
    // applyControl() compares two of these objects as a whole to fill "changed", so a field added
    // here also widens what counts as a change. Drawings enter only by their number: moving one
    // leaves the snapshot equal.
    return QJsonObject{
        {QStringLiteral("activeTool"), activeTool.isEmpty() ? QStringLiteral("cursor") : activeTool},
        {QStringLiteral("drawingCount"), objects.size()},
        {QStringLiteral("indicators"), studies},
        {QStringLiteral("snap"), magnet},
        {QStringLiteral("drawingsHidden"), !drawingsVisible},
        {QStringLiteral("display"), displayStyle()},
        {QStringLiteral("effectiveDisplay"), displayStyle()},
        {QStringLiteral("viewport"), QJsonObject{{QStringLiteral("start"), view.firstIndex}, {QStringLiteral("end"), view.end()}}},
        {QStringLiteral("loadedBars"), candles.size()},
    };
}

QJsonObject ChartWidget::applyControl(const QString& id, const QJsonValue& value)
{
    QJsonObject target;
    // The list is built before the action, so support is judged by the state the caller finds, and
    // the matching entry is later returned as "dispatchedTarget".
    const QJsonArray before = controlEntries();
    for (const QJsonValue& e : before) {
        if (e.toObject().value(QLatin1String("id")).toString() == id)
            target = e.toObject();
    }
    // An unknown id leaves the target empty and gets the same answer as a listed but unsupported
    // control. Past this point the entry's own conditions hold, such as visible candles for
    // gestures.
    if (target.isEmpty() || target.value(QLatin1String("supported")) != QJsonValue(true))
        return failure("TOVRA_CONTROL_UNSUPPORTED");

    // The former flag is put back on both ways out instead of being cleared, so a busy state that
    // was already set survives this call.
    const bool wasBusy = busy;
    busy = true;
    const QJsonObject start = stateSnapshot();
    const QString kind = target.value(QLatin1String("kind")).toString();
    const QString key = target.value(QLatin1String("key")).toString();
    const QString name = key.mid(key.indexOf(QLatin1Char(':')) + 1);
    const int n = view.visibleCount;
    const char* error = nullptr;
    const bool noValue = value.isNull() || value.isUndefined();

    if (kind == QLatin1String("gesture")) {
        // A value that is not an object becomes an empty one and fails the size tests below; these
        // also refuse additional keys.
        const QJsonObject args = value.toObject();
        if (name == QLatin1String("pan") && args.size() == 1 && finiteNumber(args.value(QLatin1String("fraction")))
            && std::abs(args.value(QLatin1String("fraction")).toDouble()) <= 1) {
            // The fraction is a share of the visible candles: with 120 visible from index 200, 0.5
            // asks for a start at 260 and -0.25 for one at 170.
            moveRange(roundAway(view.firstIndex + args.value(QLatin1String("fraction")).toDouble() * n));
        } else if (name == QLatin1String("pinch") && args.size() == 2 && finiteNumber(args.value(QLatin1String("scale")))
                   && finiteNumber(args.value(QLatin1String("anchor")))) {
            const double scale = args.value(QLatin1String("scale")).toDouble();
            const double anchor = args.value(QLatin1String("anchor")).toDouble();
            // A scale above 1 shows fewer candles: 120 visible at scale 2 become 60, at 0.5 they
            // become 240. The cap at the loaded candles comes before rounding, so a tiny scale
            // cannot pass on a huge or infinite count.
            if (scale > 0 && scale <= 100 && anchor >= 0 && anchor <= 1)
                zoom(roundAway(std::min(n / scale, double(candles.size()))), anchor);
            else
                error = "TOVRA_CONTROL_VALUE_INVALID";
        } else {
            error = "TOVRA_CONTROL_VALUE_INVALID";
        }
    } else if (kind == QLatin1String("indicator")) {
        // The studies are applied again only after the update accepts the name and value; a
        // refusal is reported as an invalid value.
        if (ChartStudies::update(studies, name, value))
            applyStudies();
        else
            error = "TOVRA_CONTROL_VALUE_INVALID";
    } else if (kind == QLatin1String("toggle")) {
        // A toggle takes the wanted state and does not flip the present one, so sending the same
        // value twice asks for the same result.
        if (!value.isBool())
            error = "TOVRA_CONTROL_VALUE_INVALID";
        else if (name == QLatin1String("snap"))
            setMagnet(value.toBool());
        else
            setDrawingVisibility(!value.toBool());
    } else if (!noValue) {
        // Gestures, indicators and toggles have used their value above. The kinds below take none,
        // and one that is given is an error rather than ignored, so this test must stay ahead of
        // them.
        error = "TOVRA_CONTROL_VALUE_INVALID";
    } else if (kind == QLatin1String("drawing-tool")) {
        // The entry was supported, yet the selection can still be declined, which gets an error
        // code of its own.
        if (!selectTool(name))
            error = "TOVRA_CONTROL_UNCONFIRMED";
    } else if (kind == QLatin1String("style")) {
        setDisplayStyle(name);
    } else if (name == QLatin1String("reset")) {
        resetRange();
    } else if (name == QLatin1String("finish-drawing")) {
        finishDrawing();
    } else if (name == QLatin1String("cancel-drawing")) {
        cancelGesture();
    } else if (name == QLatin1String("latest")) {
        // Starts the view so that the last n candles fill it: 500 candles with 120 visible start
        // at 380.
        moveRange(int(candles.size()) - n);
    } else if (name == QLatin1String("undo") || name == QLatin1String("redo")) {
        history(name == QLatin1String("redo"));
    } else {
        // Only zoom-in and zoom-out are left, since the id had to be listed: 100 candles become 80
        // or 125 around the middle. A new action without a branch above would end here and zoom
        // out.
        zoom(roundAway((name == QLatin1String("zoom-in") ? 0.8 : 1.25) * n), 0.5);
    }

    // A refused action returns without advancing the sequence.
    if (error) {
        busy = wasBusy;
        return failure(error);
    }
    // The list is built again because the action may alter which controls are supported or
    // current. If the id is no longer listed, "target" stays empty.
    QJsonObject after;
    for (const QJsonValue& e : controlEntries()) {
        if (e.toObject().value(QLatin1String("id")).toString() == id)
            after = e.toObject();
    }
    const QJsonObject end = stateSnapshot();
    // Counts accepted actions, including those that change nothing, and is published by
    // nativeObservation().
    ++sequence;
    busy = wasBusy;
    return QJsonObject{{QStringLiteral("acted"), true},
                       {QStringLiteral("id"), id},
                       {QStringLiteral("chartId"), chartId},
                       {QStringLiteral("semantic"), kind == QLatin1String("drawing-tool") ? QStringLiteral("tool_selected")
                                                                                          : QStringLiteral("control_changed")},
                       {QStringLiteral("drawingCreated"), false},
                       {QStringLiteral("changed"), start != end},
                       {QStringLiteral("before"), start},
                       {QStringLiteral("after"), end},
                       {QStringLiteral("dispatchedTarget"), target},
                       {QStringLiteral("target"), after}};
}

QJsonObject ChartWidget::nativeObservation() const
{
    const int n = view.visibleCount;
    const QRectF plot = priceArea();
    QJsonObject state = stateSnapshot();
    state.insert(QStringLiteral("loading"), n == 0);
    // False only when the view starts at index 0 and covers every loaded candle.
    state.insert(QStringLiteral("custom"), n != candles.size() || view.firstIndex != 0);
    state.insert(QStringLiteral("draftCleared"), draftPoints.isEmpty() && !dragging && activeTool.isEmpty());
    // Without the test of n, an empty chart would count as following, as its end and its size
    // could both be 0.
    state.insert(QStringLiteral("followLatest"), n >= 1 && view.end() == candles.size());

    const int least = DrawingModel::minimum(activeTool);
    // "finishAvailable" looks at the draft's points alone, whereas the finish-drawing entry also
    // asks for the account, the store and the tool.
    const QJsonObject interaction{
        {QStringLiteral("dragging"), dragging},
        {QStringLiteral("draftVisible"), !draftPoints.isEmpty()},
        {QStringLiteral("draftId"), draftId},
        {QStringLiteral("draftHash"), draftHash()},
        {QStringLiteral("finishAvailable"), !draftPoints.isEmpty() && draftPoints.size() >= least},
        {QStringLiteral("cancelAvailable"), !activeTool.isEmpty() || dragging},
    };

    QJsonObject annotations = cloud->operatorState();
    const QJsonObject& document = cloud->adopted();
    const QJsonValue revision = document.value(QLatin1String("revision"));
    // Null while the drawings on the chart differ from the store's; once they are equal, the
    // adopted revision, or -1 if that is no whole number within the limits. The upper limit, 2^53,
    // ends the range in which a double holds every integer exactly.
    annotations.insert(QStringLiteral("renderedRevision"),
                       objects == cloud->objects() ? QJsonValue(wholeNumber(revision, 0, qint64(1) << 53).value_or(-1))
                                                   : QJsonValue());
    QJsonArray rendered;
    const QString finished = lastFinishedDraft.value(QLatin1String("id")).toString();
    for (const QJsonValue& value : objects) {
        const QJsonObject object = value.toObject();
        const QString objectId = object.value(QLatin1String("id")).toString();
        // Only the object of the last finished draft is reported. The test for an empty draft is
        // needed because its id reads as an empty string, which would match objects without an id.
        if (lastFinishedDraft.isEmpty() || objectId != finished)
            continue;
        // The hash is taken from the object as it stands now, so it changes when the points do.
        rendered.append(QJsonObject{
            {QStringLiteral("id"), objectId},
            {QStringLiteral("hash"), DrawingModel::draftHash(objectId, object.value(QLatin1String("type")).toString(),
                                                              object.value(QLatin1String("points")).toArray())}});
    }
    annotations.insert(QStringLiteral("renderedObjects"), rendered);
    annotations.insert(QStringLiteral("lastFinishedDraft"), lastFinishedDraft);

    // Ready means visible, with candles, and with a paint epoch other than zero; "busy" covers
    // both the store's work and a running applyControl().
    return QJsonObject{
        {QStringLiteral("ready"), isVisible() && n > 0 && paintEpoch != 0},
        {QStringLiteral("connected"), isVisible()},
        {QStringLiteral("busy"), cloud->isBusy() || busy},
        {QStringLiteral("geometry"), QJsonObject{{QStringLiteral("width"), width()},
                                                 {QStringLiteral("height"), height()},
                                                 {QStringLiteral("pixelRatio"), devicePixelRatioF()},
                                                 {QStringLiteral("plotX"), plot.x()},
                                                 {QStringLiteral("plotY"), plot.y()},
                                                 {QStringLiteral("plotWidth"), plot.width()},
                                                 {QStringLiteral("plotHeight"), plot.height()}}},
        {QStringLiteral("chartId"), chartId},
        {QStringLiteral("instrumentKey"), instrumentKey},
        {QStringLiteral("sequence"), sequence},
        {QStringLiteral("manualEpoch"), manualEpoch},
        {QStringLiteral("paintEpoch"), paintEpoch},
        {QStringLiteral("state"), state},
        {QStringLiteral("interaction"), interaction},
        {QStringLiteral("annotations"), annotations},
    };
}

// Carries the drawings themselves and the selected id, where stateSnapshot() gives only their
// number.
QJsonObject ChartWidget::drawingState() const
{
    return QJsonObject{{QStringLiteral("tool"), activeTool.isEmpty() ? QStringLiteral("cursor") : activeTool},
                       {QStringLiteral("magnet"), magnet},
                       {QStringLiteral("visible"), drawingsVisible},
                       {QStringLiteral("objects"), objects},
                       {QStringLiteral("status"), cloud->statusText()},
                       {QStringLiteral("selected"), selectedId}};
}
