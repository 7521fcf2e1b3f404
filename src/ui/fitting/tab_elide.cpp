#include "ui/fitting/tab_elide.h"

#include "ui/input/polish_watch.h"
#include "ui/widget_kit.h"

#include <QCoreApplication>
#include <QFont>
#include <QFontMetrics>
#include <QHelpEvent>
#include <QPointer>
#include <QTabBar>
#include <QToolTip>

#include <algorithm>
#include <limits>

namespace {

// The width a tab asks for is the style's measure of its whole text; the row hands it out.
struct TabMeasure : QTabBar {
    using QTabBar::tabSizeHint;
};

bool runsAcross(const QTabBar* bar)
{
    return bar->shape() == QTabBar::RoundedNorth || bar->shape() == QTabBar::RoundedSouth
           || bar->shape() == QTabBar::TriangularNorth || bar->shape() == QTabBar::TriangularSouth;
}

bool tabIsCut(const QTabBar* bar, int index)
{
    const QSize whole = (bar->*(&TabMeasure::tabSizeHint))(index);
    const QRect shown = bar->tabRect(index);
    return runsAcross(bar) ? shown.width() < whole.width() : shown.height() < whole.height();
}

// Letters a cut tab keeps before its ellipsis, enough to tell the tabs of a row apart.
constexpr int readableLetters = 6;

// The width the row needs to show each tab whole or at least its first letters and "…". A
// row short of room takes the same width from every tab, so the tab with the least to spare
// above its readable width sets how much the row may lose.
int readableWidth(const QTabBar* bar)
{
    // Measured in the bold weight a cutting row paints in, whichever it holds now.
    QFont bold = bar->font();
    bold.setWeight(QFont::Bold);
    const QFontMetrics metrics(bold);
    int whole = 0;
    int tabs = 0;
    int spare = std::numeric_limits<int>::max();
    for (int index = 0; index < bar->count(); ++index) {
        if (!bar->isTabVisible(index))
            continue;
        const QString text = bar->tabText(index);
        const int hint = (bar->*(&TabMeasure::tabSizeHint))(index).width();
        int readable = hint;
        if (text.size() > readableLetters + 1) {
            const QString start = text.left(readableLetters) + QStringLiteral("…");
            readable -= metrics.size(Qt::TextShowMnemonic, text).width() - metrics.size(Qt::TextShowMnemonic, start).width() - 2;
        }
        whole += hint;
        ++tabs;
        spare = std::min(spare, std::max(0, hint - readable));
    }
    return tabs == 0 ? 0 : whole - tabs * spare;
}

// A row with room for every tab at least readable cuts the longest texts short; a narrower
// one shows its tabs whole and scrolls them, rather than cutting every tab to a letter or two.
// The row cuts its texts to their room in its own font, while the style sheet paints the
// current tab bold and measures each tab in the weight it paints it: a row that cuts does so
// in bold, so a cut text fits in every state; one that cuts nothing keeps the plain weight
// the other tabs were measured in.
void fitTabs(QTabBar* bar)
{
    int whole = 0;
    for (int index = 0; index < bar->count(); ++index)
        whole += bar->isTabVisible(index) ? (bar->*(&TabMeasure::tabSizeHint))(index).width() : 0;
    const bool cuts = bar->width() < whole;
    const Qt::TextElideMode mode = cuts && bar->width() < readableWidth(bar) ? Qt::ElideNone : Qt::ElideRight;
    if (bar->elideMode() != mode) {
        bar->setUsesScrollButtons(true);
        bar->setElideMode(mode);
    }
    const QFont::Weight weight = cuts && mode == Qt::ElideRight ? QFont::Bold : QFont::Normal;
    if (bar->font().weight() != weight) {
        QFont font = bar->font();
        font.setWeight(weight);
        bar->setFont(font);
    }
}

class TabRowWatch : public QObject {
public:
    using QObject::QObject;

    bool eventFilter(QObject* watched, QEvent* event) override
    {
        auto* bar = qobject_cast<QTabBar*>(watched);
        if (!bar)
            return false;
        // A tab's text changes without telling the row anything but a repaint.
        if (event->type() == QEvent::Paint || event->type() == QEvent::Show || event->type() == QEvent::Resize) {
            if (runsAcross(bar))
                fitTabs(bar);
            return false;
        }
        if (event->type() != QEvent::ToolTip)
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
        static QPointer<TabRowWatch> tips;
        if (!tips)
            tips = new TabRowWatch(QCoreApplication::instance());
        bar->installEventFilter(tips);
    });
}
