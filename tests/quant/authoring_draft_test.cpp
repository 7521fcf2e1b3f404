/*
 * Checks the rules for a quant authoring draft on in-memory values: JSON literals become drafts
 * through AuthoringDraftFile::read, and AuthoringDraftRules or AuthoringDraftFile::write then
 * works on them. One group follows the file form, which must survive a read and a write and may
 * carry request ids. Another follows the declaration rows, which are rebuilt from the ticked
 * states, the rows being typed and the rows remembered. The rest compare two drafts, the one a
 * request was sent from and the one now open, or a local draft and the account's record, to decide
 * which content stays. Most expectations compare whole JSON values, so an extra, missing or
 * reordered row fails too.
 */
#include "quant/authoring_draft.h"
#include "support/test_registry.h"

#include <QHash>
#include <QJsonArray>
#include <QJsonDocument>
#include <QTest>

#include <functional>

namespace {

// Malformed text gives an empty object rather than an error, so a typing slip in a literal shows
// up only as a failed comparison.
QJsonObject objectOf(const QByteArray& json)
{
    return QJsonDocument::fromJson(json).object();
}

// Draft files as the workbench has always written them.
const QByteArray writtenCodeDraft = R"({"name":" Alpha ","projectId":"p1","version":3,"language":"python","code":"x = 1\n",
    "kind":"execution","members":["e1","e2"]})";
// The selection stands both inside the input and beside it, and each copy carries an "extra" key.
// Reading and writing must keep that key, while a fresh draft drops it.
const QByteArray writtenFinancialDraft = R"({"name":"Alpha","projectId":"","version":0,"language":"dsl","code":"","kind":"forecast",
    "members":[],"financialInput":{"id":"in1","name":"Alpha","status":"uploaded","selection":{"selectedStateIds":["s1"],
        "scope":"parent","flowBasis":"quarter","extra":1},"unitPolicy":"allow_declared"},
    "selection":{"selectedStateIds":["s1"],"scope":"parent","flowBasis":"quarter","extra":1},"unitPolicy":"allow_declared",
    "declarationsDraft":[{"id":"capex","unit":"CNY_10k","positive":true,"statement":"年报附注第七节列示单位"}],
    "calendarRef":"cal-2","proofRefs":"p1, p2"})";

// The two states overlap on capex, which makes duplicates and order visible: s1 needs capex, s2
// needs cash and then capex. Only capex may be a positive outflow, and USD is not among the units,
// so the rows below can test both refusals.
const QByteArray draftDefinitions = R"({
    "items":[{"id":"s1","requiredFields":["capex"]},{"id":"s2","requiredFields":["cash","capex"]}],
    "unitOptions":[{"nativeUnit":"CNY_10k"},{"nativeUnit":"CNY_100m"}],
    "fields":[{"id":"capex","positive_outflow":true}]})";

// As with objectOf, text that is not a JSON array gives an empty array and no error.
QJsonArray arrayOf(const QByteArray& json)
{
    return QJsonDocument::fromJson(json).array();
}

}  // namespace

// QTest runs every private slot as a case and fills its table first from the slot of the same name
// ending in _data. Column names and types there must match the QFETCH lines of the case.
class AuthoringDraftTest : public QObject {
    Q_OBJECT

private slots:
    // Every draft file written before restores, and is written back as it was.
    void storedDraftsRoundTrip_data()
    {
        QTest::addColumn<QByteArray>("file");
        QTest::addColumn<bool>("financial");
        QTest::newRow("code project") << writtenCodeDraft << false;
        // The flag has to fit the file: it is passed to both read and write and tells them whether
        // the draft is a financial one.
        QTest::newRow("financial input") << writtenFinancialDraft << true;
    }

    void storedDraftsRoundTrip()
    {
        QFETCH(QByteArray, file);
        QFETCH(bool, financial);
        const QJsonObject object = objectOf(file);
        const AuthoringDraft draft = AuthoringDraftFile::read(QStringLiteral("d1"), object, financial);
        // Comparing the whole object catches added keys as well as lost ones. The code draft's
        // name " Alpha " also shows that spaces are stored as typed and not trimmed on the way.
        QCOMPARE(AuthoringDraftFile::write(draft, financial), object);
        // Rows read from a file count as known from the start, so they can still be found after
        // the table has been rebuilt without them.
        QCOMPARE(draft.declarations, draft.knownDeclarations);
    }

