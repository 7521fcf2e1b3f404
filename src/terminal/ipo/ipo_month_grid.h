#pragma once

#include <QCalendarWidget>
#include <QMap>
#include <QPainter>
#include <QStringList>

#include <memory>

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
        painter->save();
        painter->setRenderHint(QPainter::Antialiasing);
        const QRect band(QPoint(rect.left() + 2, rect.bottom() - 12), QPoint(rect.right() - 2, rect.bottom() - 2));
        painter->setPen(date == selectedDate() ? palette().brush(QPalette::HighlightedText).color()
                                               : QColor(QStringLiteral("#9e6e2d")));
        QFont font = painter->font();
        font.setPixelSize(10);
        painter->setFont(font);
        painter->drawText(band, Qt::AlignCenter, QString::number(it->size()) + QStringLiteral(" 项"));
        painter->restore();
    }

private:
    std::shared_ptr<const DayNames> m_days;
};

