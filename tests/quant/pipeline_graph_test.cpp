/*
 * Exercises the PipelineGraph functions that validate, edit and draw a strategy held as JSON. Two
 * kinds of strategy run through the tests: schema version 1, whose graph of nodes and edges can be
 * edited, and others drawn as fixed stages plus one box per factor, where a drag reorders the
 * factors. The helpers build both kinds and read back nodes, edges or factor ids. The valid graph
 * is six stages in a fixed order joined by five edges, which validate() checks and arranged()
 * restores.
 */
#include "support/test_registry.h"

#include "quant/pipeline_graph.h"
#include "quant/strategy_document.h"

#include <QTest>

namespace {

QJsonObject edge(const char* source, const char* target)
{
    return QJsonObject{{"source", source}, {"target", target}};
}

QJsonObject node(const QString& id, const QString& type)
{
    return QJsonObject{{"id", id}, {"type", type}};
}

// A strategy whose graph holds these nodes and edges.
QJsonObject graph(const QJsonArray& nodes, const QJsonArray& edges)
{
    return QJsonObject{{"schemaVersion", 1}, {"graph", QJsonObject{{"nodes", nodes}, {"edges", edges}}}};
}

// Uses the stage name as node id, so standardEdges() can name nodes by stage. Tests also rely on
// the order: index 2 is preprocess, 3 is model and 5 is backtest.
QJsonArray standardNodes()
{
    QJsonArray nodes;
    for (const QString& stage : PipelineGraph::stages())
        nodes.append(node(stage, stage));
    return nodes;
}

QJsonArray standardEdges()
{
    return QJsonArray{edge("universe", "factors"), edge("factors", "preprocess"), edge("preprocess", "model"),
                      edge("model", "portfolio"), edge("portfolio", "backtest")};
}

QJsonArray nodesOf(const QJsonObject& document)
{
    return document.value("graph").toObject().value("nodes").toArray();
}

QJsonArray edgesOf(const QJsonObject& document)
{
    return document.value("graph").toObject().value("edges").toArray();
}

// Version 2 without a graph gives a strategy outside graph mode; the numbered ids make a changed
// order easy to read.
QJsonObject withFactors(int count)
{
    QJsonArray factors;
    for (int i = 0; i < count; ++i)
        factors.append(QJsonObject{{"id", QStringLiteral("f%1").arg(i)}});
    return QJsonObject{{"schemaVersion", 2}, {"factors", factors}};
}

QStringList factorIds(const QJsonObject& document)
{
    QStringList ids;
    for (const QJsonValue& factor : document.value("factors").toArray())
        ids << factor.toObject().value("id").toString();
    return ids;
}

}  // namespace

