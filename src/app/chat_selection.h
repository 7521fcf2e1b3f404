#pragma once

#include <QString>

class QWidget;

// The text that "Copy to Chat" hands to the assistant from the focused widget: the selection
// of a text edit or line edit, or the selected cells of an item view joined by spaces,
// trimmed. A line edit that hides its text (a password field) gives nothing.
QString chatSelection(const QWidget* focus);
