#pragma once

#include "support/wait_limits.h"

#include <QObject>

#include <functional>

namespace tovra::testing {

using TestFactory = std::function<QObject*()>;

// Adds a QtTest class to the area's executable; used through TOVRA_TEST.
int registerTest(const char* name, TestFactory factory);

}  // namespace tovra::testing

// Registers a QtTest class. Write it at the start of a line: the build finds each class
// by that line and runs it as its own CTest test.
#define TOVRA_TEST(Class)                                                                 \
    namespace {                                                                           \
    [[maybe_unused]] const int tovraRegistered##Class =                                   \
        ::tovra::testing::registerTest(#Class, [] { return static_cast<QObject*>(new Class); }); \
    }
