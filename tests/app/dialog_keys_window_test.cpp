#include "support/test_registry.h"

#include "window_test_case.h"

#include "account_support.h"
#include "apple_quote.h"
#include "app/window.h"
#include "app_fixtures.h"
#include "chart/chart.h"
#include "chart/chart_study_dialog.h"
#include "portfolio/portfolio.h"
#include "quote/quote_page.h"
#include "support/keyboard_focus.h"
#include "support/quote_replies.h"
#include "support/service_fixture.h"

#include <QAbstractSpinBox>
#include <QCheckBox>
#include <QComboBox>
#include <QDialog>
#include <QJsonArray>
#include <QLabel>
#include <QLineEdit>
#include <QMessageBox>
#include <QPlainTextEdit>
#include <QPointer>
#include <QPushButton>
#include <QTest>
#include <QToolButton>

#include <functional>

namespace {

const QString reportPath = QStringLiteral("/api/feedback");

// What a field shows of what was typed into it.
QString shownText(QWidget* field)
{
    if (auto* line = qobject_cast<QLineEdit*>(field))
        return line->text();
    if (auto* plain = qobject_cast<QPlainTextEdit*>(field))
        return plain->toPlainText();
    if (auto* spin = qobject_cast<QAbstractSpinBox*>(field))
        return spin->text();
    if (auto* box = qobject_cast<QComboBox*>(field))
        return box->currentText();
    return QStringLiteral("<not a text field>");
}

// The field a caption names.
QWidget* captioned(QWidget* dialog, const QString& caption)
{
    for (QLabel* label : dialog->findChildren<QLabel*>()) {
        if (label->text() == caption)
            return label->buddy();
    }
    return nullptr;
}

// A dialog of the window as it has just opened, and the field a user fills first in it.
struct OpenedDialog {
    QPointer<QDialog> dialog;
    QWidget* field = nullptr;
};
using DialogOpener = std::function<OpenedDialog(Window&, ServiceFixture&)>;

OpenedDialog signInDialog(Window& window, ServiceFixture&)
{
    window.account()->openDialog();
    auto* dialog = window.findChild<QDialog*>(QStringLiteral("tovraSignIn"));
    return {dialog, dialog ? dialog->findChildren<QLineEdit*>().value(0) : nullptr};
}

OpenedDialog feedbackDialog(Window& window, ServiceFixture&)
{
    window.feedbackDialog();
    for (QDialog* dialog : window.findChildren<QDialog*>()) {
        if (auto* editor = dialog->findChild<QPlainTextEdit*>())
            return {dialog, editor};
    }
    return {};
}

OpenedDialog guestTrade(Window& window, ServiceFixture& fx)
{
    QuotePage* quote = appleQuote(window, fx);
    if (!quote)
        return {};
    quote->findChild<QPushButton*>(QStringLiteral("tradeButton"))->click();
    auto* dialog = window.portfolioPage()->findChild<QDialog*>(QStringLiteral("paperTradeDialog"));
    return {dialog, dialog ? dialog->findChild<QWidget*>(QStringLiteral("paperTradeUnits")) : nullptr};
}

// Signs the window in as an account whose document holds the portfolio "Core"; false when the
// paper page has not listed it.
bool signInWithCore(Window& window, ServiceFixture& fx)
{
    QJsonObject reply = personalReply(QStringLiteral("acc-1"), 7);
    QJsonObject state = reply.value(QStringLiteral("state")).toObject();
    state.insert(QStringLiteral("portfolios"), QJsonArray{QJsonObject{{"id", "p1"}, {"name", "Core"}}});
    reply.insert(QStringLiteral("state"), state);
    fx.own->on("GET", personalPath, Reply::json(200, compactJson(reply)));
    window.membership(QStringLiteral("alice"), QStringLiteral("acc-1"));
    window.navigate(Window::PortfolioPage);
    auto* picker = window.portfolioPage()->findChild<QComboBox*>(QStringLiteral("paperAccountPicker"));
    return TOVRA_WAIT_FOR([picker] { return picker->count() == 2; });
}

OpenedDialog accountFormIn(Window& window, const QString& caption)
{
    auto* dialog = window.portfolioPage()->findChild<QDialog*>(QStringLiteral("paperAccountForm"));
    return {dialog, dialog ? captioned(dialog, caption) : nullptr};
}

// One of the paper account's forms, opened from the page's command for the portfolio chosen
// there.
DialogOpener accountForm(const QString& type, const QString& caption)
{
    return [type, caption](Window& window, ServiceFixture& fx) -> OpenedDialog {
        if (!signInWithCore(window, fx))
            return {};
        Portfolio* page = window.portfolioPage();
        page->findChild<QComboBox*>(QStringLiteral("paperAccountPicker"))->setCurrentIndex(1);
        page->findChild<QPushButton*>(QStringLiteral("account_") + type)->click();
        return accountFormIn(window, caption);
    };
}

// The quote page's 模拟交易 of a member who has not chosen a portfolio on the paper page.
OpenedDialog memberTrade(Window& window, ServiceFixture& fx)
{
    if (!signInWithCore(window, fx))
        return {};
    QuotePage* quote = appleQuote(window, fx);
    if (!quote)
        return {};
    quote->findChild<QPushButton*>(QStringLiteral("tradeButton"))->click();
    return accountFormIn(window, QStringLiteral("账户组合"));
}

}  // namespace

