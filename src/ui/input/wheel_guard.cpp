#include "ui/input/wheel_guard.h"

#include "ui/input/polish_watch.h"

#include <QAbstractScrollArea>
#include <QAbstractSpinBox>
#include <QApplication>
#include <QCalendarWidget>
#include <QComboBox>
#include <QPointer>
#include <QTabBar>
#include <QWheelEvent>

namespace {

// Hands the turn to the scroll areas around the field, nearest first, until one moves: a table
// that has no further to go passes it on to its page. A field in a dialog stops at the dialog.
void scrollAround(QWidget* field, const QWheelEvent& wheel)
{
    for (QWidget* around = field; !around->isWindow() && (around = around->parentWidget());) {
        auto* area = qobject_cast<QAbstractScrollArea*>(around);
        if (!area)
            continue;
        QWidget* viewport = area->viewport();
        QWheelEvent passed(viewport->mapFromGlobal(wheel.globalPosition()), wheel.globalPosition(), wheel.pixelDelta(),
                           wheel.angleDelta(), wheel.buttons(), wheel.modifiers(), wheel.phase(), wheel.inverted(),
                           wheel.source(), wheel.pointingDevice());
        // A scroll bar accepts the turn only when it moved.
        passed.ignore();
        QCoreApplication::sendEvent(viewport, &passed);
        if (passed.isAccepted())
            return;
    }
}

// A month grid's days are a view of its own, the grid's focus proxy, whose viewport catches
// the turns: the view is itself a scroll area, so the turn is handed on from the grid.
QAbstractScrollArea* monthDays(QCalendarWidget* grid)
{
    return qobject_cast<QAbstractScrollArea*>(grid->focusProxy());
}

// The month grid whose days' viewport `target` is, if it is one.
QCalendarWidget* gridOfDays(QWidget* target)
{
    QWidget* view = target->parentWidget();
    auto* grid = qobject_cast<QCalendarWidget*>(view ? view->parentWidget() : nullptr);
    return grid && monthDays(grid) == view ? grid : nullptr;
}

class StrayWheelGuard : public QObject {
public:
    using QObject::QObject;

    bool eventFilter(QObject* watched, QEvent* event) override
    {
        if (event->type() != QEvent::Wheel || !watched->isWidgetType())
            return false;
        auto* field = static_cast<QWidget*>(watched);
        if (QCalendarWidget* grid = gridOfDays(field)) {
            // A date field's calendar opens in a popup, with no page behind it: it keeps the wheel.
            // So does a grid whose own year field is being typed into.
            if (grid->window()->windowType() == Qt::Popup || grid->isAncestorOf(QApplication::focusWidget()))
                return false;
            field = grid;
        }
        if (field->hasFocus())
            return false;
        scrollAround(field, *static_cast<QWheelEvent*>(event));
        return true;
    }
};

}  // namespace

void leaveWheelToPage(QWidget* field)
{
    // One guard serves every field; installing it again leaves a single copy.
    static QPointer<StrayWheelGuard> guard;
    if (!guard)
        guard = new StrayWheelGuard(qApp);
    auto* grid = qobject_cast<QCalendarWidget*>(field);
    QAbstractScrollArea* days = grid ? monthDays(grid) : nullptr;
    (days ? days->viewport() : field)->installEventFilter(guard);
    // Qt gives a wheel-focus widget the focus before its filters see the turn.
    if (field->focusPolicy() == Qt::WheelFocus)
        field->setFocusPolicy(Qt::StrongFocus);
}

void leaveWheelToPagesEverywhere()
{
    onEveryPolish("wheel", [](QWidget* widget) {
        if (qobject_cast<QComboBox*>(widget) || qobject_cast<QAbstractSpinBox*>(widget) || qobject_cast<QCalendarWidget*>(widget)
            || qobject_cast<QTabBar*>(widget))
            leaveWheelToPage(widget);
    });
}
