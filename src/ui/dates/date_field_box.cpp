/*
 * Builds the option from the field's current state, so a resized field needs a fresh one.
 */
#include "ui/dates/date_field_box.h"

#include <QDateTimeEdit>

QStyleOptionComboBox dateFieldBox(QDateTimeEdit* field)
{
    QStyleOptionComboBox box;
    box.initFrom(field);
    box.editable = true;
    box.frame = field->hasFrame();
    box.subControls = QStyle::SC_All;
    return box;
}
