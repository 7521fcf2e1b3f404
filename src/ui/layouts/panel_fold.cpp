/*
 * Turns a splitter between side by side and stacked as its width crosses a limit. An event filter,
 * parented to the splitter and so deleted with it, checks the width at once and on each resize and
 * show. Sizes are set only at the first placing and when the orientation changes, so a handle
 * position chosen by the user is not overwritten in between.
 */
#include "ui/layouts/panel_fold.h"

#include <QEvent>
#include <QSplitter>

#include <algorithm>

namespace {

class PanelFold : public QObject {
public:
    PanelFold(QSplitter* splitter, int besideWidth, int panelWidth, int panelHeight)
        : QObject(splitter), splitter(splitter), besideWidth(besideWidth), panelWidth(panelWidth), panelHeight(panelHeight)
    {
        splitter->installEventFilter(this);
        place();
    }

    bool eventFilter(QObject*, QEvent* event) override
    {
        if (event->type() == QEvent::Resize || event->type() == QEvent::Show)
            place();
        return false;
    }

private:
    void place()
    {
        const int count = splitter->count();
        // Leaves placed false, so a splitter filled later is placed at its next resize or show.
        if (count < 2)
            return;
        QWidget* panel = splitter->widget(count - 1);
        const Qt::Orientation wanted = splitter->width() >= besideWidth ? Qt::Horizontal : Qt::Vertical;
        if (placed && splitter->orientation() == wanted)
            return;
        placed = true;
        splitter->setOrientation(wanted);
        const bool beside = wanted == Qt::Horizontal;
        panel->setMinimumSize(beside ? panelWidth : 0, beside ? 0 : panelHeight);
        const int length = beside ? splitter->width() : std::max(splitter->height(), 2 * panelHeight);
        // Beside, a width of 1200 with panelWidth 260 gives the panel 300; under, a height of 500
        // with panelHeight 240 gives it 240.
        const int share = beside ? std::max(panelWidth, length / 4) : std::max(panelHeight, length * 2 / 5);
        QList<int> sizes(count, 0);
        sizes[0] = std::max(length - share, 1);
        sizes[count - 1] = share;
        splitter->setSizes(sizes);
    }

    QSplitter* splitter;
    const int besideWidth;
    const int panelWidth;
    const int panelHeight;
    bool placed = false;
};

}  // namespace

void foldPanelUnderWhenNarrow(QSplitter* splitter, int besideWidth, int panelWidth, int panelHeight)
{
    new PanelFold(splitter, besideWidth, panelWidth, panelHeight);
}
