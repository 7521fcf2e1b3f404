/*
 * Calls stored handlers with each widget that gets a Polish event, from a single filter on the
 * application object that the first registration creates.
 */
#include "ui/input/polish_watch.h"

#include <QApplication>
#include <QByteArray>
#include <QEvent>
#include <QList>
#include <QPointer>
#include <QWidget>

#include <utility>

namespace {

class PolishWatch : public QObject {
public:
    using QObject::QObject;

    bool eventFilter(QObject* watched, QEvent* event) override
    {
        if (event->type() == QEvent::Polish && watched->isWidgetType()) {
            for (const auto& rule : std::as_const(rules))
                rule.second(static_cast<QWidget*>(watched));
        }
        // Never consumes the event, so polishing goes on as usual.
        return false;
    }

    QList<std::pair<QByteArray, std::function<void(QWidget*)>>> rules;
};

}  // namespace

void onEveryPolish(const char* key, std::function<void(QWidget*)> handler)
{
    // Empties when qApp deletes the watch, its child.
    static QPointer<PolishWatch> watch;
    if (!watch) {
        watch = new PolishWatch(qApp);
        qApp->installEventFilter(watch);
    }
    for (const auto& rule : std::as_const(watch->rules)) {
        // Compares the text, not the pointer; the first handler wins.
        if (rule.first == key)
            return;
    }
    watch->rules.append({QByteArray(key), std::move(handler)});
}
