/*
 * Runs the chart's life cycle and view control: it builds the tool rail and timers, takes in
 * candle series, binds an account's drawings, and turns wheel and touchpad input into zoom and
 * pan. A series enters through setSeries, is prepared at once or on a worker, and either way ends
 * in showSeries, which swaps it in and resets the viewport. A worker touches its own job and a
 * shared atomic number, not the chart. The zoom and pan methods copy the viewport, change it and
 * hand the copy to viewMoved, which decides whether the kept picture must be drawn again. Wheel
 * steps also start a pause timer, and stepsSettled renders the picture once they stop.
 */
#include "chart/chart.h"

#include "chart/chart_rail.h"
#include "chart/chart_settings.h"
#include "chart/chart_study_dialog.h"
#include "chart/cloud_drawings.h"
#include "chart/drawing_model.h"
#include "chart/paint_strips.h"

#include <QAction>
#include <QContextMenuEvent>
#include <QFontMetricsF>
#include <QJsonValue>
#include <QKeyEvent>
#include <QMenu>
#include <QMouseEvent>
#include <QMutex>
#include <QMutexLocker>
#include <QWaitCondition>
#include <QCoreApplication>
#include <QNativeGestureEvent>
#include <QPointer>
#include <QScrollArea>
#include <QThreadPool>
#include <QTimer>
#include <QToolButton>
#include <QVBoxLayout>
#include <QWheelEvent>

#include <algorithm>
#include <cmath>

namespace {

// Charts are numbered in the order they are built, for as long as the process runs.
int nextChartNumber()
{
    // Not locked: widgets are built on the GUI thread only. The first chart gets 1, so its id is
    // "chart:1", and a number is not reused after its chart is destroyed.
    static int counter = 0;
    return ++counter;
}

constexpr int kRefreshMs = 7000;
constexpr int kAlertMs = 30000;
// A pause in the wheel's or a held key's steps longer than this ends the gesture: longer than
// the gaps between the notches of one turn of the wheel and between key repeats.
constexpr int kSettleMs = 200;

}  // namespace

ChartWidget::ChartWidget(QWidget* parent)
    : QWidget(parent)
{
    // These stand until the first series with a non-empty symbol key is shown; showSeries then
    // reads the studies stored for that symbol.
    studies = ChartStudies::defaults();
    chartId = QStringLiteral("chart:") + QString::number(nextChartNumber());

    toolsButton = new QToolButton(this);
    toolsButton->setText(QStringLiteral("绘图 ▾"));
    toolsButton->setObjectName(QStringLiteral("chartDrawingTools"));
    toolsButton->setToolTip(QStringLiteral("绘制支撑线和趋势线，或切换图表样式"));
    toolsButton->setToolButtonStyle(Qt::ToolButtonTextOnly);
    toolsButton->setStyleSheet(QStringLiteral(
        "QToolButton {background:palette(base);color:palette(text);border:1px solid palette(mid);"
        "border-radius:3px;padding:1px 6px;} QToolButton:hover {background:palette(alternate-base);}"));
    // Disabled while there is nothing to draw on; showSeries sets it again for each series,
    // according to whether it has candles.
    toolsButton->setEnabled(false);
    connect(toolsButton, &QToolButton::clicked, this, [this] {
        showTools(QPoint(0, 0), toolsButton->mapToGlobal(toolsButton->rect().bottomLeft()), true);
    });

    // The store calls back here when something in it changes, and storeChanged then compares lists
    // to see whether the drawings themselves did.
    cloud = new CloudDrawings(this, [this] { storeChanged(); });

    // The account's drawings are re-read while the chart shows and no gesture is under way.
    refreshTimer = new QTimer(this);
    refreshTimer->setInterval(kRefreshMs);
    connect(refreshTimer, &QTimer::timeout, this, [this] {
        if (isVisible() && !dragging && draftPoints.isEmpty())
            refreshCloud();
    });
    refreshTimer->start();
    alertTimer = new QTimer(this);
    alertTimer->setInterval(kAlertMs);
    connect(alertTimer, &QTimer::timeout, this, [this] {
        if (isVisible())
            checkAlerts();
    });
    alertTimer->start();

    settleTimer = new QTimer(this);
    // Single shot, and restarted by each step in viewStepped, so it fires once, 200 ms after the
    // last step rather than during the gesture.
    settleTimer->setSingleShot(true);
    settleTimer->setInterval(kSettleMs);
    connect(settleTimer, &QTimer::timeout, this, [this] { stepsSettled(); });

    // Unlike the studies and the drawings' visibility, the magnet is stored without a symbol
    // prefix, so one setting serves every symbol.
    magnet = readMagnet();
    buildRail();

    // Every paint covers the whole widget, so Qt need not clear it first.
    setAttribute(Qt::WA_OpaquePaintEvent);
    setMouseTracking(true);
    setFocusPolicy(Qt::StrongFocus);
    setMinimumSize(260, 175);
    setAccessibleName(QStringLiteral("价格 K 线与成交量"));
    setToolTip(QStringLiteral("滚轮缩放，拖动平移，双击显示所选期间的全部行情。右键可画线或切换收盘线。"));
}

