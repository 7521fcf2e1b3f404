#pragma once

#include <QHash>
#include <QJsonArray>
#include <QJsonObject>
#include <QList>
#include <QPointF>
#include <QPolygonF>
#include <QString>
#include <QStringList>

// The research pipeline of a strategy document as the graph editor draws and edits it. Every
// edit takes the document and returns the edited copy; the editor writes that back as the
// strategy text. Pure: no widgets.
namespace PipelineGraph {

// The six pipeline stages in order, and the nine fixed research stages of an experiment.
const QStringList& stages();
const QStringList& fixedStages();
// The label of a stage key ("股票池", …); empty for an unknown key.
QString stageLabel(const QString& key);

// Slot i of the three-column layout grid.
QPointF slot(int i);

// Graph mode: the document's "schemaVersion" is 1, so its own "graph" is drawn and edited.
// Any other version shows the fixed research stages and one node per factor.
bool graphMode(const QJsonObject& document);

// The nodes and edges to draw: the document's graph in graph mode, else the fixed stages in one
// chain and each factor (node id "factor/<index>") pointing at "preprocess".
struct Drawing {
    QJsonArray nodes;
    QJsonArray edges;
};
Drawing drawing(const QJsonObject& document);

// What a node box shows: its "label", else its stage's label, else its type.
QString nodeLabel(const QJsonObject& node);

// Where an edge between two boxes (top-left corners) is drawn: from the source box's centre to
// where the line enters the target box, with its arrowhead. Not drawn when the centres are
// under a pixel apart.
struct EdgeShape {
    bool drawn = false;
    QPointF from;
    QPointF end;
    QPolygonF head;
};
EdgeShape edgeShape(QPointF source, QPointF target);

// Empty when the pipeline may be saved or run, else the first rule it breaks.
QString validate(const QJsonObject& strategy);

// The standard flow: the first node of each stage at its slot, in one chain; other nodes and
// edges are dropped.
QJsonObject arranged(const QJsonObject& document);
// The document with a node of the stage added, or `refusal` set and the document unchanged.
// `freshId` names the node when the stage key is already some node's id.
QJsonObject withStage(const QJsonObject& document, const QString& stage, const QString& freshId, QString* refusal);
// Adjacent stages joined: all of them when nothing is selected, else the pair of the two
// selected node ids; any other selection sets `refusal`.
QJsonObject connected(const QJsonObject& document, const QStringList& selected, QString* refusal);
QJsonObject withoutEdges(const QJsonObject& document);
// Removes the selected nodes and edges; outside graph mode only the selected factors.
QJsonObject withoutSelection(const QJsonObject& document, const QStringList& selectedIds, const QJsonArray& selectedEdges);

// One box the user let go of: its node id, where the last drawing put it and where it is now.
struct Move {
    QString id;
    QPointF from;
    QPointF to;
};
// The document after boxes were dragged, visited in stacking order. Graph mode stores each
// moved node's position, rounded and kept on the canvas (8…1600, 8…900); otherwise the first
// moved factor moves in the factor list by the grid cells it was dragged across.
QJsonObject afterMoves(const QJsonObject& document, const QList<Move>& moves);

}  // namespace PipelineGraph
