/*
 * Lays out the non-empty items in a grid whose column count follows from the width at hand. Both
 * measuring and placing go through one pass: heightForWidth() runs it without moving anything,
 * setGeometry() runs it again to place the items, so the height promised and the height used come
 * from the same arithmetic. The size hint instead assumes as many columns as the limit and the
 * items allow.
 */
#include "ui/layouts/column_grid.h"

#include "ui/layouts/item_height.h"

#include <QWidget>

#include <algorithm>

// At least one column, since the row loops advance by the column count and would never end with
// zero.
ColumnGrid::ColumnGrid(int columns, QWidget* parent) : ItemListLayout(parent), most(std::max(1, columns))
{
    setContentsMargins(0, 0, 0, 0);
}

void ColumnGrid::setHorizontalSpacing(int spacing)
{
    across = spacing;
    invalidate();
}

void ColumnGrid::setVerticalSpacing(int spacing)
{
    down = spacing;
    invalidate();
}

QList<QLayoutItem*> ColumnGrid::shown() const
{
    QList<QLayoutItem*> visible;
    for (QLayoutItem* item : items) {
        if (!item->isEmpty())
            visible.append(item);
    }
    return visible;
}

// Starts from the limit or the number of shown items, whichever is less, and drops columns until
// the widest minimum fits in each. With a limit of 3, a widest minimum of 200, spacing 10 and room
// 500, three need 620 and two need 410, so the result is 2. One column stays even when it does not
// fit.
int ColumnGrid::columnsAt(int width) const
{
    const QList<QLayoutItem*> visible = shown();
    int widest = 0;
    for (const QLayoutItem* item : visible)
        widest = std::max(widest, item->minimumSize().width());
    const QMargins margins = contentsMargins();
    const int room = width - margins.left() - margins.right();
    int columns = std::min<qsizetype>(most, std::max<qsizetype>(1, visible.size()));
    while (columns > 1 && columns * widest + (columns - 1) * across > room)
        --columns;
    return columns;
}

Qt::Orientations ColumnGrid::expandingDirections() const
{
    Qt::Orientations directions;
    for (const QLayoutItem* item : shown())
        directions |= item->expandingDirections();
    return directions;
}

bool ColumnGrid::hasHeightForWidth() const
{
    return true;
}

int ColumnGrid::heightForWidth(int width) const
{
    return arrange(QRect(0, 0, width, 0), false);
}

// The height covers only the tallest single item; the height of the stacked rows comes from
// heightForWidth().
QSize ColumnGrid::minimumSize() const
{
    // One column: the widest item's minimum.
    QSize size(0, 0);
    for (const QLayoutItem* item : shown())
        size = size.expandedTo(item->minimumSize());
    const QMargins margins = contentsMargins();
    return size + QSize(margins.left() + margins.right(), margins.top() + margins.bottom());
}

QSize ColumnGrid::sizeHint() const
{
    // Every column as wide as the widest item wants, the rows as high as their tallest item.
    const QList<QLayoutItem*> visible = shown();
    const qsizetype columns = std::min<qsizetype>(most, std::max<qsizetype>(1, visible.size()));
    int width = 0;
    int height = 0;
    for (qsizetype start = 0; start < visible.size(); start += columns) {
        int row = 0;
        for (qsizetype i = start; i < std::min(visible.size(), start + columns); ++i) {
            const QSize hint = visible.at(i)->sizeHint().expandedTo(visible.at(i)->minimumSize());
            width = std::max(width, hint.width());
            row = std::max(row, hint.height());
        }
        // The spacing goes before each row but the first.
        height += row + (start > 0 ? down : 0);
    }
    const QMargins margins = contentsMargins();
    return QSize(int(columns) * width + int(columns - 1) * across + margins.left() + margins.right(),
                 height + margins.top() + margins.bottom());
}

void ColumnGrid::setGeometry(const QRect& rect)
{
    QLayout::setGeometry(rect);
    arrange(rect, true);
}

int ColumnGrid::arrange(const QRect& rect, bool move) const
{
    const QMargins margins = contentsMargins();
    const QRect area = rect.marginsRemoved(margins);
    const QList<QLayoutItem*> visible = shown();
    // Takes the full width, because columnsAt() subtracts the margins itself.
    const int columns = columnsAt(rect.width());
    // What is left for the columns after the gaps: an area of 120 with three columns and spacing
    // 10 leaves 100, shared as 33, 33 and 34.
    const int room = std::max(0, area.width() - (columns - 1) * across);
    int y = area.top();
    for (qsizetype start = 0; start < visible.size(); start += columns) {
        const qsizetype end = std::min(visible.size(), start + columns);
        // The columns share the room; the last takes what the division left over.
        const auto columnWidth = [&](qsizetype column) { return column + 1 == columns ? room - room / columns * (columns - 1) : room / columns; };
        int rowHeight = 0;
        for (qsizetype i = start; i < end; ++i)
            rowHeight = std::max(rowHeight, itemHeightAt(visible.at(i), columnWidth(i - start)));
        if (move) {
            int x = area.left();
            for (qsizetype i = start; i < end; ++i) {
                const int width = columnWidth(i - start);
                visible.at(i)->setGeometry(QRect(x, y, width, rowHeight));
                x += width + across;
            }
        }
        // No spacing after the last row, so the returned height ends at its bottom edge plus the
        // margin.
        y += rowHeight + (end < visible.size() ? down : 0);
    }
    return y - area.top() + margins.top() + margins.bottom();
}
