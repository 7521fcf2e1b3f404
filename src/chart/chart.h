#pragma once

#include "chart/chart_raster.h"
#include "chart/cloud_geometry.h"
#include "chart/cloud_indicators.h"
#include "market/market_model.h"

#include <QJsonObject>
#include <QList>
#include <QPointF>
#include <QString>
#include <QStringList>
#include <QWidget>

#include <utility>

class ChartRailButton;
class QPainter;
class QScrollArea;
class QToolButton;

// The price chart of one instrument: candles, OHLC bars or a close line over a volume pane,
// with technical studies, crosshair, legend, zoom and pan. Its owner feeds it series through
// setSeries; the chart keeps its per-symbol preferences in the application's settings.
class ChartWidget : public QWidget {
public:
    explicit ChartWidget(QWidget* parent = nullptr);

    // Replaces the series: invalid candles are dropped, the rest sorted stably by time, and
    // the whole series becomes visible. Another symbol key loads that symbol's preferences.
    void setSeries(const QList<Candle>& candles, const QString& symbolKey);

    // Settings prefix of the current symbol: "chart/" + percent-encoded key + "/".
    QString prefix() const;
    // Abandons any gesture in progress.
    void cancelGesture();

    // Viewport; each change repaints.
    void moveRange(int first);
    void resetRange();
    void zoom(int count, double anchor);
    void zoomBy(double factor, QPointF at);
    void panPixels(double dx);

    // Geometry, recomputed from the widget size and font at each call.
    QRectF priceArea() const;
    QRectF volumeArea() const;
    double oscillatorHeight() const;
    std::pair<double, double> priceLimits() const;
    int hoveredIndex() const;
    // Widget position of a drawing anchor {"time" (ms since the epoch), "price"}.
    QPointF screenPoint(const QJsonObject& anchor, std::pair<double, double> limits) const;

    // Studies: the keys that get a pane of their own, the settings dialog and the step that
    // recomputes, stores and repaints after a change of `studies`.
    QStringList oscillators() const;
    void configureStudies();
    void applyStudies();
    // Applies one study change through the settings check; true when accepted and applied.
    bool changeStudy(const QString& key, const QJsonValue& patch);

    void setMagnet(bool on);
    void setDrawingVisibility(bool visible);
    // The tools menu at a widget position (global: where it opens).
    void showTools(const QPoint& local, const QPoint& global, bool fromButton);

    // "candle", "ohlc" or "line".
    QString displayStyle() const;
    void setDisplayStyle(const QString& style);

    const QList<Candle>& series() const { return candles; }
    QString symbol() const { return symbolKey; }
    const ChartViewport& viewport() const { return view; }
    const QJsonObject& studySettings() const { return studies; }
    const QList<ChartStudies::Line>& lines() const { return studyLines; }
    QString id() const { return chartId; }
    qint64 paints() const { return paintEpoch; }
    qint64 interactions() const { return manualEpoch; }
    bool magnetOn() const { return magnet; }
    bool drawingsShown() const { return drawingsVisible; }

protected:
    bool event(QEvent* event) override;
    void mousePressEvent(QMouseEvent* event) override;
    void mouseReleaseEvent(QMouseEvent* event) override;
    void mouseDoubleClickEvent(QMouseEvent* event) override;
    void mouseMoveEvent(QMouseEvent* event) override;
    void wheelEvent(QWheelEvent* event) override;
    void keyPressEvent(QKeyEvent* event) override;
    void leaveEvent(QEvent* event) override;
    void paintEvent(QPaintEvent* event) override;
    void resizeEvent(QResizeEvent* event) override;
    void contextMenuEvent(QContextMenuEvent* event) override;

private:
    // Where the panes lie at the widget's present size and font.
    ChartLayout paneLayout() const;
    void buildRail();
    void railClicked(const QString& key);
    void readDrawings();
    // Steps of the paint pass. The study step draws the study lines into the scratch surface,
    // puts the surface on the painter and then writes the study names and pane scales.
    void paintStudies(QPainter& painter, QRectF volumeRect, std::pair<double, double> priceRange) const;
    void paintSeries(const ChartLayout& layout, std::pair<double, double> limits, double largestVolume) const;
    void paintStudyLine(const ChartStudies::Line& line, const QRectF& rect, std::pair<double, double> range) const;

    QList<Candle> candles;
    QString symbolKey;
    ChartViewport view;
    QPointF hoverPoint{-1, -1};
    QPointF pressPoint{0, 0};
    int pressFirstIndex = 0;
    bool dragging = false;
    bool drawingsVisible = true;
    bool lineMode = false;
    bool ohlcMode = false;
    QString chartId;
    qint64 paintEpoch = 0;
    qint64 manualEpoch = 0;
    QJsonObject studies;
    QList<ChartStudies::Line> studyLines;
    bool magnet = false;
    QList<ChartRailButton*> railButtons;
    QToolButton* toolsButton = nullptr;
    QScrollArea* rail = nullptr;
    // Scratch surface of the paint pass; empty between paints.
    mutable ChartRaster raster;
};
