/*
 * Checks strategy documents from creation to disk: the blank document made for a given day, its
 * text, the order of its universe's dates, and the two readers for strategy and market data files.
 * The file tests write bytes into a fresh temporary folder, read them back through the reader and
 * compare the error together with the content, so a refused file must also come back empty. The
 * market data limits, both the number of rows and the size of the file, are tried on either side
 * of the boundary.
 */
#include "support/json_fixtures.h"
#include "support/test_registry.h"

#include "quant/strategy_document.h"

#include <QFile>
#include <QJsonArray>
#include <QJsonDocument>
#include <QTemporaryDir>
#include <QTest>

#include <sys/stat.h>

namespace {

// Records with nothing but "close" are enough here: the reader accepts them, so what these tests
// exercise is the number of rows, not their fields.
QJsonArray rows(int count)
{
    QJsonArray list;
    for (int i = 0; i < count; ++i)
        list.append(QJsonObject{{"close", i}});
    return list;
}

}  // namespace

class StrategyDocumentTest : public QObject {
    Q_OBJECT

private slots:
    void blankOnALeapDay()
    {
        // The start lies three years before the given day. 2025 has no February 29, so the start
        // falls back to the 28th instead of becoming an invalid date or March 1.
        const QJsonObject document = blankStrategy(QDate(2028, 2, 29));
        const QJsonObject universe = document.value("universe").toObject();
        QCOMPARE(universe.value("start").toString(), QStringLiteral("20250228"));
        QCOMPARE(universe.value("end").toString(), QStringLiteral("20280229"));
        QCOMPARE(document.value("name").toString(), QStringLiteral("篮子残差收敛研究"));
        QCOMPARE(document.value("statArb").toObject().value("exitZ").toDouble(), 0.5);

        const QJsonArray nodes = document.value("graph").toObject().value("nodes").toArray();
        const QJsonArray edges = document.value("graph").toObject().value("edges").toArray();
        // Id, x and y in the order of the flow: left to right along the top row at 24, 286 and
        // 548, then back from right to left along the row at 217.
        const QList<std::tuple<const char*, int, int>> expected{{"universe", 24, 25}, {"factors", 286, 25},
                                                                {"preprocess", 548, 25}, {"model", 548, 217},
                                                                {"portfolio", 286, 217}, {"backtest", 24, 217}};
        QCOMPARE(nodes.size(), 6);
        QCOMPARE(edges.size(), 5);
        for (int i = 0; i < 6; ++i) {
            const QJsonObject node = nodes.at(i).toObject();
            QCOMPARE(node.value("id").toString(), QLatin1String(std::get<0>(expected.at(i))));
            QCOMPARE(node.value("type"), node.value("id"));
            QCOMPARE(node.value("x").toInt(), std::get<1>(expected.at(i)));
            QCOMPARE(node.value("y").toInt(), std::get<2>(expected.at(i)));
            // Edge i - 1 ends at node i, so six nodes in one chain need five edges, and the first
            // node has none coming in.
            if (i > 0)
                QCOMPARE(edges.at(i - 1).toObject(),
                         (QJsonObject{{"source", nodes.at(i - 1).toObject().value("id")}, {"target", node.value("id")}}));
        }
    }

    // The editor's text keeps whole numbers whole, sorts keys and indents by four spaces.
    void editorText()
    {
        const QString text = strategyText(QJsonObject{{"b", 126.0}, {"a", QJsonObject{{"c", 0.5}}}});
        QCOMPARE(text, QStringLiteral("{\n    \"a\": {\n        \"c\": 0.5\n    },\n    \"b\": 126\n}\n"));
    }

