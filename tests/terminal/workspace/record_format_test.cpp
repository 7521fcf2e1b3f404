/*
 * Checks the path from raw JSON records to what a reader gets: a heading for each key, a choice of
 * columns, a text for each cell, and a CSV export written to disk. The first three run from
 * tables, in which the _data method fills the rows and the method of the same name runs once for
 * each. Cell values are given as JSON text, so the quotes in a case decide whether the code sees a
 * number or a string.
 */
#include "support/test_registry.h"
#include "support/json_fixtures.h"

#include "terminal/workspace/terminal_record_export.h"
#include "terminal/workspace/terminal_record_format.h"
#include "terminal/workspace/terminal_record_headings.h"

#include <QDir>
#include <QFile>
#include <QTemporaryDir>
#include <QTest>

class RecordFormatTest : public QObject {
    Q_OBJECT

private slots:
    void headings_data()
    {
        QTest::addColumn<QString>("key");
        QTest::addColumn<QString>("language");
        QTest::addColumn<QString>("heading");
        QTest::newRow("own table cn") << "cname" << "cn" << QStringLiteral("基金名称");
        QTest::newRow("own table tw") << "cname" << "tw" << QStringLiteral("基金名稱");
        QTest::newRow("own table en") << "cname" << "en" << "Fund name";
        QTest::newRow("tw differs") << "peTtm" << "tw" << QStringLiteral("本益比（TTM）");
        QTest::newRow("unknown language reads cn") << "cname" << "fr" << QStringLiteral("基金名称");
        // The shared headings serve the Chinese settings: tw gets the simplified text, while en
        // passes them by and builds Ts code from the key.
        QTest::newRow("shared heading in tw") << "ts_code" << "tw" << QStringLiteral("证券代码");
        QTest::newRow("shared heading in en") << "ts_code" << "en" << "Ts code";
        // Without a table entry the heading is made from the key: camel case is split before its
        // capitals, underscores become spaces, and the first letter is raised. A run of capitals
        // such as ABC is not split.
        QTest::newRow("camel case") << "freshnessClass" << "cn" << "Freshness Class";
        QTest::newRow("camel case en") << "sourceAsOf" << "en" << "Source As Of";
        QTest::newRow("underscores en") << "trade_date" << "en" << "Trade date";
        QTest::newRow("capitals stay") << "ABC" << "en" << "ABC";
        QTest::newRow("leading digit") << "1w" << "tw" << "1w";
        QTest::newRow("empty") << "" << "cn" << "";
        QTest::newRow("case-sensitive lookup") << "Cname" << "en" << "Cname";
    }
    void headings()
    {
        QFETCH(QString, key);
        QFETCH(QString, language);
        QFETCH(QString, heading);
        QCOMPARE(recordHeading(key, language), heading);
    }

