/*
 * Drives a chart widget against a local test service to check when price alerts fire and how
 * drawings are loaded and saved. Each check queues one quote reply, asks the chart to fetch it and
 * waits until it is handled; an alert fires when two successive prices lie on different sides of
 * its level or the second one reaches it. The first price after a start is therefore just a
 * baseline. The last test binds an account and follows its drawings through loading, a pending
 * write and the return to the guest's list.
 */
#include "chart_fixtures.h"

#include "support/candles.h"
#include "support/chat_handshake.h"
#include "support/service_fixture.h"
#include "support/test_registry.h"

#include "chart/chart.h"
#include "chart/cloud_drawings.h"

#include <QJsonArray>
#include <QJsonDocument>
#include <QSettings>
#include <QTest>

namespace {

const QString kQuote = QStringLiteral("/api/terminal/quote");

// The time is midnight UTC on 2024-01-01, the day of the single candle that init() loads.
QJsonObject alert(const QString& id, double level, const QString& text = QString())
{
    return QJsonObject{{"id", id},
                       {"type", "price-alert"},
                       {"points", QJsonArray{QJsonObject{{"time", 1704067200000.0}, {"price", level}}}},
                       {"text", text}};
}

// Takes the raw body so that tests can send replies of unusual shape; price() covers the plain
// case.
Reply quote(const QByteArray& body)
{
    return Reply::json(200, body);
}

Reply price(double value)
{
    return Reply::json(200, QJsonDocument(QJsonObject{{"last", value}}).toJson(QJsonDocument::Compact));
}

}  // namespace

class PriceAlertsTest : public QObject {
    Q_OBJECT

    ServiceFixture fx;
    // Declared after the fixture and so destroyed before it, as the chart is handed a raw pointer
    // to the fixture's api.
    std::unique_ptr<ChartWidget> chart;

    // One check answered with `reply`; returns once the chart has handled it.
    void check(const Reply& reply)
    {
        // The request is awaited first: the in-flight flag alone would also read false if the
        // chart had sent nothing.
        const int before = fx.own->count("GET", kQuote);
        fx.own->queue("GET", kQuote, reply);
        chart->checkAlerts();
        QTRY_COMPARE(fx.own->count("GET", kQuote), before + 1);
        QTRY_VERIFY(!chart->alertInFlight());
    }

private slots:
    void init()
    {
        // Settings outlive a single test, so anything stored by one would otherwise reach the
        // next.
        QSettings().clear();
        QVERIFY(fx.start());
        chart = std::make_unique<ChartWidget>();
        chart->resize(600, 400);
        chart->setSeries({dailyCandle(QDate(2024, 1, 1), 0, 10, 11, 9, 10)}, "600519.SS");
        // An empty owner means the guest, whose drawings can be edited without any request for a
        // document.
        chart->bindAccount(fx.api.get(), QString(), kInstrument);
    }
    void cleanup() { chart.reset(); }

    void crossingFiresOnce()
    {
        chart->commit(QJsonArray{alert("a", 10, "watch")});
        // The first price has nothing to be compared with, so no alert may fire yet.
        check(price(9.8));
        QVERIFY(chart->alertText().isEmpty());
        // The request carries the bare code, while the message below shows the symbol with its
        // suffix.
        QCOMPARE(fx.own->requests().last().query.queryItemValue("symbol"), QStringLiteral("600519"));
        QCOMPARE(fx.own->requests().last().query.queryItemValue("asset"), QStringLiteral("stock"));
        check(price(10.2));
        QCOMPARE(chart->alertText(), QStringLiteral("600519.SS 触及提醒价 10 · 现价 10.2  watch"));
        // Binding the same instrument again must not re-arm the alert. 9.9 to 10.1 crosses the
        // level once more, and a second firing would show 10.1 in the text.
        chart->bindAccount(fx.api.get(), QString(), kInstrument);
        check(price(9.9));
        check(price(10.1));
        QCOMPARE(chart->alertText(), QStringLiteral("600519.SS 触及提醒价 10 · 现价 10.2  watch"));

        // Moving the level makes a new alert, which fires on its own crossing.
        chart->commit(QJsonArray{alert("a", 10.5, "watch")});
        check(price(10.4));
        check(price(10.6));
        QCOMPARE(chart->alertText(), QStringLiteral("600519.SS 触及提醒价 10.5 · 现价 10.6  watch"));
    }

    void touchingCountsEqualPricesDoNot()
    {
        chart->commit(QJsonArray{alert("a", 10), alert("b", 10)});
        // Both prices sit on the level, so nothing has moved across it.
        check(price(10));
        check(price(10));
        QVERIFY(chart->alertText().isEmpty());
        chart->bindAccount(fx.api.get(), QString(), QStringLiteral("cn|sse|stock|600000"));
        // Moving from 9.5 to exactly 10 does count. The space after 10 in the expected text rules
        // out a price such as 10.2.
        check(price(9.5));
        check(price(10));
        QVERIFY(chart->alertText().contains("现价 10 "));
    }

    void sameIdAndLevelShareOneKey()
    {
        chart->commit(QJsonArray{alert("x", 10, "first")});
        // Two objects with one id cannot be stored; the rule is seen through the account's list.
        check(price(9));
        check(price(11));
        QVERIFY(chart->alertText().endsWith("first"));
    }

