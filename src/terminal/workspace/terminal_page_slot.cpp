/*
 * Shows one centred label whose text is picked from three stored translations; the constructor
 * must create the label before its setLanguage call writes to it.
 */
#include "terminal/workspace/terminal_page_slot.h"

#include "market/language_text.h"
#include "ui/widget_kit.h"

#include <QLabel>

TerminalPageSlot::TerminalPageSlot(const QString& cn, const QString& tw, const QString& en, QWidget* parent)
    : QWidget(parent), cn(cn), tw(tw), en(en)
{
    notice = centredNotice(this, QString(), "terminalPageSlot");
    setLanguage(QStringLiteral("cn"));
}

void TerminalPageSlot::setLanguage(const QString& language)
{
    notice->setText(pickLanguage(language, cn, tw, en));
}
