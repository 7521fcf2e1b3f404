/*
 * Checks what a region's page asks for and what it makes of the answers. The catalog says which
 * regions an area offers, regionReads turns a region and a date into a list of queries, and
 * RegionBatch gathers the replies. A batch keeps the rows as series and picks one quote per code
 * from them, so the tests watch both lists. Dates are passed in rather than taken from the clock,
 * which keeps the expected queries and contract months fixed.
 */
#include "support/test_registry.h"
#include "support/json_fixtures.h"

#include "terminal/workspace/terminal_regional_batch.h"
#include "terminal/workspace/terminal_regions.h"

#include <QTest>

namespace {

QStringList offered(const QString& area)
{
    QStringList ids;
    for (const Region& region : regionsCatalog()) {
        if (regionOffered(area, region))
            ids.append(region.id);
    }
    return ids;
}

}  // namespace

class RegionsTest : public QObject {
    Q_OBJECT

private slots:
    void contractMonths_data()
    {
        QTest::addColumn<QDate>("today");
        QTest::addColumn<QString>("first");
        // Contracts run in March, June, September and December and roll on the day after the third
        // Friday; on that Friday the old one still counts. In June 2026 the Fridays are 5, 12 and
        // 19, so the 10th gives 2606 and the 20th gives 2609.
        QTest::newRow("June before expiry") << QDate(2026, 6, 10) << "IF2606.CFX";
        QTest::newRow("June after its third Friday") << QDate(2026, 6, 20) << "IF2609.CFX";
        QTest::newRow("March expiry day itself") << QDate(2026, 3, 20) << "IF2603.CFX";
        QTest::newRow("day after March expiry") << QDate(2026, 3, 21) << "IF2606.CFX";
        QTest::newRow("December rolls into next year") << QDate(2026, 12, 19) << "IF2703.CFX";
        QTest::newRow("month before the quarter's last") << QDate(2026, 1, 15) << "IF2603.CFX";
        // September 2028 begins on a Friday, which puts the third one on the 15th, the earliest
        // day it can fall on.
        QTest::newRow("month opening on a Friday expires on the 15th") << QDate(2028, 9, 15) << "IF2809.CFX";
        QTest::newRow("and rolls on the 16th") << QDate(2028, 9, 16) << "IF2812.CFX";
    }
    void contractMonths()
    {
        QFETCH(QDate, today);
        QFETCH(QString, first);
        const QStringList symbols = contractMonthSymbols(today);
        QCOMPARE(symbols.size(), 3);
        QCOMPARE(symbols.at(0), first);
        // replace changes the string it is called on, so it works on a copy to keep first for the
        // next line.
        QCOMPARE(symbols.at(1), QString(first).replace(0, 2, "IH"));
        QCOMPARE(symbols.at(2), QString(first).replace(0, 2, "IC"));
    }

    void catalogPerArea()
    {
        QCOMPARE(regionsCatalog().size(), 9);
        QCOMPARE(offered("stocks"), (QStringList{"kr", "cn", "hk", "us", "jp", "uk", "eu", "tw", "au"}));
        QCOMPARE(offered("etf"), (QStringList{"cn", "hk", "us"}));
        QCOMPARE(offered("debt"), (QStringList{"cn", "us"}));
        QCOMPARE(offered("derivatives"), QStringList{"cn"});
        QCOMPARE(offered("market"), QStringList{});
        QCOMPARE(findRegion("cn")->name("tw"), QStringLiteral("A 股"));
        QCOMPARE(findRegion("au")->name("xx"), QStringLiteral("澳大利亚"));
        QVERIFY(!findRegion("CN"));
    }

    void readPlans()
    {
        const QDate today(2026, 3, 10);
        const QList<RegionRead> cn = regionReads("stocks", *findRegion("cn"), today);
        QCOMPARE(cn.size(), 10);
        QCOMPARE(cn.at(2).symbol, QStringLiteral("000300.SH"));
        // The window depends on the data: 45 days here, from 24 January to 10 March, 7 for
        // daily_info and cb_daily below, and 370 for the Treasury yields.
        QCOMPARE(cn.at(2).query.toString(),
                 QStringLiteral("domain=Market&dataset=index_daily&start=20260124&end=20260310&limit=1000&ts_code=000300.SH"));
        QCOMPARE(cn.at(6).query.toString(),
                 QStringLiteral("domain=Stocks&dataset=daily&start=20260124&end=20260310&limit=1000&ts_code=600519.SH&labels=1"));
        QCOMPARE(cn.at(6).assetKind, QStringLiteral("stock"));
        QCOMPARE(marketActivityQuery(today).toString(),
                 QStringLiteral("domain=Market&dataset=daily_info&start=20260303&end=20260310&limit=1000"));

        const QList<RegionRead> us = regionReads("stocks", *findRegion("us"), today);
        QCOMPARE(us.first().assetKind, QStringLiteral("global-index"));
        QCOMPARE(us.at(3).dataset, QStringLiteral("us_daily"));
        QCOMPARE(regionReads("etf", *findRegion("hk"), today).first().query.queryItemValue("domain"), QStringLiteral("Stocks"));
        QCOMPARE(regionReads("etf", *findRegion("cn"), today).first().assetKind, QStringLiteral("etf"));

        const QList<RegionRead> treasuries = regionReads("debt", *findRegion("us"), today);
        QCOMPARE(treasuries.size(), 3);
        // The first and third reads send the same query, without a code: one row holds several
        // maturities, and the read's symbol tells takeRows which column to use.
        QCOMPARE(treasuries.at(0).query.toString(), treasuries.at(2).query.toString());
        QCOMPARE(treasuries.at(0).query.queryItemValue("start"), QStringLiteral("20250305"));
        QVERIFY(!treasuries.at(0).query.hasQueryItem("ts_code"));
        const QList<RegionRead> bonds = regionReads("debt", *findRegion("cn"), today);
        QCOMPARE(bonds.size(), 1);
        QCOMPARE(bonds.first().query.toString(),
                 QStringLiteral("domain=Debt&dataset=cb_daily&start=20260303&end=20260310&limit=1000&labels=1"));
        QCOMPARE(regionReads("derivatives", *findRegion("cn"), today).first().symbol, QStringLiteral("IF2603.CFX"));
    }

