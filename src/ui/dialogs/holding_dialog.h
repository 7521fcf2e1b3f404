#pragma once

#include <QDialog>
#include <QList>
#include <QPointer>
#include <QString>

#include <functional>

class QLabel;

// A dialog that hands what the user typed to a request keeps it until the answer is in. While
// the request is on its way (held) its controls take no input and the keyboard rests on the
// dialog itself: Qt would hand the focus of a control being disabled on to the next enabled
// one, often the button that closes the dialog, where the next Return would close it
// unapplied; on the dialog Return presses only an enabled default button. Neither Escape, a
// button that rejects it, nor the window's close button closes it meanwhile; done() and
// accept() still do, for a caller that must. A hold leaves each control's own enabled flag
// alone: what the dialog's code sets meanwhile (a reply enabling its button) waits for the
// end of the hold, and once the answer is in every control is enabled or not as its own flag
// says then. The keyboard is back where the user left it.
class HoldingDialog : public QDialog {
    Q_OBJECT

public:
    explicit HoldingDialog(QWidget* parent = nullptr);

    // The plain-text line in which the dialog says how its request goes, shown once used.
    void setStatusLine(QLabel* line);
    // What a hold disables; by default every control of the dialog enabled when it begins.
    void setHeldControls(const QList<QWidget*>& controls);
    // For a dialog whose typing outlives it: it closes while held as at any other time.
    void setClosableWhileHeld(bool closable) { closableWhileHeld = closable; }
    // Whether controls are held, also after releaseOnly().
    bool isHeld() const { return !held.isEmpty(); }

    // Shows `text` in the status line, in the interface language, the dialog grown to show
    // it whole.
    void say(const QString& text);
    // A request goes out: the controls are disabled and `text`, when given, is said. After
    // releaseOnly() the controls held since then are disabled again.
    void hold(const QString& text = {});
    // The request is over, or nothing was sent: the controls come back as their own flags say
    // now (as they were, unless the dialog's code changed them meanwhile), `text` when given
    // is said, and the keyboard returns where the user left it, a field with its
    // text selected as after Tab into it.
    void release(const QString& text = {});
    // The request is over but what it sent must stay as it was (its outcome is not known, so
    // only that very request may go again): of the held controls only `controls` come back,
    // the first one taking the keyboard, and `text` when given is said.
    void releaseOnly(const QList<QWidget*>& controls, const QString& text = {});
    // The answer of a request sent under a hold: with no failure the dialog closes, accepted;
    // a failure is said and the controls released. A dialog closed meanwhile takes nothing.
    std::function<void(const QString& failure)> closeOrRelease();

    void reject() override;

protected:
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    QWidget* keyboardPlace() const;
    void noteKeyboard(QWidget* widget, Qt::FocusReason reason);
    // A held control that became enabled (its code or its parent enabled it) waits again.
    void keepHeld(QWidget* widget);

    QPointer<QLabel> status;
    QList<QPointer<QWidget>> heldControls;
    bool closableWhileHeld = false;
    // A request is on its way.
    bool out = false;
    // The held controls, and those of them that releaseOnly() let go of.
    QList<QPointer<QWidget>> held;
    QList<QPointer<QWidget>> loose;
    // Where the keyboard goes back to once the request is over.
    QPointer<QWidget> back;
    // The field the keyboard was in last, and a push button that took it from a click.
    QPointer<QWidget> field;
    QPointer<QWidget> clicked;
};
