/*
 * Drives the real main window through its account flows: signing in by password or emailed code,
 * restoring a kept session at start, signing out, and using the account menu. Each test gets
 * cleared settings, a started loopback service, a fresh fake keyring and a fresh answerer for
 * modal boxes and menus, so nothing carries over from the test before. Tests script the service's
 * replies, act on the dialog's widgets, and then compare what the window shows with the requests
 * received, the keyring commands run and the remember flag. Replies given with queue() are used up
 * one by one before the standing ones set with on(), which is how a first attempt can fail and the
 * next succeed.
 */
#include "support/test_registry.h"

#include "account_support.h"
#include "app/window.h"
#include "app_fixtures.h"
#include "chart/chart.h"
#include "chart/cloud_drawings.h"
#include "quote/quote_page.h"
#include "quote/search_results_page.h"
#include "support/keyboard_focus.h"
#include "support/service_fixture.h"

#include <QCheckBox>
#include <QComboBox>
#include <QDialog>
#include <QLabel>
#include <QLineEdit>
#include <QPointer>
#include <QPushButton>
#include <QTest>

#include <memory>

namespace {

// The cookie line as the service sends it. restoreOutcomes also builds a keyring blob from it by
// hand, so its text has to stay a complete Set-Cookie value.
const QByteArray sessionCookie = "sid=abc; Secure; HttpOnly; Path=/";
// Handles to the widgets of one open sign-in dialog. The dialog deletes itself when closed, so
// only its pointer is guarded; the plain pointers belong to the dialog and dangle once it is gone.
// Check dialog before using any of them after a step that may have closed it.
struct SignIn {
    QPointer<QDialog> dialog;
    QComboBox* mode = nullptr;
    QLineEdit* first = nullptr;
    QLineEdit* second = nullptr;
    QCheckBox* stay = nullptr;
    QPushButton* sendCode = nullptr;
    QPushButton* submit = nullptr;
    QLabel* status = nullptr;
};

// Opens the dialog through the window's account object, as a guest would, and looks its widgets up
// by type, order and object name. If no dialog appears, the form comes back with a null dialog and
// null widgets, which callers test first.
SignIn openSignIn(Window& window)
{
    window.account()->openDialog();
    SignIn form;
    form.dialog = window.findChild<QDialog*>(QStringLiteral("tovraSignIn"));
    if (!form.dialog)
        return form;
    const QList<QLineEdit*> edits = form.dialog->findChildren<QLineEdit*>();
    form.mode = form.dialog->findChild<QComboBox*>();
    // The fields are told apart by child order alone: the name or address comes first, the
    // password or code second. value() gives null instead of failing when a field is absent. A
    // further line edit placed before these in the dialog would silently shift both.
    form.first = edits.value(0);
    form.second = edits.value(1);
    form.stay = form.dialog->findChild<QCheckBox*>();
    form.submit = form.dialog->findChild<QPushButton*>(QStringLiteral("primary"));
    form.status = form.dialog->findChild<QLabel*>(QStringLiteral("muted"));
    // The button that sends a code is recognised as the one that is not "primary". The last match
    // wins, so this holds while the dialog has a single other button.
    for (QPushButton* button : form.dialog->findChildren<QPushButton*>()) {
        if (button != form.submit)
            form.sendCode = button;
    }
    return form;
}

// The sign-in request. The window starts its guest reads (the home page's edition) when it
// is built, so they may reach the service before the sign-in does.
LoopbackServer::Request loginRequest(const LoopbackServer& server)
{
    for (const LoopbackServer::Request& request : server.requests()) {
        if (request.method == "POST" && request.path == QLatin1String("/api/login"))
            return request;
    }
    // No sign-in was received: the empty request makes a later comparison of its body fail instead
    // of crashing.
    return {};
}

// Sign-in, the account menu, sign-out and the session kept in the keyring, against the
// loopback service and the fake keyring tool.
class AccountTest : public QObject {
    Q_OBJECT

    ServiceFixture fx;
    // Both are held by pointer so that init() and cleanup() decide their lifetime: the keyring
    // changes PATH when it is made and puts it back when destroyed, and the answerer polls for as
    // long as it exists.
    std::unique_ptr<FakeKeyring> keyring;
    std::unique_ptr<ModalAnswerer> answerer;

    // Sets the standing replies for a complete sign-in: the post that hands out the cookie, the
    // identity read that supplies name and account id, and the personal document at revision 1. A
    // test that needs a failure queues a reply ahead of these or replaces one with on()
    // afterwards.
    void serveAccount(const QString& name = QStringLiteral("alice"), const QString& account = QStringLiteral("acc-1"))
    {
        fx.own->on("POST", QStringLiteral("/api/login"),
                   {200, {{"Set-Cookie", sessionCookie}}, R"({"ok":true})"});
        fx.own->on("GET", QStringLiteral("/api/me"),
                   Reply::json(200, compactJson({{QStringLiteral("username"), name}, {QStringLiteral("accountId"), account}})));
        fx.own->on("GET", QStringLiteral("/api/account/tovra"), Reply::json(200, compactJson(personalReply(account, 1))));
    }

    // Signs in through the dialog and waits for the window to take the account.
    bool signIn(Window& window, bool stay)
    {
        SignIn form = openSignIn(window);
        if (!form.dialog)
            return false;
        // The blanks around the name are deliberate: rememberedSessionComesBackAtStart checks that
        // the service receives "alice" without them.
        form.first->setText(QStringLiteral("  alice  "));
        form.second->setText(QStringLiteral("secret"));
        form.stay->setChecked(stay);
        form.submit->click();
        // Both conditions are needed. The name shows that the window took the account, and the
        // null pointer shows that the dialog was really deleted, so a later openSignIn cannot find
        // the old one.
        return TOVRA_SHARED_STEP("the sign-in", [&] { return !window.account()->name().isEmpty() && form.dialog.isNull(); });
    }

    // A missing entry reads as false, so freshly cleared settings count as not remembered.
    static bool remembered() { return QSettings().value(QStringLiteral("account/remember"), false).toBool(); }

private slots:
    // The fake keyring must be on PATH before a test builds its window, because a window with the
    // remember flag set looks for a kept session as soon as the event loop runs.
    void init()
    {
        QSettings().clear();
        QVERIFY(fx.start());
        keyring = std::make_unique<FakeKeyring>();
        answerer = std::make_unique<ModalAnswerer>();
    }

