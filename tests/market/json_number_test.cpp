/*
 * Checks two ways of turning a QJsonValue into an integer. wholeNumber refuses what does not fit
 * and gives an empty optional, while clampedInt always gives a number: the nearest bound for a
 * finite value out of range, or the fallback when there is no usable number.
 */
#include "support/test_registry.h"

#include "market/json_number.h"

#include <QJsonValue>
#include <QTest>

#include <cmath>
#include <limits>

// Lets the optional travel through addColumn and QFETCH. The macro specialises a Qt template, so
// it has to stand at global scope and ahead of its first use.
Q_DECLARE_METATYPE(std::optional<qint64>)

class JsonNumberTest : public QObject {
    Q_OBJECT

private slots:
    // Service numbers past the target's range are refused before they are converted.
    void wholeNumbersWithinRange_data()
    {
        QTest::addColumn<QJsonValue>("value");
        QTest::addColumn<std::optional<qint64>>("number");
        const std::optional<qint64> none;
        QTest::newRow("number") << QJsonValue(2025) << std::optional<qint64>(2025);
        QTest::newRow("decimal text") << QJsonValue(QStringLiteral("2022")) << std::optional<qint64>(2022);
        // Both bounds are inclusive, and a double holds either int limit exactly, so no rounding
        // blurs the edge.
        QTest::newRow("highest") << QJsonValue(double(std::numeric_limits<int>::max())) << std::optional<qint64>(std::numeric_limits<int>::max());
        QTest::newRow("lowest") << QJsonValue(double(std::numeric_limits<int>::min())) << std::optional<qint64>(std::numeric_limits<int>::min());
        // 3e9 would fit the qint64 result; it is refused because it lies above the upper bound
        // passed in, 2147483647.
        QTest::newRow("past int") << QJsonValue(3e9) << none;
        QTest::newRow("below int") << QJsonValue(-3e9) << none;
        QTest::newRow("text past int") << QJsonValue(QStringLiteral("3000000000")) << none;
        // Beyond even qint64. Converting such a double to an integer is undefined in C++, so the
        // range check has to come first.
        QTest::newRow("huge") << QJsonValue(1e300) << none;
        QTest::newRow("infinite") << QJsonValue(std::numeric_limits<double>::infinity()) << none;
        // A fraction is refused, not rounded.
        QTest::newRow("fraction") << QJsonValue(2025.5) << none;
        QTest::newRow("word") << QJsonValue(QStringLiteral("20x1")) << none;
        QTest::newRow("bool") << QJsonValue(true) << none;
        QTest::newRow("null") << QJsonValue() << none;
    }
    void wholeNumbersWithinRange()
    {
        QFETCH(QJsonValue, value);
        QFETCH(std::optional<qint64>, number);
        QCOMPARE(wholeNumber(value, std::numeric_limits<int>::min(), std::numeric_limits<int>::max()), number);
    }

    // Sizes from drawing files are brought into range as numbers, before any conversion.
    void sizesAreClampedBeforeConversion_data()
    {
        QTest::addColumn<QJsonValue>("value");
        QTest::addColumn<int>("size");
        // The fraction is dropped, so 14.7 gives 14 and not 15.
        QTest::newRow("inside") << QJsonValue(14.7) << 14;
        QTest::newRow("past int") << QJsonValue(3e9) << 32;
        QTest::newRow("far past") << QJsonValue(1e300) << 32;
        QTest::newRow("below int") << QJsonValue(-3e9) << 10;
        // Infinity is not brought to the upper bound like 1e300; it takes the fallback.
        QTest::newRow("infinite") << QJsonValue(std::numeric_limits<double>::infinity()) << 14;
        // Digits in text are not parsed here, unlike in wholeNumber.
        QTest::newRow("text") << QJsonValue(QStringLiteral("20")) << 14;
        QTest::newRow("missing") << QJsonValue() << 14;
    }
    void sizesAreClampedBeforeConversion()
    {
        QFETCH(QJsonValue, value);
        QFETCH(int, size);
        // The numbers after the value are the fallback 14, the lowest size 10 and the highest size
        // 32.
        QCOMPARE(clampedInt(value, 14, 10, 32), size);
    }
};

TOVRA_TEST(JsonNumberTest)
#include "json_number_test.moc"
