#include "ui/eliding_button.h"

#include <QStyleOptionButton>
#include <QStylePainter>

#include <algorithm>

ElidingButton::ElidingButton(const QString& text, QWidget* parent)
    : QPushButton(text, parent)
{
    setSizePolicy(QSizePolicy::Ignored, sizePolicy().verticalPolicy());
}

void ElidingButton::paintEvent(QPaintEvent*)
{
    QStylePainter painter(this);
    QStyleOptionButton option;
    initStyleOption(&option);
    int room = style()->subElementRect(QStyle::SE_PushButtonContents, &option, this).width();
    if (!option.icon.isNull())
        room -= option.iconSize.width() + 4;
    // A style sheet may paint a checked or hovered button bolder than its own font, and the
    // metrics of the option are those of the plain font: measured bold, the text fits in
    // every state and keeps one ellipsis point as the state changes.
    QFont heaviest = font();
    heaviest.setWeight(std::max(heaviest.weight(), QFont::Bold));
    option.text = QFontMetrics(heaviest).elidedText(option.text, Qt::ElideRight, room, Qt::TextShowMnemonic);
    painter.drawControl(QStyle::CE_PushButton, option);
}
