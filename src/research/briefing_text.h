#pragma once

#include <QColor>
#include <QJsonObject>
#include <QJsonValue>
#include <QString>

// Texts and colours of the market briefing, read from one briefing document. Every literal is
// Simplified Chinese; a value of the wrong type prints as a dash or an empty text, never fails.
namespace briefing {

// Colour of a change: rise green, fall red, zero or not a number grey, per palette.
QColor sign(double value, bool dark);

// Fixed-point with US grouping ("1,234.50"); "—" for a non-number or a non-finite value.
// Trimming drops trailing zeros and then a trailing point, only when the text has a point.
QString number(const QJsonValue& value, int decimals, bool trim);

// A percentage already in percent: "+1.50%", "-0.25%", "0.00%"; "—" for a non-number.
QString pct(const QJsonValue& value);

// A count in 亿 (1e8) or 万 (1e4) units, or as it is below 10,000; "—" for a non-number.
QString compact(const QJsonValue& value);

// An ISO date-time as "MM月dd日 HH:mm HKT" in Hong Kong time; anything else (a bare date,
// no date at all) unchanged.
QString stamp(const QString& text);

// A string as it is, or an object's "cn", else "tw", else "en" string; else empty.
QString localized(const QJsonValue& value);

// Whether a section counts as published ("available" or "partial").
bool published(const QJsonObject& section);

// The note in place of a section that is not shown.
QString missing(const QJsonObject& section);

// "source  ·  stamp(asOf)", each part only when not empty.
QString sourceLine(const QJsonObject& section);

// A JSON number as a double, or `fallback` for anything else.
double numberOr(const QJsonValue& value, double fallback = 0.0);

}  // namespace briefing