    // The universe's dates as the service writes them or as a user types them.
    void reversedUniverse_data()
    {
        QTest::addColumn<QJsonValue>("start");
        QTest::addColumn<QJsonValue>("end");
        QTest::addColumn<bool>("reversed");
        QTest::newRow("compact") << QJsonValue("20240630") << QJsonValue("20240601") << true;
        // The two spellings must be compared as days. As plain text "2024-06-30" sorts before
        // "20240601", since a dash comes before a digit, and the reversal would be missed.
        QTest::newRow("typed with dashes") << QJsonValue("2024-06-30") << QJsonValue("20240601") << true;
        QTest::newRow("in order") << QJsonValue("20231231") << QJsonValue("2024-01-01") << false;
        QTest::newRow("one day") << QJsonValue("20240601") << QJsonValue("20240601") << false;
        QTest::newRow("end left empty") << QJsonValue("20240630") << QJsonValue("") << false;
        // June has 30 days, so this end is no date. Like an empty or a missing end, it leaves
        // nothing to compare and is not called reversed.
        QTest::newRow("end not a day") << QJsonValue("20240630") << QJsonValue("20240631") << false;
        QTest::newRow("no end") << QJsonValue("20240630") << QJsonValue(QJsonValue::Undefined) << false;
    }
    void reversedUniverse()
    {
        QFETCH(QJsonValue, start);
        QFETCH(QJsonValue, end);
        QFETCH(bool, reversed);
        QJsonObject universe{{"start", start}};
        if (!end.isUndefined())
            universe.insert("end", end);
        QCOMPARE(reversedUniverseRange(QJsonObject{{"name", "n"}, {"universe", universe}}), reversed);
    }

    void strategyFiles_data()
    {
        QTest::addColumn<QByteArray>("content");
        QTest::addColumn<QString>("error");
        QTest::addColumn<QString>("name");

        QTest::newRow("plain strategy") << compactJson(QJsonObject{{"name", "a"}, {"universe", QJsonObject()}}) << QString() << "a";
        // The document under "strategy" wins over its wrapper, so the name is "inner" and not
        // "outer". Its universe is an array here and is accepted just as the object in the row
        // above.
        QTest::newRow("wrapped strategy")
            << compactJson(QJsonObject{{"strategy", QJsonObject{{"name", "inner"}, {"universe", QJsonArray()}}}, {"name", "outer"}})
                                          << QString() << "inner";
        QTest::newRow("no universe") << compactJson(QJsonObject{{"name", "a"}}) << QStringLiteral("策略缺少股票范围。") << "";
        QTest::newRow("not json") << QByteArray("{\"name\":") << QStringLiteral("策略文件不是有效的 JSON 对象。") << "";
        // This is valid JSON, but the top level has to be an object, so it gets the same message
        // as broken text.
        QTest::newRow("array") << QByteArray("[1]") << QStringLiteral("策略文件不是有效的 JSON 对象。") << "";
        // The padding alone is as long as the limit, so the keys and quotes around it push the
        // file over. The strategy is otherwise acceptable, which leaves the size as the reason for
        // refusal.
        const QByteArray large = compactJson(QJsonObject{{"universe", QJsonObject()}, {"pad", QString(strategyFileLimit, u'x')}});
        QTest::newRow("over 2 MiB") << large << QStringLiteral("无法读取策略文件，或文件超过 2 MiB。") << "";
    }
    void strategyFiles()
    {
        QFETCH(QByteArray, content);
        QFETCH(QString, error);
        QFETCH(QString, name);
        QTemporaryDir dir;
        QFile file(dir.filePath("s.json"));
        QVERIFY(file.open(QIODevice::WriteOnly));
        file.write(content);
        // Closing flushes what QFile still buffers; without it the reader could find a shorter
        // file.
        file.close();
        const StrategyFile read = readStrategyFile(file.fileName());
        QCOMPARE(read.error, error);
        QCOMPARE(read.strategy.value("name").toString(), name);
    }

    // A FIFO or a missing file is refused at once, never waited on.
    void unreadableFiles()
    {
        QTemporaryDir dir;
        const QString fifo = dir.filePath("pipe.json");
        // Nothing opens the writing end, so a plain blocking open for reading would wait for a
        // writer and hang the whole test run.
        QCOMPARE(mkfifo(QFile::encodeName(fifo).constData(), 0600), 0);
        QVERIFY(!readStrategyFile(fifo).error.isEmpty());
        QCOMPARE(readMarketDataFile(fifo).error, QStringLiteral("请选择不超过 24 MiB 的行情文件。"));
        QVERIFY(!readStrategyFile(dir.filePath("missing.json")).error.isEmpty());
    }

