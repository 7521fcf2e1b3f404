#include "ui/tab_elide.h"

#include "ui/polish_watch.h"
#include "ui/widget_kit.h"

#include <QCoreApplication>
#include <QFont>
#include <QHelpEvent>
#include <QPointer>
#include <QTabBar>
#include <QToolTip>

namespace {

// The width a tab asks for is the style's measure of its whole text; the row hands it out.
struct TabMeasure : QTabBar {
    using QTabBar::tabSizeHint;
};

bool tabIsCut(const QTabBar* bar, int index)
{
    const QSize whole = (bar->*(&TabMeasure::tabSizeHint))(index);
    const QRect shown = bar->tabRect(index);
    const bool across = bar->shape() == QTabBar::RoundedNorth || bar->shape() == QTabBar::RoundedSouth
                        || bar->shape() == QTabBar::TriangularNorth || bar->shape() == QTabBar::TriangularSouth;
    return across ? shown.width() < whole.width() : shown.height() < whole.height();
}

class CutTabTips : public QObject {
public:
    using QObject::QObject;

    bool eventFilter(QObject* watched, QEvent* event) override
    {
        if (event->type() != QEvent::ToolTip)
            return false;
        auto* bar = qobject_cast<QTabBar*>(watched);
        if (!bar)
            return false;
        const auto* help = static_cast<QHelpEvent*>(event);
        const int index = bar->tabAt(help->pos());
        if (index < 0 || !bar->tabToolTip(index).isEmpty() || !tabIsCut(bar, index))
            return false;
        // The text as it reads: an ampersand is doubled in a tab's title.
        const QString whole = bar->tabText(index).replace(QLatin1String("&&"), QLatin1String("&"));
        QToolTip::showText(help->globalPos(), plainToolTip(whole), bar, bar->tabRect(index));
        return true;
    }
};

}  // namespace

void elideTabsEverywhere()
{
    onEveryPolish("tab elision", [](QWidget* widget) {
        auto* bar = qobject_cast<QTabBar*>(widget);
        if (!bar || bar->property("tovraElides").toBool())
            return;
        bar->setProperty("tovraElides", true);
        bar->setElideMode(Qt::ElideRight);
        // The row cuts its texts to their room in its own font, while the style sheet paints
        // the current tab bold: measured bold, a cut text fits in every state. The style
        // sheet gives the other tabs their plain weight.
        QFont measured;
        measured.setWeight(QFont::Bold);
        bar->setFont(measured);
        static QPointer<CutTabTips> tips;
        if (!tips)
            tips = new CutTabTips(QCoreApplication::instance());
        bar->installEventFilter(tips);
    });
}
