/*
 * Drives the quant authoring page through its own widgets against a scripted service, and checks
 * that an answer arriving late lands on the draft that asked for it. Each data row names a mode, a
 * request sent from draft Alpha, the one reply of that request to hold back, and what happens to
 * the page meanwhile. The main test writes two draft files, opens the page, sends the request,
 * changes what is shown, then releases the reply and compares the screen, the files, the status
 * line and the request counts. The order matters: drafts and the held reply must be in place
 * before the page opens, and the request must have reached the service before the draft changes. A
 * second, smaller test removes Alpha's file while its answer is still held.
 */
#include "authoring_bench.h"
#include "quant_fixtures.h"

#include "quant/authoring_drafts.h"
#include "quant/quant_session_reply.h"
#include "quant/terminal_quant_authoring.h"
#include "support/service_fixture.h"
#include "support/test_registry.h"
#include "ui/dialogs/save_path.h"

#include <QCheckBox>
#include <QComboBox>
#include <QCryptographicHash>
#include <QCoreApplication>
#include <QDateTime>
#include <QDir>
#include <QFile>
#include <QJsonArray>
#include <QJsonDocument>
#include <QLabel>
#include <QLineEdit>
#include <QListWidget>
#include <QMessageBox>
#include <QNetworkAccessManager>
#include <QPlainTextEdit>
#include <QPointer>
#include <QPushButton>
#include <QNetworkReply>
#include <QTableWidget>
#include <QTemporaryDir>
#include <QTest>

#include <memory>

namespace {

// The first three strings are mode names, given to open() and folder(); the next three are the
// service paths under which requests are answered, held and counted.
const QString swFinancial = QStringLiteral("financial/inputs");
const QString swCode = QStringLiteral("code/projects");
const QString swComparison = QStringLiteral("statistical-quant/comparisons");
const QString swInputs = QStringLiteral("/quant/api/financial/inputs");
const QString swProjects = QStringLiteral("/quant/api/code/projects");
const QString swComparisons = QStringLiteral("/quant/api/statistical-quant/comparisons");

// Served as the standing answer and also as the held body of a start-up row, so a late answer
// differs from a prompt one only in its timing.
const QByteArray swCapabilities =
    R"j({"enabled":true,"runner":{"online":true},"operations":{"upload":true,"validate":true,"prepare":true}})j";
// Two calendars, because Alpha refers to cal-1 and Beta to cal-2: a calendar carried over from the
// other draft then shows as a wrong value.
const QByteArray swCalendars = R"j({"items":[{"calendarRef":"cal-1","label":"SSE"},{"calendarRef":"cal-2","label":"SZSE"}]})j";
// Exactly 20 bytes long, which the upload descriptor expected further down states as byteLength
// 20. Its SHA-256 is computed where needed, but that length is written by hand and must follow a
// change here.
const QByteArray swPack = R"j({"statements":[1,2]})j";
// Alpha's code as the account holds it once created.
const QByteArray swProject = R"j({"item":{"id":"p9","version":1,"name":"Alpha","language":"dsl","code":"rank(close)"}})j";
// The status line openSettled waits for in the financial mode. It is also the text expected after
// the start-up rows and, in the financial mode, after an account change.
const QString swReady = QStringLiteral("来源、状态与版本按账户能力开放。");

// Two drafts of each mode (the financial Alpha is the bench's): the same fields, a different
// value in each. Both financial drafts tick the state that requires "capex", each declaring it
// its own way.
const QByteArray swFinancialBeta = R"j({"name":"Beta","projectId":"","version":0,"language":"python","code":"","kind":"execution",
    "members":[],"financialInput":{"id":"in2","name":"Beta","status":"prepared","uploadSha256":"bb","packRoot":"root-2",
        "inputRoot":{"r":2},"selection":{"selectedStateIds":["s1","s2"],"scope":"parent","flowBasis":"quarter"},
        "unitPolicy":"verified_only"},
    "selection":{"selectedStateIds":["s1","s2"],"scope":"parent","flowBasis":"quarter"},"unitPolicy":"verified_only",
    "declarationsDraft":[{"id":"capex","unit":"CNY_100m","positive":false,"statement":"年报附注第七节列示单位"},
        {"id":"cash","unit":"","positive":false,"statement":""}],
    "calendarRef":"cal-2","proofRefs":"pb"})j";
// No project id and version 0: saving this draft creates a project with POST instead of updating
// one.
const QByteArray swCodeAlpha = R"j({"name":"Alpha","projectId":"","version":0,"language":"dsl","code":"rank(close)",
    "kind":"forecast","members":[]})j";
// The same draft already tied to project p1, which the deletion rows need in order to have an
// account project to delete.
const QByteArray swCodeAlphaLinked = R"j({"name":"Alpha","projectId":"p1","version":2,"language":"dsl","code":"rank(close)",
    "kind":"forecast","members":[]})j";
// Tied to p2 at version 5, so the record shown later with version 6 and other code is a newer copy
// of the same project.
const QByteArray swCodeBeta = R"j({"name":"Beta","projectId":"p2","version":5,"language":"python","code":"print(1)",
    "kind":"execution","members":[]})j";
// The two members match the read-back of comparison c1, from which the status line reports 2
// members.
const QByteArray swComparisonAlpha = R"j({"name":"Alpha","projectId":"","version":0,"language":"dsl","code":"",
    "kind":"forecast","members":["f1","f2"]})j";
// Members are out of order on purpose: the list on screen yields e1, e2, e3, while the file has to
// keep e3, e1, e2.
const QByteArray swComparisonBeta = R"j({"name":"Beta","projectId":"","version":0,"language":"python","code":"",
    "kind":"execution","members":["e3","e1","e2"]})j";
// Beta of Alpha's kind: the list is not read again when it is picked.
const QByteArray swComparisonBetaForecast = R"j({"name":"Beta","projectId":"","version":0,"language":"python","code":"",
    "kind":"forecast","members":["f3","f1"]})j";

// Account records the service reads back.
QJsonObject swInputRecord(const QString& id, const QString& status)
{
    // Starts from Alpha's input record and replaces id and status, so fields not set here are
    // Alpha's, also for in2. Only in3 gets the checksum of swPack, because it is the input that
    // the upload rows create from that pack.
    QJsonObject record = bodyObject(authoringAlphaInput);
    record.insert(QStringLiteral("id"), id);
    record.insert(QStringLiteral("status"), status);
    if (id == QLatin1String("in3"))
        record.insert(QStringLiteral("uploadSha256"),
                      QString::fromLatin1(QCryptographicHash::hash(swPack, QCryptographicHash::Sha256).toHex()));
    return record;
}

QByteArray swWrapped(const char* key, const QJsonObject& record)
{
    // Puts the record under one key, as the service answers do: with "input" the result is
    // {"input":{...}}.
    return compactJson(QJsonObject{{QLatin1String(key), record}});
}

