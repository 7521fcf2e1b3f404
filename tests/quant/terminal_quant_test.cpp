/*
 * Runs the complete quant page against scripted HTTP replies and checks what it shows, what it
 * sends and where it refuses to send. Most tests register replies, call signIn to get an account,
 * a loaded list and the workspace id, and then press buttons or call page methods and read the
 * recorded requests. Several hold a reply back, change the account or the draft, and release it,
 * because the page must match an answer to the state it was asked for. A reply registered later
 * for the same route replaces the earlier one, and queued replies are used before it. File pickers
 * are replaced for the whole run and answer from openAnswer and saveAnswer.
 */
#include "quant_fixtures.h"

#include "quant/terminal_quant.h"

#include "quant/authoring_drafts.h"
#include "quant/quant_routes.h"
#include "quant/quant_session_reply.h"
#include "quant/strategy_document.h"
#include "quant/terminal_quant_community.h"
#include "quant/terminal_quant_sources.h"
#include "quant/terminal_quant_studio.h"
#include "quant/terminal_strategy.h"
#include "quant/terminal_summary.h"
#include "support/service_fixture.h"
#include "support/test_registry.h"
#include "ui/dialogs/save_path.h"
#include "ui/look/desktop_labels.h"

#include <QComboBox>
#include <QDialog>
#include <QDir>
#include <QFile>
#include <QFormLayout>
#include <QJsonArray>
#include <QJsonDocument>
#include <QLabel>
#include <QLineEdit>
#include <QListWidget>
#include <QPlainTextEdit>
#include <QPointer>
#include <QPushButton>
#include <QScopeGuard>
#include <QStackedWidget>
#include <QTabWidget>
#include <QTemporaryDir>
#include <QTest>
#include <QTreeWidget>

namespace {

// Differs from the workspace id the default session reply names; the tests use it wherever a
// workspace must not match.
const QString otherWorkspace = QStringLiteral("7c2f0b63-04b5-4d2f-9a1f-2d3e4f5a6b7c");

// Wraps rows in the form the list routes answer with. itemsReply({}) gives {"items":[]}, a list
// that loaded and is empty.
QByteArray itemsReply(const QJsonArray& items)
{
    return QJsonDocument(QJsonObject{{QStringLiteral("items"), items}}).toJson(QJsonDocument::Compact);
}

const QString readyDatasetId = QStringLiteral("9d3a1c74-15c6-4e30-8b2f-3e4f5a6b7c8d");

// Shared by the list row and the detail, so both carry the same reference. The digest is 64
// lower-case hex digits.
QJsonObject readyDatasetRef()
{
    return {{"datasetId", readyDatasetId}, {"datasetRoot", QString(64, QLatin1Char('b'))}, {"version", 2},
            {"format", "tovra.quant.research_dataset"}};
}

// A ready frozen dataset that admits one research model.
QJsonObject datasetDetail()
{
    // The preferred profile is the same as that of the single admission, and the ready, eligible
    // and available marks are all set, because the sources test waits for the bind button to
    // become enabled on this dataset.
    return {{"datasetRef", readyDatasetRef()},
            {"name", "Ready"},
            {"status", "ready"},
            {"researchBindingEnabled", true},
            {"preferredResearchAdmission", QJsonObject{{"profile", "financial_fundamental_auto_50_v1"}}},
            {"researchAdmissions", QJsonArray{QJsonObject{{"profile", "financial_fundamental_auto_50_v1"},
                                                          {"estimator", "auto"},
                                                          {"configurationEligible", true},
                                                          {"runnerAvailable", true}}}},
            {"scope", QJsonObject{{"start", "20240101"}, {"end", "20241231"}, {"symbols", QJsonArray{"600000.SH"}}}},
            {"summary", QJsonObject{{"selectedStateIds", QJsonArray{"a", "b"}}}}};
}

// A blank strategy turned into an experiment: schemaVersion 2 is what sends a save to the
// experiments route and not to the strategies route. The fixed date keeps the document the same
// from call to call, which the unchanged-experiment check relies on.
QJsonObject experimentDocument()
{
    QJsonObject document = blankStrategy(QDate(2026, 12, 16));
    document.insert(QStringLiteral("schemaVersion"), 2);
    return document;
}

}  // namespace

class TerminalQuantTest : public QObject {
    Q_OBJECT

    ServiceFixture fx;
    // Destroyed after the page, since members go in reverse order, so the draft folder outlives
    // the widgets that write to it.
    std::unique_ptr<QTemporaryDir> profile;
    std::unique_ptr<TerminalQuant> page;
    // Path the replaced open dialog returns. It is read at the moment of the call, so a test sets
    // it just before the action that opens a file.
    QString openAnswer;
    QString saveAnswer;
    // The file name the page suggested when it last asked where to save; the report test checks
    // it.
    QString proposedName;

    // Answers the two reads that name the user: the account from /api/me, fixed to acc-1, and the
    // workspace from the session. anotherWorkspaceGetsNoWrite later replaces the session half
    // alone.
    void serveIdentity(const QString& id)
    {
        fx.own->on("GET", "/api/me", Reply::json(200, R"({"accountId":"acc-1"})"));
        fx.own->on("GET", "/quant/api/session", Reply::json(200, quantSessionReply(id)));
    }

    // Signed in on a tab, its list loaded and the workspace id known. The list goes out beside
    // the session read, and on the overview the catalog read follows the list's answer: the wait
    // lasts until the last of them has reached the service, so a count taken now is complete.
    void signIn(int tab = 0)
    {
        // The last route each tab reads: the catalog for the overview, where it follows the
        // strategies, then factors and runs. Other tabs have no list, so the string stays empty
        // and the workspace id alone is awaited.
        const QString last = tab == 0 ? QStringLiteral("/quant/api/catalog")
            : tab == 2               ? QStringLiteral("/quant/api/factors")
            : tab == 3               ? QStringLiteral("/quant/api/runs")
                                     : QString();
        // Counted before anything is triggered, so a read made earlier in the same test is not
        // mistaken for the one awaited here.
        const int lastReads = last.isEmpty() ? 0 : sent("GET", last);
        // The tab is chosen while still signed out, so the sign-in that follows reads the list of
        // the tab under test.
        page->tabs->setCurrentIndex(tab);
        page->setAccount(QStringLiteral("acc-1"));
        page->reload();
        // On a timeout the macro leaves this helper only; the test is marked failed but continues
        // after the call.
        QTRY_COMPARE(page->workspaceId, workspace);
        if (!last.isEmpty())
            QTRY_VERIFY(sent("GET", last) > lastReads);
    }

    // The one visible community dialog of that name, or null.
    QDialog* shownDialog(const char* name) const
    {
        // Dialogs of the same name can exist side by side while a replaced one waits for its
        // deletion, so the visible one is looked for and not simply the first found.
        for (QDialog* dialog : page->findChildren<QDialog*>(QString::fromLatin1(name))) {
            if (dialog->isVisible())
                return dialog;
        }
        return nullptr;
    }

    int sent(const QByteArray& method, const QString& path) const { return fx.own->count(method, path); }

    // Gives the body of the newest matching request, searching from the end of the log.
    QJsonObject lastBody(const QByteArray& method, const QString& path) const
    {
        const auto requests = fx.own->requests();
        // The index is signed, so an empty log starts at -1 and the loop does not run.
        for (qsizetype i = requests.size() - 1; i >= 0; --i) {
            if (requests[i].method == method && requests[i].path == path)
                return bodyObject(requests[i].body);
        }
        // An empty object also stands for a request that was not sent. A check that a key is
        // absent therefore means something only after the request is known to have gone out.
        return {};
    }

private slots:
    // Replaces the file dialogs for the whole class, so no test waits for a person. The callbacks
    // answer at once from the members, which init empties before each test.
    void initTestCase()
    {
        setOpenPathPicker([this](QWidget*, const QString&, const QString&, SavePathAnswer answer) { answer(openAnswer); });
        setSavePathPicker([this](QWidget*, const QString&, const QString& name, const QString&, SavePathAnswer answer) {
            proposedName = name;
            answer(saveAnswer);
        });
    }
    // The callbacks capture this object, so they are taken out before it goes away.
    void cleanupTestCase()
    {
        setOpenPathPicker({});
        setSavePathPicker({});
    }

