/*
 * Checks the rules that decide which figures of a security may be shown and how they are written,
 * using JSON literals and neither a widget nor a server. A metric first has to pass metricShown()
 * for its key and asset class; the other functions tested here give its value, detail line, source
 * link, caption and place in the order. The last test covers whose record it is and how two
 * profiles are merged.
 */
#include "research/security_facts_rules.h"

#include "support/test_registry.h"

#include <QJsonObject>
#include <QLocale>
#include <QTest>

class SecurityFactsRulesTest : public QObject {
    Q_OBJECT

private slots:
    // The expected texts use comma grouping and a decimal point, so the default locale is fixed
    // before the first test instead of being taken from the machine.
    void initTestCase() { QLocale::setDefault(QLocale(QLocale::English, QLocale::UnitedStates)); }

    void measurementRules_data()
    {
        QTest::addColumn<QString>("key");
        QTest::addColumn<QJsonObject>("metric");
        QTest::addColumn<QString>("asset");
        QTest::addColumn<bool>("shown");
        const QJsonObject ratio{{"value", 12.3}, {"unit", "ratio"}};
        QTest::newRow("plain ratio") << "pe" << ratio << "cn-stock" << true;
        // A number sent as text is refused, not converted. A value without a unit, and money
        // without a currency code, are refused as well.
        QTest::newRow("value as text") << "pe" << QJsonObject{{"value", "12.3"}, {"unit", "ratio"}} << "cn-stock" << false;
        QTest::newRow("no unit") << "pe" << QJsonObject{{"value", 1}} << "cn-stock" << false;
        QTest::newRow("currency without code") << "marketCap" << QJsonObject{{"value", 1}, {"unit", "currency"}} << "cn-stock" << false;
        // The same ratio passes for cn-stock but not for us-stock, where pe also needs a
        // validation mark. The rule is tied to the key: a US marketCap passes without one.
        QTest::newRow("us pe unvalidated") << "pe" << ratio << "us-stock" << false;
        QTest::newRow("us pe validated") << "pe"
            << QJsonObject{{"value", 1}, {"unit", "ratio"}, {"validation", "same-listing-currency-quotient"}} << "us-stock" << true;
        QTest::newRow("us market cap") << "marketCap"
            << QJsonObject{{"value", 1}, {"unit", "currency"}, {"currency", "USD"}} << "us-stock" << true;
        // Hong Kong money needs either an explicit validation mark or an accepted indicator
        // source; the rows that follow are built from this refused base.
        const QJsonObject hkd{{"value", 1}, {"unit", "currency"}, {"currency", "HKD"}};
        QTest::newRow("hk money unvalidated") << "marketCap" << hkd << "hk-stock" << false;
        QJsonObject explicitSource = hkd;
        explicitSource.insert("validation", "explicit-source-currency");
        QTest::newRow("hk money explicit") << "marketCap" << explicitSource << "hk-stock" << true;
        // Source, field and currency together stand in for the validation mark. The next two rows
        // break the field and then the currency, and each is refused.
        QJsonObject dividend = hkd;
        dividend.insert("source", "hk_fina_indicator");
        dividend.insert("field", "dps_hkd");
        QTest::newRow("hk dividend") << "dividendPerShare" << dividend << "hk-stock" << true;
        QJsonObject otherField = dividend;
        otherField.insert("field", "eps");
        QTest::newRow("hk indicator other field") << "epsTtm" << otherField << "hk-stock" << false;
        QJsonObject usd = dividend;
        usd.insert("currency", "USD");
        QTest::newRow("hk indicator in usd") << "dividendPerShare" << usd << "hk-stock" << false;
        // A percentage is not money, so the Hong Kong currency rule leaves it alone.
        QTest::newRow("hk percent untouched") << "grossMargin" << QJsonObject{{"value", 1}, {"unit", "percent"}} << "hk-stock" << true;
    }
    void measurementRules()
    {
        QFETCH(QString, key);
        QFETCH(QJsonObject, metric);
        QFETCH(QString, asset);
        QFETCH(bool, shown);
        QCOMPARE(facts::metricShown(key, metric, asset), shown);
    }