    // The answerer goes first so that its timer stops looking for boxes. Destroying the keyring
    // then restores PATH, and the settings are cleared so that no remember flag or last instrument
    // reaches the next test.
    void cleanup()
    {
        answerer.reset();
        keyring.reset();
        QSettings().clear();
    }

    // Plays two runs of the program in one process. The first window signs in with the tick set
    // and is destroyed at the end of its block; the second finds only the settings and the
    // keyring, and has to get the account back from those.
    void rememberedSessionComesBackAtStart()
    {
        serveAccount();
        {
            Window window;
            window.show();
            QVERIFY(signIn(window, true));
            QCOMPARE(window.account()->name(), QStringLiteral("alice"));
            QCOMPARE(window.account()->id(), QStringLiteral("acc-1"));
            QVERIFY(remembered());
            QVERIFY(keyring->holds());
            QCOMPARE(keyring->blob(), window.client()->sessionForVault());
            // Without this check two empty byte arrays would satisfy the comparison above.
            QVERIFY(!keyring->blob().isEmpty());

            const LoopbackServer::Request login = loginRequest(*fx.own);
            QCOMPARE(bodyOf(login.body).value(QStringLiteral("username")).toString(), QStringLiteral("alice"));

            auto* account = window.findChild<QPushButton*>(QStringLiteral("accountButton"));
            // The button shows just the first letter of the name, in upper case, while the tool
            // tip and the accessible name carry it in full.
            QCOMPARE(account->text(), QStringLiteral("A"));
            QCOMPARE(account->toolTip(), QStringLiteral("alice"));
            QCOMPARE(account->accessibleName(), QStringLiteral("alice"));
            QVERIFY(account->property("accountActive").toBool());
            // The quote page built after the sign-in binds its chart as it joins.
            QTRY_VERIFY(!window.quotePage()->findChild<ChartWidget*>("chart")->store()->isBusy());
        }

        // The quote chart binds its account drawings too: each binding asks for the assistant
        // identity with one account read followed by the embedded sign-in.
        const auto me = [this] { return fx.own->count("GET", QStringLiteral("/api/me")); };
        const auto identity = [this] { return fx.own->count("POST", QStringLiteral("/chat-workspace/api/account/sso/embedded")); };
        // Both counts are taken before the second window exists, because the first run's requests
        // are still in the server's list.
        const int before = me();
        const int identityBefore = identity();
        Window restarted;
        QVERIFY(restarted.account()->name().isEmpty());  // restored from the event loop, not the constructor
        QTRY_COMPARE(restarted.account()->name(), QStringLiteral("alice"));
        QCOMPARE(restarted.account()->id(), QStringLiteral("acc-1"));
        QTRY_VERIFY(!restarted.quotePage()->findChild<ChartWidget*>("chart")->store()->isBusy());
        // A binding's account read may be in while its sign-in is still on its way.
        QTRY_VERIFY(clientIdle(*restarted.client()));
        // One account read belongs to the restore, and each chart binding adds one read and one
        // embedded sign-in. With two bindings, for example, the reads grow by 3 and the embedded
        // sign-ins by 2, and 3 = 1 + 2. Comparing the differences keeps the test independent of
        // how many bindings happen.
        QCOMPARE(me() - before, 1 + identity() - identityBefore);
        bool carried = false;
        // Each account read overwrites the result, so the value left is that of the latest one.
        // That read was made by the restarted window, so the first run's requests cannot make the
        // check pass.
        for (const LoopbackServer::Request& request : fx.own->requests()) {
            if (request.path == QStringLiteral("/api/me"))
                carried = request.header("Cookie").contains("sid=abc");
        }
        QVERIFY(carried);
        // The whole history of both runs: the first window's end did not clear the blob, and the
        // restore did not store it again.
        QCOMPARE(keyring->commands(), (QList<QByteArray>{"store", "lookup"}));
        QVERIFY(remembered());
    }

    // A kept session that comes back while the sign-in dialog is open closes the dialog: the
    // window is signed in, and nothing typed there is sent.
    void restoredSessionClosesTheSignIn()
    {
        serveAccount();
        {
            Window window;
            window.show();
            QVERIFY(signIn(window, true));
        }
        // The queued reply catches the restore's identity read and keeps it unanswered, which
        // leaves time to open the dialog and type in it before the session comes back.
        Reply held = Reply::json(200, R"({"username":"alice","accountId":"acc-1"})");
        held.hold = true;
        fx.own->queue("GET", QStringLiteral("/api/me"), held);
        const int logins = fx.own->count("POST", QStringLiteral("/api/login"));
        Window restarted;
        restarted.show();
        // The restore has to be waiting at the service before the dialog opens. Otherwise it might
        // finish first, and the account would open its menu in place of the sign-in.
        QTRY_COMPARE(fx.own->heldCount(), 1);
        SignIn form = openSignIn(restarted);
        QVERIFY(form.dialog);
        form.first->setText(QStringLiteral("bob"));
        form.second->setText(QStringLiteral("pw"));
        fx.own->releaseAll();
        QTRY_COMPARE(restarted.account()->name(), QStringLiteral("alice"));
        QTRY_VERIFY(form.dialog.isNull());
        // Compared with the count from before the restart, because the first window's own sign-in
        // is already in the list.
        QCOMPARE(fx.own->count("POST", QStringLiteral("/api/login")), logins);
        QVERIFY(!restarted.client()->sessionForVault().isEmpty());
        QVERIFY(remembered());
    }

    // Only a refusal by the service, 401 or 403, discards the kept session. A server error, a lost
    // connection or an answer without a name says nothing final about it, so it stays for a later
    // start.
    void restoreOutcomes_data()
    {
        QTest::addColumn<int>("status");   // 0: the connection drops, no reply
        QTest::addColumn<bool>("forgotten");
        QTest::newRow("401") << 401 << true;
        QTest::newRow("403") << 403 << true;
        QTest::newRow("500") << 500 << false;
        QTest::newRow("no network") << 0 << false;
        QTest::newRow("200 without a name") << 200 << false;
    }