ChartWidget::~ChartWidget()
{
    // A preparation not started yet is skipped.
    ++*seriesLatest;
}

// Builds one button per rail entry inside a scroll area without scroll bars. The area's geometry
// and visibility are not set here: resizeEvent places it from the current pane layout.
void ChartWidget::buildRail()
{
    rail = new QScrollArea(this);
    rail->setFrameShape(QFrame::NoFrame);
    rail->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    rail->setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    auto* content = new QWidget(rail);
    auto* column = new QVBoxLayout(content);
    column->setContentsMargins(0, 0, 0, 0);
    column->setSpacing(1);
    for (const ChartRailEntry& entry : chartRailEntries()) {
        auto* button = new ChartRailButton(entry.key, content);
        button->setAccessibleName(entry.label);
        button->setToolTip(entry.label);
        button->setObjectName(QStringLiteral("drawingRail-") + entry.key);
        // A click on the rail must not take the keyboard focus away from the chart, which handles
        // keys itself.
        button->setFocusPolicy(Qt::NoFocus);
        button->setFixedSize(28, 25);
        button->setAutoRaise(true);
        // The button is captured rather than the loop's entry, whose lifetime ends with the loop;
        // the key is read from it at the time of the click.
        connect(button, &QToolButton::clicked, this, [this, button] { railClicked(button->key); });
        column->addWidget(button);
        railButtons.append(button);
    }
    column->addStretch();
    content->adjustSize();
    rail->setWidget(content);
    // The rail lies over the chart's own background rather than a panel of its own.
    rail->viewport()->setAutoFillBackground(false);
    content->setAutoFillBackground(false);
}

// Maps a rail key to its action. Some keys pick a tool directly, some open a menu of tool groups,
// and the rest toggle a setting or step through the history. An unknown key does nothing.
void ChartWidget::railClicked(const QString& key)
{
    // Stays null when no button carries the key; railPopup then opens its menu at the chart's top
    // left corner instead of beside a button.
    ChartRailButton* button = nullptr;
    for (ChartRailButton* candidate : std::as_const(railButtons)) {
        if (candidate->key == key)
            button = candidate;
    }
    if (key == QLatin1String("cursor") || key == QLatin1String("eraser"))
        selectTool(key);
    else if (key == QLatin1String("icons"))
        selectTool(QStringLiteral("icon"));
    else if (key == QLatin1String("ruler"))
        selectTool(QStringLiteral("ruler"));
    else if (key == QLatin1String("lines"))
        railPopup(button, {QStringLiteral("线条"), QStringLiteral("通道与回撤"), QStringLiteral("形状")}, QString());
    else if (key == QLatin1String("position"))
        railPopup(button, {QStringLiteral("测量与预测")}, QStringLiteral("ruler"));
    else if (key == QLatin1String("text"))
        railPopup(button, {QStringLiteral("标注")}, QStringLiteral("icon"));
    else if (key == QLatin1String("indicators"))
        configureStudies();
    else if (key == QLatin1String("magnet"))
        setMagnet(!magnet);
    else if (key == QLatin1String("eye"))
        setDrawingVisibility(!drawingsVisible);
    else if (key == QLatin1String("undo") || key == QLatin1String("redo"))
        history(key == QLatin1String("redo"));
}

