/*
 * Keeps a label's three language forms, and the text last said from them, as dynamic properties on
 * the label itself. Saying a line stores both; saying it again compares the shown text with the
 * stored one before switching form.
 */
#include "ui/status_line.h"

#include "market/language_text.h"
#include "ui/desktop_labels.h"

#include <QLabel>
#include <QStringList>
#include <QVariant>

namespace {

constexpr char formsProperty[] = "statusLineForms";
constexpr char saidProperty[] = "statusLineSaid";

}  // namespace

void sayInLanguage(QLabel* line, const QString& cn, const QString& tw, const QString& en)
{
    const QString text = tr3(cn, tw, en);
    line->setProperty(formsProperty, QStringList{cn, tw, en});
    line->setProperty(saidProperty, text);
    line->setText(text);
}

bool sayAgainInLanguage(QLabel* line, const QString& language)
{
    const QStringList forms = line->property(formsProperty).toStringList();
    // A label that never had forms yields an empty list and is left untouched.
    if (forms.size() != 3)
        return false;
    if (line->text() != line->property(saidProperty).toString()) {
        line->setProperty(formsProperty, QVariant());
        line->setProperty(saidProperty, QVariant());
        return false;
    }
    const QString text = pickLanguage(language, forms.at(0), forms.at(1), forms.at(2));
    // The new text becomes the reference for the next comparison; without this a second switch
    // would take the line for foreign.
    line->setProperty(saidProperty, text);
    if (line->text() != text)
        line->setText(text);
    return true;
}
