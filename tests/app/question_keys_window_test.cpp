/*
 * Raises each question through the window's own buttons and then answers it with Return. An opener
 * function scripts the service, walks the window up to the question and hands back an Asked: the
 * message box plus a closure that tells whether anything has changed since. The single test runs
 * over a table of openers, each paired with the button that must hold the keyboard. An opener that
 * cannot reach its question returns an empty Asked, which the test reports as a missing box.
 */
#include "support/test_registry.h"

#include "window_test_case.h"

#include "account_support.h"
#include "apple_quote.h"
#include "app/window.h"
#include "app_fixtures.h"
#include "portfolio/ledger_commands.h"
#include "portfolio/portfolio.h"
#include "quant/terminal_quant_studio.h"
#include "quant_tab.h"
#include "quote/quote_page.h"
#include "support/keyboard_focus.h"
#include "support/service_fixture.h"

#include <QComboBox>
#include <QDialog>
#include <QLineEdit>
#include <QMessageBox>
#include <QPlainTextEdit>
#include <QPointer>
#include <QPushButton>
#include <QTest>
#include <QTreeWidget>

#include <functional>
#include <memory>

namespace {

const QString projectPath = QStringLiteral("/quant/api/code/projects/p1");
// Listing factors and publishing one use the same path, so the checks count GET and POST
// separately.
const QString factorsPath = QStringLiteral("/quant/api/factors");

// A question of the window as the user's steps raised it, and a look at what its answer
// would have changed: true while all is as before the question.
struct Asked {
    // Becomes null when the box is deleted, which is how the test learns that the question was
    // answered.
    QPointer<QMessageBox> box;
    // Empty in a default Asked, and calling an empty std::function throws, so the box has to be
    // checked first.
    std::function<bool()> unchanged;
};
using QuestionOpener = std::function<Asked(Window&, ServiceFixture&)>;

// The account "acc-1" signed in, its paper page showing the portfolios named `portfolios`
// (ids "p1", ...), the first chosen when there is one; false when the page has not listed them.
bool paperPageWith(Window& window, ServiceFixture& fx, const QStringList& portfolios)
{
    QList<QJsonObject> creations;
    for (const QString& name : portfolios)
        creations.append(ledgertest::create(QStringLiteral("p%1").arg(creations.size() + 1), name));
    QJsonObject reply = personalReply(QStringLiteral("acc-1"), 7);
    reply.insert(QStringLiteral("scope"), QStringLiteral("account"));
    reply.insert(QStringLiteral("state"), ledgertest::run(ledgertest::emptyState(2), creations));
    // Set before signing in, since membership() triggers the read that this reply answers.
    fx.own->on("GET", personalPath, Reply::json(200, compactJson(reply)));
    window.membership(QStringLiteral("alice"), QStringLiteral("acc-1"));
    window.navigate(Window::PortfolioPage);
    Portfolio* page = window.portfolioPage();
    auto* picker = page->findChild<QComboBox*>(QStringLiteral("paperAccountPicker"));
    const bool listed = TOVRA_SHARED_STEP("the member's portfolios",
        [&] {
            // An idle client alone proves little, as it is also idle before the request goes out;
            // hence the count of reads. The picker has one entry more than there are portfolios: 2
            // for {"Core"}, 1 for an empty list.
            return fx.own->count("GET", personalPath) > 0 && clientIdle(*window.client()) && !page->isBusy()
                   && picker->count() == portfolios.size() + 1;
        });
    if (!listed)
        return false;
    // Index 0 is the picker's extra entry, so the first portfolio sits at index 1.
    if (!portfolios.isEmpty())
        picker->setCurrentIndex(1);
    return true;
}

// 组合设置 › 删除组合 of the portfolio "Core".
Asked portfolioDeletion(Window& window, ServiceFixture& fx)
{
    if (!paperPageWith(window, fx, {QStringLiteral("Core")}))
        return {};
    Portfolio* page = window.portfolioPage();
    page->findChild<QPushButton*>(QStringLiteral("account_settings"))->click();
    const QPointer<QDialog> settings = page->findChild<QDialog*>(QStringLiteral("paperSettingsDialog"));
    if (!settings || !keyboardIn(settings))
        return {};
    settings->findChild<QPushButton*>(QStringLiteral("paperSettingsDelete"))->click();
    // Captures the settings dialog as a QPointer, so a dialog closed and deleted by the answer
    // reads as a change instead of a dangling pointer. A POST to the account document would mean
    // that a deletion was sent.
    return {settings->findChild<QMessageBox*>(QStringLiteral("paperDeleteQuestion")), [&fx, settings] {
                return settings && settings->isVisible() && fx.own->count("POST", personalPath) == 0;
            }};
}

// The quote page's 模拟交易 of an account without portfolios asks to create one first.
Asked firstPortfolio(Window& window, ServiceFixture& fx)
{
    if (!paperPageWith(window, fx, {}))
        return {};
    // Needs the account bound first: the trade button asks this question only because the
    // signed-in account has no portfolio.
    QuotePage* quote = appleQuote(window, fx);
    if (!quote)
        return {};
    quote->findChild<QPushButton*>(QStringLiteral("tradeButton"))->click();
    Portfolio* page = window.portfolioPage();
    // Accepting would open the account form, so its absence means that the offer was declined.
    return {page->findChild<QMessageBox*>(QStringLiteral("paperCreateFirst")),
            [page] { return !page->findChild<QDialog*>(QStringLiteral("paperAccountForm")); }};
}

// A deposit the service failed to store leaves a receipt; 核对未确认记录 finds no trace of it
// in the journal and asks whether to stop tracking it.
Asked receiptTracking(Window& window, ServiceFixture& fx)
{
    // Stays in force for the whole case, so the deposit is never stored and its receipt remains
    // unconfirmed.
    fx.own->on("POST", personalPath, Reply::json(500, R"({"ok":false,"error":"storage down"})"));
    if (!paperPageWith(window, fx, {QStringLiteral("Core")}))
        return {};
    Portfolio* page = window.portfolioPage();
    page->findChild<QPushButton*>(QStringLiteral("account_cash"))->click();
    auto* form = page->findChild<QDialog*>(QStringLiteral("paperAccountForm"));
    if (!form || !keyboardIn(form))
        return {};
    QTest::keyClicks(keyboard(), QStringLiteral("2500"));
    QTest::keyClick(keyboard(), Qt::Key_Return);
    auto* verify = page->findChild<QPushButton*>(QStringLiteral("paperVerifyReceipt"));
    // The save fails some time after Return, so the button is awaited both visible and enabled; a
    // click on a disabled button would do nothing.
    const bool shown = TOVRA_WAIT_FOR([verify] { return verify->isVisible() && verify->isEnabled(); });
    if (!shown)
        return {};
    verify->click();
    QMessageBox* box = nullptr;
    // The question follows another read of the account, so it cannot be looked up right after the
    // click. The assignment inside the condition keeps the box that ended the wait.
    if (!TOVRA_WAIT_FOR([&] { return (box = page->findChild<QMessageBox*>(QStringLiteral("paperStopTracking"))); }))
        return {};
    // Declining keeps the receipt pending and the verify button on the page, so the deposit can be
    // checked again later.
    return {box, [page, verify] { return !page->pendingReceipt().isEmpty() && verify->isVisible(); }};
}

// 量化工具 › 研究数据 › 代码项目 › the project › 读取详情 › 删除代码项目.
Asked codeProjectDeletion(Window& window, ServiceFixture& fx)
{
    fx.own->on("GET", "/quant/api/code/projects", Reply::json(200, R"({"items":[{"id":"p1","name":"P"}]})"));
    fx.own->on("GET", projectPath,
               Reply::json(200, R"({"project":{"id":"p1","name":"P","language":"dsl","code":"x = 2","version":2}})"));
    fx.own->on("DELETE", projectPath, Reply::json(200, R"({"ok":true})"));
    // The cast gives null both when the tab was not found and when it holds another kind of
    // widget, so one check covers both.
    auto* studio = dynamic_cast<TerminalQuantStudio*>(quantTab(window, fx, QStringLiteral("研究数据")));
    if (!studio)
        return {};
    auto* catalogs = studio->findChild<QComboBox*>();
    catalogs->setCurrentIndex(catalogs->findText(QStringLiteral("代码项目")));
    // Qt emits activated() for a user's choice and not for setCurrentIndex(), so the signal is
    // sent by hand to load the chosen catalog.
    emit catalogs->activated(catalogs->currentIndex());
    auto* list = studio->findChild<QTreeWidget*>();
    if (!TOVRA_WAIT_FOR([list] { return list->topLevelItemCount() == 1; }))
        return {};
    list->setCurrentItem(list->topLevelItem(0));
    for (QPushButton* each : studio->findChildren<QPushButton*>()) {
        if (each->text() == QStringLiteral("读取详情"))
            each->click();
    }
    auto* code = studio->findChild<QPlainTextEdit*>(QStringLiteral("quantCodeEditor"));
    // Waits for the code from the detail reply, "x = 2", so that the project is loaded in the
    // editor before its deletion is requested.
    if (!TOVRA_WAIT_FOR([code] { return code->toPlainText() == QStringLiteral("x = 2"); }))
        return {};
    studio->findChild<QPushButton*>(QStringLiteral("quantAuthorDelete"))->click();
    return {studio->findChild<QMessageBox*>(QStringLiteral("quantCodeDeleteConfirm")),
            [&fx] { return fx.own->count("DELETE", projectPath) == 0; }};
}

// 量化工具 › 因子社区 › 贡献一个因子, filled in, › 公开发布.
Asked factorPublication(Window& window, ServiceFixture& fx)
{
    fx.own->on("GET", factorsPath, Reply::json(200, R"({"items":[]})"));
    fx.own->on("POST", factorsPath, Reply::json(201, R"({"item":{"id":"new1"}})"));
    QWidget* tab = quantTab(window, fx, QStringLiteral("因子社区"));
    if (!tab)
        return {};
    window.findChild<QPushButton*>(QStringLiteral("quantFactorContribute"))->click();
    QDialog* form = nullptr;
    // Several dialogs may carry this name, so the visible one is taken; without one, `form` stays
    // null and the opener gives up.
    for (QDialog* each : window.findChildren<QDialog*>(QStringLiteral("quantFactorContribution"))) {
        if (each->isVisible())
            form = each;
    }
    if (!form || !keyboardIn(form))
        return {};
    form->findChild<QLineEdit*>(QStringLiteral("factorName"))->setText(QStringLiteral("Alpha"));
    form->findChild<QPlainTextEdit*>(QStringLiteral("factorExpression"))->setPlainText(QStringLiteral("returns(close,20)"));
    form->findChild<QPlainTextEdit*>(QStringLiteral("factorDescription"))->setPlainText(QStringLiteral("idea"));
    form->findChild<QLineEdit*>(QStringLiteral("factorAuthor"))->setText(QStringLiteral("me"));
    const QPointer<QDialog> kept(form);
    // Lets earlier requests finish, so that a late read of the factor list cannot disturb the
    // count taken below.
    if (!TOVRA_WAIT_FOR([&window] { return clientIdle(*window.client()); }))
        return {};
    form->findChild<QPushButton*>(QStringLiteral("factorPublish"))->click();
    // Taken while the question is still open. If it is 1 here, it must still be 1 after declining:
    // neither a publication nor a refresh of the list may follow.
    const int reads = fx.own->count("GET", factorsPath);
    return {form->findChild<QMessageBox*>(QStringLiteral("factorPublishConfirm")), [&fx, kept, reads] {
                return kept && kept->isVisible() && fx.own->count("GET", factorsPath) == reads
                       && fx.own->count("POST", factorsPath) == 0;
            }};
}

}  // namespace

