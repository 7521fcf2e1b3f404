/*
 * Lays columns side by side in shares of the width, or stacks them at full width once their least
 * widths and the gaps no longer fit. Qt asks heightForWidth for a height and hands setGeometry the
 * final rectangle; both run arrange, without and with moving the items, so measuring and placing
 * follow the same arithmetic. arrange asks foldsAt which form applies and shares for the widths.
 * Measuring and placing work on shown(), so a hidden column costs neither width nor gap.
 */
#include "ui/layouts/folding_row.h"

#include "ui/layouts/item_height.h"

#include <QWidget>

#include <algorithm>

FoldingRow::FoldingRow(QWidget* parent) : QLayout(parent)
{
    setContentsMargins(0, 0, 0, 0);
}

FoldingRow::~FoldingRow()
{
    // The row owns its items and takes them until takeAt returns null; the widgets belong to their
    // parent widget and are not deleted here.
    while (QLayoutItem* item = takeAt(0))
        delete item;
}

void FoldingRow::addWidget(QWidget* widget, int stretch, Qt::Alignment alignment)
{
    // Makes the widget a child of the layout's parent widget, which creating the item alone does
    // not do.
    addChildWidget(widget);
    auto* item = new QWidgetItem(widget);
    item->setAlignment(alignment);
    columns.append({item, stretch});
    invalidate();
}

void FoldingRow::addWholeWidget(QWidget* widget, Qt::Alignment alignment)
{
    addWidget(widget, 0, alignment);
    columns.last().whole = true;
}

void FoldingRow::addItem(QLayoutItem* item)
{
    columns.append({item, 0});
    invalidate();
}

int FoldingRow::count() const
{
    return int(columns.size());
}

QLayoutItem* FoldingRow::itemAt(int index) const
{
    return index >= 0 && index < columns.size() ? columns.at(index).item : nullptr;
}

QLayoutItem* FoldingRow::takeAt(int index)
{
    if (index < 0 || index >= columns.size())
        return nullptr;
    QLayoutItem* item = columns.takeAt(index).item;
    invalidate();
    return item;
}

QList<FoldingRow::Column> FoldingRow::shown() const
{
    QList<Column> visible;
    for (const Column& column : columns) {
        if (!column.item->isEmpty())
            visible.append(column);
    }
    return visible;
}

int FoldingRow::gap() const
{
    // spacing() can be -1 when nothing sets it, and a negative gap would make the columns overlap.
    return std::max(0, spacing());
}

// The width includes the margins, which are taken off here. Without margins, a gap of 10 and
// minimum widths of 200 and 150 need 360: the row folds at 359 and stands side by side at 360.
// Were the first a whole column with a preferred width of 260, the limit would be 420.
bool FoldingRow::foldsAt(int width) const
{
    const QList<Column> visible = shown();
    int needed = gap() * std::max<qsizetype>(0, visible.size() - 1);
    for (const Column& column : visible) {
        const QSize least = column.item->minimumSize();
        needed += column.whole ? column.item->sizeHint().expandedTo(least).width() : least.width();
    }
    const QMargins margins = contentsMargins();
    return needed > width - margins.left() - margins.right();
}

Qt::Orientations FoldingRow::expandingDirections() const
{
    Qt::Orientations directions;
    for (const Column& column : shown())
        directions |= column.item->expandingDirections();
    return directions;
}

bool FoldingRow::hasHeightForWidth() const
{
    return true;
}

int FoldingRow::heightForWidth(int width) const
{
    return arrange(QRect(0, 0, width, 0), false);
}

QSize FoldingRow::minimumSize() const
{
    // One under the other: the widest column's minimum.
    QSize size(0, 0);
    for (const Column& column : shown())
        size = size.expandedTo(column.item->minimumSize());
    const QMargins margins = contentsMargins();
    return size + QSize(margins.left() + margins.right(), margins.top() + margins.bottom());
}

QSize FoldingRow::sizeHint() const
{
    // Side by side.
    const QList<Column> visible = shown();
    int width = gap() * std::max<qsizetype>(0, visible.size() - 1);
    int height = 0;
    for (const Column& column : visible) {
        const QSize hint = column.item->sizeHint().expandedTo(column.item->minimumSize());
        width += hint.width();
        height = std::max(height, hint.height());
    }
    const QMargins margins = contentsMargins();
    return QSize(width + margins.left() + margins.right(), height + margins.top() + margins.bottom());
}

