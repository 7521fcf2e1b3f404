/*
 * Follows one quote page through tab changes, security changes and an account change, and checks
 * after each step whether the fundamentals panel exists, what it is headed and how many detail
 * requests reached the own service. The scripted reply is the same for every security, so the
 * query of the latest request tells which one was asked for.
 */
#include "quote_fixtures.h"

#include "quote/quote_page.h"

#include "research/security_facts.h"
#include "support/service_fixture.h"
#include "support/test_registry.h"

#include <QJsonDocument>
#include <QLabel>
#include <QTest>

namespace {

const QString detailPath = QStringLiteral("/api/terminal/stock-detail");
const Instrument microsoft{QStringLiteral("MSFT"), QStringLiteral("Microsoft"), QStringLiteral("stock"),
                           QStringLiteral("USD"), QStringLiteral("US")};

// Gives an empty text when the panel has no content, so a missing panel fails a comparison instead
// of crashing the test.
QString eyebrow(SecurityFacts* facts)
{
    return facts->widget() ? facts->widget()->findChild<QLabel*>(QStringLiteral("eyebrow"))->text() : QString();
}

}  // namespace

// The quote page's fundamentals tab: read when it is shown and for each security chosen while
// it shows, emptied by an account change.
class QuoteFactsTest : public QObject {
    Q_OBJECT

    ServiceFixture fx;

private slots:
    void init() { QVERIFY(fx.start()); }

    void tabChoiceAndAccountDriveTheFacts()
    {
        fx.own->on("GET", detailPath, Reply::json(200, R"({"data":{"f10":{"symbol":"AAPL"}}})"));
        QString account = QStringLiteral("acct-1");
        QuotePage::Hooks hooks;
        hooks.accountId = [&account] { return account; };
        QuotePage page(fx.api.get(), hooks);
        page.showInstrument(apple);
        SecurityFacts* facts = page.securityFacts();
        QVERIFY(!facts->widget());

        page.showTab(QuotePage::FundamentalsTab);
        // Checked before any reply is awaited: the heading comes from the chosen instrument, not
        // from the service.
        QCOMPARE(eyebrow(facts), QStringLiteral("Apple   /   AAPL"));
        QVERIFY(fx.own->waitForRequests(1));
        QCOMPARE(fx.own->requests().constLast().query.queryItemValue(QStringLiteral("symbol")), QStringLiteral("AAPL"));

        page.showInstrument(microsoft);
        QCOMPARE(eyebrow(facts), QStringLiteral("Microsoft   /   MSFT"));
        QVERIFY(fx.own->waitForRequests(2));
        QCOMPARE(fx.own->requests().constLast().query.queryItemValue(QStringLiteral("symbol")), QStringLiteral("MSFT"));

        page.forgetAccount();
        QVERIFY(!facts->widget());

        // Away from the tab a new security only empties the panel.
        page.showTab(QuotePage::ChartTab);
        page.showInstrument(apple);
        QVERIFY(!facts->widget());
        account.clear();
        page.showTab(QuotePage::FundamentalsTab);
        QTest::qWait(50);
        // Still the two requests from before. Neither the security chosen on the chart tab nor the
        // fundamentals tab opened without an account adds one; the short wait would let a stray
        // request arrive.
        QCOMPARE(fx.own->count("GET", detailPath), 2);
    }
};

TOVRA_TEST(QuoteFactsTest)
#include "quote_facts_test.moc"
