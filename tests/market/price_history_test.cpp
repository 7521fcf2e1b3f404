/*
 * Checks how price replies turn into candles and how candles fold into longer periods. Small
 * helpers build either a chart reply, whose arrays run parallel to a list of timestamps, or a list
 * of service rows. parseHistory reads the first kind when its flag is true and the second when it
 * is false. Two stricter readers take the same shapes and show a refusal by an empty source. Slots
 * ending in _data fill a table, and Qt Test runs the slot of the same name once per row. The slots
 * share no state, so their order does not matter.
 */
#include "support/test_registry.h"

#include "market/market_model.h"

#include <QJsonDocument>
#include <QTest>
#include <QTimeZone>

namespace {

// A typing error in a fixture stops the run here. Without qFatal the failed parse would give an
// empty object, and checks that expect no candles would pass for the wrong reason.
QJsonObject object(const QByteArray& text)
{
    QJsonParseError error;
    const QJsonDocument document = QJsonDocument::fromJson(text, &error);
    if (error.error != QJsonParseError::NoError)
        qFatal("fixture is not JSON: %s", qPrintable(error.errorString()));
    return document.object();
}

// A chart reply of the quote provider around the given bars.
QJsonObject chart(const QJsonArray& timestamps, const QJsonObject& quote,
                  const QString& zone = QStringLiteral("America/New_York"))
{
    // verifiedDaily leans on USD, AAPL, EQUITY and 1d: its accepted rows keep them, apart from the
    // letter case of the symbol, and several refused rows overwrite one of them.
    const QJsonObject meta{{"currency", "USD"}, {"exchangeTimezoneName", zone}, {"symbol", "AAPL"},
                           {"instrumentType", "EQUITY"}, {"dataGranularity", "1d"}};
    // Timestamp i belongs to element i of each quote array. The quote object sits in an array of
    // one; chartWrongShapes covers a reply that leaves this array out.
    const QJsonObject result{{"meta", meta}, {"timestamp", timestamps},
                             {"indicators", QJsonObject{{"quote", QJsonArray{quote}}}}};
    // The error member is present and null on purpose, because verifiedUsdDailyHistory refuses a
    // reply in which it is absent or an object.
    return QJsonObject{{"chart", QJsonObject{{"result", QJsonArray{result}}, {"error", QJsonValue::Null}}}};
}

// The arrays are not checked for equal length, which lets chartBars pass eight bars for nine
// timestamps.
QJsonObject bars(const QJsonArray& open, const QJsonArray& high, const QJsonArray& low,
                 const QJsonArray& close, const QJsonArray& volume)
{
    return QJsonObject{{"open", open}, {"high", high}, {"low", low}, {"close", close}, {"volume", volume}};
}

// Epoch seconds of 2024-01-05 14:30 UTC, a winter session open in New York.
constexpr qint64 winterOpen = 1704465000;
// Epoch seconds of 2024-07-05 13:30 UTC, a summer session open in New York.
constexpr qint64 summerOpen = 1720186200;

QJsonObject rows(const QJsonArray& list)
{
    return QJsonObject{{"data", list}};
}

// The braces fill Candle by position, and five of the six values are doubles, so two swapped
// prices would still compile.
Candle candle(const QDateTime& time, double open, double high, double low, double close, double volume)
{
    return Candle{time, open, high, low, close, volume};
}

// Noon UTC is also the time parseHistory gives a service row that names a day without a clock
// time, so candles made with this helper look like parsed daily ones.
QDateTime day(int year, int month, int dayOfMonth)
{
    return QDateTime(QDate(year, month, dayOfMonth), QTime(12, 0), Qt::UTC);
}

}  // namespace

// No network is needed, since each reply is built in memory, but the named-zone checks depend on
// the time zone data that Qt finds on the machine.
class PriceHistoryTest : public QObject {
    Q_OBJECT

private slots:
    // Equality is allowed at the edges: a flat bar of four equal prices is valid, and so is a low
    // that equals the close.
    void candleValidity_data()
    {
        QTest::addColumn<double>("open");
        QTest::addColumn<double>("high");
        QTest::addColumn<double>("low");
        QTest::addColumn<double>("close");
        QTest::addColumn<bool>("valid");
        const double nan = std::nan("");
        QTest::newRow("ordinary") << 10.0 << 12.0 << 9.0 << 11.0 << true;
        QTest::newRow("all equal") << 10.0 << 10.0 << 10.0 << 10.0 << true;
        QTest::newRow("low equals close") << 10.0 << 12.0 << 9.0 << 9.0 << true;
        // The low of 9.5 is still under the open of 10, so the close of 9 alone makes this bar
        // invalid; comparing the low with the open would not be enough.
        QTest::newRow("low above close") << 10.0 << 12.0 << 9.5 << 9.0 << false;
        QTest::newRow("high below open") << 13.0 << 12.0 << 9.0 << 11.0 << false;
        // Comparisons with NaN are false, so a check that merely looks for a low above the close
        // would let this bar through.
        QTest::newRow("nan close") << 10.0 << 12.0 << 9.0 << nan << false;
        // Infinity satisfies the ordering, being above 10, 9 and 11, so this row needs a check
        // that the price is finite.
        QTest::newRow("infinite high") << 10.0 << qInf() << 9.0 << 11.0 << false;
    }
    void candleValidity()
    {
        QFETCH(double, open);
        QFETCH(double, high);
        QFETCH(double, low);
        QFETCH(double, close);
        QFETCH(bool, valid);
        // The volume is NaN in each row, and the valid rows must stay valid: a missing volume does
        // not spoil a candle.
        QCOMPARE(candle(day(2024, 1, 5), open, high, low, close, std::nan("")).isValid(), valid);
        // Sound prices do not make up for a null time.
        QVERIFY(!candle(QDateTime(), 1, 1, 1, 1, 1).isValid());
    }