void FoldingRow::setGeometry(const QRect& rect)
{
    QLayout::setGeometry(rect);
    arrange(rect, true);
}

// Settled columns have their final width, already taken from the room; the open ones divide what
// is left. With a width of 410, a gap of 10 and factors 1 and 3, the first shares are 100 and 300.
// If the first column's minimum is 150 it settles there, and the next pass gives the other 250.
QList<int> FoldingRow::shares(const QList<Column>& visible, int width) const
{
    const qsizetype n = visible.size();
    QList<int> widths(n, 0);
    QList<bool> settled(n, false);
    const bool stretched = std::any_of(visible.cbegin(), visible.cend(), [](const Column& column) { return column.stretch > 0; });
    const auto weight = [&](qsizetype i) { return stretched ? visible.at(i).stretch : 1; };
    const auto bounded = [&](qsizetype i, int proposed) {
        const QLayoutItem* item = visible.at(i).item;
        // The upper bound is raised to the minimum because std::clamp needs a low bound not above
        // the high one.
        return std::clamp(proposed, item->minimumSize().width(), std::max(item->minimumSize().width(), item->maximumSize().width()));
    };
    int room = width - gap() * int(std::max<qsizetype>(0, n - 1));
    // Beside stretched columns, one without a stretch factor keeps its preferred width.
    for (qsizetype i = 0; i < n; ++i) {
        if (weight(i) == 0) {
            widths[i] = bounded(i, visible.at(i).item->sizeHint().width());
            settled[i] = true;
            room -= widths[i];
        }
    }
    // The others share the rest by their factors; one whose share is below its minimum or above
    // its maximum keeps that, and the rest share again what is left.
    for (;;) {
        int total = 0;
        for (qsizetype i = 0; i < n; ++i)
            total += settled[i] ? 0 : weight(i);
        if (total == 0)
            break;
        // The pool stays fixed through a pass while room shrinks, so the open columns are measured
        // against the same pool and total. A repeated pass has settled at least one column, so the
        // loop ends.
        const int pool = std::max(0, room);
        bool changed = false;
        for (qsizetype i = 0; i < n; ++i) {
            if (settled[i])
                continue;
            const int share = int(qint64(pool) * weight(i) / total);
            if (bounded(i, share) != share) {
                widths[i] = bounded(i, share);
                settled[i] = true;
                room -= widths[i];
                changed = true;
            }
        }
        if (changed)
            continue;
        // The last column takes what the division left over.
        int given = 0;
        qsizetype last = -1;
        for (qsizetype i = 0; i < n; ++i) {
            if (settled[i])
                continue;
            widths[i] = int(qint64(std::max(0, room)) * weight(i) / total);
            given += widths[i];
            last = i;
        }
        // Three equal columns in a room of 400 get 133 each by integer division, and the last is
        // widened to 134.
        if (last >= 0)
            widths[last] += std::max(0, room) - given;
        break;
    }
    return widths;
}

int FoldingRow::arrange(const QRect& rect, bool move) const
{
    const QMargins margins = contentsMargins();
    const QRect area = rect.marginsRemoved(margins);
    const QList<Column> visible = shown();
    int height = 0;
    // foldsAt takes the margins off itself, so it gets the full width, while shares gets the inner
    // one.
    if (foldsAt(rect.width())) {
        int y = area.top();
        for (qsizetype i = 0; i < visible.size(); ++i) {
            QLayoutItem* item = visible.at(i).item;
            const int itemHeight = itemHeightAt(item, area.width());
            if (move)
                item->setGeometry(QRect(area.left(), y, area.width(), itemHeight));
            y += itemHeight + (i + 1 < visible.size() ? gap() : 0);
        }
        height = y - area.top();
    } else {
        const QList<int> widths = shares(visible, area.width());
        for (qsizetype i = 0; i < visible.size(); ++i)
            height = std::max(height, itemHeightAt(visible.at(i).item, widths.at(i)));
        if (move) {
            int x = area.left();
            for (qsizetype i = 0; i < visible.size(); ++i) {
                // Columns get the area's whole height rather than the measured one, so they are
                // all as tall as the row.
                visible.at(i).item->setGeometry(QRect(x, area.top(), widths.at(i), area.height()));
                x += widths.at(i) + gap();
            }
        }
    }
    return height + margins.top() + margins.bottom();
}
