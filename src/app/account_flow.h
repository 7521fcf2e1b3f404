#pragma once

#include <QObject>
#include <QPointer>
#include <QString>

class QPushButton;
class SignInDialog;
struct TovraResult;
class Window;

// The account: the sign-in dialog for a guest, the account menu and sign-out for a member,
// the session kept in the keyring and restored at start, and the account button.
class AccountFlow : public QObject {
public:
    explicit AccountFlow(Window& window);

    QPushButton* button() const { return accountButton; }
    // The sign-in dialog for a guest, the account menu when signed in.
    void openDialog();
    void restoreSession();
    void relabel();

    // Signed-in user's name and account id; both empty for a guest.
    const QString& name() const { return displayName; }
    const QString& id() const { return accountId; }
    // A membership change takes the id first and the name once the pages let go of the old one.
    void adoptId(const QString& account) { accountId = account; }
    void adoptName(const QString& name);

private:
    void showMenu();
    void finishSignOut(const TovraResult& result);

    Window& window;
    QPushButton* accountButton = nullptr;
    QPointer<SignInDialog> signInDialog;
    QString displayName;
    QString accountId;
    // A sign-out is on its way: a second one would cut its reply off.
    bool signingOut = false;
};
