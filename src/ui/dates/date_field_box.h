#pragma once

#include <QStyleOptionComboBox>

class QDateTimeEdit;

// A date field that opens a calendar as it draws and hit-tests itself: an editable combo box
// whose arrow opens the calendar.
QStyleOptionComboBox dateFieldBox(QDateTimeEdit* field);
