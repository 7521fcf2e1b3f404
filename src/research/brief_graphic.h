#pragma once

#include <QJsonObject>
#include <QWidget>

class QPainter;

// One painted graphic of a briefing card, drawn from its copy of one section of the briefing
// document: 0 the intraday line, 1 the volume gauge, 2 the change histogram, any other kind
// the sector treemap. It only paints; sizes and accessible names come from the dashboard.
class BriefGraphic : public QWidget {
public:
    enum Kind { Line = 0, Gauge = 1, Histogram = 2, Treemap = 3 };

    BriefGraphic(int kind, const QJsonObject& section);

protected:
    void paintEvent(QPaintEvent* event) override;

private:
    void paintLine(QPainter& painter, bool dark) const;
    void paintGauge(QPainter& painter, bool dark) const;
    void paintHistogram(QPainter& painter, bool dark) const;
    void paintTreemap(QPainter& painter) const;

    const int kind;
    const QJsonObject data;
};