    void newestRowPerCode()
    {
        RegionRead read{"600519.SH", "stock", "daily", {}};
        // Both orders of the same two rows must end alike: the newest trade_date gives the quote,
        // not the last row read, while series keeps both.
        for (const char* rows : {R"([{"ts_code":"600519.SH","trade_date":"20260105"},{"ts_code":"600519.SH","trade_date":"20260106"}])",
                                 R"([{"ts_code":"600519.SH","trade_date":"20260106"},{"ts_code":"600519.SH","trade_date":"20260105"}])"}) {
            RegionBatch batch;
            batch.takeRows(jsonArray(rows), read, "cn");
            QCOMPARE(batch.series.size(), 2);
            QCOMPARE(batch.quotes.size(), 1);
            QCOMPARE(batch.quotes.first()["trade_date"].toString(), QStringLiteral("20260106"));
            QCOMPARE(batch.quotes.first()["market"].toString(), QStringLiteral("cn"));
            QCOMPARE(batch.quotes.first()["asset"].toString(), QStringLiteral("stock"));
        }
        RegionBatch sameDay;
        // On equal dates the later row wins, so n is 2, and a missing trade_date is filled from
        // date. The row of another code and the one without a code are left out, so series gets
        // two of the four.
        sameDay.takeRows(jsonArray(R"([{"ts_code":"600519.SH","date":"d","n":1},{"ts_code":"600519.SH","date":"d","n":2},
                                       {"ts_code":"OTHER.SH","date":"d"},{}])"),
                         read, "cn");
        QCOMPARE(sameDay.quotes.size(), 1);
        QCOMPARE(sameDay.quotes.first()["n"].toInt(), 2);
        QCOMPARE(sameDay.quotes.first()["trade_date"].toString(), QStringLiteral("d"));
        QCOMPARE(sameDay.series.size(), 2);
    }

    void treasuryYieldsAndWholeDataset()
    {
        const QJsonArray rows = jsonArray(R"([{"y2":4.1,"y10":4.3,"y30":4.6,"date":"d1"},{"y2":4.0,"y30":4.5,"date":"d0"}])");
        RegionBatch batch;
        // UST2Y takes y2, present in both rows, and UST10Y takes y10, present only in the first: 2
        // + 1 = 3 points in series. Each quote is the newest point, so 4.1 from d1 and not 4.0
        // from d0.
        batch.takeRows(rows, {"UST2Y", "rate", "us_tycr", {}}, "us");
        batch.takeRows(rows, {"UST10Y", "rate", "us_tycr", {}}, "us");
        QCOMPARE(batch.series.size(), 3);
        QCOMPARE(batch.quotes.size(), 2);
        QCOMPARE(batch.quotes.at(0)["symbol"].toString(), QStringLiteral("UST2Y"));
        QCOMPARE(batch.quotes.at(0)["close"].toDouble(), 4.1);
        QCOMPARE(batch.quotes.at(1)["close"].toDouble(), 4.3);

        RegionBatch bonds;
        // This read keeps B1 and B2 side by side, while the row without a code adds no quote:
        // three rows give two.
        bonds.takeRows(jsonArray(R"([{"ts_code":"B1"},{"name":"no code"},{"ts_code":"B2"}])"), {"", "debt", "cb_daily", {}}, "cn");
        QCOMPARE(bonds.quotes.size(), 2);
    }

    void failuresAndPublishedRows()
    {
        RegionBatch batch;
        batch.fail("first", false);
        batch.fail("denied", true);
        QVERIFY(batch.authFailed);
        QCOMPARE(batch.errors, (QStringList{"denied", "first"}));

        RegionBatch published;
        const QJsonObject reply = jsonObject(
            R"({"source":"S","workspace":{"id":"etf","rows":[{"symbol":"SPY"},{"symbol":"XLF"},{"ts_code":"QQQ"}]}})");
        // A row is known by its symbol or its ts_code, so QQQ is found, and XLF, which is not in
        // the list, is dropped.
        QVERIFY(published.takePublished(reply, {"SPY", "QQQ"}, "us", "en"));
        QCOMPARE(published.published.size(), 2);
        QCOMPARE(published.published.at(1)["asset"].toString(), QStringLiteral("us-stock"));
        QCOMPARE(published.publishedNote, QStringLiteral("Published workspace quotes   ·   S"));
        RegionBatch other;
        // Here the workspace id is stocks instead of etf, and the reply is refused although it
        // holds SPY.
        QVERIFY(!other.takePublished(jsonObject(R"({"workspace":{"id":"stocks","rows":[{"symbol":"SPY"}]}})"), {"SPY"}, "us", "en"));
    }
};

TOVRA_TEST(RegionsTest)
#include "regions_test.moc"
