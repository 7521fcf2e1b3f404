/*
 * Checks the client's calls to the outside quote service: a chart by range, a chart between two
 * dates, and a text search. The fixture supplies the API object and two loopback servers, fx.own
 * for the product's own service and fx.provider for the outside one. Results arrive through
 * callbacks in a ResultLog, so each test waits for the log to grow before it reads the last entry.
 * The tests go from the request that is sent, through arguments refused before sending, to replies
 * refused after they arrive. The two chart calls differ in how strict they are, and the tables pin
 * down those differences.
 */
#include "api_fixtures.h"
#include "market/market_model.h"
#include "service/tovra_api.h"
#include "support/loopback_server.h"
#include "support/service_fixture.h"
#include "support/test_registry.h"

#include <QJsonArray>
#include <QJsonDocument>
#include <QTest>

namespace {

// A chart reply of the outside service with two daily bars.
QByteArray chartReply(const QString& symbol, const QJsonValue& error = QJsonValue::Null, int results = 1)
{
    // The price arrays run parallel to the timestamps, so entry 0 of each belongs to the first
    // bar. The times are 86400 seconds apart; 1704810600 is 14:30 UTC on 9 January 2024, or 09:30
    // in New York.
    const QJsonObject series{
        {"meta", QJsonObject{{"symbol", symbol}, {"currency", "USD"}, {"exchangeTimezoneName", "America/New_York"}}},
        {"timestamp", QJsonArray{1704810600, 1704897000}},
        {"indicators", QJsonObject{{"quote", QJsonArray{QJsonObject{{"open", QJsonArray{185.0, 184.3}},
                                                                    {"high", QJsonArray{186.4, 186.0}},
                                                                    {"low", QJsonArray{183.9, 183.6}},
                                                                    {"close", QJsonArray{185.1, 185.6}},
                                                                    {"volume", QJsonArray{4.6e7, 4.9e7}}}}}}},
    };
    QJsonArray list;
    // Repeats the same series, so 2 gives a reply with one result too many and 0 an empty list.
    for (int i = 0; i < results; ++i)
        list.append(series);
    QJsonObject chart{{"result", list}};
    // A null error is written out as null, while an undefined one leaves the member out. The two
    // chart calls treat these replies differently.
    if (!error.isUndefined())
        chart.insert("error", error);
    return QJsonDocument(QJsonObject{{"chart", chart}}).toJson(QJsonDocument::Compact);
}

// A plain enum, because the kind travels through the test tables as an int column.
enum Call { Range, Between, Search };

}  // namespace

class PublicQuotesTest : public QObject {
    Q_OBJECT

    ServiceFixture fx;

    // Sends one table row to the call it is meant for. Range reads text and range, Between reads
    // text and both dates, and any other kind is a search that reads the text alone; the remaining
    // arguments are ignored.
    void call(int kind, const QString& text, const QString& range, QDate from, QDate to, TovraCallback callback)
    {
        if (kind == Range)
            fx.api->publicHistory(text, range, std::move(callback));
        else if (kind == Between)
            fx.api->publicHistoryBetween(text, from, to, std::move(callback));
        else
            fx.api->publicSearch(text, std::move(callback));
    }

private slots:
    // Runs before every data row. The tests count requests exactly, so each row depends on a
    // provider that has seen none yet.
    void init() { QVERIFY(fx.start()); }

    void rangeRequestAsksForTheNormalisedSymbol_data()
    {
        // The path column holds the decoded path, as the server records it, while the query column
        // holds the raw bytes and so fixes the order of the parameters too.
        QTest::addColumn<QString>("symbol");
        QTest::addColumn<QString>("range");
        QTest::addColumn<QString>("path");
        QTest::addColumn<QByteArray>("query");
        QTest::newRow("trimmed and upper-cased") << " aapl " << "1mo" << "/v8/finance/chart/AAPL"
                                                << QByteArray("range=1mo&interval=1d");
        // The interval follows from the range: 1d asks for 5-minute bars, 5d for 15-minute bars,
        // and the longer ranges in this table for daily ones.
        QTest::newRow("index, intraday") << "^gspc" << "1d" << "/v8/finance/chart/^GSPC" << QByteArray("range=1d&interval=5m");
        QTest::newRow("five days") << "0700.hk" << "5d" << "/v8/finance/chart/0700.HK" << QByteArray("range=5d&interval=15m");
        QTest::newRow("currency pair") << "EURUSD=X" << "max" << "/v8/finance/chart/EURUSD=X"
                                       << QByteArray("range=max&interval=1d");
        QTest::newRow("future") << "GC=F" << "ytd" << "/v8/finance/chart/GC=F" << QByteArray("range=ytd&interval=1d");
        QTest::newRow("share class") << "brk-b" << "10y" << "/v8/finance/chart/BRK-B" << QByteArray("range=10y&interval=1d");
    }

