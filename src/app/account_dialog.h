#pragma once

#include "ui/dialogs/holding_dialog.h"

#include <QString>

class QCheckBox;
class QComboBox;
class QLabel;
class QLineEdit;
class QPushButton;
class Window;

// What the account button shows of a signed-in name: its first character in upper case, a
// surrogate pair kept whole, an "&" shown as written.
QString accountInitial(const QString& name);

// The sign-in dialog's widgets and its switch between password and e-mail code. The window
// sends the requests and decides what the replies mean; a sign-in holds the dialog, with
// what was typed, until its answer is in.
class SignInDialog : public HoldingDialog {
public:
    enum Mode { Password = 0, EmailCode = 1 };

    explicit SignInDialog(Window* window);

    int mode() const;
    QString firstField() const;
    QString secondField() const;
    bool staySignedIn() const;
    void setStatus(const QString& text);
    // The code is on its way: the keyboard goes on to the code field, unless already there.
    void awaitCode();
    // The code request failed: `text` is said and the keyboard goes back to the address, the
    // likeliest thing to mend, unless the user took it out of the dialog meanwhile.
    void codeNotSent(const QString& text);

    // The language changed: texts the dictionary does not hold are written again.
    void relabel();

    QPushButton* sendCodeButton() const { return sendCode; }
    QPushButton* signInButton() const { return signIn; }

private:
    void changeMode(int index);

    QComboBox* modes = nullptr;
    QLineEdit* first = nullptr;
    QLineEdit* second = nullptr;
    QCheckBox* stay = nullptr;
    QPushButton* sendCode = nullptr;
    QLabel* status = nullptr;
    QPushButton* signIn = nullptr;
};
