/*
 * A QLabel carries its own state here, as dynamic properties, so a line needs no object beside it.
 * One layer holds the three forms and the text last said; the other holds a shown error and what
 * it covers. Setting an invalid QVariant removes a property, which is how either layer ends.
 */
#include "ui/look/status_line.h"

#include "market/language_text.h"
#include "ui/look/desktop_labels.h"

#include <QLabel>
#include <QStringList>
#include <QVariant>

namespace {

constexpr char formsProperty[] = "statusLineForms";
constexpr char saidProperty[] = "statusLineSaid";
constexpr char errorProperty[] = "statusLineError";
constexpr char underProperty[] = "statusLineUnder";
constexpr char underFormsProperty[] = "statusLineUnderForms";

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
    if (forms.size() != 3)
        return false;
    // A differing text means that something else wrote to the label. Dropping the forms here keeps
    // a later text that happens to match from being translated.
    if (line->text() != line->property(saidProperty).toString()) {
        line->setProperty(formsProperty, QVariant());
        line->setProperty(saidProperty, QVariant());
        return false;
    }
    const QString text = pickLanguage(language, forms.at(0), forms.at(1), forms.at(2));
    line->setProperty(saidProperty, text);
    if (line->text() != text)
        line->setText(text);
    return true;
}

// With "3 rows" on the line, error A stores "3 rows"; error B then finds A still showing, skips
// the storing, and clearError brings back "3 rows" rather than A.
void sayError(QLabel* line, const QString& error)
{
    // What the line said under an earlier error is what it goes back to.
    if (!line->property(errorProperty).isValid() || line->text() != line->property(errorProperty).toString()) {
        // Called for its check as much as its text: false means the forms no longer belong to what
        // the line shows, so only the plain text is kept.
        const bool inLanguage = sayAgainInLanguage(line, desktopLanguage());
        line->setProperty(underProperty, line->text());
        line->setProperty(underFormsProperty, inLanguage ? line->property(formsProperty) : QVariant());
    }
    // Without forms, a language switch leaves the error as written.
    line->setProperty(formsProperty, QVariant());
    line->setProperty(saidProperty, QVariant());
    line->setProperty(errorProperty, error);
    line->setText(error);
}

void clearError(QLabel* line)
{
    const QVariant error = line->property(errorProperty);
    if (!error.isValid())
        return;
    const QString under = line->property(underProperty).toString();
    const QStringList forms = line->property(underFormsProperty).toStringList();
    // The record goes before the comparison, so it is dropped even when the line has moved on to
    // another text.
    line->setProperty(errorProperty, QVariant());
    line->setProperty(underProperty, QVariant());
    line->setProperty(underFormsProperty, QVariant());
    if (line->text() != error.toString())
        return;
    // Going through tr3 again picks up a language switch made while the error was showing.
    if (forms.size() == 3)
        sayInLanguage(line, forms.at(0), forms.at(1), forms.at(2));
    else
        line->setText(under);
}
