/*
 * Turns price histories into the percentage lines and daily changes of the pulse card.
 * pulseWindow() gives the period, pulseCloses() cuts each history down to one close a day, and
 * pulseView() rebases those closes on the day that pulseBase() finds. pulseDailyChange() works
 * apart from the base, on the closes and the quote rows. The functions share no mutable state.
 */
#include "terminal/overview/pulse_series.h"

#include "market/language_text.h"
#include "service/json_text.h"
#include "terminal/overview/home_tables.h"
#include "terminal/overview/home_text.h"

#include <QJsonObject>
#include <QSet>

#include <cmath>

// Each bound falls back on its own, and a missing start counts from the end chosen just before.
// addMonths() clips to the month's length: an end of 30 November 2023 gives a start of 28 February
// 2023.
PulseWindow pulseWindow(bool member, QDate announcedStart, QDate announcedEnd, QDate today)
{
    PulseWindow window;
    window.end = member && announcedEnd.isValid() ? announcedEnd : today;
    window.start = member && announcedStart.isValid() ? announcedStart : window.end.addMonths(-9);
    return window;
}

DailyCloses pulseCloses(const QList<Candle>& candles, QDate end, const QTimeZone& zone)
{
    DailyCloses closes;
    QSet<QDate> conflicting;
    for (const Candle& candle : candles) {
        const QDate day = candle.time.toTimeZone(zone).date();
        // Written as a negation so that a NaN close is dropped too.
        if (day > end || !(candle.close > 0))
            continue;
        const auto held = closes.constFind(day);
        if (held != closes.constEnd() && *held != candle.close)
            conflicting.insert(day);
        closes.insert(day, candle.close);
    }
    // Removed only after the loop. With closes 10, 11, 10 for one day, removing it at the first
    // conflict would let the third candle bring it back.
    for (const QDate& day : std::as_const(conflicting))
        closes.remove(day);
    return closes;
}

QDate pulseBase(const QList<DailyCloses>& indices, QDate start)
{
    const QDate earliest = start.addDays(-14);
    QSet<QDate> common;
    bool any = false;
    for (const DailyCloses& closes : indices) {
        QSet<QDate> candidates;
        // Both ends count, so up to 15 calendar days are candidates.
        for (auto it = closes.lowerBound(earliest); it != closes.constEnd() && it.key() <= start; ++it)
            candidates.insert(it.key());
        // An index that has no close near the start, or none after it, is left out instead of
        // spoiling the common day for the others.
        const bool takesPart = !candidates.isEmpty() && !closes.isEmpty() && closes.lastKey() > start;
        if (!takesPart)
            continue;
        // any tells the first index from an intersection that has come out empty; testing common
        // for emptiness would start afresh with the next index.
        if (any)
            common.intersect(candidates);
        else
            common = candidates;
        any = true;
    }
    // A QSet has no order, so the latest day is searched for. Candidates 28 and 29 in one index
    // and 27 and 28 in another give 28.
    QDate base;
    for (const QDate& day : std::as_const(common))
        if (!base.isValid() || day > base)
            base = day;
    return base;
}

PulseView pulseView(const QList<DailyCloses>& indices, QDate start, const QString& language)
{
    PulseView view;
    view.base = pulseBase(indices, start);
    QSet<QDate> plotted;
    const QList<HomeIndex>& rows = homeIndices();
    for (int i = 0; i < rows.size(); ++i) {
        const HomeIndex& row = rows.at(i);
        Track track{row.code, pickLanguage(language, row.cn, row.tw, row.en),
                    pickLanguage(language, row.shortCn, row.shortTw, row.shortEn), QColor::fromString(row.colour), {}};
        // Histories are matched to the table by position. A row without a history still gets its
        // track, with no points.
        const DailyCloses closes = i < indices.size() ? indices.at(i) : DailyCloses();
        const auto base = view.base.isValid() ? closes.constFind(view.base) : closes.constEnd();
        if (base != closes.constEnd()) {
            for (auto it = base; it != closes.constEnd(); ++it) {
                // With a base close of 4000, a close of 4100 becomes 2.5; the base day itself
                // becomes 0.
                track.points.append({it.key(), (it.value() / base.value() - 1) * 100});
                plotted.insert(it.key());
            }
            if (!view.latest.isValid() || track.points.constLast().first > view.latest)
                view.latest = track.points.constLast().first;
            if (track.points.size() >= 2)
                ++view.seriesCount;
        }
        view.tracks.append(track);
    }
    // The set yields its days in no fixed order, while the plot needs ascending slots.
    view.dates = plotted.values();
    std::sort(view.dates.begin(), view.dates.end());
    return view;
}

namespace {

// Distinct finite values, in the order met.
void collect(QList<double>& values, double value)
{
    // NaN does not equal itself, so contains() would let every repeat in.
    if (std::isfinite(value) && !values.contains(value))
        values.append(value);
}

}  // namespace

// Values are gathered as distinct ones, so repeated rows that agree count as one and rows that
// disagree lead to NaN.
double pulseDailyChange(const QString& code, const DailyCloses& closes, const QJsonArray& rows, QDate end)
{
    const double none = std::nan("");
    if (closes.isEmpty())
        return none;
    const QDate last = closes.lastKey();
    const QString lastText = dayText(last);
    QList<double> closeValues;
    QList<double> previousCloses;
    QList<double> percentages;
    for (const QJsonValue& value : rows) {
        const QJsonObject row = value.toObject();
        const QJsonValue tsCode = row.value(QStringLiteral("ts_code"));
        const QString rowCode = tsCode.isString() ? tsCode.toString() : row.value(QStringLiteral("symbol")).toString();
        // Dashes are removed so that 2024-05-17 and 20240517 name the same day.
        if (rowCode != code || jsonStringOrNumber(row.value(QStringLiteral("trade_date"))).remove(u'-') != lastText)
            continue;
        collect(closeValues, jsonNumber(row.value(QStringLiteral("close"))));
        collect(previousCloses, jsonNumber(row.value(QStringLiteral("pre_close"))));
        // The first of these names with a value ends the search, even if that value turns out not
        // to be a finite number.
        for (const char* key : {"pct_chg", "pct_change", "change_pct", "percent_change"}) {
            const QJsonValue percentage = row.value(QLatin1String(key));
            if (percentage.isUndefined() || percentage.isNull())
                continue;
            collect(percentages, jsonNumber(percentage));
            break;
        }
    }
    // A last session 10 days before the end still counts, one 11 days before does not.
    if (last.daysTo(end) > 10 || closeValues.size() > 1)
        return none;
    // Conflicting percentages end here; the previous close is not used to settle them.
    if (!percentages.isEmpty())
        return percentages.size() == 1 ? percentages.constFirst() : none;
    if (!previousCloses.isEmpty()) {
        if (previousCloses.size() > 1 || !(previousCloses.constFirst() > 0))
            return none;
        return (closes.value(last) / previousCloses.constFirst() - 1) * 100;
    }
    if (closes.size() < 2)
        return none;
    // The map is sorted by date, so this is the second latest session; the size check above keeps
    // the step back in range.
    const QDate previous = std::prev(closes.constEnd(), 2).key();
    const qint64 gap = previous.daysTo(last);
    // A gap of 3 days passes only from Friday to Monday. Tuesday to Thursday, a gap of 2, gives
    // NaN.
    const bool weekend = gap == 3 && previous.dayOfWeek() == Qt::Friday && last.dayOfWeek() == Qt::Monday;
    if (gap != 1 && !weekend)
        return none;
    return (closes.value(last) / closes.value(previous) - 1) * 100;
}
