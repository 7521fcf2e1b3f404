/*
 * Makes and takes down the small widgets and layouts that page sections share, so that links,
 * columns and rules are set up in one place.
 */
#include "terminal/overview/home_layout.h"

#include "ui/look/desktop_labels.h"
#include "ui/widget_kit.h"

#include <QFrame>
#include <QLabel>
#include <QLayout>
#include <QPushButton>
#include <QTextDocument>
#include <QVBoxLayout>

QPushButton* homeLink(const QString& text)
{
    // Created empty so that setLinkText alone decides both the shown and the accessible text.
    auto* link = button<QPushButton>(QString(), "textLink");
    setLinkText(link, text);
    return link;
}

void setLinkText(QPushButton* link, const QString& text)
{
    link->setText(literalButtonText(text));
    link->setAccessibleName(text);
}

QVBoxLayout* homeColumn(QWidget* parent, int spacing)
{
    auto* layout = parent ? new QVBoxLayout(parent) : new QVBoxLayout;
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(spacing);
    layout->setAlignment(Qt::AlignTop);
    return layout;
}

void clearLayout(QLayout* layout)
{
    if (!layout)
        return;
    while (QLayoutItem* item = layout->takeAt(0)) {
        if (QLayout* nested = item->layout())
            clearLayout(nested);
        if (QWidget* widget = item->widget()) {
            widget->hide();
            widget->deleteLater();
        }
        // A nested layout is its own item, so this also frees the layout just emptied. A widget is
        // not owned by its item and goes through deleteLater, which lets a signal handler still
        // running in it finish first.
        delete item;
    }
}

QFrame* homeRule()
{
    auto* rule = new QFrame;
    rule->setObjectName(QStringLiteral("rule"));
    rule->setFixedHeight(1);
    return rule;
}

QLabel* homeLabel(const QString& text, const char* name)
{
    return label(text, name);
}
