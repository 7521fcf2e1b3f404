/*
 * Draws an animated pet from sprite sheets and keeps it placed in the main window or on the
 * desktop. A timer drives step(), which advances the frames and falls back to the resting
 * animation in mode; play() swaps the sheet and paintEvent() cuts out the current frame. Placement
 * runs through layoutPet() for the size, then anchor() or confine() for the position, steered by
 * two flags: floating for a desktop window of its own, moved for a position chosen by a drag or by
 * applyTarget(). The size must be settled first, because confine() uses the current widget size.
 */
#include "assistant/companion/tovra_companion.h"

#include "assistant/companion/companion_geometry.h"

#include <QApplication>
#include <QContextMenuEvent>
#include <QFrame>
#include <QMenu>
#include <QMouseEvent>
#include <QPainter>
#include <QRandomGenerator>
#include <QRegion>
#include <QScreen>
#include <QSettings>
#include <QStringList>
#include <QVBoxLayout>

#include <algorithm>
#include <cmath>

namespace {

const QString sizeKey = QStringLiteral("companion/size");
// At the 50 ms timer interval, one cycle of 60 frames lasts 3 seconds.
constexpr int frames = 60;

QPoint rounded(const QPointF& point)
{
    return {int(std::lround(point.x())), int(std::lround(point.y()))};
}

}  // namespace

TovraCompanion::TovraCompanion(QWidget* mainWindow)
    : QWidget(mainWindow), mainWindow(mainWindow)
{
    setObjectName(QStringLiteral("tovraCompanion"));
    setAccessibleName(QStringLiteral("Tovra 桌宠"));
    setToolTip(QStringLiteral("Tovra · 点击打开助手，拖动以移动，右键调整桌宠"));
    setAttribute(Qt::WA_TranslucentBackground);
    setAttribute(Qt::WA_NoSystemBackground);
    setCursor(Qt::PointingHandCursor);
    // The stored value is clamped again on load, so an out-of-range setting does not reach the
    // layout. With nothing stored, the member's default of 144 goes in.
    size = chat::clampedCompanionSize(QSettings().value(sizeKey, size).toInt());

    auto* rail = mainWindow ? mainWindow->findChild<QFrame*>(QStringLiteral("rail")) : nullptr;
    if (auto* column = rail ? qobject_cast<QVBoxLayout*>(rail->layout()) : nullptr) {
        // The slot only reserves space in the rail. The pet stays a child of the main window and
        // is laid over the slot, so it has to follow the slot's moves through the event filter.
        auto* slot = new QWidget(rail);
        slot->setObjectName(QStringLiteral("companionDockSlot"));
        slot->setAttribute(Qt::WA_TransparentForMouseEvents);
        // Goes in before the last two items: with 6 items the slot lands at index 4, with two or
        // fewer at index 0.
        column->insertWidget(std::max(column->count() - 2, 0), slot);
        dockSlot = slot;
        slot->installEventFilter(this);
    }
    layoutPet();
    timer.setInterval(50);
    connect(&timer, &QTimer::timeout, this, &TovraCompanion::step);
    play(QStringLiteral("idle"));
    // The pet is still hidden here, so this call does not dock it; the anchor() queued by the show
    // event does.
    anchor();
    show();
}

// Starts an animation at its first frame. A repeated name returns early, so a call on each mouse
// move neither restarts it nor loads the sheet again. If the image does not load, the old sheet,
// name and frame stay in use.
void TovraCompanion::play(const QString& given)
{
    const QString name = given == QLatin1String("done") ? QStringLiteral("nod") : given;
    if (name == animation)
        return;
    QPixmap loaded;
    if (!loaded.load(QStringLiteral(":/assets/companion/") + name + QStringLiteral(".png")))
        return;
    sheet = loaded;
    animation = name;
    frame = 0;
    update();
}

// Only the three names listed here become a mode that step() returns to. Another name, such as
// "done", plays for one cycle and then gives way to idle.
void TovraCompanion::state(const QString& name)
{
    static const QStringList resting = {QStringLiteral("thinking"), QStringLiteral("working"), QStringLiteral("listening")};
    mode = resting.contains(name) ? name : QStringLiteral("idle");
    play(name);
}

