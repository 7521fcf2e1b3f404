#pragma once

#include "support/wait_limits.h"

#include <QApplication>
#include <QTest>
#include <QWidget>

// The keyboard as a user meets it: where typed keys go, and windows that take it.

// The widget that typed keys go to now.
inline QWidget* keyboard()
{
    return QApplication::focusWidget();
}

// Waits until `window`, a dialog just opened, is active and one of its widgets has the
// keyboard.
inline bool keyboardIn(const QWidget* window)
{
    return TOVRA_WAIT_FOR([window] { return keyboard() && keyboard()->window() == window; });
}

// Shows a top-level widget and waits until it is the active window, so that the dialogs it
// opens take the keyboard as they would on a desktop.
inline bool showActive(QWidget* window)
{
    window->show();
    QApplication::setActiveWindow(window);
    return QTest::qWaitForWindowActive(window);
}