    // The upload's and the operation's ids go with a draft that sent one; the pack's bytes
    // never do.
    void requestIdsStayWithTheDraft()
    {
        AuthoringDraft draft = AuthoringDraftFile::read(QStringLiteral("d1"), objectOf(writtenFinancialDraft), true);
        draft.packBytes = "{}";
        draft.packSha256 = QStringLiteral("44136fa3");
        // A pack without a request id leaves the file exactly as it was: neither the bytes nor the
        // digest is written. Only once uploadRequestId is set below does the digest come back from
        // the file.
        QCOMPARE(AuthoringDraftFile::write(draft, true), objectOf(writtenFinancialDraft));
        draft.uploadRequestId = QStringLiteral("r1");
        draft.uploadedInputId = QStringLiteral("in3");
        draft.uploadDescriptor = objectOf(R"({"name":"Alpha"})");
        const AuthoringDraft back = AuthoringDraftFile::read(QStringLiteral("d1"), AuthoringDraftFile::write(draft, true), true);
        // After a restart-like write and read, the draft knows which pack it sent by its digest
        // and ids, but it no longer has the bytes themselves.
        QVERIFY(back.packBytes.isEmpty());
        QCOMPARE(back.packSha256, draft.packSha256);
        QCOMPARE(back.uploadRequestId, draft.uploadRequestId);
        QCOMPARE(back.uploadedInputId, draft.uploadedInputId);
        QCOMPARE(back.uploadDescriptor, draft.uploadDescriptor);
        QVERIFY(back.operationRequestId.isEmpty());

        // An operation alone is kept too, and read back as it was sent.
        AuthoringDraft checked = AuthoringDraftFile::read(QStringLiteral("d1"), objectOf(writtenFinancialDraft), true);
        checked.operationRequestId = QStringLiteral("op-1");
        checked.operationDigest = QStringLiteral("digest-1");
        const QJsonObject written = AuthoringDraftFile::write(checked, true);
        // The complete "requests" object is compared, so the unused upload fields must be left out
        // and not written as empty strings.
        QCOMPARE(written.value(QLatin1String("requests")).toObject(),
                 objectOf(R"({"operationRequestId":"op-1","operationDigest":"digest-1"})"));
        const AuthoringDraft again = AuthoringDraftFile::read(QStringLiteral("d1"), written, true);
        QCOMPARE(again.operationRequestId, checked.operationRequestId);
        QCOMPARE(again.operationDigest, checked.operationDigest);
        QVERIFY(again.uploadRequestId.isEmpty());
    }