void TovraCompanion::step()
{
    if (frame + 1 < frames) {
        ++frame;
        update();
        return;
    }
    frame = 0;
    // A cycle has ended. An animation that differs from the mode was a one-off, so the mode takes
    // over again. If idle itself was running, every fourth finished cycle, or 12 seconds of
    // idling, starts a random flourish, which later ends through the first branch.
    if (animation != mode) {
        play(mode);
    } else if (mode == QLatin1String("idle") && ++idleCycles % 4 == 0) {
        static const QStringList flourishes = {QStringLiteral("blink"), QStringLiteral("headTilt"), QStringLiteral("slySmile"),
                                               QStringLiteral("wave")};
        play(flourishes.at(QRandomGenerator::global()->bounded(int(flourishes.size()))));
    }
    update();
}

void TovraCompanion::paintEvent(QPaintEvent*)
{
    if (sheet.isNull())
        return;
    QPainter painter(this);
    painter.setRenderHint(QPainter::SmoothPixmapTransform);
    const int h = height();
    const int band = chat::companionBand(h);
    // The sheet is a grid ten cells wide, each cell 128 by 192, of which a 79 by 110 area is
    // drawn. Frame 37 is column 7, row 3, so its source starts at x = 27 + 896 = 923 and y = 576.
    painter.drawPixmap(QRect(0, band, width(), h - band), sheet,
                       QRect(27 + 128 * (frame % 10), 192 * (frame / 10), 79, 110));
}

int TovraCompanion::maximumSize() const
{
    QSize area = mainWindow ? mainWindow->size() : QSize();
    if (floating && screen())
        area = screen()->availableGeometry().size();
    return chat::companionMaximum(area);
}

// Limits only the rendered size; the configured one is kept, so the pet can grow back once there
// is more room.
void TovraCompanion::layoutPet()
{
    const int s = std::min(size, maximumSize());
    const QSize shape = chat::companionWidgetSize(s);
    resize(shape);
    const int band = chat::companionBand(shape.height());
    // The band above the pet is cut out of the widget, so clicks there go to whatever lies
    // beneath. The height of at least 1 keeps the region from being empty.
    setMask(QRegion(0, band, shape.width(), std::max(1, shape.height() - band)));
}

// Takes screen coordinates while floating and main window coordinates otherwise, which is what
// move() expects in each case. A floating point that is on no screen falls back to the pet's
// current screen. QWidget::size() is spelled out because the member size hides it.
void TovraCompanion::confine(const QPoint& topLeft)
{
    QRect bounds;
    if (floating) {
        QScreen* under = QGuiApplication::screenAt(topLeft);
        if (!under)
            under = screen();
        bounds = under ? under->availableGeometry() : QRect(topLeft, QWidget::size());
    } else {
        bounds = mainWindow ? QRect(0, 0, mainWindow->width(), mainWindow->height()) : QRect(topLeft, QWidget::size());
    }
    move(chat::confinedPoint(bounds, QWidget::size(), topLeft));
}

void TovraCompanion::anchor()
{
    layoutPet();
    const int h = height();
    // Docking needs a rail more than 15 pixels wider than the pet: a pet 60 wide needs at least
    // 76. Otherwise the slot is hidden and the pet goes to its moved position or the corner.
    const bool docked = dockSlot && !moved && !floating && !isHidden() && dockSlot->parentWidget()
        && width() + 15 < dockSlot->parentWidget()->width();
    if (dockSlot) {
        const int visible = h - chat::companionBand(h);
        if (dockSlot->height() != visible || dockSlot->minimumHeight() != visible)
            dockSlot->setFixedHeight(visible);
        dockSlot->setVisible(docked);
    }
    if (floating)
        return;
    if (docked && dockSlot->isVisibleTo(mainWindow)) {
        const QPoint slot = dockSlot->mapTo(mainWindow, QPoint(0, 0));
        // Centred across the slot and aligned with its bottom, so the empty band reaches above it.
        // A slot 200 wide at x = 10 puts a pet 100 wide at x = 60.
        confine({slot.x() + (dockSlot->width() - width()) / 2, slot.y() + dockSlot->height() - height()});
    } else if (moved) {
        // Keeps the chosen position, but pulls the pet back inside after the window has shrunk.
        confine(pos());
    } else if (mainWindow) {
        move(mainWindow->width() - width() - 8, mainWindow->height() - height());
    }
    raise();
}