    void columnChoice_data()
    {
        QTest::addColumn<QString>("rows");
        QTest::addColumn<QStringList>("keys");
        QTest::newRow("ts_code hides symbol and ticker")
            << R"([{"ts_code":"a","symbol":"b","ticker":"c"}])" << QStringList{"ts_code"};
        QTest::newRow("csname hides cname") << R"([{"csname":"a","cname":"b","extname":"c"}])" << QStringList{"csname"};
        // Three near misses survive: identifier, prevRevision and sequel resemble the hidden id,
        // revision and sequence, so a likeness in part must not be enough to hide a key.
        QTest::newRow("technical keys never show")
            << QStringLiteral("[{\"id\":1,\"x\":1,\"uuid\":\"u\",\"field\":\"f\",\"endpoint\":\"e\","
                              "\"schemaVersion\":\"v\",\"contentHash\":\"h\",\"sha256\":\"s\",\"row_seq\":1,"
                              "\"sequence\":2,\"sourceId\":\"s\",\"source-id\":\"s\",\"event_key\":\"k\","
                              "\"createdAt\":\"c\",\"updated_at\":\"u\",\"metadata\":\"m\",\"batchNo\":1,"
                              "\"revision\":1,\"cursor\":\"c\",\"payload\":\"p\",\"ingestedAt\":\"i\","
                              "\"_private\":1,\"sequel\":\"s\",\"prevRevision\":1,\"identifier\":\"i\"}]")
            << QStringList{"identifier", "prevRevision", "sequel"};
        // In a regular expression a plain $ also matches before a final line feed, which would
        // take this key for id. The JSON escape in the first string and the C++ escape in the
        // second give the same key.
        QTest::newRow("a key ends at its end, not before a line feed")
            << QStringLiteral("[{\"id\\n\":1,\"x\":1}]") << QStringList{"id\n"};
        // Columns come from more than the first row, so a null there does not rule close out.
        QTest::newRow("null first, number later") << R"([{"close":null},{"close":3}])" << QStringList{"close"};
        // An object needs some text, here its name, to earn a column; false is a value and counts.
        QTest::newRow("blank text, textless object and arrays skipped")
            << R"([{"a":"  ","b":{"n":1},"c":[1],"d":{"name":"x"},"e":false}])" << QStringList{"d", "e"};
        // Four known keys come first in a fixed order, then capitals before small letters: Alpha,
        // Gamma, beta. That makes seven, so delta and zeta fall away.
        QTest::newRow("nine keys give seven, priority first, then code-unit order")
            << R"([{"zeta":1,"Alpha":1,"beta":1,"close":1,"name":"n","title":"t","Gamma":1,"delta":1,"trade_date":"d"}])"
            << QStringList{"title", "name", "trade_date", "close", "Alpha", "Gamma", "beta"};
        QTest::newRow("plain values") << R"([1,"two"])" << QStringList{};
    }
    void columnChoice()
    {
        QFETCH(QString, rows);
        QFETCH(QStringList, keys);
        QCOMPARE(presentationKeys(jsonArray(rows.toUtf8().constData())), keys);
    }

    void cellTexts_data()
    {
        QTest::addColumn<QString>("key");
        QTest::addColumn<QString>("value");
        QTest::addColumn<QString>("language");
        QTest::addColumn<QString>("text");
        QTest::newRow("date number") << "trade_date" << "20260105" << "cn" << "2026-01-05";
        QTest::newRow("date text") << "ann_date" << R"("20260105")" << "cn" << "2026-01-05";
        QTest::newRow("no such date") << "trade_date" << R"("20261345")" << "cn" << "20261345";
        QTest::newRow("already hyphenated") << "date" << R"("2026-01-05")" << "cn" << "2026-01-05";
        QTest::newRow("below a thousand") << "close" << "999.5" << "cn" << "999.5";
        QTest::newRow("grouped") << "close" << "1234.5" << "cn" << "1,234.5";
        QTest::newRow("million and a half") << "amount" << "1500000.5" << "cn" << "1,500,000.5";
        // Grouping depends on the key: 2024 stays whole under year but becomes 2,024 under value.
        QTest::newRow("year ungrouped") << "year" << "2024" << "cn" << "2024";
        QTest::newRow("year elsewhere grouped") << "value" << "2024" << "cn" << "2,024";
        QTest::newRow("label is a heading") << "label" << R"("upstream")" << "cn" << QStringLiteral("上游");
        QTest::newRow("language object") << "name" << R"({"cn":"甲","en":"A"})" << "en" << "A";
        QTest::newRow("array length") << "tags" << "[1,2,3]" << "cn" << "[3]";
        QTest::newRow("boolean") << "ok" << "true" << "cn" << QStringLiteral("✓");
    }
    void cellTexts()
    {
        QFETCH(QString, key);
        QFETCH(QString, value);
        QFETCH(QString, language);
        QFETCH(QString, text);
        QCOMPARE(recordText(key, json(value.toUtf8().constData()), language), text);
    }

