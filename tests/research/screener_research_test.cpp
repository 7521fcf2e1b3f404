/*
 * Checks the screener's helper functions on hand-built JSON, without a server: composing the
 * prompt, storing a receipt and reading it back, accepting a turn reply, and turning a goal or a
 * report snapshot into text. turn() and snapshot() build replies that pass the checks, and the
 * tests then change or remove members to show which rule refuses them. A slot ending in _data
 * supplies rows, and Qt Test runs the slot of the matching name once for each row.
 */
#include "research_fixtures.h"

#include "research/screener_research.h"

#include "support/test_registry.h"

#include <QJsonArray>
#include <QTest>

namespace {

// Has to be a well-formed UUID, because decodeReceipt() refuses other text in this place. It also
// serves as a valid id that differs from goalId where a test needs the wrong goal.
const QString request = QStringLiteral("5b0e3d1c-8a7f-4c2e-9b61-0d4f2a7e9c13");
// Sixty-four lower-case hex digits, the form readSnapshot() accepts; snapshots() shows that upper
// case is refused.
const QString hash = QString(64, u'a');

// The message "ask" has to stay in step with the digest of "ask" that receiptChecks() holds, or
// each row expecting a consistent turn would fail.
QJsonObject turn()
{
    return {{"clientRequestId", request}, {"channel", "main"}, {"mode", "research"}, {"model", "sorvanel"},
            {"status", "RUNNING"}, {"id", "t1"}, {"researchGoalId", goalId}, {"message", "ask"}};
}

// firstCursor repeats reportHash followed by ":0", so a test that changes the hash has to change
// the cursor too if it wants only one rule to fail.
QJsonObject snapshot()
{
    return {{"schemaVersion", "sorvanel.series-report/v33"}, {"reportHash", hash}, {"firstCursor", hash + ":0"},
            {"provenance", QJsonObject{{"goalId", goalId}, {"privateReasoningIncluded", false}, {"contextPackageBodiesIncluded", false}}},
            {"summary", QJsonObject{{"title", "T"}, {"summary", "S"}, {"status", "SUCCEEDED"},
                                    {"delivery", QJsonObject{{"completeDelivery", true}}}}}};
}

}  // namespace

class ScreenerResearchTest : public QObject {
    Q_OBJECT

private slots:
    // The tw row shares its title with cn and differs only in the output language. An unlisted
    // language such as fr falls back to the cn results for both.
    void promptLines_data()
    {
        QTest::addColumn<QString>("language");
        QTest::addColumn<QString>("title");
        QTest::addColumn<QString>("output");
        QTest::newRow("cn") << "cn" << "TOVRA AI 选股研究" << "Simplified Chinese";
        QTest::newRow("tw") << "tw" << "TOVRA AI 选股研究" << "Traditional Chinese";
        QTest::newRow("en") << "en" << "TOVRA AI STOCK RESEARCH" << "English";
        QTest::newRow("other") << "fr" << "TOVRA AI 选股研究" << "Simplified Chinese";
    }
    void promptLines()
    {
        QFETCH(QString, language);
        QFETCH(QString, title);
        QFETCH(QString, output);
        // The padding is deliberate: the universe and criteria must come back trimmed, and symbols
        // made only of spaces must count as none given.
        const QStringList lines = screener::prompt({QStringLiteral("全球"), QStringLiteral("  沪深 300 "), QStringLiteral("  "),
                                          QStringLiteral(" PE < 15 "), 7},
                                         language, QDate(2026, 3, 4))
                                      .split(u'\n');
        // The exact count catches a stray line break, which would shift the fixed positions
        // compared below.
        QCOMPARE(lines.size(), 11);
        QCOMPARE(lines.at(0), title);
        QCOMPARE(lines.at(2), QStringLiteral("Research date: 2026-03-04. Output language: ") + output + u'.');
        QCOMPARE(lines.at(3), QStringLiteral("Market: 全球"));
        QCOMPARE(lines.at(4), QStringLiteral("Universe: 沪深 300"));
        QCOMPARE(lines.at(5), QStringLiteral("User supplied symbols (verify identities): No individual symbols supplied"));
        QCOMPARE(lines.at(6), QStringLiteral("Screening criteria: PE < 15"));
        QCOMPARE(lines.at(7), QStringLiteral("Maximum candidates: 7"));
    }

