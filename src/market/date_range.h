#pragma once

#include <QDate>
#include <QJsonArray>
#include <QString>

// A start and an end date checked before anything is asked for them: a range whose start comes
// after its end asks the service for days the user never meant, and what comes back would pass
// for the answer. Pure.

// Whether both days are given and the start comes after the end.
bool reversedDateRange(const QDate& start, const QDate& end);

// What a page says beside the dates of a reversed range, in Simplified Chinese; the dictionary
// holds its other forms.
QString reversedDateRangeText();

// The name of the first date parameter named "start…" whose partner (the same name with "end"
// in place of "start", also a date) holds an earlier day, among the data workbench's parameter
// entries ({"name", "type", "value"}, dates as yyyy-MM-dd); empty when every pair is in order.
// A value that is empty or not a date is left to the format check.
QString reversedParameterRange(const QJsonArray& parameters);
