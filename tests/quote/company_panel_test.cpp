/*
 * Runs CompanyPanel against a local server with scripted replies and checks what it asks for and
 * what it shows. Each test starts with a visible panel, a signed-in member and AAPL selected. The
 * hooks read the `member` field when called, so a test signs out by clearing that string. Replies
 * arrive while the event loop runs inside the QTRY macros and qWait, so a test scripts them before
 * it triggers a read and looks at the recorded requests afterwards.
 */
#include "quote_fixtures.h"

#include "quote/company_panel.h"

#include "support/service_fixture.h"
#include "support/test_registry.h"
#include "terminal/data/terminal_core.h"

#include <QComboBox>
#include <QJsonDocument>
#include <QLabel>
#include <QPushButton>
#include <QTest>
#include <QTreeWidget>

namespace {

QByteArray catalogue()
{
    return QJsonDocument(QJsonObject{{QStringLiteral("data"),
                                      QJsonObject{{QStringLiteral("company"), QJsonObject{{QStringLiteral("ticker"), QStringLiteral("AAPL")}}},
                                                  {QStringLiteral("latest"), QJsonObject{{QStringLiteral("run_id"), QStringLiteral("r1")}}},
                                                  {QStringLiteral("periods"),
                                                   QJsonArray{QJsonObject{{QStringLiteral("year_key"), QStringLiteral("FY2025")},
                                                                          {QStringLiteral("filing_period_key"), QStringLiteral("Q4")}}}}}}})
        .toJson(QJsonDocument::Compact);
}

// Builds one page of `count` rows valued 0 to count - 1, tied to the run r1 that the catalogue
// names, with `next` as the cursor of the page after it.
QByteArray facts(int count, const QString& next)
{
    QJsonArray rows;
    for (int i = 0; i < count; ++i)
        rows.append(QJsonObject{{QStringLiteral("value"), i}});
    return QJsonDocument(QJsonObject{{QStringLiteral("data"), QJsonObject{{QStringLiteral("run_id"), QStringLiteral("r1")},
                                                                          {QStringLiteral("facts"), rows},
                                                                          {QStringLiteral("next_cursor"), next}}}})
        .toJson(QJsonDocument::Compact);
}

}  // namespace

class CompanyPanelTest : public QObject {
    Q_OBJECT

    ServiceFixture fx;
    // Empty means a guest: the accountId hook then returns an empty string as well, so name and
    // account change together.
    QString member;
    std::unique_ptr<CompanyPanel> panel;

private slots:
    void init()
    {
        QVERIFY(fx.start());
        member = QStringLiteral("Ann");
        CompanyPanel::Hooks hooks;
        hooks.accountId = [this] { return member.isEmpty() ? QString() : QStringLiteral("acct-1"); };
        hooks.memberName = [this] { return member; };
        // Looks at `panel` when called, not when the hook is made; the pointer is set only after
        // the constructor has returned.
        hooks.onScreen = [this] { return panel->isVisible(); };
        hooks.signIn = [] {};
        panel = std::make_unique<CompanyPanel>(fx.api.get(), hooks);
        panel->show();
        panel->setInstrument(apple);
    }

    // The panel was built on a raw pointer to the fixture's api, so it goes before the next init
    // starts the fixture again.
    void cleanup() { panel.reset(); }

    void guestsAndOtherAssetsAskNothing()
    {
        member.clear();
        panel->loadCompany(false);
        QCOMPARE(panel->companyStatus->text(), QStringLiteral("登录 Tovra 后可读取公司资料、财报及公告。"));
        member = QStringLiteral("Ann");
        panel->setInstrument({QStringLiteral("SPY"), QStringLiteral("SPY"), QStringLiteral("fund"), QStringLiteral("USD"), QStringLiteral("US")});
        panel->loadCompany(false);
        QCOMPARE(panel->companyStatus->text(), QStringLiteral("公司资料适用于股票。"));
        // Gives a request sent by mistake time to reach the server; without the wait a count of
        // zero would prove little.
        QTest::qWait(30);
        QCOMPARE(fx.own->requests().size(), 0);
    }

