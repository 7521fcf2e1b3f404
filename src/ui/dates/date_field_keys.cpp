#include "ui/dates/date_field_keys.h"

#include "ui/dates/date_field_box.h"
#include "ui/input/polish_watch.h"

#include <QApplication>
#include <QCalendarWidget>
#include <QDateTimeEdit>
#include <QKeyEvent>
#include <QMouseEvent>
#include <QPointer>
#include <QStyle>

namespace {

bool asksForTheCalendar(const QKeyEvent* key)
{
    const Qt::KeyboardModifiers modifiers = key->modifiers() & ~Qt::KeypadModifier;
    return (key->key() == Qt::Key_F4 && modifiers == Qt::NoModifier)
           || (key->key() == Qt::Key_Down && modifiers == Qt::AltModifier);
}

// Qt's field opens its calendar only on a press on its arrow, so the keys press it.
void openCalendar(QDateTimeEdit* field)
{
    const QStyleOptionComboBox box = dateFieldBox(field);
    const QPoint arrow =
        field->style()->subControlRect(QStyle::CC_ComboBox, &box, QStyle::SC_ComboBoxArrow, field).center();
    QMouseEvent press(QEvent::MouseButtonPress, arrow, field->mapToGlobal(arrow), Qt::LeftButton, Qt::LeftButton,
                      Qt::NoModifier);
    QCoreApplication::sendEvent(field, &press);
}

class DateFieldKeys : public QObject {
public:
    using QObject::QObject;

    bool eventFilter(QObject* watched, QEvent* event) override
    {
        if (event->type() != QEvent::KeyPress)
            return false;
        auto* field = static_cast<QDateTimeEdit*>(watched);
        if (!field->calendarPopup() || !(field->displayedSections() & QDateTimeEdit::DateSections_Mask)
            || !asksForTheCalendar(static_cast<QKeyEvent*>(event)))
            return false;
        openCalendar(field);
        return true;
    }
};

// Qt's calendar popup passes every day its highlight moves to on to its field at once. Without
// that link the field takes only a day picked with Return or a click, which the popup passes on
// by a signal of its own.
void pickOnlyPickedDays(QCalendarWidget* grid)
{
    QWidget* popup = grid->parentWidget();
    if (!popup || popup->windowType() != Qt::Popup)
        return;
    if (auto* field = qobject_cast<QDateTimeEdit*>(popup->parentWidget()))
        popup->disconnect(SIGNAL(newDateSelected(QDate)), field);
}

}  // namespace

void pickDatesFromTheKeyboardEverywhere()
{
    onEveryPolish("date field keys", [](QWidget* widget) {
        if (auto* grid = qobject_cast<QCalendarWidget*>(widget)) {
            pickOnlyPickedDays(grid);
            return;
        }
        auto* field = qobject_cast<QDateTimeEdit*>(widget);
        if (!field)
            return;
        static QPointer<DateFieldKeys> keys;
        if (!keys)
            keys = new DateFieldKeys(qApp);
        field->installEventFilter(keys);
    });
}