    void textsOfAMeasurement()
    {
        // The currency is ignored for a ratio, and 12.345 is rounded to two decimals, giving
        // 12.35.
        QCOMPARE(facts::metricValue({{"value", 12.345}, {"unit", "ratio"}, {"currency", "USD"}}), QStringLiteral("12.35 ×"));
        QCOMPARE(facts::metricValue({{"value", 4.1}, {"unit", "percent"}}), QStringLiteral("4.10 %"));
        QCOMPARE(facts::metricValue({{"value", 1234567}, {"unit", "currency"}, {"currency", "USD"}}), QStringLiteral("USD 1,234,567.00"));
        QCOMPARE(facts::metricValue({{"value", 1000}, {"unit", "shares"}}), QStringLiteral("1,000.00  shares"));
        // The empty period drops out together with its separator, so no doubled dot is left
        // between the source and the basis.
        QCOMPARE(facts::metricDetail({{"source", "sec"}, {"period", ""}, {"basis", "TTM"}, {"observedAt", "2025-01-02"}}),
                 QStringLiteral("sec · TTM · 2025-01-02"));
        QCOMPARE(facts::metricDetail({}), QString());

        QCOMPARE(facts::sourceLink({{"sourceDocUrl", "https://sec.gov/a?b=c d"}}).host(), QStringLiteral("sec.gov"));
        // A link needs https, a host and no user name or password; anything else gives an empty
        // URL. QVERIFY2 prints the address that failed.
        for (const char* bad : {"http://sec.gov/a", "https://user:pw@sec.gov/a", "https:///a", "javascript:alert(1)", ""})
            QVERIFY2(facts::sourceLink({{"sourceDocUrl", bad}}).isEmpty(), bad);
    }

    void orderAndCaptions()
    {
        // QJsonObject returns its keys sorted, so plain iteration would start with "aaa". Known
        // keys must come first in their fixed order, and unknown ones follow alphabetically.
        const QJsonObject metrics{{"aaa", 1}, {"pb", 1}, {"epsTtm", 1}, {"pe", 1}, {"zzz", 1}};
        QCOMPARE(facts::orderedMetricKeys(metrics), (QStringList{"pe", "pb", "epsTtm", "aaa", "zzz"}));
        QCOMPARE(facts::caption(QStringLiteral("peTtm"), QStringLiteral("cn")), QStringLiteral("市盈率 TTM"));
        QCOMPARE(facts::caption(QStringLiteral("peTtm"), QStringLiteral("tw")), QStringLiteral("市盈率 TTM"));
        // English captions are made from the key by splitting before capitals, so peTtm becomes
        // "Pe Ttm". An underscore does not split, and a key without a Chinese caption takes the
        // same route.
        QCOMPARE(facts::caption(QStringLiteral("peTtm"), QStringLiteral("en")), QStringLiteral("Pe Ttm"));
        QCOMPARE(facts::caption(QStringLiteral("bookValuePerShare"), QStringLiteral("en")), QStringLiteral("Book Value Per Share"));
        QCOMPARE(facts::caption(QStringLiteral("list_date"), QStringLiteral("en")), QStringLiteral("List_date"));
        QCOMPARE(facts::caption(QStringLiteral("unknownKey"), QStringLiteral("cn")), QStringLiteral("Unknown Key"));
    }

    void identityAndProfile()
    {
        QCOMPARE(facts::recordIdentity({{"f10", QJsonObject{{"symbol", "0700.HK"}}}, {"profile", QJsonObject{{"ts_code", "X"}}}}),
                 QStringLiteral("0700.HK"));
        // A symbol that is not a string is skipped, and the search goes on to the profile's
        // ts_code.
        QCOMPARE(facts::recordIdentity({{"f10", QJsonObject{{"symbol", 7}}}, {"profile", QJsonObject{{"ts_code", "600519.SH"}}}}),
                 QStringLiteral("600519.SH"));
        QCOMPARE(facts::recordIdentity({{"profile", QJsonObject{{"symbol", "AAPL"}}}}), QStringLiteral("AAPL"));
        QCOMPARE(facts::recordIdentity({}), QString());

        const QJsonObject base{{"industry", "Tech"}, {"area", "CN"}};
        // The profile inside f10 overrides the outer one member by member, but a null there keeps
        // the outer value: industry stays "Tech" while area becomes "HK".
        const QJsonObject over{{"industry", QJsonValue::Null}, {"area", "HK"}, {"fullName", "X"}};
        const QJsonObject f10{{"profile", over}};
        const QJsonObject merged = facts::mergedProfile(QJsonObject{{"profile", base}, {"f10", f10}});
        QCOMPARE(merged.value("industry").toString(), QStringLiteral("Tech"));
        QCOMPARE(merged.value("area").toString(), QStringLiteral("HK"));
        QCOMPARE(merged.value("fullName").toString(), QStringLiteral("X"));
    }
};

TOVRA_TEST(SecurityFactsRulesTest)
#include "security_facts_rules_test.moc"
