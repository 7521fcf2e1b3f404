/*
 * Turns a command and its target into one page request and reads the reply as success or failure.
 * The tests on the key run from top to bottom and the first match wins, so their order matters:
 * the chart control at the end takes whatever no earlier test claimed. Most paths trust the
 * reply's acted flag, while personal panels, navigation and chart controls also match the reply
 * with what was asked.
 */
#include "native/native_receiver.h"

#include "native/json_values.h"
#include "native/plan_checks.h"

namespace TovraNative {

namespace {

// Compares with JSON true itself, so an empty reply, an error object without the flag, a 1 or the
// text "true" all count as not acted.
bool acted(const QJsonObject& reply)
{
    return reply.value(QLatin1String("acted")) == QJsonValue(true);
}

QJsonObject commandAndTarget(const QJsonObject& command, const QJsonObject& target)
{
    // Only the inner "command" object is passed on, not the envelope around it.
    return QJsonObject{{"command", command.value(QLatin1String("command"))}, {"target", target}};
}

QJsonObject personalArguments(const QJsonObject& target)
{
    QJsonObject arguments;
    // Members missing from the target stay missing in the arguments instead of being sent as null.
    for (const char* name : {"accountId", "revision"}) {
        if (target.contains(QLatin1String(name)))
            arguments.insert(QLatin1String(name), target.value(QLatin1String(name)));
    }
    const QJsonValue tab = target.value(QLatin1String("tab"));
    // A target without a text tab asks for the panel to close.
    arguments.insert(QStringLiteral("tab"), tab.isString() ? tab.toString() : QStringLiteral("close"));
    const QJsonObject selected = target.value(QLatin1String("selected")).toObject();
    // The selection's field text becomes the argument name: field "f" with id "7" adds the member
    // f with the value "7".
    if (!selected.isEmpty())
        arguments.insert(textOf(selected.value(QLatin1String("field"))), selected.value(QLatin1String("id")));
    if (target.contains(QLatin1String("selection")))
        arguments.insert(QStringLiteral("selection"), target.value(QLatin1String("selection")));
    return arguments;
}

bool navigated(const NativeCallback& callback, const QString& targetId)
{
    // The reply must repeat the requested id, so an answer about another target does not count as
    // success.
    const QJsonObject reply = callback(QStringLiteral("navigate_tovra"), QJsonObject{{"targetId", targetId}}, false);
    return reply.value(QLatin1String("id")) == QJsonValue(targetId)
        && reply.value(QLatin1String("navigationRequested")) == QJsonValue(true);
}

}  // namespace

bool apply(const NativeCallback& callback, const QJsonObject& target, const QJsonObject& command)
{
    if (!callback)
        return false;
    // The qualified name is needed because the local variable hides the function of the same name,
    // even in its own initialiser.
    const QString key = TovraNative::key(command);
    const QString family = featureFamily(key);

    // An "ipo-alternate" target is recognised by its feature even when its key has no family. It
    // then uses apply_ipo_native, the same operation as the "ipo-page:" keys below.
    if (!family.isEmpty() || target.value(QLatin1String("feature")) == QJsonValue(QStringLiteral("ipo-alternate"))) {
        const QString operation = QStringLiteral("apply_%1_native").arg(family.isEmpty() ? QStringLiteral("ipo") : family);
        return acted(callback(operation, commandAndTarget(command, target), false));
    }
    if (guideKey(key))
        return acted(callback(QStringLiteral("apply_guide_native"), commandAndTarget(command, target), false));
    if (key.startsWith(QLatin1String("compact-ui:")))
        return acted(callback(QStringLiteral("apply_compact_native"), commandAndTarget(command, target), false));
    if (marketKey(key)) {
        const QString operation = key.startsWith(QLatin1String("hot-page:")) ? QStringLiteral("apply_hot_native")
                                                                             : QStringLiteral("apply_terminal_native");
        return acted(callback(operation, commandAndTarget(command, target), false));
    }
    if (newsKey(key))
        return acted(callback(QStringLiteral("apply_news_native"), commandAndTarget(command, target), false));
    if (personalKey(key)) {
        // The isString test matters: without it, an account absent from both reply and target
        // would compare as equal.
        const QJsonObject reply = callback(QStringLiteral("open_personal_panel"), personalArguments(target), false);
        return !reply.contains(QLatin1String("error")) && reply.value(QLatin1String("accountId")).isString()
            && reply.value(QLatin1String("accountId")) == target.value(QLatin1String("accountId"))
            && reply.value(QLatin1String("ready")) == QJsonValue(true);
    }
    if (petKey(key))
        return acted(callback(QStringLiteral("apply_companion_native"), QJsonObject{{"target", target}}, false));
    if (key.startsWith(QLatin1String("ipo-page:")))
        return acted(callback(QStringLiteral("apply_ipo_native"), commandAndTarget(command, target), false));
    if (key == QLatin1String("tovra:open-feature")) {
        const QJsonObject candidate = target.value(QLatin1String("expectedBefore")).toObject()
                                          .value(QLatin1String("candidate")).toObject();
        return navigated(callback, textOf(candidate.value(QLatin1String("id"))));
    }
    // Market keys have already returned above, so a terminal target that gets here is carried out
    // by navigation to its planned id.
    if (target.value(QLatin1String("kind")) == QJsonValue(QStringLiteral("native-terminal-action")))
        return navigated(callback, textOf(target.value(QLatin1String("navigation")).toObject().value(QLatin1String("id"))));

    // Chart "c1" with control key "k" gives the id "c1:k". The reply must repeat it, so that
    // success belongs to this control.
    const QString controlId = textOf(target.value(QLatin1String("chartId"))) + QLatin1Char(':')
        + textOf(target.value(QLatin1String("controlKey")));
    QJsonObject arguments{{"controlId", controlId}};
    // Only a value the plan check tied to the command reaches the control.
    if (chartValuePlanned(key) && target.contains(QLatin1String("value")))
        arguments.insert(QStringLiteral("value"), target.value(QLatin1String("value")));
    const QJsonObject reply = callback(QStringLiteral("perform_control"), arguments, false);
    return reply.value(QLatin1String("id")) == QJsonValue(controlId) && acted(reply);
}

}  // namespace TovraNative
