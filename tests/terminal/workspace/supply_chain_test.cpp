/*
 * Checks the functions that turn a supply-chain JSON document into what the workspace shows.
 * validSeed accepts or refuses a document, and supplyYearRows narrows its relationships to one
 * year. Those rows are then passed both to supplyViewRows, which gives table rows per view, and to
 * supplyLayout, whose positions drawSupplyGraph turns into scene items. The expected values are
 * worked out by hand from one small dataset, so changing that dataset shifts the expectations in
 * several tests at once.
 */
#include "support/test_registry.h"
#include "support/json_fixtures.h"

#include "terminal/workspace/terminal_supply_chain.h"
#include "terminal/workspace/terminal_supply_graph.h"

#include <QGraphicsEllipseItem>
#include <QGraphicsLineItem>
#include <QGraphicsScene>
#include <QTest>

namespace {

// Layers A, B, C; e1 and e2 in B, e3 in a layer nobody lists, e4 in A; three relationships.
QJsonObject dataset()
{
    // Years appear both as numbers and as text, so year matching has to accept either. The third
    // relationship names a source id that no source has, and e4 gives x as text but y as a number;
    // later checks rely on these oddities.
    return jsonObject(R"({"status":"published","financials":{"e1":{"2023":{"currency":"CNY","scale":"million",
        "flow":{"revenue":10,"cost":4}}}},
        "layers":[{"id":"A","label":{"cn":"上","en":"Up"}},{"id":"B","label":"Mid"},{"id":"C"}],
        "entities":[{"id":"e1","name":"One","layer":"B","ticker":"600001 SH"},{"id":"e2","name":"Two","layer":"B"},
                    {"id":"e3","name":"Three","layer":"Z","x":10,"y":4},{"id":"e4","name":"Four","layer":"A","x":"1","y":2}],
        "sources":[{"id":"s1","title":"Filing"},{"id":"s2","title":"Report"},{"id":"s3","title":"Call"}],
        "relationships":[
          {"from":"e1","to":"e2","validCanonicalYears":[2022,2023],"evidenceByCanonicalYear":{"2023":"s2"},"sourceId":"s1",
           "evidenceStatus":"disclosed"},
          {"from":"e3","to":"e1","validCanonicalYears":["2023"],"sourceIds":["s3","s1"]},
          {"from":"e2","to":"e4","validCanonicalYears":[2023],"sourceId":"missing"}],
        "coverage":[{"k":1},{"k":2}],"status":"published"})");
}

QStringList texts(const QJsonArray& rows, const char* key)
{
    // A row without the key still adds an empty string, so the result has as many entries as there
    // are rows. Going through QVariant lets numbers compare as text, such as 4 as "4".
    QStringList out;
    for (const QJsonValue& row : rows)
        out.append(row.toObject().value(QLatin1String(key)).toVariant().toString());
    return out;
}

}  // namespace

