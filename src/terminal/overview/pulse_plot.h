#pragma once

#include "terminal/overview/pulse_series.h"

#include <QDate>
#include <QList>
#include <QPixmap>
#include <QString>
#include <QWidget>

// The painted chart of the pulse card: one return line per index since the common base date,
// a percentage grid, spread end labels, month labels and a cursor read-out that follows the
// mouse or the arrow keys. The chart is held in a pixmap; cursor moves repaint only the overlay.
class PulsePlot : public QWidget {
    Q_OBJECT

public:
    PulsePlot();

    // Written by the page, which then sets dirty and calls update().
    QList<Track> tracks;
    QDate base;              // invalid: nothing to plot, the empty text shows
    QDate end;
    QList<QDate> dates;      // ascending union of all point dates, one slot each
    QString emptyText;
    bool dirty = true;

    int cursor() const { return hoverX; }
    void paintData(QPainter& painter);

protected:
    void mouseMoveEvent(QMouseEvent* event) override;
    void keyPressEvent(QKeyEvent* event) override;
    void leaveEvent(QEvent* event) override;
    void paintEvent(QPaintEvent* event) override;

private:
    void paintCursor(QPainter& painter);

    QPixmap cache;
    qint64 cacheKey = 0;
    double cacheRatio = 0;
    int hoverX = -1;
};
