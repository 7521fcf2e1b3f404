/*
 * Caps the rows of an item view at the width of its viewport through a delegate, which also
 * answers tool tip requests for rows that are cut. The view's elide mode then shortens the text
 * while painting.
 */
#include "ui/fitting/eliding_rows.h"

#include "ui/widget_kit.h"

#include <QAbstractItemView>
#include <QHelpEvent>
#include <QListView>
#include <QStyledItemDelegate>
#include <QToolTip>

#include <algorithm>

namespace {

class ViewWidthRows : public QStyledItemDelegate {
public:
    explicit ViewWidthRows(QAbstractItemView* view) : QStyledItemDelegate(view), view(view) {}

    QSize sizeHint(const QStyleOptionViewItem& option, const QModelIndex& index) const override
    {
        QSize size = QStyledItemDelegate::sizeHint(option, index);
        // A row that needs 300 in a viewport 200 wide reports 200; a shorter one keeps its own
        // width.
        size.setWidth(std::min(size.width(), view->viewport()->width()));
        return size;
    }

    bool helpEvent(QHelpEvent* event, QAbstractItemView* itemView, const QStyleOptionViewItem& option,
                   const QModelIndex& index) override
    {
        if (event->type() == QEvent::ToolTip && index.isValid() && !index.data(Qt::ToolTipRole).isValid()) {
            const QString text = index.data(Qt::DisplayRole).toString();
            // Asks the base class, as this class's own hint is already capped and would hide the
            // excess: 300 needed against 200 shown brings up the tip.
            if (QStyledItemDelegate::sizeHint(option, index).width() > itemView->visualRect(index).width()) {
                QToolTip::showText(event->globalPos(), plainToolTip(text), itemView->viewport(), itemView->visualRect(index));
                return true;
            }
        }
        return QStyledItemDelegate::helpEvent(event, itemView, option, index);
    }

private:
    QAbstractItemView* view;
};

}  // namespace

void fitRowsToView(QAbstractItemView* view)
{
    view->setTextElideMode(Qt::ElideRight);
    view->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    // A view does not own its delegate; the view passed as parent deletes it.
    view->setItemDelegate(new ViewWidthRows(view));
    // Rows are measured again as the view's width changes.
    if (auto* list = qobject_cast<QListView*>(view))
        list->setResizeMode(QListView::Adjust);
}