    // An empty, absent or null result gives no candles, yet the source is still named. This
    // differs from the stricter readers, where an empty source means refusal.
    void chartWithoutSeries()
    {
        for (const QByteArray& text : {QByteArray(R"({"chart":{"result":[]}})"), QByteArray("{}"),
                                       QByteArray(R"({"chart":{"result":null}})")}) {
            const Prices prices = parseHistory(object(text), true);
            QVERIFY(prices.candles.isEmpty());
            QCOMPARE(prices.source, QStringLiteral("Yahoo Finance"));
            QVERIFY(prices.currency.isEmpty());
            QVERIFY(prices.timezone.isEmpty());
            QVERIFY(!prices.hasVolume);
        }
    }

    void chartBars()
    {
        // Bars: good, timestamp 0, negative, fractional, null close, null volume, duplicate second
        // (the later wins), a numeric string, and one whose timestamp has no price arrays left.
        const QJsonArray timestamps{winterOpen + 86400, 0, -5, 1704.5, winterOpen + 3 * 86400,
                                    winterOpen + 2 * 86400, winterOpen + 86400, winterOpen,
                                    winterOpen + 9 * 86400};
        // Indexes 0 and 6 share the second winterOpen + 86400, so close 20.5 must replace 10.5.
        // The arrays end at index 7, which leaves the ninth timestamp without prices.
        const QJsonObject quote = bars(
            QJsonArray{10, 10, 10, 10, 10, 10, 20, "30"},
            QJsonArray{11, 11, 11, 11, 11, 11, 21, "31.5"},
            QJsonArray{9, 9, 9, 9, 9, 9, 19, " 29 "},
            QJsonArray{10.5, 10.5, 10.5, 10.5, QJsonValue::Null, 10.5, 20.5, 30},
            QJsonArray{100, 100, 100, 100, 100, QJsonValue::Null, QJsonValue::Null, "1,000"});
        const Prices prices = parseHistory(chart(timestamps, quote), true);
        QCOMPARE(prices.source, QStringLiteral("Yahoo Finance"));
        QCOMPARE(prices.currency, QStringLiteral("USD"));
        QCOMPARE(prices.timezone, QStringLiteral("America/New_York"));
        // Nine timestamps leave three candles: 1 to 3 fall out by timestamp, 4 by its null close,
        // 8 for lack of prices, and 0 gives way to 6. The rest come out in time order as indexes
        // 7, 6, 5, although the reply lists them the other way round.
        QCOMPARE(prices.candles.size(), 3);

        const Candle& first = prices.candles.at(0);
        QCOMPARE(first.time.toSecsSinceEpoch(), winterOpen);
        QCOMPARE(first.open, 30.0);
        QCOMPARE(first.high, 31.5);
        // The reply holds " 29 ", so spaces around a numeric string are ignored.
        QCOMPARE(first.low, 29.0);
        QVERIFY(std::isnan(first.volume));  // "1,000" is no number

        const Candle& duplicate = prices.candles.at(1);
        QCOMPARE(duplicate.time.toSecsSinceEpoch(), winterOpen + 86400);
        QCOMPARE(duplicate.close, 20.5);
        // The later bar replaces the earlier one whole: its null volume stands, and the 100 of
        // index 0 is not carried over.
        QVERIFY(std::isnan(duplicate.volume));

        const Candle& nullVolume = prices.candles.at(2);
        QCOMPARE(nullVolume.time.toSecsSinceEpoch(), winterOpen + 2 * 86400);
        QVERIFY(std::isnan(nullVolume.volume));

        // The only finite volume belonged to a bar that a later duplicate replaced.
        QVERIFY(!prices.hasVolume);
    }

