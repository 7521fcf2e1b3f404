/*
 * Checks the rules that decide whether a chat session's capability is accepted and whether two
 * labels count as the same, along with object digests and the integer, hash and date checks these
 * values go through. The tests call the TovraNative functions directly, with no window involved.
 * The rows for a refused capability mostly start from one accepted object, built from the code's
 * own pin and key list, and spoil one thing in it, so a failure points at that one rule. That base
 * has to stay acceptable, or the refusals would prove nothing.
 */
#include "support/test_registry.h"

#include "native/feature_values.h"
#include "native/label_matching.h"
#include "native/operation_keys.h"
#include "native/receiver_capability.h"
#include "service/service_config.h"

#include <QJsonArray>
#include <QJsonDocument>
#include <QTest>

namespace {

// Text that is not a JSON object gives an empty object and no error, so a slip in a literal shows
// up only as a wrong digest.
QJsonObject parsed(const char* text)
{
    return QJsonDocument::fromJson(text).object();
}

TovraChatSession advertising(const QJsonObject& nativeUi)
{
    return TovraChatSession{"a1", "p1", "c1", QJsonObject{{"nativeUI", nativeUi}}};
}

// Built anew on every call, so a row can edit its own copy without changing the others.
QJsonObject fullCapability()
{
    return QJsonObject{{"available", true},
                       {"wireVersion", "original-v1"},
                       {"desktopReceiver", QJsonObject{{"sourceSha256", TovraNative::sourcePin()},
                                                       {"operationKeys", QJsonArray::fromStringList(TovraNative::keys())}}}};
}

QJsonObject withKeys(const QStringList& list)
{
    QJsonObject capability = fullCapability();
    // toObject() returns a copy, so the edited receiver has to be put back into the capability;
    // without the last insert the full key list would stay in place.
    QJsonObject receiver = capability.value("desktopReceiver").toObject();
    receiver.insert("operationKeys", QJsonArray::fromStringList(list));
    capability.insert("desktopReceiver", receiver);
    return capability;
}

}  // namespace

// Qt Test pairs a slot with the one of the same name ending in _data: that one adds the rows, and
// the test then runs once per row and fetches the columns by name. Rename a column or a slot in
// both places.
class ReceiverValuesTest : public QObject {
    Q_OBJECT

private slots:
    // Expected hashes computed outside the code: printf '%s' '<compact text>' | sha256sum.
    void digestVectors_data()
    {
        QTest::addColumn<QJsonObject>("object");
        QTest::addColumn<QString>("hash");
        QTest::newRow("empty object") << QJsonObject()
                                      << "44136fa355b3678a1146ad16f7e8649e94fb4fc21fe77e8310c060f61caaff8a";
        // {"n":3,"name":"Maße 贵州茅台"}: members sorted, 3.0 written as 3, text as raw UTF-8.
        QTest::newRow("non-ASCII and 3.0") << QJsonObject{{"name", QStringLiteral("Maße 贵州茅台")}, {"n", 3.0}}
                                           << "8e4ac33b20316f9eb046c25698536ae3eef5a9b6849f8896a4184aeec7317147";
        // The spaces and the member order of this text are gone once it is parsed, and 1.50 is
        // just the number 1.5, so the hash can depend only on the values.
        QTest::newRow("nested, parsed") << parsed("{ \"e\": 9007199254740991, \"b\": {\"d\": true, \"c\": null},"
                                                  " \"a\": [1.50, 0.1, 3.0] }")
                                        << "107aad06849ebc52b53276d15e0a247f4656fef8dd487a6a629203fc3c6857f5";
    }
    void digestVectors()
    {
        QFETCH(QJsonObject, object);
        QFETCH(QString, hash);
        QCOMPARE(TovraNative::digest(object), hash);
    }

    void digestIgnoresInsertionOrder()
    {
        // The same two members go in as b, a and then as a, b; the digest may not show which came
        // first.
        QJsonObject first{{"b", 1}};
        first.insert("a", 2);
        QJsonObject second{{"a", 2}};
        second.insert("b", 1);
        QCOMPARE(TovraNative::digest(first), TovraNative::digest(second));
    }

