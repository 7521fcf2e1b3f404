/*
 * Turns service rows into the figures and text lines of the front page. Daily rows become price
 * histories and amounts by code, mainland activity is reduced to its latest day, and desk rows
 * become short lines of text. Missing numbers travel as NaN through the sums and are tested at the
 * end, so a partial total is not passed off as a full one. The volume multiple expects candles
 * ordered from oldest to newest, which is how the histories are built here.
 */
#include "terminal/overview/front_page.h"

#include "service/json_text.h"
#include "terminal/overview/home_text.h"

#include <QJsonValue>
#include <QDateTime>

#include <cmath>

namespace {

// A row's number: JSON numbers and numeric texts; NaN otherwise.
double field(const QJsonObject& row, const char* key)
{
    return jsonNumber(row.value(QLatin1String(key)));
}

}  // namespace

void storeFrontRows(const QJsonArray& rows, bool volumeRows, QHash<QString, Prices>& histories, DailyAmounts& amounts)
{
    // The inner map is ordered by day, so the candles come out oldest first whatever the row
    // order, and a later row for the same day replaces the earlier one.
    QMap<QString, QMap<QDate, Candle>> kept;
    for (const QJsonValue& value : rows) {
        const QJsonObject row = value.toObject();
        const QJsonValue tsCode = row.value(QStringLiteral("ts_code"));
        const QString code = tsCode.isString() ? tsCode.toString() : row.value(QStringLiteral("symbol")).toString();
        QString dayText = jsonStringOrNumber(row.value(QStringLiteral("trade_date")));
        if (dayText.isEmpty())
            dayText = row.value(QStringLiteral("date")).toString();
        const QDate day = compactDay(dayText);
        if (!day.isValid() || code.isEmpty())
            continue;
        const double close = field(row, "close");
        double volume = field(row, "vol");
        if (!std::isfinite(volume))
            volume = field(row, "volume");
        // For volume rows the amount is stored before the volume is tested, so a row without a
        // volume still adds its amount. Such rows may lack a close. Other rows need a close above
        // zero, a test that NaN also fails.
        if (volumeRows) {
            const QJsonValue turnover = row.value(QStringLiteral("amount"));
            if (turnover.isDouble())
                amounts[code][day] = turnover.toDouble();
            if (!std::isfinite(volume))
                continue;
        } else if (!(close > 0)) {
            continue;
        }
        // Noon UTC falls on the same calendar day in zones from UTC-12 to just below UTC+12, so
        // converting the time there does not shift the date.
        kept[code].insert(day, Candle{QDateTime(day, QTime(12, 0), Qt::UTC), 0, 0, 0, close, volume});
    }
    for (auto it = kept.constBegin(); it != kept.constEnd(); ++it) {
        Prices history;
        history.candles = it.value().values();
        history.source = QStringLiteral("Tovra");
        // This replaces the whole earlier history of a code, while amounts are updated day by day.
        // Codes absent from the rows keep what they had.
        histories.insert(it.key(), history);
    }
}

// An object is passed through as it is, an array of rows is summed up for its latest day, and
// other values give an empty object.
QJsonObject mainlandActivity(const QJsonValue& value)
{
    if (value.isObject())
        return value.toObject();
    if (!value.isArray())
        return {};
    QString latest;
    QHash<QString, QJsonObject> rows;
    for (const QJsonValue& element : value.toArray()) {
        const QJsonObject row = element.toObject();
        const QString day = jsonStringOrNumber(row.value(QStringLiteral("trade_date")));
        // Days are compared as text, which matches time order when they share one year-first,
        // fixed-width form. A newer day clears the collected rows, so figures of different days
        // are not added together.
        if (day.isEmpty() || day < latest)
            continue;
        if (day > latest) {
            latest = day;
            rows.clear();
        }
        rows.insert(row.value(QStringLiteral("ts_code")).toString(), row);
    }
    // A missing row or figure becomes NaN, which makes any sum it enters NaN as well.
    const auto figure = [&rows](const char* code, const char* key) {
        const auto row = rows.constFind(QLatin1String(code));
        return row == rows.constEnd() ? std::nan("") : jsonNumber(QJsonValue(jsonStringOrNumber(row->value(QLatin1String(key)))));
    };
    // If the whole-market volume is missing, the two parts stand in for it: 300 and 200 give 500.
    // If either part is missing too, the total becomes null.
    double shenzhen = figure("SZ_MARKET", "vol");
    if (!std::isfinite(shenzhen))
        shenzhen = figure("SZ_MAIN", "vol") + figure("SZ_GEM", "vol");
    // A sum with a missing part is null, which the card shows as "—".
    const auto number = [](double x) { return std::isfinite(x) ? QJsonValue(x) : QJsonValue(); };
    return {{QStringLiteral("date"), latest},
            {QStringLiteral("amount"), number(figure("SH_MARKET", "amount") + figure("SZ_MARKET", "amount"))},
            {QStringLiteral("volume"), number(figure("SH_MARKET", "vol") + shenzhen)}};
}

