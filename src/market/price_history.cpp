#include "market/market_model.h"
#include "market/whole_text.h"

#include <QFileInfo>
#include <QRegularExpression>
#include <QTimeZone>

#include <limits>
#include <vector>

namespace {

constexpr double notANumber = std::numeric_limits<double>::quiet_NaN();

// The last epoch second of the year 9999: later bar times are not market data, and the
// limit keeps every conversion far from the range where the millisecond arithmetic overflows.
constexpr qint64 latestBarSecond = 253402300799;

// One number out of a JSON value: a JSON number, or a string holding one in the C locale.
// NaN when the value holds no finite number.
double numeric(const QJsonValue& value)
{
    double number = notANumber;
    if (value.isDouble()) {
        number = value.toDouble();
    } else {
        bool ok = false;
        number = value.toString().toDouble(&ok);
        if (!ok)
            return notANumber;
    }
    return std::isfinite(number) ? number : notANumber;
}

struct KeyedCandle {
    qint64 key;
    Candle candle;
};

// Candles ascending by key; of equal keys the one that came later in the reply wins.
void finish(std::vector<KeyedCandle>& kept, Prices& prices)
{
    auto earlier = [](const KeyedCandle& a, const KeyedCandle& b) { return a.key < b.key; };
    auto later = [](const KeyedCandle& a, const KeyedCandle& b) { return a.key > b.key; };
    auto same = [](const KeyedCandle& a, const KeyedCandle& b) { return a.key == b.key; };
    // Replies usually come in order (the chart) or newest first (the service's rows); a
    // strictly descending list has no ties whose reply order the reversal could upset.
    if (std::is_sorted(kept.begin(), kept.end(), later)
        && std::adjacent_find(kept.begin(), kept.end(), same) == kept.end())
        std::reverse(kept.begin(), kept.end());
    else if (!std::is_sorted(kept.begin(), kept.end(), earlier))
        std::stable_sort(kept.begin(), kept.end(), earlier);
    prices.candles.reserve(qsizetype(kept.size()));
    for (size_t i = 0; i < kept.size(); ++i) {
        if (i + 1 < kept.size() && kept[i + 1].key == kept[i].key)
            continue;
        // Judged on the kept candles: a bar replaced by a later duplicate does not count.
        if (std::isfinite(kept[i].candle.volume))
            prices.hasVolume = true;
        prices.candles.append(std::move(kept[i].candle));
    }
}

// Whether the zone database has a zone file of that name. The name is well formed (parts of
// letters, digits, "_", "+" and "-" joined by "/"), so it stays below the directory; the
// file is looked at, not opened. The directories are those the zone loader reads.
bool inZoneDatabase(const QString& name)
{
    static const char* directories[] = {"/usr/share/zoneinfo/", "/usr/lib/zoneinfo/", "/usr/share/lib/zoneinfo/"};
    for (const char* directory : directories) {
        if (QFileInfo(QString::fromLatin1(directory) + name).isFile())
            return true;
    }
    return false;
}

// The exchange zone named by the reply, only when the zone database knows that name. A
// path-like or unknown name never reaches the zone loader, which would look it up as a path
// (or read it as a POSIX rule). Qt's own list of zone ids leaves out the database's links
// ("US/Eastern", "Asia/Calcutta", "GMT", "Etc/UTC"), so the database is asked as well.
QTimeZone exchangeZone(const QString& name)
{
    static const QRegularExpression form = wholePattern("[A-Za-z0-9_+-]{1,64}(?:/[A-Za-z0-9_+-]{1,64}){0,3}");
    if (!matchesWhole(form, name))
        return {};
    const QByteArray id = name.toLatin1();
    if (!QTimeZone::isTimeZoneIdAvailable(id) && !inZoneDatabase(name))
        return {};
    const QTimeZone zone(id);
    return zone.isValid() ? zone : QTimeZone();
}

const QTimeZone& shanghai()
{
    // China has kept UTC+8 without daylight saving since 1991; the fixed offset stands in
    // only when the system has no zone database.
    static const QTimeZone zone = [] {
        QTimeZone named(QByteArrayLiteral("Asia/Shanghai"));
        return named.isValid() ? named : QTimeZone(8 * 3600);
    }();
    return zone;
}

// A trading day as text; a JSON number gives its digits, never an exponent form.
QString dayText(const QJsonValue& value)
{
    if (value.isString())
        return value.toString();
    if (value.isDouble()) {
        const double number = value.toDouble();
        if (std::trunc(number) == number && std::fabs(number) < 1e15)
            return QString::number(qint64(number));
        return QString::number(number, 'g', QLocale::FloatingPointShortest);
    }
    return {};
}

// An exact bar time; a time without zone or offset is exchange time in Shanghai.
QDateTime exactTime(const QString& text)
{
    if (text.isEmpty())
        return {};
    // Read a zone-less text as UTC first so that the machine's own zone (and its daylight
    // saving gaps) never touches the clock time.
    const QDateTime naive = QDateTime::fromString(text + QLatin1Char('Z'), Qt::ISODate);
    if (naive.isValid())
        return QDateTime(naive.date(), naive.time(), shanghai());
    const QDateTime parsed = QDateTime::fromString(text, Qt::ISODate);
    if (parsed.isValid()) {
        if (parsed.timeSpec() == Qt::LocalTime)
            return QDateTime(parsed.date(), parsed.time(), shanghai());
        return parsed;
    }
    if (text.size() == 19 && text.at(10) == QLatin1Char(' ')) {
        const QDate date = QDate::fromString(text.left(10), QStringLiteral("yyyy-MM-dd"));
        const QTime time = QTime::fromString(text.mid(11), QStringLiteral("HH:mm:ss"));
        if (date.isValid() && time.isValid())
            return QDateTime(date, time, shanghai());
    }
    return {};
}

Prices parseChart(const QJsonObject& reply)
{
    Prices prices;
    prices.source = QStringLiteral("Yahoo Finance");
    const QJsonArray results =
        reply.value(QLatin1String("chart")).toObject().value(QLatin1String("result")).toArray();
    if (results.isEmpty())
        return prices;

    const QJsonObject result = results.first().toObject();
    const QJsonObject meta = result.value(QLatin1String("meta")).toObject();
    prices.currency = meta.value(QLatin1String("currency")).toString();
    prices.timezone = meta.value(QLatin1String("exchangeTimezoneName")).toString();
    const QTimeZone zone = exchangeZone(prices.timezone);
    if (zone.isValid())
        prices.zone = zone;

    const QJsonObject quote = result.value(QLatin1String("indicators"))
                                  .toObject()
                                  .value(QLatin1String("quote"))
                                  .toArray()
                                  .first()
                                  .toObject();
    const QJsonArray times = result.value(QLatin1String("timestamp")).toArray();
    const QJsonArray opens = quote.value(QLatin1String("open")).toArray();
    const QJsonArray highs = quote.value(QLatin1String("high")).toArray();
    const QJsonArray lows = quote.value(QLatin1String("low")).toArray();
    const QJsonArray closes = quote.value(QLatin1String("close")).toArray();
    const QJsonArray volumes = quote.value(QLatin1String("volume")).toArray();
    // at() past the end gives an undefined value, which numeric() reads as NaN.
    auto cell = [](const QJsonArray& array, qsizetype i) {
        return i < array.size() ? numeric(array.at(i)) : notANumber;
    };

    std::vector<KeyedCandle> kept;
    kept.reserve(size_t(times.size()));
    for (qsizetype i = 0; i < times.size(); ++i) {
        const qint64 second = times.at(i).toInteger(0);
        if (second <= 0 || second > latestBarSecond)
            continue;
        Candle candle;
        candle.time = QDateTime::fromSecsSinceEpoch(second, Qt::UTC);
        candle.open = cell(opens, i);
        candle.high = cell(highs, i);
        candle.low = cell(lows, i);
        candle.close = cell(closes, i);
        candle.volume = cell(volumes, i);
        if (candle.isValid())
            kept.push_back({second, std::move(candle)});
    }
    finish(kept, prices);
    return prices;
}

Prices parseRows(const QJsonObject& reply)
{
    Prices prices;
    prices.source = QStringLiteral("TOVRA");
    const QJsonArray rows = tovraRows(reply);
    bool zoned = false;
    std::vector<KeyedCandle> kept;
    kept.reserve(size_t(rows.size()));
    for (const QJsonValue& value : rows) {
        const QJsonObject row = value.toObject();
        QString text = dayText(row.value(QLatin1String("trade_date")));
        if (text.isEmpty())
            text = row.value(QLatin1String("date")).toString();
        QDate day = compactDate(text);
        if (!day.isValid())
            day = QDate::fromString(text.left(10), Qt::ISODate);

        const QJsonValue tradeTime = row.value(QLatin1String("trade_time"));
        const QString timeText = tradeTime.isString()
            ? tradeTime.toString()
            : row.value(QLatin1String("datetime")).toString();
        const QDateTime exact = exactTime(timeText);
        if (!day.isValid() && !exact.isValid())
            continue;

        Candle candle;
        candle.volume = numeric(row.value(QLatin1String("vol")));
        if (!std::isfinite(candle.volume))
            candle.volume = numeric(row.value(QLatin1String("volume")));
        // Bar times are kept in UTC; the first zone a bar time names becomes the series'.
        if (exact.isValid() && !zoned) {
            prices.zone = exact.timeZone();
            zoned = true;
        }
        candle.time = exact.isValid() ? exact.toUTC() : QDateTime(day, QTime(12, 0), Qt::UTC);
        candle.open = numeric(row.value(QLatin1String("open")));
        candle.high = numeric(row.value(QLatin1String("high")));
        candle.low = numeric(row.value(QLatin1String("low")));
        candle.close = numeric(row.value(QLatin1String("close")));
        if (candle.isValid()) {
            const qint64 key = candle.time.toSecsSinceEpoch();
            kept.push_back({key, std::move(candle)});
        }
        if (prices.currency.isEmpty())
            prices.currency = row.value(QLatin1String("currency")).toString();
    }
    finish(kept, prices);
    return prices;
}

}  // namespace

