#include "app/account_flow.h"

#include "app/account_dialog.h"
#include "app/window.h"
#include "market/json_member.h"
#include "service/session_vault.h"
#include "ui/dialogs/message_box.h"
#include "ui/look/desktop_labels.h"
#include "ui/widget_kit.h"

#include <QMenu>
#include <QPointer>
#include <QPushButton>
#include <QSettings>
#include <QStyle>
#include <QTimer>

namespace {

const QString rememberKey = QStringLiteral("account/remember");

bool remembered()
{
    return QSettings().value(rememberKey, false).toBool();
}

void requestCode(TovraApi& api, const QPointer<SignInDialog>& dialog)
{
    if (!dialog || dialog->firstField().isEmpty())
        return;
    // As a sign-in: nothing in the dialog changes until the service has answered.
    dialog->hold(tr3(QStringLiteral("正在发送验证码…"), QStringLiteral("正在傳送驗證碼…"), QStringLiteral("Sending the code…")));
    api.requestEmailCode(dialog->firstField(), [dialog](const TovraResult& result) {
        if (!dialog)
            return;
        if (!result.succeeded()) {
            dialog->codeNotSent(tr3(QStringLiteral("验证码未发送："), QStringLiteral("驗證碼未傳送："), QStringLiteral("Code not sent: "))
                                + result.message);
            return;
        }
        QPushButton* send = dialog->sendCodeButton();
        send->setEnabled(false);
        dialog->release(tr3(QStringLiteral("请查看邮箱并输入验证码。"), QStringLiteral("請查看電子郵件並輸入驗證碼。"),
                            QStringLiteral("Check your email and enter the code.")));
        dialog->awaitCode();
        // A new code may be asked for once a minute.
        QTimer::singleShot(60000, Qt::CoarseTimer, send, [send] { send->setEnabled(true); });
    });
}

}  // namespace

AccountFlow::AccountFlow(Window& window)
    : window(window)
{
    accountButton = ::button(QString(), "accountButton");
    connect(accountButton, &QPushButton::clicked, this, &AccountFlow::openDialog);
}

void AccountFlow::openDialog()
{
    if (!displayName.isEmpty()) {
        showMenu();
        return;
    }

    auto* dialog = new SignInDialog(&window);
    signInDialog = dialog;
    const QPointer<SignInDialog> guard(dialog);
    const QPointer<AccountFlow> self(this);
    TovraApi& api = *window.client();

    connect(dialog->sendCodeButton(), &QPushButton::clicked, this, [&api, guard] { requestCode(api, guard); });

    connect(dialog->signInButton(), &QPushButton::clicked, this, [&api, guard, self] {
        if (!guard)
            return;
        const QString name = guard->firstField().trimmed();
        const QString secret = guard->secondField();
        if (name.isEmpty() || secret.isEmpty()) {
            guard->say(self->window.tr3(QStringLiteral("请填写完整的登录资料。"), QStringLiteral("請填寫完整的登入資料。"),
                                        QStringLiteral("Fill in all sign-in details.")));
            return;
        }
        // Nothing in the dialog changes, nor does it close, until the service has answered.
        guard->hold(self->window.tr3(QStringLiteral("正在验证账户…"), QStringLiteral("正在驗證帳戶…"),
                                     QStringLiteral("Verifying the account…")));

        // Confirmation: the account is taken only from who the service says is signed in.
        const auto confirm = [self, guard](const TovraResult& result) {
            if (!self)
                return;
            const QString username = stringMember(result.body, "username");
            const QString account = stringMember(result.body, "accountId");
            if (!result.succeeded() || username.isEmpty() || account.isEmpty()) {
                if (guard)
                    guard->release(self->window.tr3(QStringLiteral("服务器尚未确认账户会话。"), QStringLiteral("伺服器尚未確認帳戶工作階段。"),
                                                    QStringLiteral("The server has not confirmed the account session.")));
                return;
            }
            if (!guard)
                return;
            const QByteArray blob = guard->staySignedIn() ? self->window.client()->sessionForVault() : QByteArray();
            bool vaultFailed = false;
            if (!blob.isEmpty() && SessionVault::write(blob)) {
                QSettings().setValue(rememberKey, true);
            } else {
                // Whatever the keyring still holds is not this session: a session kept
                // earlier must not come back at the next start in place of this one.
                if (remembered()) {
                    SessionVault::erase();
                    QSettings().remove(rememberKey);
                }
                vaultFailed = guard->staySignedIn();
            }
            self->window.membership(username, account);
            if (!guard)
                return;
            if (!vaultFailed) {
                guard->accept();
                return;
            }
            // The window is signed in already; the dialog, the box's parent, closes once the
            // user has read why the session is kept for this run only.
            plainMessage(guard, QMessageBox::Information, QStringLiteral("Tovra"),
                         self->window.tr3(QStringLiteral("系统凭据库不可用，已登录本次会话。"),
                                   QStringLiteral("系統憑據庫不可用，已登入本次會話。"),
                                   QStringLiteral("The system credential vault is unavailable. This session is signed in.")),
                         [guard] {
                             if (guard)
                                 guard->accept();
                         });
        };
        const auto posted = [self, guard, confirm](const TovraResult& result) {
            if (!self)
                return;
            if (!result.succeeded()) {
                // Signing in writes nothing of the account's, so a reply cut off leaves the
                // next press free to sign in anew.
                if (guard)
                    guard->release(self->window.tr3(QStringLiteral("未能登录："), QStringLiteral("未能登入："), QStringLiteral("Not signed in: "))
                                   + result.message);
                return;
            }
            self->window.client()->me(confirm);
        };
        if (guard->mode() == SignInDialog::Password)
            api.login(name, secret, posted);
        else
            api.verifyEmailCode(name, secret, posted);
    });

    // Cookies of a half-finished sign-in must not outlive the dialog.
    connect(dialog, &QDialog::rejected, this, [this, &api] {
        if (displayName.isEmpty())
            api.dropSession();
    });

    dialog->open();
}

