/*
 * Checks the steps that turn a JSON reply into a table: collect makes records of it, columns picks
 * and orders their keys, heading names a column in a language, and scalar gives the text of one
 * cell. Each step is tested alone, mostly through rows of literal input and expected output.
 */
#include "support/test_registry.h"
#include "support/json_fixtures.h"

#include "market/terminal_records.h"

#include <QJsonDocument>
#include <QJsonObject>
#include <QTest>

class TerminalRecordsTest : public QObject {
    Q_OBJECT

private slots:
    // Both columns hold JSON as text, parsed in the test, so a row can state a reply of any shape
    // next to the records it should give.
    void collectShapes_data()
    {
        QTest::addColumn<QString>("reply");
        QTest::addColumn<QString>("records");
        // Objects pass through as they are, while anything else in the array, null included, is
        // wrapped under the key "value" so that it has a column.
        QTest::newRow("mixed array") << R"([1,"a",{"k":1},null,[2]])"
                                     << R"([{"value":1},{"value":"a"},{"k":1},{"value":null},{"value":[2]}])";
        // Facts win whatever the order in the reply, and the documents are then dropped, not
        // appended.
        QTest::newRow("facts before documents") << R"({"documents":[{"d":1}],"facts":[{"f":1}]})"
                                                << R"([{"f":1}])";
        // Facts must be an array to count. As an object it is skipped, and the search goes on to
        // the documents.
        QTest::newRow("facts object passed over") << R"({"facts":{"f":1},"documents":[2]})"
                                                  << R"([{"value":2}])";
        // With no known list inside, each key becomes a record of its own. They come in key order,
        // a before b, because QJsonObject keeps its keys sorted.
        QTest::newRow("label and value per key") << R"({"b":2,"a":{"x":1}})"
                                                 << R"([{"label":"a","value":{"x":1}},{"label":"b","value":2}])";
        QTest::newRow("rows found by the row finder stay bare") << R"({"rows":[1,2]})" << R"([1,2])";
        // An empty list doesn't end the search, so the facts are still found.
        QTest::newRow("empty rows fall through") << R"({"items":[],"facts":[3]})" << R"([{"value":3}])";
        QTest::newRow("string") << R"("text")" << R"([{"value":"text"}])";
        QTest::newRow("number") << R"(4.5)" << R"([{"value":4.5}])";
        QTest::newRow("boolean") << R"(false)" << R"([{"value":false}])";
        // A null reply gives no record, whereas a null inside an array gives one with a null
        // value.
        QTest::newRow("null") << R"(null)" << R"([])";
        QTest::newRow("empty object") << R"({})" << R"([])";
    }
    void collectShapes()
    {
        QFETCH(QString, reply);
        QFETCH(QString, records);
        QCOMPARE(TerminalRecords::collect(json(reply.toUtf8().constData())),
                 json(records.toUtf8().constData()).toArray());
    }

    void collectUndefined()
    {
        // Tested apart from the table because JSON text can't express an undefined value, as when
        // a key is missing.
        QVERIFY(TerminalRecords::collect(QJsonValue(QJsonValue::Undefined)).isEmpty());
    }

    void columnOrder()
    {
        // Covers three rules: ts_code leads although it first appears in the second record; close
        // comes before Zeta although the object's own key order puts capitals first; and the
        // number 5 adds no column.
        const QJsonArray records = json(R"([{"close":1,"Zeta":2},{"alpha":3,"ts_code":"x"},5])").toArray();
        QCOMPARE(TerminalRecords::columns(records), (QStringList{"ts_code", "close", "Zeta", "alpha"}));
        QVERIFY(TerminalRecords::columns(QJsonArray{}).isEmpty());
        QVERIFY(TerminalRecords::columns(QJsonArray{1, "x", QJsonArray{}}).isEmpty());

        QJsonObject wide;
        // Zero-padding to two digits makes the sorted key order match the numeric one, k00 to k19.
        for (int i = 0; i < 20; ++i)
            wide.insert(QStringLiteral("k%1").arg(i, 2, 10, QLatin1Char('0')), i);
        // This makes 21 keys against a cap of 12. The key "value" sorts last yet must lead, which
        // leaves 11 places, k00 to k10.
        wide.insert("value", 1);
        const QStringList columns = TerminalRecords::columns(QJsonArray{wide});
        QCOMPARE(columns.size(), 12);
        QCOMPARE(columns.first(), QStringLiteral("value"));
        QCOMPARE(columns.at(1), QStringLiteral("k00"));
        QCOMPARE(columns.last(), QStringLiteral("k10"));
    }

