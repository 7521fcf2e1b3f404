/*
 * Turns a finished supply layout into graphics items, and recolours some of them later without a
 * redraw. The two functions share one mark, item data 0: drawing sets it on dots and entity
 * labels, and recolouring looks for it to tell an entity label from a heading, since both are
 * simple text items.
 */
#include "terminal/workspace/terminal_supply_graph.h"

#include <QBrush>
#include <QGraphicsEllipseItem>
#include <QGraphicsLineItem>
#include <QGraphicsScene>
#include <QGraphicsSimpleTextItem>
#include <QPen>

void drawSupplyGraph(QGraphicsScene* scene, const SupplyLayout& layout, const QColor& textColour)
{
    scene->clear();
    for (const SupplyLayout::Heading& heading : layout.headings) {
        auto* item = scene->addSimpleText(heading.text);
        item->setBrush(QColor(QStringLiteral("#8e8879")));
        item->setPos(heading.at);
    }
    const QPen disclosed(QBrush(QColor(QStringLiteral("#8b806b"))), 1, Qt::SolidLine, Qt::SquareCap, Qt::BevelJoin);
    const QPen reported(QBrush(QColor(QStringLiteral("#bbb7ab"))), 1, Qt::SolidLine, Qt::SquareCap, Qt::BevelJoin);
    for (const SupplyLayout::Link& link : layout.links) {
        auto* item = scene->addLine(QLineF(link.from, link.to), link.disclosed ? disclosed : reported);
        item->setZValue(-1);
    }
    const QPen outline(QColor(QStringLiteral("#8f8776")), 1);
    const QBrush chosen(QColor(QStringLiteral("#af701e")));
    const QBrush other(QColor(QStringLiteral("#656052")));
    for (const SupplyLayout::Node& node : layout.nodes) {
        // The circle is drawn around the item's own origin, from -5 to 5, so that setPos puts its
        // centre on the node, where the links end. The label starts 8 to the right and 10 above
        // that point.
        auto* dot = scene->addEllipse(QRectF(-5, -5, 10, 10), outline, node.chosen ? chosen : other);
        dot->setPos(node.at);
        dot->setData(0, node.id);
        dot->setFlag(QGraphicsItem::ItemIsSelectable);
        auto* label = scene->addSimpleText(node.name);
        label->setBrush(textColour);
        label->setPos(node.at + QPointF(8, -10));
        label->setData(0, node.id);
        label->setFlag(QGraphicsItem::ItemIsSelectable);
    }
    scene->setSceneRect(scene->itemsBoundingRect().adjusted(-15, -10, 15, 10));
}

void recolourSupplyGraph(QGraphicsScene* scene, const QColor& textColour)
{
    // The headings carry no entity id and keep their own colour.
    for (QGraphicsItem* item : scene->items()) {
        // The cast gives null for dots and links, which are thus skipped.
        auto* label = qgraphicsitem_cast<QGraphicsSimpleTextItem*>(item);
        if (label && label->data(0).isValid())
            label->setBrush(textColour);
    }
}
