#pragma once

#include "support/service_fixture.h"

#include <QCoreApplication>
#include <QElapsedTimer>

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