    void init()
    {
        QVERIFY(fx.start());
        // The default replies are in place before the page exists, so a read it makes finds an
        // answer. A test that needs other rows registers its own over them.
        serveIdentity(workspace);
        fx.own->on("GET", "/quant/api/strategies", Reply::json(200, itemsReply({})));
        fx.own->on("GET", "/quant/api/catalog", Reply::json(200, R"({"templates":[]})"));
        // The studio's authoring tab keeps its local drafts under this profile.
        profile = std::make_unique<QTemporaryDir>();
        // Set before the page is built, because the page contains the studio whose drafts must go
        // to the temporary folder.
        qApp->setProperty("tovraQaProfile", profile->path());
        page = std::make_unique<TerminalQuant>(fx.api.get());
        openAnswer.clear();
        saveAnswer.clear();
    }
    void cleanup()
    {
        // The page goes first, so it is not left running with the property already cleared.
        page.reset();
        qApp->setProperty("tovraQaProfile", QVariant());
    }

    void signedOutReadsNothing()
    {
        QCOMPARE(page->tabs->currentIndex(), 0);
        QVERIFY(!page->saveButton->isEnabled());
        // The hint to sign in appears at once, the record stack stays on its first page, and the
        // wait below confirms that no request follows.
        page->reload();
        QCOMPARE(page->message->text(), QStringLiteral("登录 Tovra 后可读取和保存自己的量化研究。"));
        QCOMPARE(page->recordStack->currentIndex(), 0);
        QTest::qWait(50);
        QCOMPARE(fx.own->requests().size(), 0);

        // The same account again changes nothing, not even the editor.
        page->editor->setPlainText(QStringLiteral("{\"kept\":1}"));
        // The account is already empty, so this is no change. Had it been treated as one, the
        // typed text could have been lost.
        page->setAccount(QString());
        QCOMPARE(page->editor->toPlainText(), QStringLiteral("{\"kept\":1}"));
    }

    void listsFollowTheSessionAndTheTab()
    {
        // The first row has the three fields the columns use; the second has nothing but an id and
        // so shows what stands in for a missing title.
        const QJsonArray strategies{QJsonObject{{"id", "s1"}, {"title", "T"}, {"category", "c"}, {"createdAt", "d"}},
                                    QJsonObject{{"id", "s2"}}};
        fx.own->on("GET", "/quant/api/strategies", Reply::json(200, itemsReply(strategies)));
        fx.own->on("GET", "/quant/api/catalog", Reply::json(200, R"({"templates":[{"name":"tpl"},{"name":"tpl2"}]})"));
        signIn();
        // Two strategies and two templates make the 4 records. The templates come after the
        // strategies, so tpl2 is row 3.
        QTRY_COMPARE(page->status->text(), QStringLiteral("4 条记录"));
        QCOMPARE(page->records->topLevelItem(0)->text(0), QStringLiteral("T"));
        QCOMPARE(page->records->topLevelItem(0)->text(1), QStringLiteral("c"));
        QCOMPARE(page->records->topLevelItem(0)->text(2), QStringLiteral("d"));
        QCOMPARE(page->records->topLevelItem(1)->text(0), QStringLiteral("s2"));
        QCOMPARE(page->records->topLevelItem(3)->text(0), QStringLiteral("tpl2"));
        // The first row is selected when the list loads, which fills the details and the summary
        // without a click.
        QCOMPARE(page->recordId, QStringLiteral("s1"));
        QVERIFY(page->details->toPlainText().contains(QLatin1String("\"title\": \"T\"")));
        QVERIFY(page->summary->toPlainText().contains(QLatin1String("T")));

        // Once the workspace is known only the tab's list is read; the runs tab holds the list.
        fx.own->on("GET", "/quant/api/runs", Reply::json(200, itemsReply({})));
        // Switching the tab is enough to read its list; no reload is called here.
        page->tabs->setCurrentIndex(3);
        QCOMPARE(page->currentRoute, QStringLiteral("#quant/researches"));
        QTRY_COMPARE(page->message->text(), QStringLiteral("还没有研究运行记录。"));
        // One record stack serves the list tabs and is moved into the tab being shown, so code
        // must not assume a fixed parent for it.
        QCOMPARE(page->recordStack->parentWidget(), page->tabs->widget(3));
        // Still one session read after two tabs: the workspace id from the first sign-in is
        // reused.
        QCOMPARE(sent("GET", "/quant/api/session"), 1);

        // The editor tab has no list to load, and its status text is there immediately.
        page->tabs->setCurrentIndex(1);
        QCOMPARE(page->status->text(), QStringLiteral("按策略协议编辑研究参数。"));
    }

    void lateRepliesAreDropped()
    {
        signIn();
        // Waits until the sign-in's own list has been shown as empty, so the held reply below is
        // taken by the reload and not by an earlier request.
        QTRY_VERIFY(page->message->text() == QStringLiteral("还没有保存的研究。可以从上方选择研究方式。"));
        Reply held = Reply::json(200, itemsReply({QJsonObject{{"id", "late"}}}));
        held.hold = true;
        fx.own->queue("GET", "/quant/api/strategies", held);
        page->reload();
        // Makes sure the request of acc-1 is out before the account changes.
        QTRY_COMPARE(fx.own->heldCount(), 1);
        page->setAccount(QStringLiteral("acc-2"));
        fx.own->releaseAll();
        QTest::qWait(200);
        // The row late belongs to acc-1 and must not appear under acc-2. The page still shows that
        // it is reading, so the dropped reply did not settle the new account's state either.
        QVERIFY(page->items.isEmpty());
        QCOMPARE(page->message->text(), QStringLiteral("正在读取研究记录…"));
    }

    void cancelFollowsTheRunStatus()
    {
        // Covers the status in odd capitals, a finished run, a run without a status, and a pending
        // one.
        fx.own->on("GET", "/quant/api/runs",
                   Reply::json(200, itemsReply({QJsonObject{{"id", "r1"}, {"status", "RuNNing"}},
                                                QJsonObject{{"id", "r2"}, {"status", "done"}},
                                                QJsonObject{{"id", "r3"}}, QJsonObject{{"id", "r4"}, {"status", "Pending"}}})));
        signIn(3);
        QTRY_COMPARE(page->items.size(), 4);
        // Running and pending runs can be cancelled whatever the capitals. A finished run and one
        // of unknown status cannot, although the report button is on for all four.
        const QList<bool> expected{true, false, false, true};
        for (int i = 0; i < 4; ++i) {
            page->records->setCurrentItem(page->records->topLevelItem(i));
            QCOMPARE(page->cancelButton->isEnabled(), expected[i]);
            QVERIFY(page->reportButton->isEnabled());
        }
        QVERIFY(!page->openButton->isVisible() || page->openButton->isHidden());
        page->records->setCurrentItem(page->records->topLevelItem(0));
        // Row 0 could be cancelled a moment ago; being busy overrides the status of the run.
        page->setBusy(true);
        QVERIFY(!page->cancelButton->isEnabled());
    }

    void cancelDisablesUntilTheReply()
    {
        fx.own->on("GET", "/quant/api/runs", Reply::json(200, itemsReply({QJsonObject{{"id", "r1"}, {"status", "running"}}})));
        signIn(3);
        QTRY_COMPARE(page->recordId, QStringLiteral("r1"));
        // Holding the answer keeps the page in the state between the click and the reply, which
        // would otherwise pass too quickly to check.
        Reply held = Reply::json(200, R"({"ok":true})");
        held.hold = true;
        fx.own->queue("POST", "/quant/api/runs/r1/cancel", held);
        page->cancelButton->click();
        // Off as soon as the click returns, so a second press cannot send the cancel twice. Saving
        // is blocked for the same time.
        QVERIFY(!page->cancelButton->isEnabled());
        QVERIFY(!page->saveButton->isEnabled());
        QTRY_COMPARE(fx.own->heldCount(), 1);
        // Counted before the release, so the comparison below shows that the reply causes one new
        // read of the runs.
        const int listReads = sent("GET", "/quant/api/runs");
        fx.own->releaseAll();
        QTRY_COMPARE(sent("GET", "/quant/api/runs"), listReads + 1);
        QTRY_VERIFY(page->saveButton->isEnabled());
    }

