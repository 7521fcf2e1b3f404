#pragma once

#include <QJsonObject>
#include <QPixmap>
#include <QPoint>
#include <QPointer>
#include <QString>
#include <QTimer>
#include <QWidget>

#include <functional>

// The assistant's animated mascot: plays sprite-sheet animations in a slot of the navigation
// rail (or the window's corner, or where the user drags it), can float on the desktop, opens the
// assistant when clicked and shows what the assistant is doing. One sheet is decoded at a time,
// and only when the animation changes; the frame timer runs only while it is shown.
class TovraCompanion : public QWidget {
    Q_OBJECT

public:
    explicit TovraCompanion(QWidget* mainWindow);

    void play(const QString& name);
    // The resting animation, and `name` played now.
    void state(const QString& name);
    void anchor();
    void detach();
    void zoom(int delta);
    int maximumSize() const;
    void layoutPet();
    void confine(const QPoint& topLeft);
    QJsonObject observation() const;
    bool applyTarget(const QJsonObject& target);

    const QString& currentAnimation() const { return animation; }
    int configuredSize() const { return size; }
    bool isFloating() const { return floating; }

    std::function<void()> openAssistant;
    std::function<void()> openChat;
    std::function<void()> openChatWindow;
    QString language = QStringLiteral("cn");

protected:
    bool eventFilter(QObject* watched, QEvent* event) override;
    void mousePressEvent(QMouseEvent* event) override;
    void mouseReleaseEvent(QMouseEvent* event) override;
    void mouseMoveEvent(QMouseEvent* event) override;
    void paintEvent(QPaintEvent* event) override;
    void contextMenuEvent(QContextMenuEvent* event) override;
    void showEvent(QShowEvent* event) override;
    void hideEvent(QHideEvent* event) override;

private:
    void step();
    void queueAnchor();

    QWidget* mainWindow;
    QPointer<QWidget> dockSlot;
    QString animation;
    QString mode = QStringLiteral("idle");
    QPixmap sheet;
    int frame = 0;
    int idleCycles = 0;
    int size = 144;
    bool pressed = false;
    bool dragging = false;
    bool floating = false;
    bool moved = false;
    QPoint pressPosition;
    QPoint pressGlobal;
    QTimer timer;
};
