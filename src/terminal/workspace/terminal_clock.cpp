/*
 * Keeps an optional replacement clock in one function-local static, created on first use, which
 * terminalNow consults on each call.
 */
#include "terminal/workspace/terminal_clock.h"

namespace {

std::function<QDateTime()>& clockOverride()
{
    static std::function<QDateTime()> now;
    return now;
}

}  // namespace

QDateTime terminalNow()
{
    return clockOverride() ? clockOverride()() : QDateTime::currentDateTimeUtc();
}

void setTerminalClock(std::function<QDateTime()> now)
{
    clockOverride() = std::move(now);
}