    void numbersInReplies_data()
    {
        // Volume shows how a reply's value reads, since it plays no part in validity.
        QTest::addColumn<QJsonValue>("volume");
        // NaN here stands for a value that does not read as a number; numbersInReplies branches on
        // it.
        QTest::addColumn<double>("expected");
        const double nan = std::nan("");
        QTest::newRow("number") << QJsonValue(1200) << 1200.0;
        QTest::newRow("string") << QJsonValue("12.5") << 12.5;
        QTest::newRow("string between spaces") << QJsonValue(" 42 ") << 42.0;
        QTest::newRow("thousands separator") << QJsonValue("1,000") << nan;
        // The text is a well-formed number but overflows a double, so it counts as unreadable
        // rather than as infinity.
        QTest::newRow("beyond the finite range") << QJsonValue("1e999") << nan;
        QTest::newRow("infinity word") << QJsonValue("inf") << nan;
        QTest::newRow("nan word") << QJsonValue("NaN") << nan;
        QTest::newRow("word") << QJsonValue("many") << nan;
        QTest::newRow("empty string") << QJsonValue("") << nan;
        // A boolean is not turned into 1 or 0.
        QTest::newRow("boolean") << QJsonValue(true) << nan;
        QTest::newRow("null") << QJsonValue(QJsonValue::Null) << nan;
        QTest::newRow("object") << QJsonValue(QJsonObject{{"v", 1}}) << nan;
    }
    void numbersInReplies()
    {
        QFETCH(QJsonValue, volume);
        QFETCH(double, expected);
        // Four equal prices form a valid candle, so the bar survives whatever the volume holds and
        // the volume can be read back from it.
        const Prices prices = parseHistory(chart({winterOpen}, bars({1}, {1}, {1}, {1}, {volume})), true);
        QCOMPARE(prices.candles.size(), 1);
        const double read = prices.candles.first().volume;
        if (std::isnan(expected)) {
            QVERIFY(std::isnan(read));
            // With a single candle, hasVolume depends on this one value: NaN leaves it false, a
            // finite number sets it.
            QVERIFY(!prices.hasVolume);
        } else {
            QCOMPARE(read, expected);
            QVERIFY(prices.hasVolume);
        }
    }

    void chartExchangeTime()
    {
        const QJsonObject quote = bars({1, 1}, {1, 1}, {1, 1}, {1, 1}, {5, 5});
        // 14:30 UTC in January is 09:30 at five hours behind, and 13:30 UTC in July is 09:30 at
        // four hours behind. A single fixed offset for the series would get one of the two wrong.
        const Prices prices = parseHistory(chart({winterOpen, summerOpen}, quote), true);
        QCOMPARE(prices.candles.size(), 2);
        QVERIFY(prices.hasVolume);
        // Instants in UTC, one zone for the series: 09:30 in New York in winter and in summer.
        QCOMPARE(prices.zone.id(), QByteArray("America/New_York"));
        // The candle itself stays in UTC; the conversion to exchange time happens in clockTime.
        QCOMPARE(prices.candles.at(0).time.timeSpec(), Qt::UTC);
        QCOMPARE(prices.clockTime(prices.candles.at(0)).time(), QTime(9, 30));
        QCOMPARE(prices.clockTime(prices.candles.at(1)).time(), QTime(9, 30));

        // An unknown zone name is kept as text, and the times stay in UTC.
        for (const QString& zone : {QStringLiteral("Mars/Olympus"), QStringLiteral("../../../etc/passwd")}) {
            const Prices unknown = parseHistory(chart({winterOpen}, quote, zone), true);
            QCOMPARE(unknown.timezone, zone);
            QCOMPARE(unknown.candles.size(), 1);
            // This is the UTC time of winterOpen, unshifted, because the series falls back to UTC
            // as its zone.
            QCOMPARE(unknown.clockTime(unknown.candles.first()).time(), QTime(14, 30));
            QCOMPARE(unknown.zone, QTimeZone::utc());
        }
    }