// Offers the drawing tools whose group is in `groups`. `without` leaves out one tool that has a
// rail button of its own, such as the ruler; an empty string leaves out none that has a key.
void ChartWidget::railPopup(ChartRailButton* button, const QStringList& groups, const QString& without)
{
    // A popup rather than a nested event loop: the chart may go away while the menu is open,
    // and the menu, its child, goes with it.
    auto* popup = new QMenu(this);
    popup->setObjectName(QStringLiteral("railPopup"));
    popup->setAttribute(Qt::WA_DeleteOnClose);
    for (const DrawingModel::Tool& tool : DrawingModel::tools()) {
        if (!groups.contains(tool.group) || tool.key == without)
            continue;
        QAction* action = popup->addAction(tool.label);
        action->setData(tool.key);
        // Tools are greyed out rather than hidden when drawings cannot be changed or no candle is
        // visible. This is the state at opening time only.
        action->setEnabled(writable() && view.visibleCount != 0);
    }
    // selectTool checks again that the chart can take a drawing: that may have changed meanwhile.
    connect(popup, &QMenu::triggered, this, [this](QAction* chosen) { selectTool(chosen->data().toString()); });
    popup->popup(button ? button->mapToGlobal(button->rect().topRight()) : mapToGlobal(QPoint(0, 0)));
}

// One preparation of a long series on a worker: what it was asked for and what it made.
struct ChartWidget::SeriesJob {
    // The value of the chart's latest number when this job was made. The worker prepares the
    // series only if the two still agree when it starts.
    quint64 generation = 0;
    QList<Candle> input;
    QString key;
    QTimeZone zone;
    std::unique_ptr<PreparedSeries> result;
    // Guards `finished` alone. The other fields need no lock because they change hands: the chart
    // fills them before the worker starts and reads the result only after the worker has finished.
    QMutex mutex;
    QWaitCondition finishedCondition;
    bool finished = false;
};

// Takes a new series, preparing a short one before returning and a long one on a worker. The
// symbol key is not changed here: until the new series shows, prefix() and any setting written
// must still belong to the symbol on display.
void ChartWidget::setSeries(const QList<Candle>& input, const QString& key, const QTimeZone& timeZone)
{
    // Raised for short series too, so that a long preparation still waiting in the queue sees it
    // was overtaken and skips its work. With job 4 queued, a short series makes the number 5, and
    // 4 no longer matches.
    const quint64 generation = ++*seriesLatest;
    // Another symbol's series takes that symbol's studies.
    const QJsonObject settings = key == symbolKey ? studies : readStudySettings(chartSettingsPrefix(key));
    // The storage left over from an earlier series is reused when there is some. It is moved out,
    // so spareSeries is null until a series is shown or an overtaken job returns its storage.
    std::unique_ptr<PreparedSeries> storage = spareSeries ? std::move(spareSeries) : std::make_unique<PreparedSeries>();
    if (!preparedAside(input.size())) {
        // Lets go of a preparation still under way. When its result arrives, preparationDone finds
        // that it is not the current job and does not show it.
        seriesJob.reset();
        prepareSeries(*storage, input, settings);
        showSeries(std::move(storage), key, timeZone);
        return;
    }
    auto job = std::make_shared<SeriesJob>();
    job->generation = generation;
    job->input = input;
    job->key = key;
    job->zone = timeZone;
    job->result = std::move(storage);
    // Remembered with the result because the user may change a study while the worker runs;
    // showSeries compares the two and computes the lines again if they differ.
    job->result->studies = settings;
    // Replacing the pointer is what makes an earlier job overtaken. The worker's own reference
    // keeps that job alive until it is done.
    seriesJob = job;
    // The worker holds the job and the latest number, never the chart: the chart may be gone
    // when it finishes, and what it made is handed back through the event loop.
    const QPointer<ChartWidget> self(this);
    const std::function<void()> deliver = [self, job] {
        if (self)
            self->preparationDone(job);
    };
    preparationWorkers().start([job, latest = seriesLatest, deliver] {
        // A preparation overtaken before it starts is skipped.
        if (latest->load() == job->generation) {
            const StripWorkers own(preparationWorkers(), true);
            prepareSeries(*job->result, job->input, job->result->studies);
        }
        // The job's hold on the input ends here, since the job itself may live on until the event
        // loop has handled its delivery.
        job->input = {};
        {
            // Set even when the preparation was skipped. The flag changes under the lock so that
            // waitForSeries cannot test it, miss the wake-up and then sleep for good.
            QMutexLocker lock(&job->mutex);
            job->finished = true;
            job->finishedCondition.wakeAll();
        }
        // Posted to the application object, not the chart, which may no longer exist. The callback
        // then runs on the application's thread, where testing the guarded pointer and using the
        // chart cannot race with its destruction.
        QMetaObject::invokeMethod(QCoreApplication::instance(), deliver, Qt::QueuedConnection);
    });
}

