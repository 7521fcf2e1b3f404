#pragma once

#include <QDate>
#include <QJsonValue>

// Two readers of a record's day, as strict as their users need.

// For filing listed records under a day: the value's text form (numbers give their digits) read
// as an ISO date, whose reader also takes other separators and a trailing time, else as the
// services' compact "yyyyMMdd". Anything else has no day.
QDate lenientDay(const QJsonValue& value);

// For a day written out into a file that other programs read: only a JSON string holding
// exactly "yyyy-MM-dd" or the services' "yyyyMMdd" of a real date, with nothing around it.
QDate strictDay(const QJsonValue& value);
