/*
 * Paints a one-line label cut to its present width. shownText() elides the text to textRect(), and
 * both the painting and the tool tip go by its result, so the tip comes up only for a text that is
 * painted cut.
 */
#include "ui/fitting/eliding_label.h"

#include "ui/widget_kit.h"

#include <QHelpEvent>
#include <QPainter>
#include <QStyle>
#include <QStyleOption>
#include <QToolTip>

ElidingLabel::ElidingLabel(const QString& text, QWidget* parent)
    : QLabel(text, parent)
{
    setTextFormat(Qt::PlainText);
    setWordWrap(false);
    setSizePolicy(QSizePolicy::Preferred, sizePolicy().verticalPolicy());
}

QRect ElidingLabel::textRect() const
{
    // The label's margin is not part of contentsRect(): contents 100 wide with a margin of 4 leave
    // 92 for the text.
    return contentsRect().adjusted(margin(), margin(), -margin(), -margin());
}

QString ElidingLabel::shownText() const
{
    return fontMetrics().elidedText(text(), Qt::ElideRight, textRect().width());
}

QSize ElidingLabel::minimumSizeHint() const
{
    const QMargins frame = contentsMargins();
    // Adds back what textRect() takes off, so the ellipsis still fits at the smallest width.
    const int width = fontMetrics().horizontalAdvance(QStringLiteral("…")) + frame.left() + frame.right() + 2 * margin();
    return {width, QLabel::minimumSizeHint().height()};
}

bool ElidingLabel::event(QEvent* event)
{
    if (event->type() == QEvent::ToolTip && toolTip().isEmpty() && shownText() != text()) {
        QToolTip::showText(static_cast<QHelpEvent*>(event)->globalPos(), plainToolTip(text()), this);
        return true;
    }
    return QLabel::event(event);
}

void ElidingLabel::paintEvent(QPaintEvent*)
{
    QPainter painter(this);
    drawFrame(&painter);
    QStyleOption option;
    option.initFrom(this);
    const int align = QStyle::visualAlignment(layoutDirection(), alignment());
    style()->drawItemText(&painter, textRect(), align, option.palette, isEnabled(), shownText(), foregroundRole());
}