    void rangeRequestAsksForTheNormalisedSymbol()
    {
        QFETCH(QString, symbol);
        QFETCH(QString, range);
        QFETCH(QString, path);
        QFETCH(QByteArray, query);

        // Signed in, so there is something that must not leak to the outside service.
        fx.own->on("POST", "/api/login", Reply{200, {{"Set-Cookie", "sid=s1; Secure; HttpOnly; Path=/"}}, "{}"});
        ResultLog log;
        fx.api->login(QStringLiteral("u"), QStringLiteral("p"), log.slot());
        // The login takes the first place in the log, which is why the chart result is awaited as
        // the second.
        QTRY_COMPARE(log.size(), 1);

        // Takes the part after the last slash, so /v8/finance/chart/AAPL gives AAPL. The reply has
        // to name this symbol, or the client would refuse the chart.
        const QString normalised = path.mid(path.lastIndexOf(QLatin1Char('/')) + 1);
        fx.provider->on("GET", path, Reply::json(200, chartReply(normalised)));
        fx.api->publicHistory(symbol, range, log.slot());
        QTRY_COMPARE(log.size(), 2);
        QVERIFY2(log.last().ok(), qPrintable(log.last().message));
        QCOMPARE(log.last().status, 200);

        const auto sent = fx.provider->requests();
        // The login went to fx.own, so the provider sees the chart request and nothing else.
        QCOMPARE(sent.size(), 1);
        QCOMPARE(sent[0].path, path);
        QCOMPARE(sent[0].rawQuery, query);
        for (const char* name : {"Cookie", "X-Assistant-Account", "X-CSRF-Token", "Origin"})
            QVERIFY2(!sent[0].hasHeader(name), name);

        // The accepted reply is what the history parser reads.
        const Prices prices = parseHistory(log.last().body, true);
        // Two timestamps in the reply become two candles.
        QCOMPARE(prices.candles.size(), 2);
        QCOMPARE(prices.source, QStringLiteral("Yahoo Finance"));
    }

    void datedRequestCoversTheWindow()
    {
        fx.provider->on("GET", "/v8/finance/chart/MSFT", Reply::json(200, chartReply("MSFT")));
        ResultLog log;
        // The same day at both ends is a valid window. The expected query starts one day before it
        // and ends two days after it, 259200 seconds in total, or three days.
        fx.api->publicHistoryBetween(QStringLiteral("MSFT"), QDate(2024, 1, 10), QDate(2024, 1, 10), log.slot());
        QTRY_COMPARE(log.size(), 1);
        QVERIFY2(log.last().ok(), qPrintable(log.last().message));
        // 9 January 2024 and 12 January 2024, both at midnight UTC.
        QCOMPARE(fx.provider->requests().constLast().rawQuery,
                 QByteArray("period1=1704758400&period2=1705017600&interval=1d"));
    }

