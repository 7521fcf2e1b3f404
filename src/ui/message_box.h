#pragma once

#include <QMessageBox>
#include <QString>

class QWidget;

// A modal message box with one OK button whose text is shown as written: texts that come
// from the service are never taken for markup.
void plainMessage(QWidget* parent, QMessageBox::Icon icon, const QString& title, const QString& text);
