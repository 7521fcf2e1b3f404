#pragma once

#include <QApplication>
#include <QWheelEvent>
#include <QWidget>

// One notch of the wheel down, turned with the pointer over the widget (QTest has no wheel).
inline void wheelNotchDown(QWidget* widget)
{
    const QPointF over(5, 5);
    QWheelEvent notch(over, widget->mapToGlobal(over), QPoint(), QPoint(0, -120), Qt::NoButton, Qt::NoModifier,
                      Qt::NoScrollPhase, false);
    QApplication::sendEvent(widget, &notch);
}
