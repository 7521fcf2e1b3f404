/*
 * Wraps a page in a scroll area that callers fill through the returned layout, and sends a page's
 * scroll areas back to their start.
 */
#include "ui/layouts/page_scroll.h"

#include <QScrollArea>
#include <QScrollBar>
#include <QVBoxLayout>

QVBoxLayout* scrollingPageLayout(QWidget* page)
{
    // The page must have no layout yet, since Qt does not replace one that is already installed.
    auto* outer = new QVBoxLayout(page);
    outer->setContentsMargins(0, 0, 0, 0);
    auto* area = new QScrollArea(page);
    area->setObjectName(QStringLiteral("pageScroll"));
    area->setFrameShape(QFrame::NoFrame);
    area->setWidgetResizable(true);
    // The page's own background shows through: the area and its content paint none.
    area->viewport()->setAutoFillBackground(false);
    auto* content = new QWidget(area);
    content->setObjectName(QStringLiteral("pageScrollContent"));
    content->setAutoFillBackground(false);
    area->setWidget(content);
    outer->addWidget(area);
    auto* layout = new QVBoxLayout(content);
    layout->setContentsMargins(0, 0, 0, 0);
    return layout;
}

void scrollPageToStart(QWidget* page)
{
    // findChildren searches all descendants but leaves out the page itself, so a page that is a
    // scroll area is added separately.
    QList<QScrollArea*> areas = page->findChildren<QScrollArea*>();
    if (auto* itself = qobject_cast<QScrollArea*>(page))
        areas.prepend(itself);
    for (QScrollArea* area : std::as_const(areas)) {
        area->verticalScrollBar()->setValue(area->verticalScrollBar()->minimum());
        area->horizontalScrollBar()->setValue(area->horizontalScrollBar()->minimum());
    }
}
