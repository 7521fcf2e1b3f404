#include "support/test_registry.h"

#include "terminal/ipo/ipo_month_grid.h"

#include <QTest>

// The count of a day's records in the month grid: it goes where it fits and never covers the
// day number, whatever size the window leaves the cells.
class IpoMonthGridTest : public QObject {
    Q_OBJECT

private slots:
    void countNeverCoversTheDayNumber_data()
    {
        QTest::addColumn<QSize>("cell");
        QTest::addColumn<int>("form");  // 0 worded band, 1 digits in the corner, 2 none
        QTest::newRow("roomy") << QSize(90, 60) << 0;
        QTest::newRow("tall enough") << QSize(60, 46) << 0;
        QTest::newRow("short") << QSize(60, 28) << 1;
        QTest::newRow("short and narrow") << QSize(36, 26) << 1;
        QTest::newRow("cramped") << QSize(22, 18) << 2;
    }
    void countNeverCoversTheDayNumber()
    {
        QFETCH(QSize, cell);
        QFETCH(int, form);
        const QSize number(16, 17);
        const QSize worded(26, 12);
        const QSize digits(6, 12);
        const QRect at(QPoint(100, 200), cell);
        const DayCountPlace place = dayCountPlace(at, number, worded, digits);
        QCOMPARE(place.rect.isEmpty() ? 2 : int(place.digitsOnly), form);
        if (place.rect.isEmpty())
            return;
        const QRect numberRect(QPoint(at.center().x() + 1 - number.width() / 2, at.center().y() + 1 - number.height() / 2), number);
        QVERIFY(at.contains(place.rect));
        QVERIFY(!place.rect.intersects(numberRect));
        QVERIFY(place.rect.width() >= (place.digitsOnly ? digits : worded).width());
    }
};

TOVRA_TEST(IpoMonthGridTest)
#include "ipo_month_grid_test.moc"