    // Plants a kept session directly, without a sign-in, and starts a window on it. In each row
    // the window ends up as a guest; what differs is whether the flag, the blob and the client's
    // cookies survive.
    void restoreOutcomes()
    {
        QFETCH(int, status);
        QFETCH(bool, forgotten);
        // The stored form is a JSON array of strings, each the Base64 of one cookie line. put()
        // adds the keyring tool's own Base64 around the whole.
        const QByteArray blob = "[\"" + QByteArray(sessionCookie).toBase64() + "\"]";
        keyring->put(blob);
        QSettings().setValue(QStringLiteral("account/remember"), true);
        if (status == 0) {
            Reply drop;
            drop.drop = true;
            fx.own->on("GET", QStringLiteral("/api/me"), drop);
        } else {
            // The body has an account id but no username, which is what makes the 200 row an
            // answer that cannot be accepted.
            fx.own->on("GET", QStringLiteral("/api/me"), Reply::json(status, R"({"accountId":"acc-1"})"));
        }

        Window window;
        QTRY_VERIFY(fx.own->count("GET", QStringLiteral("/api/me")) >= 1);
        // A refusal leads to two commands, the lookup and then the clear; the other rows stop
        // after the lookup. The short wait that follows gives an unwanted extra command time to
        // show up before the exact list is compared.
        QTRY_COMPARE(keyring->commands().size(), forgotten ? 2 : 1);
        QTest::qWait(100);
        QVERIFY(window.account()->name().isEmpty());
        QCOMPARE(remembered(), !forgotten);
        QCOMPARE(keyring->holds(), !forgotten);
        // When the session is not discarded the client goes on holding its cookies, although the
        // window shows no account.
        QCOMPARE(window.client()->sessionForVault().isEmpty(), forgotten);
        QCOMPARE(keyring->commands(), forgotten ? (QList<QByteArray>{"lookup", "clear"}) : (QList<QByteArray>{"lookup"}));
    }

    // The flag promises a session but the keyring has none. The lookup is made, no identity read
    // follows it, and the flag is left as it was.
    void emptyKeyringRestoresNothing()
    {
        QSettings().setValue(QStringLiteral("account/remember"), true);
        Window window;
        QTRY_COMPARE(keyring->commands(), QList<QByteArray>{"lookup"});
        QTest::qWait(100);
        QCOMPARE(fx.own->count("GET", QStringLiteral("/api/me")), 0);
        QVERIFY(remembered());
    }

    // The old blob and the flag are planted after the window is built. The exact command list
    // shows that signing in without the tick ran a clear and nothing else: no lookup before it and
    // no store.
    void signInWithoutTickForgetsTheKeptSession()
    {
        serveAccount();
        Window window;
        window.show();
        keyring->put("old blob");
        QSettings().setValue(QStringLiteral("account/remember"), true);
        QVERIFY(signIn(window, false));
        QVERIFY(!remembered());
        QVERIFY(!keyring->holds());
        QCOMPARE(keyring->commands(), QList<QByteArray>{"clear"});
    }

    // A keyring that fails must not cost the user the sign-in. The account is taken for this run,
    // one box explains why it will not be kept, and the flag stays off. The box belongs to the
    // dialog, which is therefore still there when the store fails.
    void unavailableKeyringSignsInForThisRun()
    {
        serveAccount();
        keyring->setMode("fail");
        Window window;
        window.show();
        QVERIFY(signIn(window, true));
        QCOMPARE(answerer->boxes.size(), 1);
        QCOMPARE(answerer->boxes.first().title, QStringLiteral("Tovra"));
        QCOMPARE(answerer->boxes.first().text, QStringLiteral("系统凭据库不可用，已登录本次会话。"));
        QCOMPARE(answerer->boxes.first().parent, QStringLiteral("tovraSignIn"));
        QVERIFY(!remembered());
        QCOMPARE(window.account()->name(), QStringLiteral("alice"));
    }

    // An earlier account's blob is in the keyring when storing the new session fails. The window
    // tries to clear it, but the keyring is still in its failing mode, so the flag is what the
    // test relies on: with it off, the next start does not restore the old account.
    void failedKeyringWriteForgetsAnEarlierKeptSession()
    {
        serveAccount(QStringLiteral("bob"), QStringLiteral("acc-2"));
        Window window;
        window.show();
        keyring->put("session of another account");
        QSettings().setValue(QStringLiteral("account/remember"), true);
        keyring->setMode("fail");
        QVERIFY(signIn(window, true));
        QCOMPARE(answerer->boxes.size(), 1);
        QCOMPARE(window.account()->id(), QStringLiteral("acc-2"));
        // The next start must not bring the other account back.
        QVERIFY(!remembered());
        QCOMPARE(keyring->commands(), (QList<QByteArray>{"store", "clear"}));
    }

    void accountButtonShowsNamesAsWritten()
    {
        Window window;
        // Sets name and account id directly, so that names no service reply here contains can be
        // tried without a sign-in.
        window.membership(QStringLiteral("<b>eve</b> & co"), QStringLiteral("acc-9"));
        auto* account = window.findChild<QPushButton*>(QStringLiteral("accountButton"));
        QCOMPARE(account->text(), QStringLiteral("<"));
        QCOMPARE(account->accessibleName(), QStringLiteral("<b>eve</b> & co"));
        // Qt shows a tool tip as rich text when it looks like markup, so a name with tags is
        // escaped and wrapped to appear literally. The accessible name is left as it is, and a
        // harmless name such as "éva" further down gets no wrapping.
        QCOMPARE(account->toolTip(), QStringLiteral("<qt>&lt;b&gt;eve&lt;/b&gt; &amp; co</qt>"));
        window.membership(QStringLiteral("éva"), QStringLiteral("acc-9"));
        QCOMPARE(account->text(), QStringLiteral("É"));
        QCOMPARE(account->toolTip(), QStringLiteral("éva"));
        // A character outside the basic plane stays whole, also through a language switch.
        window.membership(QStringLiteral("\U0001D4B6lex"), QStringLiteral("acc-9"));
        QCOMPARE(account->text(), QStringLiteral("\U0001D4B6"));
        window.setLanguage(QStringLiteral("en"));
        QCOMPARE(account->text(), QStringLiteral("\U0001D4B6"));
        window.membership(QStringLiteral("&co"), QStringLiteral("acc-9"));
        QCOMPARE(account->text(), QStringLiteral("&&"));  // no keyboard mnemonic: shows "&"
    }

