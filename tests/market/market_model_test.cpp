/*
 * Checks the free functions around the market model: numbers as display text, instruments to and
 * from JSON, the built-in instrument list and the labels of field names. The largest part covers
 * tovraRows, which brings the different shapes of a reply down to one array of rows. Its table
 * gives input and expected output as JSON text, so a new shape needs only a new row.
 */
#include "support/test_registry.h"
#include "support/json_fixtures.h"

#include "market/market_model.h"

#include <QJsonDocument>
#include <QTest>

#include <limits>

class MarketModelTest : public QObject {
    Q_OBJECT

private slots:
    void decimalText_data()
    {
        QTest::addColumn<double>("value");
        QTest::addColumn<int>("decimals");
        QTest::addColumn<QString>("expected");
        const double inf = std::numeric_limits<double>::infinity();
        // Rounds to the given decimals and groups by thousands: 1234.567 with two decimals gives
        // 1,234.57.
        QTest::newRow("grouped") << 1234.567 << 2 << QStringLiteral("1,234.57");
        QTest::newRow("no decimals") << 1234.0 << 0 << QStringLiteral("1,234");
        QTest::newRow("negative") << -1234567.891 << 1 << QStringLiteral("-1,234,567.9");
        // Missing decimals are filled with zeros, so texts with the same setting have the same
        // number of places.
        QTest::newRow("padded decimals") << 9.5 << 4 << QStringLiteral("9.5000");
        // Values that are not finite have no digits to show and become a dash, whatever the number
        // of decimals.
        QTest::newRow("nan") << std::nan("") << 2 << QStringLiteral("—");
        QTest::newRow("+inf") << inf << 0 << QStringLiteral("—");
        QTest::newRow("-inf") << -inf << 4 << QStringLiteral("—");
    }
    void decimalText()
    {
        QFETCH(double, value);
        QFETCH(int, decimals);
        QFETCH(QString, expected);
        QCOMPARE(decimal(value, decimals), expected);
    }

    void amountText_data()
    {
        QTest::addColumn<double>("value");
        QTest::addColumn<QString>("expected");
        // 亿 stands for 1e8 and 万 for 1e4. The value is divided by its unit and shown with two
        // decimals: 1.2345e8 / 1e8 is 1.2345, shown as 1.23.
        QTest::newRow("yi") << 1.2345e8 << QStringLiteral("1.23 亿");
        QTest::newRow("wan") << 12345.0 << QStringLiteral("1.23 万");
        // The magnitude picks the unit and the sign is kept; comparing the signed value with 1e4
        // would leave every negative amount without a unit.
        QTest::newRow("negative wan") << -12345.0 << QStringLiteral("-1.23 万");
        QTest::newRow("plain") << 1234.0 << QStringLiteral("1,234");
        // Under 1e4 there is neither a unit nor decimals.
        QTest::newRow("below wan") << 9999.0 << QStringLiteral("9,999");
        // The unit comes from the unrounded magnitude.
        QTest::newRow("rounds up within wan") << 99999.99 << QStringLiteral("10.00 万");
        // Divided by 1e4 this is 9999.99999, which rounds to 10,000.00 but stays in 万, because the
        // value itself is still below 1e8.
        QTest::newRow("just below yi") << 1e8 - 0.1 << QStringLiteral("10,000.00 万");
        QTest::newRow("exactly yi") << 1e8 << QStringLiteral("1.00 亿");
        QTest::newRow("nan") << std::nan("") << QStringLiteral("—");
    }
    void amountText()
    {
        QFETCH(double, value);
        QFETCH(QString, expected);
        QCOMPARE(amount(value), expected);
    }

    void instrumentJson()
    {
        const Instrument tencent{QStringLiteral("00700.HK"), QStringLiteral("腾讯控股"),
                                 QStringLiteral("stock"), QStringLiteral("HKD"), QStringLiteral("HKEX")};
        const QJsonObject encoded = encodeInstrument(tencent);
        // QJsonObject returns its keys sorted, so the expected list is alphabetical and not in the
        // order of the struct's members.
        QCOMPARE(encoded.keys(), (QStringList{"asset", "currency", "market", "name", "symbol"}));
        // Decoding has to undo encoding for all five members.
        QCOMPARE(decodeInstrument(encoded), tencent);

        // Empty members are still written.
        QCOMPARE(encodeInstrument(Instrument{}).size(), 5);

        // Wrong types read as empty members; unknown keys are ignored.
        const Instrument odd = decodeInstrument(
            json(R"({"symbol":5,"name":"X","asset":null,"currency":["USD"],"extra":"y"})").toObject());
        QCOMPARE(odd, (Instrument{QString(), QStringLiteral("X"), QString(), QString(), QString()}));
    }

