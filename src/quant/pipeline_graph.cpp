/*
 * Builds, edits, checks and lays out the pipeline of a strategy document as plain JSON. Edits work
 * on a copy: they read the graph's nodes and edges, change those arrays and put them back through
 * one helper, so other members of the document and graph survive. Stage order comes from a single
 * list that drives validation, arranging, placing and connecting alike. Documents outside graph
 * mode have no stored graph to draw, so the drawing is derived from the factor list, and removing
 * or dragging a factor box edits that list through the index in the box's id.
 */
#include "quant/pipeline_graph.h"

#include "market/json_member.h"

#include <QHash>
#include <QLineF>

#include <algorithm>
#include <cmath>

namespace PipelineGraph {

namespace {

// Index of the first element whose `key` member, read as text, is `value`; -1 when none.
qsizetype indexOf(const QJsonArray& array, const QString& key, const QString& value)
{
    for (qsizetype i = 0; i < array.size(); ++i) {
        if (variantText(array.at(i).toObject().value(key)) == value)
            return i;
    }
    return -1;
}

QJsonObject graphOf(const QJsonObject& document)
{
    return document.value(QStringLiteral("graph")).toObject();
}

QJsonArray graphArray(const QJsonObject& document, const char* key)
{
    return graphOf(document).value(QLatin1String(key)).toArray();
}

// Takes the document by value and changes that copy. Members of the graph other than nodes and
// edges are kept, and a document without a graph gains one.
QJsonObject withGraph(QJsonObject document, const QJsonArray& nodes, const QJsonArray& edges)
{
    QJsonObject graph = graphOf(document);
    graph.insert(QStringLiteral("nodes"), nodes);
    graph.insert(QStringLiteral("edges"), edges);
    document.insert(QStringLiteral("graph"), graph);
    return document;
}

QJsonObject edge(const QJsonValue& source, const QJsonValue& target)
{
    return QJsonObject{{QStringLiteral("source"), source}, {QStringLiteral("target"), target}};
}

// Overwrites the node's x and y and leaves its other members alone.
QJsonObject placed(QJsonObject node, int slotIndex)
{
    const QPointF at = slot(slotIndex);
    node.insert(QStringLiteral("x"), int(at.x()));
    node.insert(QStringLiteral("y"), int(at.y()));
    return node;
}

// Halves round away from zero, so 0.5 gives 1 and -0.5 gives -1; a drag of exactly half a cell
// therefore counts as a full one in either direction.
int nearest(double value)
{
    return int(std::lround(value));
}

}  // namespace

// The order is a rule, not just a listing: neighbours here are the pairs that must be linked, and
// the index is the layout slot.
const QStringList& stages()
{
    static const QStringList list{QStringLiteral("universe"), QStringLiteral("factors"), QStringLiteral("preprocess"),
                                  QStringLiteral("model"),    QStringLiteral("portfolio"), QStringLiteral("backtest")};
    return list;
}

const QStringList& fixedStages()
{
    static const QStringList list{QStringLiteral("universe"),  QStringLiteral("factors"),   QStringLiteral("preprocess"),
                                  QStringLiteral("target"),    QStringLiteral("model"),     QStringLiteral("validation"),
                                  QStringLiteral("execution"), QStringLiteral("portfolio"), QStringLiteral("costs")};
    return list;
}

// Covers the keys of both stage lists; "backtest" is the one that the fixed stages lack.
QString stageLabel(const QString& key)
{
    static const QHash<QString, QString> names{
        {QStringLiteral("universe"), QStringLiteral("股票池")},   {QStringLiteral("factors"), QStringLiteral("研究因子")},
        {QStringLiteral("preprocess"), QStringLiteral("数据处理")}, {QStringLiteral("model"), QStringLiteral("模型")},
        {QStringLiteral("portfolio"), QStringLiteral("组合")},     {QStringLiteral("backtest"), QStringLiteral("回测")},
        {QStringLiteral("target"), QStringLiteral("预测目标")},    {QStringLiteral("validation"), QStringLiteral("时间验证")},
        {QStringLiteral("execution"), QStringLiteral("执行条件")}, {QStringLiteral("costs"), QStringLiteral("交易成本")},
    };
    return names.value(key);
}

// Columns are 195 apart and rows 100: slot 4 is column 1, row 1, so it lies at (219, 128). The
// drag code divides by the same spacings, so the two must change together.
QPointF slot(int i)
{
    return QPointF(24 + 195 * (i % 3), 28 + 100 * (i / 3));
}

// A missing version, or the text "1", reads as 0 and so is not graph mode.
bool graphMode(const QJsonObject& document)
{
    return document.value(QStringLiteral("schemaVersion")).toInt() == 1;
}

Drawing drawing(const QJsonObject& document)
{
    if (graphMode(document))
        return {graphArray(document, "nodes"), graphArray(document, "edges")};
    Drawing built;
    const QStringList& fixed = fixedStages();
    for (int i = 0; i < fixed.size(); ++i) {
        // A fixed stage uses its key as both id and type, which lets the factor edges below name
        // "preprocess" directly.
        built.nodes.append(placed(QJsonObject{{QStringLiteral("id"), fixed.at(i)}, {QStringLiteral("type"), fixed.at(i)}}, i));
        if (i > 0)
            built.edges.append(edge(fixed.at(i - 1), fixed.at(i)));
    }
    const QJsonArray factors = document.value(QStringLiteral("factors")).toArray();
    for (int k = 0; k < factors.size(); ++k) {
        const QJsonObject factor = factors.at(k).toObject();
        const QJsonValue expression = factor.value(QStringLiteral("expression"));
        const QString id = QStringLiteral("factor/%1").arg(k);
        // The nine fixed stages fill slots 0 to 8, so factors start on the fourth row: factor 0
        // goes to slot 9 at (24, 328). The index in the id is what removal and dragging later use
        // to find the factor in the list.
        built.nodes.append(placed(QJsonObject{{QStringLiteral("id"), id},
                                              {QStringLiteral("type"), QStringLiteral("factors")},
                                              {QStringLiteral("label"), expression.isString() ? expression.toString()
                                                                                              : variantText(factor.value(QStringLiteral("id")))}},
                                  k + 9));
        built.edges.append(edge(id, QStringLiteral("preprocess")));
    }
    return built;
}

// A text label wins even when it is empty; a type without a stage label is shown as it is.
QString nodeLabel(const QJsonObject& node)
{
    const QJsonValue label = node.value(QStringLiteral("label"));
    if (label.isString())
        return label.toString();
    const QString type = variantText(node.value(QStringLiteral("type")));
    const QString named = stageLabel(type);
    return named.isEmpty() ? type : named;
}

// Works from box centres, which lie (72, 23) from the top-left corner. For boxes at (24, 28) and
// (219, 28) the centres are (96, 51) and (291, 51), the direction is (1, 0) and the step back is
// 72.5, so the line ends at (218.5, 51), half a pixel before the target's left side.
EdgeShape edgeShape(QPointF source, QPointF target)
{
    const QPointF centre(72, 23);
    const QPointF a = source + centre;
    const QPointF b = target + centre;
    const double length = QLineF(a, b).length();
    // Also keeps the division below away from a zero length.
    if (length < 1)
        return {};
    const QPointF u = (b - a) / length;
    // Distance from the target's centre back to its border along the line: the nearer of the
    // vertical and horizontal sides wins. The 0.0001 floor avoids dividing by zero on level or
    // upright lines.
    const double t = std::min(72.5 / std::max(std::fabs(u.x()), 0.0001), 23.5 / std::max(std::fabs(u.y()), 0.0001));
    EdgeShape shape;
    shape.drawn = true;
    shape.from = a;
    shape.end = b - t * u;
    // The arrowhead is 9 long and 8 wide, its two rear corners lying 4 to each side of the line.
    const QPointF base = shape.end - 9 * u;
    const QPointF normal(-u.y(), u.x());
    shape.head << shape.end << base + 4 * normal << base - 4 * normal;
    return shape;
}

// Collects the id of the first node of each stage and the five links between neighbours, then
// crosses off each edge against those links. Documents outside graph mode, or without a graph,
// pass unchecked.
QString validate(const QJsonObject& strategy)
{
    if (!graphMode(strategy) || !strategy.contains(QStringLiteral("graph")))
        return {};
    const QJsonArray nodes = graphArray(strategy, "nodes");
    const QJsonArray edges = graphArray(strategy, "edges");
    QStringList ids;
    QList<std::pair<QString, QString>> expected;
    for (const QString& stage : stages()) {
        const qsizetype at = indexOf(nodes, QStringLiteral("type"), stage);
        if (at < 0)
            return QStringLiteral("流程需要股票池、因子、处理、模型、组合、回测六个阶段。");
        const QString id = variantText(nodes.at(at).toObject().value(QStringLiteral("id")));
        if (id.isEmpty() || ids.contains(id))
            return QStringLiteral("流程节点编号须唯一。");
        // Appended before the current id joins the list, so the last entry is still the previous
        // stage's id.
        if (!ids.isEmpty())
            expected.append({ids.constLast(), id});
        ids.append(id);
    }
    // With six distinct stages already found, exactly six nodes leaves no room for a duplicate or
    // foreign type. Five edges must then use up all five expected links.
    if (nodes.size() != 6 || edges.size() != 5)
        return QStringLiteral("六个流程节点需要五条顺序连接。");
    for (const QJsonValue& value : edges) {
        const QJsonObject link = value.toObject();
        const std::pair<QString, QString> pair{variantText(link.value(QStringLiteral("source"))),
                                               variantText(link.value(QStringLiteral("target")))};
        // Each expected link can be removed once, so a repeated edge fails just like a reversed
        // one.
        if (!expected.removeOne(pair))
            return QStringLiteral("流程连线应按阶段顺序且不重复。");
    }
    return {};
}

// Existing nodes keep their id and extra members but get new positions; a missing stage is created
// with its key as id.
QJsonObject arranged(const QJsonObject& document)
{
    const QJsonArray old = graphArray(document, "nodes");
    QJsonArray nodes;
    QJsonArray edges;
    for (int i = 0; i < stages().size(); ++i) {
        const QString& stage = stages().at(i);
        const qsizetype at = indexOf(old, QStringLiteral("type"), stage);
        const QJsonObject node = at >= 0 ? old.at(at).toObject()
                                         : QJsonObject{{QStringLiteral("id"), stage}, {QStringLiteral("type"), stage}};
        // Runs before the current node is appended, so the last node is still the previous stage.
        if (i > 0)
            edges.append(edge(nodes.last().toObject().value(QStringLiteral("id")), node.value(QStringLiteral("id"))));
        nodes.append(placed(node, i));
    }
    return withGraph(document, nodes, edges);
}

// The new node gets its stage's slot but no edges. The stage should be one of the six, since its
// index picks the slot, and `refusal` must point to a string because it is written without a null
// test.
QJsonObject withStage(const QJsonObject& document, const QString& stage, const QString& freshId, QString* refusal)
{
    QJsonArray nodes = graphArray(document, "nodes");
    if (indexOf(nodes, QStringLiteral("type"), stage) >= 0) {
        *refusal = QStringLiteral("该阶段已有节点。");
        return document;
    }
    const QString id = indexOf(nodes, QStringLiteral("id"), stage) >= 0 ? freshId : stage;
    nodes.append(placed(QJsonObject{{QStringLiteral("id"), id}, {QStringLiteral("type"), stage}},
                        int(stages().indexOf(stage))));
    return withGraph(document, nodes, graphArray(document, "edges"));
}

QJsonObject connected(const QJsonObject& document, const QStringList& selected, QString* refusal)
{
    if (!selected.isEmpty() && selected.size() != 2) {
        *refusal = QStringLiteral("选择两个相邻阶段，或取消选择后自动连接。");
        return document;
    }
    const QJsonArray nodes = graphArray(document, "nodes");
    QJsonArray edges = graphArray(document, "edges");
    for (int i = 1; i < stages().size(); ++i) {
        const qsizetype from = indexOf(nodes, QStringLiteral("type"), stages().at(i - 1));
        const qsizetype to = indexOf(nodes, QStringLiteral("type"), stages().at(i));
        // A pair with a missing stage is skipped, not bridged: without "preprocess", factors and
        // model stay unlinked.
        if (from < 0 || to < 0)
            continue;
        const QJsonValue source = nodes.at(from).toObject().value(QStringLiteral("id"));
        const QJsonValue target = nodes.at(to).toObject().value(QStringLiteral("id"));
        if (!selected.isEmpty() && !(selected.contains(variantText(source)) && selected.contains(variantText(target))))
            continue;
        // Testing for the link first makes repeated calls harmless, as an existing edge is not
        // added again.
        const bool present = std::any_of(edges.begin(), edges.end(), [&](const QJsonValue& value) {
            const QJsonObject link = value.toObject();
            return link.value(QStringLiteral("source")) == source && link.value(QStringLiteral("target")) == target;
        });
        if (!present)
            edges.append(edge(source, target));
    }
    return withGraph(document, nodes, edges);
}

QJsonObject withoutEdges(const QJsonObject& document)
{
    return withGraph(document, graphArray(document, "nodes"), QJsonArray());
}

QJsonObject withoutSelection(const QJsonObject& document, const QStringList& selectedIds, const QJsonArray& selectedEdges)
{
    QJsonObject result = document;
    if (!graphMode(document)) {
        // The drawn factor boxes are the only removable items here, whatever else is selected.
        QJsonArray factors = document.value(QStringLiteral("factors")).toArray();
        // Counts down so that the ids still match: with factors 0 and 2 selected, removing 2 first
        // leaves index 0 where it was.
        for (qsizetype k = factors.size() - 1; k >= 0; --k) {
            if (selectedIds.contains(QStringLiteral("factor/%1").arg(k)))
                factors.removeAt(k);
        }
        result.insert(QStringLiteral("factors"), factors);
        return result;
    }
    QJsonArray nodes;
    for (const QJsonValue& node : graphArray(document, "nodes")) {
        if (!selectedIds.contains(variantText(node.toObject().value(QStringLiteral("id")))))
            nodes.append(node);
    }
    QJsonArray edges;
    for (const QJsonValue& value : graphArray(document, "edges")) {
        const QJsonObject link = value.toObject();
        // Edges touching a removed node go too, or they would point at an id that no longer
        // exists. A selected edge must equal the stored one in all its members, not just source
        // and target.
        if (selectedIds.contains(variantText(link.value(QStringLiteral("source"))))
            || selectedIds.contains(variantText(link.value(QStringLiteral("target")))) || selectedEdges.contains(link))
            continue;
        edges.append(value);
    }
    return withGraph(result, nodes, edges);
}

QJsonObject afterMoves(const QJsonObject& document, const QList<Move>& moves)
{
    if (graphMode(document)) {
        QJsonArray nodes = graphArray(document, "nodes");
        for (const Move& move : moves) {
            const qsizetype at = indexOf(nodes, QStringLiteral("id"), move.id);
            if (at < 0)
                continue;
            QJsonObject node = nodes.at(at).toObject();
            // Rounded before clamping, so the stored position is a whole number inside the bounds.
            node.insert(QStringLiteral("x"), std::clamp(nearest(move.to.x()), 8, 1600));
            node.insert(QStringLiteral("y"), std::clamp(nearest(move.to.y()), 8, 900));
            nodes.replace(at, node);
        }
        return withGraph(document, nodes, graphArray(document, "edges"));
    }
    for (const Move& move : moves) {
        if (!move.id.startsWith(QLatin1String("factor/")))
            continue;
        QJsonArray factors = document.value(QStringLiteral("factors")).toArray();
        bool valid = false;
        int index = move.id.mid(7).toInt(&valid);
        if (!valid)
            index = 0;
        const QPointF shift = move.to - move.from;
        // Converts the drag into list steps, three per row and one per column. Factor 1 dragged by
        // (200, 95) moves one row and one column: 1 + 3 + 1 = 5.
        int target = index + 3 * nearest(shift.y() / 100) + nearest(shift.x() / 195);
        // Taking the maximum last gives 0 for an empty list, where the upper bound is -1. In a
        // list of four, a target of 5 becomes 3.
        target = std::max(std::min(target, int(factors.size()) - 1), 0);
        if (target == index || index < 0 || index >= factors.size())
            return document;
        // The target is the final index, counted after the factor is taken out: moving 0 to 2 in
        // A, B, C gives B, C, A.
        const QJsonValue factor = factors.takeAt(index);
        factors.insert(target, factor);
        QJsonObject result = document;
        result.insert(QStringLiteral("factors"), factors);
        return result;
    }
    return document;
}

}  // namespace PipelineGraph
