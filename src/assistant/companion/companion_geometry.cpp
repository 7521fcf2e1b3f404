/*
 * Computes the companion's size limits, masked band and position from integers alone, widening to
 * 64 bits where a product could overflow.
 */
#include "assistant/companion/companion_geometry.h"

#include <algorithm>

namespace chat {

int clampedCompanionSize(int size)
{
    return std::clamp(size, minCompanionSize, maxCompanionSize);
}

QSize companionWidgetSize(int height)
{
    if (height <= 1)
        return {1, 1};
    return {std::max(1, int(qint64(height) * 14220 / 24200)), height};
}

int companionBand(int height)
{
    return height <= 1 ? 0 : 40 * height / 220;
}

int companionMaximum(const QSize& area)
{
    return std::min(area.height(), int(qint64(area.width()) * 24200 / 14220));
}

QPoint confinedPoint(const QRect& bounds, const QSize& size, const QPoint& wanted)
{
    const auto axis = [](int low, int lastEdge, int extent, int value) {
        // QRect's right and bottom are inclusive, hence the +1: edges 0 to 99 and extent 30 give
        // 70. A widget too large sits at the low edge.
        const int last = lastEdge + 1 - extent;
        return last <= low ? low : std::min(std::max(low, value), last);
    };
    return {axis(bounds.left(), bounds.right(), size.width(), wanted.x()),
            axis(bounds.top(), bounds.bottom(), size.height(), wanted.y())};
}

}  // namespace chat
