#pragma once

#include "market/market_model.h"

#include <QColor>
#include <QDate>
#include <QJsonArray>
#include <QList>
#include <QMap>
#include <QString>

#include <utility>

// One line of the pulse chart: an index's period return in percent by session date, ascending,
// starting with (base date, 0).
struct Track {
    QString code;
    QString name;
    QString label;
    QColor colour;
    QList<std::pair<QDate, double>> points;
};

// Closes by session date of one index.
using DailyCloses = QMap<QDate, double>;

// The period the pulse card shows. A signed-in page uses the bounds its front page announced,
// where valid; otherwise the window ends today and starts nine months earlier.
struct PulseWindow {
    QDate start;
    QDate end;
};
PulseWindow pulseWindow(bool member, QDate announcedStart, QDate announcedEnd, QDate today);

// Closes of a history up to the end date. Closes not above 0 are ignored; a date with two
// different closes is dropped (a gap, never a zero), equal repeats stay once. Dates are those
// of the history's zone.
DailyCloses pulseCloses(const QList<Candle>& candles, QDate end, const QTimeZone& zone = QTimeZone::utc());

// The latest session within 14 days up to the start that every index trading both then and
// after the start has in common; invalid when there is none.
QDate pulseBase(const QList<DailyCloses>& indices, QDate start);

// The tracks of the five indices (in table order) and what the plot needs with them.
struct PulseView {
    QList<Track> tracks;
    QDate base;
    QDate latest;           // latest plotted date; invalid when nothing is plotted
    QList<QDate> dates;     // ascending union of the plotted dates
    int seriesCount = 0;    // tracks with at least two points
};
PulseView pulseView(const QList<DailyCloses>& indices, QDate start, const QString& language);

// The change of an index on its latest session, in percent, or NaN when it cannot be told:
// the front page's rows for that session decide first (percentage, then previous close), else
// two consecutive sessions of the series (a Monday after a Friday counts as consecutive).
double pulseDailyChange(const QString& code, const DailyCloses& closes, const QJsonArray& rows, QDate end);