    void helpers()
    {
        // Repeated sources stay, so S appears twice, while sourceAsOf is left out because it is a
        // number here and not text.
        QCOMPARE(sourceLine(jsonObject(R"({"source":"S","meta":{"source":"S","asOf":"T"},"as_of":"A","sourceAsOf":1})")),
                 QStringLiteral("A   ·   S   ·   S   ·   T"));
        QCOMPARE(sourceLine(jsonObject("{}")), QString());
        QCOMPARE(stockCode(jsonObject(R"({"symbol":3,"ts_code":"","ticker":"T","security_code":"S"})")), QStringLiteral("T"));
        QCOMPARE(stockCode(jsonObject(R"({"security_code":"S"})")), QStringLiteral("S"));
        // A section already in the record is overwritten, and the bare 2 is wrapped as value so
        // that it can carry one.
        QCOMPARE(group("market", json(R"([{"a":1,"section":"old"},2])")),
                 jsonArray(R"([{"a":1,"section":"market"},{"value":2,"section":"market"}])"));
        QVERIFY(recordMatches(json(R"({"Trade_Date":1})"), "trade_date"));
        QVERIFY(!recordMatches(json(R"({"a":"b"})"), "zz"));
    }

    void csvFile()
    {
        const QJsonArray records = jsonArray(
            "[{\"name\":\"A \\\"q\\\"\",\"close\":1234.5,\"nested\":{\"k\":[1]}},{\"name\":\"hidden\"},{\"name\":\"中\",\"close\":null}]");
        // The flags go by position, so the second record is left out. Inside a field a quote is
        // doubled, a nested object is written as compact JSON, and a null and a missing key both
        // become a dash. Numbers stay ungrouped, 1234.5, unlike in recordText.
        const QByteArray bytes = csvBytes(records, {true, false, true}, "en");
        QCOMPARE(bytes, QByteArray("\"name\",\"close\",\"nested\"\r\n"
                                   "\"A \"\"q\"\"\",\"1234.5\",\"{\"\"k\"\":[1]}\"\r\n")
                            + QStringLiteral("\"中\",\"—\",\"—\"\r\n").toUtf8());
        QVERIFY(!bytes.startsWith("\xEF\xBB\xBF"));
        QCOMPARE(csvBytes(records, {true, false, true}, "cn").split('\r').first(),
                 QStringLiteral("\"名称\",\"收盘\",\"nested\"").toUtf8());

        QJsonObject wide;
        for (int i = 0; i < 20; ++i)
            wide.insert(QStringLiteral("k%1").arg(i, 2, 10, QLatin1Char('0')), i);
        // The file has its own limit of 12 columns, more than the seven of presentationKeys. No
        // key here contains a comma, so the commas in the header count the columns.
        const QByteArray header = csvBytes(QJsonArray{wide}, {}, "en").split('\r').first();
        QCOMPARE(header.count(',') + 1, 12);
        QCOMPARE(csv(QString()), QStringLiteral("\"\""));
        QCOMPARE(exportName("", "stocks", "financials"), QStringLiteral("tovra-stocks-financials.csv"));
        QCOMPARE(exportName("reports", "", ""), QStringLiteral("tovra-reports.csv"));
    }

    void failingTargetLeavesNoFile()
    {
        QTemporaryDir dir;
        const QString missing = dir.filePath("absent/out.csv");
        QVERIFY(!writeExport(missing, "x").isEmpty());
        QVERIFY(!QFile::exists(missing));
        QVERIFY(!writeExport(dir.path(), "x").isEmpty());
        const QString good = dir.filePath("out.csv");
        QCOMPARE(writeExport(good, "a,b\r\n"), QString());
        QFile file(good);
        QVERIFY(file.open(QIODevice::ReadOnly));
        QCOMPARE(file.readAll(), QByteArray("a,b\r\n"));
        // Only the finished file may be left: neither the failed writes nor the good one may leave
        // a temporary file beside it.
        QCOMPARE(QDir(dir.path()).entryList(QDir::Files), QStringList{"out.csv"});
    }
};

TOVRA_TEST(RecordFormatTest)
#include "record_format_test.moc"
