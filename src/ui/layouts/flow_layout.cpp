/*
 * Places items side by side at their preferred width and breaks to a new line when the next one
 * does not fit. Measuring and placing share one pass, which first sorts the items into lines and
 * then works out each line's height and, when asked to move them, their positions. Spare width on
 * a line goes to its horizontally expanding items; without any, the very last item may be pushed
 * to the right edge.
 */
#include "ui/layouts/flow_layout.h"

#include <QWidget>

#include <algorithm>

FlowLayout::FlowLayout(QWidget* parent) : ItemListLayout(parent)
{
    setContentsMargins(0, 0, 0, 0);
    setSpacing(8);
}

void FlowLayout::setLastFlushRight(bool flush)
{
    lastFlushRight = flush;
    invalidate();
}

void FlowLayout::setLineSpacing(int spacing)
{
    lineGap = spacing;
    invalidate();
}

Qt::Orientations FlowLayout::expandingDirections() const
{
    return {};
}

bool FlowLayout::hasHeightForWidth() const
{
    return true;
}

int FlowLayout::heightForWidth(int width) const
{
    return arrange(QRect(0, 0, width, 0), false);
}

// spacing() can be negative, which would make items overlap and lines seem shorter than they are.
int FlowLayout::gap() const
{
    return std::max(0, spacing());
}

QSize FlowLayout::minimumSize() const
{
    // The widest item whole: narrower than that, an item would be cut.
    QSize size;
    for (const QLayoutItem* item : items) {
        if (!item->isEmpty())
            size = size.expandedTo(item->sizeHint().expandedTo(item->minimumSize()));
    }
    const QMargins margins = contentsMargins();
    return size + QSize(margins.left() + margins.right(), margins.top() + margins.bottom());
}

QSize FlowLayout::sizeHint() const
{
    // Everything on one line.
    int width = 0;
    int height = 0;
    int shown = 0;
    for (const QLayoutItem* item : items) {
        if (item->isEmpty())
            continue;
        const QSize hint = item->sizeHint().expandedTo(item->minimumSize());
        width += hint.width();
        height = std::max(height, hint.height());
        ++shown;
    }
    // With nothing shown the count less one is -1; the clamp keeps the width from going negative.
    width += gap() * std::max(0, shown - 1);
    const QMargins margins = contentsMargins();
    return QSize(width + margins.left() + margins.right(), height + margins.top() + margins.bottom());
}

void FlowLayout::setGeometry(const QRect& rect)
{
    QLayout::setGeometry(rect);
    arrange(rect, true);
}

int FlowLayout::arrange(const QRect& rect, bool move) const
{
    const QRect area = rect.marginsRemoved(contentsMargins());
    const int width = std::max(0, area.width());
    struct Placed {
        QLayoutItem* item;
        int width;
        int height;
    };
    // Starts with one empty line so that last() is valid from the first item on. If no item is
    // shown it stays empty and the height is the margins alone.
    QList<QList<Placed>> lines(1);
    int used = 0;
    for (QLayoutItem* item : items) {
        if (item->isEmpty())
            continue;
        const QSize hint = item->sizeHint().expandedTo(item->minimumSize());
        // An item wider than the area is narrowed to it rather than running past the edge.
        const int itemWidth = std::min(hint.width(), width);
        // An empty line takes its first item without a check, so no blank line is left before a
        // wide one. With width 100, gap 8 and items of 40, 40 and 30, the first two use 88; the
        // third would need 126 and starts a new line.
        if (!lines.last().isEmpty() && used + gap() + itemWidth > width) {
            lines.append(QList<Placed>());
            used = 0;
        }
        used += (lines.last().isEmpty() ? 0 : gap()) + itemWidth;
        lines.last().append({item, itemWidth, hint.height()});
    }

    int y = area.top();
    for (int l = 0; l < lines.size(); ++l) {
        QList<Placed>& line = lines[l];
        if (line.isEmpty())
            continue;
        int lineWidth = gap() * int(line.size() - 1);
        int lineHeight = 0;
        int expanding = 0;
        for (const Placed& placed : std::as_const(line)) {
            lineWidth += placed.width;
            lineHeight = std::max(lineHeight, placed.height);
            if (placed.item->expandingDirections() & Qt::Horizontal)
                ++expanding;
        }
        if (move) {
            // Width the line leaves unused: a room of 10 among three expanding items is shared as
            // 3, 3 and 4.
            const int room = std::max(0, width - lineWidth);
            int x = area.left();
            int shared = 0;
            for (int i = 0; i < line.size(); ++i) {
                const Placed& placed = line.at(i);
                int itemWidth = placed.width;
                if (expanding > 0 && (placed.item->expandingDirections() & Qt::Horizontal)) {
                    // The last expanding item takes what integer division left over.
                    const int share = ++shared == expanding ? room - room / expanding * (expanding - 1) : room / expanding;
                    itemWidth += share;
                }
                // Applies only to the last item of the last line, and not when that line has an
                // expanding item, which has already taken the spare width.
                const bool flush = lastFlushRight && expanding == 0 && l == lines.size() - 1 && i == line.size() - 1;
                const int left = flush ? area.left() + width - itemWidth : x;
                const Qt::Alignment align = placed.item->alignment();
                // Items keep their own height within the line, centred unless aligned to the top
                // or bottom.
                const int top = align & Qt::AlignTop      ? y
                                : align & Qt::AlignBottom ? y + lineHeight - placed.height
                                                          : y + (lineHeight - placed.height) / 2;
                placed.item->setGeometry(QRect(left, top, itemWidth, placed.height));
                x += itemWidth + gap();
            }
        }
        y += lineHeight + (l + 1 < lines.size() ? lineGap : 0);
    }
    return y - area.top() + contentsMargins().top() + contentsMargins().bottom();
}
