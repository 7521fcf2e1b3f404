#pragma once

#include "support/service_fixture.h"

#include <QCoreApplication>
#include <QElapsedTimer>
#include <QTimer>

#include <functional>

// The two loopback services and a client pointed at them, for benchmarks that read through the
// client. Kept to the end of the process: the servers must outlive every reply in flight.
inline ServiceFixture& services()
{
    static ServiceFixture* fixture = [] {
        auto* made = new ServiceFixture;
        made->start();
        return made;
    }();
    return *fixture;
}

// Runs the event loop until `done` holds (at most 30 s).
inline void spinUntil(const std::function<bool()>& done)
{
    QElapsedTimer clock;
    clock.start();
    while (!done() && clock.elapsed() < 30000)
        QCoreApplication::processEvents(QEventLoop::WaitForMoreEvents, 5);
}

// Runs the event loop until `done` holds (at most 30 s), sleeping between events rather than
// polling, so that the waiting itself costs next to nothing and an instruction count of the
// timed part holds only the work the events cause.
inline void waitUntil(const std::function<bool()>& done)
{
    QTimer deadline;
    deadline.setSingleShot(true);
    deadline.start(30000);
    while (!done() && deadline.isActive())
        QCoreApplication::processEvents(QEventLoop::WaitForMoreEvents);
}