    void rows_data()
    {
        QTest::addColumn<QString>("input");
        QTest::addColumn<QString>("expected");
        QTest::newRow("array unchanged") << R"([1,{"a":2}])" << R"([1,{"a":2}])";
        // Each cell takes the field name at its own position. The short row [3] has no second
        // cell, so its object has no "b" at all, not a null one.
        QTest::newRow("fields with rows") << R"({"fields":["a","b"],"rows":[[1,2],[3]]})"
                                          << R"([{"a":1,"b":2},{"a":3}])";
        // Cells past the last field name are dropped: of 1, 2 and 3 only the first has a name.
        QTest::newRow("long row loses cells") << R"({"fields":["a"],"items":[[1,2,3]]})"
                                              << R"([{"a":1}])";
        // Next to an array row, text and even an object with a matching key turn into empty
        // objects. They are not skipped, so three rows in still give three rows out.
        QTest::newRow("non-array row gives empty object")
            << R"({"fields":["a"],"rows":[[1],"x",{"a":2}]})" << R"([{"a":1},{},{}])";
        // A field name that is not text reads as an empty key. It keeps its place, so "b" still
        // names the second cell.
        QTest::newRow("non-string field name") << R"({"fields":[7,"b"],"rows":[[1,2]]})"
                                               << R"([{"":1,"b":2}])";
        // Rows that are objects already carry their own keys and need no field names.
        QTest::newRow("object rows unchanged") << R"({"fields":["a"],"rows":[{"a":1}]})"
                                               << R"([{"a":1}])";
        // A row key counts only if it holds an array; otherwise the search moves on to the next
        // key.
        QTest::newRow("object under items passed over") << R"({"items":{"x":1},"rows":[1]})"
                                                        << R"([1])";
        // The keys have a fixed rank that does not depend on their order in the reply: "items"
        // wins although "rows" is written first.
        QTest::newRow("items before rows") << R"({"rows":[2],"items":[1]})" << R"([1])";
        QTest::newRow("news last of the row keys") << R"({"news":[9],"records":[8]})" << R"([8])";
        // Without rows at the top level the search goes into "data", where the same row keys
        // apply.
        QTest::newRow("data object") << R"({"data":{"items":[5]}})" << R"([5])";
        QTest::newRow("result array") << R"({"result":[7]})" << R"([7])";
        // The wrapper keys are ranked too: "data" wins although it is written last.
        QTest::newRow("data before result") << R"({"payload":[3],"result":[2],"data":[1]})"
                                            << R"([1])";
        // A wrapper that is neither an array nor an object does not end the search, so "result" is
        // still tried.
        QTest::newRow("scalar data passed over") << R"({"data":"x","result":[2]})" << R"([2])";
        // Field names are taken from the same object that holds the rows, here the inner one.
        QTest::newRow("inner fields apply") << R"({"data":{"fields":["k"],"rows":[["v"]]}})"
                                            << R"([{"k":"v"}])";
        // A value with no rows in it gives an empty array, so a caller can loop over the result
        // without a check of its own.
        QTest::newRow("string") << R"("rows")" << R"([])";
        QTest::newRow("empty object") << R"({})" << R"([])";
        QTest::newRow("null") << R"(null)" << R"([])";
    }
    void rows()
    {
        QFETCH(QString, input);
        QFETCH(QString, expected);
        QCOMPARE(tovraRows(json(input.toUtf8().constData())), json(expected.toUtf8().constData()).toArray());
    }

    void rowsOfDeepNesting()
    {
        // Replies nest "data" in "data" a few levels at most; a hostile one must still end.
        QByteArray text = "[]";
        // 500 levels stay under the nesting limit of 1024 in Qt's JSON parser, so the text does
        // parse; a deeper one would arrive as an empty document. The count is 0 whether the search
        // reaches the innermost empty array or stops before it: what matters is that the call
        // returns.
        for (int i = 0; i < 500; ++i)
            text = "{\"data\":" + text + "}";
        const QJsonDocument document = QJsonDocument::fromJson(text);
        QCOMPARE(tovraRows(document.object()).size(), 0);
    }

    void builtInUniverse()
    {
        const QList<Instrument> list = universe();
        // The size and the positions below are fixed. Adding an instrument means changing both
        // counts of 34, and inserting one early also shifts the indexes.
        QCOMPARE(list.size(), 34);
        QCOMPARE(list.first(), (Instrument{"NVDA", "英伟达 NVIDIA", "stock", "USD", "NASDAQ"}));
        QCOMPARE(list.at(14), (Instrument{"^GSPC", "标普 500", "index", "USD", "S&P"}));
        QCOMPARE(list.at(22).symbol, QStringLiteral("02800.HK"));
        QCOMPARE(list.last(), (Instrument{"ETH-USD", "以太币 / 美元", "crypto", "USD", "DIGITAL ASSETS"}));
        // A set drops duplicates, so it ends up as long as the list only if no symbol occurs
        // twice.
        QSet<QString> symbols;
        for (const Instrument& instrument : list) {
            QVERIFY(!instrument.name.isEmpty());
            symbols.insert(instrument.symbol);
        }
        QCOMPARE(symbols.size(), 34);
    }

    void fieldLabels()
    {
        QCOMPARE(fieldName(QStringLiteral("trade_date")), QStringLiteral("交易日"));
        QCOMPARE(fieldName(QStringLiteral("asOf")), QStringLiteral("数据日期"));
        QCOMPARE(fieldName(QStringLiteral("country")), QStringLiteral("国家 / 地区"));
        // The lookup is case-sensitive, and a key without a label comes back unchanged, so a new
        // service field shows under its raw name instead of a blank.
        QCOMPARE(fieldName(QStringLiteral("Trade_Date")), QStringLiteral("Trade_Date"));
        QCOMPARE(fieldName(QStringLiteral("unknown_key")), QStringLiteral("unknown_key"));
        QCOMPARE(fieldName(QString()), QString());
    }
};

TOVRA_TEST(MarketModelTest)
#include "market_model_test.moc"