    void pinIsTheClientsPin()
    {
        QCOMPARE(TovraNative::sourcePin(), serviceConfig().receiverPin);
        QVERIFY(TovraNative::featureHex(TovraNative::sourcePin()));
    }

    void advertised_data()
    {
        QTest::addColumn<QJsonObject>("capability");
        QTest::addColumn<bool>("expected");
        QStringList reordered = TovraNative::keys();
        // Needs a list of at least 72 keys. The keys themselves stay the same, so only a
        // comparison that minds their order refuses this row.
        reordered.swapItemsAt(70, 71);
        QStringList oneMore = TovraNative::keys();
        oneMore.append("chart:rotate");
        QStringList oneLess = TovraNative::keys();
        oneLess.removeLast();

        QTest::newRow("exact") << fullCapability() << true;
        QTest::newRow("reordered keys") << withKeys(reordered) << false;
        QTest::newRow("one key more") << withKeys(oneMore) << false;
        QTest::newRow("one key less") << withKeys(oneLess) << false;
        // The lambda is called on the spot, so the row gets an edited capability. The text "true"
        // is not the boolean true and must not be read as one.
        QTest::newRow("available as text") << [] { auto c = fullCapability(); c.insert("available", "true"); return c; }()
                                           << false;
        QTest::newRow("available absent") << [] { auto c = fullCapability(); c.remove("available"); return c; }() << false;
        QTest::newRow("other wire version") << [] { auto c = fullCapability(); c.insert("wireVersion", "original-v2"); return c; }()
                                            << false;
        QTest::newRow("other pin") << [] {
            auto c = fullCapability();
            auto r = c.value("desktopReceiver").toObject();
            r.insert("sourceSha256", QString(64, QLatin1Char('0')));
            c.insert("desktopReceiver", r);
            return c;
        }() << false;
        QTest::newRow("no capability") << QJsonObject() << false;
    }
    void advertised()
    {
        QFETCH(QJsonObject, capability);
        QFETCH(bool, expected);
        QCOMPARE(TovraNative::advertised(advertising(capability)), expected);
        // A session built with no capability at all is refused too, whatever the row holds.
        QVERIFY(!TovraNative::advertised(TovraChatSession{}));
    }

    void cleanedMatches_data()
    {
        QTest::addColumn<QString>("left");
        QTest::addColumn<QString>("right");
        QTest::addColumn<bool>("same");
        // One letter becomes two here (ß to ss), so lowering the text character by character would
        // not make these equal.
        QTest::newRow("sharp s folds fully") << "Maße" << "MASSE" << true;
        // Both the plain spaces in front and the ideographic space at the end have to go, and the
        // full-width letters have to become plain ones.
        QTest::newRow("full-width capitals and spaces") << QStringLiteral("  ＡＳＨＡＲＥ　") << "ashare" << true;
        QTest::newRow("full-width digits") << QStringLiteral("２０２４") << "2024" << true;
        QTest::newRow("ligature") << QStringLiteral("ﬁnance") << "FINANCE" << true;
        // Capital sigma folds to σ, while the right side ends in ς, so the final form has to fold
        // to σ as well.
        QTest::newRow("Greek final sigma") << QStringLiteral("ΣΟΦΟΣ") << QStringLiteral("σοφος") << true;
        QTest::newRow("Chinese title unchanged") << QStringLiteral("A股申购日历") << QStringLiteral("a股申购日历") << true;
        // Only spaces at the ends are dropped.
        QTest::newRow("inner space kept") << "a share" << "ashare" << false;
        QTest::newRow("simplified and traditional differ") << QStringLiteral("申购") << QStringLiteral("申購") << false;
    }
    void cleanedMatches()
    {
        QFETCH(QString, left);
        QFETCH(QString, right);
        QFETCH(bool, same);
        // Compares the two results with each other, so a row does not say what the folded text
        // looks like; the next test fixes exact results.
        QCOMPARE(TovraNative::cleaned(left) == TovraNative::cleaned(right), same);
    }