// Blocks the calling thread until the worker is done, then shows the series directly. The delivery
// already posted, or about to be, arrives later and finds the result taken.
void ChartWidget::waitForSeries()
{
    // Held here: showing the series lets go of the chart's own reference.
    const std::shared_ptr<SeriesJob> job = seriesJob;
    if (!job)
        return;
    {
        QMutexLocker lock(&job->mutex);
        // A loop and not a single test, because a wait condition may wake without the flag being
        // set.
        while (!job->finished)
            job->finishedCondition.wait(&job->mutex);
    }
    preparationDone(job);
}

// Can be reached twice for one job, from waitForSeries and from the posted delivery. The first
// call takes the result and the second returns at once.
void ChartWidget::preparationDone(const std::shared_ptr<SeriesJob>& job)
{
    if (!job->result)
        return;
    // A skipped job holds storage that was never prepared, but it ends here too: the number moves
    // on only in setSeries, which also replaces or clears seriesJob, and in the destructor.
    if (job != seriesJob) {
        // An overtaken preparation's storage serves the next one.
        if (!spareSeries) {
            // Only the memory of the index, lines and work lists is worth keeping; the candles of
            // a series that will not be shown are released.
            job->result->candles = {};
            spareSeries = std::move(job->result);
        }
        job->result.reset();
        return;
    }
    // Cleared before showing, so that seriesPending() is already false for whatever showSeries
    // calls.
    seriesJob.reset();
    showSeries(std::move(job->result), job->key, job->zone);
}

// Puts a prepared series on display. Swapping rather than copying leaves the former series'
// buffers in `ready`, which becomes the spare storage for the next preparation. Gesture and hover
// state are reset, since they refer to positions in the old series.
void ChartWidget::showSeries(std::unique_ptr<PreparedSeries> ready, const QString& key, const QTimeZone& timeZone)
{
    std::swap(candles, ready->candles);
    std::swap(seriesIndex, ready->index);
    std::swap(studyLines, ready->lines);
    std::swap(lineIndex, ready->lineIndex);
    std::swap(studyWorkLists, ready->workLists);
    intraday = ready->intraday;
    // The series before is let go of; the rest of its storage serves the next preparation.
    ready->candles = {};
    spareSeries = std::move(ready);
    // This cache is filled on demand from the candles, so it must be emptied whenever they are
    // replaced, or drawings would be placed by the old times.
    candleTimes = {};
    zone = timeZone.isValid() ? timeZone : QTimeZone::utc();

    // Runs for a change of symbol only. A refreshed series of the same symbol keeps its active
    // tool, draft points, selection and undo history.
    if (key != symbolKey) {
        symbolKey = key;
        studies = readStudySettings(prefix());
        cancelGesture();
        // History entries are whole drawing lists. One left from the former symbol would put that
        // symbol's drawings on this one.
        redoStack.clear();
        readDrawings();
        undoStack.clear();
    }
    // The studies changed while the series was prepared.
    if (spareSeries->studies != studies)
        recomputeStudies();

    dragging = false;
    hoverPoint = QPointF(-1, -1);
    toolsButton->setEnabled(!candles.isEmpty());
    // Must follow the swap, because the visible range is counted in candles of the new series.
    view.reset(int(candles.size()));
    invalidatePicture();
}

