#pragma once

#include "chart/chart_format.h"
#include "chart/chart_line_painter.h"
#include "chart/chart_raster.h"
#include "chart/chart_series_paint.h"
#include "chart/cloud_geometry.h"
#include "chart/cloud_indicators.h"
#include "chart/drawing_painter.h"
#include "chart/series_preparation.h"
#include "market/market_model.h"

#include <QHash>
#include <QJsonArray>
#include <QImage>
#include <QJsonObject>
#include <QList>
#include <QPainterPath>
#include <QPointF>
#include <QPointer>
#include <QSet>
#include <QRegion>
#include <QString>
#include <QStringList>
#include <QTimeZone>
#include <QWidget>

#include <atomic>
#include <functional>
#include <memory>
#include <optional>
#include <utility>

class ChartRailButton;
class QAction;
class QDialog;
class QInputDialog;
class CloudDrawings;
class ChartStudyDialog;
class QMenu;
class QPainter;
class QScrollArea;
class QTimer;
class QToolButton;
class TovraApi;
struct TovraResult;

// The price chart of one instrument: candles, OHLC bars or a close line over a volume pane,
// with technical studies, crosshair, legend, zoom and pan. Its owner feeds it series through
// setSeries; the chart keeps its per-symbol preferences in the application's settings.
// The finished picture (panes, series, studies, drawings) is kept between paints: a pointer
// move repaints only the crosshair layer, the axis labels it may hide and the legend over it.
// While a drag, a held key or the wheel moves the view frame after frame, the frames are
// painted straight, and the picture is kept again once the gesture ends.
class ChartWidget : public QWidget {
public:
    explicit ChartWidget(QWidget* parent = nullptr);
    ~ChartWidget() override;

    // Replaces the series: invalid candles are dropped, the rest sorted stably by time, and
    // the whole series becomes visible. Another symbol key loads that symbol's preferences.
    // Candle times are instants; labels show them as clock times of `zone`. A long series is
    // prepared on a worker while the chart goes on showing the one before, and shows when
    // ready; of several handed over meanwhile only the last one shows.
    void setSeries(const QList<Candle>& candles, const QString& symbolKey, const QTimeZone& zone = QTimeZone::utc());
    // Whether a series handed over is still being prepared.
    bool seriesPending() const { return bool(seriesJob); }
    // Waits for the series being prepared, if any, and shows it now.
    void waitForSeries();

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

    // Account binding: the client, the account id (empty for a guest) and the instrument's
    // service key (four fields joined by "|"; empty when it has none).
    void bindAccount(TovraApi* api, const QString& ownerKey, const QString& instrumentKey);
    void refreshCloud();
    // Whether drawings may be changed now: always for a guest, for an account only while its
    // store is loaded, idle and holds no unconfirmed write.
    bool writable() const;
    CloudDrawings* store() const { return cloud; }

    // Drawing interaction.
    bool selectTool(const QString& key);
    QJsonObject anchorAt(const QPointF& point) const;
    int picked(const QPointF& point) const;
    void beginAt(const QPointF& point);
    // Finishes the draft; a kind with content asks for it first and places the drawing when
    // the answer comes, if the list, symbol and binding are still what they were.
    void finishDrawing();
    void editObject(int index);
    // Opens the content dialog of the object's kind (label text, table, icon, measuring
    // parameter) without waiting for it; `done` receives the edited object when accepted,
    // nothing when cancelled, and is never called once the chart is gone. False when the kind
    // has no content.
    bool editContent(const QJsonObject& object, std::function<void(std::optional<QJsonObject>)> done);
    QPainterPath drawShape(QPainter* painter, const QJsonObject& object, std::pair<double, double> limits,
                           bool selected) const;

    // The one gate of drawing-list changes, local undo and redo, and the drawing backup.
    void commit(const QJsonArray& next);
    void history(bool redo);
    QJsonObject backupState() const;
    QString restoreBackup(const QJsonObject& backup);

    // Price alerts: one quote check of the bound instrument.
    void checkAlerts();

    // The assistant's surface: controls, their application, and the chart's observed state.
    QJsonArray controlEntries() const;
    QJsonObject applyControl(const QString& id, const QJsonValue& value);
    QJsonObject nativeObservation() const;
    QJsonObject drawingState() const;

    const QJsonArray& drawings() const { return objects; }
    QString tool() const { return activeTool; }
    QString selected() const { return selectedId; }
    QString alertText() const { return alertMessage; }
    bool alertInFlight() const { return alertPending; }
    int undoDepth() const { return int(undoStack.size()); }
    int redoDepth() const { return int(redoStack.size()); }
    qint64 controlSequence() const { return sequence; }

