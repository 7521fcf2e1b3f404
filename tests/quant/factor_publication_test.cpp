/*
 * Checks the rules behind publishing a factor: validate refuses a faulty form, newJournal and
 * acceptable write and recognise the stored record of an attempt, outcome sorts the service's
 * answer, matches recognises a published item, and verifiedWorkspace ties a session to an account.
 * The functions are called with plain values, so no network or storage is involved. The recurring
 * theme is telling a definite result from an unknown one.
 */
#include "quant/factor_publication.h"
#include "support/json_fixtures.h"
#include "support/test_registry.h"

#include <QCryptographicHash>
#include <QJsonArray>
#include <QJsonDocument>
#include <QTest>

namespace {

// Passes validation as it stands, with an empty sourceUrl showing that the source is optional. The
// raw string needs the delimiter j because the expression ends in a parenthesis followed by a
// quote, which would otherwise close the literal.
QJsonObject validBody()
{
    return jsonObject(R"j({"name":"Alpha","expression":"returns(close,20)","description":"idea","category":"动量",
                      "direction":1,"license":"MIT","author":"me","sourceUrl":""})j");
}

}  // namespace

class FactorPublicationTest : public QObject {
    Q_OBJECT

private slots:
    void validation_data()
    {
        QTest::addColumn<QString>("key");
        QTest::addColumn<QJsonValue>("value");
        QTest::addColumn<QString>("refusal");
        const QString lengths = QStringLiteral("请完整填写名称、公式、说明和署名，并遵守字段长度限制。");
        const QString characters = QStringLiteral("公式包含不支持的字符，请使用 Factor DSL。");
        const QString source = QStringLiteral("参考来源需要有效的 HTTPS 链接。");
        const QString choice = QStringLiteral("请选择有效类别和许可证。");
        QTest::newRow("valid") << "name" << QJsonValue("Alpha") << QString();
        // Each length limit is tested on both sides: 80 and 81 characters for the name, 500 and
        // 501 for the expression.
        QTest::newRow("name of 80") << "name" << QJsonValue(QString(80, QLatin1Char('n'))) << QString();
        QTest::newRow("name of 81") << "name" << QJsonValue(QString(81, QLatin1Char('n'))) << lengths;
        QTest::newRow("empty author") << "author" << QJsonValue("") << lengths;
        // A value of the wrong JSON type gets the same message as a missing or overlong text.
        QTest::newRow("author as number") << "author" << QJsonValue(3) << lengths;
        QTest::newRow("expression of 500") << "expression" << QJsonValue(QString(500, QLatin1Char('a'))) << QString();
        QTest::newRow("expression of 501") << "expression" << QJsonValue(QString(501, QLatin1Char('a'))) << lengths;
        QTest::newRow("caret") << "expression" << QJsonValue("close^2") << characters;
        QTest::newRow("dollar") << "expression" << QJsonValue("$close") << characters;
        QTest::newRow("bracket") << "expression" << QJsonValue("close[1]") << characters;
        QTest::newRow("http source") << "sourceUrl" << QJsonValue("http://example.com") << source;
        // HTTPS alone does not suffice: a link with a user name and password is refused, and so is
        // one without a host in the next row.
        QTest::newRow("user info") << "sourceUrl" << QJsonValue("https://u:p@example.com/x") << source;
        QTest::newRow("no host") << "sourceUrl" << QJsonValue("https:///path") << source;
        // The scheme is accepted in capitals, whereas category and licence below must match
        // exactly, including case.
        QTest::newRow("upper-case scheme") << "sourceUrl" << QJsonValue("HTTPS://example.com") << QString();
        QTest::newRow("https source") << "sourceUrl" << QJsonValue("https://example.com/paper") << QString();
        QTest::newRow("unknown category") << "category" << QJsonValue("Momentum") << choice;
        QTest::newRow("licence in lower case") << "license" << QJsonValue("mit") << choice;
    }

    void validation()
    {
        // A row replaces a single field of a valid body, so the refusal can only be due to that
        // field.
        QFETCH(QString, key);
        QFETCH(QJsonValue, value);
        QFETCH(QString, refusal);
        QJsonObject body = validBody();
        body.insert(key, value);
        QCOMPARE(FactorPublication::validate(body), refusal);
    }

