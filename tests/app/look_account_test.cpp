/*
 * Runs three edits of a paper portfolio through the real dialogs by keyboard, against a local
 * server that keeps what is written. Requests go first to the personal document and then to the
 * fixture files. A table of steps says which form to open, how to fill it and what the page must
 * show afterwards; one loop runs them in order in the same window, so each step starts from the
 * state the last one left.
 */
#include "support/test_registry.h"

#include "account_support.h"
#include "app/window.h"
#include "portfolio/cloud_ledger.h"
#include "portfolio/portfolio.h"
#include "support/fixture_personal.h"
#include "support/fixture_service.h"
#include "support/keyboard_focus.h"
#include "support/service_fixture.h"

#include <QComboBox>
#include <QDialog>
#include <QDoubleSpinBox>
#include <QLabel>
#include <QPointer>
#include <QSettings>
#include <QTest>

#include <functional>
#include <memory>

namespace {

// The look's member portfolio, as the page now holds it.
QJsonObject lookPortfolio(const Portfolio* page)
{
    for (const QJsonValue& value : page->accountPortfolios()) {
        if (value.toObject().value(QLatin1String("id")) == QJsonValue(QStringLiteral("pf-look-01")))
            return value.toObject();
    }
    // With no such portfolio the result is an empty object, from which lookTrades below gets 0
    // rather than an error.
    return {};
}

qsizetype lookTrades(const Portfolio* page)
{
    return lookPortfolio(page).value(QLatin1String("account")).toObject().value(QLatin1String("trades")).toArray().size();
}

}  // namespace

// The window against the look program's member files and the personal document it keeps: the
// paper-trading page deposits, buys and renames the member's portfolio, each write confirmed by
// the service and read back into the page.
class LookAccountTest : public QObject {
    Q_OBJECT

    std::unique_ptr<PrivateHome> home;

private slots:
    // Made once, before the first init touches the settings, and kept until the last test is done.
    void initTestCase() { home = std::make_unique<PrivateHome>(); }
    void cleanupTestCase() { home.reset(); }
    void init() { QSettings().clear(); }

    void paperWritesAreReadBack()
    {
        ServiceFixture fx;
        QVERIFY(fx.start());
        // The member's files answer without the look's sign-in cookie.
        const QString member = QStringLiteral(TOVRA_TEST_SOURCE_DIR "/look/fixtures/own-member");
        const FixtureService files(member, member);
        FixturePersonal personal(files);
        fx.own->fallback([&files, &personal](const LoopbackServer::Request& request) {
            // An empty optional means the personal document has no answer for this request, and
            // the files are asked instead.
            if (std::optional<LoopbackServer::Reply> kept = personal.answer(request))
                return *kept;
            return files.answer(request);
        });
        Window window;
        window.membership(QStringLiteral("lookdemo"), QStringLiteral("acct-look-0001"));
        window.navigate(Window::PortfolioPage);
        Portfolio* page = window.portfolioPage();
        QVERIFY(showActive(&window));
        auto* picker = page->findChild<QComboBox*>("paperAccountPicker");
        // findData gives -1 for a missing entry, and > 0 also rules out the first row, so the
        // portfolio must be listed after another entry.
        QTRY_VERIFY(picker->findData(QStringLiteral("pf-look-01")) > 0);
        picker->setCurrentIndex(picker->findData(QStringLiteral("pf-look-01")));
        QTRY_VERIFY(clientIdle(*window.client()));
        // Both starting figures are read once, after the client is idle. The deposit is therefore
        // the first step: it is checked against cashBefore before the purchase can move the cash.
        const double cashBefore = CloudLedger::balances(lookPortfolio(page)).cash.value(QStringLiteral("USD"));
        const qsizetype tradesBefore = lookTrades(page);
        QCOMPARE(tradesBefore, 2);

        struct Step {
            const char* form;
            std::function<void(QDialog*)> fill;
            std::function<bool()> readBack;
        };
        const QList<Step> steps{
            {"cash", [](QDialog*) { QTest::keyClicks(keyboard(), QStringLiteral("2500")); },
             [&] { return CloudLedger::balances(lookPortfolio(page)).cash.value(QStringLiteral("USD")) == cashBefore + 2500; }},
            {"trade",
             [](QDialog* dialog) {
                 // Typed keys go to the field that has the focus, here the quantity; the price is
                 // set directly through its object name. The step then expects 2 + 1 = 3 trades.
                 QTest::keyClicks(keyboard(), QStringLiteral("3"));
                 dialog->findChild<QDoubleSpinBox*>(QStringLiteral("paperForm_每单位成交价"))->setValue(190);
             },
             [&] { return lookTrades(page) == tradesBefore + 1; }},
            {"settings", [](QDialog*) { QTest::keyClicks(keyboard(), QStringLiteral("US tech watch")); },
             [&] { return lookPortfolio(page).value(QLatin1String("name")) == QJsonValue(QStringLiteral("US tech watch")); }},
        };
        const QString path = FixturePersonal::path;
        for (const Step& step : steps) {
            const QString form = QLatin1String(step.form);
            page->accountForm(form);
            // The settings form has a dialog name of its own. The QPointer turns null once the
            // dialog is destroyed, which is what the wait after Return looks for.
            const QPointer<QDialog> dialog = page->findChild<QDialog*>(
                form == QLatin1String("settings") ? QStringLiteral("paperSettingsDialog") : QStringLiteral("paperAccountForm"));
            QVERIFY2(dialog && keyboardIn(dialog), step.form);
            step.fill(dialog);
            // Counted after filling and just before Return, so that the differences below belong
            // to this one submission.
            const int saves = fx.own->count("POST", path);
            const int reads = fx.own->count("GET", path);
            QTest::keyClick(keyboard(), Qt::Key_Return);
            QTRY_VERIFY2(!dialog, step.form);
            QTRY_VERIFY(clientIdle(*window.client()));
            // Exactly one more POST: a form that sent its write twice would fail here, even if the
            // page ended up with the right figures.
            QCOMPARE(fx.own->count("POST", path), saves + 1);
            const QString said = page->findChild<QLabel*>(QStringLiteral("paperSyncStatus"))->text();
            QVERIFY2(said.startsWith(QStringLiteral("服务器已确认记录 · ")), qPrintable(form + QStringLiteral(": ") + said));
            // Read back: a read after the write brings the written state into the page.
            QTRY_VERIFY2(step.readBack(), step.form);
            // More than reads + 1 means at least two further GETs since Return: with 4 before, 5
            // would fail and 6 would pass.
            QVERIFY(fx.own->count("GET", path) > reads + 1);
        }
        // Once the three writes are confirmed, the page must hold no receipt still waiting for an
        // answer.
        QVERIFY(page->pendingReceipt().isEmpty());
    }
};

TOVRA_TEST(LookAccountTest)
#include "look_account_test.moc"
