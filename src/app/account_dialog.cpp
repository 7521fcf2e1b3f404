#include "app/account_dialog.h"

#include "app/window.h"
#include "ui/dialogs/dialog_keys.h"
#include "ui/look/desktop_labels.h"
#include "ui/widget_kit.h"

#include <QCheckBox>
#include <QComboBox>
#include <QLineEdit>
#include <QVBoxLayout>

QString accountInitial(const QString& name)
{
    const int length = name.size() > 1 && name.at(0).isHighSurrogate() && name.at(1).isLowSurrogate() ? 2 : 1;
    return literalButtonText(name.left(length).toUpper());
}

SignInDialog::SignInDialog(Window* window)
    : HoldingDialog(window)
{
    setObjectName(QStringLiteral("tovraSignIn"));
    setWindowTitle(QStringLiteral("登录 Tovra"));
    setMinimumWidth(380);
    setWindowModality(Qt::WindowModal);
    setAttribute(Qt::WA_DeleteOnClose);

    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(24, 23, 24, 22);
    layout->setSpacing(12);

    layout->addWidget(label(QStringLiteral("登录 Tovra"), "pageTitle"));

    modes = new QComboBox;
    modes->addItem(QStringLiteral("密码登录"));
    modes->addItem(QStringLiteral("邮箱验证码"));
    setAccessibleNames(modes, QStringLiteral("登录方式"), QStringLiteral("登入方式"), QStringLiteral("Sign-in method"));
    layout->addWidget(modes);

    first = new QLineEdit;
    layout->addWidget(first);

    second = new QLineEdit;
    layout->addWidget(second);

    stay = new QCheckBox;
    layout->addWidget(stay);

    sendCode = button(QStringLiteral("发送邮箱验证码"), nullptr);
    sendCode->hide();
    layout->addWidget(sendCode);

    status = label(QStringLiteral("使用现有 Tovra 账户。保持登录时，会话保存在系统凭据库。"), "muted");
    status->setWordWrap(true);
    layout->addWidget(status);
    setStatusLine(status);

    signIn = button(QStringLiteral("登录"), "primary");
    layout->addWidget(signIn);
    // Typing starts in the name, not in the mode box; Return signs in, except in the e-mail
    // address of the code mode, where the code is asked for first.
    fillInKeys(this, first, signIn);
    returnPresses(first, sendCode);

    // The fields' placeholders, names and echo follow the mode, password first.
    changeMode(Password);
    connect(modes, &QComboBox::currentIndexChanged, this, &SignInDialog::changeMode);
    relabel();
}

void SignInDialog::relabel()
{
    // The dictionary relabels the other texts; this one has its forms here.
    stay->setText(tr3(QStringLiteral("在这台电脑上保持登录"), QStringLiteral("在這台電腦上保持登入"),
                      QStringLiteral("Stay signed in on this computer")));
}

void SignInDialog::changeMode(int index)
{
    second->clear();
    const bool code = index != Password;
    second->setEchoMode(code ? QLineEdit::Normal : QLineEdit::Password);
    first->setPlaceholderText(code ? QStringLiteral("邮箱") : QStringLiteral("用户名或邮箱"));
    second->setPlaceholderText(code ? QStringLiteral("邮箱验证码") : QStringLiteral("密码"));
    // Named by what their placeholders ask for, which leave the fields once typed in.
    if (code) {
        setAccessibleNames(first, QStringLiteral("邮箱"), QStringLiteral("電子郵件"), QStringLiteral("Email"));
        setAccessibleNames(second, QStringLiteral("邮箱验证码"), QStringLiteral("電子郵件驗證碼"), QStringLiteral("Email code"));
    } else {
        setAccessibleNames(first, QStringLiteral("用户名或邮箱"), QStringLiteral("使用者名稱或電子郵件"), QStringLiteral("Username or email"));
        setAccessibleNames(second, QStringLiteral("密码"), QStringLiteral("密碼"), QStringLiteral("Password"));
    }
    sendCode->setVisible(code);
    // The dialog is already shown, so the new placeholders are relabelled here.
    relabelWidgetTree(this);
}

int SignInDialog::mode() const
{
    return modes->currentIndex();
}

QString SignInDialog::firstField() const
{
    return first->text();
}

QString SignInDialog::secondField() const
{
    return second->text();
}

bool SignInDialog::staySignedIn() const
{
    return stay->isChecked();
}

void SignInDialog::setStatus(const QString& text)
{
    status->setText(text);
}

void SignInDialog::awaitCode()
{
    if (!second->hasFocus())
        second->setFocus(Qt::OtherFocusReason);
}

void SignInDialog::codeNotSent(const QString& text)
{
    const bool resting = focusWidget() == this;
    release(text);
    if (!resting || !first->isEnabled())
        return;
    first->setFocus(Qt::OtherFocusReason);
    first->selectAll();
}