    void headings_data()
    {
        QTest::addColumn<QString>("key");
        QTest::addColumn<QString>("language");
        QTest::addColumn<QString>("heading");
        QTest::newRow("en") << "pct_chg" << "en" << "pct chg";
        QTest::newRow("en keeps case") << "Trade_Date_X" << "en" << "Trade Date X";
        QTest::newRow("cn") << "pct_chg" << "cn" << "涨跌幅";
        QTest::newRow("tw uses the same table") << "pct_chg" << "tw" << "涨跌幅";
        // There are two sources of Chinese names, and this row pins which one is asked first; the
        // next row is answered by the second.
        QTest::newRow("table wins over field names") << "close" << "cn" << "收盘";
        QTest::newRow("field name") << "market_cap" << "cn" << "总市值";
        QTest::newRow("unknown") << "mystery" << "cn" << "mystery";
    }
    void headings()
    {
        QFETCH(QString, key);
        QFETCH(QString, language);
        QFETCH(QString, heading);
        QCOMPARE(TerminalRecords::heading(key, language), heading);
    }

    void scalars_data()
    {
        QTest::addColumn<QJsonValue>("value");
        QTest::addColumn<QString>("preferred");
        QTest::addColumn<QString>("text");
        QTest::newRow("string") << QJsonValue("x") << "cn" << "x";
        // The sum is stored as 0.30000000000000004, so the text must be rounded to fewer digits
        // than a double holds.
        QTest::newRow("float noise") << QJsonValue(0.1 + 0.2) << "cn" << "0.3";
        QTest::newRow("integer") << QJsonValue(12.5) << "cn" << "12.5";
        QTest::newRow("large") << QJsonValue(1e15) << "cn" << "1e+15";
        QTest::newRow("true") << QJsonValue(true) << "cn" << "✓";
        QTest::newRow("false") << QJsonValue(false) << "cn" << "×";
        const QJsonObject texts{{"cn", "中文"}, {"name", "other"}};
        QTest::newRow("preferred key") << QJsonValue(texts) << "cn" << "中文";
        QTest::newRow("name when the language is missing") << QJsonValue(texts) << "en" << "other";
        // A preferred key that holds a number is passed over like a missing one, and the search
        // continues to the id.
        QTest::newRow("preferred key not text") << QJsonValue(QJsonObject{{"cn", 1}, {"id", "i"}}) << "cn" << "i";
        // With no preferred key the fixed order decides. Title wins although symbol comes first in
        // the object's sorted keys.
        QTest::newRow("title before symbol") << QJsonValue(QJsonObject{{"symbol", "s"}, {"title", "t"}}) << "" << "t";
        QTest::newRow("object without text") << QJsonValue(QJsonObject{{"x", 1}}) << "cn" << "—";
        // An array is shown as its length in brackets, not as its contents.
        QTest::newRow("array") << QJsonValue(QJsonArray{1, 2, 3}) << "cn" << "[3]";
        QTest::newRow("null") << QJsonValue(QJsonValue::Null) << "cn" << "—";
        QTest::newRow("undefined") << QJsonValue(QJsonValue::Undefined) << "cn" << "—";
    }
    void scalars()
    {
        QFETCH(QJsonValue, value);
        QFETCH(QString, preferred);
        QFETCH(QString, text);
        QCOMPARE(TerminalRecords::scalar(value, preferred), text);
    }
};

TOVRA_TEST(TerminalRecordsTest)
#include "terminal_records_test.moc"