    // An id outside the allowed form never reaches the service.
    void badRunIdSendsNothing()
    {
        // The dot makes the id unfit for a route, yet the row is still listed and selected like
        // the others.
        fx.own->on("GET", "/quant/api/runs", Reply::json(200, itemsReply({QJsonObject{{"id", "r.1"}, {"status", "running"}}})));
        signIn(3);
        QTRY_COMPARE(page->recordId, QStringLiteral("r.1"));
        const int before = fx.own->requests().size();
        // The methods are called directly to reach the refusal itself. Reading and cancelling are
        // checked in different places, which is why the two messages differ.
        page->readReport(false);
        QTRY_COMPARE(page->status->text(), QStringLiteral("Unknown Tovra data route"));
        page->cancelRun();
        QTRY_COMPARE(page->status->text(), QStringLiteral("Unknown Tovra Quant operation"));
        QTest::qWait(50);
        QCOMPARE(fx.own->requests().size(), before);
    }

    void reportIsShownAndExportedWhole()
    {
        fx.own->on("GET", "/quant/api/runs", Reply::json(200, itemsReply({QJsonObject{{"id", "r1"}, {"status", "done"}}})));
        // The name contains markup on purpose. The summary has to show the tags as typed
        // characters; if they were taken as markup, toPlainText would return the word run without
        // them.
        fx.own->on("GET", "/quant/api/runs/r1/report",
                   Reply::json(200, R"({"name":"<b>run</b>","metrics":{"sharpe":1.25}})"));
        // The export has a route of its own with other content than the report, so the file check
        // shows which of the two was written.
        fx.own->on("GET", "/quant/api/runs/r1/export", Reply::json(200, R"({"rows":[1,2,3]})"));
        signIn(3);
        QTRY_COMPARE(page->recordId, QStringLiteral("r1"));
        page->reportButton->click();
        QTRY_VERIFY(page->details->toPlainText().contains(QLatin1String("\"sharpe\": 1.25")));
        QVERIFY(page->summary->toPlainText().contains(QLatin1String("<b>run</b>")));

        QTemporaryDir dir;
        // The folder missing does not exist, so the write fails. The status must say so and no
        // file may appear.
        saveAnswer = dir.filePath(QStringLiteral("missing/report.json"));
        // Cleared so that text found on the line afterwards must come from this export.
        page->status->clear();
        page->exportButton->click();
        QTRY_VERIFY(!page->status->text().isEmpty());
        // The suggested path is built from the run id inside the documents folder.
        QCOMPARE(proposedName, QDir(documentsFolder()).filePath(QStringLiteral("tovra-quant-r1.json")));
        QVERIFY(!QFile::exists(saveAnswer));

        page->status->clear();
        saveAnswer = dir.filePath(QStringLiteral("report.json"));
        page->exportButton->click();
        QTRY_VERIFY(QFile::exists(saveAnswer));
        QFile written(saveAnswer);
        QVERIFY(written.open(QIODevice::ReadOnly));
        // The file holds the full reply as indented JSON; comparing all its bytes would reveal a
        // cut or altered export.
        QCOMPARE(written.readAll(), QJsonDocument(bodyObject(R"({"rows":[1,2,3]})")).toJson(QJsonDocument::Indented));
        // The status was cleared before the click and stays empty, so a successful export says
        // nothing.
        QVERIFY(page->status->text().isEmpty());
    }

    // A report read that failed is said on the status line until the next one succeeds: then
    // the line says the records again.
    void aReportReadAfterAFailureClearsTheError()
    {
        fx.own->on("GET", "/quant/api/runs", Reply::json(200, itemsReply({QJsonObject{{"id", "r1"}, {"status", "done"}}})));
        // The queued 503 answers the first report read, after which the standing reply answers the
        // second.
        fx.own->queue("GET", "/quant/api/runs/r1/report", Reply::json(503, R"({"error":"report down"})"));
        fx.own->on("GET", "/quant/api/runs/r1/report", Reply::json(200, R"({"name":"run","metrics":{"sharpe":1.25}})"));
        signIn(3);
        QTRY_COMPARE(page->recordId, QStringLiteral("r1"));
        // The line as it stood after the list loaded, which a successful report read has to
        // restore in full.
        const QString listed = page->status->text();
        page->reportButton->click();
        QTRY_VERIFY(page->status->text().contains(QStringLiteral("report down")));
        page->reportButton->click();
        QTRY_VERIFY(page->details->toPlainText().contains(QLatin1String("\"sharpe\": 1.25")));
        QCOMPARE(page->status->text(), listed);
    }

    // The first save creates the strategy with POST and takes over the id and version of the
    // reply. The next save updates that id with PUT and sends the version held, 1, for which the
    // reply returns 2.
    void saveThenSaveAVersion()
    {
        signIn();
        fx.own->on("POST", "/quant/api/strategies", Reply::json(200, R"({"item":{"id":"s1","version":1}})"));
        fx.own->on("PUT", "/quant/api/strategies/s1", Reply::json(200, R"({"item":{"id":"s1","version":2}})"));
        page->tabs->setCurrentIndex(1);
        page->saveButton->click();
        // Waiting for the id ensures that the request is in the log before its body is examined
        // below.
        QTRY_COMPARE(page->strategyId, QStringLiteral("s1"));
        QCOMPARE(page->tabs->currentIndex(), 0);
        // A plain save stores the strategy alone; the data source is part of a run.
        QVERIFY(!lastBody("POST", "/quant/api/strategies").contains(QStringLiteral("dataSource")));
        QCOMPARE(page->strategyVersion, 1);

        page->saveButton->click();
        QTRY_COMPARE(sent("PUT", "/quant/api/strategies/s1"), 1);
        QCOMPARE(lastBody("PUT", "/quant/api/strategies/s1").value("version"), QJsonValue(1));
        QTRY_COMPARE(page->strategyVersion, 2);
    }

    // A save answered after the editor took another draft binds nothing: the next save goes
    // where the draft now in the editor belongs, and the status line says the reply was left
    // unbound.
    void lateSaveRepliesBindOnlyTheirDraft_data()
    {
        // change names what the user does while the first save is held. The held columns describe
        // that save, and the next columns say where the following save has to go.
        QTest::addColumn<QString>("change");
        QTest::addColumn<bool>("run");
        QTest::addColumn<QByteArray>("heldMethod");
        QTest::addColumn<QString>("heldPath");
        QTest::addColumn<QByteArray>("heldReply");
        QTest::addColumn<QString>("unbound");
        QTest::addColumn<QByteArray>("nextMethod");
        QTest::addColumn<QString>("nextPath");
        const QString experiments = QStringLiteral("/quant/api/statistical-quant/experiments");
        // The reply for s1 must not give its id or version to s2, so the next save is a PUT to s2.
        QTest::newRow("strategy s1 saving, s2 opened")
            << "open s2" << false << QByteArray("PUT") << "/quant/api/strategies/s1" << QByteArray(R"({"item":{"id":"s1","version":2}})")
            << "已保存 s1 · v2；编辑器已换成其他内容，未与这次保存关联。" << QByteArray("PUT") << "/quant/api/strategies/s2";
        // After a reset the editor has no saved identity. The next save must create another
        // experiment, even though e1 was just stored from the earlier text.
        QTest::newRow("new experiment saving, editor reset")
            << "reset" << false << QByteArray("POST") << experiments << QByteArray(R"({"experiment":{"id":"e1","version":1}})")
            << "已保存 e1 · v1；编辑器已换成其他内容，未与这次保存关联。" << QByteArray("POST") << experiments;
        QTest::newRow("new experiment saving, preset opened")
            << "preset" << false << QByteArray("POST") << experiments << QByteArray(R"({"experiment":{"id":"e1","version":1}})")
            << "已保存 e1 · v1；编辑器已换成其他内容，未与这次保存关联。" << QByteArray("POST") << experiments;
        QTest::newRow("experiment e1 saving, e2 opened")
            << "open e2" << false << QByteArray("PUT") << experiments + "/e1" << QByteArray(R"({"experiment":{"id":"e1","version":4}})")
            << "已保存 e1 · v4；编辑器已换成其他内容，未与这次保存关联。" << QByteArray("PUT") << experiments + "/e2";
        // The run asked with the save still starts, for the experiment saved.
        QTest::newRow("new experiment saving to run, editor reset")
            << "reset" << true << QByteArray("POST") << experiments << QByteArray(R"({"experiment":{"id":"e1","version":1}})")
            << "已保存 e1 · v1 并开始运行；编辑器已换成其他内容，未与这次保存关联。" << QByteArray("POST") << experiments;
    }