    // The dialog's texts, its title included, follow the language while it is open and
    // when it opens in another one.
    void signInDialogFollowsTheLanguage_data()
    {
        QTest::addColumn<QString>("language");
        QTest::addColumn<QStringList>("texts");  // title, heading, mode, field, stay, status, button
        QTest::newRow("cn") << "cn"
                            << QStringList{"登录 Tovra", "登录 Tovra", "密码登录", "用户名或邮箱", "在这台电脑上保持登录",
                                           "使用现有 Tovra 账户。保持登录时，会话保存在系统凭据库。", "登录"};
        QTest::newRow("tw") << "tw"
                            << QStringList{"登入 Tovra", "登入 Tovra", "密碼登入", "使用者名稱或電子郵件", "在這台電腦上保持登入",
                                           "使用現有 Tovra 帳戶。保持登入時，工作階段儲存在系統憑證庫。", "登入"};
        QTest::newRow("en") << "en"
                            << QStringList{"Sign in to Tovra", "Sign in to Tovra", "Password", "Username or email",
                                           "Stay signed in on this computer",
                                           "Use your existing Tovra account. When you stay signed in, the session is kept in the system keyring.",
                                           "Sign in"};
    }

    void signInDialogFollowsTheLanguage()
    {
        QFETCH(QString, language);
        QFETCH(QStringList, texts);
        // Reads the texts in the order of the "texts" column, so that one comparison covers the
        // whole dialog. The two lists have to be changed together.
        const auto shown = [](const SignIn& form) {
            return QStringList{form.dialog->windowTitle(),
                               form.dialog->findChild<QLabel*>(QStringLiteral("pageTitle"))->text(),
                               form.mode->itemText(0), form.first->placeholderText(), form.stay->text(),
                               form.status->text(), form.submit->text()};
        };
        Window window;
        window.show();
        // Switched to while open, from another language than the one asked for.
        window.setLanguage(language == QLatin1String("en") ? QStringLiteral("tw") : QStringLiteral("en"));
        SignIn open = openSignIn(window);
        QVERIFY(open.dialog);
        window.setLanguage(language);
        QCOMPARE(shown(open), texts);
        open.dialog->close();
        // The old dialog has to be deleted before the next one opens, or the lookup by name could
        // return the old one and the second half would test nothing new.
        QTRY_VERIFY(!open.dialog);
        // Opened in it.
        const SignIn fresh = openSignIn(window);
        QVERIFY(fresh.dialog);
        QCOMPARE(shown(fresh), texts);
        // Back to the language whose texts the tests after this one compare with.
        window.setLanguage(QStringLiteral("cn"));
    }

    // The name is judged without its surrounding blanks, the password as typed: three blanks are
    // no name, but two blanks are a password and are sent.
    void incompleteFormsAreRefused_data()
    {
        QTest::addColumn<QString>("first");
        QTest::addColumn<QString>("second");
        QTest::addColumn<bool>("sent");
        QTest::newRow("blank name") << QStringLiteral("   ") << QStringLiteral("pw") << false;
        QTest::newRow("empty password") << QStringLiteral("alice") << QString() << false;
        QTest::newRow("blank password is a password") << QStringLiteral("alice") << QStringLiteral("  ") << true;
    }

    void incompleteFormsAreRefused()
    {
        QFETCH(QString, first);
        QFETCH(QString, second);
        QFETCH(bool, sent);
        serveAccount();
        Window window;
        window.show();
        SignIn form = openSignIn(window);
        QVERIFY(form.dialog);
        form.first->setText(first);
        form.second->setText(second);
        form.submit->click();
        // A refused form shows its message at once. The wait afterwards gives a request that
        // should not exist time to arrive before the count is compared with 0.
        if (!sent) {
            QCOMPARE(form.status->text(), QStringLiteral("请填写完整的登录资料。"));
            QTest::qWait(100);
            QCOMPARE(fx.own->count("POST", QStringLiteral("/api/login")), 0);
            QVERIFY(form.submit->isEnabled());
            return;
        }
        QTRY_COMPARE(fx.own->count("POST", QStringLiteral("/api/login")), 1);
        // The two blanks must arrive unchanged; trimming the password as the name is trimmed would
        // lock out anyone whose password begins or ends with a blank.
        QCOMPARE(bodyOf(loginRequest(*fx.own).body).value(QStringLiteral("password")).toString(), second);
    }

    // Goes from password to code and back. The second field serves both modes, so each switch has
    // to empty it: a typed password would otherwise become readable when the field changes to
    // normal echo.
    void modeSwitchSwapsTheForm()
    {
        Window window;
        window.show();
        SignIn form = openSignIn(window);
        QVERIFY(form.dialog);
        QCOMPARE(form.dialog->windowTitle(), QStringLiteral("登录 Tovra"));
        QCOMPARE(form.dialog->windowModality(), Qt::WindowModal);
        QVERIFY(form.dialog->testAttribute(Qt::WA_DeleteOnClose));
        // isHidden() tells whether the button itself was hidden, whatever the state of its
        // parents, so the check does not depend on the dialog being on screen.
        QVERIFY(form.sendCode->isHidden());
        QCOMPARE(form.second->echoMode(), QLineEdit::Password);

        form.second->setText(QStringLiteral("typed"));
        form.mode->setCurrentIndex(1);
        QVERIFY(form.second->text().isEmpty());
        QCOMPARE(form.second->echoMode(), QLineEdit::Normal);
        QCOMPARE(form.first->placeholderText(), QStringLiteral("邮箱"));
        QCOMPARE(form.second->placeholderText(), QStringLiteral("邮箱验证码"));
        QVERIFY(!form.sendCode->isHidden());

        form.second->setText(QStringLiteral("123456"));
        form.mode->setCurrentIndex(0);
        QVERIFY(form.second->text().isEmpty());
        QCOMPARE(form.second->echoMode(), QLineEdit::Password);
        QCOMPARE(form.first->placeholderText(), QStringLiteral("用户名或邮箱"));
        QCOMPARE(form.second->placeholderText(), QStringLiteral("密码"));
        QVERIFY(form.sendCode->isHidden());
    }

