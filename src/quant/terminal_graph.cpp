/*
 * Draws the pipeline graph of the JSON in the shared editor and turns mouse and button edits back
 * into that text. load() parses the text into document and redraw() rebuilds the scene from it; an
 * edit asks PipelineGraph for a changed copy, which write() stores, puts in the editor and draws.
 * Scene items carry what the edits need in data slots: 0 a box's id, 1 a line's link object, 2 a
 * box's stage type. A redraw deletes the items, so an edit must take what it needs from them
 * before it calls write().
 */
#include "quant/terminal_graph.h"

#include "market/json_member.h"
#include "quant/pipeline_graph.h"
#include "quant/strategy_document.h"
#include "service/uuid_check.h"
#include "ui/layouts/flow_layout.h"
#include "ui/look/desktop_labels.h"
#include "ui/widget_kit.h"

#include <QBrush>
#include <QComboBox>
#include <QFontMetrics>
#include <QGraphicsItem>
#include <QGraphicsScene>
#include <QGraphicsView>
#include <QHBoxLayout>
#include <QJsonArray>
#include <QJsonDocument>
#include <QLabel>
#include <QMouseEvent>
#include <QPen>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QVBoxLayout>

#include <cmath>

namespace terminal_graph_detail {

// The view of the scene: rubber-band selection, and what a release or a double click means.
class Canvas : public QGraphicsView {
public:
    explicit Canvas(QGraphicsScene* scene) : QGraphicsView(scene)
    {
        setObjectName(QStringLiteral("strategyGraphCanvas"));
        setAlignment(Qt::AlignLeft | Qt::AlignTop);
        setRenderHint(QPainter::Antialiasing);
        setDragMode(QGraphicsView::RubberBandDrag);
    }

    // Both callbacks are set by TerminalGraph's constructor; an empty one is skipped.
    std::function<void()> released;
    std::function<void(QString type)> doubleClicked;

protected:
    void mouseReleaseEvent(QMouseEvent* event) override
    {
        // The base class goes first: it ends the drag and settles the selection, and the callback
        // may redraw, which deletes the items involved.
        QGraphicsView::mouseReleaseEvent(event);
        if (released)
            released();
    }

    void mouseDoubleClickEvent(QMouseEvent* event) override
    {
        QGraphicsItem* item = itemAt(event->position().toPoint());
        // A hit on the label belongs to its parent box, which holds the type. Lines and arrow
        // heads have no parent and no type, so they fall through to the base class.
        if (item && item->parentItem())
            item = item->parentItem();
        const QString type = item ? item->data(2).toString() : QString();
        if (item && doubleClicked && !type.isEmpty()) {
            doubleClicked(type);
            return;
        }
        QGraphicsView::mouseDoubleClickEvent(event);
    }
};

}  // namespace terminal_graph_detail

using terminal_graph_detail::Canvas;

namespace {

// A missing or non-numeric coordinate reads as 0.
QPointF positionOf(const QJsonObject& node)
{
    return QPointF(node.value(QStringLiteral("x")).toDouble(), node.value(QStringLiteral("y")).toDouble());
}

}  // namespace

TerminalGraph::TerminalGraph(QPlainTextEdit* editor, QWidget* parent)
    : QWidget(parent), editor(editor), scene(new QGraphicsScene(this)), canvas(new Canvas(scene)),
      stagePicker(new QComboBox), hint(new QLabel), addButton(new QPushButton(QStringLiteral("添加节点"))),
      removeButton(new QPushButton(QStringLiteral("删除选中"))), connectButton(new QPushButton(QStringLiteral("连接节点"))),
      disconnectButton(new QPushButton(QStringLiteral("移除连线"))),
      resetButton(new QPushButton(QStringLiteral("恢复标准流程"))),
      factorsButton(new QPushButton(QStringLiteral("选择研究因子")))
{
    // The item data holds the stage key that addStage() passes on; the label is for display.
    for (const QString& stage : PipelineGraph::stages())
        stagePicker->addItem(PipelineGraph::stageLabel(stage), stage);
    // Picks what the button beside it adds.
    setAccessibleNames(stagePicker, QStringLiteral("节点阶段"), QStringLiteral("節點階段"), QStringLiteral("Node stage"));
    hint->setWordWrap(true);
    hint->setTextFormat(Qt::PlainText);

    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    // The tools wrap onto more lines in a narrow window, each whole.
    auto* tools = new QWidget;
    auto* toolbar = new FlowLayout(tools);
    for (QWidget* control : std::initializer_list<QWidget*>{stagePicker, addButton, factorsButton, removeButton,
                                                            connectButton, disconnectButton, resetButton})
        toolbar->addWidget(control);
    layout->addWidget(tools);
    layout->addWidget(canvas, 1);
    layout->addWidget(hint);

    connect(addButton, &QPushButton::clicked, this, &TerminalGraph::addStage);
    connect(removeButton, &QPushButton::clicked, this, &TerminalGraph::removeSelected);
    connect(connectButton, &QPushButton::clicked, this, &TerminalGraph::connectNodes);
    connect(disconnectButton, &QPushButton::clicked, this, &TerminalGraph::clearEdges);
    connect(resetButton, &QPushButton::clicked, this, &TerminalGraph::arrangeNodes);
    connect(factorsButton, &QPushButton::clicked, this, [this] {
        if (chooseFactors)
            chooseFactors();
    });
    // Runs after each mouse release, a plain click included; moveNodes() returns early when no box
    // has moved.
    canvas->released = [this] { moveNodes(); };
    canvas->doubleClicked = [this](const QString& type) { openNode(type); };
}