// The lines and lineIndex are rebuilt together from the current candles and must stay parallel:
// priceLimits reads entry i of both for the same line.
void ChartWidget::recomputeStudies()
{
    computeStudies(candles, studies, studyLines, lineIndex, studyWorkLists);
}

void ChartWidget::invalidatePicture()
{
    picture.valid = false;
    update();
}

void ChartWidget::setPictureKept(bool kept)
{
    pictureKept = kept;
    invalidatePicture();
}

QString ChartWidget::prefix() const
{
    return chartSettingsPrefix(symbolKey);
}

// Drops the draft, the edit and the drag, and puts the active tool away as well. The drawing list
// and the selected id stay as they are, so a caller that replaces the list clears the selection
// itself.
void ChartWidget::cancelGesture()
{
    draftPoints = {};
    draftId.clear();
    gestureStartObjects = {};
    editedObject = {};
    editedPoint = -1;
    dragging = false;
    activeTool.clear();
    invalidatePicture();
}

bool ChartWidget::writable() const
{
    return cloud->owner().isEmpty() || cloud->ready();
}

void ChartWidget::refreshCloud()
{
    cloud->refresh();
}

// Safe to repeat with the same values as far as alerts go: prices remembered and alerts already
// fired are forgotten only when the client, owner or instrument differs. The store is bound again
// each time, and a guest's drawings are read again.
void ChartWidget::bindAccount(TovraApi* client, const QString& owner, const QString& instrument)
{
    if (api.data() != client || ownerKey != owner || instrumentKey != instrument) {
        api = client;
        ownerKey = owner;
        instrumentKey = instrument;
        // A new binding starts the alert watch afresh; a check still running is dropped.
        ++alertGeneration;
        alertPending = false;
        alertLastPrice.clear();
        alertFired.clear();
        alertMessage.clear();
    }
    cloud->bind(client, owner, instrument);
    if (cloud->owner().isEmpty())
        readDrawings();
}

void ChartWidget::storeChanged()
{
    // The lists are compared because the store also reports changes of status alone, and those
    // must not interrupt a drawing in progress. A guest's list is not taken from the store.
    if (!cloud->owner().isEmpty() && cloud->objects() != objects) {
        cancelGesture();
        selectedId.clear();
        objects = cloud->objects();
    }
    const QString status = cloud->statusText();
    toolsButton->setToolTip(status.isEmpty() ? QStringLiteral("绘图工具") : status);
    invalidatePicture();
}

// Compares the view with its state before the change. Only a different first candle or candle
// count makes the kept picture stale. A pan too small to move a whole candle changes neither, so
// the picture is reused and a plain repaint is enough.
void ChartWidget::viewMoved(const ChartViewport& before)
{
    if (before.firstIndex != view.firstIndex || before.visibleCount != view.visibleCount)
        invalidatePicture();
    else
        update();
}

void ChartWidget::viewStepped()
{
    stepping = true;
    settleTimer->start();
}

