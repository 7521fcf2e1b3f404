/*
 * Holds StringMemberIndex to the behaviour of Qt's own JSON parser for flat objects whose values
 * are all strings. The first table builds an index and a QJsonObject from the same bytes and
 * compares their size and values. The second table lists inputs for which build must return no
 * value, among them valid JSON of another shape as well as malformed text.
 */
#include "support/test_registry.h"

#include "market/string_member_index.h"

#include <QJsonDocument>
#include <QJsonObject>
#include <QTest>

class StringMemberIndexTest : public QObject {
    Q_OBJECT

private slots:
    // Every value read through the index is the one a parsed document holds.
    void agreesWithTheParsedDocument_data()
    {
        QTest::addColumn<QByteArray>("json");
        QTest::newRow("empty") << QByteArray("{}");
        QTest::newRow("compact") << QByteArray("{\"a\":\"1\",\"b-c\":\"data:image/svg+xml,%3Csvg%3E\"}");
        QTest::newRow("spaced") << QByteArray(" \n{ \"a\" :\t\"x\" ,\r\n \"b\":\"\" }\n");
        // The last name ends in an escaped backslash, so the quote after it does close the string.
        // Looking only at the one character before a quote would read past the end of the name.
        QTest::newRow("escapes") << QByteArray("{\"q\\\"k\":\"v\\\\\\\"w\",\"u\":\"\\u00e9\\n\\t\",\"s\\\\\":\"\\/\"}");
        QTest::newRow("utf-8") << QByteArray("{\"名\":\"值 ★\"}");
        // The last value wins and the name counts once: the size is 2 and "a" reads "last".
        QTest::newRow("repeated name") << QByteArray("{\"a\":\"first\",\"b\":\"x\",\"a\":\"last\"}");
    }

    void agreesWithTheParsedDocument()
    {
        QFETCH(QByteArray, json);
        const QJsonObject parsed = QJsonDocument::fromJson(json).object();
        const std::optional<StringMemberIndex> index = StringMemberIndex::build(json);
        QVERIFY(index);
        // The loop below walks only the parsed names, so this line is what catches extra names in
        // the index.
        QCOMPARE(index->size(), parsed.size());
        for (auto it = parsed.begin(); it != parsed.end(); ++it)
            QCOMPARE(index->value(it.key()), it.value().toString());
        // A missing name gives a null string, which a caller can tell from a member that is
        // present but empty.
        QVERIFY(index->value(QStringLiteral("absent")).isNull());
    }

    // What the index does not take, the caller parses whole.
    void refusesWhatItCannotTake_data()
    {
        QTest::addColumn<QByteArray>("json");
        QTest::newRow("nothing") << QByteArray();
        QTest::newRow("array") << QByteArray("[\"a\"]");
        // The first member is fine, so build has to look at all members before it can return an
        // index.
        QTest::newRow("number value") << QByteArray("{\"a\":\"x\",\"b\":1}");
        QTest::newRow("object value") << QByteArray("{\"a\":{}}");
        QTest::newRow("open string") << QByteArray("{\"a\":\"x");
        // The backslash makes the final quote part of the value, which leaves the string open.
        QTest::newRow("escaped last quote") << QByteArray("{\"a\":\"x\\\"}");
        QTest::newRow("no colon") << QByteArray("{\"a\" \"x\"}");
        QTest::newRow("trailing comma") << QByteArray("{\"a\":\"x\",}");
        QTest::newRow("unclosed object") << QByteArray("{\"a\":\"x\"");
        // One complete object is not enough: after it only white space may follow, as in the
        // "spaced" row above.
        QTest::newRow("after the object") << QByteArray("{\"a\":\"x\"} {}");
        QTest::newRow("raw line break") << QByteArray("{\"a\":\"x\ny\"}");
        QTest::newRow("bad escape") << QByteArray("{\"a\":\"\\u00\"}");
    }

    void refusesWhatItCannotTake()
    {
        QFETCH(QByteArray, json);
        QVERIFY(!StringMemberIndex::build(json));
    }
};

TOVRA_TEST(StringMemberIndexTest)
#include "string_member_index_test.moc"
