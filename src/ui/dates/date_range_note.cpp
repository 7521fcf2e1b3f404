#include "ui/dates/date_range_note.h"

#include "market/date_range.h"
#include "ui/look/desktop_labels.h"

#include <QLabel>

QLabel* dateRangeNote(bool wrap, QWidget* parent)
{
    auto* note = new QLabel(parent);
    note->setObjectName(QStringLiteral("dateRangeNote"));
    note->setTextFormat(Qt::PlainText);
    note->setWordWrap(wrap);
    note->hide();
    return note;
}

void sayReversedRange(QLabel* note)
{
    // Set anew each time: the dictionary takes it from its Simplified Chinese form.
    note->setText(reversedDateRangeText());
    relabelWidgetTree(note);
    note->show();
}