// Ends a run of steps, called by the timer after a pause or directly when the scroll ends. A
// second call does nothing, because `stepping` is already false.
void ChartWidget::stepsSettled()
{
    // Needed for the direct call at the end of a scroll, where the timer may still be running.
    settleTimer->stop();
    if (!stepping)
        return;
    stepping = false;
    // What shows was painted straight and is still what the chart shows: the picture is drawn
    // now, off the frame, so that the next pointer move only moves the crosshair. A chart not
    // shown draws it at its next paint.
    if (pictureKept && !dragging && !picture.valid && view.visibleCount > 0 && isVisible())
        renderPicture(size(), paintedRatio, paintedFormat);
}

void ChartWidget::setAlertInterval(int ms)
{
    alertTimer->setInterval(ms);
}

void ChartWidget::moveRange(int first)
{
    const ChartViewport before = view;
    view.moveRange(first);
    viewMoved(before);
}

void ChartWidget::resetRange()
{
    const ChartViewport before = view;
    view.resetRange();
    viewMoved(before);
}

void ChartWidget::zoom(int count, double anchor)
{
    const ChartViewport before = view;
    view.zoom(count, anchor);
    viewMoved(before);
}

// The hover point moves to the gesture's position only when the view accepted the zoom, so the
// crosshair follows the point being zoomed at. It is set before viewMoved, which requests the
// repaint.
void ChartWidget::zoomBy(double factor, QPointF at)
{
    const QRectF pane = priceArea();
    const ChartViewport before = view;
    if (view.zoomBy(factor, at.x(), pane.left(), pane.width())) {
        hoverPoint = at;
        viewMoved(before);
    }
}

void ChartWidget::panPixels(double dx)
{
    const ChartViewport before = view;
    view.panPixels(dx, priceArea().width());
    viewMoved(before);
}

ChartLayout ChartWidget::paneLayout() const
{
    // Layout depends on the font as well as the size: the text height and the width of a sample
    // price reserve the room for labels. The number of study panes comes from the current lines,
    // so changing the studies moves the panes too.
    const QFontMetricsF metrics(font());
    return chartLayout(width(), height(), metrics.height(), metrics.horizontalAdvance(QStringLiteral("000,000.00")),
                       int(oscillators().size()));
}

QRectF ChartWidget::priceArea() const
{
    return paneLayout().price;
}

QRectF ChartWidget::volumeArea() const
{
    return paneLayout().volume;
}

double ChartWidget::oscillatorHeight() const
{
    return paneLayout().oscillatorHeight;
}

std::pair<double, double> ChartWidget::priceLimits() const
{
    // The same limits as the free function's walk over every visible candle, from the summaries.
    if (view.visibleCount == 0)
        return ::priceLimits(candles, view, studyLines);
    // The end of the range is exclusive. With a first index of 100 and 50 visible candles, candles
    // 100 to 149 are asked for.
    const SeriesIndex::Extremes candleExtremes = seriesIndex.query(view.firstIndex, view.end());
    double low = candleExtremes.low;
    double high = candleExtremes.high;
    for (qsizetype i = 0; i < studyLines.size(); ++i) {
        // Lines with a pane of their own have a different scale and must not stretch the price
        // axis. For candles between 98 and 110 and an overlay between 95 and 112, the limits
        // before widening are 95 and 112.
        if (!studyLines[i].overlay)
            continue;
        const RangeExtremes::Span span = lineIndex[i].query(view.firstIndex, view.end());
        // A line may have no value in the visible range; its empty span must not enter the minimum
        // and maximum.
        if (!span.empty()) {
            low = std::min(low, span.low);
            high = std::max(high, span.high);
        }
    }
    return widenedLimits(low, high);
}

int ChartWidget::hoveredIndex() const
{
    return ::hoveredIndex(hoverPoint, priceArea(), height(), view);
}

QPointF ChartWidget::screenPoint(const QJsonObject& anchor, std::pair<double, double> limits) const
{
    // A missing or non-numeric field reads as 0, so an incomplete anchor still gives a point and
    // no error.
    return ::screenPoint(candles, view, priceArea(), anchor.value(QStringLiteral("time")).toDouble(),
                         anchor.value(QStringLiteral("price")).toDouble(), limits);
}