    void searchSendsTheTextAsGiven()
    {
        fx.provider->on("GET", "/v1/finance/search", Reply::json(200, R"({"quotes":[{"symbol":"MSFT"}]})"));
        ResultLog log;
        // The blanks at both ends are dropped and those inside are kept. The text also has +, &,
        // =, # and Chinese characters, which would break the query if they went out unescaped.
        fx.api->publicSearch(QStringLiteral("  C++ & co=1 #2 腾讯 "), log.slot());
        QTRY_COMPARE(log.size(), 1);
        QVERIFY(log.last().ok());
        QCOMPARE(log.last().body.value("quotes").toArray().size(), 1);

        const LoopbackServer::Request sent = fx.provider->requests().constLast();
        const auto items = sent.query.queryItems(QUrl::FullyDecoded);
        // Three items prove that & and = inside the text did not split it into further parameters.
        QCOMPARE(items.size(), 3);
        QCOMPARE(items[0], qMakePair(QStringLiteral("q"), QStringLiteral("C++ & co=1 #2 腾讯")));
        QCOMPARE(items[1], qMakePair(QStringLiteral("quotesCount"), QStringLiteral("18")));
        QCOMPARE(items[2], qMakePair(QStringLiteral("newsCount"), QStringLiteral("0")));
        // Many servers read a bare plus sign in a query as a blank, so the ones in C++ have to go
        // out percent-encoded.
        QVERIFY(!sent.rawQuery.contains('+'));

        // 100 characters is the longest text accepted; the table below has 101 refused. The count
        // of 2 shows that this one was really sent.
        fx.api->publicSearch(QString(100, QLatin1Char('a')), log.slot());
        QTRY_COMPARE(log.size(), 2);
        QCOMPARE(fx.provider->count("GET", "/v1/finance/search"), 2);
    }

    void badArgumentsNeverLeaveTheClient_data()
    {
        // Arguments that a row's kind does not read are left empty, so the refusal can come only
        // from the value that the row is named after.
        QTest::addColumn<int>("kind");
        QTest::addColumn<QString>("text");
        QTest::addColumn<QString>("range");
        QTest::addColumn<QDate>("from");
        QTest::addColumn<QDate>("to");
        QTest::addColumn<QString>("message");

        const QString rangeText = QStringLiteral("该代码或时间范围无效。");
        const QString periodText = QStringLiteral("Invalid chart period");
        const QString searchText = QStringLiteral("请输入 1–100 个字符。");
        const QDate day(2024, 1, 10);
        QTest::newRow("range in upper case") << int(Range) << "AAPL" << "1D" << QDate() << QDate() << rangeText;
        QTest::newRow("unknown range") << int(Range) << "AAPL" << "1m" << QDate() << QDate() << rangeText;
        // The symbol has nothing but capital letters, so its length is the sole reason for the
        // refusal.
        QTest::newRow("41 characters") << int(Range) << QString(41, QLatin1Char('A')) << "1y" << QDate() << QDate() << rangeText;
        QTest::newRow("blank inside") << int(Range) << "AA PL" << "1y" << QDate() << QDate() << rangeText;
        QTest::newRow("path characters") << int(Range) << "AAPL/../X" << "1y" << QDate() << QDate() << rangeText;
        QTest::newRow("query characters") << int(Range) << "AAPL?range=max" << "1y" << QDate() << QDate() << rangeText;
        QTest::newRow("empty symbol") << int(Range) << "  " << "1y" << QDate() << QDate() << rangeText;
        // The dated call takes the symbol as it stands. The range call would trim it and make it
        // upper case, so aapl passes there and fails here.
        QTest::newRow("dated lower case") << int(Between) << "aapl" << "" << day << day << periodText;
        QTest::newRow("dated trailing line end") << int(Between) << "AAPL\n" << "" << day << day << periodText;
        // 30 February gives an invalid QDate, which has to be caught before it is turned into a
        // number of seconds.
        QTest::newRow("dated invalid date") << int(Between) << "AAPL" << "" << QDate(2024, 2, 30) << day << periodText;
        // 11 January to 10 January is refused, while the dated test above shows that equal dates
        // pass.
        QTest::newRow("dated from after to") << int(Between) << "AAPL" << "" << day.addDays(1) << day << periodText;
        QTest::newRow("empty search") << int(Search) << "" << "" << QDate() << QDate() << searchText;
        // Three blanks are nothing once trimmed, so they get the same message as an empty text.
        QTest::newRow("blank search") << int(Search) << "   " << "" << QDate() << QDate() << searchText;
        QTest::newRow("101 characters") << int(Search) << QString(101, QLatin1Char('a')) << "" << QDate() << QDate()
                                        << searchText;
    }

