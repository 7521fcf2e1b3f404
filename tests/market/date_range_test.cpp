/*
 * Checks the two functions that spot a start date later than its end. reversedDateRange compares
 * two QDate values; reversedParameterRange looks through a list of parameter objects, pairs them
 * by name and returns the name of the start parameter of a reversed pair, or empty text when there
 * is none.
 */
#include "support/test_registry.h"

#include "market/date_range.h"

#include <QJsonObject>
#include <QTest>

namespace {

// Builds one parameter as the list carries it, with the date as text. "required" and "options" are
// the same in every row, so an outcome can depend only on name, type, value and order.
QJsonObject dateEntry(const QString& name, const QString& value, const QString& type = QStringLiteral("date"))
{
    return {{"name", name}, {"type", type}, {"required", false}, {"value", value}, {"options", QJsonArray{}}};
}

}  // namespace

// A start and an end date are in order before anything goes out.
class DateRangeTest : public QObject {
    Q_OBJECT

private slots:
    void days_data()
    {
        QTest::addColumn<QDate>("start");
        QTest::addColumn<QDate>("end");
        QTest::addColumn<bool>("reversed");
        QTest::newRow("start after end") << QDate(2024, 6, 30) << QDate(2024, 6, 1) << true;
        QTest::newRow("a day after") << QDate(2024, 1, 2) << QDate(2024, 1, 1) << true;
        // Both ends belong to the range, so equal dates make a valid range of one day.
        QTest::newRow("same day") << QDate(2024, 6, 1) << QDate(2024, 6, 1) << false;
        QTest::newRow("in order") << QDate(2023, 12, 31) << QDate(2024, 1, 1) << false;
        QTest::newRow("no start") << QDate() << QDate(2024, 1, 1) << false;
        // A null QDate sorts before every valid date, so a bare start > end would call this row
        // reversed. Both sides have to be valid before they are compared.
        QTest::newRow("no end") << QDate(2024, 1, 1) << QDate() << false;
    }
    void days()
    {
        QFETCH(QDate, start);
        QFETCH(QDate, end);
        QFETCH(bool, reversed);
        QCOMPARE(reversedDateRange(start, end), reversed);
    }

    void parameters_data()
    {
        QTest::addColumn<QJsonArray>("parameters");
        QTest::addColumn<QString>("reversed");
        QTest::newRow("reversed pair") << QJsonArray{dateEntry("start_date", "2024-06-30"), dateEntry("end_date", "2024-06-01")}
                                       << "start_date";
        // Pairs are found by name, not by position, and the answer is still the start parameter.
        QTest::newRow("end listed first") << QJsonArray{dateEntry("end_date", "2024-06-01"), dateEntry("start_date", "2024-06-30")}
                                          << "start_date";
        // The date in between is earlier than the start as well, but its name makes it no partner
        // of start_date.
        QTest::newRow("other dates between")
            << QJsonArray{dateEntry("start_date", "2024-06-30"), dateEntry("trade_date", "2024-01-01"),
                          dateEntry("end_date", "2024-06-01")}
            << "start_date";
        // Names without a suffix pair up too; 1 February against 31 January is reversed by one
        // day.
        QTest::newRow("bare names") << QJsonArray{dateEntry("start", "2024-02-01"), dateEntry("end", "2024-01-31")} << "start";
        // A first pair in order does not end the search. The part after "start" and "end" has to
        // match, and the returned name tells which pair is wrong.
        QTest::newRow("second pair reversed")
            << QJsonArray{dateEntry("start_date", "2024-01-01"), dateEntry("end_date", "2024-02-01"),
                          dateEntry("start_list", "2024-03-02"), dateEntry("end_list", "2024-03-01")}
            << "start_list";
        QTest::newRow("in order") << QJsonArray{dateEntry("start_date", "2024-06-01"), dateEntry("end_date", "2024-06-30")} << "";
        QTest::newRow("one day") << QJsonArray{dateEntry("start_date", "2024-06-01"), dateEntry("end_date", "2024-06-01")} << "";
        // An end that is empty or does not parse as a date leaves nothing to compare, so the pair
        // is not reported.
        QTest::newRow("end left empty") << QJsonArray{dateEntry("start_date", "2024-06-30"), dateEntry("end_date", "")} << "";
        QTest::newRow("end not a date") << QJsonArray{dateEntry("start_date", "2024-06-30"), dateEntry("end_date", "soon")} << "";
        QTest::newRow("no partner") << QJsonArray{dateEntry("start_date", "2024-06-30"), dateEntry("trade_date", "2024-06-01")}
                                    << "";
        // The names and dates of the first row again, but typed as text: the declared type
        // decides, not what the value looks like.
        QTest::newRow("partners that are not dates")
            << QJsonArray{dateEntry("start_date", "2024-06-30", "text"), dateEntry("end_date", "2024-06-01", "text")} << "";
        QTest::newRow("none") << QJsonArray{} << "";
    }
    void parameters()
    {
        QFETCH(QJsonArray, parameters);
        QFETCH(QString, reversed);
        QCOMPARE(reversedParameterRange(parameters), reversed);
    }
};

TOVRA_TEST(DateRangeTest)
#include "date_range_test.moc"
