/*
 * Keeps a dialog open while a write is out. writeSent() records the enabled states and the focus,
 * writeAnswered() plays them back, and in between reject() only repeats the waiting text.
 */
#include "ui/writing_dialog.h"

#include <QApplication>
#include <QLabel>

void WritingDialog::writeSent(const QList<QWidget*>& controls, QLabel* shownIn, const QString& text)
{
    onItsWay = true;
    notice = shownIn;
    waiting = text;
    // Read before the loop below, because disabling the focused control takes the focus away from
    // it.
    QWidget* focused = QApplication::focusWidget();
    keyboardAt = focused && isAncestorOf(focused) ? focused : nullptr;
    held.clear();
    for (QWidget* control : controls) {
        held.append({control, control->isEnabled()});
        control->setEnabled(false);
    }
    notice->setText(waiting);
    notice->show();
}

void WritingDialog::writeAnswered()
{
    onItsWay = false;
    for (const auto& [control, wasEnabled] : std::as_const(held)) {
        if (control)
            control->setEnabled(wasEnabled);
    }
    held.clear();
    if (keyboardAt && keyboardAt->isEnabled())
        keyboardAt->setFocus(Qt::OtherFocusReason);
}

void WritingDialog::reject()
{
    if (!onItsWay) {
        QDialog::reject();
        return;
    }
    if (notice)
        notice->setText(waiting);
}