    void matchesComparesTheDefinition()
    {
        const QJsonObject body = validBody();
        QJsonObject item = body;
        // Blanks and a line break around the name do not count as a difference, and neither does
        // the id, which the submitted body does not have.
        item.insert(QStringLiteral("name"), QStringLiteral("  Alpha \n"));
        item.insert(QStringLiteral("id"), QStringLiteral("f9"));
        QVERIFY(FactorPublication::matches(item, body, false));
        // The third argument demands ownership as well. The item has no isOwner yet, so it matches
        // without that demand and fails with it.
        QVERIFY(!FactorPublication::matches(item, body, true));
        item.insert(QStringLiteral("isOwner"), true);
        QVERIFY(FactorPublication::matches(item, body, true));
        // The text "true" is not the JSON value true and does not prove ownership.
        item.insert(QStringLiteral("isOwner"), QStringLiteral("true"));
        QVERIFY(!FactorPublication::matches(item, body, true));
        // Ownership is put right again so that the direction is the only thing left to cause the
        // mismatch.
        item.insert(QStringLiteral("isOwner"), true);
        item.insert(QStringLiteral("direction"), -1);
        QVERIFY(!FactorPublication::matches(item, body, true));
        // Restored for the same reason: now only forkOf differs. The body names no origin, so an
        // item forked from another factor is not the one submitted.
        item.insert(QStringLiteral("direction"), 1);
        item.insert(QStringLiteral("forkOf"), QStringLiteral("f1"));
        QVERIFY(!FactorPublication::matches(item, body, true));
    }

    void storedJournals_data()
    {
        QTest::addColumn<QByteArray>("stored");
        QTest::addColumn<bool>("adopted");
        // The braces around the UUID are accepted; the rows below write theirs without.
        QTest::newRow("pending") << QByteArray(R"({"schema":"tovra.factor-publish/v1","body":{},"requestId":"{5b1e9a52-93a4-4c1e-8f0e-1c2d3e4f5a6b}"})") << true;
        QTest::newRow("other schema") << QByteArray(R"({"schema":"tovra.factor-publish/v2","body":{},"requestId":"5b1e9a52-93a4-4c1e-8f0e-1c2d3e4f5a6b"})") << false;
        QTest::newRow("body not an object") << QByteArray(R"({"schema":"tovra.factor-publish/v1","body":"x","requestId":"5b1e9a52-93a4-4c1e-8f0e-1c2d3e4f5a6b"})") << false;
        QTest::newRow("request id not a UUID") << QByteArray(R"({"schema":"tovra.factor-publish/v1","body":{},"requestId":"r-1"})") << false;
        // Well formed but nil, so it cannot identify a request and the record is not adopted.
        QTest::newRow("nil request id") << QByteArray(R"({"schema":"tovra.factor-publish/v1","body":{},"requestId":"00000000-0000-0000-0000-000000000000"})") << false;
    }

    void storedJournals()
    {
        QFETCH(QByteArray, stored);
        QFETCH(bool, adopted);
        QCOMPARE(FactorPublication::acceptable(QJsonDocument::fromJson(stored).object()), adopted);
    }

    void journalKeyHashesTheBareId()
    {
        // The expected key is built independently: a fixed prefix and the SHA-256 of the account
        // id in lower-case hex. Nothing may be added to the id before hashing, or records stored
        // under the old key would no longer be found.
        const QByteArray hash = QCryptographicHash::hash("acc-1", QCryptographicHash::Sha256).toHex();
        QCOMPARE(FactorPublication::journalKey(QStringLiteral("acc-1")),
                 QStringLiteral("quant/factor-publish/") + QString::fromLatin1(hash));
        const QJsonObject journal = FactorPublication::newJournal(validBody(), QJsonArray{QStringLiteral("f1")},
                                                                  QStringLiteral("w"));
        // A new record has to pass the check applied to stored ones, otherwise an attempt could
        // not be picked up again after a restart.
        QVERIFY(FactorPublication::acceptable(journal));
        QCOMPARE(journal.value(QLatin1String("state")).toString(), QStringLiteral("pending"));
        // The final Z marks the time as UTC, so it does not depend on the machine's time zone.
        QVERIFY(journal.value(QLatin1String("startedAt")).toString().endsWith(QLatin1Char('Z')));
    }