QByteArray swFileBytes(const QString& folder, const QString& id)
{
    // A file that is missing or cannot be opened gives empty bytes. A comparison with swBytesOf
    // then fails, since even an empty object is written as a pair of braces.
    QFile file(folder + QLatin1Char('/') + id + QStringLiteral(".json"));
    return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray();
}

// The bytes a draft file holds for an object read with AuthoringDrafts::read.
QByteArray swBytesOf(const QJsonObject& stored)
{
    // QJsonObject keeps its keys sorted, so the order in which a test inserts expected values does
    // not affect these bytes. Equal objects give equal text, which is what allows whole files to
    // be compared.
    return QJsonDocument(stored).toJson(QJsonDocument::Indented);
}

}  // namespace

// How the draft shown changes (picked, new, a record shown, a reload, leaving and coming back,
// another account, another mode) while a request for draft Alpha is held back by the service,
// in each mode. Whatever happens, each draft keeps its own values on screen and in its file;
// the answer goes to Alpha, on screen or in its file, and the status line says so; nothing the
// account created is created twice.
class TerminalQuantAuthoringSwitchTest : public QObject, AuthoringBench {
    Q_OBJECT

    std::unique_ptr<QTemporaryDir> files;

    // The picker keeps the draft id as item data; without a current item the result is an empty
    // string.
    QString shownId() const { return child<QComboBox>("quantDraftPicker")->currentData().toString(); }