    // Every name the zone database knows is used, links included; a path-like name is not,
    // even where it would lead to a real zone file.
    void chartZoneNames_data()
    {
        QTest::addColumn<QString>("zone");
        QTest::addColumn<bool>("used");
        QTest::addColumn<QTime>("local");
        QTest::newRow("US/Eastern") << "US/Eastern" << true << QTime(9, 30);
        // An offset of five and a half hours turns 14:30 UTC into 20:00, so half-hour zones are
        // covered too. This older link name must work as well as Asia/Kolkata below.
        QTest::newRow("Asia/Calcutta") << "Asia/Calcutta" << true << QTime(20, 0);
        // GMT and Etc/UTC show the same 14:30 as the fallback, so for these rows only the
        // comparison of zone ids proves that the name was used.
        QTest::newRow("GMT") << "GMT" << true << QTime(14, 30);
        QTest::newRow("Etc/UTC") << "Etc/UTC" << true << QTime(14, 30);
        QTest::newRow("Asia/Kolkata") << "Asia/Kolkata" << true << QTime(20, 0);
        QTest::newRow("relative path") << "../zoneinfo/America/New_York" << false << QTime(14, 30);
        QTest::newRow("absolute path") << "/usr/share/zoneinfo/America/New_York" << false << QTime(14, 30);
        QTest::newRow("dot part") << "./America/New_York" << false << QTime(14, 30);
        QTest::newRow("trailing line end") << "America/New_York\n" << false << QTime(14, 30);
        QTest::newRow("empty part") << "America//New_York" << false << QTime(14, 30);
        // A POSIX rule describes a zone by its offsets and change dates but is not a name in the
        // database, so it is not used.
        QTest::newRow("posix rule") << "EST5EDT4,M3.2.0,M11.1.0" << false << QTime(14, 30);
        QTest::newRow("not in the database") << "Mars/Olympus" << false << QTime(14, 30);
    }

    void chartZoneNames()
    {
        QFETCH(QString, zone);
        QFETCH(bool, used);
        QFETCH(QTime, local);
        const QJsonObject quote = bars({1}, {1}, {1}, {1}, {5});
        const Prices prices = parseHistory(chart({winterOpen}, quote, zone), true);
        QCOMPARE(prices.timezone, zone);
        QCOMPARE(prices.candles.size(), 1);
        // Candles are UTC instants; the series names the zone its clock times are shown in.
        const QDateTime time = prices.clockTime(prices.candles.first());
        // Converting to clock time changes the display, not the instant.
        QCOMPARE(time.toSecsSinceEpoch(), winterOpen);
        QCOMPARE(time.time(), local);
        // A zone in use keeps the very name from the reply, links included; for a refused name the
        // id is that of the fallback and differs.
        QCOMPARE(prices.zone.id() == zone.toLatin1(), used);
    }

    void chartWrongShapes()
    {
        // In order: a result that is no object, a string and an array in the wrong places, a quote
        // outside its array, a numeric meta with two timestamps out of range, a timestamp some
        // three million years ahead, and an open price too large for a double.
        const QList<QByteArray> replies{
            R"({"chart":{"result":[5]}})",
            R"({"chart":{"result":[{"timestamp":"x","indicators":[]}]}})",
            R"({"chart":{"result":[{"timestamp":[1704465000],"indicators":{"quote":{}}}]}})",
            R"({"chart":{"result":[{"meta":7,"timestamp":[1704465000,1e300,-1e300],"indicators":{"quote":[{"open":[1,1,1],"high":[1,1,1],"low":[1,1,1],"close":[1,1,1]}]}}]}})",
            R"({"chart":{"result":[{"timestamp":[99999999999999],"indicators":{"quote":[{"open":[1],"high":[1],"low":[1],"close":[1]}]}}]}})",
            R"({"chart":{"result":[{"timestamp":[1704465000],"indicators":{"quote":[{"open":[1e999],"high":[1],"low":[1],"close":[1]}]}}]}})",
        };
        for (const QByteArray& text : replies) {
            // The object() helper is bypassed, so a text that Qt cannot parse becomes an empty
            // object here instead of ending the run.
            const Prices prices = parseHistory(QJsonDocument::fromJson(text).object(), true);
            QCOMPARE(prices.source, QStringLiteral("Yahoo Finance"));
            QVERIFY2(prices.candles.size() <= 1, text.constData());
            for (const Candle& c : prices.candles)
                QVERIFY(c.isValid());
        }
        // The one bar of the fourth reply with a usable timestamp survives; huge ones do not.
        QCOMPARE(parseHistory(QJsonDocument::fromJson(replies.at(3)).object(), true).candles.size(), 1);
        QCOMPARE(parseHistory(QJsonDocument::fromJson(replies.at(4)).object(), true).candles.size(), 0);
    }

