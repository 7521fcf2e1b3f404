/*
 * Shows one centred, muted notice whose three texts are kept for switching language in place.
 */
#include "terminal/terminal_page_slot.h"

#include "market/language_text.h"
#include "ui/widget_kit.h"

#include <QLabel>
#include <QVBoxLayout>

TerminalPageSlot::TerminalPageSlot(const QString& cn, const QString& tw, const QString& en, QWidget* parent)
    : QWidget(parent), cn(cn), tw(tw), en(en)
{
    auto* layout = new QVBoxLayout(this);
    notice = label(QString(), "terminalPageSlot");
    notice->setAlignment(Qt::AlignCenter);
    notice->setProperty("role", QStringLiteral("muted"));
    layout->addWidget(notice);
    // The label is created empty, so this gives it its first text; notice must exist by now.
    setLanguage(QStringLiteral("cn"));
}

void TerminalPageSlot::setLanguage(const QString& language)
{
    notice->setText(pickLanguage(language, cn, tw, en));
}