    // Walks through the code sign-in in one dialog: a click without an address, a request refused
    // with 429, one that succeeds, and then the code itself. The refusal is queued in front of the
    // standing success, so the two clicks get different answers.
    void emailCodeRequestAndSignIn()
    {
        serveAccount();
        fx.own->queue("POST", QStringLiteral("/api/login/code/request"), Reply::json(429, R"({"error":"slow down"})"));
        fx.own->on("POST", QStringLiteral("/api/login/code/request"), Reply::json(200, R"({"ok":true})"));
        fx.own->on("POST", QStringLiteral("/api/login/code/verify"), {200, {{"Set-Cookie", sessionCookie}}, R"({"ok":true})"});
        Window window;
        window.show();
        SignIn form = openSignIn(window);
        form.mode->setCurrentIndex(1);

        form.sendCode->click();  // no address: nothing is asked for
        QTest::qWait(50);
        QCOMPARE(fx.own->count("POST", QStringLiteral("/api/login/code/request")), 0);

        form.first->setText(QStringLiteral(" a@b.test "));
        form.sendCode->click();
        QVERIFY(!form.sendCode->isEnabled());
        QTRY_VERIFY(form.sendCode->isEnabled());  // failed: usable again at once
        // For a 429 the line carries the client's own sentence about the request rate in place of
        // the service's "slow down".
        QCOMPARE(form.status->text(), QStringLiteral("验证码未发送：数据服务限制了请求频率，请稍后重试。"));

        form.sendCode->click();
        QTRY_COMPARE(form.status->text(), QStringLiteral("请查看邮箱并输入验证码。"));
        QVERIFY(!form.sendCode->isEnabled());  // held for a minute after a sent code
        // The latest request received is the one for the code, and the blanks around the address
        // are gone from it.
        QCOMPARE(bodyOf(fx.own->requests().constLast().body).value(QStringLiteral("email")).toString(), QStringLiteral("a@b.test"));

        form.second->setText(QStringLiteral(" 123456 "));
        form.submit->click();
        QTRY_COMPARE(window.account()->name(), QStringLiteral("alice"));
        // Counting the matches matters as much as checking them: without a verify request the loop
        // would compare nothing and still pass. The code, typed with blanks around it, must arrive
        // as "123456".
        int verified = 0;
        for (const LoopbackServer::Request& request : fx.own->requests()) {
            if (request.path == QStringLiteral("/api/login/code/verify")) {
                ++verified;
                QCOMPARE(bodyOf(request.body).value(QStringLiteral("code")).toString(), QStringLiteral("123456"));
            }
        }
        QCOMPARE(verified, 1);
    }

    // Asking for a code holds the dialog as a sign-in does, until the service has answered. A
    // failure is said in the interface language before the service's words, the keyboard back
    // in the address; after a success it goes on to the code.
    void codeRequestHeldUntilTheAnswer_data()
    {
        // "line" is the status text after the refused request and "sent" the one after the
        // repeated request. Only the part in front of the service's words follows the language;
        // the sentence for 429 stays Chinese in the English row too.
        QTest::addColumn<QString>("language");
        QTest::addColumn<int>("status");
        QTest::addColumn<bool>("slow");
        QTest::addColumn<QString>("line");
        QTest::addColumn<QString>("sent");
        QTest::newRow("500") << "cn" << 500 << false << "验证码未发送：mail down" << "请查看邮箱并输入验证码。";
        QTest::newRow("429, English") << "en" << 429 << false << "Code not sent: 数据服务限制了请求频率，请稍后重试。"
                                      << "Check your email and enter the code.";
        QTest::newRow("409, Traditional") << "tw" << 409 << false << "驗證碼未傳送：mail down" << "請查看電子郵件並輸入驗證碼。";
        QTest::newRow("slow, then 500") << "cn" << 500 << true << "验证码未发送：mail down" << "请查看邮箱并输入验证码。";
    }

    // The refusal is queued and a success stands behind it, so the second request goes through.
    // The "slow" row holds the refusal at the service, which shows that the dialog stays locked
    // for the whole wait and not just at the click.
    void codeRequestHeldUntilTheAnswer()
    {
        QFETCH(QString, language);
        QFETCH(int, status);
        QFETCH(bool, slow);
        QFETCH(QString, line);
        QFETCH(QString, sent);
        const QString path = QStringLiteral("/api/login/code/request");
        Reply refused = Reply::json(status, R"({"error":"mail down"})");
        refused.hold = slow;
        fx.own->queue("POST", path, refused);
        fx.own->on("POST", path, Reply::json(200, R"({"ok":true})"));
        Window window;
        window.setLanguage(language);
        QVERIFY(showActive(&window));
        SignIn form = openSignIn(window);
        QVERIFY(form.dialog);
        QVERIFY(keyboardIn(form.dialog));
        form.mode->setCurrentIndex(1);
        form.first->setFocus();
        QTest::keyClicks(keyboard(), QStringLiteral("a@b.test"));
        QTest::keyClick(keyboard(), Qt::Key_Tab);
        QCOMPARE(keyboard(), form.second);
        QTest::mouseClick(form.sendCode, Qt::LeftButton);

        // Checked directly after the click, before the event loop has run: the lock has to be in
        // place at once, or a quick second click could send another request.
        for (QWidget* control : QList<QWidget*>{form.mode, form.first, form.second, form.stay, form.sendCode, form.submit})
            QVERIFY(!control->isEnabled());
        QTest::keyClick(keyboard(), Qt::Key_Escape);
        QVERIFY(form.dialog->isVisible());
        if (slow) {
            // Once the request is held, it has reached the service and is still unanswered. Escape
            // and the close button are tried again in that state.
            QTRY_COMPARE(fx.own->heldCount(), 1);
            QTest::keyClick(keyboard(), Qt::Key_Escape);
            QVERIFY(!form.dialog->close());
            fx.own->releaseAll();
        }

        QTRY_VERIFY(form.sendCode->isEnabled());
        QCOMPARE(form.status->text(), line);
        QCOMPARE(form.status->textFormat(), Qt::PlainText);
        QCOMPARE(fx.own->count("POST", path), 1);
        QVERIFY(form.first->isEnabled() && form.second->isEnabled() && form.mode->isEnabled() && form.submit->isEnabled());
        QCOMPARE(form.first->text(), QStringLiteral("a@b.test"));
        // The keyboard was in the code field before the click, so finding it in the address shows
        // that the dialog moved it to the field that needs correcting.
        QCOMPARE(keyboard(), form.first);

        // Return in the address asks again; this time the code goes out.
        QTest::keyClick(keyboard(), Qt::Key_Return);
        QTRY_COMPARE(form.status->text(), sent);
        QCOMPARE(fx.own->count("POST", path), 2);
        QCOMPARE(keyboard(), form.second);
        QVERIFY(!form.sendCode->isEnabled());  // a minute before the next code
        QVERIFY(form.first->isEnabled() && form.submit->isEnabled());
        window.setLanguage(QStringLiteral("cn"));
    }

