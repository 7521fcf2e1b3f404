/*
 * Runs a TerminalGraph over a text editor that holds the strategy as JSON, and checks both
 * directions: load() draws the text as boxes in a scene, and moving, arranging or removing boxes
 * writes the text again. The tests set the text before load(), then move or select scene items
 * directly and call the graph's methods where a user would use the mouse.
 */
#include "support/test_registry.h"

#include "quant/strategy_document.h"
#include "quant/terminal_graph.h"

#include <QGraphicsItem>
#include <QGraphicsScene>
#include <QGraphicsView>
#include <QJsonArray>
#include <QJsonDocument>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QTest>

namespace {

QJsonObject editorDocument(const QPlainTextEdit& editor)
{
    return QJsonDocument::fromJson(editor.toPlainText().toUtf8()).object();
}

// A box carries its id in data slot 0. An unknown id gives null, and the tests use the result
// unchecked, so they must ask for a box that has been drawn.
QGraphicsItem* boxOf(QGraphicsScene* scene, const QString& id)
{
    for (QGraphicsItem* item : scene->items()) {
        if (item->data(0).toString() == id)
            return item;
    }
    return nullptr;
}

int boxCount(QGraphicsScene* scene)
{
    int count = 0;
    for (QGraphicsItem* item : scene->items())
        count += !item->data(0).toString().isEmpty();
    return count;
}

}  // namespace

class TerminalGraphTest : public QObject {
    Q_OBJECT

private slots:
    // A dragged box is stored rounded and kept on the canvas; the text is rewritten whole.
    void dragWritesTheEditor()
    {
        QPlainTextEdit editor;
        editor.setPlainText(strategyText(blankStrategy(QDate(2026, 12, 16))));
        TerminalGraph graph(&editor);
        graph.load();
        QGraphicsScene* scene = graph.findChild<QGraphicsView*>()->scene();
        QCOMPARE(boxCount(scene), 6);
        // The point lies beyond the right edge and above the top, so it is stored as 1600 and 8.
        // "model" is the fourth node of the blank strategy, hence index 3 below.
        boxOf(scene, "model")->setPos(2000, -50);
        graph.moveNodes();
        const QJsonArray nodes = editorDocument(editor).value("graph").toObject().value("nodes").toArray();
        QCOMPARE(nodes.at(3).toObject().value("x").toInt(), 1600);
        QCOMPARE(nodes.at(3).toObject().value("y").toInt(), 8);
        QVERIFY(editor.toPlainText().contains(QLatin1String("\n    \"costs\": {\n")));
        QCOMPARE(boxOf(scene, "model")->pos(), QPointF(1600, 8));
    }

    void emptyStrategyGraph()
    {
        QPlainTextEdit editor;
        editor.setPlainText(QStringLiteral("{\"schemaVersion\": 1}"));
        TerminalGraph graph(&editor);
        graph.load();
        QGraphicsScene* scene = graph.findChild<QGraphicsView*>()->scene();
        QCOMPARE(scene->sceneRect(), QRectF(-12, -12, 47, 40));
        // Arranging a strategy without a graph fills in the six boxes a blank strategy has, and
        // the result written to the editor must pass validate, which answers a valid document with
        // an empty string.
        graph.arrangeNodes();
        QCOMPARE(boxCount(scene), 6);
        QCOMPARE(TerminalGraph::validate(editorDocument(editor)), QString());
    }

    // Text that is not a JSON object draws the empty experiment and is never overwritten.
    void invalidTextIsLeftAlone()
    {
        QPlainTextEdit editor;
        editor.setPlainText(QStringLiteral("{ \"name\": half typed"));
        TerminalGraph graph(&editor);
        graph.load();
        QGraphicsScene* scene = graph.findChild<QGraphicsView*>()->scene();
        QCOMPARE(boxCount(scene), 9);
        graph.arrangeNodes();
        graph.connectNodes();
        // Something has to be selected here, or removeSelected would have nothing to remove and
        // the unchanged text would prove little.
        boxOf(scene, "model")->setSelected(true);
        graph.removeSelected();
        QCOMPARE(editor.toPlainText(), QStringLiteral("{ \"name\": half typed"));
    }

    void factorsInTheFixedStages()
    {
        QPlainTextEdit editor;
        const QJsonObject experiment{{"schemaVersion", 2},
                                     {"factors", QJsonArray{QJsonObject{{"id", "a"}}, QJsonObject{{"id", "b"}}}}};
        editor.setPlainText(strategyText(experiment));
        TerminalGraph graph(&editor);
        QStringList opened;
        graph.openStage = [&opened](const QString& stage) { opened << stage; };
        graph.load();
        QGraphicsScene* scene = graph.findChild<QGraphicsView*>()->scene();
        // The nine boxes of the empty experiment plus one for each of the two factors.
        QCOMPARE(boxCount(scene), 11);
        QVERIFY(!(boxOf(scene, "model")->flags() & QGraphicsItem::ItemIsMovable));
        QGraphicsItem* first = boxOf(scene, "factor/0");
        // The shift to the right carries factor "a" past "b". The list follows the order on the
        // canvas, so a, b becomes b, a.
        first->setPos(first->pos() + QPointF(195, 0));
        graph.moveNodes();
        const QJsonArray factors = editorDocument(editor).value("factors").toArray();
        QCOMPARE(factors.at(0).toObject().value("id").toString(), QStringLiteral("b"));

        boxOf(scene, "factor/1")->setSelected(true);
        // Both boxes are selected but just the factor goes: the list drops from 2 to 1 and the
        // boxes from 11 to 10, so the fixed stage stays.
        boxOf(scene, "model")->setSelected(true);
        graph.removeSelected();
        QCOMPARE(editorDocument(editor).value("factors").toArray().size(), 1);
        QCOMPARE(boxCount(scene), 10);
    }
};

TOVRA_TEST(TerminalGraphTest)
#include "terminal_graph_test.moc"