    void serveEverything()
    {
        // These are the standing answers. The main test queues its single held reply over them, so
        // the other steps of the same request are still answered at once.
        fx.own->on("GET", "/quant/api/financial/capabilities", Reply::json(200, swCapabilities));
        fx.own->on("GET", "/quant/api/financial/definitions", Reply::json(200, authoringDefinitions));
        fx.own->on("GET", "/quant/api/financial/calendars", Reply::json(200, swCalendars));
        // An upload takes three calls: POST creates in3, PUT sends the content, GET reads the
        // record back. Rows hold any one of them to stop the upload at that point.
        fx.own->on("POST", swInputs, Reply::json(200, R"j({"input":{"id":"in3"}})j"));
        fx.own->on("PUT", swInputs + "/in3/content", Reply::json(200, R"j({"ok":true})j"));
        fx.own->on("GET", swInputs + "/in3", Reply::json(200, swWrapped("input", swInputRecord("in3", "uploaded"))));
        fx.own->on("POST", swInputs + "/in1/validate", Reply::json(200, R"j({"input":{"id":"in1"}})j"));
        fx.own->on("POST", swInputs + "/in1/prepare", Reply::json(200, R"j({"input":{"id":"in1"}})j"));
        fx.own->on("POST", "/api/logout", Reply::json(200, "{}"));
        fx.own->on("GET", swInputs + "/in1", Reply::json(200, swWrapped("input", swInputRecord("in1", "ready_to_prepare"))));
        // A revision yields a new input, in4, and leaves in1 as it was; the GET below reads the
        // new one back.
        fx.own->on("POST", swInputs + "/in1/revisions", Reply::json(200, R"j({"input":{"id":"in4"}})j"));
        fx.own->on("GET", swInputs + "/in4", Reply::json(200, swWrapped("input", swInputRecord("in4", "prepared"))));
        fx.own->on("POST", swProjects, Reply::json(201, swProject));
        fx.own->on("GET", swProjects + "/p9", Reply::json(200, swProject));
        // Only the fact that this update is sent gets counted, at the very end of a row, so
        // refusing it has no effect on the checks.
        fx.own->on("PUT", swProjects + "/p9", Reply::json(409, R"j({"error":"version"})j"));
        // The deletion is confirmed by reading p1 again, where the 404 below means that the
        // project is gone.
        fx.own->on("DELETE", swProjects + "/p1", Reply::json(200, R"j({"ok":true})j"));
        fx.own->on("GET", swProjects + "/p1", Reply::json(404, R"j({"error":"not found"})j"));
        // Three items for forecasts and three for executions: openSettled waits for a count of 3
        // whichever kind the shown draft has.
        fx.own->on("GET", "/quant/api/statistical-quant/forecasts", Reply::json(200, R"j({"total":3,"items":[
            {"id":"f1","status":"done"},{"id":"f2","status":"done"},{"id":"f3","status":"done"}]})j"));
        fx.own->on("GET", "/quant/api/statistical-quant/executions", Reply::json(200, R"j({"total":3,"items":[
            {"id":"e1","status":"completed"},{"id":"e2","status":"completed"},{"id":"e3","status":"completed"}]})j"));
        fx.own->on("POST", swComparisons, Reply::json(200, R"j({"comparison":{"id":"c1"}})j"));
        fx.own->on("GET", swComparisons + "/c1", Reply::json(200, R"j({"comparison":{"id":"c1","kind":"forecast","members":["f1","f2"]}})j"));
    }

    // Alpha (newest, so the workbench opens on it) and Beta of a mode, as stored.
    QPair<QString, QString> writeDrafts(const QString& mode, const QString& request, const QString& how = QString())
    {
        // Returns the ids of Alpha and Beta, which are also their file names without the .json
        // ending. A failed write or time change gives a pair of empty strings, and callers check
        // the first one.
        const QString drafts = folder(account, mode);
        QByteArray alpha = swComparisonAlpha;
        QByteArray beta = how == QLatin1String("pick same kind") ? swComparisonBetaForecast : swComparisonBeta;
        QPair<QString, QString> ids{QStringLiteral("ca"), QStringLiteral("cb")};
        if (mode == swFinancial) {
            alpha = authoringFinancialAlpha;
            beta = swFinancialBeta;
            ids = {QStringLiteral("in1"), QStringLiteral("in2")};
        } else if (mode == swCode) {
            // Only a deletion needs Alpha tied to a project. Its file is then named after the
            // project, p1, instead of the local id da.
            const bool linked = request == QLatin1String("code delete");
            alpha = linked ? swCodeAlphaLinked : swCodeAlpha;
            beta = swCodeBeta;
            ids = {linked ? QStringLiteral("p1") : QStringLiteral("da"), QStringLiteral("p2")};
        }
        // Both files must exist before the page opens, because the tests expect Alpha and Beta in
        // the picker from the start.
        if (!AuthoringDrafts::write(drafts, ids.second, bodyObject(beta)) || !AuthoringDrafts::write(drafts, ids.first, bodyObject(alpha)))
            return {};
        // Two files written in quick succession can carry the same time, so Beta is set back by an
        // hour to make Alpha clearly the newest. ReadWrite is used because it opens the file
        // without emptying it, and setFileTime needs an open file.
        QFile older(drafts + QLatin1Char('/') + ids.second + QStringLiteral(".json"));
        if (!older.open(QIODevice::ReadWrite)
            || !older.setFileTime(QDateTime::currentDateTime().addSecs(-3600), QFileDevice::FileModificationTime))
            return {};
        return ids;
    }

    // The financial page's choices, as a draft file holds them.
    QJsonObject shownChoices() const
    {
        // Collects the choices from the widgets under the key names choicesOf uses, so that screen
        // and file compare as two plain objects. The combo boxes are read by item data, not by
        // their visible text.
        const QJsonArray states = QJsonArray::fromStringList(ticked("quantFinancialStates"));
        auto* table = child<QTableWidget>("quantFinancialDeclarations");
        QJsonArray rows;
        for (int row = 0; row < table->rowCount(); ++row) {
            // Column 0 is a plain item, while columns 1 to 3 hold widgets: unit, positive and
            // statement. Changing the table's columns means changing these indexes too.
            rows.append(QJsonObject{{QStringLiteral("id"), table->item(row, 0)->text()},
                                    {QStringLiteral("unit"), qobject_cast<QComboBox*>(table->cellWidget(row, 1))->currentData().toString()},
                                    {QStringLiteral("positive"), qobject_cast<QCheckBox*>(table->cellWidget(row, 2))->isChecked()},
                                    {QStringLiteral("statement"), qobject_cast<QLineEdit*>(table->cellWidget(row, 3))->text()}});
        }
        return {{QStringLiteral("selectedStateIds"), states},
                {QStringLiteral("scope"), child<QComboBox>("quantFinancialScope")->currentData().toString()},
                {QStringLiteral("flowBasis"), child<QComboBox>("quantFinancialBasis")->currentData().toString()},
                {QStringLiteral("unitPolicy"), child<QComboBox>("quantFinancialPolicy")->currentData().toString()},
                {QStringLiteral("declarationsDraft"), rows},
                {QStringLiteral("calendarRef"), child<QComboBox>("quantFinancialCalendar")->currentData().toString()},
                {QStringLiteral("proofRefs"), child<QLineEdit>("quantFinancialProofs")->text()}};
    }
    static QJsonObject choicesOf(const QJsonObject& draft)
    {
        // Flattens a draft into the shape of shownChoices: three values come from the nested
        // selection, the rest from the top level. A value absent from the draft leaves its key
        // out, so the comparison fails, as the screen side has all seven keys.
        const QJsonObject selection = draft.value(QLatin1String("selection")).toObject();
        return {{QStringLiteral("selectedStateIds"), selection.value(QLatin1String("selectedStateIds"))},
                {QStringLiteral("scope"), selection.value(QLatin1String("scope"))},
                {QStringLiteral("flowBasis"), selection.value(QLatin1String("flowBasis"))},
                {QStringLiteral("unitPolicy"), draft.value(QLatin1String("unitPolicy"))},
                {QStringLiteral("declarationsDraft"), draft.value(QLatin1String("declarationsDraft"))},
                {QStringLiteral("calendarRef"), draft.value(QLatin1String("calendarRef"))},
                {QStringLiteral("proofRefs"), draft.value(QLatin1String("proofRefs"))}};
    }
    // The comparison members ticked on screen.
    QStringList tickedMembers() const { return ticked("quantComparisonMembers"); }

    // Opens a mode and waits for its reads.
    void openSettled(const QString& mode, const QString& accountId)
    {
        // In the code mode nothing is waited for. A timeout in the waits below marks the test as
        // failed but only leaves this helper, so the caller goes on.
        bench->open(mode, accountId);
        if (mode == swFinancial)
            QTRY_COMPARE(statusText(), swReady);
        else if (mode == swComparison)
            QTRY_COMPARE(child<QListWidget>("quantComparisonMembers")->count(), 3);
    }

    void loadPack()
    {
        // Gives the shown draft a pack by way of the page's choose button. Each financial row does
        // this for Alpha, also when nothing is uploaded, so that a pack leaking into another draft
        // can be noticed.
        QFile pack(files->filePath(QStringLiteral("pack.json")));
        QVERIFY(pack.open(QIODevice::WriteOnly) && pack.write(swPack) == swPack.size());
        // Closing writes the buffered bytes to disk before the page reads the file by its path.
        pack.close();
        // Answers the path question directly, so no file dialog waits for a user. The path is
        // copied into the lambda, which therefore does not depend on the local QFile.
        setOpenPathPicker([path = pack.fileName()](QWidget*, const QString&, const QString&, SavePathAnswer answer) { answer(path); });
        child<QPushButton>("quantFinancialChoose")->click();
        // Checks that the page did not reject the pack as something other than a complete JSON
        // object.
        QVERIFY(child<QLabel>("quantAuthorStatus")->text() != QStringLiteral("输入包必须是完整 JSON 对象。"));
    }

    // Sends Alpha's request; its reply at heldPath is held back.
    void sendForAlpha(const QString& request)
    {
        // click() on a disabled button does nothing, which would show up only as a timeout later.
        // The check turns that into a failure carrying the button's name; it leaves the lambda,
        // not the whole helper.
        auto click = [this](const char* name) {
            auto* button = child<QPushButton>(name);
            QVERIFY2(button->isEnabled(), name);
            button->click();
        };
        if (request == QLatin1String("code delete")) {
            click("quantAuthorDelete");
            // The deletion waits for a confirmation box. It is looked up by object name until it
            // appears, and a timeout returns before the null pointer could be used.
            QMessageBox* box = nullptr;
            QTRY_VERIFY((box = bench->findChild<QMessageBox*>(QStringLiteral("quantCodeDeleteConfirm"))));
            box->button(QMessageBox::Yes)->click();
        } else if (request == QLatin1String("check")) {
            click("quantFinancialValidate");
        } else if (request == QLatin1String("prepare")) {
            // The studio shows Alpha's record, read again, ready to prepare: Alpha keeps its
            // choices and takes the record.
            bench->showItem(swInputRecord(QStringLiteral("in1"), QStringLiteral("ready_to_prepare")));
            click("quantFinancialPrepare");
        } else if (request == QLatin1String("revision")) {
            // The confirmation is ticked first; click() then requires the revise button to be
            // enabled.
            child<QCheckBox>("quantFinancialConfirm")->setChecked(true);
            click("quantFinancialRevise");
        } else {
            // Upload, code save and comparison save all use this one button, and the open mode
            // decides which request goes out.
            click("quantAuthorSave");
        }
    }

    // The change of the draft shown. Returns the draft a user then types into, in its folder.
    void change(const QString& how, const QString& mode, const QString& betaId)
    {
        // A name that matches no branch, such as "none", leaves the page as it is.
        if (how == QLatin1String("pick") || how == QLatin1String("pick same kind")) {
            QVERIFY(pickDraft(betaId));
        } else if (how == QLatin1String("sign out") || how == QLatin1String("failed sign-out")) {
            // As the window does: the client leaves the session, and once the service has
            // confirmed it the studio opens the workbench for a guest.
            if (how == QLatin1String("failed sign-out"))
                fx.own->queue("POST", "/api/logout", Reply::json(500, R"j({"error":"down"})j"));
            // Set for success and failure alike, so the wait below ends in both sign-out rows.
            bool answered = false;
            // The answer arrives later, so the page is held through a QPointer, which turns null
            // if the page is destroyed first.
            const QPointer<TerminalQuantAuthoring> page(bench.get());
            // Only a confirmed sign-out reopens the page, with an empty account id that stands for
            // a guest. After a refusal open() is not called and Alpha stays on screen.
            fx.api->logout([&answered, page, mode](const TovraResult& result) {
                answered = true;
                if (result.succeeded() && page)
                    page->open(mode, QString());
            });
            QTRY_VERIFY(answered);
        } else if (how == QLatin1String("new")) {
            child<QPushButton>("quantAuthorNew")->click();
        } else if (how == QLatin1String("show a record")) {
            // Both records belong to Beta: p2 in the code mode, in2 in the financial one. Each
            // brings account data that differs from what Beta's file holds.
            if (mode == swCode)
                bench->showItem(bodyObject(R"j({"id":"p2","version":6,"name":"Beta","code":"print(0)","language":"python"})j"));
            else
                bench->showItem(swInputRecord(QStringLiteral("in2"), QStringLiteral("ready_to_prepare")));
        } else if (how == QLatin1String("reload")) {
            // Opening the mode and account already open is what the rows call a reload.
            bench->open(mode, account);
        } else if (how == QLatin1String("tab away and back")) {
            // Goes to another mode and straight back without waiting, so the held request is still
            // open when Alpha returns.
            bench->open(QStringLiteral("universes"), account);
            bench->open(mode, account);
        } else if (how == QLatin1String("account change")) {
            // No drafts are written for acc-2 beforehand, so neither Alpha nor Beta should turn up
            // there.
            bench->open(mode, QStringLiteral("acc-2"));
        } else if (how == QLatin1String("mode change")) {
            // Code goes to comparison and the other modes go to code, so the target is never the
            // mode being left.
            bench->open(mode == swCode ? swComparison : swCode, account);
        }
    }

