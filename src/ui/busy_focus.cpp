#include "ui/busy_focus.h"

void BusyFocus::hold(QWidget* busyForm)
{
    if (!busyForm)
        return;
    // The form's own focus child, not the application's focus widget: a question box over the
    // form may have the keyboard while the form turns busy, and hands it back to this child.
    QWidget* focused = busyForm->focusWidget();
    if (busyForm == form && holder && focused == busyForm)
        return;
    form = busyForm;
    holder = nullptr;
    if (!focused || focused == busyForm || !busyForm->isAncestorOf(focused))
        return;
    holder = focused;
    busyForm->setFocus(Qt::OtherFocusReason);
}

void BusyFocus::release()
{
    if (!form || !holder)
        return;
    if (form->focusWidget() != form) {
        holder = nullptr;
        return;
    }
    if (!holder->isEnabled() || !holder->isVisibleTo(form))
        return;
    QWidget* back = holder;
    holder = nullptr;
    back->setFocus(Qt::OtherFocusReason);
}
