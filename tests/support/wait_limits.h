#pragma once

#include <QCoreApplication>
#include <QDeadlineTimer>
#include <QHash>
#include <QString>
#include <QTest>

// Every wait on a condition in the tests ends as soon as the condition holds and otherwise once,
// at one limit, saying which condition it waited for. Qt's own QTRY macros give up after 5 s
// unless told otherwise, a limit a starved machine reaches while the code under test is still
// on its way, and when one gives up it waits twice as long again only to tell how long would
// have sufficed; so a failing wait there costs three limits. The limit here is a safety net and
// no verdict: generous, and the same for every wait. (A test class as a whole has CTest's
// limit of 300 s.)
inline constexpr int tovraWaitLimitMs = 30000;

namespace tovra::testing {

// The time one wait on a condition has left. more() handles events for a moment and says
// whether to look at the condition again: not once the net has passed, nor once the running
// test function has failed already, as there is nothing left to wait for then.
class Wait {
public:
    bool more()
    {
        if (QTest::runningTest() && QTest::currentTestFailed())
            return false;
        const qint64 left = deadline.remainingTime();
        if (left <= 0)
            return false;
        QCoreApplication::processEvents(QEventLoop::AllEvents, static_cast<int>(left));
        QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
        if (const qint64 rest = deadline.remainingTime(); rest > 0)
            QTest::qSleep(static_cast<int>(qMin<qint64>(10, rest)));
        return true;
    }
    // Tells that the condition still did not hold, unless the test failed on its own already.
    static void ranOut(const char* text, const char* file, int line)
    {
        if (!(QTest::runningTest() && QTest::currentTestFailed()))
            qWarning("%s:%d: waited %d ms in vain for %s", file, line, tovraWaitLimitMs, text);
    }

private:
    QDeadlineTimer deadline{tovraWaitLimitMs, Qt::PreciseTimer};
};

// Handles events until `condition` holds, for at most the net; on running out it tells the
// condition's text and place.
template<typename Condition>
bool waitUntil(Condition&& condition, const char* text, const char* file, int line)
{
    Wait wait;
    bool held = false;
    while (!(held = static_cast<bool>(condition())) && wait.more()) {
    }
    if (!held)
        Wait::ranOut(text, file, line);
    return held;
}

// The shared steps of the running class that ran out of time, with what they waited for.
inline QHash<QString, QString>& brokenSteps()
{
    static QHash<QString, QString> broken;
    return broken;
}

// A step many rows of a class take the same way (signing the member in, a page's first load):
// once its wait ran out, every later row asking for it is told so at once and fails, rather
// than each waiting out the net again, so a broken common piece fails its class in about one
// net.
template<typename Condition>
bool sharedStep(const char* step, Condition&& condition, const char* text, const char* file, int line)
{
    const QString name = QString::fromUtf8(step);
    if (const auto earlier = brokenSteps().constFind(name); earlier != brokenSteps().cend()) {
        qWarning("%s:%d: %s broke earlier in this class (%s); not waiting again", file, line, step, qPrintable(*earlier));
        return false;
    }
    if (waitUntil(std::forward<Condition>(condition), text, file, line))
        return true;
    brokenSteps().insert(name, QStringLiteral("%1:%2: waited %3 ms in vain for %4")
                                   .arg(QString::fromUtf8(file)).arg(line).arg(tovraWaitLimitMs).arg(QString::fromUtf8(text)));
    return false;
}

}  // namespace tovra::testing

// True once the callable given holds, false when it still does not at the net (told on the log).
#define TOVRA_WAIT_FOR(...) ::tovra::testing::waitUntil(__VA_ARGS__, #__VA_ARGS__, __FILE__, __LINE__)
// As TOVRA_WAIT_FOR, for the step named `step` that the rows of a class share.
#define TOVRA_SHARED_STEP(step, ...) ::tovra::testing::sharedStep(step, __VA_ARGS__, #__VA_ARGS__, __FILE__, __LINE__)

// The condition is checked once more after the wait, so a failure names the expression (and a
// comparison its two values) as QVERIFY and QCOMPARE do.
#define TOVRA_TRY_THEN(condition, check)                                             \
    do {                                                                                     \
        ::tovra::testing::Wait tovraWait;                                                    \
        bool tovraHeld = false;                                                              \
        while (!(tovraHeld = static_cast<bool>(condition)) && tovraWait.more()) {            \
        }                                                                                    \
        if (!tovraHeld)                                                                      \
            ::tovra::testing::Wait::ranOut(#condition, __FILE__, __LINE__);                  \
        check;                                                                               \
    } while (false)

#undef QTRY_VERIFY
#define QTRY_VERIFY(expr) TOVRA_TRY_THEN(expr, QVERIFY(expr))
#undef QTRY_VERIFY2
#define QTRY_VERIFY2(expr, messageExpression) TOVRA_TRY_THEN(expr, QVERIFY2(expr, messageExpression))
#undef QTRY_COMPARE
#define QTRY_COMPARE(expr, expected) TOVRA_TRY_THEN((expr) == (expected), QCOMPARE(expr, expected))

// Every wait takes the one net: a limit of its own would only be a second guess at the machine.
#undef QTRY_VERIFY_WITH_TIMEOUT
#define QTRY_VERIFY_WITH_TIMEOUT(expr, timeout) static_assert(false, "use QTRY_VERIFY, whose limit is the net")
#undef QTRY_VERIFY2_WITH_TIMEOUT
#define QTRY_VERIFY2_WITH_TIMEOUT(expr, messageExpression, timeout) \
    static_assert(false, "use QTRY_VERIFY2, whose limit is the net")
#undef QTRY_COMPARE_WITH_TIMEOUT
#define QTRY_COMPARE_WITH_TIMEOUT(expr, expected, timeout) static_assert(false, "use QTRY_COMPARE, whose limit is the net")
