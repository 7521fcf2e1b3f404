#include "service/json_text.h"
#include "support/test_registry.h"
#include "support/local_zone.h"

#include <QJsonObject>
#include <QJsonValue>
#include <QTest>

// The two ways the client reads a JSON member as text, and its reading of the service's times.
class JsonTextTest : public QObject {
    Q_OBJECT

private slots:
    void instantsAreUtcUnlessTheyNameAnOffset_data()
    {
        QTest::addColumn<QByteArray>("zone");
        QTest::addColumn<QString>("text");
        QTest::addColumn<qint64>("instant");
        const qint64 newYear = 1767225600000;  // 2026-01-01T00:00:00Z
        // Zones far on either side of UTC, so no machine's own zone hides a local reading.
        for (const char* zone : {"<+14>-14", "<-11>11"}) {
            const auto row = [zone](const char* name) -> QTestData& { return QTest::addRow("%s, %s", name, zone); };
            row("UTC") << QByteArray(zone) << "2026-01-01T00:00:00.000Z" << newYear;
            row("no offset, milliseconds") << QByteArray(zone) << "2026-01-01T00:00:00.250" << newYear + 250;
            row("no offset") << QByteArray(zone) << "2026-01-01T00:00:00" << newYear;
            row("date only") << QByteArray(zone) << "2026-01-01" << newYear;
            row("east offset") << QByteArray(zone) << "2026-01-01T08:00:00+08:00" << newYear;
            row("west offset") << QByteArray(zone) << "2025-12-31T19:00:00.000-05:00" << newYear;
            row("not a time") << QByteArray(zone) << "2026-01-01T25:00:00" << qint64(-1);
        }
        // Clocks of this zone go from 02:00 to 03:00 on 2026-03-08: 02:30 is no local time at all.
        QTest::newRow("no offset, in a skipped local hour")
            << QByteArray("<+14>-14<+15>,M3.2.0/2,M11.1.0/2") << "2026-03-08T02:30:00" << qint64(1772937000000);
    }
    void instantsAreUtcUnlessTheyNameAnOffset()
    {
        QFETCH(QByteArray, zone);
        QFETCH(QString, text);
        QFETCH(qint64, instant);
        const LocalZone inZone(zone.constData());
        QCOMPARE(utcInstant(text).value_or(-1), instant);
    }

    void readers_data()
    {
        QTest::addColumn<QJsonValue>("value");
        QTest::addColumn<QString>("stringOnly");
        QTest::addColumn<QString>("stringOrNumber");
        QTest::newRow("string") << QJsonValue(QStringLiteral("acc-1")) << "acc-1" << "acc-1";
        QTest::newRow("whole number") << QJsonValue(600519) << "" << "600519";
        QTest::newRow("negative whole") << QJsonValue(-42) << "" << "-42";
        QTest::newRow("fraction") << QJsonValue(1.5) << "" << "1.5";
        QTest::newRow("2^53 and beyond") << QJsonValue(9007199254740992.0) << "" << "9007199254740992";
        // Past the range of a 64-bit integer: read as a number, never converted to one.
        QTest::newRow("past int64") << QJsonValue(1.23457e19) << "" << "1.23457e+19";
        QTest::newRow("past int64, negative") << QJsonValue(-9.3e18) << "" << "-9.3e+18";
        QTest::newRow("largest double") << QJsonValue(1.7976931348623157e308) << "" << "1.7976931348623157e+308";
        QTest::newRow("boolean") << QJsonValue(true) << "" << "true";
        QTest::newRow("null") << QJsonValue(QJsonValue::Null) << "" << "";
        QTest::newRow("object") << QJsonValue(QJsonObject{{"a", 1}}) << "" << "";
    }

    void readers()
    {
        QFETCH(QJsonValue, value);
        QFETCH(QString, stringOnly);
        QFETCH(QString, stringOrNumber);
        QCOMPARE(jsonStringOnly(value), stringOnly);
        QCOMPARE(jsonStringOrNumber(value), stringOrNumber);
    }
};

TOVRA_TEST(JsonTextTest)

#include "json_text_test.moc"
