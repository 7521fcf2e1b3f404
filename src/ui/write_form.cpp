#include "ui/write_form.h"

#include "ui/desktop_labels.h"

#include <QAbstractSpinBox>
#include <QApplication>
#include <QDialog>
#include <QEvent>
#include <QKeyEvent>
#include <QLabel>
#include <QLayout>
#include <QLineEdit>
#include <QPushButton>

namespace {

bool takesKeyboard(const QWidget* widget)
{
    return widget->focusPolicy() != Qt::NoFocus;
}

// The outermost widget under the dialog that takes the keyboard and holds `widget`: a table
// for its cell editor, a spin box for its text; null for a widget outside the dialog.
QWidget* controlOf(QWidget* widget, const QDialog* dialog)
{
    if (!widget || widget->window() != dialog)
        return nullptr;
    QWidget* control = takesKeyboard(widget) ? widget : nullptr;
    for (QWidget* up = widget->parentWidget(); up && up != dialog; up = up->parentWidget()) {
        if (takesKeyboard(up))
            control = up;
    }
    return control;
}

// The dialog's enabled controls, each once (not the parts of a control).
QList<QWidget*> enabledControls(QDialog* dialog)
{
    QList<QWidget*> found;
    const QList<QWidget*> widgets = dialog->findChildren<QWidget*>();
    for (QWidget* widget : widgets) {
        if (widget->isEnabled() && controlOf(widget, dialog) == widget)
            found.append(widget);
    }
    return found;
}

}  // namespace

WriteForm::WriteForm(QDialog* dialog, QLabel* status, QPushButton* action, QPushButton* cancel)
    : QObject(dialog)
    , dialog(dialog)
    , status(status)
    , action(action)
    , cancel(cancel)
{
    remember(dialog->focusWidget());
    dialog->installEventFilter(this);
    connect(qApp, &QApplication::focusChanged, this, [this](QWidget*, QWidget* now) {
        // While the controls are being disabled the keyboard passes from one to the next.
        if (!sending)
            remember(now);
    });
}

void WriteForm::remember(QWidget* now)
{
    QWidget* control = controlOf(now, dialog);
    if (control && !qobject_cast<QPushButton*>(control))
        field = control;
}

void WriteForm::say(const QString& text)
{
    status->setText(text);
    relabelWidgetTree(status);
    // A window keeps its size when a text in it grows: the dialog grows to show the whole
    // text at its width.
    if (QLayout* layout = dialog->layout()) {
        const int needed = layout->hasHeightForWidth() ? layout->totalHeightForWidth(dialog->width())
                                                       : layout->totalSizeHint().height();
        if (needed > dialog->height())
            dialog->resize(dialog->width(), needed);
    }
}

void WriteForm::send(const QString& text, QPushButton* by)
{
    sender = by ? by : action.data();
    remember(dialog->focusWidget());
    // After a write of unknown outcome the fields are still disabled from its send, and only
    // its buttons came back.
    if (disabled.isEmpty()) {
        const QList<QWidget*> controls = enabledControls(dialog);
        for (QWidget* control : controls)
            disabled.append(control);
    }
    sending = true;
    for (const QPointer<QWidget>& control : std::as_const(disabled)) {
        if (control)
            control->setEnabled(false);
    }
    say(text);
}

void WriteForm::fail(const QString& text)
{
    sending = false;
    for (const QPointer<QWidget>& control : std::as_const(disabled)) {
        if (control)
            control->setEnabled(true);
    }
    disabled.clear();
    say(text);
    if (!field || !field->isEnabled())
        return;
    field->setFocus(Qt::OtherFocusReason);
    // Selected, as after Tab into it: a figure the field wrote anew on the way out would take
    // the next key at its start.
    if (auto* line = qobject_cast<QLineEdit*>(field.data()))
        line->selectAll();
    else if (auto* spin = qobject_cast<QAbstractSpinBox*>(field.data()))
        spin->selectAll();
}

void WriteForm::failUnsettled(const QString& text)
{
    sending = false;
    for (QPushButton* button : {sender.data(), cancel.data()}) {
        if (button)
            button->setEnabled(true);
    }
    say(text);
    if (sender)
        sender->setFocus(Qt::OtherFocusReason);
}

void WriteForm::taken()
{
    sending = false;
    disabled.clear();
    dialog->accept();
}

void WriteForm::abandon()
{
    sending = false;
    disabled.clear();
    dialog->reject();
}

bool WriteForm::eventFilter(QObject*, QEvent* event)
{
    if (!sending)
        return false;
    // The typing stays until the write's answer: neither Escape nor the window's close
    // button drops it.
    if (event->type() == QEvent::Close) {
        event->ignore();
        return true;
    }
    return event->type() == QEvent::KeyPress && static_cast<QKeyEvent*>(event)->key() == Qt::Key_Escape;
}
