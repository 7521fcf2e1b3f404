/*
 * Sets a date field's display format as the shared polish watch reports it, working from the
 * sections the field already shows.
 */
#include "ui/dates/date_form.h"

#include "ui/input/polish_watch.h"

#include <QDateTimeEdit>

namespace {

void showDateInOneForm(QDateTimeEdit* field)
{
    const QDateTimeEdit::Sections shown = field->displayedSections();
    // A field with only time sections keeps its own format.
    if (!(shown & QDateTimeEdit::DateSections_Mask))
        return;
    QString form = QStringLiteral("yyyy-MM-dd");
    // A field showing hours, minutes and seconds ends up with "yyyy-MM-dd HH:mm:ss".
    if (shown & QDateTimeEdit::TimeSections_Mask)
        form += shown & QDateTimeEdit::SecondSection ? QStringLiteral(" HH:mm:ss") : QStringLiteral(" HH:mm");
    if (field->displayFormat() != form)
        field->setDisplayFormat(form);
}

}  // namespace

void showDatesInOneFormEverywhere()
{
    onEveryPolish("dates", [](QWidget* widget) {
        if (auto* field = qobject_cast<QDateTimeEdit*>(widget))
            showDateInOneForm(field);
    });
}