    // The rows fix the order of the members: trade_time comes before datetime and trade_date, a
    // time that cannot be read gives way to the next member, and an empty or null trade_date gives
    // way to date.
    void serviceDays_data()
    {
        QTest::addColumn<QByteArray>("row");
        QTest::addColumn<QDateTime>("time");
        const QDateTime noon(QDate(2024, 1, 5), QTime(12, 0), Qt::UTC);
        QTest::newRow("numeric trade_date") << QByteArray(R"({"trade_date":20240105})") << noon;
        // 2.0240105e7 is the same number as 20240105, so the notation must not matter.
        QTest::newRow("numeric trade_date as float") << QByteArray(R"({"trade_date":2.0240105e7})") << noon;
        QTest::newRow("compact string") << QByteArray(R"({"trade_date":"20240105"})") << noon;
        QTest::newRow("iso date") << QByteArray(R"({"trade_date":"2024-01-05"})") << noon;
        // In trade_date the clock part is dropped: midnight UTC in the text still becomes noon of
        // that day.
        QTest::newRow("iso date-time") << QByteArray(R"({"trade_date":"2024-01-05T00:00:00Z"})") << noon;
        QTest::newRow("date member") << QByteArray(R"({"date":"2024-01-05"})") << noon;
        QTest::newRow("empty trade_date falls back") << QByteArray(R"({"trade_date":"","date":"20240105"})") << noon;
        QTest::newRow("null trade_date falls back") << QByteArray(R"({"trade_date":null,"date":"20240105"})") << noon;
        QTest::newRow("local datetime is Shanghai time")
            << QByteArray(R"({"datetime":"2024-01-05 09:30:00"})")
            << QDateTime(QDate(2024, 1, 5), QTime(1, 30), Qt::UTC);
        // trade_date names 1 January, but the readable trade_time decides. Its 09:30 carries no
        // offset, so eight hours come off and 01:30 UTC remains.
        QTest::newRow("local iso datetime is Shanghai time")
            << QByteArray(R"({"trade_time":"2024-01-05T09:30:00","trade_date":"20240101"})")
            << QDateTime(QDate(2024, 1, 5), QTime(1, 30), Qt::UTC);
        // 02:30 on 10 March 2024 does not exist in New York; the machine's zone must not matter.
        QTest::newRow("clock time in a foreign daylight-saving gap")
            << QByteArray(R"({"datetime":"2024-03-10 02:30:00"})")
            << QDateTime(QDate(2024, 3, 9), QTime(18, 30), Qt::UTC);
        // Eight hours before 02:30 is 18:30 on the previous day. Reading the text as machine-local
        // time first could shift it on a machine set to New York.
        QTest::newRow("iso clock time in a foreign daylight-saving gap")
            << QByteArray(R"({"datetime":"2024-03-10T02:30:00"})")
            << QDateTime(QDate(2024, 3, 9), QTime(18, 30), Qt::UTC);
        // An offset in the text overrides the Shanghai assumption: 09:30 plus five hours is 14:30
        // UTC.
        QTest::newRow("offset kept") << QByteArray(R"({"trade_time":"2024-01-05T09:30:00-05:00"})")
                                     << QDateTime(QDate(2024, 1, 5), QTime(14, 30), Qt::UTC);
        QTest::newRow("trade_time wins")
            << QByteArray(R"({"trade_time":"2024-01-05T10:00:00Z","datetime":"2024-01-05 09:30:00"})")
            << QDateTime(QDate(2024, 1, 5), QTime(10, 0), Qt::UTC);
        QTest::newRow("non-string trade_time falls back")
            << QByteArray(R"({"trade_time":5,"datetime":"2024-01-05T10:00:00Z"})")
            << QDateTime(QDate(2024, 1, 5), QTime(10, 0), Qt::UTC);
        QTest::newRow("bad time falls back to the day")
            << QByteArray(R"({"trade_date":"20240105","datetime":"soon"})") << noon;
    }
    void serviceDays()
    {
        QFETCH(QByteArray, row);
        QFETCH(QDateTime, time);
        // The table rows carry only time members. The prices added below form a valid candle, with
        // 1 and 1.5 between 0.5 and 2, so the outcome depends on the time alone.
        QJsonObject fields = object(row);
        fields.insert("open", 1);
        fields.insert("high", 2);
        fields.insert("low", 0.5);
        fields.insert("close", 1.5);
        const Prices prices = parseHistory(rows({fields}), false);
        QCOMPARE(prices.source, QStringLiteral("TOVRA"));
        // The text stays empty for service rows even though the series has a zone of its own, as
        // shanghaiClockTime shows.
        QVERIFY(prices.timezone.isEmpty());
        QCOMPARE(prices.candles.size(), 1);
        QCOMPARE(prices.candles.first().time, time);
        QCOMPARE(prices.candles.first().time.toMSecsSinceEpoch(), time.toMSecsSinceEpoch());
    }

    void shanghaiClockTime()
    {
        const Prices prices = parseHistory(
            rows({QJsonObject{{"datetime", "2024-01-05 09:30:00"}, {"open", 1}, {"high", 1}, {"low", 1}, {"close", 1}}}),
            false);
        QCOMPARE(prices.candles.size(), 1);
        QCOMPARE(prices.candles.first().time.timeSpec(), Qt::UTC);
        QCOMPARE(prices.candles.first().time.time(), QTime(1, 30));
        // The zone is checked by its offset of 28800 seconds and not by its id; 01:30 UTC plus
        // eight hours gives back the 09:30 of the reply.
        QCOMPARE(prices.zone.offsetFromUtc(prices.candles.first().time), 8 * 3600);
        QCOMPARE(prices.clockTime(prices.candles.first()).time(), QTime(9, 30));
    }

