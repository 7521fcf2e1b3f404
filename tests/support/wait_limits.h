#pragma once

#include <QTest>

// Qt's QTRY macros give up after 5 s unless told otherwise: a limit that a starved machine can
// reach while the code under test is still on its way, so a verdict would depend on the
// machine's speed. A wait ends as soon as its condition holds; its limit is only a safety net,
// and here a generous one. (A test class as a whole still has CTest's limit.)
inline constexpr int tovraWaitLimitMs = 30000;

#undef QTRY_VERIFY
#define QTRY_VERIFY(expr) QTRY_VERIFY_WITH_TIMEOUT(expr, tovraWaitLimitMs)
#undef QTRY_VERIFY2
#define QTRY_VERIFY2(expr, messageExpression) QTRY_VERIFY2_WITH_TIMEOUT(expr, messageExpression, tovraWaitLimitMs)
#undef QTRY_COMPARE
#define QTRY_COMPARE(expr, expected) QTRY_COMPARE_WITH_TIMEOUT(expr, expected, tovraWaitLimitMs)
