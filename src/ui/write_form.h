#pragma once

#include <QList>
#include <QObject>
#include <QPointer>
#include <QString>

class QDialog;
class QLabel;
class QPushButton;
class QWidget;

// A dialog that hands what the user typed to a write keeps it until the write is taken.
// While the write is on its way every control of the dialog is disabled, and neither Escape
// nor the window's close button closes it. A failure is said in the dialog's status line and
// gives the keyboard back to the field the user was in, so that the action button sends
// again; a success closes the dialog, accepted.
class WriteForm : public QObject {
public:
    // Lives on the dialog. `status` is the dialog's plain-text status line, `action` the
    // button that sends, `cancel` the one that closes the dialog unsent. Made once the
    // dialog's first field has the focus.
    WriteForm(QDialog* dialog, QLabel* status, QPushButton* action, QPushButton* cancel);

    bool isSending() const { return sending; }

    // Shows a text in the status line, in the interface language.
    void say(const QString& text);
    // The write is on its way, sent by `sender` (the action button when null): `text` says so
    // and the controls are disabled.
    void send(const QString& text, QPushButton* sender = nullptr);
    // The write did not happen: the controls come back as they were, `text` says why, and
    // the keyboard returns to the field the user was in.
    void fail(const QString& text);
    // Whether the write happened is not known: what was typed stays fixed, as only that very
    // write may go again; the button that sent it and the cancel button come back, and `text`
    // says why.
    void failUnsettled(const QString& text);
    // The write was taken: the dialog closes, accepted.
    void taken();
    // The write belongs to something the dialog no longer stands for: it closes, rejected.
    void abandon();

protected:
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    void remember(QWidget* now);

    QDialog* dialog;
    QLabel* status;
    QPointer<QPushButton> action;
    QPointer<QPushButton> cancel;
    QPointer<QPushButton> sender;
    // The controls a send disabled, to enable again once it failed.
    QList<QPointer<QWidget>> disabled;
    // The field the user typed in last.
    QPointer<QWidget> field;
    bool sending = false;
};