    // Test seam: the period of the price-alert check.
    void setAlertInterval(int ms);
    // Marks the kept picture out of date and repaints. Everything the picture shows calls it
    // when it changes (series, viewport, studies, style, drawings, palette, font, locale); size
    // and device pixel ratio are compared at each paint.
    void invalidatePicture();
    // How many times the scene was drawn afresh: into the kept picture, or straight onto the
    // device during a gesture.
    qint64 pictureRenders() const { return pictureCount; }
    // Benchmark and test seam: with false nothing is kept, and every paint draws the whole
    // scene straight onto the device, the baseline the kept picture's cost is measured against.
    void setPictureKept(bool kept);

    // "candle", "ohlc" or "line".
    QString displayStyle() const;
    void setDisplayStyle(const QString& style);

    const QList<Candle>& series() const { return candles; }
    const QTimeZone& timeZone() const { return zone; }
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
    void keyReleaseEvent(QKeyEvent* event) override;
    void leaveEvent(QEvent* event) override;
    void paintEvent(QPaintEvent* event) override;
    void resizeEvent(QResizeEvent* event) override;
    void contextMenuEvent(QContextMenuEvent* event) override;
    void changeEvent(QEvent* event) override;

private:
    // Where the panes lie at the widget's present size and font.
    ChartLayout paneLayout() const;
    void buildRail();
    void railClicked(const QString& key);
    void railPopup(ChartRailButton* button, const QStringList& groups, const QString& without);
    void readDrawings();
    void storeChanged();
    void storeDrawings() const;
    void alertReply(const TovraResult& result);
    // Drawings, the drawing in progress and the legend's prompt, over the series.
    void paintDrawings(QPainter& painter, std::pair<double, double> limits) const;
    DrawingCanvas drawingCanvas(std::pair<double, double> limits) const;
    QString legendPrompt() const;
    QJsonObject stateSnapshot() const;
    QString draftHash() const;
    void warn(const QString& title, const QString& text);
    void exportDrawings();
    void importDrawings(const QJsonArray& snapshot);
    // Asks for an image file and sets it as the icon of element `index` of `base`.
    void iconFromImage(const QJsonArray& base, int index, const QJsonObject& object);
    // Adds a finished drawing to `base`, when the list still is `base`.
    void placeDrawing(const QJsonArray& base, const QJsonObject& object);
    // A value dialog over the chart, deleted when closed.
    QInputDialog* newInput(const QString& title, const QString& label);
    // Answers `done` once when `dialog` finishes: `accepted()` when accepted, else nothing.
    void answerWhenFinished(QDialog* dialog, std::function<QJsonObject()> accepted,
                            std::function<void(std::optional<QJsonObject>)> done);
    // What a change made across a modal dialog was based on; the change is dropped when the
    // symbol, the instrument or the store's binding moved meanwhile.
    struct Basis {
        QString symbol;
        QString instrument;
        quint64 binding = 0;
    };
    Basis basis() const;
    // What the tools menu showed when it opened, for the choice made in it later.
    struct ToolsMenuContext {
        Basis before;
        QJsonArray snapshot;
        int target = -1;
        QJsonObject targetObject;
        QPoint local;
        bool fromButton = false;
    };
    struct ToolsMenuActions {
        QAction *edit, *colour, *width, *size, *image, *remove, *undo, *redo, *magnet, *visible, *line, *ohlc, *studies,
            *reset, *exportFile, *importFile, *sync;
    };
    void toolChosen(QAction* chosen, const ToolsMenuContext& context, const ToolsMenuActions& actions);
    bool unchanged(const Basis& before) const;
    // Commits `base` with element `index` replaced, when the list and the basis still hold.
    void commitEdit(const QJsonArray& base, int index, const QJsonObject& object, const Basis& before);
    // What the kept picture was drawn with, which the crosshair layer reuses.
    struct Picture {
        QImage image;
        bool valid = false;
        QSize size;
        double ratio = 1;
        ChartLayout layout;
        std::pair<double, double> limits;
        int decimals = 2;
        ChartTimeFormats formats;
        QList<QRectF> priceLabels;
        QStringList priceTexts;
        QList<int> axisIndices;
        QList<QRectF> timeLabels;
        QStringList timeTexts;
    };
    // Where the crosshair layer lies for one pointer position.
    struct Crosshair {
        int hovered = -1;
        int current = 0;
        double priceY = 0;
        double price = 0;
        QRectF priceLabel;
        QRectF timeLabel;
        QString timeText;
        // An axis label of the picture is left out where the layer's own label would cover it.
        bool hidesPriceLabel(const QRectF& label, double fontHeight) const;
        bool hidesTimeLabel(const QRectF& label) const;
    };
    // Steps of the paint pass. The study step draws the study lines into the scratch surface,
    // puts the surface on the painter and then writes the study names and pane scales.
    void renderPicture(QSize size, double ratio, QImage::Format format);
    // Draws the scene of the picture through `painter`, whose device pixels map one to one onto
    // the widget's, and records what the crosshair layer reuses.
    void paintScene(QPainter& painter, QSize size);
    Crosshair crosshairAt(QPointF point) const;
    QRegion crosshairRegion(const Crosshair& crosshair) const;
    void paintCrosshair(QPainter& painter, const Crosshair& crosshair, const QRegion& exposed) const;
    void moveCrosshair(QPointF point);
    void viewMoved(const ChartViewport& before);
    // A held key or the wheel moves the view step after step: like a drag, those frames are
    // painted straight. Once the steps stop (the key is released, the scroll ends, or none
    // came for a moment) the picture is drawn again, between frames.
    void viewStepped();
    void stepsSettled();
    // Computes the study lines and their summaries again, reusing the memory of the old ones.
    void recomputeStudies();
    // Shows a prepared series, keeping the storage of the one it replaces for the next.
    struct SeriesJob;
    void showSeries(std::unique_ptr<PreparedSeries> ready, const QString& key, const QTimeZone& timeZone);
    // Shows what a finished preparation made, when it is the latest one asked for.
    void preparationDone(const std::shared_ptr<SeriesJob>& job);
    QString timeText(const QDateTime& time, const QString& format) const;
    // Scale of a study pane from the summaries of its lines.
    std::pair<double, double> studyScale(const QString& study) const;
    // `columns`, when not empty, holds what studyColumns() gave for each line.
    void paintStudies(QPainter& painter, QRectF volumeRect, std::pair<double, double> priceRange,
                      const std::vector<std::vector<LineColumn>>& columns) const;
    // The device columns of a study line or histogram denser than the pixels.
    void studyColumns(std::vector<LineColumn>& columns, const ChartStudies::Line& line, const RangeExtremes& values,
                      const QRectF& rect) const;
    // `columns`, when given, are what studyColumns() gave for the line.
    void paintStudyLine(const ChartStudies::Line& line, const RangeExtremes& values, const QRectF& rect,
                        std::pair<double, double> range, const std::vector<LineColumn>* columns) const;