// QTest columns store their values as QVariant, which needs these types declared. The macro must
// stand at global scope, hence after the unnamed namespace.
Q_DECLARE_METATYPE(QuestionOpener)
Q_DECLARE_METATYPE(QMessageBox::StandardButton)

// The window's questions whose answer deletes or sends something, or ends what protects the
// user: each opens with the keyboard on its safe answer, so Return declines.
class QuestionKeysWindowTest : public WindowTestCase {
    Q_OBJECT

private slots:
    void returnGivesTheSafeAnswer_data()
    {
        QTest::addColumn<QuestionOpener>("opener");
        QTest::addColumn<QMessageBox::StandardButton>("safe");
        // The function is wrapped in QuestionOpener explicitly because a column takes exactly its
        // declared type; a bare function name would be passed as a function pointer.
        QTest::newRow("删除组合") << QuestionOpener(portfolioDeletion) << QMessageBox::Cancel;
        QTest::newRow("模拟交易 · 先建组合") << QuestionOpener(firstPortfolio) << QMessageBox::No;
        QTest::newRow("核对未确认记录") << QuestionOpener(receiptTracking) << QMessageBox::No;
        QTest::newRow("删除代码项目") << QuestionOpener(codeProjectDeletion) << QMessageBox::No;
        QTest::newRow("确认公开发布") << QuestionOpener(factorPublication) << QMessageBox::No;
    }

    void returnGivesTheSafeAnswer()
    {
        QFETCH(QuestionOpener, opener);
        QFETCH(QMessageBox::StandardButton, safe);
        // Kept for the whole test: its closure holds references and pointers into the window and
        // the service, both of which outlive it.
        const Asked asked = opener(*window, fx);
        QVERIFY(asked.box);
        QVERIFY(keyboardIn(asked.box));
        // Checked before the key press, so a failure names the wrong default directly and Return
        // is not sent to a button that would delete or publish.
        QCOMPARE(keyboard(), asked.box->button(safe));
        QTest::keyClick(keyboard(), Qt::Key_Return);
        QTRY_VERIFY(!asked.box);
        // Whatever the other answer would have sent has been sent by now.
        QTRY_VERIFY(clientIdle(*window->client()));
        // Evaluated only once the client is idle; earlier, a request still on its way could be
        // missed and the check would pass too soon.
        QVERIFY(asked.unchanged());
    }
};

// The moc include below must follow the class, because a Q_OBJECT class defined in a .cpp file
// needs its generated code compiled in the same unit.
TOVRA_TEST(QuestionKeysWindowTest)
#include "question_keys_window_test.moc"
