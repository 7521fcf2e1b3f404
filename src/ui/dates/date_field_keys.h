#pragma once

// A date field that opens a calendar opens it from the keyboard as a combo box opens its list,
// with Alt+Down or F4, where Qt's field stepped its date back on Alt+Down and ignored F4. In the
// open calendar the arrow keys, Page Up and Page Down move only its highlight: Return or a
// click picks the highlighted day, and Escape, or a click beside the calendar, closes it on the
// field's date as it was. Qt's calendar instead set the field to every day the highlight
// passed, so a page heard, and acted on, each step. From now on so on every date field of the
// application, wherever it is built.
void pickDatesFromTheKeyboardEverywhere();
