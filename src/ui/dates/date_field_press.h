#pragma once

// A date field that opens a calendar is drawn as a box with an arrow, but Qt still reads a
// press on the box's frame or padding, beside the arrow or along its edges, as a press on the
// step-up button: the date moved on by a year or a month, and the page read its records again.
// From now on such a press on every date field of the application only gives the field the
// focus; the arrow opens the calendar and the text takes the typing, as before.
void keepDateFieldsFromSteppingOnPress();