    // The service's words are shown inside the dialog, and a label left to detect the format would
    // render these tags and the link. The text has to appear letter by letter with the format set
    // to plain.
    void serviceMessagesStayPlainText()
    {
        fx.own->on("POST", QStringLiteral("/api/login"), Reply::json(401, R"({"error":"<b>Wrong</b> <a href='x'>password</a>"})"));
        Window window;
        window.show();
        SignIn form = openSignIn(window);
        form.first->setText(QStringLiteral("alice"));
        form.second->setText(QStringLiteral("bad"));
        form.submit->click();
        // These three checks come before any wait, so they see the state set by the click itself
        // while the answer is still out.
        QVERIFY(!form.submit->isEnabled());
        QVERIFY(!form.mode->isEnabled());
        QCOMPARE(form.status->text(), QStringLiteral("正在验证账户…"));
        QTRY_VERIFY(form.submit->isEnabled());
        QVERIFY(form.mode->isEnabled());
        QCOMPARE(form.status->text(), QStringLiteral("未能登录：<b>Wrong</b> <a href='x'>password</a>"));
        QCOMPARE(form.status->textFormat(), Qt::PlainText);
        QVERIFY(window.account()->name().isEmpty());
    }

    // A sign-in holds the dialog until its answer is in: nothing in it changes and neither
    // Escape nor the close button closes it. A failure is said in the interface language,
    // what did not happen before the service's words, with the typing kept and the keyboard
    // back in the field it was in, and the next Return signs in again.
    void signInHeldUntilTheAnswer_data()
    {
        QTest::addColumn<QString>("language");
        QTest::addColumn<int>("status");  // of the sign-in post; 0 cut off, 1 the session check fails
        QTest::addColumn<bool>("slow");
        QTest::addColumn<QString>("line");
        QTest::newRow("401") << "cn" << 401 << false << "未能登录：wrong password";
        QTest::newRow("500, English") << "en" << 500 << false << "Not signed in: wrong password";
        QTest::newRow("409, Traditional") << "tw" << 409 << false << "未能登入：wrong password";
        QTest::newRow("slow, then 500") << "cn" << 500 << true << "未能登录：wrong password";
        QTest::newRow("cut off") << "cn" << 0 << false << "未能登录：连接在服务回复前已关闭，无法确认是否已保存。";
        QTest::newRow("session not confirmed, English") << "en" << 1 << false << "The server has not confirmed the account session.";
    }

    // Types like a user, with the keyboard only, lets the first attempt fail in the row's way, and
    // signs in again with Return from the same field.
    void signInHeldUntilTheAnswer()
    {
        QFETCH(QString, language);
        QFETCH(int, status);
        QFETCH(bool, slow);
        QFETCH(QString, line);
        serveAccount();
        // Status 1 lets the sign-in post succeed and fails the identity read behind it; the other
        // rows fail the post itself. Each uses a queued reply, so the second attempt meets the
        // replies of serveAccount and succeeds.
        if (status == 1) {
            fx.own->queue("GET", QStringLiteral("/api/me"), Reply::json(500, R"({"error":"down"})"));
        } else {
            Reply first = Reply::json(status, R"({"error":"wrong password"})");
            first.drop = status == 0;
            first.hold = slow;
            fx.own->queue("POST", QStringLiteral("/api/login"), first);
        }
        Window window;
        window.setLanguage(language);
        QVERIFY(showActive(&window));
        SignIn form = openSignIn(window);
        QVERIFY(form.dialog);
        QVERIFY(keyboardIn(form.dialog));
        QCOMPARE(keyboard(), form.first);
        QTest::keyClicks(keyboard(), QStringLiteral("alice"));
        QTest::keyClick(keyboard(), Qt::Key_Tab);
        QCOMPARE(keyboard(), form.second);
        QTest::keyClicks(keyboard(), QStringLiteral("pw"));
        QTest::keyClick(keyboard(), Qt::Key_Return);

        // The button for sending a code is left out of the list because it is hidden in password
        // mode.
        for (QWidget* control : QList<QWidget*>{form.mode, form.first, form.second, form.stay, form.submit})
            QVERIFY(!control->isEnabled());
        QTest::keyClick(keyboard(), Qt::Key_Escape);
        QVERIFY(!form.dialog->close());
        QVERIFY(form.dialog->isVisible());
        if (slow) {
            QTRY_COMPARE(fx.own->heldCount(), 1);
            QTest::keyClick(keyboard(), Qt::Key_Escape);
            QVERIFY(form.dialog->isVisible());
            fx.own->releaseAll();
        }

        QTRY_VERIFY(form.submit->isEnabled());
        QCOMPARE(form.status->text(), line);
        QCOMPARE(form.status->textFormat(), Qt::PlainText);
        QVERIFY(window.account()->name().isEmpty());
        QCOMPARE(form.first->text(), QStringLiteral("alice"));
        // The typed password must survive the failure, because the Return below signs in again
        // without any new typing.
        QCOMPARE(form.second->text(), QStringLiteral("pw"));
        QVERIFY(form.first->isEnabled() && form.second->isEnabled() && form.mode->isEnabled());
        QCOMPARE(keyboard(), form.second);

        QTest::keyClick(keyboard(), Qt::Key_Return);
        QVERIFY(TOVRA_WAIT_FOR([&] { return window.account()->name() == QStringLiteral("alice") && form.dialog.isNull(); }));
        // Two posts in each row: the failed attempt and the repeated one. A third would mean that
        // a key pressed while the dialog was locked had got through.
        QCOMPARE(fx.own->count("POST", QStringLiteral("/api/login")), 2);
        window.setLanguage(QStringLiteral("cn"));
    }