// Runs anchor() from the event loop, after the layout change that triggered it, instead of in the
// middle of it. With this as context, the call is dropped if the pet is destroyed first.
void TovraCompanion::queueAnchor()
{
    QTimer::singleShot(0, this, [this] {
        if (isVisible())
            anchor();
    });
}

bool TovraCompanion::eventFilter(QObject* watched, QEvent* event)
{
    if (watched == dockSlot) {
        switch (event->type()) {
        case QEvent::Move:
        case QEvent::Resize:
        case QEvent::Show:
        case QEvent::Hide:
            queueAnchor();
            break;
        default:
            break;
        }
    }
    return QWidget::eventFilter(watched, event);
}

void TovraCompanion::showEvent(QShowEvent* event)
{
    QWidget::showEvent(event);
    timer.start();
    queueAnchor();
    raise();
}

void TovraCompanion::hideEvent(QHideEvent* event)
{
    QWidget::hideEvent(event);
    timer.stop();
    // Gives the space back to the rail. The slot's own hide event queues an anchor(), which does
    // nothing while the pet is not visible.
    if (dockSlot)
        dockSlot->hide();
}

void TovraCompanion::mousePressEvent(QMouseEvent* event)
{
    if (event->button() != Qt::LeftButton)
        return;
    pressed = true;
    dragging = false;
    pressPosition = rounded(event->position());
    pressGlobal = rounded(event->globalPosition());
    play(pressPosition.y() < height() / 2 ? QStringLiteral("headPat") : QStringLiteral("poke"));
}

void TovraCompanion::mouseMoveEvent(QMouseEvent* event)
{
    if (!pressed)
        return;
    const QPoint global = rounded(event->globalPosition());
    // Until the pointer has travelled the system's drag distance, the press still counts as a
    // click.
    if (!dragging && (global - pressGlobal).manhattanLength() < QApplication::startDragDistance())
        return;
    // Must be set, since hiding the slot queues an anchor() that would otherwise dock the pet
    // again in mid-drag.
    moved = true;
    dragging = true;
    if (dockSlot)
        dockSlot->hide();
    play(QStringLiteral("dragging"));
    const QPoint pointer = floating || !mainWindow ? global : mainWindow->mapFromGlobal(global);
    // Keeps the grabbed spot under the pointer: pressed at (20, 60) and dragged to (300, 400), the
    // top left goes to (280, 340).
    confine(pointer - pressPosition);
}

void TovraCompanion::mouseReleaseEvent(QMouseEvent* event)
{
    if (event->button() != Qt::LeftButton || !pressed)
        return;
    pressed = false;
    if (dragging) {
        play(QStringLiteral("dragRelease"));
    } else if (openAssistant) {
        // Called through play() and not state(), so the mode is unchanged and the pet returns to
        // it after one cycle.
        play(QStringLiteral("listening"));
        openAssistant();
    }
}

void TovraCompanion::contextMenuEvent(QContextMenuEvent* event)
{
    const bool english = language == QLatin1String("en");
    const auto text = [english](const char* en, const char* cn) { return QString::fromUtf8(english ? en : cn); };
    auto* menu = new QMenu(this);
    menu->setAttribute(Qt::WA_DeleteOnClose);
    // An entry whose hook is not set does nothing, so it is offered disabled.
    const auto entry = [menu](const QString& label, const std::function<void()>& hook) {
        QAction* action = menu->addAction(label);
        action->setEnabled(bool(hook));
        QObject::connect(action, &QAction::triggered, menu, [hook] {
            if (hook)
                hook();
        });
    };
    entry(text("Open assistant", "打开 Tovra 助手"), openAssistant);
    entry(QStringLiteral("Chat Sorvanel"), openChat);
    entry(text("New Chat window", "新窗口打开 Chat"), openChatWindow);
    menu->addSeparator();
    connect(menu->addAction(text("Larger  +", "放大  +")), &QAction::triggered, this, [this] { zoom(12); });
    connect(menu->addAction(text("Smaller  −", "缩小  −")), &QAction::triggered, this, [this] { zoom(-12); });
    connect(menu->addAction(floating ? text("Return to Tovra", "返回 Tovra 窗口") : text("Float on desktop", "悬浮到桌面")),
            &QAction::triggered, this, &TovraCompanion::detach);
    if (moved && !floating && dockSlot) {
        connect(menu->addAction(text("Dock in sidebar", "停靠到侧栏")), &QAction::triggered, this, [this] {
            // Cleared first, because anchor() does not dock a pet that counts as moved.
            moved = false;
            anchor();
        });
    }
    connect(menu->addAction(text("Hide companion", "隐藏桌宠")), &QAction::triggered, this, &QWidget::hide);
    menu->popup(event->globalPos());
}