QString TerminalGraph::validate(const QJsonObject& strategy)
{
    return PipelineGraph::validate(strategy);
}

void TerminalGraph::load()
{
    // Text that isn't a JSON object becomes an empty document: it is still drawn, but editable
    // stays false and the edits are refused.
    const QJsonDocument parsed = QJsonDocument::fromJson(editor->toPlainText().toUtf8());
    editable = parsed.isObject();
    const QJsonObject read = parsed.object();
    // The empty-scene test covers the first load, when an empty document equals the initial one
    // although nothing has been drawn yet.
    if (read != document || scene->items().isEmpty()) {
        document = read;
        redraw();
    }
}

void TerminalGraph::write(const QJsonObject& edited)
{
    // An edit that changes nothing leaves the text alone, and with it the user's formatting and
    // undo history, which setPlainText would discard.
    if (edited == document)
        return;
    // Stored first: the host's load, run from the editor's text change, then finds nothing new.
    document = edited;
    editor->setPlainText(strategyText(edited));
    // The load() set off by the text change skips its redraw, so the new document is drawn here.
    redraw();
}

void TerminalGraph::redraw()
{
    // While this is set moveNodes() does nothing, so items being rebuilt aren't taken for dragged
    // ones.
    redrawing = true;
    scene->clear();
    positions.clear();

    // The two kinds of document have different tools; the delete button serves both and stays
    // visible.
    const bool graphMode = PipelineGraph::graphMode(document);
    stagePicker->setVisible(graphMode);
    addButton->setVisible(graphMode);
    connectButton->setVisible(graphMode);
    disconnectButton->setVisible(graphMode);
    resetButton->setVisible(graphMode);
    factorsButton->setVisible(!graphMode);
    // This also replaces a refusal that addStage() or connectNodes() left in the hint.
    hint->setText(graphMode ? QStringLiteral("拖动节点更改保存位置。选择相邻两项可连线；未选择时自动连接所有相邻阶段。双击可编辑参数。")
                            : QStringLiteral("V4 固定研究阶段。双击阶段编辑参数；可从目录添加因子、删除选中因子，或横向拖动因子改变输入顺序。"));

    const PipelineGraph::Drawing drawing = PipelineGraph::drawing(document);
    QHash<QString, QGraphicsRectItem*> boxes;
    for (const QJsonValue& value : drawing.nodes) {
        const QJsonObject node = value.toObject();
        const QString id = variantText(node.value(QStringLiteral("id")));
        const bool factor = id.startsWith(QLatin1String("factor/"));
        auto* box = scene->addRect(0, 0, 145, 47, QPen(QColor(QStringLiteral("#7993a5"))),
                                   QBrush(QColor(factor ? QStringLiteral("#e2f0eb") : QStringLiteral("#f0f5fa"))));
        box->setPos(positionOf(node));
        box->setData(0, id);
        box->setData(2, variantText(node.value(QStringLiteral("type"))));
        box->setFlag(QGraphicsItem::ItemIsSelectable);
        // In an experiment the fixed stages stay put and just the factor boxes can be dragged.
        box->setFlag(QGraphicsItem::ItemIsMovable, graphMode || factor);
        const QString label = PipelineGraph::nodeLabel(node);
        auto* text = new QGraphicsSimpleTextItem(box);
        // The box is 145 wide: 7 on the left and at most 130 of text leave 8 on the right. The
        // tooltip carries the whole label.
        text->setText(QFontMetrics(text->font()).elidedText(label, Qt::ElideRight, 130));
        text->setBrush(QColor(QStringLiteral("#173c55")));
        text->setPos(7, 12);
        box->setToolTip(plainToolTip(label));
        boxes.insert(id, box);
        // The drawn position is what moveNodes() compares with after a drag.
        positions.insert(id, box->pos());
    }
    const QColor edgeColour(QStringLiteral("#668793"));
    for (const QJsonValue& value : drawing.edges) {
        const QJsonObject link = value.toObject();
        const QGraphicsRectItem* source = boxes.value(variantText(link.value(QStringLiteral("source"))));
        const QGraphicsRectItem* target = boxes.value(variantText(link.value(QStringLiteral("target"))));
        // A link whose source or target has no box can't be drawn and is passed over.
        if (!source || !target)
            continue;
        const PipelineGraph::EdgeShape shape = PipelineGraph::edgeShape(source->pos(), target->pos());
        if (!shape.drawn)
            continue;
        auto* line = scene->addLine(QLineF(shape.from, shape.end), QPen(QBrush(edgeColour), 2, Qt::SolidLine, Qt::SquareCap, Qt::BevelJoin));
        // Lines lie behind the boxes, so where they overlap the box is seen and takes the click.
        line->setZValue(-1);
        line->setFlag(QGraphicsItem::ItemIsSelectable);
        // The whole link object tells removeSelected() which edge was picked. The arrow head
        // carries none and can't be selected.
        line->setData(1, link);
        auto* head = scene->addPolygon(shape.head, Qt::NoPen, QBrush(edgeColour));
        head->setZValue(-1);
    }
    // Fits the scene to what was drawn, with more room on the right and below than on the other
    // sides.
    scene->setSceneRect(scene->itemsBoundingRect().adjusted(-12, -12, 35, 28));
    redrawing = false;
}