    void declarationRowsAreTheDraftsOwn_data()
    {
        QTest::addColumn<QByteArray>("states");
        QTest::addColumn<QByteArray>("restored");
        QTest::addColumn<QByteArray>("typed");
        QTest::addColumn<QByteArray>("expected");
        // A row's inputs are the ticked states, the known rows and the rows now in the table, in
        // that order, followed by the rows expected.
        const QByteArray capex = R"({"id":"capex","unit":"CNY_10k","positive":true,"statement":"restored"})";
        // s1 needs capex and nothing is typed, so the known row is taken over whole.
        QTest::newRow("a restored draft fills the table")
            << QByteArray(R"(["s1"])") << "[" + capex + "]" << QByteArray("[]") << "[" + capex + "]";
        // Both sources have a capex row. The typed one replaces the other in full: its unit
        // CNY_100m, its false and its statement, with nothing merged in from the restored row.
        QTest::newRow("typing wins over the restored row")
            << QByteArray(R"(["s1"])") << "[" + capex + "]"
            << QByteArray(R"([{"id":"capex","unit":"CNY_100m","positive":false,"statement":"typed"}])")
            << QByteArray(R"([{"id":"capex","unit":"CNY_100m","positive":false,"statement":"typed"}])");
        // The order comes from the definitions, not from the order of ticking: s2 is listed first
        // here, yet s1 stands first in "items" and gives capex, then s2 adds cash. The capex that
        // s2 also needs is not repeated, and cash, which has no row anywhere, starts blank.
        QTest::newRow("fields in the order of the ticked states, blank when unknown")
            << QByteArray(R"(["s2","s1"])") << "[" + capex + "]" << QByteArray("[]")
            << QByteArray(R"([{"id":"capex","unit":"CNY_10k","positive":true,"statement":"restored"},
                              {"id":"cash","unit":"","positive":false,"statement":""}])");
        // Within one state the order is that of requiredFields, so s2 gives cash before capex. The
        // typed cash row keeps its statement, but USD becomes an empty unit and true becomes
        // false, as the definitions allow neither for cash.
        QTest::newRow("a unit not offered and a positive outflow not allowed are dropped")
            << QByteArray(R"(["s2"])") << QByteArray("[]")
            << QByteArray(R"([{"id":"cash","unit":"USD","positive":true,"statement":"kept"}])")
            << QByteArray(R"([{"id":"cash","unit":"","positive":false,"statement":"kept"},
                              {"id":"capex","unit":"","positive":false,"statement":""}])");
        // Rows exist only for fields that a ticked state needs, even when both sources could fill
        // one.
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
        // knownDeclarations is the fallback and declarations the table as it now stands;
        // declarationRows looks a field up in both.
        draft.knownDeclarations = arrayOf(restored);
        draft.declarations = arrayOf(typed);
        QCOMPARE(AuthoringDraftRules::declarationRows(draft, objectOf(draftDefinitions)), arrayOf(expected));
    }

    // A row typed, its field's state unticked and ticked again: the typed row comes back.
    void aFieldTickedAgainGetsItsTypedRow()
    {
        const QJsonObject definitions = objectOf(draftDefinitions);
        const QJsonArray typed = arrayOf(R"([{"id":"capex","unit":"CNY_100m","positive":true,"statement":"typed here"}])");
        AuthoringDraft draft;
        draft.knownDeclarations = arrayOf(R"([{"id":"capex","unit":"CNY_10k","positive":false,"statement":"restored"}])");
        draft.declarations = typed;
        // The order matters: rememberDeclarations must see the current rows before declarationRows
        // replaces them. The other way round, unticking the state would empty the table first and
        // the typed row would be lost.
        auto tick = [&draft, &definitions](const char* states) {
            draft.selection.insert(QStringLiteral("selectedStateIds"), arrayOf(states));
            AuthoringDraftRules::rememberDeclarations(draft);
            draft.declarations = AuthoringDraftRules::declarationRows(draft, definitions);
        };
        // With no state ticked the table empties, and the typed row lives on only in
        // knownDeclarations, where it has to win over the restored CNY_10k row for the next step
        // to pass.
        tick("[]");
        QVERIFY(draft.declarations.isEmpty());
        tick(R"(["s1"])");
        QCOMPARE(draft.declarations, typed);
        // Other states in between keep it too.
        tick(R"(["s2"])");
        // s2 puts cash at index 0 and capex at 1, so the typed capex row is expected in second
        // place.
        QCOMPARE(draft.declarations.at(1), typed.at(0));
    }

    // What a request took from its draft, and the changes after which the draft no longer
    // holds it: its answer then belongs to nothing. Typing into a code draft after its save
    // keeps it the draft of that save, but no longer as saved: the record read back does not
    // take its place.
    void draftsHoldWhatWasSent_data()
    {
        // The kind of request travels through the table as an int and is cast back to Sent in the
        // test. The asSaved column is compared for the Code rows only; in the other rows its value
        // has no effect.
        QTest::addColumn<int>("what");
        QTest::addColumn<QString>("change");
        QTest::addColumn<bool>("holds");
        QTest::addColumn<bool>("asSaved");
        using S = AuthoringDraftRules::Sent;
        const int code = static_cast<int>(S::Code);
        const int project = static_cast<int>(S::Project);
        const int comparison = static_cast<int>(S::Comparison);
        const int upload = static_cast<int>(S::Upload);
        const int operation = static_cast<int>(S::Operation);
        const int revision = static_cast<int>(S::Revision);
        QTest::newRow("code, unchanged") << code << "" << true << true;
        // The changed name is "  Alpha ", which equals the sent "Alpha" once the outer spaces are
        // ignored.
        QTest::newRow("code, spaces around the name") << code << "name spaced" << true << true;
        QTest::newRow("code, proofs typed") << code << "proofs" << true << true;
        // Project and version still match, so the answer belongs to this draft. The code differs
        // from what was sent, however, so the stored record must not overwrite it.
        QTest::newRow("code, code typed since") << code << "code" << true << false;
        QTest::newRow("code, name typed since") << code << "name" << true << false;
        QTest::newRow("code, language chosen since") << code << "language" << true << false;
        // The version moves from 2 to 3, so the draft is no longer the one that the save started
        // from, whatever its text says.
        QTest::newRow("code, another version") << code << "version" << false << false;
        QTest::newRow("code, another project") << code << "project" << false << false;
        // A deletion depends on the project id alone; edits to the code do not detach its answer.
        QTest::newRow("delete, code typed") << project << "code" << true << false;
        QTest::newRow("delete, another project") << project << "project" << false << false;
        // Members and kind are what a comparison is made of, so a change in either detaches the
        // answer, while the code plays no part.
        QTest::newRow("comparison, members") << comparison << "members" << false << false;
        QTest::newRow("comparison, kind") << comparison << "kind" << false << false;
        QTest::newRow("comparison, code") << comparison << "code" << true << false;
        QTest::newRow("upload, proofs typed") << upload << "proofs" << true << false;
        // An upload is tied to both the pack's digest and its request id. Changing just one of
        // them is enough to let go of it.
        QTest::newRow("upload, another pack") << upload << "pack" << false << false;
        QTest::newRow("upload, another request") << upload << "upload request" << false << false;
        QTest::newRow("check, name") << operation << "name" << true << false;
        // The input is not compared as a whole: a new status leaves the check in place, but
        // another pack root or another input id does not.
        QTest::newRow("check, status read again") << operation << "status" << true << false;
        QTest::newRow("check, another pack root") << operation << "pack root" << false << false;
        QTest::newRow("check, another input") << operation << "input" << false << false;
        QTest::newRow("revision, status read again") << revision << "status" << true << false;
        // A revision sends the choices themselves, so the states, the policy and the declarations
        // each count here, along with the input's id.
        QTest::newRow("revision, states") << revision << "states" << false << false;
        QTest::newRow("revision, policy") << revision << "policy" << false << false;
        QTest::newRow("revision, declarations") << revision << "declarations" << false << false;
        QTest::newRow("revision, another input") << revision << "input" << false << false;
    }

    void draftsHoldWhatWasSent()
    {
        QFETCH(int, what);
        QFETCH(QString, change);
        QFETCH(bool, holds);
        QFETCH(bool, asSaved);
        // One draft is given code, comparison, upload and input fields together, so that the same
        // starting point serves all six kinds of request.
        AuthoringDraft sent = AuthoringDraftFile::read(QStringLiteral("in1"), objectOf(writtenFinancialDraft), true);
        sent.projectId = QStringLiteral("p1");
        sent.version = 2;
        sent.code = QStringLiteral("new()");
        sent.members = QStringList{QStringLiteral("f1"), QStringLiteral("f2")};
        sent.packSha256 = QStringLiteral("aa");
        sent.uploadRequestId = QStringLiteral("r1");
        sent.input.insert(QStringLiteral("packRoot"), QStringLiteral("root-1"));
        // The copy is taken after all the fields are set, so the two drafts differ only by the
        // single change applied below.
        AuthoringDraft now = sent;
        // Each entry edits now by reference and does nothing until it is called, so building the
        // table leaves the draft untouched.
        const QHash<QString, std::function<void()>> changes{
            {QString(), [] {}},
            {QStringLiteral("name spaced"), [&now] { now.name = QStringLiteral("  Alpha "); }},
            {QStringLiteral("proofs"), [&now] { now.proofRefs = QStringLiteral("p9"); }},
            {QStringLiteral("code"), [&now] { now.code = QStringLiteral("old()"); }},
            {QStringLiteral("name"), [&now] { now.name = QStringLiteral("Beta"); }},
            {QStringLiteral("language"), [&now] { now.language = QStringLiteral("python"); }},
            {QStringLiteral("version"), [&now] { now.version = 3; }},
            {QStringLiteral("project"), [&now] { now.projectId = QStringLiteral("p2"); }},
            {QStringLiteral("members"), [&now] { now.members.removeLast(); }},
            {QStringLiteral("kind"), [&now] { now.kind = QStringLiteral("execution"); }},
            {QStringLiteral("pack"), [&now] { now.packSha256 = QStringLiteral("bb"); }},
            {QStringLiteral("upload request"), [&now] { now.uploadRequestId = QStringLiteral("r2"); }},
            {QStringLiteral("status"), [&now] { now.input.insert(QStringLiteral("status"), QStringLiteral("prepared")); }},
            {QStringLiteral("pack root"), [&now] { now.input.insert(QStringLiteral("packRoot"), QStringLiteral("root-2")); }},
            {QStringLiteral("input"), [&now] { now.input.insert(QStringLiteral("id"), QStringLiteral("in2")); }},
            {QStringLiteral("states"), [&now] { now.selection.insert(QStringLiteral("selectedStateIds"), QJsonArray()); }},
            {QStringLiteral("policy"), [&now] { now.unitPolicy = QStringLiteral("verified_only"); }},
            {QStringLiteral("declarations"), [&now] { now.declarations = QJsonArray(); }},
        };
        // A misspelled change would otherwise yield an empty std::function, and calling that
        // throws. The rows with "" find the QString() entry, since a null and an empty QString
        // compare equal.
        QVERIFY(changes.contains(change));
        changes.value(change)();
        QCOMPARE(AuthoringDraftRules::holds(now, sent, static_cast<AuthoringDraftRules::Sent>(what)), holds);
        if (what == static_cast<int>(AuthoringDraftRules::Sent::Code))
            QCOMPARE(AuthoringDraftRules::holdsAsSaved(now, sent), asSaved);
    }

    // A record read from the account: a local draft of it keeps what was typed; otherwise the
    // record's choices with blank declarations. Only the input a pack was uploaded as takes
    // the pack and its ids.
    void recordsKeepLocalEdits()
    {
        // The draft that was open before the record arrived: it holds a calendar choice and a pack
        // that was uploaded as input in3.
        AuthoringDraft carried;
        carried.calendarRef = QStringLiteral("cal-1");
        carried.packBytes = "{}";
        carried.uploadedInputId = QStringLiteral("in3");
        carried.uploadRequestId = QStringLiteral("r1");
        const QJsonObject record = objectOf(R"({"id":"in1","name":"Account","status":"ready_to_prepare",
            "selection":{"selectedStateIds":["s2"],"scope":"consolidated","flowBasis":"ytd"},"unitPolicy":"verified_only"})");
        // The local draft has the same id as the record but differs in name, states, scope, basis
        // and policy, so each comparison below shows which side won.
        const AuthoringDraft local = AuthoringDraftFile::read(QStringLiteral("in1"), objectOf(writtenFinancialDraft), true);

        const AuthoringDraft kept = AuthoringDraftRules::inputRecord(record, &local, carried);
        // The input itself is the account's, including its newer status; only the choices made on
        // top of it come from the local draft.
        QCOMPARE(kept.input, record);
        QCOMPARE(kept.name, local.name);
        QCOMPARE(kept.selection, local.selection);
        QCOMPARE(kept.unitPolicy, local.unitPolicy);
        QCOMPARE(kept.declarations, local.declarations);
        // The local draft's cal-2 wins over the carried cal-1.
        QCOMPARE(kept.calendarRef, local.calendarRef);
        // The pack went up as in3 and this record is in1, so attaching the pack here would tie it
        // to the wrong input.
        QVERIFY(kept.packBytes.isEmpty() && kept.uploadRequestId.isEmpty());

        const AuthoringDraft fromRecord = AuthoringDraftRules::inputRecord(record, nullptr, carried);
        QCOMPARE(fromRecord.id, QStringLiteral("in1"));
        QCOMPARE(fromRecord.name, QStringLiteral("Account"));
        QCOMPARE(fromRecord.selection, record.value(QLatin1String("selection")).toObject());
        QCOMPARE(fromRecord.unitPolicy, QStringLiteral("verified_only"));
        QVERIFY(fromRecord.declarations.isEmpty());
        // The record has no calendar of its own, so without a local draft the one already chosen
        // is carried over.
        QCOMPARE(fromRecord.calendarRef, QStringLiteral("cal-1"));
        QVERIFY(fromRecord.packBytes.isEmpty());

        QJsonObject uploaded = record;
        // With its id changed to in3 the same record matches uploadedInputId, and now the bytes
        // and the request id come along.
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
        // Unlinking resets the version along with the project id, so a later save does not build
        // on a version of the deleted project.
        QCOMPARE(draft.version, 0);

        const AuthoringDraft record = AuthoringDraftRules::codeRecord(
            objectOf(R"({"id":"p1","version":4,"name":"n","code":"b","language":"r"})"));
        QCOMPARE(record.id, QStringLiteral("p1"));
        QCOMPARE(record.projectId, QStringLiteral("p1"));
        // A language the drafts do not know, here "r", is left empty instead of being passed on;
        // the record is still accepted.
        QVERIFY(record.language.isEmpty());
        // This record, at version 0 and with no name or language, comes back with an empty id, so
        // a caller has to look at the id before using the result.
        QVERIFY(AuthoringDraftRules::codeRecord(objectOf(R"({"id":"p1","version":0,"code":"b"})")).id.isEmpty());
    }

    // Anything typed into a project's local draft that the account's version would replace
    // is kept in a draft of its own first.
    void typedCodeDraftsAreKept_data()
    {
        QTest::addColumn<QString>("name");
        QTest::addColumn<QString>("language");
        QTest::addColumn<QString>("code");
        QTest::addColumn<bool>("kept");
        QTest::newRow("as the account holds it") << "n" << "dsl" << "b" << false;
        // Names are compared without their outer spaces, so " n  " counts as "n" and no copy is
        // made.
        QTest::newRow("as the account holds it, spaces typed around the name") << " n  " << "dsl" << "b" << false;
        QTest::newRow("other code") << "n" << "dsl" << "a" << true;
        QTest::newRow("renamed") << "n2" << "dsl" << "b" << true;
        // The language alone is enough to keep the draft as long as there is a name or code to go
        // with it.
        QTest::newRow("set to Python") << "n" << "python" << "b" << true;
        // Missing code does not mean that nothing was typed: the new name is still worth keeping.
        QTest::newRow("renamed, no code") << "n2" << "dsl" << "" << true;
        // With name and code both empty, the differing language does not count, so choosing Python
        // in an untouched draft leaves no copy behind.
        QTest::newRow("nothing typed") << "" << "python" << "" << false;
    }

    void typedCodeDraftsAreKept()
    {
        QFETCH(QString, name);
        QFETCH(QString, language);
        QFETCH(QString, code);
        QFETCH(bool, kept);
        const AuthoringDraft record = AuthoringDraftRules::codeRecord(
            objectOf(R"({"id":"p1","version":4,"name":"n","code":"b","language":"dsl"})"));
        // Starting from a copy of the record keeps id, project and version equal, so only the
        // three typed fields can decide the result.
        AuthoringDraft local = record;
        local.name = name;
        local.language = language;
        local.code = code;
        QCOMPARE(AuthoringDraftRules::keepsOwnCode(local, record), kept);
    }

    // A new draft keeps the language, kind, calendar, scope, basis and policy chosen.
    void freshKeepsTheBoxes()
    {
        const AuthoringDraft shown = AuthoringDraftFile::read(QStringLiteral("in1"), objectOf(writtenFinancialDraft), true);
        const AuthoringDraft next = AuthoringDraftRules::fresh(QStringLiteral("n1"), shown);
        QCOMPARE(next.id, QStringLiteral("n1"));
        QCOMPARE(next.calendarRef, shown.calendarRef);
        QCOMPARE(next.unitPolicy, shown.unitPolicy);
        // Only scope and basis survive from the shown selection: the ticked s1 is cleared and the
        // unknown "extra" key is gone.
        QCOMPARE(next.selection, objectOf(R"({"selectedStateIds":[],"scope":"parent","flowBasis":"quarter"})"));
        QVERIFY(next.name.isEmpty() && next.input.isEmpty() && next.declarations.isEmpty() && next.proofRefs.isEmpty());
    }
};

TOVRA_TEST(AuthoringDraftTest)

#include "authoring_draft_test.moc"
