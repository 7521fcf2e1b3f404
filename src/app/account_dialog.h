#pragma once

#include <QDialog>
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
// sends the requests and decides what the replies mean.
class SignInDialog : public QDialog {
public:
    enum Mode { Password = 0, EmailCode = 1 };

    explicit SignInDialog(Window* window);

    int mode() const;
    QString firstField() const;
    QString secondField() const;
    bool staySignedIn() const;
    void setStatus(const QString& text);
    // While a sign-in request runs, the sign-in button and the mode cannot be used.
    void setBusy(bool busy);
    // The code is on its way: the keyboard goes on to the code field, unless already there.
    void awaitCode();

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
