#include "ui/form_row.h"

#include <QFormLayout>
#include <QLabel>

QLabel* fieldCaption(const QString& text, QWidget* field)
{
    // A caption may be data, such as a document's key: shown as written.
    auto* caption = new QLabel(text);
    caption->setTextFormat(Qt::PlainText);
    caption->setBuddy(field);
    return caption;
}

QLabel* addFormRow(QFormLayout* form, const QString& text, QWidget* field)
{
    QLabel* caption = fieldCaption(text, field);
    form->addRow(caption, field);
    return caption;
}
