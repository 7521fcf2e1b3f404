#pragma once

#include <QMessageBox>
#include <QString>

#include <functional>

class QWidget;

// A message box with one OK button whose text is shown as written: texts that come from the
// service are never taken for markup. It is shown with open() (modal to its parent's window)
// and returns at once; the box deletes itself when closed, and `closed` (when given) runs
// then, so a caller that must wait for the user goes on from there. A box whose parent goes
// away first goes with it, and `closed` never runs.
QMessageBox* plainMessage(QWidget* parent, QMessageBox::Icon icon, const QString& title, const QString& text,
                          std::function<void()> closed = {});