    void badArgumentsNeverLeaveTheClient()
    {
        QFETCH(int, kind);
        QFETCH(QString, text);
        QFETCH(QString, range);
        QFETCH(QDate, from);
        QFETCH(QDate, to);
        QFETCH(QString, message);
        ResultLog log;
        call(kind, text, range, from, to, log.slot());
        // The fixture checks both the message and that no request went out.
        fx.expectLocalRefusal(log, message);
    }

    void chartReplyMustBeTheRequestedSymbols_data()
    {
        QTest::addColumn<int>("kind");
        // status is what the provider sends and expectedStatus what the caller sees. An empty
        // message marks an accepted reply, and a star marks a failure handed on as it came.
        QTest::addColumn<int>("status");
        QTest::addColumn<QByteArray>("reply");
        QTest::addColumn<int>("expectedStatus");
        QTest::addColumn<QString>("message");

        const QString rangeText = QStringLiteral("数据源未返回该证券的图表。");
        const QString mismatch = QStringLiteral("Chart symbol mismatch");
        const QByteArray noError = chartReply("AAPL", QJsonValue::Undefined);
        // Symbols are compared without regard to case, so a reply for aapl satisfies a request for
        // AAPL in both calls.
        QTest::newRow("range: symbol in other case") << int(Range) << 200 << chartReply("aapl") << 200 << QString();
        QTest::newRow("dated: symbol in other case") << int(Between) << 200 << chartReply("aapl") << 200 << QString();
        // The same reply, two outcomes: the range call insists on an error member that is null,
        // while the dated call accepts a chart without one.
        QTest::newRow("range: no error member") << int(Range) << 200 << noError << 200 << rangeText;
        QTest::newRow("dated: no error member") << int(Between) << 200 << noError << 200 << QString();
        QTest::newRow("range: error present")
            << int(Range) << 200 << chartReply("AAPL", QJsonObject{{"code", "Not Found"}}) << 200 << rangeText;
        // For a wrong symbol the range call keeps status 200 and reports through the message,
        // while the dated call turns the status into 502.
        QTest::newRow("range: other symbol") << int(Range) << 200 << chartReply("MSFT") << 200 << rangeText;
        QTest::newRow("dated: other symbol") << int(Between) << 200 << chartReply("MSFT") << 502 << mismatch;
        QTest::newRow("range: two results") << int(Range) << 200 << chartReply("AAPL", QJsonValue::Null, 2) << 200 << rangeText;
        QTest::newRow("dated: no result") << int(Between) << 200 << chartReply("AAPL", QJsonValue::Null, 0) << 502 << mismatch;
        QTest::newRow("dated: symbol not text")
            << int(Between) << 200 << QByteArray(R"({"chart":{"result":[{"meta":{"symbol":1}}]}})") << 502 << mismatch;
        QTest::newRow("range: failure passes unchanged")
            << int(Range) << 404 << QByteArray(R"({"chart":{"error":{"description":"No data"}}})") << 404 << QString("*");
    }

    void chartReplyMustBeTheRequestedSymbols()
    {
        QFETCH(int, kind);
        QFETCH(int, status);
        QFETCH(QByteArray, reply);
        QFETCH(int, expectedStatus);
        QFETCH(QString, message);
        fx.provider->on("GET", "/v8/finance/chart/AAPL", Reply::json(status, reply));
        ResultLog log;
        // Range and dates are both filled in, since call() picks the ones that the row's kind
        // needs.
        call(kind, QStringLiteral("AAPL"), QStringLiteral("1y"), QDate(2024, 1, 2), QDate(2024, 3, 1), log.slot());
        QTRY_COMPARE(log.size(), 1);
        QCOMPARE(log.last().status, expectedStatus);
        if (message == QLatin1String("*")) {
            // A failed read reaches the caller as the pipeline built it, body included.
            QVERIFY(!log.last().ok());
            QCOMPARE(log.last().body, QJsonDocument::fromJson(reply).object());
        } else {
            QCOMPARE(log.last().message, message);
            // Works in both directions: an accepted chart must have a body, and a refused one must
            // not carry the rejected data along. Status 200 alone does not tell the two apart.
            QCOMPARE(log.last().body.isEmpty(), !message.isEmpty());
        }
    }
};

TOVRA_TEST(PublicQuotesTest)

#include "public_quotes_test.moc"
