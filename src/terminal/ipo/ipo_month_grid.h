#pragma once

#include <QCalendarWidget>
#include <QFontMetrics>
#include <QMap>
#include <QPainter>
#include <QStringList>

#include <memory>

// Where a day's record count goes in its cell, given the sizes of the centred day number, of
// the count with its word ("3 项") and of its digits alone: the word form in a band along the
// cell's foot when the cell is tall enough, else the digits in the top right corner beside the
// number; an empty rectangle when neither leaves room. The count never covers the number.
struct DayCountPlace {
    QRect rect;
    bool digitsOnly = false;
};

inline DayCountPlace dayCountPlace(const QRect& cell, const QSize& number, const QSize& worded, const QSize& digits)
{
    const QRect numberRect(QPoint(cell.center().x() + 1 - number.width() / 2, cell.center().y() + 1 - number.height() / 2),
                           number);
    const QRect band(QPoint(cell.left() + 2, cell.bottom() - 1 - worded.height()), QPoint(cell.right() - 2, cell.bottom() - 1));
    if (band.top() > numberRect.bottom() && band.width() >= worded.width())
        return {band, false};
    const QRect corner(QPoint(cell.right() - 2 - digits.width(), cell.top() + 1), digits);
    if (corner.left() > numberRect.right() && corner.bottom() < cell.bottom())
        return {corner, true};
    return {};
}

// The month calendar of the page; each day with records shows how many.
// Shared by the IPO page's own files only.
class MonthGrid : public QCalendarWidget {
public:
    using DayNames = QMap<QDate, QStringList>;

    using QCalendarWidget::QCalendarWidget;

    void setDays(std::shared_ptr<const DayNames> days)
    {
        m_days = std::move(days);
        updateCells();
    }

protected:
    void paintCell(QPainter* painter, const QRect& rect, QDate date) const override
    {
        QCalendarWidget::paintCell(painter, rect, date);
        if (!m_days)
            return;
        const auto it = m_days->constFind(date);
        if (it == m_days->constEnd() || it->isEmpty())
            return;
        const QString digits = QString::number(it->size());
        const QString worded = digits + QStringLiteral(" 项");
        const QSize number = QFontMetrics(painter->font()).size(Qt::TextSingleLine, QString::number(date.day()));
        painter->save();
        painter->setRenderHint(QPainter::Antialiasing);
        QFont font = painter->font();
        font.setPixelSize(10);
        painter->setFont(font);
        const QFontMetrics small(font);
        const DayCountPlace place = dayCountPlace(rect, number, small.size(Qt::TextSingleLine, worded),
                                                  small.size(Qt::TextSingleLine, digits));
        painter->setPen(date == selectedDate() ? palette().brush(QPalette::HighlightedText).color()
                                               : QColor(QStringLiteral("#9e6e2d")));
        if (!place.rect.isEmpty())
            painter->drawText(place.rect, Qt::AlignCenter, place.digitsOnly ? digits : worded);
        painter->restore();
    }

private:
    std::shared_ptr<const DayNames> m_days;
};

