#pragma once

#include <QEvent>
#include <QObject>
#include <QTimer>

#include <functional>

// An event filter that runs its action once, after the event loop settles, when a watched
// widget's font, palette or style changed: a theme switch restyles widgets after the page
// measured or coloured what it shows.
class StyleChangeWatch : public QObject {
public:
    StyleChangeWatch(QObject* parent, std::function<void()> action) : QObject(parent), action(std::move(action)) {}

    bool eventFilter(QObject*, QEvent* event) override
    {
        const QEvent::Type type = event->type();
        const bool restyled = type == QEvent::FontChange || type == QEvent::StyleChange || type == QEvent::PaletteChange
                              || type == QEvent::ApplicationPaletteChange;
        if (restyled && !pending) {
            pending = true;
            QTimer::singleShot(0, this, [this] {
                pending = false;
                action();
            });
        }
        return false;
    }

private:
    std::function<void()> action;
    bool pending = false;
};
