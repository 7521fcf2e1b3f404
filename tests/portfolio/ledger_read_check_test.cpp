/*
 * Checks the two steps between a ledger reply and the user: ledgerReadFault sorts a TovraResult
 * into a fault, and ledgerReadProblem words that fault in a given language. The first is driven by
 * a table of replies compared with the expected account "acc-1". The second is run over the four
 * faults in three languages, looking for the phrase that names the remedy. The tests keep no
 * shared state.
 */
#include "support/test_registry.h"

#include "portfolio/ledger_read_check.h"
#include "service/tovra_api.h"

#include <QJsonArray>
#include <QTest>

// The pre-read of a ledger write: which replies are refused, and a status line for each that
// names the fault and the way out in every interface language.
class LedgerReadCheckTest : public QObject {
    Q_OBJECT

private slots:
    void faultOfEachReply_data()
    {
        QTest::addColumn<int>("status");
        QTest::addColumn<QString>("message");
        QTest::addColumn<QString>("owner");
        QTest::addColumn<bool>("portfolios");
        QTest::addColumn<int>("fault");
        // The enum travels as int, so the column has a built-in type and a failed comparison
        // prints both numbers.
        const auto f = [](LedgerReadFault fault) { return int(fault); };
        QTest::newRow("sound") << 200 << "" << "acc-1" << true << f(LedgerReadFault::None);
        QTest::newRow("network") << 0 << "Connection refused" << "acc-1" << true << f(LedgerReadFault::Unreachable);
        // The bodies of the failed replies are otherwise sound, so the status or the message alone
        // has to decide the fault.
        QTest::newRow("server error") << 500 << "Internal error" << "acc-1" << true << f(LedgerReadFault::Unreachable);
        // A success status is not enough: a message beside it still counts as a failed read.
        QTest::newRow("2xx with an error text") << 200 << "Bad JSON" << "acc-1" << true << f(LedgerReadFault::Unreachable);
        QTest::newRow("expired") << 401 << "Unauthorized" << "acc-1" << true << f(LedgerReadFault::SignedOut);
        // Has no message, so the status by itself must lead to signing in again.
        QTest::newRow("forbidden") << 403 << "" << "acc-1" << true << f(LedgerReadFault::SignedOut);
        QTest::newRow("another account") << 200 << "" << "acc-2" << true << f(LedgerReadFault::OtherAccount);
        QTest::newRow("no owner") << 200 << "" << "" << true << f(LedgerReadFault::Incomplete);
        QTest::newRow("no portfolios") << 200 << "" << "acc-1" << false << f(LedgerReadFault::Incomplete);
    }
    void faultOfEachReply()
    {
        QFETCH(int, status);
        QFETCH(QString, message);
        QFETCH(QString, owner);
        QFETCH(bool, portfolios);
        QFETCH(int, fault);
        TovraResult read;
        read.status = status;
        read.message = message;
        // With portfolios false the state is still there but empty, so it is the missing list
        // inside it that is tested.
        read.body = {{"ok", true}, {"scope", "account"}, {"revision", 4},
                     {"state", portfolios ? QJsonObject{{"portfolios", QJsonArray()}} : QJsonObject()}};
        // An empty owner leaves the key out altogether instead of storing an empty string.
        if (!owner.isEmpty())
            read.body.insert("accountId", owner);
        QCOMPARE(int(ledgerReadFault(read, "acc-1")), fault);
    }

    void everyFaultSaysWhatToDoInEveryLanguage()
    {
        const struct {
            const char* language;
            const char* refresh;
            const char* signIn;
        } languages[] = {{"cn", "刷新账户", "重新登录"}, {"tw", "重新整理帳戶", "重新登入"}, {"en", "Refresh account", "Sign in again"}};
        // signIn picks the remedy the text must name: signing in again when the session or the
        // account is wrong, refreshing the account otherwise.
        const struct {
            LedgerReadFault fault;
            bool signIn;
        } faults[] = {{LedgerReadFault::Unreachable, false},
                      {LedgerReadFault::SignedOut, true},
                      {LedgerReadFault::OtherAccount, true},
                      {LedgerReadFault::Incomplete, false}};
        QSet<QString> seen;
        for (const auto& language : languages) {
            for (const auto& [fault, signIn] : faults) {
                const QString text = ledgerReadProblem(fault, QString(), QLatin1String(language.language));
                // No detail is passed here, so blanks left around its empty place at either end
                // would show up.
                QVERIFY2(!text.isEmpty() && text == text.trimmed(), qPrintable(text));
                QVERIFY2(text.contains(QString::fromUtf8(signIn ? language.signIn : language.refresh)), qPrintable(text));
                seen.insert(text);
            }
        }
        // 3 languages times 4 faults must give 12 different texts; one text used for two faults,
        // or left untranslated, makes the set smaller.
        QCOMPARE(seen.size(), int(std::size(languages) * std::size(faults)));
        // Without a fault there is no text, even when a detail is passed.
        QCOMPARE(ledgerReadProblem(LedgerReadFault::None, "x", "en"), QString());
        // The service's words, when it gave any, say what failed on the way.
        const QString failed = ledgerReadProblem(LedgerReadFault::Unreachable, " Connection refused ", "en");
        // The blanks around the passed detail are trimmed before it goes into the brackets.
        QCOMPARE(failed, QStringLiteral("Could not read the account ledger (Connection refused); nothing was written. "
                                        "Use “Refresh account” and try again."));
    }
};

TOVRA_TEST(LedgerReadCheckTest)
#include "ledger_read_check_test.moc"
