#include "app/first_frame.h"

#include <QCoreApplication>
#include <QEvent>
#include <QGuiApplication>
#include <QStringList>
#include <QTimer>
#include <QWidget>

namespace {

struct HeldPaths {
    bool holding = false;
    QStringList paths;
};

HeldPaths& held()
{
    static HeldPaths state;
    return state;
}

void releasePlugins()
{
    HeldPaths& state = held();
    if (!state.holding)
        return;
    state.holding = false;
    QCoreApplication::setLibraryPaths(state.paths);
}

// Lives as a child of the window until the work has run, so a window closed first takes the
// work with it.
class FirstFrame : public QObject {
public:
    FirstFrame(QWidget* window, std::function<void()> work) : QObject(window), window(window), work(std::move(work))
    {
        window->installEventFilter(this);
        QTimer::singleShot(0, this, [this] {
            if (!this->window->isVisible() || this->window->isMinimized())
                run();
        });
    }

    ~FirstFrame() override { releasePlugins(); }

protected:
    bool eventFilter(QObject* watched, QEvent* event) override
    {
        if (watched == window && event->type() == QEvent::Paint) {
            window->removeEventFilter(this);
            // The frame is flushed once the paint returns to the event loop.
            QTimer::singleShot(0, this, [this] { run(); });
        }
        return false;
    }

private:
    void run()
    {
        if (!work)
            return;
        window->removeEventFilter(this);
        const std::function<void()> now = std::move(work);
        work = nullptr;
        deleteLater();
        releasePlugins();
        now();
    }

    QWidget* window;
    std::function<void()> work;
};

}  // namespace

void afterFirstFrame(QWidget* window, std::function<void()> work)
{
    new FirstFrame(window, std::move(work));
}

void holdPluginsUntilFirstFrame()
{
    HeldPaths& state = held();
    // Other platforms load plugins of their own as a window is created (Wayland its shell
    // integration and decorations), which the window cannot do without.
    const QString platform = QGuiApplication::platformName();
    if (state.holding || (platform != QLatin1String("xcb") && platform != QLatin1String("offscreen")))
        return;
    state.paths = QCoreApplication::libraryPaths();
    state.holding = true;
    QCoreApplication::setLibraryPaths({});
}
