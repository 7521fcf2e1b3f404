#pragma once

class QLabel;
class QWidget;

// The note a page shows beside dates whose start comes after their end, in plain text: hidden
// until `sayReversedRange`. `wrap` for a note on a row of its own, not beside the dates.
QLabel* dateRangeNote(bool wrap, QWidget* parent = nullptr);

// Shows the note, in the language shown now.
void sayReversedRange(QLabel* note);
