#include "support/test_registry.h"

#include "market/record_day.h"

#include <QJsonArray>
#include <QJsonObject>
#include <QTest>

class RecordDayTest : public QObject {
    Q_OBJECT

private slots:
    // The same inputs through both readers, so the difference in strictness stays visible.
    void readersDifferOnlyInStrictness_data()
    {
        QTest::addColumn<QJsonValue>("value");
        QTest::addColumn<QDate>("lenient");
        QTest::addColumn<QDate>("strict");
        const QDate day(2026, 3, 5);
        const QDate none;
        QTest::newRow("iso day") << QJsonValue(QStringLiteral("2026-03-05")) << day << day;
        QTest::newRow("compact day") << QJsonValue(QStringLiteral("20260305")) << day << day;
        QTest::newRow("date-time") << QJsonValue(QStringLiteral("2026-03-05T10:00:00")) << day << none;
        QTest::newRow("slashes") << QJsonValue(QStringLiteral("2026/03/05")) << day << none;
        QTest::newRow("no leading zeros") << QJsonValue(QStringLiteral("2026-3-5")) << none << none;
        QTest::newRow("bad month") << QJsonValue(QStringLiteral("2026-13-05")) << none << none;
        QTest::newRow("bad compact month") << QJsonValue(QStringLiteral("20261305")) << none << none;
        QTest::newRow("impossible day") << QJsonValue(QStringLiteral("2026-02-30")) << none << none;
        QTest::newRow("leading blank") << QJsonValue(QStringLiteral(" 2026-03-05")) << none << none;
        QTest::newRow("empty") << QJsonValue(QString()) << none << none;
        QTest::newRow("compact number") << QJsonValue(20260305) << day << none;
        QTest::newRow("other number") << QJsonValue(2026.5) << none << none;
        QTest::newRow("bool") << QJsonValue(true) << none << none;
        QTest::newRow("null") << QJsonValue(QJsonValue::Null) << none << none;
        QTest::newRow("missing") << QJsonValue(QJsonValue::Undefined) << none << none;
        QTest::newRow("array") << QJsonValue(QJsonArray{QStringLiteral("2026-03-05")}) << none << none;
        QTest::newRow("object") << QJsonValue(QJsonObject{{QStringLiteral("date"), QStringLiteral("2026-03-05")}})
                                << none << none;
    }
    void readersDifferOnlyInStrictness()
    {
        QFETCH(QJsonValue, value);
        QFETCH(QDate, lenient);
        QFETCH(QDate, strict);
        QCOMPARE(lenientDay(value), lenient);
        QCOMPARE(strictDay(value), strict);
    }
};

TOVRA_TEST(RecordDayTest)
#include "record_day_test.moc"