    // Opens a draft, holds its save, moves the editor to another draft and releases the reply.
    // Then it checks that the shown draft kept its own identity, first on the page and then
    // through a second save.
    void lateSaveRepliesBindOnlyTheirDraft()
    {
        QFETCH(QString, change);
        QFETCH(bool, run);
        QFETCH(QByteArray, heldMethod);
        QFETCH(QString, heldPath);
        QFETCH(QByteArray, heldReply);
        QFETCH(QString, unbound);
        QFETCH(QByteArray, nextMethod);
        QFETCH(QString, nextPath);
        QJsonObject first = blankStrategy(QDate(2026, 12, 16));
        first.insert("name", "first");
        QJsonObject second = first;
        second.insert("name", "second");
        // The versions 1 and 4 differ so that the version sent at the end tells which strategy it
        // was taken from.
        fx.own->on("GET", "/quant/api/strategies",
                   Reply::json(200, itemsReply({QJsonObject{{"id", "s1"}, {"version", 1}, {"strategy", first}},
                                                QJsonObject{{"id", "s2"}, {"version", 4}, {"strategy", second}}})));
        signIn();
        QTRY_COMPARE(page->items.size(), 2);
        if (change == QLatin1String("open s2")) {
            page->openButton->click();
            QCOMPARE(page->strategyId, QStringLiteral("s1"));
        } else if (change == QLatin1String("open e2")) {
            // Bound at version 3 and saved while held; e2 is opened later at version 7, so a
            // mix-up would show in the next request.
            page->editExperiment({{"id", "e1"}, {"version", 3}, {"strategy", experimentDocument()}}, true);
        } else {
            page->tabs->setCurrentIndex(1);
            page->editor->setPlainText(strategyText(experimentDocument()));
        }
        Reply held = Reply::json(200, heldReply);
        held.hold = true;
        fx.own->queue(heldMethod, heldPath, held);
        // Registered for every row, not only the one that runs, so an unwanted run would be
        // answered and counted below.
        fx.own->on("POST", "/quant/api/statistical-quant/experiments/e1/run", Reply::json(200, R"({"job":{"id":"j1"}})"));
        (run ? page->runButton : page->saveButton)->click();
        // The save must have left with the first draft before the editor changes.
        QTRY_COMPARE(fx.own->heldCount(), 1);

        // The user moves on to another draft while the save is in flight.
        QString next;
        if (change == QLatin1String("open s2")) {
            // Going back to the overview reads its list again, so the rows are awaited before the
            // second one is picked.
            page->tabs->setCurrentIndex(0);
            QTRY_COMPARE(page->items.size(), 2);
            page->records->setCurrentItem(page->records->topLevelItem(1));
            page->openButton->click();
            next = QStringLiteral("s2");
        } else if (change == QLatin1String("open e2")) {
            page->editExperiment({{"id", "e2"}, {"version", 7}, {"strategy", experimentDocument()}}, true);
            next = QStringLiteral("e2");
        } else if (change == QLatin1String("preset")) {
            // False opens the document as a new draft without an id, which is why next stays empty
            // here.
            page->editExperiment({{"strategy", experimentDocument()}}, false);
        } else {
            page->resetEditor();
            page->editor->setPlainText(strategyText(experimentDocument()));  // a new experiment typed in
        }
        const QString shown = page->editor->toPlainText();
        fx.own->releaseAll();
        QTRY_VERIFY(!page->busy);
        QCOMPARE(page->status->text(), unbound);
        // The run goes to e1, the experiment that was saved, and not to whatever is in the editor
        // now. Without a run asked for, none is sent.
        QCOMPARE(sent("POST", "/quant/api/statistical-quant/experiments/e1/run"), run ? 1 : 0);
        QCOMPARE(page->tabs->currentIndex(), 1);
        // The late reply neither switches the tab nor touches the text the user moved on to.
        QCOMPARE(page->editor->toPlainText(), shown);
        // Strategies and experiments hold their identity in separate members. The one matching the
        // draft shown has its id and the other is empty; after a reset or a preset both are empty.
        QCOMPARE(page->strategyId, change == QLatin1String("open s2") ? next : QString());
        QCOMPARE(page->experiment.value("id").toString(), change == QLatin1String("open e2") ? next : QString());

        // The next save is the shown draft's own.
        fx.own->on(nextMethod, nextPath, Reply::json(200, R"({"item":{"id":"x","version":9},"experiment":{"id":"x","version":9}})"));
        // In the rows for new experiments the held save used this same route, so the count may
        // already be 1 here.
        const int sentBefore = sent(nextMethod, nextPath);
        page->saveButton->click();
        QTRY_COMPARE(sent(nextMethod, nextPath), sentBefore + 1);
        // Two where both saves share a route, as with the two POSTs that create experiments. One
        // where they differ: s1 got its single PUT and the next went to s2.
        QCOMPARE(sent(heldMethod, heldPath), heldMethod == nextMethod && heldPath == nextPath ? 2 : 1);
        if (!next.isEmpty())
            QCOMPARE(lastBody(nextMethod, nextPath).value("version"), QJsonValue(next == QLatin1String("s2") ? 4 : 7));
        QTRY_VERIFY(!page->busy);
    }

    // Three ways a document falls short: text that cannot be parsed, a name of blanks only, and a
    // universe that is an array and not an object.
    void invalidDocumentsSendNothing_data()
    {
        QTest::addColumn<QString>("text");
        QTest::addColumn<QString>("message");
        const QString invalid = QStringLiteral("策略需要有效的 JSON、名称及股票池。");
        QTest::newRow("not JSON") << "{" << invalid;
        QTest::newRow("blank name") << R"({"name":"  ","universe":{}})" << invalid;
        QTest::newRow("universe array") << R"({"name":"n","universe":[]})" << invalid;
    }

    void invalidDocumentsSendNothing()
    {
        QFETCH(QString, text);
        QFETCH(QString, message);
        signIn();
        const int before = fx.own->requests().size();
        page->editor->setPlainText(text);
        // Asks for a run, the larger of the two actions. The refusal is made before the page
        // contacts the service, so the message can be compared at once.
        page->submit(true);
        QCOMPARE(page->status->text(), message);
        QTest::qWait(50);
        QCOMPARE(fx.own->requests().size(), before);
    }

