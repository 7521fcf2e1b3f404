#include "quant/authoring_draft.h"
#include "support/test_registry.h"

#include <QJsonDocument>
#include <QTest>

namespace {

QJsonObject objectOf(const QByteArray& json)
{
    return QJsonDocument::fromJson(json).object();
}

// Draft files as the workbench has always written them.
const QByteArray writtenCodeDraft = R"({"name":" Alpha ","projectId":"p1","version":3,"language":"python","code":"x = 1\n",
    "kind":"execution","members":["e1","e2"]})";
const QByteArray writtenFinancialDraft = R"({"name":"Alpha","projectId":"","version":0,"language":"dsl","code":"","kind":"forecast",
    "members":[],"financialInput":{"id":"in1","name":"Alpha","status":"uploaded","selection":{"selectedStateIds":["s1"],
        "scope":"parent","flowBasis":"quarter","extra":1},"unitPolicy":"allow_declared"},
    "selection":{"selectedStateIds":["s1"],"scope":"parent","flowBasis":"quarter","extra":1},"unitPolicy":"allow_declared",
    "declarationsDraft":[{"id":"capex","unit":"CNY_10k","positive":true,"statement":"年报附注第七节列示单位"}],
    "calendarRef":"cal-2","proofRefs":"p1, p2"})";

const QByteArray draftDefinitions = R"({
    "items":[{"id":"s1","requiredFields":["capex"]},{"id":"s2","requiredFields":["cash","capex"]}],
    "unitOptions":[{"nativeUnit":"CNY_10k"},{"nativeUnit":"CNY_100m"}],
    "fields":[{"id":"capex","positive_outflow":true}]})";

QJsonArray arrayOf(const QByteArray& json)
{
    return QJsonDocument::fromJson(json).array();
}

}  // namespace

class AuthoringDraftTest : public QObject {
    Q_OBJECT

private slots:
    // Every draft file written before restores, and is written back as it was.
    void storedDraftsRoundTrip_data()
    {
        QTest::addColumn<QByteArray>("file");
        QTest::addColumn<bool>("financial");
        QTest::newRow("code project") << writtenCodeDraft << false;
        QTest::newRow("financial input") << writtenFinancialDraft << true;
    }

    void storedDraftsRoundTrip()
    {
        QFETCH(QByteArray, file);
        QFETCH(bool, financial);
        const QJsonObject object = objectOf(file);
        const AuthoringDraft draft = AuthoringDraftFile::read(QStringLiteral("d1"), object, financial);
        QCOMPARE(AuthoringDraftFile::write(draft, financial), object);
        QCOMPARE(draft.declarations, draft.restoredDeclarations);
    }

    // The upload's ids go with a draft that sent one; the pack's bytes never do.
    void uploadIdsStayWithTheDraft()
    {
        AuthoringDraft draft = AuthoringDraftFile::read(QStringLiteral("d1"), objectOf(writtenFinancialDraft), true);
        draft.packBytes = "{}";
        draft.packSha256 = QStringLiteral("44136fa3");
        QCOMPARE(AuthoringDraftFile::write(draft, true), objectOf(writtenFinancialDraft));
        draft.uploadRequestId = QStringLiteral("r1");
        draft.uploadedInputId = QStringLiteral("in3");
        draft.uploadDescriptor = objectOf(R"({"name":"Alpha"})");
        const AuthoringDraft back = AuthoringDraftFile::read(QStringLiteral("d1"), AuthoringDraftFile::write(draft, true), true);
        QVERIFY(back.packBytes.isEmpty());
        QCOMPARE(back.packSha256, draft.packSha256);
        QCOMPARE(back.uploadRequestId, draft.uploadRequestId);
        QCOMPARE(back.uploadedInputId, draft.uploadedInputId);
        QCOMPARE(back.uploadDescriptor, draft.uploadDescriptor);
    }

