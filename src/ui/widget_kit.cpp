/*
 * Builds the labels, strips and tables that pages share, finds combo box items by their user data,
 * and makes widgets measure their texts again. The functions keep no state between calls. Notices
 * go through the label builder and selection goes through the item lookup, so a change to either
 * of those two reaches both.
 */
#include "ui/widget_kit.h"

#include "ui/fitting/header_fit.h"

#include <QApplication>
#include <QComboBox>
#include <QEvent>
#include <QHBoxLayout>
#include <QHeaderView>
#include <QLabel>
#include <QMenu>
#include <QTableWidget>
#include <QTextDocument>
#include <QVBoxLayout>

QWidget* strip(QHBoxLayout** layout, int margin)
{
    auto* widget = new QWidget;
    auto* box = new QHBoxLayout(widget);
    box->setContentsMargins(margin, 0, margin, 0);
    box->setSpacing(8);
    *layout = box;
    return widget;
}

QLabel* label(const QString& text, const char* name)
{
    auto* widget = new QLabel(text);
    widget->setTextFormat(Qt::PlainText);
    if (name)
        widget->setObjectName(QString::fromLatin1(name));
    return widget;
}

QLabel* centredNotice(QWidget* page, const QString& text, const char* name)
{
    QLabel* notice = label(text, name);
    notice->setAlignment(Qt::AlignCenter);
    notice->setProperty("role", QStringLiteral("muted"));
    (new QVBoxLayout(page))->addWidget(notice);
    return notice;
}

// The headers fix the number of columns; the table starts without rows, which row() appends.
QTableWidget* grid(const QList<QString>& headers)
{
    auto* table = new QTableWidget(0, int(headers.size()));
    table->setHorizontalHeaderLabels(headers);
    table->verticalHeader()->hide();
    table->verticalHeader()->setDefaultSectionSize(43);
    table->setEditTriggers(QAbstractItemView::NoEditTriggers);
    table->setSelectionBehavior(QAbstractItemView::SelectRows);
    table->setSelectionMode(QAbstractItemView::SingleSelection);
    table->horizontalHeader()->setSectionResizeMode(QHeaderView::Stretch);
    keepHeadingsWhole(table->horizontalHeader());
    // Headings sit where their cells' texts start.
    table->horizontalHeader()->setDefaultAlignment(Qt::AlignLeft | Qt::AlignVCenter);
    table->setShowGrid(false);
    table->setAlternatingRowColors(false);
    return table;
}

// The table owns the new items. A list shorter than the header leaves the rest of the row without
// items, so item() returns null there.
void row(QTableWidget* table, const QList<QString>& cells)
{
    const int at = table->rowCount();
    table->insertRow(at);
    for (int column = 0; column < cells.size(); ++column)
        table->setItem(at, column, new QTableWidgetItem(cells.at(column)));
}

QString plainToolTip(const QString& text)
{
    // The escaped text needs the wrapper: without it Qt could take the result for plain text and
    // show the escape sequences themselves.
    return Qt::mightBeRichText(text) ? QStringLiteral("<qt>") + text.toHtmlEscaped() + QStringLiteral("</qt>") : text;
}

void refitWidgetTree(QWidget* root)
{
    QList<QWidget*> widgets = root->findChildren<QWidget*>();
    // findChildren() returns descendants only, so a root that is itself a combo box or a menu has
    // to be added.
    widgets.prepend(root);
    for (QWidget* widget : std::as_const(widgets)) {
        if (!qobject_cast<QComboBox*>(widget) && !qobject_cast<QMenu*>(widget))
            continue;
        // The notice a style change sends: both drop the size they measured before.
        QEvent changed(QEvent::StyleChange);
        QApplication::sendEvent(widget, &changed);
        widget->updateGeometry();
    }
}

int itemWithData(const QComboBox* box, const QString& data)
{
    for (int i = 0; i < box->count(); ++i) {
        // An item without user data reads as an empty string, so empty `data` finds the first such
        // item.
        if (box->itemData(i).toString() == data)
            return i;
    }
    return -1;
}

bool selectItemWithData(QComboBox* box, const QString& data)
{
    const int at = itemWithData(box, data);
    if (at < 0)
        return false;
    box->setCurrentIndex(at);
    return true;
}