QStringList deskLines(const QJsonObject& desk, const QString& areaId, const QString& companiesWord,
                      const QString& linksWord)
{
    const bool money = areaId == QLatin1String("money");
    // Keyed by code, so the lines follow code order and not row order, and the limit of three
    // below keeps the first codes in that order.
    QMap<QString, QJsonObject> latest;
    for (const QJsonValue& value : desk.value(QStringLiteral("rows")).toArray()) {
        const QJsonObject row = value.toObject();
        QString code = row.value(QStringLiteral("ts_code")).toString();
        const QJsonValue tradeDate = row.value(QStringLiteral("trade_date"));
        const QString day = tradeDate.isString() ? tradeDate.toString() : row.value(QStringLiteral("date")).toString();
        // Money rows without a code share one key, so only the newest of them is shown.
        if (code.isEmpty() && money)
            code = QStringLiteral("SHIBOR");
        if (code.isEmpty())
            continue;
        const auto held = latest.constFind(code);
        // Only a strictly later day replaces the held row, so the first of two rows for the same
        // day stays.
        if (held != latest.constEnd() && !(held->value(QStringLiteral("_date")).toString() < day))
            continue;
        QJsonObject copy = row;
        copy.insert(QStringLiteral("_date"), day);
        latest.insert(code, copy);
    }
    QStringList lines;
    for (auto it = latest.constBegin(); it != latest.constEnd() && lines.size() < 3; ++it) {
        const QJsonValue figure = it->value(money ? QStringLiteral("on") : QStringLiteral("close"));
        const QString shown = figure.isDouble() ? decimal(figure.toDouble(), 2) : QStringLiteral("—");
        lines.append(it.key() + QStringLiteral("     ") + shown + QStringLiteral("     ")
                     + it->value(QStringLiteral("_date")).toString());
    }
    // The supply line is added after the limit of three, so this area can return four lines.
    if (areaId == QLatin1String("supply")) {
        const QJsonObject data = desk.value(QStringLiteral("data")).toObject();
        const QJsonArray entities = data.value(QStringLiteral("entities")).toArray();
        if (!entities.isEmpty())
            lines.append(companiesWord + QStringLiteral("  ") + QString::number(entities.size()) + QStringLiteral("   ·   ")
                         + linksWord + QStringLiteral("  ")
                         + QString::number(data.value(QStringLiteral("relationships")).toArray().size()));
    }
    return lines;
}

// Compares the newest volume with the average of the 20 candles before it. If those add up to 2000
// and the newest is 150, the result is 150 * 20 / 2000 = 1.5.
std::optional<double> volumeMultiple(const QList<Candle>& candles)
{
    const qsizetype n = candles.size();
    // At least 21 candles are needed. With exactly 21, the sum covers indexes 0 to 19 and index 20
    // is the newest.
    if (n <= 20)
        return std::nullopt;
    double sum = 0;
    for (qsizetype i = n - 21; i <= n - 2; ++i)
        sum += candles.at(i).volume;
    const double last = candles.constLast().volume;
    // One NaN volume among the 20 makes the sum NaN, so a gap gives no result. The test for a sum
    // above zero also prevents a division by zero.
    if (!std::isfinite(sum) || !(sum > 0) || !std::isfinite(last))
        return std::nullopt;
    return last * 20 / sum;
}
