#pragma once

#include <QDialog>
#include <QList>
#include <QPointer>
#include <QString>

#include <utility>

class QLabel;

// A dialog that sends what the user typed to a service and keeps it until the service has
// answered. While a write is on its way its controls take no input and nothing closes it,
// neither Escape, nor a button that rejects it, nor the window's close button: its notice says
// why. Once the answer is in, the controls are as they were and the keyboard is back where it
// was when the write went out. done() still closes it, for a caller that must (the member
// signed out).
class WritingDialog : public QDialog {
    Q_OBJECT

public:
    using QDialog::QDialog;

    // The write has gone out: `controls` are disabled and `notice` shows `waiting`.
    void writeSent(const QList<QWidget*>& controls, QLabel* notice, const QString& waiting);
    // Its answer is in: the controls are enabled again as before and the keyboard goes back.
    void writeAnswered();
    bool writeOnItsWay() const { return onItsWay; }

    void reject() override;

private:
    bool onItsWay = false;
    QList<std::pair<QPointer<QWidget>, bool>> held;
    QPointer<QWidget> keyboardAt;
    QPointer<QLabel> notice;
    QString waiting;
};
