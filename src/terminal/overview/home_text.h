#pragma once

#include <QDate>
#include <QJsonValue>
#include <QString>

// Number and date texts of the home page, free of widgets.

// A signed percentage with two decimals ("+1.25%", "-0.40%", "+0.00%"); "—" when not finite.
QString signedPercent(double value);
// "yyyy-MM-dd", or "—" for an invalid date.
QString isoDay(QDate day);
// A JSON number, or a text that reads as one; NaN for anything else and for non-finite values.
double jsonNumber(const QJsonValue& value);
// A "yyyyMMdd" day from a text that may carry dashes ("2026-11-18") and a time after the day.
QDate compactDay(const QString& text);

// The pulse plot's grid: the step between grid values for a span of returns, and the label of
// one grid value ("+0.5%", "0%", "-4%").
double pulseGridStep(double span);
QString pulseGridLabel(double value);

// The time of a focus quote: a date-time ("…T19:59:00Z") in the market's zone as "MM/dd HH:mm";
// anything else (a plain date, an empty or unreadable text) unchanged.
QString focusQuoteTime(const QString& asOf, const QString& market);

// The globe's caption for a region: "31.2°N  /  121.5°E".
QString globeCaption(double latitude, double longitude);

// The long form of a day in the page language, as the page header shows it.
QString editionDay(QDate day, const QString& language);
