#pragma once

#include <QString>

class QFormLayout;
class QLabel;
class QWidget;

// Captions that name their fields. A caption is a plain label whose buddy is its field, so
// assistive technology reads the caption as the field's name (a combo box, which a reader
// names by its choice, as the field's label) and reads it anew after the language switch has
// relabelled the caption. A name set on the field itself takes precedence. The caption and the
// field itself (not a box around it) must be children of one widget, as a layout makes them.

// A caption for `field` that the caller places, over or beside it.
QLabel* fieldCaption(const QString& text, QWidget* field);
// Appends a row of a caption and its field to `form`; returns the caption.
QLabel* addFormRow(QFormLayout* form, const QString& text, QWidget* field);
