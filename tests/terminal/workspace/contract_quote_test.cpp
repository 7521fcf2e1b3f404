/*
 * Checks two ways of pricing a futures contract: from rows a data service returned, and from a
 * daily chart in which only finished sessions count. The first half sorts each reply into a kind,
 * Row, Mismatch or Fallback. The second feeds a built two-bar chart to lastCompletedClose and
 * moves the clock past the session end to see which bar is chosen.
 */
#include "support/test_registry.h"
#include "support/json_fixtures.h"

#include "terminal/workspace/terminal_contract_quote.h"

#include <QTest>
#include <QTimeZone>

namespace {

// A month of daily bars of a continuous future: 9 and 10 March 2026, New York sessions.
QJsonObject chart(qint64 regularEnd)
{
    // 13:30 UTC is 09:30 in New York, which is on summer time from 8 March 2026, so each bar
    // carries its session's opening and 86400 seconds lead to the same hour of the next day.
    const qint64 march9 = QDateTime(QDate(2026, 3, 9), QTime(13, 30), QTimeZone::utc()).toSecsSinceEpoch();
    const qint64 march10 = march9 + 86400;
    QJsonObject meta{{"symbol", "GC=F"}, {"currency", "USD"}, {"instrumentType", "FUTURE"},
                     {"dataGranularity", "1d"}, {"exchangeTimezoneName", "America/New_York"}, {"priceHint", 2},
                     {"currentTradingPeriod", QJsonObject{{"regular", QJsonObject{{"end", regularEnd}}}}}};
    const QJsonObject quote{{"open", QJsonArray{1230, 1240}}, {"high", QJsonArray{1240, 1250}},
                            {"low", QJsonArray{1220, 1230}}, {"close", QJsonArray{1234.5, 1245.25}},
                            {"volume", QJsonArray{10, 20}}};
    const QJsonObject result{{"meta", meta}, {"timestamp", QJsonArray{march9, march10}},
                             {"indicators", QJsonObject{{"quote", QJsonArray{quote}}}}};
    return {{"chart", QJsonObject{{"result", QJsonArray{result}}, {"error", QJsonValue::Null}}}};
}

}  // namespace

class ContractQuoteTest : public QObject {
    Q_OBJECT

private slots:
    void serviceRows_data()
    {
        QTest::addColumn<QString>("data");
        QTest::addColumn<int>("kind");
        // The code is compared without regard to case: gc=f answers a request for GC=F.
        QTest::newRow("own row with a price") << R"({"rows":[{"ts_code":"gc=f","close":1.5}]})" << int(ContractQuote::Row);
        QTest::newRow("one object") << R"({"symbol":"GC=F","price":2})" << int(ContractQuote::Row);
        QTest::newRow("another contract") << R"([{"ts_code":"SI=F","close":1}])" << int(ContractQuote::Mismatch);
        QTest::newRow("another currency") << R"([{"ts_code":"GC=F","currency":"EUR","close":1}])" << int(ContractQuote::Mismatch);
        // A wrong currency is enough for a mismatch, even with neither code nor price in the row.
        QTest::newRow("codeless row in another currency") << R"([{"currency":"CNY"}])" << int(ContractQuote::Mismatch);
        // This close is text, not a JSON number, so it does not count as a price; the second row
        // has none.
        QTest::newRow("no price") << R"([{"ts_code":"GC=F","close":"1"},{"note":1}])" << int(ContractQuote::Fallback);
        QTest::newRow("nothing") << R"(null)" << int(ContractQuote::Fallback);
    }
    void serviceRows()
    {
        QFETCH(QString, data);
        QFETCH(int, kind);
        QCOMPARE(int(contractQuote(json(data.toUtf8().constData()), "GC=F", "USD").kind), kind);
    }

    void lastCompletedSession()
    {
        // 15:00 UTC lies six hours before the session ends at 21:00. The seven hours added below
        // give 22:00, one hour past it, so the same chart then yields the next bar.
        const QDateTime morning(QDate(2026, 3, 10), QTime(15, 0), QTimeZone::utc());
        const qint64 close = QDateTime(QDate(2026, 3, 10), QTime(21, 0), QTimeZone::utc()).toSecsSinceEpoch();
        // Today's session still runs: yesterday's close.
        QJsonObject row = lastCompletedClose(chart(close), "GC=F", morning);
        QCOMPARE(row["trade_date"].toString(), QStringLiteral("2026-03-09"));
        QCOMPARE(row["close"].toString(), QStringLiteral("1,234.50"));
        QCOMPARE(row["currency"].toString(), QStringLiteral("USD"));
        // After the regular session ended today: today's bar.
        row = lastCompletedClose(chart(close), "GC=F", morning.addSecs(7 * 3600));
        QCOMPARE(row["trade_date"].toString(), QStringLiteral("2026-03-10"));
        QCOMPARE(row["close"].toString(), QStringLiteral("1,245.25"));
        // Another symbol's chart is not used.
        QVERIFY(lastCompletedClose(chart(close), "SI=F", morning).isEmpty());
        QVERIFY(lastCompletedClose(QJsonObject(), "GC=F", morning).isEmpty());
    }
};

TOVRA_TEST(ContractQuoteTest)
#include "contract_quote_test.moc"
