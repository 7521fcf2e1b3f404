#pragma once

#include <QLayoutItem>

#include <algorithm>

// The height of a layout item at a width: its height for that width where it has one, else
// its preferred height, within its minimum and maximum.
inline int itemHeightAt(const QLayoutItem* item, int width)
{
    const int height = item->hasHeightForWidth() ? item->heightForWidth(width) : item->sizeHint().height();
    return std::clamp(height, item->minimumSize().height(), std::max(item->minimumSize().height(), item->maximumSize().height()));
}
