#include "ui/fitting/eliding_button.h"

#include "ui/widget_kit.h"

#include <QHelpEvent>
#include <QStyleOptionButton>
#include <QStylePainter>
#include <QToolTip>

#include <algorithm>

ElidingButton::ElidingButton(const QString& text, QWidget* parent)
    : QPushButton(text, parent)
{
    setSizePolicy(QSizePolicy::Ignored, sizePolicy().verticalPolicy());
}

// A style sheet may paint a checked or hovered button bolder than its own font, and the
// metrics of the option are those of the plain font: measured bold, the text fits in every
// state and keeps one ellipsis point as the state changes.
QFontMetrics ElidingButton::heaviestMetrics() const
{
    QFont heaviest = font();
    heaviest.setWeight(std::max(heaviest.weight(), QFont::Bold));
    return QFontMetrics(heaviest);
}

int ElidingButton::textRoom(const QStyleOptionButton& option) const
{
    int room = style()->subElementRect(QStyle::SE_PushButtonContents, &option, this).width();
    if (!option.icon.isNull())
        room -= option.iconSize.width() + 4;
    return room;
}

int ElidingButton::wholeTextWidth() const
{
    QStyleOptionButton option;
    initStyleOption(&option);
    // Padding and icon take the same room at any width.
    return width() - textRoom(option) + heaviestMetrics().size(Qt::TextShowMnemonic, option.text).width();
}

QString ElidingButton::shownText(const QStyleOptionButton& option) const
{
    return heaviestMetrics().elidedText(option.text, Qt::ElideRight, textRoom(option), Qt::TextShowMnemonic);
}

QString ElidingButton::shownText() const
{
    QStyleOptionButton option;
    initStyleOption(&option);
    return shownText(option);
}

bool ElidingButton::event(QEvent* event)
{
    if (event->type() == QEvent::ToolTip && toolTip().isEmpty()) {
        QStyleOptionButton option;
        initStyleOption(&option);
        if (shownText(option) != option.text) {
            // The text as it reads: an ampersand is doubled in a button's text.
            const QString whole = QString(option.text).replace(QLatin1String("&&"), QLatin1String("&"));
            QToolTip::showText(static_cast<QHelpEvent*>(event)->globalPos(), plainToolTip(whole), this);
            return true;
        }
    }
    return QPushButton::event(event);
}

void ElidingButton::paintEvent(QPaintEvent*)
{
    QStylePainter painter(this);
    QStyleOptionButton option;
    initStyleOption(&option);
    option.text = shownText(option);
    painter.drawControl(QStyle::CE_PushButton, option);
}