class PipelineGraphTest : public QObject {
    Q_OBJECT

private slots:
    void validation_data()
    {
        QTest::addColumn<QJsonObject>("strategy");
        QTest::addColumn<QString>("answer");

        const QString stagesMissing = QStringLiteral("流程需要股票池、因子、处理、模型、组合、回测六个阶段。");
        const QString unique = QStringLiteral("流程节点编号须唯一。");
        const QString counts = QStringLiteral("六个流程节点需要五条顺序连接。");
        const QString order = QStringLiteral("流程连线应按阶段顺序且不重复。");

        QTest::newRow("standard chain") << graph(standardNodes(), standardEdges()) << QString();
        QTest::newRow("the blank strategy") << blankStrategy(QDate(2026, 12, 16)) << QString();
        // An empty graph has no stages, yet version 2 passes, so the stage rule is not applied to
        // it. Version 1 without a graph passes too.
        QTest::newRow("experiment") << QJsonObject{{"schemaVersion", 2}, {"graph", QJsonObject()}} << QString();
        QTest::newRow("no graph") << QJsonObject{{"schemaVersion", 1}} << QString();
        QJsonArray missing = standardNodes();
        missing.removeLast();
        QTest::newRow("missing stage") << graph(missing, standardEdges()) << stagesMissing;
        QJsonArray emptyId = standardNodes();
        // The type stays preprocess, so the stage check passes and the id is what fails. Edges
        // naming preprocess now point nowhere, but the id message comes first.
        emptyId.replace(2, node("", "preprocess"));
        QTest::newRow("empty id") << graph(emptyId, standardEdges()) << unique;
        QJsonArray repeated = standardNodes();
        repeated.replace(2, node("factors", "preprocess"));
        QTest::newRow("repeated id") << graph(repeated, standardEdges()) << unique;
        QJsonArray seventh = standardNodes();
        seventh.append(node("x", "model"));
        QTest::newRow("seventh node") << graph(seventh, standardEdges()) << counts;
        QJsonArray sixth = standardEdges();
        // This edge is also a repeat, but the count message wins over the order message.
        sixth.append(edge("universe", "factors"));
        QTest::newRow("sixth edge") << graph(standardNodes(), sixth) << counts;
        QJsonArray reversed = standardEdges();
        reversed.replace(0, edge("factors", "universe"));
        QTest::newRow("reversed edge") << graph(standardNodes(), reversed) << order;
        QJsonArray skipping = standardEdges();
        skipping.replace(1, edge("factors", "model"));
        QTest::newRow("skipping edge") << graph(standardNodes(), skipping) << order;
        QJsonArray twice = standardEdges();
        // Replacing the last edge keeps the count at five, so the repeat itself has to be found.
        twice.replace(4, edge("universe", "factors"));
        QTest::newRow("repeated edge") << graph(standardNodes(), twice) << order;
    }
    void validation()
    {
        QFETCH(QJsonObject, strategy);
        QFETCH(QString, answer);
        QCOMPARE(PipelineGraph::validate(strategy), answer);
    }

    void arrangeKeepsTheFirstOfEachStage()
    {
        QJsonArray nodes{QJsonObject{{"id", "m1"}, {"type", "model"}, {"label", "mine"}, {"x", 900}},
                         node("m2", "model"), node("odd", "screen")};
        // m1 is the first model node, so it survives with its label but moves from x 900 to its
        // slot. m2 and the screen node are dropped, and the five stages without a node get one
        // named after the stage.
        const QJsonObject result = PipelineGraph::arranged(graph(nodes, QJsonArray{edge("m1", "m2")}));
        QCOMPARE(PipelineGraph::validate(result), QString());
        const QJsonArray placed = nodesOf(result);
        QCOMPARE(placed.size(), 6);
        // Slots form three columns 195 apart and rows 100 apart, starting at 24, 28. Model has
        // index 3, so column 0, row 1: x 24, y 128. Backtest has index 5: x 24 + 2 × 195 = 414, y
        // 128.
        QCOMPARE(placed.at(3).toObject(),
                 (QJsonObject{{"id", "m1"}, {"type", "model"}, {"label", "mine"}, {"x", 24}, {"y", 128}}));
        QCOMPARE(placed.at(5).toObject(), (QJsonObject{{"id", "backtest"}, {"type", "backtest"}, {"x", 414}, {"y", 128}}));
        QCOMPARE(edgesOf(result).at(2).toObject(), edge("preprocess", "m1"));

        // From nothing: six stage nodes at the standard slots.
        const QJsonObject fresh = PipelineGraph::arranged(QJsonObject{{"schemaVersion", 1}});
        QCOMPARE(nodesOf(fresh).at(1).toObject(), (QJsonObject{{"id", "factors"}, {"type", "factors"}, {"x", 219}, {"y", 28}}));
        QCOMPARE(edgesOf(fresh), standardEdges());
    }

    void addingAStage()
    {
        QString refusal;
        const QJsonObject taken = graph(QJsonArray{node("model", "factors")}, {});
        // A factors node already holds the id model, so the passed uuid-1 is used. The position
        // follows the stage, not the array: the node is second but gets the model slot.
        const QJsonObject added = PipelineGraph::withStage(taken, "model", "uuid-1", &refusal);
        QCOMPARE(refusal, QString());
        QCOMPARE(nodesOf(added).at(1).toObject(), (QJsonObject{{"id", "uuid-1"}, {"type", "model"}, {"x", 24}, {"y", 128}}));
        QCOMPARE(PipelineGraph::withStage(added, "model", "uuid-2", &refusal), added);
        QCOMPARE(refusal, QStringLiteral("该阶段已有节点。"));
    }

