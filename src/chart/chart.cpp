#include "chart/chart.h"

#include "chart/chart_rail.h"
#include "chart/chart_settings.h"
#include "chart/chart_study_dialog.h"

#include <QAction>
#include <QContextMenuEvent>
#include <QFontMetricsF>
#include <QJsonValue>
#include <QKeyEvent>
#include <QMenu>
#include <QMouseEvent>
#include <QNativeGestureEvent>
#include <QScrollArea>
#include <QToolButton>
#include <QVBoxLayout>
#include <QWheelEvent>

#include <algorithm>
#include <cmath>

namespace {

// Charts are numbered in the order they are built, for as long as the process runs.
int nextChartNumber()
{
    static int counter = 0;
    return ++counter;
}

// Rail entries whose action the chart performs; the others stay disabled.
bool railActionAvailable(const QString& key)
{
    return key == QLatin1String("indicators") || key == QLatin1String("magnet") || key == QLatin1String("eye");
}

}  // namespace

ChartWidget::ChartWidget(QWidget* parent)
    : QWidget(parent)
{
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
    toolsButton->setEnabled(false);
    connect(toolsButton, &QToolButton::clicked, this, [this] {
        showTools(QPoint(0, 0), toolsButton->mapToGlobal(toolsButton->rect().bottomLeft()), true);
    });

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
        button->setFocusPolicy(Qt::NoFocus);
        button->setFixedSize(28, 25);
        button->setAutoRaise(true);
        button->setEnabled(railActionAvailable(entry.key));
        const QString key = entry.key;
        connect(button, &QToolButton::clicked, this, [this, key] { railClicked(key); });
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

void ChartWidget::railClicked(const QString& key)
{
    if (key == QLatin1String("indicators"))
        configureStudies();
    else if (key == QLatin1String("magnet"))
        setMagnet(!magnet);
    else if (key == QLatin1String("eye"))
        setDrawingVisibility(!drawingsVisible);
}

void ChartWidget::setSeries(const QList<Candle>& input, const QString& key, const QTimeZone& timeZone)
{
    const auto earlier = [](const Candle& a, const Candle& b) { return a.time < b.time; };
    const auto kept = [](const Candle& candle) {
        return candle.isValid() && (std::isnan(candle.volume) || (std::isfinite(candle.volume) && candle.volume >= 0));
    };
    // Series nearly always arrive valid and in order; then they are shared, not copied.
    if (std::all_of(input.cbegin(), input.cend(), kept) && std::is_sorted(input.cbegin(), input.cend(), earlier)) {
        candles = input;
    } else {
        // Built aside, so that the chart's own series may be passed in again.
        QList<Candle> valid;
        valid.reserve(input.size());
        for (const Candle& candle : input) {
            if (!candle.isValid())
                continue;
            valid.append(candle);
            if (!std::isfinite(candle.volume) || candle.volume < 0)
                valid.last().volume = std::nan("");
        }
        std::stable_sort(valid.begin(), valid.end(), earlier);
        candles = std::move(valid);
    }
    seriesIndex.assign(candles);
    zone = timeZone.isValid() ? timeZone : QTimeZone::utc();
    intraday = hasIntradaySpacing(candles);

    if (key != symbolKey) {
        symbolKey = key;
        studies = readStudySettings(prefix());
        cancelGesture();
        readDrawings();
    }
    studyLines = ChartStudies::compute(candles, studies);
    rebuildLineIndex();

    dragging = false;
    hoverPoint = QPointF(-1, -1);
    toolsButton->setEnabled(!candles.isEmpty());
    view.reset(int(candles.size()));
    invalidatePicture();
}

void ChartWidget::rebuildLineIndex()
{
    lineIndex.clear();
    lineIndex.reserve(studyLines.size());
    for (const ChartStudies::Line& line : studyLines)
        lineIndex.append(RangeExtremes(line.values.size(), [&line](qsizetype i) { return line.values[i]; }));
}

void ChartWidget::invalidatePicture()
{
    picture.valid = false;
    update();
}

QString ChartWidget::prefix() const
{
    return chartSettingsPrefix(symbolKey);
}

void ChartWidget::cancelGesture()
{
    dragging = false;
    update();
}

void ChartWidget::readDrawings()
{
    drawingsVisible = readDrawingsVisible(prefix());
    invalidatePicture();
}

void ChartWidget::viewMoved(const ChartViewport& before)
{
    if (before.firstIndex != view.firstIndex || before.visibleCount != view.visibleCount)
        invalidatePicture();
    else
        update();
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
    double low = seriesIndex.lows.query(view.firstIndex, view.end()).low;
    double high = seriesIndex.highs.query(view.firstIndex, view.end()).high;
    for (qsizetype i = 0; i < studyLines.size(); ++i) {
        if (!studyLines[i].overlay)
            continue;
        const RangeExtremes::Span span = lineIndex[i].query(view.firstIndex, view.end());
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
    return ::screenPoint(candles, view, priceArea(), anchor.value(QStringLiteral("time")).toDouble(),
                         anchor.value(QStringLiteral("price")).toDouble(), limits);
}

QStringList ChartWidget::oscillators() const
{
    return oscillatorStudies(studyLines);
}

void ChartWidget::configureStudies()
{
    if (studyDialog) {
        studyDialog->raise();
        studyDialog->activateWindow();
        return;
    }
    // Shown without a nested event loop: the chart may go away while the dialog is open.
    const QPointer<ChartWidget> self(this);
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
    if (!ChartStudies::update(studies, key, patch))
        return false;
    applyStudies();
    return true;
}

void ChartWidget::applyStudies()
{
    studyLines = ChartStudies::compute(candles, studies);
    rebuildLineIndex();
    writeStudySettings(prefix(), studies);
    invalidatePicture();
}

void ChartWidget::setMagnet(bool on)
{
    ++manualEpoch;
    magnet = on;
    writeMagnet(on);
    update();
}

void ChartWidget::setDrawingVisibility(bool visible)
{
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
    lineMode = style == QLatin1String("line");
    ohlcMode = style == QLatin1String("ohlc");
    invalidatePicture();
}

void ChartWidget::showTools(const QPoint&, const QPoint& global, bool)
{
    if (view.visibleCount == 0)
        return;
    if (toolsMenu)
        toolsMenu->close();
    // A popup rather than a nested event loop: the chart may go away while the menu is open.
    auto* menu = new QMenu(this);
    menu->setAttribute(Qt::WA_DeleteOnClose);
    toolsMenu = menu;
    const QPointer<ChartWidget> self(this);
    const auto add = [&](const QString& text, bool checkable, bool checked, auto handler) {
        QAction* action = menu->addAction(text);
        action->setCheckable(checkable);
        action->setChecked(checked);
        connect(action, &QAction::triggered, this, [self, handler](bool on) {
            if (self)
                handler(*self, on);
        });
    };
    add(QStringLiteral("磁吸到开高低收"), true, magnet, [](ChartWidget& chart, bool on) { chart.setMagnet(on); });
    add(QStringLiteral("显示画线"), true, drawingsVisible,
        [](ChartWidget& chart, bool on) { chart.setDrawingVisibility(on); });
    add(QStringLiteral("使用收盘价折线"), true, lineMode,
        [](ChartWidget& chart, bool on) { chart.setDisplayStyle(on ? QStringLiteral("line") : QStringLiteral("candle")); });
    add(QStringLiteral("使用 OHLC 价格棒"), true, ohlcMode && !lineMode,
        [](ChartWidget& chart, bool on) { chart.setDisplayStyle(on ? QStringLiteral("ohlc") : QStringLiteral("candle")); });
    add(QStringLiteral("技术指标"), false, false, [](ChartWidget& chart, bool) { chart.configureStudies(); });
    add(QStringLiteral("重置缩放"), false, false, [](ChartWidget& chart, bool) { chart.resetRange(); });
    menu->popup(global);
}

bool ChartWidget::event(QEvent* event)
{
    if (event->type() != QEvent::NativeGesture || view.visibleCount == 0)
        return QWidget::event(event);
    auto* gesture = static_cast<QNativeGestureEvent*>(event);
    switch (gesture->gestureType()) {
    case Qt::BeginNativeGesture:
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
        const double steps = std::clamp(delta.y() / (pixel ? 65.0 : 120.0), -8.0, 8.0);
        zoomBy(std::pow(0.8, steps), event->position());
        used = true;
    } else if (delta.x() != 0) {
        ++manualEpoch;
        panPixels(delta.x() * panScale);
        used = true;
    }
    if (phase == Qt::ScrollEnd) {
        view.panRemainder = 0;
        view.zoomTarget = 0;
    }
    if (used || edgePhase)
        event->accept();
    else
        event->ignore();
}

void ChartWidget::mousePressEvent(QMouseEvent* event)
{
    ++manualEpoch;
    if (event->button() != Qt::LeftButton || view.visibleCount == 0) {
        QWidget::mousePressEvent(event);
        return;
    }
    setFocus(Qt::MouseFocusReason);
    dragging = true;
    pressFirstIndex = view.firstIndex;
    pressPoint = event->position();
    setCursor(Qt::ClosedHandCursor);
    moveCrosshair(event->position());
    event->accept();
}

void ChartWidget::mouseMoveEvent(QMouseEvent* event)
{
    if (dragging) {
        hoverPoint = event->position();
        const QRectF pane = priceArea();
        moveRange(pressFirstIndex + roundAway((pressPoint.x() - hoverPoint.x()) * view.visibleCount / pane.width()));
        return;
    }
    moveCrosshair(event->position());
    setCursor(hoveredIndex() != -1 ? Qt::CrossCursor : Qt::ArrowCursor);
}

void ChartWidget::mouseReleaseEvent(QMouseEvent* event)
{
    if (event->button() != Qt::LeftButton)
        return;
    dragging = false;
    setCursor(Qt::CrossCursor);
    update();
}

void ChartWidget::mouseDoubleClickEvent(QMouseEvent* event)
{
    if (event->button() != Qt::LeftButton) {
        event->ignore();
        return;
    }
    cancelGesture();
    resetRange();
    event->accept();
}

void ChartWidget::keyPressEvent(QKeyEvent* event)
{
    ++manualEpoch;
    const int step = view.visibleCount > 19 ? view.visibleCount / 10 : 1;
    switch (event->key()) {
    case Qt::Key_Plus:
    case Qt::Key_Equal:
        zoom(roundAway(0.8 * view.visibleCount), 0.5);
        break;
    case Qt::Key_Minus:
        zoom(roundAway(1.25 * view.visibleCount), 0.5);
        break;
    case Qt::Key_Escape:
        cancelGesture();
        break;
    case Qt::Key_Home:
        resetRange();
        break;
    case Qt::Key_Left:
        moveRange(view.firstIndex - step);
        break;
    case Qt::Key_Right:
        moveRange(view.firstIndex + step);
        break;
    default:
        QWidget::keyPressEvent(event);
        return;
    }
    event->accept();
}

void ChartWidget::leaveEvent(QEvent* event)
{
    moveCrosshair(QPointF(-1, -1));
    QWidget::leaveEvent(event);
}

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
    toolsButton->setGeometry(width() - hint.width() - 4, 0, hint.width(), std::min(hint.height(), top));
    rail->setGeometry(1, top, 30, std::max(1, height() - top - 3));
    rail->setVisible(current.railVisible);
}

void ChartWidget::contextMenuEvent(QContextMenuEvent* event)
{
    showTools(event->pos(), event->globalPos(), false);
}