void AccountFlow::showMenu()
{
    // A popup rather than a nested event loop: the window may close, or the account change, while
    // the menu is open. The menu is the window's child, so it goes with the window.
    auto* menu = new QMenu(&window);
    menu->setObjectName(QStringLiteral("accountMenu"));
    menu->setAttribute(Qt::WA_DeleteOnClose);
    menu->addAction(literalButtonText(displayName))->setEnabled(false);
    menu->addSeparator();
    QAction* watchlist = menu->addAction(window.tr3(QStringLiteral("自选列表"), QStringLiteral("自選列表"), QStringLiteral("Watchlist")));
    QAction* paper = menu->addAction(QStringLiteral("Paper Trade"));
    QAction* companion = menu->addAction(
        window.tr3(QStringLiteral("显示 / 隐藏桌宠"), QStringLiteral("顯示 / 隱藏桌寵"), QStringLiteral("Show / hide companion")));
    menu->addSeparator();
    QAction* signOut = menu->addAction(window.tr3(QStringLiteral("退出账户"), QStringLiteral("登出帳戶"), QStringLiteral("Sign out")));
    signOut->setEnabled(!signingOut);

    connect(menu, &QMenu::triggered, this, [this, watchlist, paper, companion, signOut, account = accountId](QAction* chosen) {
        // Entries speak for the account the menu was opened for.
        if (accountId != account || account.isEmpty())
            return;
        if (chosen == watchlist) {
            window.navigate(Window::WatchPage);
        } else if (chosen == paper) {
            window.navigate(Window::PortfolioPage);
        } else if (chosen == companion) {
            window.assistant().togglePet();
        } else if (chosen == signOut && !signingOut) {
            signingOut = true;
            window.assistant().setSigningOut(true);
            const QPointer<AccountFlow> self(this);
            window.client()->logout([self](const TovraResult& result) {
                if (self)
                    self->finishSignOut(result);
            });
        }
    });
    menu->popup(accountButton->mapToGlobal(QPoint(0, accountButton->height())));
}

void AccountFlow::finishSignOut(const TovraResult& result)
{
    signingOut = false;
    if (!result.succeeded() && result.status != 401) {
        window.assistant().setSigningOut(false);
        plainMessage(&window, QMessageBox::Warning, QStringLiteral("退出失败"), result.message);
        return;
    }
    if (remembered())
        SessionVault::erase();
    QSettings().remove(rememberKey);
    window.membership(QString(), QString());
    // Only now: the assistant has let the signed-out member go before it may act again.
    window.assistant().setSigningOut(false);
}

void AccountFlow::restoreSession()
{
    const QByteArray blob = SessionVault::read();
    if (blob.isEmpty())
        return;
    window.client()->restoreFromVault(blob);
    const QPointer<AccountFlow> self(this);
    window.client()->me([self](const TovraResult& result) {
        if (!self)
            return;
        const QString username = stringMember(result.body, "username");
        const QString account = stringMember(result.body, "accountId");
        if (result.succeeded() && !username.isEmpty() && !account.isEmpty()) {
            self->window.membership(username, account);
        } else if (result.status == 401 || result.status == 403) {
            // The service refused the kept session: forget it everywhere.
            QSettings().remove(rememberKey);
            SessionVault::erase();
            self->window.client()->dropSession();
        }
        // Any other outcome keeps the setting and the keyring entry for the next start.
    });
}

void AccountFlow::relabel()
{
    accountButton->setText(displayName.isEmpty() ? window.tr3(QStringLiteral("登录"), QStringLiteral("登入"), QStringLiteral("Sign in"))
                                                 : accountInitial(displayName));
}

void AccountFlow::adoptName(const QString& name)
{
    displayName = name;
    const bool signedIn = !displayName.isEmpty();
    // A session restored meanwhile leaves the sign-in dialog nothing to do; one whose own
    // sign-in is on its way closes with that sign-in's answer.
    if (signedIn && signInDialog && !signInDialog->isHeld())
        signInDialog->done(QDialog::Rejected);
    relabel();
    accountButton->setProperty("accountActive", signedIn);
    accountButton->setToolTip(plainToolTip(displayName));
    accountButton->setAccessibleName(signedIn ? displayName : accountButton->text());
    // The property feeds the style sheet, which reads it only on a fresh polish.
    accountButton->style()->unpolish(accountButton);
    accountButton->style()->polish(accountButton);

    TovraApi& api = *window.client();
    if (signedIn) {
        // Called by the client when a reply rotated the session; the client outlives this
        // flow's window only as its member, so it never calls after the window is gone.
        api.sessionChanged = [&api] {
            if (!remembered())
                return;
            const QByteArray blob = api.sessionForVault();
            if (!blob.isEmpty())
                SessionVault::write(blob);
        };
    } else {
        api.sessionChanged = nullptr;
    }
}
