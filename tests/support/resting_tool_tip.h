#pragma once

#include "support/wait_limits.h"

#include <QCoreApplication>
#include <QHelpEvent>
#include <QPoint>
#include <QString>
#include <QToolTip>
#include <QWidget>

// The tool tip a widget shows when the pointer rests at `at` (its centre by default), or a
// note when an earlier tip would not go away.
inline QString restingToolTip(QWidget* widget, QPoint at = QPoint(-1, -1))
{
    if (at == QPoint(-1, -1))
        at = widget->rect().center();
    QToolTip::hideText();
    if (!TOVRA_WAIT_FOR([] { return !QToolTip::isVisible(); }))
        return QStringLiteral("(an earlier tool tip stayed up)");
    QHelpEvent rest(QEvent::ToolTip, at, widget->mapToGlobal(at));
    QCoreApplication::sendEvent(widget, &rest);
    return QToolTip::isVisible() ? QToolTip::text() : QString();
}