QStringList ChartWidget::oscillators() const
{
    return oscillatorStudies(studyLines);
}

void ChartWidget::configureStudies()
{
    // One dialog per chart: a second request brings the open one forward. The pointer is guarded
    // and turns null by itself once the closed dialog is deleted.
    if (studyDialog) {
        studyDialog->raise();
        studyDialog->activateWindow();
        return;
    }
    // Shown without a nested event loop: the chart may go away while the dialog is open.
    const QPointer<ChartWidget> self(this);
    // The dialog reads the current studies and sends each change through these callbacks. Both
    // test the guarded pointer, so once the chart is gone they give an empty object and a refusal.
    auto* dialog = new ChartStudyDialog([self] { return self ? self->studies : QJsonObject(); },
                                        [self](const QString& key, const QJsonObject& patch) {
                                            return self && self->changeStudy(key, patch);
                                        },
                                        this);
    dialog->setAttribute(Qt::WA_DeleteOnClose);
    studyDialog = dialog;
    dialog->open();
}

bool ChartWidget::changeStudy(const QString& key, const QJsonValue& patch)
{
    // A refused change ends here, before anything is computed, stored or repainted.
    if (!ChartStudies::update(studies, key, patch))
        return false;
    applyStudies();
    return true;
}

// The lines are computed before the repaint is requested, so the next picture already shows the
// new studies. The settings are written under the prefix of the symbol on display.
void ChartWidget::applyStudies()
{
    recomputeStudies();
    writeStudySettings(prefix(), studies);
    invalidatePicture();
}

void ChartWidget::setMagnet(bool on)
{
    // Counts as a manual interaction unless `busy` is set.
    if (!busy)
        ++manualEpoch;
    magnet = on;
    writeMagnet(on);
    update();
}

void ChartWidget::setDrawingVisibility(bool visible)
{
    if (!busy)
        ++manualEpoch;
    drawingsVisible = visible;
    writeDrawingsVisible(prefix(), visible);
    invalidatePicture();
}

QString ChartWidget::displayStyle() const
{
    if (lineMode)
        return QStringLiteral("line");
    return ohlcMode ? QStringLiteral("ohlc") : QStringLiteral("candle");
}

void ChartWidget::setDisplayStyle(const QString& style)
{
    // Any style other than "line" and "ohlc" turns both flags off and so gives candles. The two
    // flags are never both set here.
    lineMode = style == QLatin1String("line");
    ohlcMode = style == QLatin1String("ohlc");
    invalidatePicture();
}

// Handles touchpad gestures the platform reports as native ones; other events, and gestures on an
// empty chart, go to the base class.
bool ChartWidget::event(QEvent* event)
{
    if (event->type() != QEvent::NativeGesture || view.visibleCount == 0)
        return QWidget::event(event);
    auto* gesture = static_cast<QNativeGestureEvent*>(event);
    switch (gesture->gestureType()) {
    case Qt::BeginNativeGesture:
        // A new gesture starts without the fraction of a candle left from the last pan, and its
        // zoom begins at the count now visible.
        view.panRemainder = 0;
        view.zoomTarget = view.visibleCount;
        break;
    case Qt::EndNativeGesture:
        view.panRemainder = 0;
        view.zoomTarget = 0;
        break;
    case Qt::PanNativeGesture:
        ++manualEpoch;
        panPixels(gesture->delta().x());
        break;
    case Qt::ZoomNativeGesture: {
        ++manualEpoch;
        // The clamp keeps 1 + value above zero, so the division below is defined. A value of 0.25
        // gives a factor of 0.8, -0.9 gives 10 and 5 gives about 0.17; a value that is not finite
        // counts as 0 and leaves the factor at 1.
        const double value = std::isfinite(gesture->value()) ? std::clamp(gesture->value(), -0.9, 5.0) : 0.0;
        zoomBy(1 / (1 + value), gesture->position());
        break;
    }
    default:
        return QWidget::event(event);
    }
    event->accept();
    return true;
}

