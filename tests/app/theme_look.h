#pragma once

#include "app/window_style.h"
#include "ui/look/theme.h"

#include <QApplication>

// The application look of one theme for the life of a test, as the window installs it.
struct ThemeLook {
    explicit ThemeLook(bool dark)
    {
        QApplication::setPalette(themePalette(dark));
        qApp->setStyleSheet(themeStyleSheet(dark));
    }
    ~ThemeLook()
    {
        qApp->setStyleSheet(QString());
        QApplication::setPalette(QPalette());
    }
};