Prices parseHistory(const QJsonObject& reply, bool chartFormat)
{
    return chartFormat ? parseChart(reply) : parseRows(reply);
}

Prices verifiedUsdDailyHistory(const QJsonObject& reply, const QString& symbol,
                               const QString& instrumentType)
{
    const QJsonObject chart = reply.value(QLatin1String("chart")).toObject();
    const QJsonArray results = chart.value(QLatin1String("result")).toArray();
    if (!chart.contains(QLatin1String("error")) || !chart.value(QLatin1String("error")).isNull())
        return {};
    if (results.size() != 1 || instrumentType.isEmpty())
        return {};
    const QJsonObject meta = results.first().toObject().value(QLatin1String("meta")).toObject();
    const QJsonValue metaSymbol = meta.value(QLatin1String("symbol"));
    const QJsonValue metaType = meta.value(QLatin1String("instrumentType"));
    if (!metaSymbol.isString() || metaSymbol.toString().compare(symbol, Qt::CaseInsensitive) != 0)
        return {};
    if (meta.value(QLatin1String("currency")) != QJsonValue(QStringLiteral("USD")))
        return {};
    if (!metaType.isString() || metaType.toString() != instrumentType)
        return {};
    if (meta.value(QLatin1String("dataGranularity")) != QJsonValue(QStringLiteral("1d")))
        return {};
    return parseHistory(reply, true);
}