    void cleanedKeepsCharactersOutsideTheBasicPlane()
    {
        // A capital of the Deseret alphabet folds to its small letter, both written as surrogate pairs.
        QCOMPARE(TovraNative::cleaned(QString::fromUcs4(U"\U00010400")), QString::fromUcs4(U"\U00010428"));
        // Full folding turns this single capital into two code points, i and a combining dot
        // above.
        QCOMPARE(TovraNative::cleaned(QStringLiteral("İ")), QString::fromUcs4(U"i\u0307"));
    }

    void featureInteger_data()
    {
        QTest::addColumn<QJsonValue>("value");
        QTest::addColumn<int>("minimum");
        QTest::addColumn<bool>("expected");
        // Parsed from text, so the numbers are held the way the JSON parser holds them.
        const QJsonArray parsedNumbers =
            QJsonDocument::fromJson("[9007199254740991, 9007199254740992, -9223372036854775808, 3.0, 1e300]").array();
        QTest::newRow("largest exact") << parsedNumbers.at(0) << 0 << true;
        // 2^53 is itself exact as a double, but 2^53 + 1 rounds to it, so the two could not be
        // told apart; the limit is therefore 2^53 - 1.
        QTest::newRow("one above") << parsedNumbers.at(1) << 0 << false;
        // The minimum is the smallest int, written as a subtraction because 2147483648 does not
        // fit in an int before the minus sign applies.
        QTest::newRow("smallest 64-bit") << parsedNumbers.at(2) << -2147483647 - 1 << false;
        QTest::newRow("3.0") << parsedNumbers.at(3) << 0 << true;
        QTest::newRow("huge") << parsedNumbers.at(4) << 0 << false;
        QTest::newRow("fraction") << QJsonValue(2.5) << 0 << false;
        QTest::newRow("digit as text") << QJsonValue("3") << 0 << false;
        QTest::newRow("below minimum") << QJsonValue(0) << 1 << false;
        QTest::newRow("at minimum") << QJsonValue(1) << 1 << true;
        QTest::newRow("negative allowed") << QJsonValue(-5) << -10 << true;
        // QJsonValue reads null and false as 0 when asked for a number, which would meet the
        // minimum of 0, so the type has to be checked first.
        QTest::newRow("null") << QJsonValue(QJsonValue::Null) << 0 << false;
        QTest::newRow("false") << QJsonValue(false) << 0 << false;
    }
    void featureInteger()
    {
        QFETCH(QJsonValue, value);
        QFETCH(int, minimum);
        QFETCH(bool, expected);
        QCOMPARE(TovraNative::featureInteger(value, minimum), expected);
    }

    void featureHexAndDate()
    {
        const QString hex = QStringLiteral("0123456789abcdef").repeated(4);
        QVERIFY(TovraNative::featureHex(hex));
        QVERIFY(!TovraNative::featureHex(hex.left(63)));
        QVERIFY(!TovraNative::featureHex(hex.toUpper()));
        // In many pattern dialects $ also matches before a last newline, so this row needs a match
        // of the whole text.
        QVERIFY(!TovraNative::featureHex(hex + QLatin1Char('\n')));
        QVERIFY(!TovraNative::featureHex(1234));

        QVERIFY(TovraNative::featureDate("2024-02-29"));
        // 2023 is not a leap year, so the shape alone does not make a date valid.
        QVERIFY(!TovraNative::featureDate("2023-02-29"));
        QVERIFY(!TovraNative::featureDate("2024-02-30"));
        QVERIFY(!TovraNative::featureDate("2024-02-29T10:00:00"));
        QVERIFY(!TovraNative::featureDate("2024-2-9"));
        QVERIFY(!TovraNative::featureDate(""));
    }
};

TOVRA_TEST(ReceiverValuesTest)
#include "receiver_values_test.moc"
