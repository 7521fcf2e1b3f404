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

// A question with the answers `buttons`, its text shown as written and the box shown, deleted
// and owned as plainMessage's. It opens on `safe`, one of `buttons` and the answer that leaves
// everything as it is: the keyboard is on it, and Return, Escape and the window's close button
// all give it, so only a deliberate choice deletes or sends anything. The caller reads the
// answer from the box's `finished`, as `standardButton(clickedButton())`.
QMessageBox* plainQuestion(QWidget* parent, const QString& title, const QString& text, QMessageBox::StandardButtons buttons,
                           QMessageBox::StandardButton safe);
