#pragma once

#include <QByteArray>
#include <QDateTime>
#include <QJsonArray>
#include <QString>

// The iCalendar document (RFC 5545) of IPO calendar events: one all-day, non-blocking event
// per event with a day the calendar page files it under, event-type labels in `language`
// ("cn", "tw" or "en"), stamped with `now` in UTC. UTF-8, CR LF line ends, lines folded at 74
// octets. `leftOut`, when given, receives the number of events without such a day.
QByteArray terminalIpoCalendarIcs(const QJsonArray& events, const QString& language, const QDateTime& now,
                                  int* leftOut = nullptr);