    void storedReceipts()
    {
        // The goal id is empty here, as for a request whose goal is not known yet, and such a
        // receipt must still survive the round trip.
        const screener::Receipt receipt{request, QString(), screener::digest(QStringLiteral("ask")), QStringLiteral("UNKNOWN")};
        const std::optional<screener::Receipt> back = screener::decodeReceipt(QVariant(screener::encodeReceipt(receipt)));
        QVERIFY(back);
        QCOMPARE(back->clientRequestId, request);
        QCOMPARE(back->messageHash, receipt.messageHash);
        // Three entries lack the status. The next cases are a bad request id, a lone string, which
        // QVariant can convert to a list of one, and an empty variant; each must give no receipt.
        QVERIFY(!screener::decodeReceipt(QVariant(QStringList{request, "", "h"})));
        QVERIFY(!screener::decodeReceipt(QVariant(QStringList{"not-a-uuid", "", "h", "UNKNOWN"})));
        QVERIFY(!screener::decodeReceipt(QVariant(request)));
        QVERIFY(!screener::decodeReceipt(QVariant()));
        // The published SHA-256 example for "abc" pins the algorithm and the lower-case hex form,
        // on which comparisons with stored digests depend.
        QCOMPARE(screener::digest(QStringLiteral("abc")), QStringLiteral("ba7816bf8f01cfea414140de5dae2223b00361a396177a9cb410ff61f20015ad"));
        QVERIFY(screener::finalStatus(QStringLiteral("CANCELED")));
        // Status names are matched by case, so "succeeded" does not count as a final status.
        QVERIFY(!screener::finalStatus(QStringLiteral("succeeded")));
        // A code inside "error" wins over one at the top level, and a numeric code comes back as
        // text.
        QCOMPARE(screener::errorCode({{"error", QJsonObject{{"code", "COMMIT_UNKNOWN_REQUIRES_READBACK"}}}, {"code", "X"}}),
                 QStringLiteral("COMMIT_UNKNOWN_REQUIRES_READBACK"));
        QCOMPARE(screener::errorCode({{"code", 42}}), QStringLiteral("42"));
    }

    // Each row alters one member of turn(): an empty member name leaves it alone and an undefined
    // value removes it. heldGoal is the goal id already stored, and status is the result expected
    // from checkTurn().
    void receiptChecks_data()
    {
        QTest::addColumn<QString>("member");
        QTest::addColumn<QJsonValue>("value");
        QTest::addColumn<QString>("heldGoal");
        QTest::addColumn<QString>("status");  // empty: inconsistent
        QTest::newRow("as asked") << "" << QJsonValue(QJsonValue::Undefined) << "" << "RUNNING";
        // A turn may omit its message, but a message that is present must match the held digest,
        // as the next row shows.
        QTest::newRow("no message") << "message" << QJsonValue(QJsonValue::Undefined) << "" << "RUNNING";
        QTest::newRow("other message") << "message" << QJsonValue("asked otherwise") << "" << "";
        QTest::newRow("status in lower case") << "status" << QJsonValue("running") << "" << "";
        QTest::newRow("status rejected") << "status" << QJsonValue("REJECTED") << "" << "";
        QTest::newRow("other request") << "clientRequestId" << QJsonValue(goalId) << "" << "";
        QTest::newRow("channel") << "channel" << QJsonValue("side") << "" << "";
        QTest::newRow("id missing") << "id" << QJsonValue(QJsonValue::Undefined) << "" << "";
        QTest::newRow("goal not a uuid") << "researchGoalId" << QJsonValue("g-1") << "" << "";
        // The turn names goalId while the receipt already holds a different goal, so the two
        // cannot belong together.
        QTest::newRow("another goal") << "" << QJsonValue(QJsonValue::Undefined) << request << "";
        // RUNNING-RECEIPT is a marker for the test body, not a status: the body sets the turn to
        // FAILED and expects FAILED back.
        QTest::newRow("no goal, none held") << "researchGoalId" << QJsonValue("") << "" << "RUNNING-RECEIPT";
        QTest::newRow("no goal, one held") << "researchGoalId" << QJsonValue("") << goalId << "RUNNING";
        // An unknown schedule state overrides the turn's own RUNNING, so the result is UNKNOWN
        // although the turn is consistent.
        QTest::newRow("schedule unknown") << "scheduleState" << QJsonValue("UNKNOWN") << "" << "UNKNOWN";
    }
    void receiptChecks()
    {
        QFETCH(QString, member);
        QFETCH(QJsonValue, value);
        QFETCH(QString, heldGoal);
        QFETCH(QString, status);
        QJsonObject receipt = turn();
        if (!member.isEmpty()) {
            if (value.isUndefined())
                receipt.remove(member);
            else
                receipt.insert(member, value);
        }
        if (status == QLatin1String("RUNNING-RECEIPT")) {
            receipt.insert("status", "FAILED");
            status = QStringLiteral("FAILED");
        }
        const screener::TurnCheck check =
            screener::checkTurn(receipt, {request, heldGoal, screener::digest(QStringLiteral("ask")), QStringLiteral("UNKNOWN")});
        // An empty expected status stands for an inconsistent turn, and the status is then not
        // compared.
        QCOMPARE(check.consistent, !status.isEmpty());
        if (check.consistent)
            QCOMPARE(check.status, status);
    }