    void connecting()
    {
        QString refusal;
        QJsonArray edges{edge("universe", "factors")};
        // With nothing selected the four missing edges are added in stage order; a second call
        // finds nothing to add and returns an equal document.
        const QJsonObject all = PipelineGraph::connected(graph(standardNodes(), edges), {}, &refusal);
        QCOMPARE(edgesOf(all), standardEdges());
        QCOMPARE(PipelineGraph::connected(all, {}, &refusal), all);

        const QJsonObject none = graph(standardNodes(), {});
        QCOMPARE(edgesOf(PipelineGraph::connected(none, {"model", "portfolio"}, &refusal)), QJsonArray{edge("model", "portfolio")});
        // universe and model are not neighbours, so no edge is made, yet no message is set either;
        // selecting a single stage does set one.
        QCOMPARE(PipelineGraph::connected(none, {"universe", "model"}, &refusal), none);
        QCOMPARE(refusal, QString());
        QCOMPARE(PipelineGraph::connected(none, {"universe"}, &refusal), none);
        QCOMPARE(refusal, QStringLiteral("选择两个相邻阶段，或取消选择后自动连接。"));
    }

    void graphModeDragsAreBoundedAndRounded()
    {
        const QJsonObject document = graph(standardNodes(), standardEdges());
        // Positions are held within bounds, so x 2000 becomes 1600 and y -50 becomes 8. Halves
        // round up here: 10.5 to 11 and 99.5 to 100.
        const QJsonObject moved =
            PipelineGraph::afterMoves(document, {{"model", QPointF(24, 128), QPointF(2000, -50)},
                                                 {"backtest", QPointF(0, 0), QPointF(10.5, 99.5)}});
        QCOMPARE(nodesOf(moved).at(3).toObject().value("x").toInt(), 1600);
        QCOMPARE(nodesOf(moved).at(3).toObject().value("y").toInt(), 8);
        QCOMPARE(nodesOf(moved).at(5).toObject().value("x").toInt(), 11);
        QCOMPARE(nodesOf(moved).at(5).toObject().value("y").toInt(), 100);
        QVERIFY(nodesOf(moved).at(3).toObject().value("x").toVariant().typeId() != QMetaType::QString);
    }

    void factorDragsReorder_data()
    {
        QTest::addColumn<QString>("id");
        QTest::addColumn<QPointF>("shift");
        QTest::addColumn<QStringList>("order");

        const QStringList same{"f0", "f1", "f2", "f3", "f4"};
        QTest::newRow("a column right") << "factor/0" << QPointF(195, 0) << QStringList{"f1", "f0", "f2", "f3", "f4"};
        // A row holds three factors, so one row down moves f0 from index 0 to 3.
        QTest::newRow("a row down") << "factor/0" << QPointF(0, 100) << QStringList{"f1", "f2", "f3", "f0", "f4"};
        // Two rows down would be index 6, past the end, so f0 is held at the last index, 4.
        QTest::newRow("two rows down, to the last") << "factor/0" << QPointF(0, 210)
                                                    << QStringList{"f1", "f2", "f3", "f4", "f0"};
        QTest::newRow("back up past the first") << "factor/3" << QPointF(-400, -100) << QStringList{"f3", "f0", "f1", "f2", "f4"};
        // Both distances are under half a cell (97.5 by 50), so f2 stays where it is.
        QTest::newRow("to its own place") << "factor/2" << QPointF(90, 40) << same;
        QTest::newRow("a stage box") << "model" << QPointF(195, 0) << same;
    }
    void factorDragsReorder()
    {
        QFETCH(QString, id);
        QFETCH(QPointF, shift);
        QFETCH(QStringList, order);
        // This is the first factor's slot, used even when factor/2 or factor/3 is dragged. The
        // expected orders still hold because the shift counts from the dragged factor's own place.
        const QPointF from(24, 328);
        QCOMPARE(factorIds(PipelineGraph::afterMoves(withFactors(5), {{id, from, from + shift}})), order);
    }