// Chooses between zoom and pan by the direction of the scroll: mostly vertical zooms, while
// horizontal, or vertical with Shift, pans. Equal horizontal and vertical amounts pan.
void ChartWidget::wheelEvent(QWheelEvent* event)
{
    if (view.visibleCount == 0) {
        event->ignore();
        return;
    }
    const Qt::ScrollPhase phase = event->phase();
    const bool edgePhase = phase == Qt::ScrollBegin || phase == Qt::ScrollEnd;
    if (phase == Qt::ScrollBegin) {
        view.panRemainder = 0;
        view.zoomTarget = view.visibleCount;
    }
    const bool pixel = !event->pixelDelta().isNull();
    // Pixel deltas from touchpads are preferred where the platform gives them and pan one to one.
    // Angle deltas are scaled down, so a wheel notch of 120 pans 40 pixels.
    const QPointF delta = pixel ? QPointF(event->pixelDelta()) : QPointF(event->angleDelta());
    const double panScale = pixel ? 1.0 : 1.0 / 3.0;
    bool used = false;
    if ((event->modifiers() & Qt::ShiftModifier) && delta.x() == 0) {
        if (delta.y() != 0) {
            ++manualEpoch;
            panPixels(delta.y() * panScale);
            used = true;
        }
    } else if (std::abs(delta.x()) < std::abs(delta.y())) {
        ++manualEpoch;
        // One notch of 120 is one step and a factor of 0.8; 130 touchpad pixels are two steps and
        // 0.64. The limit of eight steps keeps one large event between about 0.17 and 5.96.
        const double steps = std::clamp(delta.y() / (pixel ? 65.0 : 120.0), -8.0, 8.0);
        zoomBy(std::pow(0.8, steps), event->position());
        used = true;
    } else if (delta.x() != 0) {
        ++manualEpoch;
        panPixels(delta.x() * panScale);
        used = true;
    }
    // Every notch of the wheel and every step of a touchpad scroll moves the view: the frames
    // are painted straight until the scroll ends or pauses.
    if (used && phase != Qt::ScrollEnd)
        viewStepped();
    // The end of a scroll needs no wait for the pause timer. If the closing event also moved the
    // view, that has already happened above, so the picture is drawn for the final range.
    if (phase == Qt::ScrollEnd) {
        view.panRemainder = 0;
        view.zoomTarget = 0;
        stepsSettled();
    }
    // The begin and end of a scroll are accepted even when they carry no movement. Any other event
    // that moved nothing is ignored, so that a parent widget can use it.
    if (used || edgePhase)
        event->accept();
    else
        event->ignore();
}

// These changes alter text or colours already drawn into the kept image, so repainting from it
// would show the old look. The base class gets the event in every case.
void ChartWidget::changeEvent(QEvent* event)
{
    switch (event->type()) {
    case QEvent::PaletteChange:
    case QEvent::FontChange:
    case QEvent::StyleChange:
    case QEvent::LocaleChange:
        invalidatePicture();
        break;
    default:
        break;
    }
    QWidget::changeEvent(event);
}

void ChartWidget::resizeEvent(QResizeEvent* event)
{
    QWidget::resizeEvent(event);
    const ChartLayout current = paneLayout();
    const QSize hint = toolsButton->sizeHint();
    const int top = int(std::lround(current.price.top()));
    // Placed 4 pixels from the right edge and no taller than the strip above the price pane. With
    // a width of 600 and a hint of 60, the button starts at 536.
    toolsButton->setGeometry(width() - hint.width() - 4, 0, hint.width(), std::min(hint.height(), top));
    // The width of 30 holds the 28 pixel buttons. The height is kept at 1 or more for a chart too
    // short to leave room under the strip.
    rail->setGeometry(1, top, 30, std::max(1, height() - top - 3));
    rail->setVisible(current.railVisible);
}
