#include "app/window.h"
#include "terminal/workspace/terminal_workspace.h"
#include "ui/widget_kit.h"

#include "quote/mini_quotes.h"
#include "market/json_member.h"

#include "app/account_dialog.h"
#include "portfolio/portfolio.h"
#include "quote/quote_page.h"
#include "quote/search_results_page.h"
#include "ui/desktop_labels.h"
#include "ui/message_box.h"
#include "service/session_vault.h"
#include "terminal/overview/terminal_home.h"

#include <QComboBox>
#include <QMenu>
#include <QPointer>
#include <QPushButton>
#include <QSettings>
#include <QStackedWidget>
#include <QStringListModel>
#include <QStyle>
#include <QTextDocument>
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
    dialog->sendCodeButton()->setEnabled(false);
    api.requestEmailCode(dialog->firstField(), [dialog](const TovraResult& result) {
        if (!dialog)
            return;
        QPushButton* send = dialog->sendCodeButton();
        if (!result.succeeded()) {
            dialog->setStatus(result.message);
            send->setEnabled(true);
            return;
        }
        dialog->setStatus(QStringLiteral("请查看邮箱并输入验证码。"));
        // A new code may be asked for once a minute.
        QTimer::singleShot(60000, Qt::CoarseTimer, send, [send] { send->setEnabled(true); });
    });
}

}  // namespace

