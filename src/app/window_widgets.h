#pragma once

#include <QCursor>
#include <QHBoxLayout>
#include <QHeaderView>
#include <QLabel>
#include <QPushButton>
#include <QString>
#include <QTableWidget>
#include <QWidget>

// Builders of the main window's uniform widgets. They live in each including source file
// (anonymous namespace): callers insert the results into layouts, which parents them.
namespace {

// A parentless widget with a horizontal layout: the given left and right margin, spacing 8.
[[maybe_unused]] inline QWidget* strip(QHBoxLayout** layout, int margin)
{
    auto* widget = new QWidget;
    auto* box = new QHBoxLayout(widget);
    box->setContentsMargins(margin, 0, margin, 0);
    box->setSpacing(8);
    *layout = box;
    return widget;
}

// Plain text on purpose: the language switch relabels plain labels and leaves rich text alone.
[[maybe_unused]] inline QLabel* label(const QString& text, const char* name)
{
    auto* widget = new QLabel(text);
    widget->setTextFormat(Qt::PlainText);
    if (name)
        widget->setObjectName(QString::fromLatin1(name));
    return widget;
}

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
[[maybe_unused]] inline QTableWidget* grid(const QList<QString>& headers)
{
    auto* table = new QTableWidget(0, int(headers.size()));
    table->setHorizontalHeaderLabels(headers);
    table->verticalHeader()->hide();
    table->verticalHeader()->setDefaultSectionSize(43);
    table->setEditTriggers(QAbstractItemView::NoEditTriggers);
    table->setSelectionBehavior(QAbstractItemView::SelectRows);
    table->setSelectionMode(QAbstractItemView::SingleSelection);
    table->horizontalHeader()->setSectionResizeMode(QHeaderView::Stretch);
    table->setShowGrid(false);
    table->setAlternatingRowColors(false);
    return table;
}

[[maybe_unused]] inline void row(QTableWidget* table, const QList<QString>& cells)
{
    const int at = table->rowCount();
    table->insertRow(at);
    for (int column = 0; column < cells.size(); ++column)
        table->setItem(at, column, new QTableWidgetItem(cells.at(column)));
}

}  // namespace
