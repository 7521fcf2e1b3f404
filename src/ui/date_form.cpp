/*
 * An application-wide event filter catches widgets as they are polished and rewrites a date
 * field's display format, keeping a time part only where the field already showed one.
 */
#include "ui/date_form.h"

#include <QApplication>
#include <QDateTimeEdit>
#include <QEvent>
#include <QPointer>

namespace {

void showDateInOneForm(QDateTimeEdit* field)
{
    const QDateTimeEdit::Sections shown = field->displayedSections();
    if (!(shown & QDateTimeEdit::DateSections_Mask))
        return;
    QString form = QStringLiteral("yyyy-MM-dd");
    // Hours and minutes without seconds give "yyyy-MM-dd HH:mm"; a date alone gets no suffix.
    if (shown & QDateTimeEdit::TimeSections_Mask)
        form += shown & QDateTimeEdit::SecondSection ? QStringLiteral(" HH:mm:ss") : QStringLiteral(" HH:mm");
    if (field->displayFormat() != form)
        field->setDisplayFormat(form);
}

// Installed on the application: gives each date field the form as it is first polished.
class DateFieldWatch : public QObject {
public:
    using QObject::QObject;

    bool eventFilter(QObject* watched, QEvent* event) override
    {
        if (event->type() == QEvent::Polish)
            if (auto* field = qobject_cast<QDateTimeEdit*>(watched))
                showDateInOneForm(field);
        // Not consumed, so the widget still handles its own polish.
        return false;
    }
};

}  // namespace

void showDatesInOneFormEverywhere()
{
    // Owned by qApp: the pointer turns null with it, and repeated calls add no second filter.
    static QPointer<DateFieldWatch> watch;
    if (watch)
        return;
    watch = new DateFieldWatch(qApp);
    qApp->installEventFilter(watch);
}