    // The account id is a number here and not a string, so the identity read does not confirm the
    // session even though it names a user.
    void unconfirmedSessionStaysGuest()
    {
        fx.own->on("POST", QStringLiteral("/api/login"), {200, {{"Set-Cookie", sessionCookie}}, R"({"ok":true})"});
        fx.own->on("GET", QStringLiteral("/api/me"), Reply::json(200, R"({"username":"alice","accountId":7})"));
        Window window;
        window.show();
        SignIn form = openSignIn(window);
        form.first->setText(QStringLiteral("alice"));
        form.second->setText(QStringLiteral("pw"));
        form.stay->setChecked(true);
        form.submit->click();
        QTRY_COMPARE(form.status->text(), QStringLiteral("服务器尚未确认账户会话。"));
        QVERIFY(form.submit->isEnabled());
        QVERIFY(window.account()->name().isEmpty());
        // Although the tick is set, the keyring is not touched before the account is confirmed;
        // otherwise a session that never became an account would be kept for the next start.
        QVERIFY(keyring->commands().isEmpty());

        // Closing the dialog now drops the cookies of the half-finished sign-in.
        QVERIFY(!window.client()->sessionForVault().isEmpty());
        form.dialog->reject();
        QTRY_VERIFY(form.dialog.isNull());
        QVERIFY(window.client()->sessionForVault().isEmpty());
    }

    // The reply that carries the cookie is held while the dialog goes away, and is released only
    // after the dialog is deleted. The late answer has no one left to report to and must not sign
    // the window in.
    void closingDuringSignInChangesNothing()
    {
        serveAccount();
        Reply held = Reply::json(200, R"({"ok":true})");
        held.headers = {{"Set-Cookie", sessionCookie}};
        held.hold = true;
        fx.own->on("POST", QStringLiteral("/api/login"), held);
        Window window;
        window.show();
        SignIn form = openSignIn(window);
        form.first->setText(QStringLiteral("alice"));
        form.second->setText(QStringLiteral("pw"));
        form.submit->click();
        QTRY_COMPARE(fx.own->heldCount(), 1);
        // The user cannot close it while held; the program still can.
        form.dialog->reject();
        QVERIFY(form.dialog->isVisible());
        form.dialog->done(QDialog::Rejected);
        QTRY_VERIFY(form.dialog.isNull());
        fx.own->releaseAll();
        QTest::qWait(300);
        QVERIFY(window.account()->name().isEmpty());
        // No identity read followed the late answer, so the sign-in stopped there and was not
        // merely hidden from view.
        QCOMPARE(fx.own->count("GET", QStringLiteral("/api/me")), 0);
    }

    // A 401 counts as signed out, because the service no longer knows the session anyway. After a
    // 500 it may still be valid, so the account has to stay.
    void signOut_data()
    {
        QTest::addColumn<int>("status");
        QTest::addColumn<bool>("signedOut");
        QTest::newRow("200") << 200 << true;
        QTest::newRow("401") << 401 << true;
        QTest::newRow("500") << 500 << false;
    }

    // Signing out takes the window back to a guest's fresh start: home page, first instrument, one
    // place in the history and no personal data. If the service fails, nothing changes except that
    // a box gives its message.
    void signOut()
    {
        QFETCH(int, status);
        QFETCH(bool, signedOut);
        serveAccount();
        fx.own->on("POST", QStringLiteral("/api/logout"), Reply::json(status, status == 500 ? R"({"error":"<b>down</b>"})" : "{}"));
        // The last instrument is the third of the universe, so finding the first one after the
        // sign-out proves a reset and not just an unchanged value.
        QSettings().setValue(QStringLiteral("market/last"), compactJson(encodeInstrument(universe().at(2))));
        Window window;
        window.show();
        QVERIFY(signIn(window, true));
        // Two steps away from the start fill the history, so that its later size of 1 means
        // something.
        window.navigate(Window::WatchPage);
        window.navigate(Window::PortfolioPage);
        QVERIFY(window.routes()->entries().size() >= 2);

        // The entry has to be queued before the call: for a signed-in window openDialog() shows
        // the menu, and the answerer picks from it at its next look.
        answerer->menuChoices = {QStringLiteral("退出账户")};
        window.account()->openDialog();
        if (!signedOut) {
            QTRY_COMPARE(answerer->boxes.size(), 1);
            QCOMPARE(answerer->boxes.first().title, QStringLiteral("退出失败"));
            QCOMPARE(answerer->boxes.first().text, QStringLiteral("<b>down</b>"));
            QCOMPARE(answerer->boxes.first().format, Qt::PlainText);
            QCOMPARE(window.account()->name(), QStringLiteral("alice"));
            QVERIFY(remembered());
            QVERIFY(keyring->holds());
            // A failed sign-out leaves the user on the page they were on.
            QCOMPARE(window.currentPage(), int(Window::PortfolioPage));
            return;
        }
        QTRY_VERIFY(window.account()->name().isEmpty());
        QVERIFY(window.account()->id().isEmpty());
        QVERIFY(!remembered());
        QVERIFY(!keyring->holds());
        QVERIFY(answerer->boxes.isEmpty());
        QCOMPARE(window.currentPage(), int(Window::HomePage));
        QCOMPARE(window.currentInstrument(), universe().first());
        QCOMPARE(window.routes()->entries().size(), 1);
        QCOMPARE(window.routes()->entries().first().page, int(Window::HomePage));
        auto* account = window.findChild<QPushButton*>(QStringLiteral("accountButton"));
        QCOMPARE(account->text(), QStringLiteral("登录"));
        QVERIFY(!account->property("accountActive").toBool());
        QVERIFY(account->toolTip().isEmpty());
        QCOMPARE(account->accessibleName(), QStringLiteral("登录"));
        QVERIFY(window.watchlists()->personalDocument().isEmpty());
    }

    // In contrast to the sign-out, a sign-in from guest keeps page, history and instrument. The
    // numbers are read before it and compared after it; the personal watchlist arrives later,
    // hence the wait at the end.
    void signInFromGuestKeepsThePlace()
    {
        serveAccount();
        Window window;
        window.show();
        window.navigate(Window::WatchPage);
        const int places = int(window.routes()->entries().size());
        const Instrument current = window.currentInstrument();
        QVERIFY(signIn(window, false));
        QCOMPARE(window.currentPage(), int(Window::WatchPage));
        QCOMPARE(window.routes()->entries().size(), places);
        QCOMPARE(window.currentInstrument(), current);
        QTRY_VERIFY(window.watchlists()->personalLoaded());
    }