Q_DECLARE_METATYPE(DialogOpener)

// The keyboard in the window's dialogs: each opens with the focus where the user types first,
// Return in a field does the dialog's action, and Tab leaves a multi-line field.
class DialogKeysWindowTest : public WindowTestCase {
    Q_OBJECT

    // Opens the dialog and waits until it has the keyboard.
    OpenedDialog open(const DialogOpener& opener)
    {
        OpenedDialog opened = opener(*window, fx);
        if (opened.dialog && !keyboardIn(opened.dialog))
            return {};
        return opened;
    }

    // The 技术指标 dialog opened from the rail of the quote page's chart.
    ChartStudyDialog* studyDialog()
    {
        if (!appleQuote(*window, fx))
            return nullptr;
        auto* chart = window->quotePage()->findChild<ChartWidget*>(QStringLiteral("chart"));
        chart->findChild<QToolButton*>(QStringLiteral("drawingRail-indicators"))->click();
        auto* dialog = chart->findChild<ChartStudyDialog*>();
        if (dialog && !keyboardIn(dialog))
            return nullptr;
        return dialog;
    }

private slots:

    // The first letters typed into a freshly opened dialog land in the field a user fills
    // first, never in a box before it whose type-ahead would swallow them; a field that
    // comes filled is replaced by what is typed.
    void typingStartsInTheFieldFilledFirst_data()
    {
        QTest::addColumn<DialogOpener>("opener");
        QTest::addColumn<QString>("typed");
        QTest::newRow("登录") << DialogOpener(signInDialog) << "alice";
        QTest::newRow("意见反馈") << DialogOpener(feedbackDialog) << "volume bars missing";
        QTest::newRow("模拟交易") << DialogOpener(guestTrade) << "42";
        QTest::newRow("新建模拟组合") << accountForm(QStringLiteral("create"), QStringLiteral("组合名称")) << "Growth";
        QTest::newRow("出入金") << accountForm(QStringLiteral("cash"), QStringLiteral("金额")) << "2500";
        QTest::newRow("换汇") << accountForm(QStringLiteral("fx"), QStringLiteral("卖出金额")) << "100";
        QTest::newRow("模拟买卖") << accountForm(QStringLiteral("trade"), QStringLiteral("数量")) << "30";
        QTest::newRow("记录净值") << accountForm(QStringLiteral("observe"), QStringLiteral("净资产价值")) << "9000";
        // Before a portfolio is chosen the user starts by choosing it.
        QTest::newRow("模拟买卖 · 未选组合") << DialogOpener(memberTrade) << "Core";
    }

    void typingStartsInTheFieldFilledFirst()
    {
        QFETCH(DialogOpener, opener);
        QFETCH(QString, typed);
        const OpenedDialog opened = open(opener);
        QVERIFY(opened.dialog);
        QVERIFY(opened.field);
        QVERIFY2(keyboard() == opened.field,
                 keyboard() ? keyboard()->metaObject()->className() : "no widget has the keyboard");
        QTest::keyClicks(keyboard(), typed);
        QCOMPARE(shownText(opened.field), typed);
    }

    // Name, Tab, password, Return signs in, in either mode; switching the mode from its box
    // leaves the keyboard in the dialog, and Tab goes on to the address.
    void signInByKeyboardAlone_data()
    {
        QTest::addColumn<bool>("code");
        QTest::addColumn<QString>("path");
        QTest::addColumn<QString>("secretKey");
        QTest::newRow("密码登录") << false << "/api/login" << "password";
        QTest::newRow("邮箱验证码") << true << "/api/login/code/verify" << "code";
    }

