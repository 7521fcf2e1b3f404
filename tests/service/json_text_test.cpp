#include "service/json_text.h"
#include "support/test_registry.h"

#include <QJsonObject>
#include <QJsonValue>
#include <QTest>

// The two ways the client reads a JSON member as text.
class JsonTextTest : public QObject {
    Q_OBJECT

private slots:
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
