#include "ui/dialogs/dialog_keys.h"

#include <QAbstractButton>
#include <QAbstractSpinBox>
#include <QDialog>
#include <QEvent>
#include <QKeyEvent>
#include <QLineEdit>
#include <QPlainTextEdit>
#include <QPointer>
#include <QPushButton>
#include <QTextEdit>

namespace {

// Lives on the field it watches.
class ReturnFilter : public QObject {
public:
    ReturnFilter(QWidget* field, QAbstractButton* action)
        : QObject(field)
        , action(action)
    {
    }

protected:
    bool eventFilter(QObject*, QEvent* event) override
    {
        if (event->type() != QEvent::KeyPress)
            return false;
        const int key = static_cast<QKeyEvent*>(event)->key();
        if (key != Qt::Key_Return && key != Qt::Key_Enter)
            return false;
        // A hidden action is not this field's now: Return goes on to the dialog.
        if (!action || action->isHidden())
            return false;
        if (action->isVisible() && action->isEnabled())
            action->click();
        return true;
    }

private:
    QPointer<QAbstractButton> action;
};

// Lives on the button it keeps Return from.
class ReturnStop : public QObject {
public:
    explicit ReturnStop(QObject* button) : QObject(button) {}

protected:
    bool eventFilter(QObject*, QEvent* event) override
    {
        if (event->type() != QEvent::KeyPress)
            return false;
        const int key = static_cast<QKeyEvent*>(event)->key();
        return key == Qt::Key_Return || key == Qt::Key_Enter;
    }
};

}  // namespace

void deliberateOnly(QPushButton* button)
{
    button->setAutoDefault(false);
    button->installEventFilter(new ReturnStop(button));
}

void fillInKeys(QDialog* dialog, QWidget* first, QPushButton* action)
{
    // Without a default of its own a dialog makes the first button it holds the default,
    // which may be the one that closes it.
    action->setDefault(true);
    first->setFocus(Qt::OtherFocusReason);
    // Typing replaces what the field holds, as after Tab into it: typed after a spin box's
    // value, it would never make a number.
    if (auto* line = qobject_cast<QLineEdit*>(first))
        line->selectAll();
    else if (auto* spin = qobject_cast<QAbstractSpinBox*>(first))
        spin->selectAll();
    tabLeavesTextFields(dialog);
}

void tabLeavesTextFields(QWidget* root)
{
    for (QPlainTextEdit* field : root->findChildren<QPlainTextEdit*>()) {
        if (!field->isReadOnly())
            field->setTabChangesFocus(true);
    }
    for (QTextEdit* field : root->findChildren<QTextEdit*>()) {
        if (!field->isReadOnly())
            field->setTabChangesFocus(true);
    }
}

void returnPresses(QWidget* field, QAbstractButton* action)
{
    field->installEventFilter(new ReturnFilter(field, action));
}
