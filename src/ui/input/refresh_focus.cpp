#include "ui/input/refresh_focus.h"

#include <QApplication>
#include <QEvent>
#include <QPointer>
#include <QWidget>

namespace {

// Follows the focus while it is inside the page: the focused control is the one watched.
class RefreshFocus : public QObject {
public:
    explicit RefreshFocus(QWidget* page) : QObject(page), page(page)
    {
        connect(qApp, &QApplication::focusChanged, this, [this](QWidget*, QWidget* now) { follow(now); });
        follow(QApplication::focusWidget());
    }

    bool eventFilter(QObject* watched, QEvent* event) override
    {
        if (event->spontaneous() || watched != control)
            return false;
        // The control hears of its hiding before Qt moves the focus away: the page takes it
        // first, so no other widget is focused on the way.
        if (event->type() == QEvent::Hide && control->hasFocus() && page->isVisible()) {
            parked = true;
            page->setFocus(Qt::OtherFocusReason);
        } else if (event->type() == QEvent::Show && parked && page->hasFocus()) {
            control->setFocus(Qt::OtherFocusReason);
        }
        return false;
    }

private:
    void follow(QWidget* now)
    {
        // The page holding the focus keeps the hidden control watched until it is back.
        if (now == page && parked)
            return;
        parked = false;
        QWidget* next = now && page->isAncestorOf(now) ? now : nullptr;
        if (next == control)
            return;
        if (control)
            control->removeEventFilter(this);
        control = next;
        if (control)
            control->installEventFilter(this);
    }

    QWidget* page;
    QPointer<QWidget> control;
    bool parked = false;
};

}  // namespace

void keepFocusThroughRefreshes(QWidget* page)
{
    new RefreshFocus(page);
}
