// The assistant's observation and control of the discovery page.
#include "terminal/overview/terminal_hot.h"
#include "ui/widget_kit.h"

#include <QAction>
#include <QApplication>
#include <QComboBox>
#include <QPushButton>

namespace {


}  // namespace

// Lets the assistant read the page's state or operate one of its controls, and answers with an
// empty object when it refuses. Only "apply_hot_native" changes anything; any other operation
// returns an observation. Both need an account, a visible page and no open modal dialog. An
// observation takes its args from the payload itself, while an apply takes them from the nested
// command, with target beside that command in the payload.
QJsonObject TerminalHot::action(const QString& operation, const QJsonObject& payload)
{
    if (account.isEmpty() || !isVisible() || QApplication::activeModalWidget())
        return {};
    const bool apply = operation == QLatin1String("apply_hot_native");
    const QJsonObject command = payload.value(QStringLiteral("command")).toObject();
    const QJsonObject args = (apply ? command : payload).value(QStringLiteral("args")).toObject();
    const QString key = ((apply ? command.value(QStringLiteral("canonicalActionKey")) : payload.value(QStringLiteral("key")))).toString();
    const QJsonObject target = payload.value(QStringLiteral("target")).toObject();
    const QString requestedDesk = args.value(QStringLiteral("desk")).toString();
    int deskIndex = -1;
    for (int i = 0; i < desk->count(); ++i) {
        if (desk->itemData(i).toString() == requestedDesk) {
            deskIndex = i;
            break;
        }
    }
    const bool deskCurrent = desk->currentData().toString() == requestedDesk;
    const bool reducedMotion = !QApplication::isEffectEnabled(Qt::UI_General);

    if (!apply) {
        // An unknown desk gives a null lane, which is why the last field tests the pointer first.
        const QAction* lane = laneActions.value(requestedDesk);
        const QString mode = kind->currentData().toString();
        const QString activityKey = activityKind->currentData().toString();
        // The mode, pause and activity pairs each repeat one widget reading. The lane pair has two
        // sources, pausedLanes and the lane action's check mark, so it can show a difference
        // between them. deskVisible needs the desk to be current and its stories loaded.
        return QJsonObject{
            {QStringLiteral("schemaVersion"), QStringLiteral("tovra.native-hot-observation/v1")},
            {QStringLiteral("ready"), true},
            {QStringLiteral("accountId"), account},
            {QStringLiteral("mode"), mode},
            {QStringLiteral("renderedMode"), mode},
            {QStringLiteral("requested"), args},
            {QStringLiteral("paused"), pause->isChecked()},
            {QStringLiteral("renderedPaused"), pause->isChecked()},
            {QStringLiteral("reducedMotion"), reducedMotion},
            {QStringLiteral("activity"), activityKey},
            {QStringLiteral("renderedActivity"), activityKey},
            {QStringLiteral("activityAvailable"), activityLoaded},
            {QStringLiteral("refreshRevision"), refreshRevision},
            {QStringLiteral("refreshAvailable"), frontPageLoaded},
            {QStringLiteral("requestedDesk"), requestedDesk},
            {QStringLiteral("deskAvailable"), deskIndex >= 0},
            {QStringLiteral("deskVisible"), deskCurrent && storiesLoaded},
            {QStringLiteral("lanePaused"), pausedLanes.contains(requestedDesk)},
            {QStringLiteral("renderedLanePaused"), lane && lane->isChecked()},
        };
    }

    // The target must name the same action as the command's key, or no control is touched.
    if (target.value(QStringLiteral("kind")) != QJsonValue(QStringLiteral("native-hot-control"))
        || target.value(QStringLiteral("action")) != QJsonValue(key))
        return {};
    const auto acted = [](bool done) { return QJsonObject{{QStringLiteral("acted"), done}}; };
    if (key == QLatin1String("hot-page:refresh")) {
        // The caller must send the current revision plus one: at revision 4 only 5 is accepted, so
        // a command prepared against another revision is refused. A missing number reads as 0.
        if (!frontPageLoaded || target.value(QStringLiteral("refreshRevision")).toInteger(0) != refreshRevision + 1)
            return {};
        refresh();
        return acted(true);
    }
    // The selection's result is passed on as acted, so false here is distinct from the empty
    // object of a refusal.
    if (key == QLatin1String("hot-page:kind"))
        return acted(selectItemWithData(kind, args.value(QStringLiteral("value")).toString()));
    if (key == QLatin1String("hot-page:activity"))
        return acted(selectItemWithData(activityKind, args.value(QStringLiteral("value")).toString()));
    if (key == QLatin1String("hot-page:desk"))
        return acted(selectItemWithData(desk, requestedDesk));
    if (key == QLatin1String("hot-page:pause")) {
        // A missing or non-boolean value reads as false, which means resume and is therefore
        // refused under reduced motion.
        const bool paused = args.value(QStringLiteral("paused")).toBool(false);
        // Under reduced motion the assistant may still pause, never resume.
        if (reducedMotion && !paused)
            return {};
        pause->setChecked(paused);
        return acted(true);
    }
    if (key == QLatin1String("hot-page:lane-pause")) {
        // A desk that is not in the selector is refused before its lane is looked up.
        if (deskIndex < 0)
            return {};
        if (QAction* lane = laneActions.value(requestedDesk))
            lane->setChecked(args.value(QStringLiteral("paused")).toBool(false));
        return acted(true);
    }
    return {};
}
