/*
 * Decides whether the chart observed after a command shows the planned result. confirmedChart
 * first requires the same chart and a new paint, then picks the proof by action: indicator
 * settings, viewport change, or a finished or cancelled drawing. Remaining actions compare the
 * planned state members one by one. The helpers read only their arguments, so a caller can ask
 * again with a later observation.
 */
#include "native/confirmers.h"

#include "native/json_values.h"

#include <QJsonArray>

namespace TovraNative {

namespace {

// Counters read as integers; one beyond the exact integers proves nothing.
bool atLeast(const QJsonValue& value, const QJsonValue& minimum)
{
    // A counter that is absent or not a whole number on either side makes the answer false.
    const std::optional<qint64> reached = wholeNumber(value);
    const std::optional<qint64> floor = wholeNumber(minimum);
    return reached && floor && *reached >= *floor;
}

// Strictly greater, so an unchanged counter fails.
bool above(const QJsonValue& value, const QJsonValue& bound)
{
    const std::optional<qint64> reached = wholeNumber(value);
    const std::optional<qint64> floor = wholeNumber(bound);
    return reached && floor && *reached > *floor;
}

// The same instrument for the same desktop instance and owner, and a chart that is not older
// than the planned observation and has painted since both it and the command.
bool sameChartRepainted(const QJsonObject& target, const QJsonObject& after, const QJsonObject& before)
{
    // The sequence may equal the planned one, but the paint epoch must pass both marks: with 8
    // before the command and 7 in the plan, 8 fails and 9 succeeds.
    const QJsonValue paintEpoch = member(after, "paintEpoch");
    return sameMember(after, target, "instrumentKey") && sameMember(after, target, "instanceId")
        && sameMember(after, target, "ownerBindingHash")
        && atLeast(member(after, "sequence"), member(target, "sequence"))
        && above(paintEpoch, member(before, "paintEpoch")) && above(paintEpoch, member(target, "paintEpoch"));
}

struct Span {
    double start = 0;
    double end = 0;
    double width() const { return end - start; }
};

// Yields no span when either end is absent or when start is not below end, so a returned span has
// a positive width.
std::optional<Span> viewport(const QJsonObject& state)
{
    const QJsonObject view = objectMember(state, "viewport");
    if (!view.contains(QLatin1String("start")) || !view.contains(QLatin1String("end")))
        return std::nullopt;
    const Span span{member(view, "start").toDouble(0), member(view, "end").toDouble(0)};
    if (!(span.start < span.end))
        return std::nullopt;
    return span;
}

bool viewportMoved(const QString& key, const QJsonObject& target, const QJsonObject& state, const QJsonObject& beforeState)
{
    const std::optional<Span> was = viewport(beforeState);
    const std::optional<Span> now = viewport(state);
    // Movement is a comparison, so it needs a usable viewport on both sides.
    if (!was || !now)
        return false;
    // A zoom in must narrow the span: going from 0–100 to 10–90 cuts the width from 100 to 80. A
    // zoom out must widen it.
    if (key == QLatin1String("chart:zoom-in"))
        return was->width() > now->width();
    if (key == QLatin1String("chart:zoom-out"))
        return now->width() > was->width();
    const QJsonObject gesture = objectMember(target, "value");
    if (key == QLatin1String("chart:pan")) {
        // A pan moves the start and keeps the span.
        if (member(gesture, "fraction").toDouble(0) != 0 && now->start == was->start)
            return false;
        // The width must hold even for a zero fraction, which only lifts the demand that the start
        // moves. From 0–100, a pan to 20–120 passes and one to 20–130 does not.
        return now->width() == was->width();
    }
    // A neutral pinch may leave the viewport as it was.
    return member(gesture, "scale").toDouble(0) == 1.0 || now->width() != was->width();
}

// Proves that the planned draft was both stored and drawn. Storage needs a READY status, a recent
// enough revision and the draft as the last one finished; drawing needs the rendered revision to
// have caught up and the object to be on the chart.
bool drawingFinished(const QJsonObject& expected, const QJsonObject& after, const QJsonObject& state)
{
    const QJsonObject annotations = objectMember(after, "annotations");
    const QJsonObject finished = objectMember(annotations, "lastFinishedDraft");
    const QJsonValue draftId = member(expected, "draftId");
    const QJsonValue draftHash = member(expected, "draftHash");
    if (!isText(annotations, "status", QLatin1String("READY"))
        || !atLeast(member(annotations, "revision"), member(expected, "minimumAnnotationRevision"))
        || member(annotations, "renderedRevision") != member(annotations, "revision")
        || member(finished, "id") != draftId || member(finished, "hash") != draftHash)
        return false;
    bool drawn = false;
    for (const QJsonValue& value : member(annotations, "renderedObjects").toArray()) {
        const QJsonObject object = value.toObject();
        // Id and hash must agree on the same object; an object with the right id but other content
        // has a different hash and does not count.
        if (member(object, "id") == draftId && member(object, "hash") == draftHash) {
            drawn = true;
            break;
        }
    }
    return drawn && isTrue(state, "draftCleared");
}

}  // namespace

bool confirmedChart(const QJsonObject& target, const QJsonObject& after, const QJsonObject& before)
{
    if (!sameChartRepainted(target, after, before))
        return false;
    const QJsonObject expected = objectMember(target, "expected");
    const QJsonObject state = objectMember(after, "state");
    const QString key = textMember(target, "action");

    if (key == QLatin1String("chart:configure-indicator")) {
        const QJsonObject shown =
            objectMember(state, "indicators").value(textMember(expected, "indicator")).toObject();
        // The emptiness test keeps an indicator missing from the state from matching empty planned
        // settings. The comparison covers the whole object, so one extra or changed setting fails
        // it.
        return !shown.isEmpty() && shown == objectMember(expected, "settings");
    }
    // These gestures are judged against the viewport before the command, not against
    // target.expected.
    if (key == QLatin1String("chart:pan") || key == QLatin1String("chart:pinch") || key == QLatin1String("chart:zoom-in")
        || key == QLatin1String("chart:zoom-out"))
        return viewportMoved(key, target, state, objectMember(before, "state"));
    if (key == QLatin1String("chart-object-edit:finish"))
        return drawingFinished(expected, after, state);
    if (key == QLatin1String("chart-object-edit:cancel")) {
        const QJsonObject interaction = objectMember(after, "interaction");
        // A cancelled drawing shows in three places: the tool is back to the cursor, no draft is
        // visible and there is nothing left to cancel.
        return isText(state, "activeTool", QLatin1String("cursor")) && !member(interaction, "draftVisible").toBool(false)
            && !member(interaction, "cancelAvailable").toBool(false);
    }
    // Every other key names the state members the chart must show afterwards.
    if (expected.isEmpty())
        return false;
    // State members that the plan does not name are ignored. Without the emptiness test above, a
    // plan naming nothing would pass this loop and be confirmed.
    for (auto it = expected.constBegin(); it != expected.constEnd(); ++it) {
        if (!state.contains(it.key()) || state.value(it.key()) != it.value())
            return false;
    }
    return true;
}

}  // namespace TovraNative