void Window::accountDialog()
{
    if (!displayName.isEmpty()) {
        showAccountMenu();
        return;
    }

    auto* dialog = new SignInDialog(this);
    const QPointer<SignInDialog> guard(dialog);
    const QPointer<Window> self(this);

    connect(dialog->sendCodeButton(), &QPushButton::clicked, this, [this, guard] { requestCode(api, guard); });

    connect(dialog->signInButton(), &QPushButton::clicked, this, [this, guard, self] {
        if (!guard)
            return;
        const QString name = guard->firstField().trimmed();
        const QString secret = guard->secondField();
        if (name.isEmpty() || secret.isEmpty()) {
            guard->setStatus(QStringLiteral("请填写完整的登录资料。"));
            return;
        }
        guard->setBusy(true);
        guard->setStatus(QStringLiteral("正在验证账户…"));

        // Confirmation: the account is taken only from who the service says is signed in.
        const auto confirm = [self, guard](const TovraResult& result) {
            if (!self)
                return;
            const QString username = stringMember(result.body, "username");
            const QString account = stringMember(result.body, "accountId");
            if (!result.succeeded() || username.isEmpty() || account.isEmpty()) {
                if (guard) {
                    guard->setBusy(false);
                    guard->setStatus(QStringLiteral("服务器尚未确认账户会话。"));
                }
                return;
            }
            if (!guard)
                return;
            const QByteArray blob = guard->staySignedIn() ? self->api.sessionForVault() : QByteArray();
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
            self->membership(username, account);
            if (!guard)
                return;
            if (!vaultFailed) {
                guard->accept();
                return;
            }
            // The window is signed in already; the dialog, the box's parent, closes once the
            // user has read why the session is kept for this run only.
            plainMessage(guard, QMessageBox::Information, QStringLiteral("Tovra"),
                         self->tr3(QStringLiteral("系统凭据库不可用，已登录本次会话。"),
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
                if (guard) {
                    guard->setBusy(false);
                    guard->setStatus(result.message);
                }
                return;
            }
            self->api.me(confirm);
        };
        if (guard->mode() == SignInDialog::Password)
            api.login(name, secret, posted);
        else
            api.verifyEmailCode(name, secret, posted);
    });

    // Cookies of a half-finished sign-in must not outlive the dialog.
    connect(dialog, &QDialog::rejected, this, [this] {
        if (displayName.isEmpty())
            api.dropSession();
    });

    dialog->open();
}

void Window::showAccountMenu()
{
    // A popup rather than a nested event loop: the window may close, or the account change, while
    // the menu is open. The menu is the window's child, so it goes with the window.
    auto* menu = new QMenu(this);
    menu->setObjectName(QStringLiteral("accountMenu"));
    menu->setAttribute(Qt::WA_DeleteOnClose);
    menu->addAction(literalButtonText(displayName))->setEnabled(false);
    menu->addSeparator();
    QAction* watchlist = menu->addAction(tr3(QStringLiteral("自选列表"), QStringLiteral("自選列表"), QStringLiteral("Watchlist")));
    QAction* paper = menu->addAction(QStringLiteral("Paper Trade"));
    // The assistant hub adds its "show / hide companion" entry here once it is part of the window.
    menu->addSeparator();
    QAction* signOut = menu->addAction(tr3(QStringLiteral("退出账户"), QStringLiteral("登出帳戶"), QStringLiteral("Sign out")));

    connect(menu, &QMenu::triggered, this, [this, watchlist, paper, signOut, account = accountId](QAction* chosen) {
        // Entries speak for the account the menu was opened for.
        if (accountId != account || account.isEmpty())
            return;
        if (chosen == watchlist) {
            navigate(WatchPage);
        } else if (chosen == paper) {
            navigate(PortfolioPage);
        } else if (chosen == signOut) {
            const QPointer<Window> self(this);
            api.logout([self](const TovraResult& result) {
                if (self)
                    self->finishSignOut(result);
            });
        }
    });
    menu->popup(accountButton->mapToGlobal(QPoint(0, accountButton->height())));
}

void Window::finishSignOut(const TovraResult& result)
{
    if (!result.succeeded() && result.status != 401) {
        plainMessage(this, QMessageBox::Warning, QStringLiteral("退出失败"), result.message);
        return;
    }
    if (remembered())
        SessionVault::erase();
    QSettings().remove(rememberKey);
    membership(QString(), QString());
}

void Window::restoreSession()
{
    const QByteArray blob = SessionVault::read();
    if (blob.isEmpty())
        return;
    api.restoreFromVault(blob);
    const QPointer<Window> self(this);
    api.me([self](const TovraResult& result) {
        if (!self)
            return;
        const QString username = stringMember(result.body, "username");
        const QString account = stringMember(result.body, "accountId");
        if (result.succeeded() && !username.isEmpty() && !account.isEmpty()) {
            self->membership(username, account);
        } else if (result.status == 401 || result.status == 403) {
            // The service refused the kept session: forget it everywhere.
            QSettings().remove(rememberKey);
            SessionVault::erase();
            self->api.dropSession();
        }
        // Any other outcome keeps the setting and the keyring entry for the next start.
    });
}

void Window::membership(const QString& name, const QString& account)
{
    // The quote page removes its embedded Core view here, once that view is part of the window.
    if (searchPage && searchPage->isOpen()) {
        searchPage->cancelSearchResults();
        pages->setCurrentIndex(HomePage);
    }

    const bool changed = !accountId.isEmpty() && accountId != account;
    int page = currentPage();
    accountId = account;
    if (changed) {
        personalTab = QStringLiteral("watchlist");
        if (!instruments.isEmpty()) {
            if (quote)
                quote->setInstrument(instruments.first());
            else
                instrumentBeforeQuote = instruments.first();
        }
        if (workspace)
            workspace->setInstrument(currentInstrument());
        suggestions.clear();
        suggestionCommands.clear();
        completerModel->setStringList({});
        history.clear();
        historyIndex = -1;
        if (quote)
            quote->displayHistory(Prices());
        page = HomePage;
    }
    // Here the security facts reset, the quote page forgets its company data and the terminal
    // workspace takes the instrument, as each joins the window.
    if (portfolio)
        portfolio->bindAccount(&api, accountId);

    // Late price histories and cached series belong to the previous account.
    if (quote)
        quote->forgetAccount();
    miniQuotes->clear();
    miniQuotes->setAccount(account);

    // Personal document: whatever was read belongs to the previous account.
    ++personalGeneration;
    personal = QJsonObject();
    personalReady = false;
    personalSaving = false;
    feedPortfolio();
    if (folderPicker)
        folderPicker->setVisible(!name.isEmpty());

    displayName = name;
    ++suggestionGeneration;
    // Here the quote page raises its company generation and clears its company tree, and the
    // research panel takes the membership, as each joins the window.

    const bool signedIn = !displayName.isEmpty();
    if (quote) {
        quote->setSignedIn(signedIn);
        quote->bindChartAccount(accountId);
    }
    accountButton->setText(signedIn ? accountInitial(displayName)
                                    : tr3(QStringLiteral("登录"), QStringLiteral("登入"), QStringLiteral("Sign in")));
    accountButton->setProperty("accountActive", signedIn);
    accountButton->setToolTip(plainToolTip(displayName));
    accountButton->setAccessibleName(signedIn ? displayName : accountButton->text());
    // The property feeds the style sheet, which reads it only on a fresh polish.
    accountButton->style()->unpolish(accountButton);
    accountButton->style()->polish(accountButton);

    if (signedIn) {
        // Called by the client when a reply rotated the session; the client is this window's
        // member, so it never calls after the window is gone.
        api.sessionChanged = [this] {
            if (!remembered())
                return;
            const QByteArray blob = api.sessionForVault();
            if (!blob.isEmpty())
                SessionVault::write(blob);
        };
    } else {
        api.sessionChanged = nullptr;
    }

    // Here the assistant hub follows the account, as it joins the window.
    if (workspace)
        workspace->setMember(signedIn, accountId);
    home->setAccount(account);
    // Here the quote chart follows the account, as it joins the window.

    if (page == QuotePage) {
        choose(currentInstrument());
    } else {
        updateWatchButton();
        navigate(page);
    }
    if (signedIn)
        refreshPersonal();
}