    void signInByKeyboardAlone()
    {
        QFETCH(bool, code);
        QFETCH(QString, path);
        QFETCH(QString, secretKey);
        fx.own->on("POST", path, Reply::json(401, R"({"error":"no"})"));
        const OpenedDialog opened = open(DialogOpener(signInDialog));
        QVERIFY(opened.dialog);
        QCOMPARE(keyboard(), opened.field);
        if (code) {
            auto* modes = opened.dialog->findChild<QComboBox*>();
            QTest::keyClick(keyboard(), Qt::Key_Tab, Qt::ShiftModifier);
            QCOMPARE(keyboard(), modes);
            QTest::keyClick(keyboard(), Qt::Key_Down);
            QCOMPARE(modes->currentIndex(), 1);
            QCOMPARE(keyboard(), modes);
            QTest::keyClick(keyboard(), Qt::Key_Tab);
            QCOMPARE(keyboard(), opened.field);
            QCOMPARE(qobject_cast<QLineEdit*>(opened.field)->placeholderText(), QStringLiteral("邮箱"));
        }
        QTest::keyClicks(keyboard(), QStringLiteral("alice@example.test"));
        QTest::keyClick(keyboard(), Qt::Key_Tab);
        QTest::keyClicks(keyboard(), QStringLiteral("246810"));
        QTest::keyClick(keyboard(), Qt::Key_Return);
        QTRY_COMPARE(fx.own->count("POST", path), 1);
        for (const LoopbackServer::Request& request : fx.own->requests()) {
            if (request.path == path)
                QCOMPARE(bodyOf(request.body).value(secretKey).toString(), QStringLiteral("246810"));
        }
        QVERIFY(opened.dialog);
    }

    // Return in the first field does what that field is for: in the code mode it asks for the
    // code sent to the address, signs nobody in and moves on to the code field once the code is
    // sent; in the password mode it signs in.
    void returnInTheFirstSignInField_data()
    {
        QTest::addColumn<bool>("code");
        QTest::addColumn<QString>("sent");
        QTest::addColumn<QString>("notSent");
        QTest::newRow("邮箱验证码") << true << "/api/login/code/request" << "/api/login/code/verify";
        QTest::newRow("密码登录") << false << "/api/login" << "/api/login/code/request";
    }

    void returnInTheFirstSignInField()
    {
        QFETCH(bool, code);
        QFETCH(QString, sent);
        QFETCH(QString, notSent);
        fx.own->on("POST", QStringLiteral("/api/login/code/request"), Reply::json(200, R"({"ok":true})"));
        fx.own->on("POST", QStringLiteral("/api/login"), Reply::json(401, R"({"error":"no"})"));
        const OpenedDialog opened = open(DialogOpener(signInDialog));
        QVERIFY(opened.dialog);
        if (code) {
            opened.dialog->findChild<QComboBox*>()->setCurrentIndex(1);
            QCOMPARE(keyboard(), opened.field);
        } else {
            QTest::keyClick(keyboard(), Qt::Key_Tab);
            QTest::keyClicks(keyboard(), QStringLiteral("secret"));
            QTest::keyClick(keyboard(), Qt::Key_Tab, Qt::ShiftModifier);
        }
        QTest::keyClicks(keyboard(), QStringLiteral("alice@example.test"));
        QTest::keyClick(keyboard(), Qt::Key_Return);
        QTRY_COMPARE(fx.own->count("POST", sent), 1);
        QTRY_VERIFY(clientIdle(*window->client()));
        QCOMPARE(fx.own->count("POST", sent), 1);
        QCOMPARE(fx.own->count("POST", notSent), 0);
        for (const LoopbackServer::Request& request : fx.own->requests()) {
            if (request.path == sent)
                QCOMPARE(bodyOf(request.body).value(code ? "email" : "username").toString(), QStringLiteral("alice@example.test"));
        }
        QVERIFY(opened.dialog);
        if (code) {
            QTRY_VERIFY(opened.dialog->findChild<QLabel*>(QStringLiteral("muted"))->text()
                        == QStringLiteral("请查看邮箱并输入验证码。"));
            // The code is on its way: the keyboard waits for it in the code field.
            QVERIFY(keyboard());
            QCOMPARE(keyboard()->accessibleName(), QStringLiteral("邮箱验证码"));
            QTest::keyClicks(keyboard(), QStringLiteral("246810"));
            QCOMPARE(shownText(keyboard()), QStringLiteral("246810"));
        }
    }

