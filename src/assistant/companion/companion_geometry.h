#pragma once

#include <QPoint>
#include <QRect>
#include <QSize>

// The companion's sizes and places: pure arithmetic of its sprite window and its bounds.
namespace chat {

inline constexpr int minCompanionSize = 128;
inline constexpr int maxCompanionSize = 320;

// A stored or asked size held to 128..320.
int clampedCompanionSize(int size);

// The widget's size for an effective height: the sprite's 79:110 aspect.
QSize companionWidgetSize(int height);

// The transparent band at the top that is masked off.
int companionBand(int height);

// The largest height that fits the area.
int companionMaximum(const QSize& area);

// The place nearest `wanted` that keeps a widget of `size` inside `bounds`.
QPoint confinedPoint(const QRect& bounds, const QSize& size, const QPoint& wanted);

}  // namespace chat