    void goalReads()
    {
        QJsonArray rows;
        for (int i = 0; i < 8; ++i)
            rows.append(QJsonObject{{"kind", "EVIDENCE"}, {"title", QStringLiteral("r%1").arg(i)}, {"text", QString(1500, u'x')}});
        // Both inserts land at index 3, giving r0, r1, r2, "no text", "lower", r3 to r7. The
        // lower-case kind and the non-string text must be dropped before the last six rows are
        // taken; if either counted, r2 would no longer come first.
        rows.insert(3, QJsonObject{{"kind", "evidence"}, {"title", "lower"}, {"text", "t"}});
        rows.insert(3, QJsonObject{{"kind", "SCOPE"}, {"title", "no text"}, {"text", 3}});
        QJsonObject goal{{"id", goalId}, {"status", "RUNNING"},
                         {"progressFeed", QJsonObject{{"schemaVersion", "sorvanel.public-research-progress/v1"},
                                                      {"privateReasoningIncluded", false}, {"rows", rows}}},
                         {"seriesReport", QJsonObject{{"manifestUrl", "/api/goals/" + goalId + "/report"}}}};
        screener::GoalRead read = screener::readGoal(goal, goalId);
        QVERIFY(read.valid);
        QVERIFY(read.readReport);
        const QStringList paragraphs = read.text.split(QStringLiteral("\n\n"));
        QCOMPARE(paragraphs.size(), 6);
        // Eight usable rows leave r2 to r7, and each text of 1500 characters is cut to 1200.
        QCOMPARE(paragraphs.first(), QStringLiteral("r2\n") + QString(1200, u'x'));

        // This feed lacks privateReasoningIncluded, so its rows must not appear: the text is
        // finalResult alone, cut from 20000 to 12000 characters. "result" is passed over while
        // finalResult is there.
        goal.insert("progressFeed", QJsonObject{{"schemaVersion", "sorvanel.public-research-progress/v1"}, {"rows", rows}});
        goal.remove("seriesReport");
        goal.insert("finalResult", QString(20000, u'y'));
        goal.insert("result", "ignored");
        read = screener::readGoal(goal, goalId);
        QCOMPARE(read.text, QString(12000, u'y'));
        QVERIFY(!read.readReport);
        // A null finalResult still hides "result", so the text is empty rather than "ignored".
        goal.insert("finalResult", QJsonValue::Null);
        QCOMPARE(screener::readGoal(goal, goalId).text, QString());

        QVERIFY(!screener::readGoal({{"id", goalId}, {"status", 3}}, goalId).valid);
        QVERIFY(!screener::readGoal({{"id", request}, {"status", "RUNNING"}}, goalId).valid);
    }

    void snapshots()
    {
        // The manifest is accepted both wrapped in "manifest" and bare, as the check on plain
        // snapshot() below shows.
        screener::Snapshot read = screener::readSnapshot(QJsonObject{{"manifest", snapshot()}}, goalId);
        QVERIFY(read.valid);
        QVERIFY(read.delivered);
        QCOMPARE(read.reportHash, hash);
        QCOMPARE(read.paragraph, QStringLiteral("\nT\nS\n") + hash);
        QVERIFY(screener::readSnapshot(snapshot(), goalId).valid);

        QJsonObject bad = snapshot();
        bad.insert("firstCursor", hash);
        QVERIFY(!screener::readSnapshot(bad, goalId).valid);
        bad = snapshot();
        // The cursor is changed along with the hash, so the upper-case letters are the only thing
        // left to refuse.
        bad.insert("reportHash", QString(64, u'A'));
        bad.insert("firstCursor", QString(64, u'A') + ":0");
        QVERIFY(!screener::readSnapshot(bad, goalId).valid);
        bad = snapshot();
        QJsonObject provenance = bad.value("provenance").toObject();
        // A missing flag is not read as false: the snapshot has to state it outright.
        provenance.remove("contextPackageBodiesIncluded");
        bad.insert("provenance", provenance);
        QVERIFY(!screener::readSnapshot(bad, goalId).valid);
        QVERIFY(!screener::readSnapshot(snapshot(), request).valid);

        // Only twelve characters of the goal id, hyphen included, go into the file name.
        QCOMPARE(screener::reportFileName(goalId), QStringLiteral("sorvanel-report-1f2e3d4c-5b6.md"));
    }
};

TOVRA_TEST(ScreenerResearchTest)
#include "screener_research_test.moc"
