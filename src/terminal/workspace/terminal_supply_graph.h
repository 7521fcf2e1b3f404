#pragma once

#include "terminal/workspace/terminal_supply_chain.h"

#include <QColor>

class QGraphicsScene;

// Draws a supply-chain layout into the scene, replacing what it held: links behind nodes,
// selectable nodes and labels that carry their entity id as item data 0.
void drawSupplyGraph(QGraphicsScene* scene, const SupplyLayout& layout, const QColor& textColour);

// Gives the entity labels of a drawn graph a new text colour, as after a theme switch.
void recolourSupplyGraph(QGraphicsScene* scene, const QColor& textColour);