// The tests share no state, since those that need the dataset build it afresh. Qt Test pairs
// validation_data with validation by name and runs validation once per row.
class SupplyChainTest : public QObject {
    Q_OBJECT

private slots:
    void validation_data()
    {
        // Despite its name, the column holds a whole document and not a difference from the base.
        // A refused row breaks one rule, so a failure points at that rule.
        QTest::addColumn<QString>("change");
        QTest::addColumn<bool>("valid");
        const char* base = R"({"status":"partial","financials":{},"entities":[],"layers":[],"sources":[],"relationships":[]})";
        QTest::newRow("empty arrays") << base << true;
        QTest::newRow("status case") << R"({"status":"Published","financials":{},"entities":[],"layers":[],"sources":[],"relationships":[]})" << false;
        QTest::newRow("unknown status") << R"({"status":"draft","financials":{},"entities":[],"layers":[],"sources":[],"relationships":[]})" << false;
        QTest::newRow("financials array") << R"({"status":"partial","financials":[],"entities":[],"layers":[],"sources":[],"relationships":[]})" << false;
        QTest::newRow("financials missing") << R"({"status":"partial","entities":[],"layers":[],"sources":[],"relationships":[]})" << false;
        QTest::newRow("sources missing") << R"({"status":"partial","financials":{},"entities":[],"layers":[],"relationships":[]})" << false;
        QTest::newRow("duplicate id") << R"({"status":"partial","financials":{},"entities":[{"id":"a"},{"id":"a"}],"layers":[],"sources":[],"relationships":[]})" << false;
        QTest::newRow("number id") << R"({"status":"partial","financials":{},"entities":[{"id":1}],"layers":[],"sources":[],"relationships":[]})" << false;
        QTest::newRow("empty id") << R"({"status":"partial","financials":{},"entities":[{"id":""}],"layers":[],"sources":[],"relationships":[]})" << false;
        QTest::newRow("entity not an object") << R"({"status":"partial","financials":{},"entities":["a"],"layers":[],"sources":[],"relationships":[]})" << false;
        // Both ends of a relationship must name a listed entity; here "b" is not one.
        QTest::newRow("unknown to") << R"({"status":"partial","financials":{},"entities":[{"id":"a"}],"layers":[],"sources":[],"relationships":[{"from":"a","to":"b","validCanonicalYears":[]}]})" << false;
        QTest::newRow("years object") << R"({"status":"partial","financials":{},"entities":[{"id":"a"}],"layers":[],"sources":[],"relationships":[{"from":"a","to":"a","validCanonicalYears":{}}]})" << false;
        // Shows how far validation goes: a relationship may link an entity to itself and have no
        // years, and the elements of layers and sources may be a number or null. It also covers
        // "validated" as an accepted status.
        QTest::newRow("years empty") << R"({"status":"validated","financials":{},"entities":[{"id":"a"}],"layers":[1],"sources":[null],"relationships":[{"from":"a","to":"a","validCanonicalYears":[]}]})" << true;
    }
    void validation()
    {
        QFETCH(QString, change);
        QFETCH(bool, valid);
        QCOMPARE(validSeed(jsonObject(change.toUtf8().constData())), valid);
    }

    void yearsAndYearRows()
    {
        QJsonObject years = jsonObject(R"({"relationships":[{"validCanonicalYears":[2023,"2022","20x1",3e9,-3e9]}],
                                           "financials":{"e":{"2021":{},"later":{}}}})");
        // Years come from relationships and from the keys of financials, without repeats and
        // newest first. The entries that are no usable year ("20x1", "later" and the two numbers
        // beyond the range of int) leave a single 0 between them.
        QCOMPARE(supplyYears(years), (QList<int>{2023, 2022, 2021, 0}));

