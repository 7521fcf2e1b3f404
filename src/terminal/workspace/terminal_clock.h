#pragma once

#include <QDateTime>

#include <functional>

// The terminal pages' one clock. The published-desk cache ages by it, and the contract months,
// the year list and the dates of catalog and market reads come from it. Tests set it; the
// program keeps the system clock.
QDateTime terminalNow();
// Replaces the clock; an empty function restores the system clock.
void setTerminalClock(std::function<QDateTime()> now);
