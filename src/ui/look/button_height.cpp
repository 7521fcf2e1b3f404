#include "ui/look/button_height.h"

#include "ui/input/polish_watch.h"

#include <QApplication>
#include <QEvent>
#include <QFontMetrics>
#include <QPointer>
#include <QPushButton>

#include <algorithm>

namespace {

// The least height this rule gave a button, so that a least height set elsewhere is told apart.
constexpr char lineHeight[] = "lineHeight";

void fitLine(QPushButton* button)
{
    if (button->text().isEmpty() || button->maximumHeight() < QWIDGETSIZE_MAX)
        return;
    if (button->minimumHeight() != button->property(lineHeight).toInt())
        return;
    const QFontMetrics metrics(button->font());
    const int text = metrics.size(Qt::TextShowMnemonic, button->text()).height();
    const int line = metrics.size(Qt::TextShowMnemonic, QStringLiteral("简Ag")).height();
    const int icon = button->icon().isNull() ? 0 : button->iconSize().height();
    // The button's own hint holds its padding and frame around the taller of text and icon.
    const int wanted = button->sizeHint().height() + std::max(0, line - std::max(text, icon));
    button->setMinimumHeight(wanted);
    button->setProperty(lineHeight, wanted);
}

// Measures after the button has taken the event: the style is applied on polish, and a
// button's size hint is renewed on a change of font or style, after the application's
// filters saw it.
void fitLater(QPushButton* button)
{
    QMetaObject::invokeMethod(
        button, [guard = QPointer<QPushButton>(button)] {
            if (guard)
                fitLine(guard);
        },
        Qt::QueuedConnection);
}

class ButtonLineWatch : public QObject {
public:
    using QObject::QObject;

    bool eventFilter(QObject* watched, QEvent* event) override
    {
        if (event->type() == QEvent::FontChange || event->type() == QEvent::StyleChange)
            fitLater(static_cast<QPushButton*>(watched));
        return false;
    }
};

}  // namespace

void oneLineHeightForEveryButton()
{
    onEveryPolish("button line height", [](QWidget* widget) {
        auto* button = qobject_cast<QPushButton*>(widget);
        if (!button)
            return;
        // One watch serves every button.
        static QPointer<ButtonLineWatch> watch;
        if (!watch)
            watch = new ButtonLineWatch(qApp);
        button->installEventFilter(watch);
        fitLater(button);
    });
}
