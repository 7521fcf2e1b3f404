#pragma once

#include <QDate>
#include <QJsonValue>

// The day a listed record is filed under (the IPO calendar's grid and its calendar export): the
// value's text form (numbers give their digits) read as an ISO date, whose reader also takes
// other separators and a trailing time, else as the services' compact "yyyyMMdd". Anything
// else has no day.
QDate lenientDay(const QJsonValue& value);
