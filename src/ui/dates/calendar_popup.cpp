#include "ui/dates/calendar_popup.h"

#include "ui/input/polish_watch.h"

#include <QApplication>
#include <QCalendarWidget>
#include <QEvent>
#include <QHeaderView>
#include <QPointer>
#include <QStyle>
#include <QTableView>

#include <algorithm>

namespace {

// The least size the grid needs: each row and column at what its cells and the view's
// sections ask for, inside the view's frame, below the navigation bar.
QSize gridNeeds(QCalendarWidget* grid)
{
    auto* view = grid->findChild<QTableView*>(QStringLiteral("qt_calendar_calendarview"));
    if (!view || !view->model())
        return {};
    QAbstractItemView* days = view;
    days->ensurePolished();
    view->horizontalHeader()->ensurePolished();
    view->verticalHeader()->ensurePolished();
    const int rows = days->model()->rowCount();
    const int columns = days->model()->columnCount();
    // Rows are stretched alike, never below the section minimum; a day's row leaves room for
    // the focus frame around its text, as the grid's own hint does. The last row holds days in
    // every layout; the weekday row's own hint is not used, as the item layout may wrap a
    // Chinese weekday name in two lines that the row never shows.
    const int focusMargin = 2 * (days->style()->pixelMetric(QStyle::PM_FocusFrameVMargin, nullptr, days) + 1);
    const int rowHeight = std::max(view->verticalHeader()->minimumSectionSize(),
                                   days->sizeHintForRow(rows - 1) + focusMargin);
    int columnWidth = view->horizontalHeader()->minimumSectionSize();
    for (int column = 0; column < columns; ++column)
        columnWidth = std::max(columnWidth, days->sizeHintForColumn(column));
    const int frame = 2 * days->frameWidth();
    QSize needs(columns * columnWidth + frame, rows * rowHeight + frame);
    auto* bar = grid->findChild<QWidget*>(QStringLiteral("qt_calendar_navigationbar"));
    if (bar && grid->isNavigationBarVisible()) {
        const QSize barSize = bar->sizeHint();
        needs = QSize(std::max(needs.width(), barSize.width()), needs.height() + barSize.height());
    }
    return needs.grownBy(grid->contentsMargins());
}

void fitGrid(QCalendarWidget* grid)
{
    const QSize needs = gridNeeds(grid);
    if (needs.isValid())
        grid->setMinimumSize(needs);
}

// The popup's grid is sized again whenever what it needs may have changed: a new language
// (its month and weekday names), font or look.
class CalendarPopupFit : public QObject {
public:
    using QObject::QObject;

    bool eventFilter(QObject* watched, QEvent* event) override
    {
        switch (event->type()) {
        case QEvent::LocaleChange:
        case QEvent::LanguageChange:
        case QEvent::FontChange:
        case QEvent::StyleChange:
            fitGrid(static_cast<QCalendarWidget*>(watched));
            break;
        default:
            break;
        }
        return false;
    }
};

}  // namespace

void fitCalendarPopupsEverywhere()
{
    onEveryPolish("calendar popups", [](QWidget* widget) {
        auto* grid = qobject_cast<QCalendarWidget*>(widget);
        // A grid in a page has its page's room; only a date field's popup is sized for it.
        if (!grid || !grid->parentWidget() || grid->parentWidget()->windowType() != Qt::Popup)
            return;
        static QPointer<CalendarPopupFit> fit;
        if (!fit)
            fit = new CalendarPopupFit(qApp);
        grid->installEventFilter(fit);
        // Polished as the field asks its popup's size, before placing it: the popup opens at
        // its full size, below the field or above it where the screen has no room below.
        fitGrid(grid);
    });
}
