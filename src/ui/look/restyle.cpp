#include "ui/look/restyle.h"

#include <QApplication>
#include <QEvent>
#include <QPointer>
#include <QStyle>
#include <QWidget>

namespace {

// Polishes `widget` and its descendants, parents first. Hidden subtrees are left to `later`
// when it is given, and polished with the rest when it is not.
void restyleTree(QWidget* widget, QList<QPointer<QWidget>>* later)
{
    // One not polished yet takes the new font when it first is.
    if (!widget->testAttribute(Qt::WA_WState_Polished))
        return;
    if (later && !widget->isVisible()) {
        later->append(widget);
        return;
    }
    widget->style()->polish(widget);
    QEvent changed(QEvent::StyleChange);
    QCoreApplication::sendEvent(widget, &changed);
    for (QObject* child : widget->children()) {
        if (child->isWidgetType())
            restyleTree(static_cast<QWidget*>(child), later);
    }
}

// Holds the hidden subtrees not restyled yet and restyles each when a widget in it is about
// to show (Qt shows children before it sends their parent its own show event).
class PendingRestyle : public QObject {
public:
    QList<QPointer<QWidget>> roots;

    bool eventFilter(QObject* watched, QEvent* event) override
    {
        if (event->type() != QEvent::Show || !watched->isWidgetType() || roots.isEmpty())
            return false;
        for (QWidget* widget = static_cast<QWidget*>(watched); widget; widget = widget->parentWidget()) {
            const qsizetype at = roots.indexOf(widget);
            if (at < 0)
                continue;
            roots.removeAt(at);
            restyleTree(widget, nullptr);
            break;
        }
        roots.removeAll(nullptr);
        return false;
    }
};

PendingRestyle& pending()
{
    static PendingRestyle* filter = [] {
        auto* made = new PendingRestyle;
        made->setParent(qApp);
        qApp->installEventFilter(made);
        return made;
    }();
    return *filter;
}

}  // namespace

void restyleShownWidgets()
{
    PendingRestyle& waiting = pending();
    QList<QPointer<QWidget>> later;
    const QWidgetList windows = QApplication::topLevelWidgets();
    for (QWidget* window : windows)
        restyleTree(window, &later);
    // A subtree still waiting from an earlier change is among the hidden ones found now.
    waiting.roots = later;
}

void replaceApplicationStyleSheet(const QString& sheet)
{
    // Installing or removing a sheet changes the application's style, which polishes each
    // widget once.
    if (qApp->styleSheet().isEmpty() || sheet.isEmpty()) {
        qApp->setStyleSheet(sheet);
        return;
    }
    // Unpolishing the application drops the rules the style sheet style keeps for each widget:
    // Qt then has none to polish again when the sheet changes, and the widgets on screen are
    // polished below, the hidden ones when shown.
    QStyle* style = QApplication::style();
    style->unpolish(qApp);
    qApp->setStyleSheet(sheet);
    style->polish(qApp);
    restyleShownWidgets();
}