    // A universe whose start comes after its end is neither saved nor run: the editor shows the
    // universe with the refusal under its dates, in the interface language, and nothing is
    // sent; put in order, the same press sends.
    void reversedUniverseIsRefusedBesideTheDates_data()
    {
        // schema decides the route of a save: 1 goes to strategies, 2 to experiments. A run of a
        // version 1 document goes to runs.
        QTest::addColumn<bool>("run");
        QTest::addColumn<int>("schema");
        QTest::addColumn<QString>("path");
        QTest::addColumn<QByteArray>("reply");
        QTest::addColumn<QString>("language");
        QTest::addColumn<QString>("note");
        const QString cn = QStringLiteral("起始日期晚于截止日期，请调整日期区间。");
        const QString tw = QStringLiteral("起始日期晚於截止日期，請調整日期區間。");
        const QString en = QStringLiteral("The start date is after the end date. Adjust the date range.");
        const QString strategies = QStringLiteral("/quant/api/strategies");
        const QString runs = QStringLiteral("/quant/api/runs");
        const QString experiments = QStringLiteral("/quant/api/statistical-quant/experiments");
        const QByteArray saved = R"({"item":{"id":"s1","version":1}})";
        const QByteArray started = R"({"job":{"id":"j1"}})";
        const QByteArray experiment = R"({"experiment":{"id":"e9","version":1}})";
        QTest::newRow("save") << false << 1 << strategies << saved << "cn" << cn;
        QTest::newRow("save, English") << false << 1 << strategies << saved << "en" << en;
        QTest::newRow("run") << true << 1 << runs << started << "cn" << cn;
        QTest::newRow("run, Traditional") << true << 1 << runs << started << "tw" << tw;
        QTest::newRow("V4 save, English") << false << 2 << experiments << experiment << "en" << en;
    }
    void reversedUniverseIsRefusedBesideTheDates()
    {
        QFETCH(bool, run);
        QFETCH(int, schema);
        QFETCH(QString, path);
        QFETCH(QByteArray, reply);
        QFETCH(QString, language);
        QFETCH(QString, note);
        // A failed check returns from the test early. The guard restores the language even then,
        // so the Chinese texts expected by later tests still match.
        const auto restore = qScopeGuard([this] { setDesktopLanguage(QStringLiteral("cn"), page.get()); });
        signIn();
        // isVisible is false for a widget whose window is not shown, so without this the note
        // could not be found.
        page->show();
        page->tabs->setCurrentIndex(1);
        fx.own->on("POST", path, Reply::json(200, reply));
        QJsonObject document = blankStrategy(QDate(2026, 12, 16));
        document.insert("schemaVersion", schema);
        // The two dates are deliberately spelled in different ways, compact and with dashes, and
        // the start is 29 days after the end.
        document.insert("universe", QJsonObject{{"symbols", QJsonArray{"600519.SH"}}, {"start", "20240630"},
                                                {"end", "2024-06-01"}});
        page->editor->setPlainText(strategyText(document));
        // Leaves the universe stage, so the later check shows that the refusal itself brings the
        // user back to it.
        page->strategy->openStage(QStringLiteral("graph"));
        setDesktopLanguage(language, page.get());
        // Collects the notes that are visible at the moment of the call, since a note label may
        // exist while it is hidden.
        const auto notes = [this] {
            QList<QLabel*> visible;
            for (QLabel* label : page->findChildren<QLabel*>(QStringLiteral("dateRangeNote")))
                if (label->isVisible())
                    visible.append(label);
            return visible;
        };
        QVERIFY(notes().isEmpty());

        (run ? page->runButton : page->saveButton)->click();
        QCOMPARE(page->strategy->currentStage(), QStringLiteral("universe"));
        const QList<QLabel*> shown = notes();
        QCOMPARE(shown.size(), 1);
        QCOMPARE(shown.first()->text(), note);
        // The row under the two dates.
        QLineEdit* start = nullptr;
        QLineEdit* end = nullptr;
        // The two fields are recognised by the text they show, which also confirms that the form
        // keeps each date as it was spelled.
        for (QLineEdit* line : page->strategy->findChildren<QLineEdit*>()) {
            if (line->text() == QLatin1String("20240630"))
                start = line;
            else if (line->text() == QLatin1String("2024-06-01"))
                end = line;
        }
        QVERIFY(start && end);
        auto* form = qobject_cast<QFormLayout*>(end->parentWidget()->layout());
        QVERIFY(form);
        // Gives the row of a widget in the form, or -1 if the layout does not hold it.
        const auto rowOf = [form](QWidget* widget) {
            int row = -1;
            QFormLayout::ItemRole role{};
            form->getWidgetPosition(widget, &row, &role);
            return row;
        };
        // The note has to stand directly below the lower of the two date rows, wherever the form
        // places them.
        QCOMPARE(rowOf(shown.first()), std::max(rowOf(start), rowOf(end)) + 1);
        QVERIFY(!page->busy);  // a send would have made it busy at once
        QVERIFY(page->status->text().isEmpty());

        // Put in order in the form, the note goes and the same press sends once: the refused
        // press sent nothing.
        end->setText(QStringLiteral("2024-06-30"));
        // setText does not emit editingFinished; pressing Return does, and so commits the value as
        // a user would.
        QTest::keyClick(end, Qt::Key_Return);
        QVERIFY(notes().isEmpty());
        (run ? page->runButton : page->saveButton)->click();
        QTRY_COMPARE(sent("POST", path), 1);
        // The corrected end must have reached the document that is sent, not just the form field.
        const QJsonObject universe = lastBody("POST", path).value("strategy").toObject().value("universe").toObject();
        QCOMPARE(universe.value("end").toString(), QStringLiteral("2024-06-30"));
        QTRY_VERIFY(!page->busy);
        // Counted again after the page has settled, in case a second request followed the first.
        QCOMPARE(sent("POST", path), 1);
    }

    // A session naming another workspace than the one verified gets no write.
    void anotherWorkspaceGetsNoWrite()
    {
        signIn();
        // The page has already verified the first workspace at sign-in. From here on the session
        // names another, as if the user had switched elsewhere.
        fx.own->on("GET", "/quant/api/session", Reply::json(200, quantSessionReply(otherWorkspace)));
        fx.own->on("POST", "/quant/api/runs", Reply::json(200, R"({"job":{"id":"j1"}})"));
        page->submit(true);
        QTRY_VERIFY(!page->busy);
        // The status ends by advising a refresh of the records. The run route has a reply ready,
        // so the zero count below comes from the page stopping before the write.
        QVERIFY(page->status->text().endsWith(QStringLiteral("  可刷新研究记录核对结果。")));
        QCOMPARE(sent("POST", "/quant/api/runs"), 0);
    }

    // Importing a file of market rows switches the data source to upload, and the run then carries
    // the rows themselves together with the name of the file.
    void uploadedRunSendsTheRows()
    {
        signIn();
        QTemporaryDir dir;
        const QString path = dir.filePath(QStringLiteral("bars.json"));
        QFile file(path);
        QVERIFY(file.open(QIODevice::WriteOnly));
        QJsonArray rows;
        for (int i = 0; i < 100; ++i)
            rows.append(QJsonObject{{"close", i}});
        file.write(QJsonDocument(rows).toJson());
        // Closing flushes the buffered rows to disk before the page opens the same path.
        file.close();
        openAnswer = path;
        page->importMarketData();
        QCOMPARE(page->dataSource(), QStringLiteral("upload"));
        fx.own->on("POST", "/quant/api/runs", Reply::json(200, R"({"job":{"id":"j1"}})"));
        page->submit(true);
        // A run that was accepted leads to the runs tab, so by then the request is in the log.
        QTRY_COMPARE(page->tabs->currentIndex(), 3);
        const QJsonObject body = lastBody("POST", "/quant/api/runs");
        QCOMPARE(body.value("dataSource").toString(), QStringLiteral("upload"));
        QCOMPARE(body.value("dataset").toObject().value("rows").toArray().size(), 100);
        // The provenance has the bare file name, without the folder it was read from.
        QCOMPARE(body.value("dataset").toObject().value("provenance").toObject().value("filename").toString(),
                 QStringLiteral("bars.json"));
    }

    void experimentRunsWithTheSavedVersion()
    {
        signIn();
        QJsonObject saved{{"id", "e1"}, {"version", 3}, {"strategy", experimentDocument()}};
        // True binds the editor to e1 at version 3, so a save updates that experiment and a run
        // names it.
        page->editExperiment(saved, true);
        QCOMPARE(page->tabs->currentIndex(), 1);
        fx.own->on("POST", "/quant/api/statistical-quant/experiments/e1/run", Reply::json(200, R"({"job":{"id":"j1"}})"));
        fx.own->on("PUT", "/quant/api/statistical-quant/experiments/e1",
                   Reply::json(200, R"({"experiment":{"id":"e1","version":4}})"));

        // Unchanged: only the run, with the version held.
        page->submit(true);
        QTRY_COMPARE(sent("POST", "/quant/api/statistical-quant/experiments/e1/run"), 1);
        QTRY_VERIFY(!page->busy);
        // The text still equals the document that was opened, so storing it again would only raise
        // the version; the page goes straight to the run.
        QCOMPARE(sent("PUT", "/quant/api/statistical-quant/experiments/e1"), 0);
        QCOMPARE(lastBody("POST", "/quant/api/statistical-quant/experiments/e1/run"),
                 bodyObject(R"({"version":3,"dataSource":"tushare"})"));
        QCOMPARE(page->tabs->currentIndex(), 3);

        // Changed: the update, then the run with the version it returned.
        QJsonObject changed = experimentDocument();
        // One changed field is enough to require a save before the run.
        changed.insert("name", "changed");
        page->editor->setPlainText(strategyText(changed));
        page->submit(true);
        QTRY_COMPARE(sent("POST", "/quant/api/statistical-quant/experiments/e1/run"), 2);
        // The update states the version it starts from, 3. The run that follows must name the 4
        // returned by that update, since 3 no longer describes what is in the editor.
        QCOMPARE(lastBody("PUT", "/quant/api/statistical-quant/experiments/e1"),
                 (QJsonObject{{"strategy", changed}, {"version", 3}}));
        QCOMPARE(lastBody("POST", "/quant/api/statistical-quant/experiments/e1/run").value("version"), QJsonValue(4));
        QTRY_VERIFY(!page->busy);
        // The returned version is kept on the page as well, so the next save starts from 4.
        QCOMPARE(page->experiment.value("version"), QJsonValue(4));
    }