    void fixedStageDrawing()
    {
        // Nine nodes and eight edges are drawn without factors, and a factor adds one of each, so
        // two give 11 and 10. Factors come after the fixed part: index 9 is factor/0 and index 10
        // is factor/1.
        const PipelineGraph::Drawing none = PipelineGraph::drawing(withFactors(0));
        QCOMPARE(none.nodes.size(), 9);
        QCOMPARE(none.edges.size(), 8);
        QJsonObject two = withFactors(2);
        QJsonArray factors = two.value("factors").toArray();
        factors.replace(1, QJsonObject{{"id", "f1"}, {"expression", "rank(close)"}});
        two.insert("factors", factors);
        const PipelineGraph::Drawing drawn = PipelineGraph::drawing(two);
        QCOMPARE(drawn.nodes.size(), 11);
        QCOMPARE(drawn.edges.size(), 10);
        QCOMPARE(drawn.nodes.at(9).toObject().value("x").toInt(), 24);
        QCOMPARE(drawn.nodes.at(10).toObject().value("x").toInt(), 219);
        QCOMPARE(drawn.nodes.at(10).toObject().value("y").toInt(), 328);
        // The expression is preferred as label; f0 has none and shows its id.
        QCOMPARE(PipelineGraph::nodeLabel(drawn.nodes.at(10).toObject()), QStringLiteral("rank(close)"));
        QCOMPARE(PipelineGraph::nodeLabel(drawn.nodes.at(9).toObject()), QStringLiteral("f0"));
        QCOMPARE(drawn.edges.at(9).toObject(), edge("factor/1", "preprocess"));
        QCOMPARE(PipelineGraph::nodeLabel(node("x", "screen")), QStringLiteral("screen"));
        // Text that is not a strategy draws as an empty experiment.
        QCOMPARE(PipelineGraph::drawing(QJsonObject()).nodes.size(), 9);
    }

    void deletingTheSelection()
    {
        // Outside graph mode only factors go, whatever the schema version.
        for (const int version : {2, 3, 0}) {
            QJsonObject document = withFactors(4);
            document.insert("schemaVersion", version);
            // The numbers are positions in the list before deletion: once f1 is gone f3 sits at
            // index 2, so removing in rising order would miss it. model is a stage box and is
            // ignored here.
            const QJsonObject left = PipelineGraph::withoutSelection(document, {"factor/1", "factor/3", "model"}, {});
            QCOMPARE(factorIds(left), (QStringList{"f0", "f2"}));
        }
        const QJsonObject document = graph(standardNodes(), standardEdges());
        // Deleting a node takes its edges along: two of the five go with model and the selected
        // one makes three, leaving two. The empty id matches no node.
        const QJsonObject left = PipelineGraph::withoutSelection(document, {"model", ""}, QJsonArray{edge("universe", "factors")});
        QCOMPARE(nodesOf(left).size(), 5);
        QCOMPARE(edgesOf(left), (QJsonArray{edge("factors", "preprocess"), edge("portfolio", "backtest")}));
    }

    void edgeGeometry()
    {
        // An offset of 72, 23 is added to both points, giving 72, 23 and 372, 23. The line then
        // stops 72.5 short of the second, at x 299.5.
        const PipelineGraph::EdgeShape across = PipelineGraph::edgeShape(QPointF(0, 0), QPointF(300, 0));
        QVERIFY(across.drawn);
        QCOMPARE(across.from, QPointF(72, 23));
        QCOMPARE(across.end, QPointF(372 - 72.5, 23));
        QCOMPARE(across.head.size(), 3);
        // Half a unit apart on both axes is too close for an arrow, so the shape is marked as not
        // drawn.
        QVERIFY(!PipelineGraph::edgeShape(QPointF(5, 5), QPointF(5.5, 5.5)).drawn);
    }
};

TOVRA_TEST(PipelineGraphTest)
#include "pipeline_graph_test.moc"
