#pragma once

#include <QApplication>
#include <QPalette>
#include <QScopeGuard>

// A test that switches themes puts the application's palette and style sheet back when it
// ends, so the tests after it start from the same look.
inline auto restoreThemeAtEnd()
{
    return qScopeGuard([before = QApplication::palette()] {
        QApplication::setPalette(before);
        qApp->setStyleSheet(QString());
    });
}
