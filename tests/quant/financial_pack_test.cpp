/*
 * Checks how FinancialPack turns loosely typed JSON and typed-in text into a package size limit,
 * proof references, a file label and unit declarations. The size cases are table rows that
 * limits_data() builds and limits() replays by column name; the other slots build their input in
 * place.
 */
#include "quant/financial_pack.h"
#include "support/test_registry.h"

#include <QJsonDocument>
#include <QTest>

class FinancialPackTest : public QObject {
    Q_OBJECT

private slots:
    void limits_data()
    {
        QTest::addColumn<QByteArray>("capabilities");
        QTest::addColumn<qint64>("limit");
        QTest::newRow("none") << QByteArray("{}") << qint64(25165824);
        QTest::newRow("1000") << QByteArray(R"({"limits":{"packageBytes":1000}})") << qint64(1000);
        // An explicit zero counts as a limit and must not fall back to the default of 25165824
        // bytes (24 × 1024 × 1024).
        QTest::newRow("0") << QByteArray(R"({"limits":{"packageBytes":0}})") << qint64(0);
        QTest::newRow("above 24 MiB") << QByteArray(R"({"limits":{"packageBytes":1e30}})") << qint64(25165824);
        // 10.5 is not cut down to 10, nor is the string 9 below parsed; both give the default.
        QTest::newRow("fraction") << QByteArray(R"({"limits":{"packageBytes":10.5}})") << qint64(25165824);
        QTest::newRow("text") << QByteArray(R"({"limits":{"packageBytes":"9"}})") << qint64(25165824);
    }

    void limits()
    {
        QFETCH(QByteArray, capabilities);
        QFETCH(qint64, limit);
        QCOMPARE(FinancialPack::limit(QJsonDocument::fromJson(capabilities).object()), limit);
    }

    void proofsAndSummary()
    {
        // ASCII commas, full-width commas and spaces separate alike; the repeated a is dropped and
        // first-seen order kept.
        QCOMPARE(FinancialPack::proofRefs(QStringLiteral(" a, b，a  c")), (QStringList{"a", "b", "c"}));
        QVERIFY(FinancialPack::proofRefs(QStringLiteral(" ,， ")).isEmpty());
        const QString label = FinancialPack::summary(QStringLiteral("p.json"), QByteArray(1536, 'x'));
        QVERIFY(label.startsWith(QStringLiteral("p.json · 1.5 KiB · SHA256 ")));
        QCOMPARE(label.size(), QStringLiteral("p.json · 1.5 KiB · SHA256 ").size() + 16);
    }

    void declarations()
    {
        const QJsonObject definitions = QJsonDocument::fromJson(R"({
            "items":[{"id":"s1","requiredFields":["revenue","cash"]},{"id":"s2","requiredFields":["cash","capex"]}],
            "unitOptions":[{"nativeUnit":"CNY_10k","currency":"CNY"}],
            "fields":[{"id":"capex","positive_outflow":true},{"id":"cash","positive_outflow":true},{"id":"cash","positive_outflow":false}]})").object();
        const QJsonArray items = definitions.value(QLatin1String("items")).toArray();
        // Order follows the requested ids, not the items array: s2 gives cash and capex, then s1
        // adds only revenue.
        QCOMPARE(FinancialPack::requiredFields({"s2", "s1"}, items), (QStringList{"cash", "capex", "revenue"}));
        QVERIFY(!FinancialPack::offersPositiveOutflow(definitions.value(QLatin1String("fields")).toArray(), "cash"));

        const QJsonObject input{{QStringLiteral("inputRoot"), QJsonObject{{QStringLiteral("r"), 1}}}};
        QString error;
        // Trimming comes before counting, so this statement has 9 characters and fails, while the
        // next has exactly 10 and passes.
        QVERIFY(FinancialPack::declaration({"capex", "CNY_10k", true, QStringLiteral("  123456789 ")}, input, definitions, &error).isEmpty());
        QCOMPARE(error, QStringLiteral("每项单位声明需至少10字的明确依据。"));
        QJsonObject made = FinancialPack::declaration({"capex", "CNY_10k", true, QStringLiteral(" 1234567890 ")}, input, definitions, &error);
        QCOMPARE(made.value(QLatin1String("positiveOutflow")), QJsonValue(true));
        QCOMPARE(made.value(QLatin1String("currency")).toString(), QStringLiteral("CNY"));
        QCOMPARE(made.value(QLatin1String("statement")).toString(), QStringLiteral("1234567890"));
        QCOMPARE(made.value(QLatin1String("inputRoot")), input.value(QLatin1String("inputRoot")));
        made = FinancialPack::declaration({"revenue", "CNY_10k", true, QStringLiteral("1234567890")}, input, definitions, &error);
        // revenue has no fields entry, so the true passed in is discarded. isNull() is false for a
        // missing key, so the key must be present and hold null.
        QVERIFY(made.value(QLatin1String("positiveOutflow")).isNull());
    }
};

TOVRA_TEST(FinancialPackTest)

#include "financial_pack_test.moc"