    void priceIsFoundInNestedReplies_data()
    {
        QTest::addColumn<QByteArray>("body");
        QTest::addColumn<QString>("shown");
        // The price may be nested and may be text; 12.5 is found two objects down.
        QTest::newRow("nested text") << QByteArray(R"({"data":{"quote":{"last":"12.5"}}})") << QStringLiteral("12.5");
        // Text that doesn't parse is passed over, and the search goes on to the next field.
        QTest::newRow("text that is no number") << QByteArray(R"({"last":"n/a","price":12})") << QStringLiteral("12");
        QTest::newRow("no price") << QByteArray(R"({"data":{"close":null}})") << QString();
    }

    void priceIsFoundInNestedReplies()
    {
        QFETCH(QByteArray, body);
        QFETCH(QString, shown);
        chart->commit(QJsonArray{alert("a", 11)});
        // Sets the baseline below 11, so that 12.5 and 12 both cross the level. Without a price in
        // the reply the alert stays silent.
        check(price(10));
        check(quote(body));
        QCOMPARE(chart->alertText(), shown.isEmpty() ? QString() : QStringLiteral("600519.SS 触及提醒价 11 · 现价 %1  ").arg(shown));
    }

    void nothingIsAskedWithoutAlertsOrKey()
    {
        chart->checkAlerts();
        chart->commit(QJsonArray{alert("a", 10)});
        // This key lacks the market, exchange and asset parts that the other bindings have, so no
        // quote can be requested.
        chart->bindAccount(fx.api.get(), QString(), QStringLiteral("600519"));
        chart->checkAlerts();
        // Gives an unwanted request time to arrive before the count is taken.
        QTest::qWait(50);
        QCOMPARE(fx.own->count("GET", kQuote), 0);
    }

    void timerChecksWhileShown()
    {
        chart->commit(QJsonArray{alert("a", 10)});
        fx.own->on("GET", kQuote, price(9));
        chart->setAlertInterval(20);
        chart->show();
        // The test never calls checkAlerts() itself, so both requests must come from the timer.
        QTRY_VERIFY(fx.own->count("GET", kQuote) >= 2);
        chart->hide();
    }

    void replyAfterRebindingIsDropped()
    {
        chart->commit(QJsonArray{alert("a", 10)});
        check(price(9));
        // 9 to 11 would cross the level, so this reply would fire the alert if it were still
        // accepted.
        Reply held = price(11);
        held.hold = true;
        fx.own->queue("GET", kQuote, held);
        chart->checkAlerts();
        // The request must have reached the service before the rebinding, or there would be no
        // late reply to drop.
        QTRY_COMPARE(fx.own->heldCount(), 1);
        chart->bindAccount(fx.api.get(), QString(), QStringLiteral("cn|sse|stock|600000"));
        // Rebinding frees the chart for a new check at once, without waiting for the old reply.
        QVERIFY(!chart->alertInFlight());
        fx.own->releaseAll();
        QTest::qWait(50);
        QVERIFY(chart->alertText().isEmpty());
    }

    void accountDrawingsGoThroughTheStore()
    {
        serveChatHandshake(*fx.own);
        const QJsonObject document{{"schemaVersion", "tovra.chart-annotations/v1"}, {"ownerKey", "acc-1"},
                                   {"instrumentKey", kInstrument}, {"revision", 2}, {"objects", QJsonArray{alert("a", 10)}}};
        fx.own->queue("GET", kRead, Reply::json(200, QJsonDocument(QJsonObject{{"document", document}}).toJson()));
        // Saved as the guest before the account is bound, so the two lists can be told apart at
        // the end.
        chart->commit(QJsonArray{alert("local", 5)});
        chart->bindAccount(fx.api.get(), "acc-1", kInstrument);
        // Editing stays locked until the account's document has arrived.
        QVERIFY(!chart->writable());
        QTRY_COMPARE(chart->drawings(), QJsonArray{alert("a", 10)});
        QVERIFY(chart->writable());
        // Loading a document is no edit, so stepping through the history must neither change the
        // depth nor post an undo.
        const int undo = chart->undoDepth();
        chart->history(false);
        QCOMPARE(chart->undoDepth(), undo);
        QCOMPARE(fx.own->count("POST", kRead + "/undo"), 0);

        Reply held = Reply::json(500, "{}");
        held.hold = true;
        fx.own->queue("POST", kRead + "/patch", held);
        // The list keeps showing the stored alert while the write is pending, and neither edits
        // nor tools are allowed until it is answered.
        chart->commit(QJsonArray{});
        QTRY_COMPARE(fx.own->heldCount(), 1);
        QCOMPARE(chart->drawings(), QJsonArray{alert("a", 10)});
        QVERIFY(!chart->writable());
        QVERIFY(!chart->selectTool("trend"));

        // Signing out reloads the guest's own list.
        chart->bindAccount(fx.api.get(), QString(), kInstrument);
        QCOMPARE(chart->drawings(), QJsonArray{alert("local", 5)});
        // Lets go of the held reply so that it isn't left waiting when the test ends.
        fx.own->releaseAll();
    }
};

TOVRA_TEST(PriceAlertsTest)

#include "price_alerts_test.moc"