private slots:
    // Qt Test calls this before each data row, so draft files and request counts do not carry over
    // between rows.
    void init()
    {
        QVERIFY(startBench());
        // Assigning a new directory destroys the one from the previous row, which removes its pack
        // file.
        files = std::make_unique<QTemporaryDir>();
    }

    // Called after a failed row as well, so the bench is stopped before the next one starts.
    void cleanup() { stopBench(); }

    // A row consists of the mode, the change of draft, the request and the held reply. The held
    // method and path decide how far the request gets: with the PUT of in3's content held, the
    // create has already been answered, while with the POST held it has not. The status and body
    // are what the service says once released.
    void eachDraftKeepsItsOwn_data()
    {
        QTest::addColumn<QString>("mode");
        QTest::addColumn<QString>("how");
        QTest::addColumn<QString>("request");
        QTest::addColumn<QByteArray>("heldMethod");
        QTest::addColumn<QString>("heldPath");
        QTest::addColumn<int>("heldStatus");
        QTest::addColumn<QByteArray>("heldBody");
        const QByteArray none;
        const QByteArray get("GET");
        const QByteArray post("POST");
        const QByteArray put("PUT");
        const QString in3 = swInputs + "/in3";
        const QByteArray created = R"j({"input":{"id":"in3"}})j";
        const QByteArray checked = R"j({"input":{"id":"in1"}})j";
        const QByteArray uploaded = swWrapped("input", swInputRecord("in3", "uploaded"));
        const QByteArray verified = swWrapped("input", swInputRecord("in1", "ready_to_prepare"));
        // The reference return type is spelled out because a lambda would otherwise deduce a plain
        // QTestData and return a copy.
        auto row = [](const char* name) -> QTestData& { return QTest::newRow(name); };

        // 1. Both declare "capex": the row shown and written for Beta is Beta's; 6. Alpha's pack
        // stays Alpha's.
        row("financial, pick, nothing in flight") << swFinancial << "pick" << "none" << none << QString() << 0 << none;
        // Held at the create: Alpha has no input id yet when Beta takes the screen.
        row("financial, pick, upload create") << swFinancial << "pick" << "upload" << post << swInputs << 200 << created;
        // A refused create leaves no input behind, so Alpha keeps only the request's own id,
        // checksum and descriptor.
        row("financial, pick, upload create refused") << swFinancial << "pick" << "upload" << post << swInputs << 500
                                                      << QByteArray(R"j({"error":"busy"})j");
        // Here the create succeeded and the content was refused, so Alpha must also keep in3 for
        // the next attempt.
        row("financial, pick, upload content refused") << swFinancial << "pick" << "upload" << put << in3 + "/content" << 503
                                                       << QByteArray(R"j({"error":"later"})j");
        row("financial, show a record, upload read-back") << swFinancial << "show a record" << "upload" << get << in3 << 200 << uploaded;
        // 4. An answer after a reload or an account change is applied, never dropped.
        row("financial, reload, upload content") << swFinancial << "reload" << "upload" << put << in3 + "/content" << 200
                                                 << QByteArray(R"j({"ok":true})j");
        row("financial, account change, upload create") << swFinancial << "account change" << "upload" << post << swInputs << 200
                                                        << created;
        row("financial, new, upload read-back") << swFinancial << "new" << "upload" << get << in3 << 200 << uploaded;
        // 5. A read-back keeps what was typed into the input's draft.
        row("financial, nothing, check read-back") << swFinancial << "none" << "check" << get << swInputs + "/in1" << 200 << verified;
        // Holds the operation itself, so its read-back still has to follow while Beta is shown.
        row("financial, pick, check") << swFinancial << "pick" << "check" << post << swInputs + "/in1/validate" << 200 << checked;
        row("financial, pick, check refused") << swFinancial << "pick" << "check" << post << swInputs + "/in1/validate" << 502
                                              << QByteArray(R"j({"error":"node"})j");
        // Alpha takes a fresh record before this request, so its expected file changes even before
        // the answer.
        row("financial, pick, prepare") << swFinancial << "pick" << "prepare" << post << swInputs + "/in1/prepare" << 200 << checked;
        // A refused operation is repeated as the same request, also after leaving the draft.
        row("financial, pick, revision refused") << swFinancial << "pick" << "revision" << post << swInputs + "/in1/revisions"
                                                 << 502 << QByteArray(R"j({"error":"node"})j");
        // Signed out meanwhile: the answer is the left session's; a guest meets none of it.
        row("financial, sign out, upload create") << swFinancial << "sign out" << "upload" << post << swInputs << 200 << created;
        row("financial, sign out, check") << swFinancial << "sign out" << "check" << post << swInputs + "/in1/validate" << 200
                                          << checked;
        // Alpha is on screen again when the answer comes, so the short status for the shown draft
        // is expected, not the one naming Alpha.
        row("financial, tab away and back, check") << swFinancial << "tab away and back" << "check" << post
                                                   << swInputs + "/in1/validate" << 200 << checked;
        // Verified, the revision's id leaves Alpha as the new version takes the screen.
        row("financial, nothing, revision") << swFinancial << "none" << "revision" << post << swInputs + "/in1/revisions" << 200
                                            << QByteArray(R"j({"input":{"id":"in4"}})j");
        row("financial, mode change, revision") << swFinancial << "mode change" << "revision" << post << swInputs + "/in1/revisions"
                                                << 200 << QByteArray(R"j({"input":{"id":"in4"}})j");
        row("financial, pick, start-up reads, definitions last") << swFinancial << "pick" << "start-up" << get
                                                                << QStringLiteral("/quant/api/financial/definitions") << 200 << authoringDefinitions;
        // The start-up rows hold one of the three reads in turn and pick Beta meanwhile. Whichever
        // read comes last must fill the page with Beta's choices.
        row("financial, pick, start-up reads, calendars last") << swFinancial << "pick" << "start-up" << get
                                                              << QStringLiteral("/quant/api/financial/calendars") << 200 << swCalendars;
        row("financial, pick, start-up reads, capabilities last") << swFinancial << "pick" << "start-up" << get
                                                                 << QStringLiteral("/quant/api/financial/capabilities") << 200
                                                                 << swCapabilities;
        // 3. A deletion's answer is Alpha's; 7. a save's read-back does not take the screen.
        row("code, pick, delete check") << swCode << "pick" << "code delete" << get << swProjects + "/p1" << 404
                                        << QByteArray(R"j({"error":"not found"})j");
        // The create has been answered and only the read of p9 is held, which separates a late
        // read-back from a late save.
        row("code, pick, save read-back") << swCode << "pick" << "code save" << get << swProjects + "/p9" << 200 << swProject;
        row("code, pick, save refused") << swCode << "pick" << "code save" << post << swProjects << 409
                                        << QByteArray(R"j({"error":"version"})j");
        row("code, sign out, save") << swCode << "sign out" << "code save" << post << swProjects << 201 << swProject;
        // The sign-out failed, but the save's outcome is unknown: no conflict is claimed.
        row("code, failed sign-out, save") << swCode << "failed sign-out" << "code save" << post << swProjects << 201 << swProject;
        // 4. A project created while another draft was shown is linked to its draft.
        row("code, new, save") << swCode << "new" << "code save" << post << swProjects << 201 << swProject;
        row("code, show a record, save") << swCode << "show a record" << "code save" << post << swProjects << 201 << swProject;
        row("code, reload, save") << swCode << "reload" << "code save" << post << swProjects << 201 << swProject;
        row("code, account change, save") << swCode << "account change" << "code save" << post << swProjects << 201 << swProject;
        // Holds the DELETE itself, while the row "delete check" above holds the read that confirms
        // it.
        row("code, mode change, delete") << swCode << "mode change" << "code delete" << QByteArray("DELETE") << swProjects + "/p1"
                                         << 200 << QByteArray(R"j({"ok":true})j");
        // 2. The member list is ticked as the draft shown has it.
        row("comparison, pick, nothing in flight") << swComparison << "pick" << "none" << none << QString() << 0 << none;
        // Beta is of the other kind here, so forecasts must give way to executions in the list; in
        // the "same kind" rows only the ticks change.
        row("comparison, pick, save") << swComparison << "pick" << "comparison save" << post << swComparisons << 200
                                      << QByteArray(R"j({"comparison":{"id":"c1"}})j");
        row("comparison, pick same kind, nothing in flight") << swComparison << "pick same kind" << "none" << none << QString() << 0
                                                             << none;
        row("comparison, pick same kind, save") << swComparison << "pick same kind" << "comparison save" << post << swComparisons
                                                << 200 << QByteArray(R"j({"comparison":{"id":"c1"}})j");
        // 7. A new comparison draft can be saved.
        row("comparison, new, nothing in flight") << swComparison << "new" << "none" << none << QString() << 0 << none;
    }

    void eachDraftKeepsItsOwn()
    {
        // The names and types fetched here must match the columns declared in the data function.
        QFETCH(QString, mode);
        QFETCH(QString, how);
        QFETCH(QString, request);
        QFETCH(QByteArray, heldMethod);
        QFETCH(QString, heldPath);
        QFETCH(int, heldStatus);
        QFETCH(QByteArray, heldBody);
        serveEverything();
        const auto [alphaId, betaId] = writeDrafts(mode, request, how);
        // An empty id means the drafts could not be written.
        QVERIFY(!alphaId.isEmpty());
        const QString drafts = folder(account, mode);
        // Two flags for the sign-out rows: guest when it succeeds, stale when it was attempted at
        // all. A stale answer counts as not applied even if its status is 200 or 201.
        const bool guest = how == QLatin1String("sign out");
        const bool stale = guest || how == QLatin1String("failed sign-out");
        const bool picked = how == QLatin1String("pick") || how == QLatin1String("pick same kind");
        const QJsonObject alpha = AuthoringDrafts::read(drafts, alphaId);
        const QJsonObject beta = AuthoringDrafts::read(drafts, betaId);
        // Establishes that reading a draft and writing it again gives the same bytes. The byte
        // comparisons below depend on this.
        QCOMPARE(swFileBytes(drafts, alphaId), swBytesOf(alpha));
        const bool financial = mode == swFinancial;
        auto* name = child<QLineEdit>("quantAuthorName");

        const bool held = request != QLatin1String("none");
        // Queued before the page opens, because the start-up reads go out as soon as it does.
        if (held) {
            Reply reply = Reply::json(heldStatus, heldBody);
            reply.hold = true;
            fx.own->queue(heldMethod, heldPath, reply);
        }
        // With a start-up read held, openSettled would wait for a state that cannot be reached
        // yet, so the page is opened without waiting.
        if (request == QLatin1String("start-up"))
            bench->open(mode, account);
        else
            openSettled(mode, account);
        // Everything after this assumes that Alpha is the draft on screen and the one the request
        // is sent for.
        QCOMPARE(name->text(), QStringLiteral("Alpha"));
        QCOMPARE(shownId(), alphaId);
        if (financial)
            loadPack();
        if (held && request != QLatin1String("start-up"))
            sendForAlpha(request);
        // Waits until the request has reached the service. Changing the draft earlier would no
        // longer test a change during a running request.
        if (held)
            QTRY_COMPARE(fx.own->heldCount(), 1);

        change(how, mode, betaId);
        // After these changes Alpha is the shown draft, either untouched or opened again. The
        // comparison below works in both directions: Alpha must be shown in these cases and must
        // not be in the others.
        const bool alphaShown = how == QLatin1String("none") || how == QLatin1String("reload") || how == QLatin1String("tab away and back")
            || how == QLatin1String("failed sign-out");
        QCOMPARE(shownId() == alphaId, alphaShown);
        // Id and folder of the draft now on screen. For an account or mode change it lives in a
        // different folder from Alpha's.
        const QString otherId = shownId();
        const QString otherFolder = how == QLatin1String("account change") ? folder(QStringLiteral("acc-2"), mode)
            : how == QLatin1String("mode change")                       ? folder(account, mode == swCode ? swComparison : swCode)
                                                                         : drafts;
        // Typed into the draft now shown unless it is Alpha, whose answer is still to come, or
        // a guest's, which has no file.
        if (!alphaShown && !guest)
            name->setText(name->text() + QStringLiteral("+"));
        // Read straight after typing, with no wait: the new name must already be in the file, so
        // Beta reads "Beta+".
        const QJsonObject other = AuthoringDrafts::read(otherFolder, otherId);

        // What the draft now shown is, on screen: its own values, nothing of Alpha's.
        if (picked) {
            // The whole file is compared, so picking Beta and typing into it may alter the name
            // and nothing else.
            QJsonObject typed = beta;
            typed.insert(QStringLiteral("name"), QStringLiteral("Beta+"));
            QCOMPARE(swFileBytes(drafts, betaId), swBytesOf(typed));
        }
        // Left out after a mode change, because the financial widgets then no longer describe the
        // shown draft.
        if (financial && !alphaShown && !guest && how != QLatin1String("mode change")) {
            QVERIFY(!child<QPushButton>("quantAuthorSave")->isEnabled());  // no pack of its own
            if (request != QLatin1String("start-up"))
                QCOMPARE(shownChoices(), choicesOf(other));
        }
        if (mode == swComparison) {
            // Sorted because the ticks are read in list order: Beta's e3, e1, e2 becomes e1, e2,
            // e3. The wait covers the case where the list has to be read again for another kind.
            QStringList members = other.value(QLatin1String("members")).toVariant().toStringList();
            members.sort();
            QTRY_COMPARE(tickedMembers(), members);
        }
        if (how == QLatin1String("show a record") && financial) {
            // The input's local draft keeps its choices; the record is the account's copy.
            QCOMPARE(choicesOf(other), choicesOf(beta));
            QCOMPARE(other.value(QLatin1String("financialInput")).toObject(), swInputRecord("in2", "ready_to_prepare"));
        } else if (how == QLatin1String("show a record")) {
            // The project's local code is kept in a draft of its own before the account's
            // version takes the project's draft.
            int forks = 0;
            // Looks for a draft other than Beta's with Beta's earlier code and project p2. Alpha
            // has different code and no project, so it is not counted, and exactly one copy must
            // exist.
            for (const AuthoringDrafts::Entry& entry : AuthoringDrafts::list(drafts)) {
                const QJsonObject draft = AuthoringDrafts::read(drafts, entry.id);
                forks += entry.id != betaId && draft.value(QLatin1String("code")) == beta.value(QLatin1String("code"))
                    && draft.value(QLatin1String("projectId")) == QJsonValue(QStringLiteral("p2"));
            }
            QCOMPARE(forks, 1);
            QCOMPARE(other.value(QLatin1String("code")).toString(), QStringLiteral("print(0)"));
        }

        // The answer.
        const QString awayPrefix = QStringLiteral("草稿「Alpha」：");
        // Success for a draft not shown reads as prefix, what happened, then this ending; failure
        // is the next string followed by the reason. A refused create, for instance, ends in
        // "busy".
        const QString awayEnd = QStringLiteral("当前草稿未改动，请刷新账户记录。");
        const QString failedAway = QStringLiteral("草稿「Alpha」的请求未完成，当前草稿未改动：");
        const QString verifiedHere = QStringLiteral("已保存并重新读取账户记录。");
        QJsonObject expectedAlpha = alpha;
        QString expectedStatus;
        // A 404 is no failure here, since it is the reply that confirms a deletion. So 409 fails,
        // 404 and 201 do not, and 201 after a sign-out attempt does.
        const bool fails = (heldStatus >= 300 && heldStatus != 404) || stale;
        if (held) {
            const int creates = request == QLatin1String("upload") ? fx.own->count("POST", swInputs) : 0;
            // An answer says nothing to a guest or to another account: it has ended once the
            // client has taken its last reply (the manager tells before the client acts on it,
            // in the same call).
            auto* network = fx.api->findChild<QNetworkAccessManager*>();
            QVERIFY(network);
            // Collects the paths of finished replies. The connection is made before the release,
            // or a quick reply could finish unrecorded.
            QStringList finished;
            const QMetaObject::Connection recording = connect(
                network, &QNetworkAccessManager::finished, this, [&finished](QNetworkReply* reply) { finished.append(reply->url().path()); });
            fx.own->releaseAll();
            // The last reply to wait for where the status line gives no sign. After a sign-out
            // attempt it is the held one; after an account change it is the read-back, in3 for an
            // upload and p9 for a project. In the other rows it is empty and the wait further down
            // is enough.
            const QString last = stale ? heldPath
                : how != QLatin1String("account change") ? QString()
                : request == QLatin1String("upload") ? swInputs + QStringLiteral("/in3")
                                                     : swProjects + QStringLiteral("/p9");
            if (!last.isEmpty())
                QTRY_VERIFY(finished.contains(last));
            // The lambda refers to the local list, so it has to be disconnected before that list
            // goes out of scope.
            disconnect(recording);
            if (request == QLatin1String("upload")) {
                // The request id is made by the page, so the expected value is taken from the body
                // that was actually sent.
                const QJsonObject create = sent("POST", swInputs).value(0);
                QJsonObject ids{{QStringLiteral("uploadRequestId"), create.value(QLatin1String("requestId"))},
                                {QStringLiteral("packSha256"),
                                 QString::fromLatin1(QCryptographicHash::hash(swPack, QCryptographicHash::Sha256).toHex())},
                                {QStringLiteral("uploadDescriptor"),
                                 bodyObject(R"j({"name":"Alpha","calendarRef":"cal-1","proofRefs":["pa"],"byteLength":20})j")}};
                // Counted before the release: a single create had gone out, with nothing repeated
                // while the draft changed.
                QCOMPARE(creates, 1);
                // True for the 503 on the content too, because the create had succeeded by then.
                // After a sign-out the answer is not applied and the id is left out.
                if (heldStatus != 500 && !stale)  // the create answered: the input is the draft's from now on
                    ids.insert(QStringLiteral("uploadedInputId"), QStringLiteral("in3"));
                expectedAlpha.insert(QStringLiteral("requests"), ids);
                // Only the create is refused with 500 and only the content with 503, so the status
                // code alone tells the two failures apart.
                if (heldStatus == 500) {
                    expectedStatus = failedAway + QStringLiteral("busy");
                } else if (heldStatus == 503) {
                    expectedStatus = failedAway + QStringLiteral("上传未确认，输入描述已保留，可使用同一请求重试。later");
                } else {
                    expectedStatus = alphaShown ? verifiedHere
                                                : awayPrefix + QStringLiteral("已上传并重新读取账户记录 in3，已存为草稿；") + awayEnd;
                }
            } else if (request == QLatin1String("check") || request == QLatin1String("prepare")
                       || (request == QLatin1String("revision") && fails)) {
                // The record was shown before the request was sent, so Alpha's file holds it
                // whatever the answer is.
                if (request == QLatin1String("prepare"))
                    expectedAlpha.insert(QStringLiteral("financialInput"), swInputRecord("in1", "ready_to_prepare"));
                if (fails) {
                    // The operation's id stays with Alpha until it is verified.
                    const QJsonObject filed = AuthoringDrafts::read(drafts, alphaId).value(QLatin1String("requests")).toObject();
                    // The test does not compute the digest itself: it requires one to be present
                    // and takes the filed value over. The request id, by contrast, is checked
                    // against the body that was sent.
                    QVERIFY(!filed.value(QLatin1String("operationDigest")).toString().isEmpty());
                    expectedAlpha.insert(QStringLiteral("requests"),
                                         QJsonObject{{QStringLiteral("operationRequestId"),
                                                      sent("POST", heldPath).value(0).value(QLatin1String("requestId"))},
                                                     {QStringLiteral("operationDigest"), filed.value(QLatin1String("operationDigest"))}});
                    // After a sign-out this text is replaced below by the guest's; it counts for
                    // the refused rows.
                    expectedStatus = failedAway + QStringLiteral("node");
                } else {
                    // Alpha takes the record as read back, and no request ids are expected to
                    // remain from the operation.
                    expectedAlpha.insert(QStringLiteral("financialInput"), swInputRecord("in1", "ready_to_prepare"));
                    expectedStatus = alphaShown ? verifiedHere
                                                : awayPrefix + QStringLiteral("账户记录 in1 已保存并重新读取，已记入该草稿；") + awayEnd;
                }
            } else if (request == QLatin1String("revision")) {
                // Alpha's expected file stays as first read, because the new input in4 is kept as
                // a draft of its own.
                expectedStatus = alphaShown ? verifiedHere
                                            : awayPrefix + QStringLiteral("账户记录 in4 已保存并重新读取，已存为草稿；") + awayEnd;
            } else if (request == QLatin1String("code save") && heldStatus == 409) {
                // Alpha's expected file is not touched here: after a refused save it keeps its
                // code and stays without a project.
                expectedStatus = failedAway + QStringLiteral("账户项目版本已变更。本机改动保留，请读取新版本后合并。");
            } else if (request == QLatin1String("code save") && stale) {
                // Reached by both sign-out rows. The failed one shows this text, while for a guest
                // it is replaced below.
                expectedStatus = QStringLiteral("保存结果尚未核验；本机草稿保留，请刷新账户记录。");
            } else if (request == QLatin1String("code save")) {
                // The values of swProject: Alpha is now tied to p9 at version 1, and its code is
                // unchanged.
                expectedAlpha.insert(QStringLiteral("projectId"), QStringLiteral("p9"));
                expectedAlpha.insert(QStringLiteral("version"), 1);
                expectedStatus = alphaShown ? verifiedHere
                                            : awayPrefix + QStringLiteral("已保存为账户项目 p9 v1 并重新读取，已记入该草稿；") + awayEnd;
            } else if (request == QLatin1String("code delete")) {
                // Only the tie to the project goes, back to an empty id and version 0; name and
                // code stay in the draft.
                expectedAlpha.insert(QStringLiteral("projectId"), QString());
                expectedAlpha.insert(QStringLiteral("version"), 0);
                expectedStatus = awayPrefix + QStringLiteral("账户项目 p1 已删除，该草稿保留为本机草稿；") + awayEnd;
            } else if (request == QLatin1String("comparison save")) {
                // The id and the count of 2 come from the read-back of c1. Alpha's file does not
                // change when a comparison is saved.
                expectedStatus = awayPrefix + QStringLiteral("已保存比较 c1 · 2 项成员并重新读取；") + awayEnd;
            } else {
                expectedStatus = swReady;
            }
            // Another account's work is not told to whoever is signed in now, nor to a guest.
            if (guest)
                expectedStatus = QStringLiteral("登录后使用账户工作区。");
            else if (how == QLatin1String("account change"))
                expectedStatus = financial ? swReady : QString();
            // The answer ends with the status line and Alpha's file (a dropped answer ends
            // nowhere: the checks below show what it left undone).
            // A verified upload ends by keeping the input's draft, said or not.
            const bool uploaded = request == QLatin1String("upload") && heldStatus < 300 && !stale;
            (void)TOVRA_WAIT_FOR(
                [&] {
                    // After an account change the status and Alpha's file may already match before
                    // the new draft is written, so in3.json is awaited as a condition of its own.
                    return statusText() == expectedStatus && swFileBytes(drafts, alphaId) == swBytesOf(expectedAlpha)
                        && (!uploaded || QFile::exists(drafts + QStringLiteral("/in3.json")));
                });
            // Nothing may be left waiting at the service, or a later reply could still change what
            // is compared below.
            QCOMPARE(fx.own->heldCount(), 0);
        }
        // Alpha's file holds the answer and nothing else; the draft shown holds what was typed.
        QCOMPARE(swFileBytes(drafts, alphaId), swBytesOf(expectedAlpha));
        // Without a held request no expected status was built, so there is nothing to compare.
        if (held)
            QCOMPARE(statusText(), expectedStatus);
        if (!alphaShown && !guest) {
            // The same draft must still be shown, with the typed name on screen and in its file,
            // and its other fields as they were before the answer.
            QJsonObject typed = other;
            typed.insert(QStringLiteral("name"), name->text());
            QCOMPARE(AuthoringDrafts::read(otherFolder, otherId), typed);
            QCOMPARE(name->text(), other.value(QLatin1String("name")).toString());
            QCOMPARE(shownId(), otherId);
        }
        if (picked) {
            QJsonObject typed = beta;
            typed.insert(QStringLiteral("name"), QStringLiteral("Beta+"));
            // The same byte comparison as before the release, now showing that the answer did not
            // reach Beta's file.
            QCOMPARE(swFileBytes(drafts, betaId), swBytesOf(typed));
            QCOMPARE(name->text(), QStringLiteral("Beta+"));
            // Once every read has answered, the screen is Beta's.
            if (financial)
                QCOMPARE(shownChoices(), choicesOf(typed));
            // Literal lists instead of a sorted copy: the executions for plain "pick", the
            // forecasts for "pick same kind".
            if (mode == swComparison)
                QCOMPARE(tickedMembers(), how == QLatin1String("pick") ? QStringList({"e1", "e2", "e3"}) : QStringList({"f1", "f3"}));
            if (financial) {
                // What is ticked from now on is Beta's.
                child<QListWidget>("quantFinancialStates")->item(1)->setCheckState(Qt::Unchecked);
                // Beta had s1 and s2 ticked and the second was just cleared, so s1 must remain. It
                // is read without waiting, so the tick has to be written at once.
                QCOMPARE(AuthoringDrafts::read(drafts, betaId).value(QLatin1String("selection")).toObject()
                             .value(QLatin1String("selectedStateIds")),
                         QJsonValue(QJsonArray{QStringLiteral("s1")}));
                QCOMPARE(swFileBytes(drafts, alphaId), swBytesOf(expectedAlpha));
            }
            // The exact folder listing, so a stray extra draft fails as well. Only an upload that
            // went through adds a file, in3.json; the one revision row that picks Beta is refused
            // and adds none.
            QStringList names{alphaId + ".json", betaId + ".json"};
            if (request == QLatin1String("upload") && heldStatus < 300 && !stale)
                names.append(QStringLiteral("in3.json"));
            names.sort();
            QCOMPARE(QDir(drafts).entryList(QDir::Files, QDir::Name), names);
        }
        if (mode == swComparison && how == QLatin1String("new")) {
            // The new draft is saved from the artefacts listed.
            auto* members = child<QListWidget>("quantComparisonMembers");
            // Ticks two of the three listed items, after which Save must be enabled with no
            // further step.
            members->item(0)->setCheckState(Qt::Checked);
            members->item(2)->setCheckState(Qt::Checked);
            QVERIFY(child<QPushButton>("quantAuthorSave")->isEnabled());
        }
        // One change is expected only when a held request succeeded while Alpha was on screen.
        // Answers for a draft left behind, failures, sign-outs and start-up reads must give 0.
        QCOMPARE(changes, held && alphaShown && !fails && request != QLatin1String("start-up") ? 1 : 0);

        // A refused operation asked again from Alpha, shown again, is the same request.
        if (fails && !stale && (request == QLatin1String("check") || request == QLatin1String("revision"))) {
            QVERIFY(pickDraft(alphaId));
            // Sends the same operation with the same choices. The second body must carry the first
            // one's request id, so that it counts as a repeat and not as new work.
            sendForAlpha(request);
            QTRY_COMPARE(fx.own->count("POST", heldPath), 2);
            const QList<QJsonObject> bodies = sent("POST", heldPath);
            QCOMPARE(bodies.at(1).value(QLatin1String("requestId")), bodies.at(0).value(QLatin1String("requestId")));
        }

        // Alpha's next save: what the account created is updated, never created again.
        if ((request == QLatin1String("code save") && !fails) || (request == QLatin1String("upload") && heldStatus != 500 && !stale)) {
            // Returns to Alpha's own account and mode, which a change of account or mode has left.
            // If Alpha is still shown and listed, nothing is reopened.
            if (bench->findChild<QComboBox*>(QStringLiteral("quantDraftPicker"))->findData(alphaId) < 0 || !alphaShown)
                openSettled(mode, account);
            QVERIFY(pickDraft(alphaId));
            if (financial)
                loadPack();
            auto* save = child<QPushButton>("quantAuthorSave");
            // Another account's answer ends unsaid: Alpha waits until its read-back is done.
            QTRY_VERIFY(save->isEnabled());
            // The second save must build on what the first one created.
            save->click();
            if (financial) {
                // The first attempt sent the content once, so a total of 2 shows that the save
                // reused in3, and the create count must still be 1.
                QTRY_COMPARE(fx.own->count("PUT", swInputs + "/in3/content"), 2);
                QCOMPARE(fx.own->count("POST", swInputs), 1);
            } else {
                // A single update of p9 and still a single create: the save used the project id
                // filed in Alpha.
                QTRY_COMPARE(fx.own->count("PUT", swProjects + "/p9"), 1);
                QCOMPARE(fx.own->count("POST", swProjects), 1);
            }
        }
    }

    // An answer whose draft file is gone meanwhile is said, not applied to the draft shown.
    void answerForAGoneDraftIsSaid()
    {
        // Uses the code mode with an unlinked Alpha, so the answer carries a new project id that
        // has to be filed somewhere.
        serveEverything();
        const auto [alphaId, betaId] = writeDrafts(swCode, QStringLiteral("code save"));
        QVERIFY(!alphaId.isEmpty());
        const QString drafts = folder(account, swCode);
        Reply reply = Reply::json(201, swProject);
        reply.hold = true;
        fx.own->queue("POST", swProjects, reply);
        openSettled(swCode, account);
        sendForAlpha(QStringLiteral("code save"));
        QTRY_COMPARE(fx.own->heldCount(), 1);
        // Beta must take the screen before Alpha's file is removed, so that the answer finds
        // neither Alpha shown nor its file.
        QVERIFY(pickDraft(betaId));
        // Taken before the answer arrives, to compare against afterwards.
        const QByteArray beta = swFileBytes(drafts, betaId);
        QVERIFY(QFile::remove(drafts + QLatin1Char('/') + alphaId + QStringLiteral(".json")));
        fx.own->releaseAll();
        // The account did create p9, so the message still names it and adds that it could not be
        // noted in the draft.
        QTRY_COMPARE(statusText(),
                                  QStringLiteral("草稿「Alpha」：已保存为账户项目 p9 v1 并重新读取，未能记入该草稿（草稿已不在或已换了记录）；"
                                                 "当前草稿未改动，请刷新账户记录。"));
        // Beta must not receive Alpha's project id in its file, nor its name on screen.
        QCOMPARE(swFileBytes(drafts, betaId), beta);
        QCOMPARE(child<QLineEdit>("quantAuthorName")->text(), QStringLiteral("Beta"));
        // The answer must not bring the removed draft back either.
        QVERIFY(!QFile::exists(drafts + QLatin1Char('/') + alphaId + QStringLiteral(".json")));
    }
};

// Registers the class with the test runner. As the Q_OBJECT class is defined in a .cpp file, the
// .moc include below has to follow it.
TOVRA_TEST(TerminalQuantAuthoringSwitchTest)

#include "terminal_quant_authoring_switch_test.moc"
