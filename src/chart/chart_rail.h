#pragma once

#include <QList>
#include <QPainterPath>
#include <QString>
#include <QToolButton>

// One entry of the drawing rail at the left of the price pane.
struct ChartRailEntry {
    QString key;
    QString label;
};

// The rail entries in rail order.
const QList<ChartRailEntry>& chartRailEntries();

// The icon of a rail entry on a 24 x 24 grid, stroked, never filled; empty for an unknown key.
QPainterPath railIconPath(const QString& key);

// A rail button that paints its icon as a thin outline in the palette's text colour.
class ChartRailButton : public QToolButton {
public:
    ChartRailButton(const QString& key, QWidget* parent = nullptr);

    QString key;

protected:
    void paintEvent(QPaintEvent* event) override;
};
