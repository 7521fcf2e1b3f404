/*
 * Checks the functions that turn raw JSON values into the texts and colours of the briefing.
 * Number formatting is table driven: a _data slot fills the rows and Qt Test runs the slot of the
 * same name once per row. Time stamps, localized names, section states and colours are compared
 * directly. Values of the wrong type must give a dash, a fallback or an empty text.
 */
#include "research/briefing_text.h"

#include "support/test_registry.h"

#include <QJsonObject>
#include <QTest>

class BriefingTextTest : public QObject {
    Q_OBJECT

private slots:
    // The value column holds a QJsonValue, so one table can cover numbers, text and null.
    void numbers_data()
    {
        QTest::addColumn<QJsonValue>("value");
        QTest::addColumn<int>("decimals");
        QTest::addColumn<bool>("trim");
        QTest::addColumn<QString>("text");
        QTest::newRow("grouped") << QJsonValue(1234.5) << 2 << false << QStringLiteral("1,234.50");
        QTest::newRow("trimmed") << QJsonValue(1234.5) << 2 << true << QStringLiteral("1,234.5");
        QTest::newRow("whole trimmed") << QJsonValue(12.0) << 2 << true << QStringLiteral("12");
        // Trimming applies to zeros after a decimal point. With no decimals the zeros of 1,200 are
        // digits of the number and must stay.
        QTest::newRow("no point, no trim") << QJsonValue(1200) << 0 << true << QStringLiteral("1,200");
        QTest::newRow("negative") << QJsonValue(-3245.678) << 2 << true << QStringLiteral("-3,245.68");
        // Text is not parsed, even when it looks like a number.
        QTest::newRow("string") << QJsonValue(QStringLiteral("12")) << 2 << true << QStringLiteral("—");
        QTest::newRow("null") << QJsonValue() << 2 << true << QStringLiteral("—");
    }
    void numbers()
    {
        QFETCH(QJsonValue, value);
        QFETCH(int, decimals);
        QFETCH(bool, trim);
        QFETCH(QString, text);
        QCOMPARE(briefing::number(value, decimals, trim), text);
    }

    // Both formatters share the rows, so each value is checked as a signed percentage and as a
    // shortened count.
    void percentagesAndCompactCounts_data()
    {
        QTest::addColumn<QJsonValue>("value");
        QTest::addColumn<QString>("percent");
        QTest::addColumn<QString>("counted");
        QTest::newRow("rise") << QJsonValue(1.5) << QStringLiteral("+1.50%") << QStringLiteral("1.5");
        QTest::newRow("fall") << QJsonValue(-0.25) << QStringLiteral("-0.25%") << QStringLiteral("-0.25");
        // Zero takes no plus sign.
        QTest::newRow("zero") << QJsonValue(0) << QStringLiteral("0.00%") << QStringLiteral("0");
        // The unit is chosen before rounding. 99999999 is below 1e8, so it is divided by 1e4, and
        // 9999.9999 then rounds to 10,000.
        QTest::newRow("just under 1e8") << QJsonValue(99999999) << QStringLiteral("+99,999,999.00%") << QStringLiteral("10,000 万");
        QTest::newRow("1e8") << QJsonValue(1e8) << QStringLiteral("+100,000,000.00%") << QStringLiteral("1 亿");
        QTest::newRow("negative yi") << QJsonValue(-2.5e8) << QStringLiteral("-250,000,000.00%") << QStringLiteral("-2.5 亿");
        QTest::newRow("wan") << QJsonValue(123456) << QStringLiteral("+123,456.00%") << QStringLiteral("12.35 万");
        // The thresholds look at the magnitude, so a negative value is shortened too: -1.2345
        // becomes -1.23.
        QTest::newRow("negative wan") << QJsonValue(-12345) << QStringLiteral("-12,345.00%") << QStringLiteral("-1.23 万");
        QTest::newRow("under 1e4") << QJsonValue(9999.5) << QStringLiteral("+9,999.50%") << QStringLiteral("9,999.5");
        QTest::newRow("string") << QJsonValue(QStringLiteral("1")) << QStringLiteral("—") << QStringLiteral("—");
    }
    void percentagesAndCompactCounts()
    {
        QFETCH(QJsonValue, value);
        QFETCH(QString, percent);
        QFETCH(QString, counted);
        QCOMPARE(briefing::pct(value), percent);
        QCOMPARE(briefing::compact(value), counted);
    }

    void stampsAndLocalizedTexts()
    {
        // UTC is moved eight hours ahead to Hong Kong time. Text that is no full time stamp, even
        // a plain date, comes back unchanged.
        QCOMPARE(briefing::stamp(QStringLiteral("2024-05-06T07:30:00Z")), QStringLiteral("05月06日 15:30 HKT"));
        QCOMPARE(briefing::stamp(QStringLiteral("2024-05-06")), QStringLiteral("2024-05-06"));
        QCOMPARE(briefing::stamp(QStringLiteral("not a date at all")), QStringLiteral("not a date at all"));
        QCOMPARE(briefing::stamp(QString()), QString());

        QCOMPARE(briefing::localized(QStringLiteral("沪深")), QStringLiteral("沪深"));
        // With no cn entry, tw is taken ahead of en.
        QCOMPARE(briefing::localized(QJsonObject{{"tw", "滬深"}, {"en", "CSI"}}), QStringLiteral("滬深"));
        QCOMPARE(briefing::localized(QJsonObject{{"cn", ""}, {"en", "CSI"}}), QString());
        // An entry that is not text is passed over, so the number under cn leads to the en name.
        QCOMPARE(briefing::localized(QJsonObject{{"cn", 3}, {"en", "CSI"}}), QStringLiteral("CSI"));
        QCOMPARE(briefing::localized(42), QString());
    }

    void sectionsAndColours()
    {
        QVERIFY(briefing::published({{"status", "available"}}));
        QVERIFY(briefing::published({{"status", "partial"}}));
        // The status is matched exactly, including case, and a section with no status does not
        // count as published.
        QVERIFY(!briefing::published({{"status", "Available"}}));
        QVERIFY(!briefing::published({}));
        QCOMPARE(briefing::missing({{"reason", "EQUITY_POOL_INCOMPLETE"}}), QStringLiteral("股票池数据不完整，暂未发布统计。"));
        // A reason that is not known gives the general note instead of the raw code.
        QCOMPARE(briefing::missing({{"reason", "LATE"}}), QStringLiteral("暂无可用数据"));
        QCOMPARE(briefing::sourceLine({{"source", "Exchange"}, {"asOf", "2024-05-06T07:30:00Z"}}),
                 QStringLiteral("Exchange  ·  05月06日 15:30 HKT"));
        // The separator appears only between two parts, so a lone date stands without it.
        QCOMPARE(briefing::sourceLine({{"asOf", "2024-05-06"}}), QStringLiteral("2024-05-06"));
        QCOMPARE(briefing::sourceLine({}), QString());

        // The second argument selects the colours for a dark background. Green marks a rise and
        // red a fall.
        QCOMPARE(briefing::sign(1, false).name(), QStringLiteral("#17694b"));
        QCOMPARE(briefing::sign(-1, true).name(), QStringLiteral("#ee9985"));
        QCOMPARE(briefing::sign(0, false).name(), QStringLiteral("#6b6d65"));
        // NaN is neither above nor below zero, so it gets the same kind of neutral grey as zero.
        QCOMPARE(briefing::sign(std::nan(""), true).name(), QStringLiteral("#b0b0a9"));
    }
};

TOVRA_TEST(BriefingTextTest)
#include "briefing_text_test.moc"
