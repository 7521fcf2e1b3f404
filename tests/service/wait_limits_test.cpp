#include "support/test_registry.h"

#include <QElapsedTimer>
#include <QRegularExpression>
#include <QTest>

// The tests' waits on a condition: one that never holds ends once, at the net, naming its
// condition; a shared step that broke fails the rows after it at once, naming why. Each costs
// one net of waiting.
class WaitLimitsTest : public QObject {
    Q_OBJECT

private slots:
    void failingWaitEndsOnceAtTheNet()
    {
        int looks = 0;
        QElapsedTimer clock;
        clock.start();
        QTest::ignoreMessage(QtWarningMsg, QRegularExpression(QStringLiteral(
            "wait_limits_test\\.cpp:\\d+: waited 30000 ms in vain for \\(\\+\\+looks < 0\\) == \\(true\\)$")));
        QEXPECT_FAIL("", "the condition never holds", Continue);
        QTRY_COMPARE(++looks < 0, true);
        const qint64 waited = clock.elapsed();
        QVERIFY2(waited >= tovraWaitLimitMs, qPrintable(QString::number(waited)));
        // Qt's own macros wait twice the limit again after giving up.
        QVERIFY2(waited < 2 * tovraWaitLimitMs, qPrintable(QString::number(waited)));
        QVERIFY(looks > 1);
    }

    void brokenSharedStepFailsLaterRowsAtOnce()
    {
        bool ready = false;
        int looks = 0;
        QTest::ignoreMessage(QtWarningMsg, QRegularExpression(QStringLiteral("waited 30000 ms in vain for \\[&\\] \\{")));
        QVERIFY(!TOVRA_SHARED_STEP("the sign-in", [&] { ++looks; return ready; }));
        QVERIFY(looks > 1);
        // Even once it would hold, the class's later rows are told it broke, without a look.
        ready = true;
        looks = 0;
        QTest::ignoreMessage(QtWarningMsg, QRegularExpression(QStringLiteral(
            "the sign-in broke earlier in this class \\(.*wait_limits_test\\.cpp:\\d+: waited 30000 ms in vain for "
            "\\[&\\] \\{ \\+\\+looks; return ready; \\}\\); not waiting again")));
        QVERIFY(!TOVRA_SHARED_STEP("the sign-in", [&] { ++looks; return ready; }));
        QCOMPARE(looks, 0);
        // Another step waits as ever.
        QVERIFY(TOVRA_SHARED_STEP("the first read", [&] { ++looks; return ready; }));
        QCOMPARE(looks, 1);
    }
};

TOVRA_TEST(WaitLimitsTest)
#include "wait_limits_test.moc"