void TovraCompanion::detach()
{
    // Read before setParent(), which changes what the widget's position is relative to. The
    // floating window then opens where the pet was.
    const QPoint screenPoint = mapToGlobal(QPoint(0, 0));
    floating = !floating;
    if (!floating) {
        setParent(mainWindow, Qt::Widget);
        moved = false;
        anchor();
    } else {
        setParent(mainWindow, Qt::Tool | Qt::FramelessWindowHint | Qt::WindowStaysOnTopHint);
        setAttribute(Qt::WA_ShowWithoutActivating);
        confine(screenPoint);
    }
    setAttribute(Qt::WA_TranslucentBackground);
    // setParent() hides the widget, so it has to be shown again. On the way back to the window,
    // the show event also queues the anchor() that can dock it.
    show();
    raise();
}

void TovraCompanion::zoom(int delta)
{
    size = chat::clampedCompanionSize(size + delta);
    QSettings().setValue(sizeKey, size);
    layoutPet();
    if (floating)
        confine(pos());
    else
        anchor();
}

// Returns an empty object when the pet cannot be controlled: floating, hidden, pressed, without a
// window or with less than 32 of room. applyTarget() uses that as its gate.
QJsonObject TovraCompanion::observation() const
{
    if (floating || !isVisible() || pressed || maximumSize() < 32 || !mainWindow)
        return {};
    const QPoint rendered = mapTo(mainWindow, QPoint(0, 0));
    return {{"petControlsAvailable", true},
            {"petSize", size},
            {"renderedPetSize", height()},
            {"petMaximumSize", maximumSize()},
            {"petPoint", QJsonObject{{"x", x()}, {"y", y()}}},
            {"renderedPetPoint", QJsonObject{{"x", rendered.x()}, {"y", rendered.y()}}},
            {"petMotionBounds", QJsonObject{{"minX", 0}, {"minY", 0}, {"maxX", mainWindow->width() - width()},
                                            {"maxY", mainWindow->height() - height()}}}};
}

bool TovraCompanion::applyTarget(const QJsonObject& target)
{
    if (observation().isEmpty())
        return false;
    const QString kind = target.value(QLatin1String("kind")).toString();
    if (kind == QLatin1String("pet-size")) {
        const int wanted = target.value(QLatin1String("size")).toInt(-1);
        if (wanted < chat::minCompanionSize || wanted > chat::maxCompanionSize)
            return false;
        const int renderedSize = target.value(QLatin1String("renderedSize")).toInt(-1);
        // The caller must have predicted the rendered size under the current limit: with a limit
        // of 160, a wanted 200 has to come with a renderedSize of 160.
        if (renderedSize != std::min(maximumSize(), wanted))
            return false;
        zoom(wanted - size);
        return size == wanted && height() == renderedSize;
    }
    if (kind == QLatin1String("pet-point")) {
        const QJsonValue x = target.value(QLatin1String("x"));
        const QJsonValue y = target.value(QLatin1String("y"));
        // The limit of 1e6 keeps the conversion to int below in range.
        if (!x.isDouble() || !y.isDouble() || !std::isfinite(x.toDouble()) || !std::isfinite(y.toDouble())
            || std::fabs(x.toDouble()) > 1e6 || std::fabs(y.toDouble()) > 1e6)
            return false;
        moved = true;
        if (dockSlot)
            dockSlot->hide();
        play(QStringLiteral("dragRelease"));
        confine({int(std::lround(x.toDouble())), int(std::lround(y.toDouble()))});
        // Rounding shifts a coordinate by up to 0.5, which the tolerance of 0.51 allows: 100.5
        // becomes 101 and passes. A point that confine() had to pull inside by more fails, yet the
        // pet stays where it was put.
        return std::fabs(this->x() - x.toDouble()) <= 0.51 && std::fabs(this->y() - y.toDouble()) <= 0.51;
    }
    return false;
}