    // Results found as a guest are not carried into the account: the window leaves the search page
    // for the home page, and the result list is emptied.
    void signInCancelsAnOpenSecuritySearch()
    {
        serveAccount();
        Window window;
        window.show();
        window.findChild<QLineEdit*>(QStringLiteral("symbolSearch"))->setText(QStringLiteral("tencent"));
        window.searchBox()->openResults();
        QCOMPARE(window.currentPage(), int(Window::SearchPage));
        QVERIFY(signIn(window, false));
        QCOMPARE(window.currentPage(), int(Window::HomePage));
        QVERIFY(window.searchResultsPage()->searchResultList().isEmpty());
    }

    void quotePageFollowsTheAccount()
    {
        serveAccount();
        Window window;
        window.show();
        window.choose(universe().at(8));
        QCOMPARE(window.currentPage(), int(Window::QuotePage));
        // The guest's reads are counted first, so that the check after the sign-in looks for an
        // additional one.
        const int reads = fx.own->count("GET", QStringLiteral("/api/terminal/history"));

        // Signing in reloads the quote page in place, now from the own service.
        QVERIFY(signIn(window, false));
        QCOMPARE(window.currentPage(), int(Window::QuotePage));
        QCOMPARE(window.currentInstrument().symbol, universe().at(8).symbol);
        QTRY_VERIFY(fx.own->count("GET", QStringLiteral("/api/terminal/history")) > reads);

        // Signing out leaves it for the home page with the first instrument and no series.
        fx.own->on("POST", QStringLiteral("/api/logout"), Reply::json(200, "{}"));
        answerer->menuChoices = {QStringLiteral("退出账户")};
        window.account()->openDialog();
        QTRY_VERIFY(window.account()->name().isEmpty());
        QCOMPARE(window.currentPage(), int(Window::HomePage));
        QCOMPARE(window.currentInstrument(), universe().first());
        QVERIFY(window.quotePage()->displayedPrices().candles.isEmpty());
    }

    void accountMenuOpensPersonalPages()
    {
        serveAccount();
        Window window;
        window.show();
        QVERIFY(signIn(window, false));
        answerer->menuChoices = {QStringLiteral("自选列表")};
        window.account()->openDialog();
        QTRY_COMPARE(window.currentPage(), int(Window::WatchPage));
        answerer->menuChoices = {QStringLiteral("Paper Trade")};
        window.account()->openDialog();
        QTRY_COMPARE(window.currentPage(), int(Window::PortfolioPage));
        // With no choice queued the answerer closes the menu, as a user dismissing it would. The
        // test waits until the menu is deleted and then checks that neither page nor account has
        // changed.
        answerer->menuChoices = {};
        window.account()->openDialog();  // dismissed
        QTRY_VERIFY(!window.findChild<QMenu*>(QStringLiteral("accountMenu")));
        QCOMPARE(window.currentPage(), int(Window::PortfolioPage));
        QCOMPARE(window.account()->name(), QStringLiteral("alice"));
    }

    // The menu does not block: its entries speak for the account it was opened for, and the
    // window may go away while it is open.
    void accountMenuOutlivedByItsAccount()
    {
        serveAccount();
        fx.own->on("POST", QStringLiteral("/api/logout"), Reply::json(200, "{}"));
        auto window = std::make_unique<Window>();
        window->show();
        QVERIFY(signIn(*window, false));
        answerer.reset();  // the menus stay open for the test to choose from

        window->account()->openDialog();
        QPointer<QMenu> menu = window->findChild<QMenu*>(QStringLiteral("accountMenu"));
        QVERIFY(menu);
        QVERIFY(menu->isVisible());
        // Replaces the account under the open menu. The menu still belongs to alice, so its
        // sign-out entry must now do nothing: bob stays signed in, and no request is sent.
        window->membership(QStringLiteral("bob"), QStringLiteral("acc-2"));
        const auto entry = [&menu](const QString& text) {
            for (QAction* action : menu->actions()) {
                if (action->text() == text)
                    return action;
            }
            // The cast gives both returns of the lambda the same type, which its deduced return
            // type requires.
            return static_cast<QAction*>(nullptr);
        };
        entry(QStringLiteral("退出账户"))->trigger();
        QTest::qWait(100);
        QCOMPARE(fx.own->count("POST", QStringLiteral("/api/logout")), 0);
        QCOMPARE(window->account()->name(), QStringLiteral("bob"));

        menu->close();
        window->account()->openDialog();
        menu = window->findChild<QMenu*>(QStringLiteral("accountMenu"));
        QVERIFY(menu);
        // The guarded pointer turns null only if the menu was deleted together with the window. A
        // menu that outlived it would keep entries pointing at objects that are gone.
        window.reset();
        QVERIFY(!menu);
    }

    void rotatedSessionIsKeptCurrent_data()
    {
        QTest::addColumn<bool>("stay");
        QTest::newRow("remembered") << true;
        QTest::newRow("this run only") << false;
    }

    // The service may replace the session cookie in any reply, here in the one to a refresh of the
    // personal document. A remembered session has to be stored again, or the next start would
    // present the old cookie; a session for this run only must never reach the keyring.
    void rotatedSessionIsKeptCurrent()
    {
        QFETCH(bool, stay);
        serveAccount();
        Window window;
        window.show();
        QVERIFY(signIn(window, stay));
        // The first personal read has to be over before the reply is replaced, so that revision 2
        // can come only from the refresh below.
        QTRY_VERIFY(window.watchlists()->personalLoaded());
        const int stores = int(keyring->commands().count("store"));

        fx.own->on("GET", QStringLiteral("/api/account/tovra"),
                   {200, {{"Set-Cookie", "sid=rotated; Secure; HttpOnly; Path=/"}}, compactJson(personalReply(QStringLiteral("acc-1"), 2))});
        window.watchlists()->refreshPersonal();
        QTRY_COMPARE(window.watchlists()->personalDocument().value(QStringLiteral("revision")).toInt(), 2);
        if (stay) {
            QCOMPARE(keyring->commands().count("store"), stores + 1);
            QCOMPARE(keyring->blob(), window.client()->sessionForVault());
            // Base64 turns each 3 bytes into 4 characters, so the first 12 characters cover the 9
            // bytes "sid=rotat". The rest of the 11 bytes would encode differently here than in
            // the full cookie line, where more text follows, and is therefore cut off.
            QVERIFY(keyring->blob().contains(QByteArray("sid=rotated").toBase64().left(12)));
        } else {
            QCOMPARE(keyring->commands().count("store"), stores);
        }
    }
};

}  // namespace

TOVRA_TEST(AccountTest)

#include "account_test.moc"