    void marketData_data()
    {
        QTest::addColumn<QByteArray>("content");
        QTest::addColumn<QString>("error");
        QTest::addColumn<int>("count");
        QTest::addColumn<QJsonObject>("provenance");

        const auto bytes = [](const QJsonValue& value) {
            return value.isArray() ? QJsonDocument(value.toArray()).toJson(QJsonDocument::Compact)
                                   : QJsonDocument(value.toObject()).toJson(QJsonDocument::Compact);
        };
        const QString rowsError = QStringLiteral("行情数据需要 100–110,000 条记录。");
        // Both bounds are inclusive: 100 and 110,000 rows pass, 99 and 110,001 do not. The
        // provenance holds the bare file name, without the temporary folder's path.
        QTest::newRow("bare array of 100") << bytes(rows(100)) << QString() << 100
                                           << QJsonObject{{"dataSource", "upload"}, {"filename", "m.json"}, {"rows", 100}};
        QTest::newRow("99 rows") << bytes(rows(99)) << rowsError << 0 << QJsonObject();
        QTest::newRow("110001 rows") << bytes(rows(110001)) << rowsError << 0 << QJsonObject();
        // The file's own "vendor" is kept, but its "rows" of 1 gives way to the 120 rows counted,
        // and the source and file name are added.
        QTest::newRow("dataset keeps its provenance")
            << bytes(QJsonObject{{"dataset", QJsonObject{{"rows", rows(120)}, {"provenance", QJsonObject{{"vendor", "x"}, {"rows", 1}}}}}})
            << QString() << 120
            << QJsonObject{{"vendor", "x"}, {"dataSource", "upload"}, {"filename", "m.json"}, {"rows", 120}};
        QTest::newRow("top-level rows") << bytes(QJsonObject{{"rows", rows(110000)}}) << QString() << 110000
                                        << QJsonObject{{"dataSource", "upload"}, {"filename", "m.json"}, {"rows", 110000}};
        QTest::newRow("not json") << QByteArray("nothing") << rowsError << 0 << QJsonObject();
    }
    void marketData()
    {
        QFETCH(QByteArray, content);
        QFETCH(QString, error);
        QFETCH(int, count);
        QFETCH(QJsonObject, provenance);
        QTemporaryDir dir;
        QFile file(dir.filePath("m.json"));
        QVERIFY(file.open(QIODevice::WriteOnly));
        file.write(content);
        file.close();
        const MarketDataFile read = readMarketDataFile(file.fileName());
        QCOMPARE(read.error, error);
        // For a refused file the expected count is 0: no part of the rows may come back along with
        // the error.
        QCOMPARE(read.dataset.value("rows").toArray().size(), count);
        QCOMPARE(read.dataset.value("provenance").toObject(), provenance);
    }

    void marketDataSizeLimit()
    {
        QTemporaryDir dir;
        const QByteArray head = QJsonDocument(rows(100)).toJson(QJsonDocument::Compact);
        QFile file(dir.filePath("m.json"));
        QVERIFY(file.open(QIODevice::WriteOnly));
        // JSON allows spaces after the value, so the padding brings the file to exactly the limit
        // in bytes while its 100 rows stay valid.
        file.write(head + QByteArray(marketDataFileLimit - head.size(), ' '));
        file.close();
        QCOMPARE(readMarketDataFile(file.fileName()).error, QString());
        // Append keeps what is there, so this one space makes the file a single byte too large;
        // WriteOnly would empty it first.
        QVERIFY(file.open(QIODevice::Append));
        file.write(" ");
        file.close();
        QCOMPARE(readMarketDataFile(file.fileName()).error, QStringLiteral("请选择不超过 24 MiB 的行情文件。"));
    }
};

TOVRA_TEST(StrategyDocumentTest)
#include "strategy_document_test.moc"
