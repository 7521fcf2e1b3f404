/*
 * Runs lenientDay over a table of JSON values, pairing each with the day it must give or with a
 * null date when the value cannot be read as a day.
 */
#include "support/test_registry.h"

#include "market/record_day.h"

#include <QJsonArray>
#include <QJsonObject>
#include <QTest>

class RecordDayTest : public QObject {
    Q_OBJECT

private slots:
    void recordDays_data()
    {
        QTest::addColumn<QJsonValue>("value");
        QTest::addColumn<QDate>("lenient");
        const QDate day(2026, 3, 5);
        // A default QDate is null and equals the result expected for unreadable input, so failure
        // is reported by value and not by an error.
        const QDate none;
        QTest::newRow("iso day") << QJsonValue(QStringLiteral("2026-03-05")) << day;
        QTest::newRow("compact day") << QJsonValue(QStringLiteral("20260305")) << day;
        // The clock part after the day is ignored, and no zone shift is applied.
        QTest::newRow("date-time") << QJsonValue(QStringLiteral("2026-03-05T10:00:00")) << day;
        QTest::newRow("slashes") << QJsonValue(QStringLiteral("2026/03/05")) << day;
        // Month and day need two digits each; the short form is refused rather than guessed.
        QTest::newRow("no leading zeros") << QJsonValue(QStringLiteral("2026-3-5")) << none;
        QTest::newRow("bad month") << QJsonValue(QStringLiteral("2026-13-05")) << none;
        QTest::newRow("bad compact month") << QJsonValue(QStringLiteral("20261305")) << none;
        QTest::newRow("impossible day") << QJsonValue(QStringLiteral("2026-02-30")) << none;
        // Blanks are not trimmed, so the day has to start at the first character.
        QTest::newRow("leading blank") << QJsonValue(QStringLiteral(" 2026-03-05")) << none;
        QTest::newRow("empty") << QJsonValue(QString()) << none;
        // A number is read as year, month and day digits: 20260305 gives 5 March 2026, while
        // 2026.5 below gives none.
        QTest::newRow("compact number") << QJsonValue(20260305) << day;
        QTest::newRow("other number") << QJsonValue(2026.5) << none;
        QTest::newRow("bool") << QJsonValue(true) << none;
        QTest::newRow("null") << QJsonValue(QJsonValue::Null) << none;
        QTest::newRow("missing") << QJsonValue(QJsonValue::Undefined) << none;
        QTest::newRow("array") << QJsonValue(QJsonArray{QStringLiteral("2026-03-05")}) << none;
        QTest::newRow("object") << QJsonValue(QJsonObject{{QStringLiteral("date"), QStringLiteral("2026-03-05")}})
                                << none;
    }
    void recordDays()
    {
        QFETCH(QJsonValue, value);
        QFETCH(QDate, lenient);
        QCOMPARE(lenientDay(value), lenient);
    }
};

TOVRA_TEST(RecordDayTest)
#include "record_day_test.moc"
