#include "ui/dialogs/holding_dialog.h"

#include "ui/look/desktop_labels.h"

#include <QAbstractSpinBox>
#include <QApplication>
#include <QFocusEvent>
#include <QLabel>
#include <QLayout>
#include <QLineEdit>
#include <QPushButton>

#include <utility>

namespace {

bool takesKeyboard(const QWidget* widget)
{
    return widget->focusPolicy() != Qt::NoFocus;
}

// The outermost widget under the dialog that takes the keyboard and holds `widget`: a table
// for its cell editor, a spin box for its text; null for a widget outside the dialog.
QWidget* controlOf(QWidget* widget, const QWidget* dialog)
{
    // The dialog itself is no control: above it lies the window it belongs to.
    if (!widget || widget == dialog || widget->window() != dialog)
        return nullptr;
    QWidget* control = takesKeyboard(widget) ? widget : nullptr;
    for (QWidget* up = widget->parentWidget(); up && up != dialog; up = up->parentWidget()) {
        if (takesKeyboard(up))
            control = up;
    }
    return control;
}

// Disables an enabled control and leaves its own flag as its code set it: Qt keeps that flag
// (WA_ForceDisabled) apart from whether the widget is enabled now, and enables a widget again
// only when it is clear.
void park(QWidget* control)
{
    if (!control->isEnabled())
        return;
    control->setEnabled(false);
    control->setAttribute(Qt::WA_ForceDisabled, false);
}

}  // namespace

HoldingDialog::HoldingDialog(QWidget* parent) : QDialog(parent)
{
    // Where the keyboard came from into each control, which only the control itself hears.
    qApp->installEventFilter(this);
}

void HoldingDialog::setStatusLine(QLabel* line)
{
    status = line;
}

void HoldingDialog::setHeldControls(const QList<QWidget*>& controls)
{
    heldControls.clear();
    for (QWidget* control : controls)
        heldControls.append(control);
}

void HoldingDialog::say(const QString& text)
{
    if (!status)
        return;
    status->setText(text);
    status->show();
    relabelWidgetTree(status);
    // A window keeps its size when a text in it grows: the dialog grows to show the whole
    // text at its width.
    if (QLayout* box = layout()) {
        const int needed = box->hasHeightForWidth() ? box->totalHeightForWidth(width()) : box->totalSizeHint().height();
        if (needed > height())
            resize(width(), needed);
    }
}

void HoldingDialog::hold(const QString& text)
{
    if (!out) {
        back = keyboardPlace();
        setFocus(Qt::OtherFocusReason);
    }
    out = true;
    if (held.isEmpty()) {
        for (const QPointer<QWidget>& control : std::as_const(heldControls)) {
            if (control)
                held.append(control);
        }
        if (heldControls.isEmpty()) {
            const QList<QWidget*> widgets = findChildren<QWidget*>();
            for (QWidget* widget : widgets) {
                if (controlOf(widget, this) == widget)
                    held.append(widget);
            }
        }
    }
    loose.clear();
    for (const QPointer<QWidget>& control : std::as_const(held)) {
        if (control)
            park(control);
    }
    if (!text.isEmpty())
        say(text);
}

std::function<void(const QString& failure)> HoldingDialog::closeOrRelease()
{
    return [self = QPointer<HoldingDialog>(this)](const QString& failure) {
        if (!self)
            return;
        if (failure.isEmpty())
            self->accept();
        else
            self->release(failure);
    };
}

void HoldingDialog::release(const QString& text)
{
    // A user who moved the keyboard off the dialog meanwhile keeps it where it went.
    QWidget* to = !out ? keyboardPlace() : focusWidget() == this ? back.data() : nullptr;
    out = false;
    loose.clear();
    // Let go of all first: enabling one may enable others under it.
    const QList<QPointer<QWidget>> controls = std::exchange(held, {});
    for (const QPointer<QWidget>& control : controls) {
        if (control)
            control->setEnabled(!control->testAttribute(Qt::WA_ForceDisabled));
    }
    if (!text.isEmpty())
        say(text);
    if (!to || !to->isEnabled() || !to->isVisibleTo(this))
        return;
    to->setFocus(Qt::OtherFocusReason);
    // Selected, as after Tab into it: a figure the field wrote anew on the way out would take
    // the next key at its start.
    if (auto* line = qobject_cast<QLineEdit*>(to))
        line->selectAll();
    else if (auto* spin = qobject_cast<QAbstractSpinBox*>(to))
        spin->selectAll();
}

void HoldingDialog::releaseOnly(const QList<QWidget*>& controls, const QString& text)
{
    out = false;
    for (QWidget* control : controls) {
        if (!control)
            continue;
        loose.append(control);
        control->setEnabled(true);
    }
    if (!text.isEmpty())
        say(text);
    for (QWidget* control : controls) {
        if (control) {
            control->setFocus(Qt::OtherFocusReason);
            return;
        }
    }
}

void HoldingDialog::reject()
{
    // The answer still has to find what was typed.
    if (!out || closableWhileHeld)
        QDialog::reject();
}

// The control the user left the keyboard in: a push button took it from a click only by the
// way, so then it is the field the user was in before.
QWidget* HoldingDialog::keyboardPlace() const
{
    QWidget* at = controlOf(focusWidget(), this);
    return at && at != clicked ? at : field.data();
}

bool HoldingDialog::eventFilter(QObject* watched, QEvent* event)
{
    if (event->type() == QEvent::FocusIn && watched->isWidgetType())
        noteKeyboard(static_cast<QWidget*>(watched), static_cast<QFocusEvent*>(event)->reason());
    else if (event->type() == QEvent::EnabledChange && watched->isWidgetType())
        keepHeld(static_cast<QWidget*>(watched));
    return QDialog::eventFilter(watched, event);
}

void HoldingDialog::keepHeld(QWidget* widget)
{
    if (widget->isEnabled() && held.contains(widget) && !loose.contains(widget))
        park(widget);
}

void HoldingDialog::noteKeyboard(QWidget* widget, Qt::FocusReason reason)
{
    QWidget* control = controlOf(widget, this);
    if (!control)
        return;
    if (!qobject_cast<QPushButton*>(control))
        field = control;
    else if (reason == Qt::MouseFocusReason)
        clicked = control;
    // A window coming back or a popup going returns the keyboard where it was, however it
    // came there.
    else if (reason != Qt::ActiveWindowFocusReason && reason != Qt::PopupFocusReason)
        clicked = nullptr;
}
