#include "ui/dates/calendar_language.h"

#include "market/language_text.h"
#include "ui/input/polish_watch.h"
#include "ui/look/desktop_labels.h"

#include <QApplication>
#include <QCalendarWidget>
#include <QLocale>

namespace {

QLocale interfaceLocale(const QString& language)
{
    return pickLanguage(language, QLocale(QLocale::Chinese, QLocale::SimplifiedHanScript, QLocale::China),
                        QLocale(QLocale::Chinese, QLocale::TraditionalHanScript, QLocale::Taiwan),
                        QLocale(QLocale::English, QLocale::UnitedStates));
}

// A date field's popup is a window of its own that takes the field's locale, so the walk goes
// on through it to the field and the page around it.
void showInLanguage(QCalendarWidget* grid, const QString& language)
{
    QLocale wanted = interfaceLocale(language);
    for (QWidget* around = grid->parentWidget(); around; around = around->parentWidget()) {
        if (around->testAttribute(Qt::WA_SetLocale)) {
            wanted = around->locale();
            break;
        }
    }
    if (grid->locale() != wanted) {
        // A locale brings its own first weekday but leaves the highlight on its old cell, now
        // another day: the week starts as it did, and the highlight stays on its day.
        const Qt::DayOfWeek firstDay = grid->firstDayOfWeek();
        grid->setLocale(wanted);
        grid->setFirstDayOfWeek(firstDay);
    }
    // Not held as the grid's own: a locale its page is given later still reaches it.
    grid->setAttribute(Qt::WA_SetLocale, false);
}

}  // namespace

void showCalendarsInLanguage(const QString& language)
{
    onEveryPolish("calendar language", [](QWidget* widget) {
        if (auto* grid = qobject_cast<QCalendarWidget*>(widget))
            showInLanguage(grid, desktopLanguage());
    });
    // Hidden popups and pages too: a popup is polished once, before it first opens.
    const QWidgetList widgets = QApplication::allWidgets();
    for (QWidget* widget : widgets) {
        if (auto* grid = qobject_cast<QCalendarWidget*>(widget))
            showInLanguage(grid, language);
    }
}