    // A version of 0 counts as missing. The experiment is not bound to e9, because a later update
    // would have no usable version to send, and the page is no longer busy so the user can try
    // again.
    void experimentSaveNeedsAVersionBack()
    {
        signIn();
        page->editor->setPlainText(strategyText(experimentDocument()));
        fx.own->on("POST", "/quant/api/statistical-quant/experiments",
                   Reply::json(200, R"({"experiment":{"id":"e9","version":0}})"));
        page->submit(false);
        QTRY_COMPARE(page->status->text(), QStringLiteral("V4 保存回执缺少版本。"));
        QVERIFY(!page->busy);
        QVERIFY(page->experiment.isEmpty());
    }

    void editExperimentIgnoresStrategies()
    {
        const QString before = page->editor->toPlainText();
        // A document of schemaVersion 1 is not an experiment; the call leaves the editor as it
        // was.
        page->editExperiment(QJsonObject{{"strategy", QJsonObject{{"schemaVersion", 1}}}}, true);
        QCOMPARE(page->editor->toPlainText(), before);

        // An experiment with a market dataset binding sets the matching data source and locks the
        // box, because the data is settled by the binding.
        QJsonObject bound{{"strategy", experimentDocument()},
                          {"marketDatasetBinding", QJsonObject{{"workspaceId", workspace}}}};
        page->editExperiment(bound, true);
        QCOMPARE(page->dataSource(), QStringLiteral("ready_market"));
        QVERIFY(!page->sourceBox->isEnabled());
        // A reset drops the binding and with it the extra entry: the box is back to its three
        // choices and can be used again.
        page->resetEditor();
        QCOMPARE(page->sourceBox->count(), 3);
        QVERIFY(page->sourceBox->isEnabled());
    }

    void createdExperimentMustBeThisWorkspaces()
    {
        const QJsonObject created{{"strategy", experimentDocument()},
                                  {"datasetBinding", QJsonObject{{"workspaceId", otherWorkspace}}}};
        signIn();
        // The page knows its own workspace here and the binding names another, so the experiment
        // is refused.
        page->takeExperiment(created);
        QVERIFY(page->experiment.isEmpty());

        page->setAccount(QStringLiteral("acc-2"));  // no workspace id yet: the binding's is taken
        // Taken after the account change, so the difference found below is due to the experiment
        // and not to the account.
        const QString before = page->draftIdentity();
        page->takeExperiment(created);
        QCOMPARE(page->workspaceId, otherWorkspace);
        QCOMPARE(page->dataSource(), QStringLiteral("ready_dataset"));
        const QString opened = page->draftIdentity();
        // Taking an experiment changes the draft identity, which is how a dialog opened for the
        // former draft can notice it.
        QVERIFY(opened != before);
        // The identity is JSON text that includes the account, so the same draft under another
        // account has another identity.
        QCOMPARE(QJsonDocument::fromJson(opened.toUtf8()).object().value("owner").toString(), QStringLiteral("acc-2"));
        page->setAccount(QStringLiteral("acc-3"));
        QVERIFY(page->draftIdentity() != opened);
    }

    void importRefusalsSayWhy_data()
    {
        QTest::addColumn<QByteArray>("content");
        QTest::addColumn<QString>("message");
        QTest::newRow("not JSON") << QByteArray("{\"name\":") << QStringLiteral("策略文件不是有效的 JSON 对象。");
        QTest::newRow("not an object") << QByteArray("[1]") << QStringLiteral("策略文件不是有效的 JSON 对象。");
        // The name is present and an odd schemaVersion is given, but the missing universe is what
        // the message reports.
        QTest::newRow("no universe") << QByteArray(R"({"name":"x","schemaVersion":7})") << QStringLiteral("策略缺少股票范围。");
        QByteArray large = "{\"universe\":{},\"pad\":\"";
        // The padding alone is 2,097,152 bytes, and with the 24 bytes around it the file is just
        // over the limit. The content is valid JSON, so size is the only ground for refusal.
        large.append(2 * 1024 * 1024, 'x');
        large.append("\"}");
        QTest::newRow("over 2 MiB") << large << QStringLiteral("无法读取策略文件，或文件超过 2 MiB。");
        // A strategy may be wrapped in an object under strategy; the inner document is taken. The
        // empty message marks the row that succeeds.
        QTest::newRow("wrapped strategy") << QByteArray(R"({"strategy":{"name":"in","universe":{}}})") << QString();
    }

    void importRefusalsSayWhy()
    {
        QFETCH(QByteArray, content);
        QFETCH(QString, message);
        QTemporaryDir dir;
        openAnswer = dir.filePath(QStringLiteral("strategy.json"));
        QFile file(openAnswer);
        QVERIFY(file.open(QIODevice::WriteOnly));
        file.write(content);
        file.close();
        // Known text that shows a refused import leaves the editor alone, while an accepted one
        // replaces it.
        page->editor->setPlainText(QStringLiteral("{\"mine\":true}"));
        page->importStrategy();
        QCOMPARE(page->status->text(), message);
        if (message.isEmpty())
            QCOMPARE(QJsonDocument::fromJson(page->editor->toPlainText().toUtf8()).object().value("name").toString(),
                     QStringLiteral("in"));
        else
            QCOMPARE(page->editor->toPlainText(), QStringLiteral("{\"mine\":true}"));
    }

    // Exports the editor text exactly as typed, even when it is not valid JSON, so unfinished work
    // can be saved as well.
    void strategyExportIsWholeOrNothing()
    {
        QTemporaryDir dir;
        page->editor->setPlainText(QStringLiteral("{ not json"));
        saveAnswer = dir.filePath(QStringLiteral("out.json"));
        page->exportStrategy();
        QFile file(saveAnswer);
        QVERIFY(file.open(QIODevice::ReadOnly));
        QCOMPARE(file.readAll(), QByteArray("{ not json"));

        saveAnswer = dir.path();  // a folder: nothing is written, and the status says why
        page->exportStrategy();
        QVERIFY(page->status->text().startsWith(QStringLiteral("无法导出策略：")));
    }

    // On the factor tab the open button puts the selected factor into the strategy and shows the
    // editor. The entry takes id and direction from the record and gets a weight of 1, which the
    // record does not have.
    void factorGoesIntoTheStrategy()
    {
        fx.own->on("GET", "/quant/api/factors", Reply::json(200, itemsReply({QJsonObject{{"id", "mom"}, {"direction", -1}}})));
        signIn(2);
        QTRY_COMPARE(page->recordId, QStringLiteral("mom"));
        page->openButton->click();
        QCOMPARE(page->tabs->currentIndex(), 1);
        QCOMPARE(QJsonDocument::fromJson(page->editor->toPlainText().toUtf8()).object().value("factors").toArray(),
                 (QJsonArray{QJsonObject{{"id", "mom"}, {"direction", -1}, {"weight", 1}}}));
    }

    void navigationOpensPlaces()
    {
        signIn();
        page->navigate(QStringLiteral("#quant/studio/universe"));
        QCOMPARE(page->tabs->currentIndex(), 1);
        // The studio route for the universe opens the graph stage. The easy route of the same name
        // leads to the universe stage, as the assistant test shows.
        QCOMPARE(page->strategy->currentStage(), QStringLiteral("graph"));
        QCOMPARE(page->currentRoute, QStringLiteral("#quant/studio/universe"));
        // A route without a stage does not open a new place here, so the current route stays as it
        // was.
        page->navigate(QStringLiteral("#quant/easy"));
        QCOMPARE(page->currentRoute, QStringLiteral("#quant/studio/universe"));

        fx.own->on("GET", "/quant/api/factors", Reply::json(200, itemsReply({})));
        page->navigate(QStringLiteral("#quant/community"));
        QTRY_COMPARE(sent("GET", "/quant/api/factors"), 1);
        // The tab already shown reloads once.
        page->navigate(QStringLiteral("#quant/community"));
        QTRY_COMPARE(sent("GET", "/quant/api/factors"), 2);
        // Time for a surplus read to turn up, as would happen if both the navigation and the tab
        // caused one.
        QTest::qWait(50);
        QCOMPARE(sent("GET", "/quant/api/factors"), 2);
        QCOMPARE(page->workspaceBox->currentData().toString(), QStringLiteral("#quant/community"));
    }