    void declarationRowsAreTheDraftsOwn_data()
    {
        QTest::addColumn<QByteArray>("states");
        QTest::addColumn<QByteArray>("restored");
        QTest::addColumn<QByteArray>("typed");
        QTest::addColumn<QByteArray>("expected");
        const QByteArray capex = R"({"id":"capex","unit":"CNY_10k","positive":true,"statement":"restored"})";
        QTest::newRow("a restored draft fills the table")
            << QByteArray(R"(["s1"])") << "[" + capex + "]" << QByteArray("[]") << "[" + capex + "]";
        QTest::newRow("typing wins over the restored row")
            << QByteArray(R"(["s1"])") << "[" + capex + "]"
            << QByteArray(R"([{"id":"capex","unit":"CNY_100m","positive":false,"statement":"typed"}])")
            << QByteArray(R"([{"id":"capex","unit":"CNY_100m","positive":false,"statement":"typed"}])");
        QTest::newRow("fields in the order of the ticked states, blank when unknown")
            << QByteArray(R"(["s2","s1"])") << "[" + capex + "]" << QByteArray("[]")
            << QByteArray(R"([{"id":"capex","unit":"CNY_10k","positive":true,"statement":"restored"},
                              {"id":"cash","unit":"","positive":false,"statement":""}])");
        QTest::newRow("a unit not offered and a positive outflow not allowed are dropped")
            << QByteArray(R"(["s2"])") << QByteArray("[]")
            << QByteArray(R"([{"id":"cash","unit":"USD","positive":true,"statement":"kept"}])")
            << QByteArray(R"([{"id":"cash","unit":"","positive":false,"statement":"kept"},
                              {"id":"capex","unit":"","positive":false,"statement":""}])");
        QTest::newRow("no ticked state, no row") << QByteArray("[]") << "[" + capex + "]" << "[" + capex + "]" << QByteArray("[]");
    }

    void declarationRowsAreTheDraftsOwn()
    {
        QFETCH(QByteArray, states);
        QFETCH(QByteArray, restored);
        QFETCH(QByteArray, typed);
        QFETCH(QByteArray, expected);
        AuthoringDraft draft;
        draft.selection.insert(QStringLiteral("selectedStateIds"), arrayOf(states));
        draft.restoredDeclarations = arrayOf(restored);
        draft.declarations = arrayOf(typed);
        QCOMPARE(AuthoringDraftRules::declarationRows(draft, objectOf(draftDefinitions)), arrayOf(expected));
    }

    // A record read from the account: a local draft of it keeps what was typed; otherwise the
    // record's choices with blank declarations. Only the input a pack was uploaded as takes
    // the pack and its ids.
    void recordsKeepLocalEdits()
    {
        AuthoringDraft carried;
        carried.calendarRef = QStringLiteral("cal-1");
        carried.packBytes = "{}";
        carried.uploadedInputId = QStringLiteral("in3");
        carried.uploadRequestId = QStringLiteral("r1");
        const QJsonObject record = objectOf(R"({"id":"in1","name":"Account","status":"ready_to_prepare",
            "selection":{"selectedStateIds":["s2"],"scope":"consolidated","flowBasis":"ytd"},"unitPolicy":"verified_only"})");
        const AuthoringDraft local = AuthoringDraftFile::read(QStringLiteral("in1"), objectOf(writtenFinancialDraft), true);

        const AuthoringDraft kept = AuthoringDraftRules::inputRecord(record, &local, carried);
        QCOMPARE(kept.input, record);
        QCOMPARE(kept.name, local.name);
        QCOMPARE(kept.selection, local.selection);
        QCOMPARE(kept.unitPolicy, local.unitPolicy);
        QCOMPARE(kept.declarations, local.declarations);
        QCOMPARE(kept.calendarRef, local.calendarRef);
        QVERIFY(kept.packBytes.isEmpty() && kept.uploadRequestId.isEmpty());

        const AuthoringDraft fromRecord = AuthoringDraftRules::inputRecord(record, nullptr, carried);
        QCOMPARE(fromRecord.id, QStringLiteral("in1"));
        QCOMPARE(fromRecord.name, QStringLiteral("Account"));
        QCOMPARE(fromRecord.selection, record.value(QLatin1String("selection")).toObject());
        QCOMPARE(fromRecord.unitPolicy, QStringLiteral("verified_only"));
        QVERIFY(fromRecord.declarations.isEmpty());
        QCOMPARE(fromRecord.calendarRef, QStringLiteral("cal-1"));
        QVERIFY(fromRecord.packBytes.isEmpty());

        QJsonObject uploaded = record;
        uploaded.insert(QStringLiteral("id"), QStringLiteral("in3"));
        const AuthoringDraft withPack = AuthoringDraftRules::inputRecord(uploaded, nullptr, carried);
        QCOMPARE(withPack.packBytes, carried.packBytes);
        QCOMPARE(withPack.uploadRequestId, QStringLiteral("r1"));
    }

    void projectsLinkAndFork()
    {
        AuthoringDraft draft;
        AuthoringDraftRules::linkProject(draft, QStringLiteral("p9"), 1);
        QCOMPARE(draft.projectId, QStringLiteral("p9"));
        QCOMPARE(draft.version, 1);
        AuthoringDraftRules::unlinkProject(draft, QStringLiteral("p8"));  // another project's deletion
        QCOMPARE(draft.projectId, QStringLiteral("p9"));
        AuthoringDraftRules::unlinkProject(draft, QStringLiteral("p9"));
        QVERIFY(draft.projectId.isEmpty());
        QCOMPARE(draft.version, 0);

        const AuthoringDraft record = AuthoringDraftRules::codeRecord(
            objectOf(R"({"id":"p1","version":4,"name":"n","code":"b","language":"r"})"));
        QCOMPARE(record.id, QStringLiteral("p1"));
        QCOMPARE(record.projectId, QStringLiteral("p1"));
        QVERIFY(record.language.isEmpty());
        QVERIFY(AuthoringDraftRules::codeRecord(objectOf(R"({"id":"p1","version":0,"code":"b"})")).id.isEmpty());
        AuthoringDraft local;
        local.code = QStringLiteral("a");
        QVERIFY(AuthoringDraftRules::keepsOwnCode(local, record));
        local.code = QStringLiteral("b");
        QVERIFY(!AuthoringDraftRules::keepsOwnCode(local, record));
        local.code.clear();
        QVERIFY(!AuthoringDraftRules::keepsOwnCode(local, record));
    }

    // A new draft keeps the language, kind, calendar, scope, basis and policy chosen.
    void freshKeepsTheBoxes()
    {
        const AuthoringDraft shown = AuthoringDraftFile::read(QStringLiteral("in1"), objectOf(writtenFinancialDraft), true);
        const AuthoringDraft next = AuthoringDraftRules::fresh(QStringLiteral("n1"), shown);
        QCOMPARE(next.id, QStringLiteral("n1"));
        QCOMPARE(next.calendarRef, shown.calendarRef);
        QCOMPARE(next.unitPolicy, shown.unitPolicy);
        QCOMPARE(next.selection, objectOf(R"({"selectedStateIds":[],"scope":"parent","flowBasis":"quarter"})"));
        QVERIFY(next.name.isEmpty() && next.input.isEmpty() && next.declarations.isEmpty() && next.proofRefs.isEmpty());
    }
};

TOVRA_TEST(AuthoringDraftTest)

#include "authoring_draft_test.moc"
