#pragma once

#include <QComboBox>
#include <QCursor>
#include <QHBoxLayout>
#include <QLabel>
#include <QList>
#include <QPushButton>
#include <QString>
#include <QTableWidget>
#include <QWidget>

// Builders of the uniform widgets every page uses. The results are parentless: callers insert
// them into layouts, which parent them.

// A widget with a horizontal layout: the given left and right margin, spacing 8.
QWidget* strip(QHBoxLayout** layout, int margin);

// Plain text on purpose: the language switch relabels plain labels and leaves rich text alone.
QLabel* label(const QString& text, const char* name);
// Lays `page` out as one muted notice centred in it, the stand-in of a page or tab whose
// component is not open yet; returns the notice.
QLabel* centredNotice(QWidget* page, const QString& text, const char* name);

// A push button (or a subclass taking its text first) with a pointing-hand cursor.
template <typename Button = QPushButton>
Button* button(const QString& text, const char* name)
{
    auto* widget = new Button(text);
    if (name)
        widget->setObjectName(QString::fromLatin1(name));
    widget->setCursor(Qt::PointingHandCursor);
    return widget;
}

// A read-only table of whole-row single selection with stretched columns.
QTableWidget* grid(const QList<QString>& headers);

// The first item whose user data is exactly the text, or -1.
int itemWithData(const QComboBox* box, const QString& data);
// Makes that item current; false, changing nothing, when there is none.
bool selectItemWithData(QComboBox* box, const QString& data);

// Appends one row of plain cells.
void row(QTableWidget* table, const QList<QString>& cells);

// A tool tip that shows a text as written: text that Qt would take for markup is escaped,
// any other text stays as it is.
QString plainToolTip(const QString& text);

// Lays out again the widgets that measure their texts once (combo boxes and menus) after
// their texts changed, as a language switch changes them; the rest follow their layouts.
void refitWidgetTree(QWidget* root);