    QList<Candle> candles;
    SeriesIndex seriesIndex;
    QTimeZone zone = QTimeZone::utc();
    bool intraday = false;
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
    QList<RangeExtremes> lineIndex;
    // The lists the study computation worked in, kept for the next one: a long series would
    // otherwise ask the system for fresh pages at every recomputation.
    QList<QList<double>> studyWorkLists;
    // The preparation under way, the number of the latest series asked for (shared with the
    // workers, which skip a preparation already overtaken), and the storage of a series shown
    // before, kept for the next preparation.
    std::shared_ptr<SeriesJob> seriesJob;
    std::shared_ptr<std::atomic<quint64>> seriesLatest = std::make_shared<std::atomic<quint64>>(0);
    std::unique_ptr<PreparedSeries> spareSeries;
    bool magnet = false;
    qint64 sequence = 0;
    bool busy = false;
    QPointer<TovraApi> api;
    QString instrumentKey;
    QString ownerKey;
    QString alertMessage;
    bool alertPending = false;
    qint64 alertGeneration = 0;
    QHash<QString, double> alertLastPrice;
    QSet<QString> alertFired;
    QString activeTool;
    QString selectedId;
    QString draftId;
    QJsonObject lastFinishedDraft;
    QJsonArray draftPoints;
    QJsonArray objects;
    QJsonArray gestureStartObjects;
    QJsonObject editedObject;
    int editedPoint = -1;
    CloudDrawings* cloud = nullptr;
    QList<QJsonArray> undoStack;
    QList<QJsonArray> redoStack;
    QTimer* refreshTimer = nullptr;
    QTimer* alertTimer = nullptr;
    QList<ChartRailButton*> railButtons;
    QToolButton* toolsButton = nullptr;
    QScrollArea* rail = nullptr;
    QPointer<ChartStudyDialog> studyDialog;
    QPointer<QMenu> toolsMenu;
    Picture picture;
    qint64 pictureCount = 0;
    bool pictureKept = true;
    bool stepping = false;
    QTimer* settleTimer = nullptr;
    // The device pixel ratio and pixel format of the last paint's device, for a picture
    // drawn between paints.
    double paintedRatio = 1;
    QImage::Format paintedFormat = QImage::Format_ARGB32_Premultiplied;
    // Drawing labels laid out and drawn before, for the paint pass and hit tests.
    mutable DrawingLabels drawingLabels;
    mutable DrawingReadings drawingReadings;
    // The candles' times in milliseconds, for placing drawings; filled when first asked for.
    mutable QList<double> candleTimes;
    // Scratch surface of the paint pass; empty between paints.
    mutable ChartRaster raster;
};