    // Navigating to the financial workspace the studio already shows opens it again while its
    // definitions are being read: the draft keeps the states, scope, basis and calendar chosen.
    void navigationKeepsTheFinancialChoices()
    {
        fx.own->on("GET", "/quant/api/financial/capabilities",
                   Reply::json(200, R"({"enabled":true,"runner":{"online":true},"operations":{"upload":true}})"));
        fx.own->on("GET", "/quant/api/financial/definitions",
                   Reply::json(200, R"({"supportedSelection":{"scope":["consolidated","parent"],"flowBasis":["ytd","quarter"]},
                                        "items":[{"id":"s1","name":"Capex","requiredFields":[]}]})"));
        fx.own->on("GET", "/quant/api/financial/calendars",
                   Reply::json(200, R"({"items":[{"calendarRef":"cal-1"},{"calendarRef":"cal-2"}]})"));
        fx.own->on("GET", "/quant/api/financial/inputs", Reply::json(200, itemsReply({})));
        // Scope, basis and calendar are each the second value offered by the replies above.
        // Falling back to the first value would therefore be noticed.
        const QJsonObject selection = bodyObject(R"({"selectedStateIds":["s1"],"scope":"parent","flowBasis":"quarter"})");
        const QString drafts = AuthoringDrafts::folder(profile->path(), QStringLiteral("acc-1"), QStringLiteral("financial/inputs"));
        // Written before the sign-in, so the workbench finds the draft on disk when the financial
        // workspace is opened.
        QVERIFY(AuthoringDrafts::write(drafts, QStringLiteral("in1"),
                                       {{"name", "Pack"},
                                        {"financialInput", QJsonObject{{"id", "in1"}, {"status", "prepared"}, {"selection", selection}}},
                                        {"selection", selection},
                                        {"unitPolicy", "verified_only"},
                                        {"declarationsDraft", QJsonArray()},
                                        {"calendarRef", "cal-2"}}));
        signIn();
        auto* status = page->studio->findChild<QLabel*>("quantAuthorStatus");
        auto* states = page->studio->findChild<QListWidget*>("quantFinancialStates");
        auto* calendar = page->studio->findChild<QComboBox*>("quantFinancialCalendar");
        const QString ready = QStringLiteral("来源、状态与版本按账户能力开放。");
        // The first visit opens the workspace and the second reaches it again while it is already
        // shown. The saved choices have to survive both.
        for (int visit = 1; visit <= 2; ++visit) {
            page->navigate(QStringLiteral("#quant/studio/financial"));
            // Read straight after the navigation, while the definitions are still on their way:
            // opening must not write a draft whose choices were emptied because the lists are not
            // filled yet.
            const QJsonObject written = AuthoringDrafts::read(drafts, QStringLiteral("in1"));
            QCOMPARE(written.value("selection").toObject(), selection);
            QCOMPARE(written.value("calendarRef").toString(), QStringLiteral("cal-2"));
            // This text appears once the definitions have been read, and only then are the list
            // rows there to be checked.
            QTRY_COMPARE(status->text(), ready);
            QCOMPARE(states->item(0)->checkState(), Qt::Checked);
            QCOMPARE(calendar->currentData().toString(), QStringLiteral("cal-2"));
        }
    }

    // A plan is applied only if the page is still as it was when observed: same draft, no modal
    // dialog in the way, and the destination that belongs to the action key. A refusal is an empty
    // object and leaves the page where it is.
    void assistantNavigationChecksThePlan()
    {
        signIn();
        page->show();
        const QString key = QStringLiteral("quant-workspaces:universe");
        QJsonObject before = page->operatorRead(key, {});
        QCOMPARE(before.value("schemaVersion").toString(), QStringLiteral("tovra.native-quant-navigation-observation/v1"));
        QCOMPARE(before.value("route").toObject().value("step").toString(), QStringLiteral("statistical"));
        // Reading twice gives the same fingerprint, so observing does not itself make a plan
        // stale.
        QCOMPARE(page->operatorRead(key, {}).value("draftFingerprint"), before.value("draftFingerprint"));

        const QJsonObject command{{"canonicalActionKey", key}, {"args", QJsonObject()}};
        // Builds a plan from an observation, copying account, workspace, route and fingerprint
        // from it, so each case below can spoil a single condition.
        auto target = [&](const QJsonObject& observed) {
            return QJsonObject{{"kind", "native-quant-navigation"},
                               {"action", key},
                               {"accountId", observed.value("accountId")},
                               {"workspaceId", observed.value("workspaceId")},
                               {"origin", observed.value("route")},
                               {"destination", QuantRoutes::parse("#quant/easy/universe")},
                               {"draftFingerprint", observed.value("draftFingerprint")}};
        };

        // The user typed after the plan was made.
        const QJsonObject stale = target(before);
        // One added space changes the fingerprint, and the plan made before it is refused.
        page->editor->appendPlainText(QStringLiteral(" "));
        QCOMPARE(page->operatorApply(command, stale), QJsonObject());
        QCOMPARE(page->tabs->currentIndex(), 0);

        // A modal dialog is open.
        before = page->operatorRead(key, {});
        // open() returns at once, unlike exec(), so the test can go on while the dialog is modal.
        auto* dialog = new QDialog(page.get());
        dialog->setModal(true);
        dialog->open();
        QTRY_VERIFY(QApplication::activeModalWidget());
        QCOMPARE(page->operatorApply(command, target(before)), QJsonObject());
        QCOMPARE(page->tabs->currentIndex(), 0);
        dialog->close();
        delete dialog;

        // Another destination than the key's.
        QJsonObject elsewhere = target(before);
        elsewhere.insert("destination", QuantRoutes::parse("#quant/studio/universe"));
        QCOMPARE(page->operatorApply(command, elsewhere), QJsonObject());

        // The last observation is still valid after the refusals, which shows that they changed
        // nothing the plan depends on.
        QCOMPARE(page->operatorApply(command, target(before)), QJsonObject({{"acted", true}}));
        QCOMPARE(page->tabs->currentIndex(), 1);
        QCOMPARE(page->strategy->currentStage(), QStringLiteral("universe"));
    }

    // The factor buttons act on the factor tab's selected row and nowhere else; fork and a new
    // contribution open the community's form.
    void factorButtonsNeedTheFactorTab_data()
    {
        // The third row has a selected record too, but on the strategies tab, so it separates
        // having a selection from being on the right tab.
        QTest::addColumn<int>("tab");
        QTest::addColumn<bool>("selected");
        QTest::newRow("factor tab, a row selected") << 2 << true;
        QTest::newRow("factor tab, nothing selected") << 2 << false;
        QTest::newRow("strategy tab") << 0 << true;
    }

    void factorButtonsNeedTheFactorTab()
    {
        QFETCH(int, tab);
        QFETCH(bool, selected);
        const QJsonArray rows{QJsonObject{{"id", "mom"}, {"name", "Mom"}, {"expression", "returns(close,20)"}}};
        // The same rows go to both lists, so the selected id is mom on either tab and a page that
        // looked at the id alone would act wrongly.
        fx.own->on("GET", "/quant/api/factors", Reply::json(200, itemsReply(rows)));
        fx.own->on("GET", "/quant/api/strategies", Reply::json(200, itemsReply(rows)));
        fx.own->on("GET", "/quant/api/factors/mom", Reply::json(200, R"({"item":{"id":"mom","name":"Mom"}})"));
        signIn(tab);
        QTRY_COMPARE(page->recordId, QStringLiteral("mom"));
        for (QPushButton* each : {page->detailsButton, page->forkButton, page->contributeButton})
            QCOMPARE(each->isHidden(), tab != 2);
        if (!selected) {
            // The list selected its first row when it loaded; this takes the selection away again.
            page->records->setCurrentItem(nullptr);
        }
        // Hidden buttons still take a programmatic click: the page itself must refuse it.
        page->detailsButton->click();
        page->forkButton->click();
        if (tab != 2 || !selected) {
            // Time for a read to arrive, so the absence of a request and of both dialogs means
            // something.
            QTest::qWait(50);
            QCOMPARE(sent("GET", "/quant/api/factors/mom"), 0);
            QVERIFY(!shownDialog("quantFactorDetail"));
            QVERIFY(!shownDialog("quantFactorContribution"));
            return;
        }
        QTRY_COMPARE(sent("GET", "/quant/api/factors/mom"), 1);
        QDialog* form = shownDialog("quantFactorContribution");  // the fork replaced the detail
        QVERIFY(form);
        // A fork starts from the selected factor and proposes its name with a suffix.
        QCOMPARE(form->findChild<QLineEdit*>("factorName")->text(), QStringLiteral("Mom · 改进版"));
        page->contributeButton->click();
        // The new contribution has to open another form and not reuse the fork's, whose pointer is
        // compared here; its name field starts empty.
        QTRY_VERIFY(shownDialog("quantFactorContribution") && shownDialog("quantFactorContribution") != form);
        QCOMPARE(shownDialog("quantFactorContribution")->findChild<QLineEdit*>("factorName")->text(), QString());
    }