        const QJsonArray rows2023 = supplyYearRows(dataset(), "2023");
        QCOMPARE(texts(rows2023, "from"), (QStringList{"e1", "e3", "e2"}));
        // The evidence named for the year wins over the relationship's general sourceId: s2 for
        // 2023, not s1.
        QCOMPARE(rows2023.at(0)["source"]["id"].toString(), QStringLiteral("s2"));
        // With a list of source ids the first one counts, so s3 and not s1.
        QCOMPARE(rows2023.at(1)["source"]["id"].toString(), QStringLiteral("s3"));
        QVERIFY(!rows2023.at(2).toObject().contains("source"));
        QCOMPARE(rows2023.at(1)["upstream"].toString(), QStringLiteral("Three"));
        QCOMPARE(rows2023.at(1)["downstream"].toString(), QStringLiteral("One"));
        // Only the first relationship covers 2022. Its evidence map has no entry for that year, so
        // the row falls back to sourceId s1.
        const QJsonArray rows2022 = supplyYearRows(dataset(), "2022");
        QCOMPARE(rows2022.size(), 1);
        QCOMPARE(rows2022.at(0)["source"]["id"].toString(), QStringLiteral("s1"));
        QCOMPARE(supplyYearRows(dataset(), "2024").size(), 0);
    }

    void viewRows()
    {
        const QJsonObject data = dataset();
        const QJsonArray year = supplyYearRows(data, "2023");
        const QJsonArray xray = supplyViewRows(data, "xray", "e1", "2023", year, "en");
        // Seen from e1, the link to e2 is downstream and the one from e3 is upstream. The link
        // from e2 to e4 does not touch e1 and is left out.
        QCOMPARE(texts(xray, "section"), (QStringList{"Downstream", "Upstream"}));
        const QJsonArray flows = supplyViewRows(data, "flows", "e1", "2023", year, "en");
        // QJsonObject keeps its keys sorted, which puts cost before revenue although the dataset
        // writes revenue first.
        QCOMPARE(texts(flows, "label"), (QStringList{"cost", "revenue"}));
        QCOMPARE(flows.at(0)["currency"].toString(), QStringLiteral("CNY"));
        QCOMPARE(flows.at(0)["year"].toString(), QStringLiteral("2023"));
        QCOMPARE(supplyViewRows(data, "flows", "e2", "2023", year, "en").size(), 0);
        QCOMPARE(supplyViewRows(data, "evidence", "e1", "2023", year, "en"), year);
        // The summary starts with three counts, followed by the dataset's own two coverage rows
        // and a row for its status.
        const QJsonArray summary = supplyViewRows(data, "coverage", "e1", "2023", year, "en");
        QCOMPARE(texts(summary, "label").mid(0, 3), (QStringList{"Entities", "Relationships in year", "Evidence sources"}));
        QCOMPARE(texts(summary, "value").mid(0, 3), (QStringList{"4", "3", "3"}));
        QCOMPARE(texts(summary, "section").mid(3), (QStringList{"coverage", "coverage", "status"}));
        QCOMPARE(supplyViewRows(data, "chain", "e1", "2023", year, "en"), data["entities"].toArray());
    }

    void layoutAndGraph()
    {
        const QJsonObject data = dataset();
        const QJsonArray year = supplyYearRows(data, "2023");
        const SupplyLayout overview = supplyLayout(data, year, "overview", "e1", "en");
        // Columns are 182 apart in the order of the layers, so C, the third, starts at 2 * 182 =
        // 364. C has no label and gets a dash.
        QCOMPARE(overview.headings.size(), 3);
        QCOMPARE(overview.headings.at(0).text, QStringLiteral("Up"));
        QCOMPARE(overview.headings.at(2).text, QStringLiteral("—"));
        QCOMPARE(overview.headings.at(2).at, QPointF(364, 0));
        QCOMPARE(overview.nodes.at(0).at, QPointF(182, 42));
        // Nodes keep the order of the entities. e2 is the second node in layer B and sits 33 below
        // e1, at 42 + 33 = 75. e3's unlisted layer falls back to column 0, yet e3 does not push e4
        // down.
        QCOMPARE(overview.nodes.at(1).at, QPointF(182, 75));
        QCOMPARE(overview.nodes.at(2).at, QPointF(0, 42));
        QCOMPARE(overview.nodes.at(3).at, QPointF(0, 42));
        QCOMPARE(overview.links.size(), 3);

        const SupplyLayout network = supplyLayout(data, year, "network", "e1", "en");
        QVERIFY(network.headings.isEmpty());
        // The network view uses an entity's own coordinates when both are numbers: x 10 and y 4
        // become 90 and 20. e4's x is text, so e4 keeps its grid position.
        QCOMPARE(network.nodes.at(2).at, QPointF(90, 20));
        QCOMPARE(network.nodes.at(3).at, QPointF(0, 42));

        const SupplyLayout chain = supplyLayout(data, year, "chain", "e1", "en");
        // The chain view keeps only the links that touch e1, but its four nodes are still drawn,
        // as the count further down shows.
        QCOMPARE(chain.links.size(), 2);
        QVERIFY(chain.links.at(0).disclosed);
        QVERIFY(!chain.links.at(1).disclosed);

        QGraphicsScene scene;
        drawSupplyGraph(&scene, chain, Qt::black);
        int nodes = 0;
        for (QGraphicsItem* item : scene.items()) {
            if (auto* dot = qgraphicsitem_cast<QGraphicsEllipseItem*>(item)) {
                ++nodes;
                // The entity id is stored on the dot under data key 0, which is how a selected dot
                // can be traced back to its entity.
                const bool chosen = dot->data(0).toString() == QLatin1String("e1");
                QCOMPARE(dot->brush().color(), QColor(chosen ? "#af701e" : "#656052"));
                QVERIFY(dot->flags() & QGraphicsItem::ItemIsSelectable);
            }
            // Dots have the default z value of 0, so lines at -1 stay behind them.
            if (auto* line = qgraphicsitem_cast<QGraphicsLineItem*>(item))
                QCOMPARE(line->zValue(), -1.0);
        }
        QCOMPARE(nodes, 4);
        // The scene is the bounding box of its items plus 15 on the left and right and 10 above
        // and below.
        QCOMPARE(scene.sceneRect(), scene.itemsBoundingRect().adjusted(-15, -10, 15, 10));
    }
};

// Q_OBJECT is used in a .cpp file here, so the generated moc code has to be included after the
// class.
TOVRA_TEST(SupplyChainTest)
#include "supply_chain_test.moc"