    void outcomes_data()
    {
        QTest::addColumn<int>("status");
        QTest::addColumn<QString>("message");
        QTest::addColumn<bool>("bodyEmpty");
        QTest::addColumn<QString>("id");
        QTest::addColumn<int>("expected");
        using O = FactorPublication::Outcome;
        // Success takes three things: a 2xx status, no error message and a usable id. The next
        // three rows each break one of the last two, and the result is Unknown, not Refused, since
        // the factor may exist by then.
        QTest::newRow("created") << 201 << QString() << false << "f9" << int(O::Created);
        QTest::newRow("2xx without id") << 200 << QString() << false << "" << int(O::Unknown);
        QTest::newRow("2xx with bad id") << 200 << QString() << false << "f/9" << int(O::Unknown);
        QTest::newRow("2xx with message") << 200 << "bad" << false << "f9" << int(O::Unknown);
        // Status 0 means that no HTTP answer arrived, so it stays open whether the request took
        // effect.
        QTest::newRow("no status") << 0 << "断开" << true << "" << int(O::Unknown);
        for (int refused : {400, 401, 403, 413, 422})
            QTest::addRow("%d", refused) << refused << "no" << false << "" << int(O::Refused);
        // A 409 is ambiguous and the response body decides. With a body it counts as the service's
        // refusal; without one it was raised locally, as in the next row, and says nothing about
        // the factor.
        QTest::newRow("409 of the service") << 409 << "dup" << false << "" << int(O::Refused);
        QTest::newRow("409 of the client") << 409 << "账户会话已变更。" << true << "" << int(O::Unknown);
        // Not every error status is a refusal. Like the 500 below, a 404 leaves the outcome open.
        QTest::newRow("404") << 404 << "x" << false << "" << int(O::Unknown);
        QTest::newRow("500") << 500 << "x" << false << "" << int(O::Unknown);
    }

    void outcomes()
    {
        QFETCH(int, status);
        QFETCH(QString, message);
        QFETCH(bool, bodyEmpty);
        QFETCH(QString, id);
        QFETCH(int, expected);
        // Compared as integers because the table column is an int, which spares the enum a
        // metatype declaration.
        QCOMPARE(int(FactorPublication::outcome(status, message, bodyEmpty, id)), expected);
    }

    void sessionIdentity()
    {
        const QString issuer = QStringLiteral("https://id.test");
        const QString workspace = QStringLiteral("5b1e9a52-93a4-4c1e-8f0e-1c2d3e4f5a6b");
        // The authenticated argument is a QJsonValue so that a case can pass a string in place of
        // a boolean. The account and the shared subject are separate arguments so that they can be
        // made to disagree.
        auto session = [&](const QString& account, const QString& subject, const QJsonValue& authenticated) {
            return QJsonObject{{QStringLiteral("authenticated"), authenticated},
                               {QStringLiteral("accountId"), account},
                               {QStringLiteral("workspaceId"), workspace},
                               {QStringLiteral("workspace"), QJsonObject{{QStringLiteral("id"), workspace}}},
                               {QStringLiteral("sharedIdentity"),
                                QJsonObject{{QStringLiteral("issuer"), issuer}, {QStringLiteral("subject"), subject}}}};
        };
        const QJsonObject good = session(QStringLiteral("a"), QStringLiteral("a"), true);
        // The empty workspace and the empty journal set no further condition, so the session's own
        // workspace is returned. The next call names that workspace explicitly and gets the same
        // answer.
        QCOMPARE(FactorPublication::verifiedWorkspace(good, QStringLiteral("a"), issuer, {}, {}), workspace);
        QCOMPARE(FactorPublication::verifiedWorkspace(good, QStringLiteral("a"), issuer, workspace, {}), workspace);
        QVERIFY(FactorPublication::verifiedWorkspace(good, QStringLiteral("b"), issuer, {}, {}).isEmpty());
        QVERIFY(FactorPublication::verifiedWorkspace(good, QStringLiteral("a"), QStringLiteral("https://x"), {}, {}).isEmpty());
        QVERIFY(FactorPublication::verifiedWorkspace(good, QStringLiteral("a"), issuer, QStringLiteral("other"), {}).isEmpty());
        // The caller's account equals the session's account here, but the shared identity belongs
        // to another subject, and that alone voids the result.
        QVERIFY(FactorPublication::verifiedWorkspace(session(QStringLiteral("a"), QStringLiteral("b"), true),
                                                     QStringLiteral("a"), issuer, {}, {}).isEmpty());
        QVERIFY(FactorPublication::verifiedWorkspace(session(QStringLiteral("a"), QStringLiteral("a"), QStringLiteral("true")),
                                                     QStringLiteral("a"), issuer, {}, {}).isEmpty());
        // A journal started in another workspace blocks the session even though the session itself
        // is valid, so a pending attempt is not continued in the wrong place.
        const QJsonObject otherJournal{{QStringLiteral("workspaceId"), QStringLiteral("7c2f0b63-04b5-4d2f-9a1f-2d3e4f5a6b7c")}};
        QVERIFY(FactorPublication::verifiedWorkspace(good, QStringLiteral("a"), issuer, {}, otherJournal).isEmpty());
    }
};

TOVRA_TEST(FactorPublicationTest)

#include "factor_publication_test.moc"