Prices tovraUsdYearHistory(const QJsonObject& reply, const QString& symbol, QDate date)
{
    const QJsonObject unit = reply.value(QLatin1String("price_unit")).toObject();
    auto is = [&unit](const char* key, const QString& expected) {
        const QJsonValue value = unit.value(QLatin1String(key));
        return value.isString() && value.toString() == expected;
    };
    if (!date.isValid() || !is("status", QStringLiteral("confirmed"))
        || !is("currency", QStringLiteral("USD")) || !is("requested_symbol", symbol)
        || !is("observed_symbol", symbol))
        return {};

    const QString start = date.addYears(-1).addDays(1).toString(QStringLiteral("yyyyMMdd"));
    const QString end = date.toString(QStringLiteral("yyyyMMdd"));
    QJsonArray rows;
    for (const QJsonValue& value : reply.value(QLatin1String("data")).toArray()) {
        const QJsonObject row = value.toObject();
        const QJsonValue code = row.value(QLatin1String("ts_code"));
        if (!code.isString() || code.toString() != symbol)
            return {};
        const QJsonValue tradeDate = row.value(QLatin1String("trade_date"));
        if (!tradeDate.isString())
            continue;
        const QString day = tradeDate.toString();
        if (day.size() == 8 && day >= start && day <= end)
            rows.append(row);
    }

    Prices prices = parseHistory(QJsonObject{{QStringLiteral("data"), rows}}, false);
    prices.currency = QStringLiteral("USD");
    const QJsonValue source = reply.value(QLatin1String("source"));
    if (source.isString() && !source.toString().isEmpty())
        prices.source = QStringLiteral("Tovra · ") + source.toString();
    return prices;
}

QList<Candle> groupCandles(const QList<Candle>& candles, int mode, const QTimeZone& zone)
{
    if (mode == 0)
        return candles;
    auto periodOf = [mode, &zone](const Candle& candle) {
        const QDate date = candle.time.toTimeZone(zone).date();
        if (mode == 1)
            return date.addDays(1 - date.dayOfWeek());
        int year = 0;
        int month = 0;
        date.getDate(&year, &month, nullptr);
        return mode == 3 ? QDate(year, 1, 1) : QDate(year, month, 1);
    };
    QList<Candle> groups;
    QDate lastKey;
    bool started = false;
    for (const Candle& candle : candles) {
        const QDate key = periodOf(candle);
        if (started && key == lastKey) {
            Candle& group = groups.last();
            group.high = std::max(group.high, candle.high);
            group.low = std::min(group.low, candle.low);
            group.close = candle.close;
            group.volume += candle.volume;
            group.time = candle.time;
            continue;
        }
        groups.append(candle);
        lastKey = key;
        started = true;
    }
    return groups;
}