    // The description takes the first words; Tab and Shift+Tab leave it without typing a tab
    // character, so the keyboard reaches 提交反馈, and Return there sends the report. After a
    // failed send the keyboard is back in the description, not in the category box.
    void feedbackByKeyboardAlone()
    {
        fx.own->queue("POST", reportPath, Reply::json(503, R"({"error":"busy"})"));
        fx.own->on("POST", reportPath, Reply::json(200, R"({"ok":true})"));
        const OpenedDialog opened = open(DialogOpener(feedbackDialog));
        QVERIFY(opened.dialog);
        QWidget* description = opened.field;
        QCOMPARE(keyboard(), description);
        QTest::keyClicks(keyboard(), QStringLiteral("a day is missing"));

        QTest::keyClick(keyboard(), Qt::Key_Tab, Qt::ShiftModifier);
        auto* rating = qobject_cast<QComboBox*>(keyboard());
        QVERIFY(rating);
        QCOMPARE(rating->itemText(0), QStringLiteral("—"));
        QTest::keyClick(keyboard(), Qt::Key_Tab);
        QCOMPARE(keyboard(), description);

        auto* submit = opened.dialog->findChild<QPushButton*>();
        for (int step = 0; step < 4 && keyboard() != submit; ++step)
            QTest::keyClick(keyboard(), Qt::Key_Tab);
        QCOMPARE(keyboard(), submit);
        QCOMPARE(shownText(description), QStringLiteral("a day is missing"));
        QTest::keyClick(keyboard(), Qt::Key_Return);
        QTRY_VERIFY(submit->isEnabled());
        QCOMPARE(keyboard(), description);

        QTest::keyClick(keyboard(), Qt::Key_Tab);
        QCOMPARE(keyboard(), submit);
        QTest::keyClick(keyboard(), Qt::Key_Return);
        QTRY_VERIFY(!opened.dialog);
        QCOMPARE(fx.own->count("POST", reportPath), 2);
        for (const LoopbackServer::Request& request : fx.own->requests()) {
            if (request.path == reportPath)
                QCOMPARE(bodyOf(request.body).value(QStringLiteral("message")).toString(), QStringLiteral("a day is missing"));
        }
    }

    // Return in a field of the 技术指标 dialog applies as 应用 does and leaves the dialog open;
    // a refused value is said in the warning 应用 shows, and the fields keep what was typed.
    // Escape closes the dialog.
    void returnInTheStudyDialogApplies_data()
    {
        QTest::addColumn<QString>("parameter");  // empty: the box 在图表中显示, ticked with Space
        QTest::addColumn<QString>("typed");
        QTest::addColumn<bool>("accepted");
        QTest::newRow("在图表中显示") << QString() << QString() << true;
        QTest::newRow("快速周期") << "fast" << "5" << true;
        QTest::newRow("快速周期 not below 慢速周期") << "fast" << "30" << false;
    }

    void returnInTheStudyDialogApplies()
    {
        QFETCH(QString, parameter);
        QFETCH(QString, typed);
        QFETCH(bool, accepted);
        const QPointer<ChartStudyDialog> dialog = studyDialog();
        QVERIFY(dialog);
        auto* chart = window->quotePage()->findChild<ChartWidget*>(QStringLiteral("chart"));
        auto* picker = dialog->findChild<QComboBox*>(QStringLiteral("studyPicker"));
        QCOMPARE(keyboard(), picker);
        picker->setCurrentIndex(picker->findData(QStringLiteral("macd")));
        const QJsonObject before = chart->studySettings().value(QStringLiteral("macd")).toObject();

        if (parameter.isEmpty()) {
            QTest::keyClick(keyboard(), Qt::Key_Tab);
            QCOMPARE(keyboard(), dialog->findChild<QCheckBox*>(QStringLiteral("studyEnabled")));
            QTest::keyClick(keyboard(), Qt::Key_Space);
        } else {
            auto* field = dialog->findChild<QLineEdit*>(QStringLiteral("studyField-") + parameter);
            field->setFocus(Qt::TabFocusReason);
            QCOMPARE(keyboard(), field);
            QTest::keyClicks(keyboard(), typed);
        }
        QTest::keyClick(keyboard(), Qt::Key_Return);

        QVERIFY(dialog);
        QVERIFY(dialog->isVisible());
        const QJsonObject after = chart->studySettings().value(QStringLiteral("macd")).toObject();
        if (!accepted) {
            QMessageBox* warning = nullptr;
            QTRY_VERIFY((warning = dialog->findChild<QMessageBox*>()));
            QCOMPARE(warning->text(), QStringLiteral("参数超出范围，请检查周期或锚点。"));
            QCOMPARE(after, before);
            QCOMPARE(dialog->findChild<QLineEdit*>(QStringLiteral("studyField-") + parameter)->text(), typed);
            warning->done(QMessageBox::Ok);
            QVERIFY(keyboardIn(dialog));
        } else if (parameter.isEmpty()) {
            QCOMPARE(after.value(QStringLiteral("enabled")), QJsonValue(true));
            QVERIFY(chart->oscillators().contains(QStringLiteral("macd")));
        } else {
            QCOMPARE(after.value(parameter), QJsonValue(typed.toDouble()));
        }

        QTest::keyClick(keyboard(), Qt::Key_Escape);
        QTRY_VERIFY(!dialog);
    }
};

TOVRA_TEST(DialogKeysWindowTest)
#include "dialog_keys_window_test.moc"
