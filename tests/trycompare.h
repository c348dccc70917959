// Waits for a value the event loop brings: runs the loop until actual == expected, or the
// condition holds, or the time is up (5 s, or the milliseconds given), then checks as
// QCOMPARE or QVERIFY does. The same as Qt's QTRY_COMPARE and QTRY_VERIFY, whose expansion
// narrows a std::chrono count to int from Qt 6.8 on, which -Wconversion refuses in this
// project's code.
#pragma once

#include <QTest>

#define TRY_COMPARE(actual, expected)                                                                                  \
    do {                                                                                                               \
        static_cast<void>(QTest::qWaitFor([&] { return (actual) == (expected); }));                                    \
        QCOMPARE(actual, expected);                                                                                    \
    } while (false)

#define TRY_COMPARE_WITH_TIMEOUT(actual, expected, milliseconds)                                                       \
    do {                                                                                                               \
        static_cast<void>(QTest::qWaitFor([&] { return (actual) == (expected); }, milliseconds));                      \
        QCOMPARE(actual, expected);                                                                                    \
    } while (false)

#define TRY_VERIFY_WITH_TIMEOUT(condition, milliseconds)                                                               \
    do {                                                                                                               \
        static_cast<void>(QTest::qWaitFor([&] { return static_cast<bool>(condition); }, milliseconds));                \
        QVERIFY(condition);                                                                                            \
    } while (false)
