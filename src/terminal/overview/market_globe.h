#pragma once

#include <QHash>
#include <QList>
#include <QPixmap>
#include <QPointF>
#include <QString>
#include <QWidget>

#include <functional>

// The turnover card's globe: land dots, a graticule and one node per home region sized by its
// turnover multiple, in orthographic projection. It rotates by drag, swipe and keys and reports
// a chosen region through regionChosen; the page decides what a choice does.
class MarketGlobe : public QWidget {
    Q_OBJECT

public:
    MarketGlobe();

    // (region, open): false selects the region, true asks to open its market.
    std::function<void(int region, bool open)> regionChosen;

    // Written by the page, which then clears the cache and calls update().
    QPixmap cache;
    QHash<QString, double> multiples;   // turnover multiple by region ETF
    int region = 1;
    double yaw = 107.0;                 // longitude at the view centre
    double pitch = 22.0;                // latitude at the view centre, within −72 .. 72

    // The land's dots, read on first use: a globe below the fold is not drawn in the first frame.
    static const QList<QPointF>& landPoints();
    // Widget position of a point on the globe; depth is the cosine of its angular distance from
    // the view centre, positive on the visible side.
    QPointF project(double longitude, double latitude, double& depth) const;
    void paintMap(QPainter& painter);
    // Radius of a region's node for its turnover multiple; 3 without one.
    static double nodeRadius(const QHash<QString, double>& multiples, const QString& etf);
    // The region whose visible node is nearest to the position within 18 pixels, or −1.
    int regionAt(QPointF position) const;

protected:
    void mousePressEvent(QMouseEvent* event) override;
    void mouseReleaseEvent(QMouseEvent* event) override;
    void mouseDoubleClickEvent(QMouseEvent* event) override;
    void mouseMoveEvent(QMouseEvent* event) override;
    void wheelEvent(QWheelEvent* event) override;
    void keyPressEvent(QKeyEvent* event) override;
    void paintEvent(QPaintEvent* event) override;

private:
    void rotate(double dx, double dy, double yawFactor, double pitchFactor);

    QPointF pressPoint;
    QPointF dragPoint;
};
