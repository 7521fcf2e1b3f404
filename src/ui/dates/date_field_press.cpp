/*
 * Date fields share one event filter, installed as they are polished. It lets a left press on the
 * calendar arrow through to Qt and turns other left presses that reach the field itself into a
 * change of focus.
 */
#include "ui/dates/date_field_press.h"

#include "ui/dates/date_field_box.h"
#include "ui/input/polish_watch.h"

#include <QApplication>
#include <QDateTimeEdit>
#include <QMouseEvent>
#include <QPointer>
#include <QStyle>

namespace {

// Where on the field a press lands, as the field itself hit-tests it.
QStyle::SubControl pressedPart(QDateTimeEdit* field, const QPoint& at)
{
    const QStyleOptionComboBox box = dateFieldBox(field);
    return field->style()->hitTestComplexControl(QStyle::CC_ComboBox, &box, at, field);
}

class DateFieldPressGuard : public QObject {
public:
    using QObject::QObject;

    bool eventFilter(QObject* watched, QEvent* event) override
    {
        // Qt by default handles a double click as another press, so it has to be caught too.
        if (event->type() != QEvent::MouseButtonPress && event->type() != QEvent::MouseButtonDblClick)
            return false;
        // The cast holds because the filter is installed only on date fields.
        auto* field = static_cast<QDateTimeEdit*>(watched);
        const auto* press = static_cast<QMouseEvent*>(event);
        if (!field->calendarPopup() || press->button() != Qt::LeftButton
            || pressedPart(field, press->position().toPoint()) == QStyle::SC_ComboBoxArrow)
            return false;
        // The press is consumed below, so the focus is given here by hand.
        field->setFocus(Qt::MouseFocusReason);
        return true;
    }
};

}  // namespace

void keepDateFieldsFromSteppingOnPress()
{
    onEveryPolish("date field presses", [](QWidget* widget) {
        auto* field = qobject_cast<QDateTimeEdit*>(widget);
        if (!field)
            return;
        // The guard keeps no state, so one serves all fields.
        static QPointer<DateFieldPressGuard> guard;
        if (!guard)
            guard = new DateFieldPressGuard(qApp);
        field->installEventFilter(guard);
    });
}