    void publishedFactorReloadsOnlyTheFactorTab()
    {
        fx.own->on("GET", "/quant/api/factors", Reply::json(200, itemsReply({QJsonObject{{"id", "mom"}}})));
        signIn(2);
        QTRY_COMPARE(sent("GET", "/quant/api/factors"), 1);
        // Calls the community's callback directly, as after a successful publication. On the
        // factor tab this reads the list once more.
        page->community->published(QJsonObject{{"id", "new"}});
        QTRY_COMPARE(sent("GET", "/quant/api/factors"), 2);
        fx.own->on("GET", "/quant/api/runs", Reply::json(200, itemsReply({})));
        page->tabs->setCurrentIndex(3);
        QTRY_COMPARE(sent("GET", "/quant/api/runs"), 1);
        // On the runs tab the same callback must cause no read at all, neither of the factors nor
        // of the runs.
        page->community->published(QJsonObject{{"id", "new"}});
        QTest::qWait(50);
        QCOMPARE(sent("GET", "/quant/api/factors"), 2);
        QCOMPARE(sent("GET", "/quant/api/runs"), 1);
    }

    // "加入当前研究" in the detail dialog puts the service's fresher record, not the listed one,
    // into the research; on another tab, or for a factor not listed, nothing happens.
    void usedFactorReplacesItsRow()
    {
        const QJsonObject listed{{"id", "mom"}, {"name", "Mom"}, {"expression", "returns(close,20)"}, {"direction", 1}};
        // Differs from the listed record in direction alone, so the value found in the research
        // tells which of the two was used.
        QJsonObject fresh = listed;
        fresh.insert("direction", -1);
        fx.own->on("GET", "/quant/api/factors",
                   Reply::json(200, itemsReply({QJsonObject{{"id", "first"}, {"expression", "x"}}, listed})));
        fx.own->on("GET", "/quant/api/factors/mom",
                   Reply::json(200, QJsonDocument(QJsonObject{{"item", fresh}}).toJson(QJsonDocument::Compact)));
        signIn(2);
        QTRY_COMPARE(page->items.size(), 2);
        const QString draft = page->editor->toPlainText();

        // A factor that is not among the rows is ignored: the selection stays on the first row and
        // the draft is unchanged.
        page->community->useFactor(QJsonObject{{"id", "absent"}, {"expression", "x"}});
        QCOMPARE(page->recordId, QStringLiteral("first"));
        QCOMPARE(page->editor->toPlainText(), draft);

        page->records->setCurrentItem(page->records->topLevelItem(1));
        page->detailsButton->click();
        // The dialog first has just the listed record; this text says that the service's version
        // has arrived. Using the factor earlier could hand over the old direction.
        QTRY_VERIFY(shownDialog("quantFactorDetail")
                    && shownDialog("quantFactorDetail")->findChild<QLabel*>("factorCommunityStatus")->text()
                           == QStringLiteral("已从服务端读取此定义。"));
        page->records->setCurrentItem(page->records->topLevelItem(0));  // the user looked elsewhere meanwhile
        shownDialog("quantFactorDetail")->findChild<QPushButton*>("factorDetailUse")->click();
        QCOMPARE(page->tabs->currentIndex(), 1);
        const QJsonArray factors =
            QJsonDocument::fromJson(page->editor->toPlainText().toUtf8()).object().value("factors").toArray();
        QCOMPARE(factors.size(), 1);
        QCOMPARE(factors.first().toObject().value("id").toString(), QStringLiteral("mom"));
        // -1 comes from the fresh record, where the listed one has 1. The factor is also mom
        // although row 0 was selected at the time, so the dialog's record counts and not the
        // selection.
        QCOMPARE(factors.first().toObject().value("direction").toInt(), -1);

        // The editor tab is shown now: a second hand-over changes nothing.
        const QString taken = page->editor->toPlainText();
        // Hand-overs are taken on the factor tab only, and the first one switched to the editor.
        page->community->useFactor(listed);
        QCOMPARE(page->editor->toPlainText(), taken);
    }

    // The studio's sources dialog carries the page's draft identity and hands its experiment to
    // the editor only while that identity holds.
    void sourcesHandTheExperimentToAnUnchangedDraft_data()
    {
        QTest::addColumn<bool>("edited");
        QTest::newRow("draft unchanged") << false;
        QTest::newRow("draft edited during the binding") << true;
    }

    // Opens the sources dialog from the studio, binds the ready dataset, and checks that the
    // resulting experiment is handed over only if the page's draft is the one the dialog was
    // opened for.
    void sourcesHandTheExperimentToAnUnchangedDraft()
    {
        QFETCH(bool, edited);
        fx.own->on("GET", "/quant/api/dataset-capabilities",
                   Reply::json(200, R"({"profile":"financial_snapshot_view_50_v1","enabled":false,"researchBindingEnabled":true})"));
        const QJsonObject listed{{"name", "Ready"}, {"datasetRef", readyDatasetRef()}};
        fx.own->on("GET", "/quant/api/datasets", Reply::json(200, itemsReply({listed})));
        fx.own->on("GET", "/quant/api/datasets/" + readyDatasetId,
                   Reply::json(200, QJsonDocument(QJsonObject{{"item", datasetDetail()}}).toJson(QJsonDocument::Compact)));
        fx.own->on("GET", "/quant/api/financial/definitions", Reply::json(200, R"({"items":[{"id":"b","name":"B"}]})"));
        signIn();
        page->navigate(QStringLiteral("#quant/studio/datasets/source"));
        QCOMPARE(page->tabs->currentIndex(), 4);
        auto* sources = page->studio->findChild<QPushButton*>("quantStudioSources");
        // The button is hidden until the datasets catalog is the one shown, so the test waits for
        // it before clicking.
        QTRY_VERIFY(!sources->isHidden());
        sources->click();
        // A QPointer, so the end of the test can see that the dialog was really deleted.
        const QPointer<TerminalQuantSources> dialog = page->studio->findChild<TerminalQuantSources*>();
        QVERIFY(dialog);
        // The dialog carries the draft identity from its opening; the binding compares against it
        // later.
        QCOMPARE(dialog->owner(), page->draftIdentity());
        auto* bind = dialog->findChild<QPushButton*>("quantSourcesBind");
        // Enabled once the dataset's detail and the capabilities allow the binding, which takes
        // several replies.
        QTRY_VERIFY(bind->isEnabled());

        const QString draft = page->editor->toPlainText();
        if (edited) {
            // The binding reads the session on its way. Holding that reply stops it halfway,
            // leaving time for an edit.
            Reply held = Reply::json(200, quantSessionReply(workspace));
            held.hold = true;
            fx.own->queue("GET", "/quant/api/session", held);
        }
        bind->click();
        if (edited) {
            QTRY_COMPARE(fx.own->heldCount(), 1);
            // One space is enough to change the draft identity, so the experiment must not
            // overwrite what the user has typed since.
            page->editor->appendPlainText(QStringLiteral(" "));
            fx.own->releaseAll();
            QTRY_COMPARE(dialog->findChild<QLabel*>("quantSourcesStatus")->text(), QStringLiteral("私有空间或当前草稿已变化。"));
            QVERIFY(page->experiment.isEmpty());
            // The data source is still the default, so the refused binding left no part of itself
            // on the page.
            QCOMPARE(page->dataSource(), QStringLiteral("tushare"));
            return;
        }
        QTRY_VERIFY(!page->experiment.isEmpty());
        // The experiment is bound to the workspace the page is signed in to, which is the
        // condition takeExperiment checks.
        QCOMPARE(page->experiment.value("datasetBinding").toObject().value("workspaceId").toString(), workspace);
        QCOMPARE(page->dataSource(), QStringLiteral("ready_dataset"));
        QVERIFY(page->editor->toPlainText() != draft);
        // After a successful hand-over the dialog closes by itself and is deleted through the
        // event loop, hence the polling.
        QTRY_VERIFY(!dialog);
    }
};

// The .moc include below supplies the meta-object of the test class, which Q_OBJECT requires for a
// class declared in a .cpp file.
TOVRA_TEST(TerminalQuantTest)

#include "terminal_quant_test.moc"