    void disclosuresReadTheCatalogueFirstAndPageOnce()
    {
        fx.own->on("GET", QStringLiteral("/api/terminal/equity/catalog"), Reply::json(200, catalogue()));
        // Both pages name the cursor c2. The first moves the cursor from nothing to c2, the second
        // leaves it there, which must end the paging instead of offering the same page again.
        fx.own->queue("GET", QStringLiteral("/api/terminal/equity/module"), Reply::json(200, facts(50, QStringLiteral("c2"))));
        fx.own->queue("GET", QStringLiteral("/api/terminal/equity/module"), Reply::json(200, facts(50, QStringLiteral("c2"))));
        panel->datasetBox->setCurrentIndex(1);  // facts
        QTRY_VERIFY(panel->nextPageButton->isVisible());
        QCOMPARE(fx.own->requests().at(0).path, QStringLiteral("/api/terminal/equity/catalog"));
        const auto& first = fx.own->requests().at(1);
        QCOMPARE(first.query.queryItemValue(QStringLiteral("run_id")), QStringLiteral("r1"));
        QCOMPARE(first.query.queryItemValue(QStringLiteral("period_key")), QStringLiteral("Q4"));
        panel->nextPageButton->click();
        // The second page is added below the first, 50 + 50 rows, and does not take its place.
        QTRY_COMPARE(panel->companyTree->topLevelItemCount(), 100);
        QCOMPARE(fx.own->requests().constLast().query.queryItemValue(QStringLiteral("cursor")), QStringLiteral("c2"));
        QVERIFY(!panel->nextPageButton->isVisible());  // the cursor did not move
        QCOMPARE(panel->companyStatus->text(), QStringLiteral("TOVRA   ·   AAPL   ·   100 条"));
        QCOMPARE(panel->companyTree->topLevelItem(99)->text(0), QStringLiteral("记录 100"));
    }

    // Another security or another account while a read is out: nothing of the old reply shows.
    void lateRepliesOfAnEarlierInstrumentOrAccountShowNothing()
    {
        Reply held = Reply::json(200, R"({"data":{"name":"Old Inc"}})");
        held.hold = true;
        fx.own->on("GET", QStringLiteral("/api/terminal/stock-detail"), held);
        panel->loadCompany(false);
        QTRY_COMPARE(fx.own->heldCount(), 1);
        // The reply is still held here, so on release it meets a panel that has already moved on
        // to MSFT.
        panel->setInstrument({QStringLiteral("MSFT"), QStringLiteral("Microsoft"), QStringLiteral("stock"), QStringLiteral("USD"), QStringLiteral("US")});
        fx.own->releaseAll();
        QTest::qWait(50);
        QCOMPARE(panel->companyTree->topLevelItemCount(), 0);

        // The same course with the instrument unchanged: now only forgetAccount lies between the
        // request and its reply.
        panel->loadCompany(false);
        QTRY_COMPARE(fx.own->heldCount(), 1);
        panel->forgetAccount();
        fx.own->releaseAll();
        QTest::qWait(50);
        QCOMPARE(panel->companyTree->topLevelItemCount(), 0);
    }

    // The reader is removed from the panel at once but deleted only later: the call may come
    // from one of its own handlers.
    void coreReaderIsBuiltOnceAndRemovedSafely()
    {
        fx.own->on("GET", QStringLiteral("/api/terminal/equity/catalog"), Reply::json(200, catalogue()));
        panel->setCurrentIndex(1);
        // A QPointer turns null when its object is destroyed, which lets the test tell removed
        // from deleted.
        QPointer<TerminalCore> reader = panel->coreReader();
        QVERIFY(reader);
        panel->ensureCore();
        QCOMPARE(panel->coreReader(), reader.data());
        panel->resetCore();
        QVERIFY(!panel->coreReader());
        QVERIFY(reader);
        QVERIFY(reader->isHidden());
        // Runs the pending deferred deletion now. No event loop turns between resetCore and this
        // call, so the reader was still alive in the checks above.
        QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
        QVERIFY(!reader);
    }
};

TOVRA_TEST(CompanyPanelTest)
#include "company_panel_test.moc"