    void serviceRows()
    {
        // Descending rows, a duplicate day (the later row wins), a word as "vol", an invalid
        // candle that still names the currency, and a row without any day that does not.
        const QJsonObject reply = object(R"({"data":[
            {"trade_date":"20240103","open":1,"high":2,"low":0.5,"close":1.5,"vol":"many","volume":1200},
            {"currency":"XXX","open":1,"high":2,"low":0.5,"close":1.5},
            {"trade_date":"20240102","open":3,"high":2,"low":0.5,"close":1.5,"currency":"CNY"},
            {"trade_date":"20240102","open":1,"high":3,"low":0.5,"close":2,"vol":10,"currency":"USD"},
            {"trade_date":"20240101","open":"1","high":"2","low":"0.5","close":"1.5"},
            {"trade_date":"20240101","open":1,"high":2,"low":0.5,"close":1.25}
        ]})");
        const Prices prices = parseHistory(reply, false);
        // XXX is skipped because its row has no day. CNY comes from the next row, whose open of 3
        // above a high of 2 makes it invalid as a candle, and the later USD does not replace it.
        QCOMPARE(prices.currency, QStringLiteral("CNY"));
        QCOMPARE(prices.candles.size(), 3);
        QCOMPARE(prices.candles.at(0).time.date(), QDate(2024, 1, 1));
        // Two rows name 1 January, with closes 1.5 and 1.25. The later row wins even though the
        // dates as a whole run backwards.
        QCOMPARE(prices.candles.at(0).close, 1.25);
        QCOMPARE(prices.candles.at(1).time.date(), QDate(2024, 1, 2));
        QCOMPARE(prices.candles.at(1).close, 2.0);
        QCOMPARE(prices.candles.at(1).volume, 10.0);
        // The word under "vol" is unreadable, so the value under "volume" is taken instead.
        QCOMPARE(prices.candles.at(2).volume, 1200.0);
        QVERIFY(prices.hasVolume);
    }

    void serviceRowShapes()
    {
        // Column names plus row arrays, found under "result".
        const QJsonObject reply = object(R"({"result":{"fields":["trade_date","open","high","low","close"],
            "items":[["20240105",1,2,0.5,1.5],["20240104",1,2,0.5,1.5]]}})");
        const Prices prices = parseHistory(reply, false);
        QCOMPARE(prices.candles.size(), 2);
        // The items list 5 January first, so this also shows that the result is sorted by time.
        QCOMPARE(prices.candles.first().time.date(), QDate(2024, 1, 4));
        // The fields list has no volume column, so no candle can have a volume.
        QVERIFY(!prices.hasVolume);

        // None of these gives a candle: entries that hold no usable row, a boolean date, month 13,
        // a number far beyond any date, and a string where the list belongs. The source must still
        // be set.
        for (const QByteArray& text : {QByteArray(R"({"data":[1,"x",null,[],{}]})"),
                                       QByteArray(R"({"data":[{"trade_date":true,"open":1,"high":1,"low":1,"close":1}]})"),
                                       QByteArray(R"({"data":[{"trade_date":"20241301","open":1,"high":1,"low":1,"close":1}]})"),
                                       QByteArray(R"({"data":[{"trade_date":1e300,"open":1,"high":1,"low":1,"close":1}]})"),
                                       QByteArray(R"({"data":"rows"})")}) {
            const Prices none = parseHistory(object(text), false);
            QVERIFY2(none.candles.isEmpty(), text.constData());
            QCOMPARE(none.source, QStringLiteral("TOVRA"));
        }
    }

    void verifiedDaily_data()
    {
        // A small notation for one edit of a good reply: empty leaves it alone, "error" and "two"
        // are special words, and name=value overwrites a member of meta.
        QTest::addColumn<QByteArray>("change");
        QTest::addColumn<bool>("accepted");
        QTest::newRow("as sent") << QByteArray() << true;
        // The symbol is compared without regard to letter case, while the currency must be in
        // capitals, as the "usd" row shows.
        QTest::newRow("lower-case symbol") << QByteArray("symbol=aapl") << true;
        // A missing error member is not taken as equal to a null one.
        QTest::newRow("error missing") << QByteArray("error") << false;
        QTest::newRow("error object") << QByteArray("error={}") << false;
        QTest::newRow("two results") << QByteArray("two") << false;
        QTest::newRow("currency lower case") << QByteArray("currency=usd") << false;
        QTest::newRow("other symbol") << QByteArray("symbol=MSFT") << false;
        QTest::newRow("other type") << QByteArray("instrumentType=ETF") << false;
        QTest::newRow("weekly") << QByteArray("dataGranularity=1wk") << false;
    }
    void verifiedDaily()
    {
        QFETCH(QByteArray, change);
        QFETCH(bool, accepted);
        QJsonObject reply = chart({winterOpen}, bars({1}, {2}, {0.5}, {1.5}, {7}));
        QJsonObject chartObject = reply.value("chart").toObject();
        QJsonArray results = chartObject.value("result").toArray();
        QJsonObject result = results.first().toObject();
        QJsonObject meta = result.value("meta").toObject();
        if (change == "error") {
            chartObject.remove("error");
        } else if (change == "error={}") {
            // This branch must come before the test for '=', which would otherwise split the text
            // and write a member called error into meta.
            chartObject.insert("error", QJsonObject{});
        } else if (change == "two") {
            results.append(result);
        } else if (change.contains('=')) {
            const QList<QByteArray> parts = change.split('=');
            meta.insert(QString::fromLatin1(parts.at(0)), QString::fromLatin1(parts.at(1)));
        }
        // Qt JSON objects and arrays are values, so the edited copies have to be put back from the
        // inside out; otherwise the reply would keep its old content.
        result.insert("meta", meta);
        results[0] = result;
        chartObject.insert("result", results);
        reply.insert("chart", chartObject);

        const Prices prices = verifiedUsdDailyHistory(reply, QStringLiteral("AAPL"), QStringLiteral("EQUITY"));
        QCOMPARE(prices.candles.size(), accepted ? 1 : 0);
        // The empty source is what tells a refused reply from an accepted one that has no candles.
        QCOMPARE(prices.source, accepted ? QStringLiteral("Yahoo Finance") : QString());
        // The instrument type is required: the unedited type EQUITY does not match an empty
        // expectation, even for a reply that is otherwise accepted.
        QVERIFY(verifiedUsdDailyHistory(reply, QStringLiteral("AAPL"), QString()).source.isEmpty());
    }

    void yearHistory()
    {
        // The row says CNY while price_unit says USD. The result must be USD, so the currency of
        // the rows has no say here.
        auto row = [](const char* date, const char* code = "SPY") {
            return QJsonObject{{"ts_code", code}, {"trade_date", date}, {"open", 1}, {"high", 2},
                               {"low", 0.5}, {"close", 1.5}, {"currency", "CNY"}};
        };
        const QJsonObject unit{{"status", "confirmed"}, {"currency", "USD"},
                               {"requested_symbol", "SPY"}, {"observed_symbol", "SPY"}};
        // Of six rows two remain: 15 March 2023 is a day too old, 16 March 2024 a day too late,
        // the dashed date is not accepted here although parseHistory reads it, and the last row
        // has a numeric date and no prices.
        QJsonObject reply{{"price_unit", unit}, {"source", "upstream"},
                          {"data", QJsonArray{row("20230315"), row("20230316"), row("20240315"),
                                              row("20240316"), row("2024-01-02"),
                                              QJsonObject{{"ts_code", "SPY"}, {"trade_date", 20240102}}}}};
        const QDate date(2024, 3, 15);

        const Prices prices = tovraUsdYearHistory(reply, QStringLiteral("SPY"), date);
        QCOMPARE(prices.candles.size(), 2);
        // For 15 March 2024 the year starts the day after the same date one year earlier, and both
        // ends count.
        QCOMPARE(prices.candles.first().time.date(), QDate(2023, 3, 16));
        QCOMPARE(prices.candles.last().time.date(), QDate(2024, 3, 15));
        QCOMPARE(prices.currency, QStringLiteral("USD"));
        QCOMPARE(prices.source, QStringLiteral("Tovra · upstream"));

        QJsonObject emptySource = reply;
        emptySource.insert("source", "");
        // An empty upstream name gives the plain service name, without the separator.
        QCOMPARE(tovraUsdYearHistory(emptySource, "SPY", date).source, QStringLiteral("TOVRA"));

        QJsonObject outside = reply;
        outside.insert("data", QJsonArray{row("20200101")});
        const Prices none = tovraUsdYearHistory(outside, "SPY", date);
        // No row in range is not a refusal: currency and source are still filled in, which a
        // caller can use to tell the two apart.
        QVERIFY(none.candles.isEmpty());
        QCOMPARE(none.currency, QStringLiteral("USD"));
        QCOMPARE(none.source, QStringLiteral("Tovra · upstream"));

        QJsonObject foreign = reply;
        QJsonArray data = reply.value("data").toArray();
        data.append(row("20240101", "QQQ"));
        foreign.insert("data", data);
        // One row of another symbol rejects the whole reply, not just that row.
        QCOMPARE(tovraUsdYearHistory(foreign, "SPY", date).source, QString());

        QJsonObject missingCode = reply;
        missingCode.insert("data", QJsonArray{QJsonObject{{"trade_date", "20240101"}}});
        // A row without ts_code counts like a foreign one; the check does not pass over it.
        QCOMPARE(tovraUsdYearHistory(missingCode, "SPY", date).source, QString());

        // An invalid date leaves no year to cut out, so the result is a refusal.
        QVERIFY(tovraUsdYearHistory(reply, "SPY", QDate()).source.isEmpty());
        QVERIFY(tovraUsdYearHistory(reply, "QQQ", date).source.isEmpty());
        // Each of the four members is broken in turn while the other three stay good, so every one
        // of them has to be checked by itself.
        for (const char* key : {"status", "currency", "requested_symbol", "observed_symbol"}) {
            QJsonObject changed = unit;
            changed.insert(QLatin1String(key), "other");
            QJsonObject broken = reply;
            broken.insert("price_unit", changed);
            QVERIFY2(tovraUsdYearHistory(broken, "SPY", date).source.isEmpty(), key);
        }
    }

    void grouping()
    {
        // Wednesday 3 Jan 2024 to Monday 8 Jan, then 31 Jan and 1 Feb, then 2 Jan 2025.
        const QList<Candle> daily{
            candle(day(2024, 1, 3), 10, 11, 9, 10.5, 100),
            candle(day(2024, 1, 7), 10.5, 15, 10, 14, 200),
            candle(day(2024, 1, 8), 14, 14, 12, 13, 300),
            candle(day(2024, 1, 31), 13, 13, 11, 12, std::nan("")),
            candle(day(2024, 2, 1), 12, 12, 12, 12, 50),
            candle(day(2025, 1, 2), 20, 21, 19, 20, 10),
        };
        // Period 0 keeps the daily candles; 1, 2 and 3 below mean weeks, months and years.
        QCOMPARE(groupCandles(daily, 0, QTimeZone::utc()).size(), daily.size());

        const QList<Candle> weeks = groupCandles(daily, 1, QTimeZone::utc());
        // The six days fall into 3 and 7 January, 8 January, 31 January with 1 February, and 2
        // January 2025.
        QCOMPARE(weeks.size(), 4);
        QCOMPARE(weeks.first().open, 10.0);
        QCOMPARE(weeks.first().high, 15.0);
        QCOMPARE(weeks.first().low, 9.0);
        QCOMPARE(weeks.first().close, 14.0);
        // The volumes 100 and 200 add up, the open comes from the first day, the close from the
        // last, and high and low are the extremes of both.
        QCOMPARE(weeks.first().volume, 300.0);
        // A group carries the time of its last candle, not the start of the period.
        QCOMPARE(weeks.first().time, day(2024, 1, 7));  // the Sunday joins its Monday-led week
        QCOMPARE(weeks.at(1).time, day(2024, 1, 8));
        QCOMPARE(weeks.at(2).time, day(2024, 2, 1));  // 31 Jan and 1 Feb share a week

        const QList<Candle> months = groupCandles(daily, 2, QTimeZone::utc());
        QCOMPARE(months.size(), 3);
        // One NaN makes the sum NaN, so a partial total is not passed off as the month's volume.
        QVERIFY(std::isnan(months.first().volume));  // 31 Jan had no volume
        QCOMPARE(months.first().low, 9.0);
        QCOMPARE(months.at(1).time, day(2024, 2, 1));

        const QList<Candle> years = groupCandles(daily, 3, QTimeZone::utc());
        QCOMPARE(years.size(), 2);
        // The last candle of 2024 is 1 February, which closes at 12.
        QCOMPARE(years.first().close, 12.0);
        QCOMPARE(years.first().open, 10.0);

        // A period number outside the known ones gives as many groups as months do.
        QCOMPARE(groupCandles(daily, 7, QTimeZone::utc()).size(), months.size());
        QVERIFY(groupCandles({}, 1, QTimeZone::utc()).isEmpty());

        // Periods follow the series' own dates: Sunday 23:00 UTC is Monday morning in Tokyo.
        const QList<Candle> late{candle(QDateTime(QDate(2024, 1, 7), QTime(23, 0), Qt::UTC), 1, 1, 1, 1, 1),
                                 candle(day(2024, 1, 8), 2, 2, 2, 2, 1)};
        QCOMPARE(groupCandles(late, 1, QTimeZone::utc()).size(), 2);
        // Nine hours ahead, 23:00 on Sunday is 08:00 on Monday 8 January, so both candles fall
        // into one week; in UTC they fall into two.
        QCOMPARE(groupCandles(late, 1, QTimeZone(9 * 3600)).size(), 1);
    }
};

TOVRA_TEST(PriceHistoryTest)
#include "price_history_test.moc"