void TerminalGraph::addStage()
{
    if (!editable)
        return;
    QString refusal;
    // A refused edit shows its reason in the hint and leaves the text and the drawing as they are.
    const QJsonObject edited = PipelineGraph::withStage(document, stagePicker->currentData().toString(),
                                                        newUuid(), &refusal);
    if (!refusal.isEmpty()) {
        hint->setText(refusal);
        return;
    }
    write(edited);
}

void TerminalGraph::clearEdges()
{
    if (editable)
        write(PipelineGraph::withoutEdges(document));
}

void TerminalGraph::arrangeNodes()
{
    if (editable)
        write(PipelineGraph::arranged(document));
}

void TerminalGraph::connectNodes()
{
    if (!editable)
        return;
    QStringList selected;
    // selectedItems() has no set order, so the order of the clicks is lost. Lines have no id and
    // drop out; an empty list is passed on too.
    for (const QGraphicsItem* item : scene->selectedItems()) {
        const QString id = item->data(0).toString();
        if (!id.isEmpty())
            selected.append(id);
    }
    QString refusal;
    const QJsonObject edited = PipelineGraph::connected(document, selected, &refusal);
    if (!refusal.isEmpty()) {
        hint->setText(refusal);
        return;
    }
    write(edited);
}

void TerminalGraph::removeSelected()
{
    const QList<QGraphicsItem*> selection = scene->selectedItems();
    if (!editable || selection.isEmpty())
        return;
    QStringList ids;
    QJsonArray edges;
    for (const QGraphicsItem* item : selection) {
        // A selected line adds an empty id here and is identified by its link object instead.
        ids.append(item->data(0).toString());
        if (item->data(1).isValid())
            edges.append(item->data(1).toJsonObject());
    }
    write(PipelineGraph::withoutSelection(document, ids, edges));
}

void TerminalGraph::moveNodes()
{
    if (redrawing)
        return;
    QList<PipelineGraph::Move> moves;
    // Labels, lines and arrow heads have no id and are skipped, which leaves the boxes.
    for (const QGraphicsItem* item : scene->items(Qt::DescendingOrder)) {
        const QString id = item->data(0).toString();
        if (id.isEmpty())
            continue;
        const QPointF before = positions.value(id);
        // qFuzzyCompare scales its tolerance with the values, so against 0 even a tiny difference
        // counts. Adding 1 makes a box at 0 compare as 1 with 1. A box has stayed in place when
        // both axes match.
        if (qFuzzyCompare(item->pos().x() + 1, before.x() + 1) && qFuzzyCompare(item->pos().y() + 1, before.y() + 1))
            continue;
        moves.append({id, before, item->pos()});
    }
    if (moves.isEmpty())
        return;
    // When the text isn't editable, or the moves change nothing in the document, the redraw puts
    // the dragged boxes back where the document has them.
    const QJsonObject edited = editable ? PipelineGraph::afterMoves(document, moves) : document;
    if (edited != document)
        write(edited);
    else
        redraw();
}

// Two stage types open a form of another name: factors opens research and backtest opens costs.
// Other types, such as universe, are passed on unchanged.
void TerminalGraph::openNode(const QString& type)
{
    if (!openStage)
        return;
    if (type == QLatin1String("factors"))
        openStage(QStringLiteral("research"));
    else if (type == QLatin1String("backtest"))
        openStage(QStringLiteral("costs"));
    else
        openStage(type);
}
