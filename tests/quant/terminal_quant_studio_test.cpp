/*
 * Drives the research studio widget against scripted HTTP replies and checks its widgets, its
 * callbacks and the requests recorded by the service. A test registers replies on fx.own, sets an
 * account, opens a catalog and waits for the status line before it looks at rows, buttons or tabs.
 * init builds a fresh service, draft folder and studio for each test, and routes the studio's
 * hand-overs into the lists edits and created. Answers arrive through the event loop, so results
 * that depend on one are polled with the QTRY_ macros, while a check that nothing was sent waits a
 * moment and then compares request counts.
 */
#include "quant_fixtures.h"
#include "quant_session_reply.h"

#include "quant/terminal_quant_studio.h"

#include "quant/authoring_drafts.h"
#include "quant/terminal_quant_authoring.h"
#include "quant/terminal_quant_sources.h"

#include "support/service_fixture.h"
#include "support/test_registry.h"

#include <QComboBox>
#include <QDateTime>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QJsonArray>
#include <QJsonDocument>
#include <QLabel>
#include <QMessageBox>
#include <QPlainTextEdit>
#include <QPointer>
#include <QPushButton>
#include <QSplitter>
#include <QTabWidget>
#include <QTemporaryDir>
#include <QTest>
#include <QTreeWidget>

namespace {

// Sixty-four lower-case hex digits, the form the reference check accepts. The letters matter: a
// root of digits alone would be unchanged by toUpper, and the upper-case row would then test a
// valid digest.
const QString root = QStringLiteral("0123456789abcdef0123456789abcdef0123456789abcdef0123456789abcdef");
// A well-formed id other than the nil one. It serves as the dataset id in references and as the
// last part of the detail path, so the two agree.
const QString uuid = QStringLiteral("5b1e9a52-93a4-4c1e-8f0e-1c2d3e4f5a6b");

// Builds a dataset reference whose format field is fixed, leaving id, digest and version to the
// caller. Which versions are accepted depends on the catalog: the rows below refuse 2 and take 3
// for dataset-graphs, and refuse 3 for datasets.
QJsonObject reference(const QString& id, const QString& digest, int version)
{
    return {{"datasetId", id}, {"datasetRoot", digest}, {"version", version}, {"format", "tovra.quant.research_dataset"}};
}

// Dates every draft file of the folder `seconds` ahead of now (a whole second), so that a draft
// written next is no newer than they are: what a file system of whole-second times makes of
// drafts written within one second.
bool filesAhead(const QString& folder, qint64 seconds)
{
    // Counting in whole seconds drops the milliseconds of the current time. A negative value dates
    // the files back: -3600 makes them an hour old.
    const QDateTime ahead = QDateTime::fromSecsSinceEpoch(QDateTime::currentSecsSinceEpoch() + seconds);
    // A folder without drafts gives an empty list and the function still returns true, so the
    // drafts have to be written before the call.
    for (const QFileInfo& info : QDir(folder).entryInfoList({QStringLiteral("*.json")}, QDir::Files)) {
        QFile file(info.filePath());
        // QFile sets a file time on an open file. ReadWrite keeps the draft's content, whereas
        // WriteOnly alone would truncate it.
        if (!file.open(QIODevice::ReadWrite) || !file.setFileTime(ahead, QFileDevice::FileModificationTime))
            return false;
    }
    return true;
}

}  // namespace

// One object serves all the test functions of the class, so whatever a test leaves in these
// members lasts until init replaces or clears it.
class TerminalQuantStudioTest : public QObject {
    Q_OBJECT

    ServiceFixture fx;
    // Declared before the studio because members are destroyed in reverse order: the studio goes
    // first, while the folder its drafts live in still exists.
    std::unique_ptr<QTemporaryDir> profile;
    std::unique_ptr<TerminalQuantStudio> studio;
    // Records handed to the edit callback with its second argument: false for a preset, true for
    // an experiment whose detail passed the checks.
    QList<std::pair<QJsonObject, bool>> edits;
    QList<QJsonObject> created;

    // Opens a catalog and returns once its list has been counted on the status line. The prefix
    // alone is compared because the numbers differ by reply. On a timeout the macro returns from
    // this helper and not from the test, which is marked failed but goes on to its next line.
    void open(const QString& catalog)
    {
        studio->openCatalog(catalog);
        QTRY_VERIFY(studio->statusLine->text().startsWith(QStringLiteral("本页")));
    }

private slots:
    void init()
    {
        // A failure here makes Qt Test skip the test function, so no test runs without its
        // service.
        QVERIFY(fx.start());
        // The authoring tab keeps its local drafts under this profile.
        profile = std::make_unique<QTemporaryDir>();
        // Set before the studio is built, so the temporary folder is already in place whenever the
        // property is read during or after construction.
        qApp->setProperty("tovraQaProfile", profile->path());
        studio = std::make_unique<TerminalQuantStudio>(fx.api.get());
        // Cleared by hand because the tests share this object, and the size checks below count
        // from zero.
        edits.clear();
        created.clear();
        studio->edit = [this](const QJsonObject& record, bool keep) { edits.append({record, keep}); };
        // A fixed identity, which sourcesDialogOpensOnce expects to find again in the dialog's
        // owner().
        studio->owner = [] { return QStringLiteral("draft-1"); };
        studio->created = [this](const QJsonObject& experiment) { created.append(experiment); };
    }
    // Qt Test also calls this after a failed test. The studio goes before the property is cleared
    // and before the next init replaces the profile folder.
    void cleanup()
    {
        studio.reset();
        qApp->setProperty("tovraQaProfile", QVariant());
    }

    void signedOutReadsNothing()
    {
        studio->reload();
        QCOMPARE(studio->statusLine->text(), QStringLiteral("请先登录 Tovra。"));
        // Gives the event loop time to deliver a request had one been issued; compared at once,
        // the count would be zero either way.
        QTest::qWait(50);
        QCOMPARE(fx.own->requests().size(), 0);
    }

    // The two sides of the page boundary: with 25 rows a page, a total of 25 ends on page 1 and a
    // total of 26 needs page 2.
    void pagingFollowsTheTotal_data()
    {
        QTest::addColumn<int>("total");
        QTest::addColumn<bool>("next");
        QTest::newRow("25 fill one page") << 25 << false;
        QTest::newRow("26 need a second") << 26 << true;
    }

    // The reply holds a single row in both cases, so the next button must follow the stated total
    // and not the number of rows received.
    void pagingFollowsTheTotal()
    {
        QFETCH(int, total);
        QFETCH(bool, next);
        fx.own->on("GET", "/quant/api/universes",
                   Reply::json(200, compactJson({{"items", QJsonArray{QJsonObject{{"id", "u1"}, {"name", "沪深300"}}}},
                                             {"total", total}})));
        studio->setAccount("acc-1");
        open("universes");
        QCOMPARE(studio->nextButton->isEnabled(), next);
        QVERIFY(!studio->previousButton->isEnabled());
        const auto sent = fx.own->requests().constLast();
        QCOMPARE(sent.query.queryItemValue("page"), QStringLiteral("1"));
        QCOMPARE(sent.query.queryItemValue("pageSize"), QStringLiteral("25"));
        QCOMPARE(studio->statusLine->text(), QStringLiteral("本页 1 条   ·   共 %1 条").arg(total));
        // The registered reply stays in force and answers the second page as well. The previous
        // button turning on shows that page 2 has become the current one.
        if (next) {
            studio->nextButton->click();
            QTRY_VERIFY(studio->previousButton->isEnabled());
            QCOMPARE(fx.own->requests().constLast().query.queryItemValue("page"), QStringLiteral("2"));
        }
    }

    void presetsListInArrayOrder()
    {
        // QJsonObject keeps its keys sorted, so the body has packs before strategies. The expected
        // rows are b, c, a, which shows that the list puts the strategies first whatever the key
        // order is.
        fx.own->on("GET", "/quant/api/research-presets",
                   Reply::json(200, compactJson({{"packs", QJsonArray{QJsonObject{{"name", "a"}}}},
                                             {"strategies", QJsonArray{QJsonObject{{"name", "b"}, {"strategy", QJsonObject{{"schemaVersion", 1}}}},
                                                                       QJsonObject{{"name", "c"}, {"strategy", QJsonObject{{"schemaVersion", 2}}}}}}})));
        studio->setAccount("acc-1");
        open("research-presets");
        QCOMPARE(studio->list->topLevelItemCount(), 3);
        QCOMPARE(studio->list->topLevelItem(0)->text(1), QStringLiteral("strategies"));
        QCOMPARE(studio->list->topLevelItem(2)->text(0), QStringLiteral("a"));
        // Before the test picks a row, the button has its general caption and is off. Picking row
        // c, whose schemaVersion is 2, turns it into the edit button; row b above it has
        // schemaVersion 1.
        QCOMPARE(studio->detailButton->text(), QStringLiteral("读取详情"));
        QVERIFY(!studio->detailButton->isEnabled());
        studio->list->setCurrentItem(studio->list->topLevelItem(1));
        QCOMPARE(studio->detailButton->text(), QStringLiteral("编辑研究定义"));
        studio->detailButton->click();
        QCOMPARE(edits.size(), 1);
        // A preset is handed over with false, so it opens without being tied to a saved record.
        QVERIFY(!edits.first().second);
    }

    // A reply without an items array becomes a single row named after its profile. The state
    // column follows enabled, which is false here, even though availability says ready.
    void rowStateShowsTheSwitch()
    {
        fx.own->on("GET", "/quant/api/dataset-capabilities",
                   Reply::json(200, R"({"enabled":false,"availability":"ready","profile":"p"})"));
        studio->setAccount("acc-1");
        open("dataset-capabilities");
        QCOMPARE(studio->list->topLevelItemCount(), 1);
        QCOMPARE(studio->list->topLevelItem(0)->text(0), QStringLiteral("p"));
        QCOMPARE(studio->list->topLevelItem(0)->text(1), QStringLiteral("未开放"));
    }

    // A reference that fails the test sends nothing.
    void datasetReferencesAreCheckedFirst_data()
    {
        QTest::addColumn<QString>("catalog");
        QTest::addColumn<QJsonObject>("ref");
        QTest::addColumn<bool>("read");
        QTest::newRow("graph of version 2") << "dataset-graphs" << reference(uuid, root, 2) << false;
        QTest::newRow("dataset of version 3") << "datasets" << reference(uuid, root, 3) << false;
        QTest::newRow("upper-case root") << "datasets" << reference(uuid, root.toUpper(), 1) << false;
        // Well-formed as a UUID but all zeros, which the check refuses as it does a malformed one.
        QTest::newRow("nil id") << "datasets" << reference("00000000-0000-0000-0000-000000000000", root, 1) << false;
        // The one row that passes: version 3 is refused for datasets but is the right one for a
        // graph.
        QTest::newRow("graph of version 3") << "dataset-graphs" << reference(uuid, root, 3) << true;
    }

    // Clicks the detail button on the row the list selects by itself. The detail route has a reply
    // in the refused cases too, so a request that slipped through would be answered and counted.
    void datasetReferencesAreCheckedFirst()
    {
        QFETCH(QString, catalog);
        QFETCH(QJsonObject, ref);
        QFETCH(bool, read);
        fx.own->on("GET", "/quant/api/" + catalog,
                   Reply::json(200, compactJson({{"items", QJsonArray{QJsonObject{{"name", "d"}, {"datasetRef", ref}}}}})));
        fx.own->on("GET", "/quant/api/" + catalog + "/" + uuid,
                   Reply::json(200, compactJson({{"item", QJsonObject{{"datasetRef", ref}, {"name", "detail"}}}})));
        studio->setAccount("acc-1");
        open(catalog);
        // Taken after open has finished, so the list read is already included and a difference can
        // come from the detail read alone.
        const int before = fx.own->requests().size();
        studio->detailButton->click();
        if (!read) {
            // Compared without polling: the refusal is made on the spot, before a request exists.
            QCOMPARE(studio->statusLine->text(), QStringLiteral("冻结数据集版本或内容摘要无效。"));
            QTest::qWait(50);
            QCOMPARE(fx.own->requests().size(), before);
            return;
        }
        QTRY_COMPARE(fx.own->requests().size(), before + 1);
        // The digest travels as a query parameter beside the id in the path.
        QCOMPARE(fx.own->requests().constLast().query.queryItemValue("datasetRoot"), root);
        // One top-level row for each key of the item: datasetRef and name.
        QTRY_COMPARE(studio->fields->topLevelItemCount(), 2);
    }

    // A detail read that failed is said on the status line; the next one that succeeds
    // supersedes it, and the line says the list again, in the language shown now.
    void aDetailReadAfterAFailureClearsTheError()
    {
        fx.own->on("GET", "/quant/api/universes",
                   Reply::json(200, compactJson({{"items", QJsonArray{QJsonObject{{"id", "u1"}, {"name", "沪深300"}}}}, {"total", 1}})));
        // Queued replies are used up one per request, in order, so the first detail read gets the
        // 503 and the second gets the item.
        fx.own->queue("GET", "/quant/api/universes/u1", Reply::json(503, R"({"error":"detail down"})"));
        fx.own->queue("GET", "/quant/api/universes/u1",
                      Reply::json(200, compactJson({{"item", QJsonObject{{"id", "u1"}, {"name", "沪深300"}, {"size", 300}}}})));
        studio->setAccount("acc-1");
        open("universes");
        // Kept as text, so that the final comparison covers the whole line with its counts and not
        // just its prefix.
        const QString listed = studio->statusLine->text();
        studio->detailButton->click();
        QTRY_VERIFY(studio->statusLine->text().contains(QStringLiteral("detail down")));
        studio->detailButton->click();
        QTRY_COMPARE(studio->statusLine->text(), listed);
        QCOMPARE(fx.own->count("GET", QStringLiteral("/quant/api/universes/u1")), 2);
    }

    // The record may come under experiment or item. It is accepted if its id is the one asked for,
    // e1, and its version is above zero; each refused row breaks one of these.
    void experimentDetailIsVerified_data()
    {
        QTest::addColumn<QByteArray>("reply");
        QTest::addColumn<bool>("edited");
        QTest::newRow("version 0") << QByteArray(R"({"experiment":{"id":"e1","version":0}})") << false;
        QTest::newRow("another id") << QByteArray(R"({"item":{"id":"e2","version":1}})") << false;
        QTest::newRow("verified") << QByteArray(R"({"experiment":{"id":"e1","version":2}})") << true;
    }

    void experimentDetailIsVerified()
    {
        QFETCH(QByteArray, reply);
        QFETCH(bool, edited);
        fx.own->on("GET", "/quant/api/statistical-quant/experiments", Reply::json(200, R"({"items":[{"id":"e1"}]})"));
        fx.own->on("GET", "/quant/api/statistical-quant/experiments/e1", Reply::json(200, reply));
        studio->setAccount("acc-1");
        open("statistical-quant/experiments");
        studio->detailButton->click();
        if (edited) {
            QTRY_COMPARE(edits.size(), 1);
            // True marks a saved experiment, which the page may go on updating under its id and
            // version.
            QVERIFY(edits.first().second);
        } else {
            // Waiting for the message first makes sure the reply has been handled before the list
            // of edits is found empty.
            QTRY_COMPARE(studio->statusLine->text(), QStringLiteral("研究版本未通过校验。"));
            QVERIFY(edits.isEmpty());
        }
    }

    // A list reply that arrives after another catalog was opened must not replace that catalog's
    // rows.
    void lateListRepliesAreDropped()
    {
        Reply held = Reply::json(200, R"({"items":[{"id":"old"}]})");
        held.hold = true;
        fx.own->queue("GET", "/quant/api/data-sources", held);
        fx.own->on("GET", "/quant/api/code/projects", Reply::json(200, R"({"items":[{"id":"p1"}]})"));
        studio->setAccount("acc-1");
        // Called directly because the helper open waits for a counted list, which cannot come
        // while the reply is held.
        studio->openCatalog("data-sources");
        // The first request has to be at the service before the catalog changes; otherwise there
        // would be no late reply to drop.
        QTRY_COMPARE(fx.own->heldCount(), 1);
        open("code/projects");
        fx.own->releaseAll();
        // A dropped reply leaves no sign to poll for, so a fixed wait gives it time to arrive.
        QTest::qWait(100);
        QCOMPARE(studio->list->topLevelItemCount(), 1);
        QCOMPARE(studio->list->topLevelItem(0)->text(0), QStringLiteral("p1"));
    }

    // One dialog at a time, raised when asked again, carrying the page's callbacks; an account
    // change closes it and it goes only once the event loop has run.
    void sourcesDialogOpensOnce()
    {
        fx.own->on("GET", "/quant/api/dataset-graphs", Reply::json(200, R"({"items":[{"name":"g"}]})"));
        fx.own->on("GET", "/quant/api/universes", Reply::json(200, R"({"items":[]})"));
        fx.own->on("GET", "/quant/api/session", Reply::json(200, R"({"workspace":{"id":"w1"}})"));
        studio->sourcesButton->click();  // signed out: nothing
        QVERIFY(!studio->findChild<TerminalQuantSources*>());
        studio->setAccount("acc-1");
        open("universes");
        // The sources button belongs to the dataset catalogs: it is hidden on universes and comes
        // back on dataset-graphs.
        QVERIFY(studio->sourcesButton->isHidden());
        open("dataset-graphs");
        QVERIFY(!studio->sourcesButton->isHidden());

        studio->sourcesButton->click();
        // A QPointer turns null when its object is deleted, which lets the checks below tell a
        // closed dialog from a deleted one.
        const QPointer<TerminalQuantSources> dialog = studio->sources;
        QVERIFY(dialog && dialog->isVisible());
        QVERIFY(dialog->testAttribute(Qt::WA_DeleteOnClose));
        QCOMPARE(dialog->owner(), QStringLiteral("draft-1"));
        // Calls the dialog's callback as a finished binding would; the record has to come out of
        // the studio's own created callback.
        dialog->created(QJsonObject{{"strategy", QJsonObject{}}});
        QCOMPARE(created.size(), 1);
        QTRY_VERIFY(fx.own->count("GET", "/quant/api/dataset-graphs/capabilities") > 0);  // the graph dialog

        open("universes");  // another catalog: the open dialog is still the one raised
        studio->sourcesButton->click();
        QCOMPARE(studio->findChildren<TerminalQuantSources*>().size(), 1);
        QCOMPARE(studio->sources, dialog);

        // The account changes from within the dialog's own hand-over: the dialog outlives the call.
        studio->created = [this](const QJsonObject&) { studio->setAccount("acc-2"); };
        // The dialog was opened while the earlier callback was set, so it is given the new one
        // directly.
        dialog->created = studio->created;
        dialog->created(QJsonObject{});
        // The account change ran inside a call made through the dialog, so deleting it there would
        // destroy an object still in use. It is hidden at once and its deletion is left to the
        // event loop.
        QVERIFY(dialog);
        QVERIFY(!dialog->isVisible());
        // Delivers the pending deferred deletions now, without waiting for a return to the main
        // event loop.
        QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
        QVERIFY(!dialog);
        QVERIFY(!studio->sources);

        // A dialog held by its request closes at once with the account it was opened for.
        open("dataset-graphs");
        studio->sourcesButton->click();
        const QPointer<TerminalQuantSources> held = studio->sources;
        QVERIFY(held && held->isVisible());
        // While held, the dialog ignores reject and stays visible. The account change below has to
        // close it all the same.
        held->hold();
        held->reject();
        QVERIFY(held->isVisible());
        studio->setAccount("acc-3");
        QVERIFY(!held->isVisible());
        QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
        QVERIFY(!held);
    }

    // The first three catalogs have a workbench. financial/definitions has none although
    // financial/inputs does, so the decision is made on the full catalog name and not on its first
    // part.
    void authoringTabFollowsTheCatalog_data()
    {
        QTest::addColumn<QString>("catalog");
        QTest::addColumn<bool>("shown");
        QTest::newRow("code projects") << "code/projects" << true;
        QTest::newRow("comparisons") << "statistical-quant/comparisons" << true;
        QTest::newRow("financial inputs") << "financial/inputs" << true;
        QTest::newRow("financial definitions") << "financial/definitions" << false;
        QTest::newRow("datasets") << "datasets" << false;
    }

    void authoringTabFollowsTheCatalog()
    {
        QFETCH(QString, catalog);
        QFETCH(bool, shown);
        fx.own->on("GET", "/quant/api/" + catalog, Reply::json(200, R"({"items":[{"id":"r1"}]})"));
        // The width is the sum of the expected panes, 280 + 820, and the widget is shown so that
        // the splitter has real sizes to report.
        studio->resize(1100, 600);
        studio->show();
        studio->setAccount("acc-1");
        open(catalog);
        QCOMPARE(studio->tabs->isTabVisible(2), shown);
        QCOMPARE(studio->tabs->tabText(2), QStringLiteral("编辑工作区"));
        if (shown) {
            QCOMPARE(studio->tabs->currentIndex(), 2);
            const QList<int> sizes = studio->splitter->sizes();  // 280 : 820, scaled to the width shown
            // 280 / 1100 is about 0.2545. The tolerance of 0.01 leaves room for the splitter
            // handle and for rounding to whole pixels.
            QVERIFY(qAbs(sizes[0] / double(sizes[0] + sizes[1]) - 280.0 / 1100.0) < 0.01);
        } else {
            QVERIFY(studio->tabs->currentIndex() != 2);
        }
        // Leaving a workbench catalog hides the tab again.
        fx.own->on("GET", "/quant/api/data-sources", Reply::json(200, R"({"items":[{"id":"s"}]})"));
        open("data-sources");
        QVERIFY(!studio->tabs->isTabVisible(2));
        QVERIFY(studio->tabs->currentIndex() != 2);
    }

    // The record is looked for under project, then item, then as the body itself. In the second
    // row project is a string, so a value that is not an object must be passed over.
    void authoringReceivesOnlyTheRecordAsked_data()
    {
        QTest::addColumn<QByteArray>("reply");
        QTest::addColumn<bool>("taken");
        QTest::newRow("project") << QByteArray(R"({"project":{"id":"p1","name":"P","code":"x = 2","version":2}})") << true;
        QTest::newRow("item") << QByteArray(R"({"project":"x","item":{"id":"p1","name":"P","code":"x = 2","version":2}})") << true;
        QTest::newRow("bare body") << QByteArray(R"({"id":"p1","name":"P","code":"x = 2","version":2})") << true;
        QTest::newRow("another id") << QByteArray(R"({"project":{"id":"p2","name":"P","code":"x = 2","version":2}})") << false;
    }

    void authoringReceivesOnlyTheRecordAsked()
    {
        QFETCH(QByteArray, reply);
        QFETCH(bool, taken);
        fx.own->on("GET", "/quant/api/code/projects", Reply::json(200, R"({"items":[{"id":"p1","name":"P"}]})"));
        fx.own->on("GET", "/quant/api/code/projects/p1", Reply::json(200, reply));
        studio->setAccount("acc-1");
        open("code/projects");
        // Starting from tab 1 makes the outcome visible: a record taken switches to tab 2, a
        // refused one leaves the tab alone.
        studio->tabs->setCurrentIndex(1);
        auto* code = studio->findChild<QPlainTextEdit*>("quantCodeEditor");
        QVERIFY(code);
        studio->detailButton->click();
        if (taken) {
            QTRY_COMPARE(code->toPlainText(), QStringLiteral("x = 2"));
            QCOMPARE(studio->tabs->currentIndex(), 2);
        } else {
            QTRY_COMPARE(studio->statusLine->text(), QStringLiteral("返回记录身份与选择不匹配。"));
            QVERIFY(code->toPlainText() != QStringLiteral("x = 2"));
            QCOMPARE(studio->tabs->currentIndex(), 1);
        }
    }

    // What became of a project is said through the studio's reload that follows it: the
    // catalog is read again and the workbench re-opens on the draft, which still says it.
    // The studio's refresh opens the workbench again on the draft the user was on, though
    // another draft's file is newer.
    void theReloadStaysOnTheDraftShown()
    {
        const QString drafts = AuthoringDrafts::folder(profile->path(), QStringLiteral("acc-1"), QStringLiteral("code/projects"));
        QVERIFY(AuthoringDrafts::write(drafts, QStringLiteral("older"), {{"name", "Older"}, {"code", "x = 1"}}));
        // Dates the first draft an hour back, so the one written next is clearly the newest and is
        // the draft shown on opening.
        QVERIFY(filesAhead(drafts, -3600));
        QVERIFY(AuthoringDrafts::write(drafts, QStringLiteral("newer"), {{"name", "Newer"}, {"code", "x = 2"}}));
        fx.own->on("GET", "/quant/api/code/projects", Reply::json(200, R"({"items":[]})"));
        studio->setAccount("acc-1");
        open("code/projects");
        auto* code = studio->findChild<QPlainTextEdit*>("quantCodeEditor");
        auto* picker = studio->findChild<QComboBox*>("quantDraftPicker");
        QCOMPARE(code->toPlainText(), QStringLiteral("x = 2"));
        const int older = picker->findData(QStringLiteral("older"));
        QVERIFY(older >= 0);
        picker->setCurrentIndex(older);
        // setCurrentIndex does not emit activated, which Qt reserves for a choice made by the
        // user, so the signal is sent by hand.
        emit picker->activated(older);
        QCOMPARE(code->toPlainText(), QStringLiteral("x = 1"));
        // Puts the other draft's file an hour ahead as well. A reload that simply took the newest
        // file could then land on x = 2 in place of the draft shown.
        QVERIFY(filesAhead(drafts, 3600));

        studio->reload();
        QTRY_VERIFY(studio->statusLine->text().startsWith(QStringLiteral("本页")));
        QCOMPARE(code->toPlainText(), QStringLiteral("x = 1"));
        QCOMPARE(picker->currentData().toString(), QStringLiteral("older"));
    }

    // The drafts' files may be no older than the draft shown as it is written for the reload
    // (so a file system of whole-second times leaves drafts written within one second): the
    // reload stays on the draft shown all the same, not on the workbench's first, empty draft.
    void aProjectGoneIsSaidThroughTheReload_data()
    {
        QTest::addColumn<QByteArray>("method");
        QTest::addColumn<int>("answer");
        QTest::addColumn<QString>("said");
        QTest::addColumn<bool>("wholeSeconds");
        for (const bool wholeSeconds : {false, true}) {
            // The suffix keeps the row names distinct, since each of the three cases appears once
            // with and once without shifted file times.
            const char* times = wholeSeconds ? ", other files a second ahead" : "";
            QTest::addRow("a deletion%s", times) << QByteArray("DELETE") << 200
                                                 << QStringLiteral("账户项目 p1 已删除，本机草稿保留。") << wholeSeconds;
            QTest::addRow("a deletion of a project gone%s", times)
                << QByteArray("DELETE") << 404 << QStringLiteral("项目 p1 已不在账户中，本机草稿保留；再次保存将新建项目。")
                << wholeSeconds;
            QTest::addRow("a save of a project gone%s", times)
                << QByteArray("PUT") << 404 << QStringLiteral("项目 p1 已不在账户中，本机草稿保留；再次保存将新建项目。")
                << wholeSeconds;
        }
    }

    void aProjectGoneIsSaidThroughTheReload()
    {
        QFETCH(QByteArray, method);
        QFETCH(int, answer);
        QFETCH(QString, said);
        QFETCH(bool, wholeSeconds);
        if (wholeSeconds) {
            const QString drafts = AuthoringDrafts::folder(profile->path(), QStringLiteral("acc-1"), QStringLiteral("code/projects"));
            // Wraps the callback the studio has already installed, so the files are dated ahead
            // immediately before the studio's own reload runs.
            const std::function<void()> reload = studio->authoring->changed;
            studio->authoring->changed = [drafts, reload] {
                QVERIFY(filesAhead(drafts, 1));
                reload();
            };
        }
        const QString projects = QStringLiteral("/quant/api/code/projects");
        fx.own->on("GET", "/api/me", Reply::json(200, R"({"accountId":"acc-1"})"));
        fx.own->on("GET", "/quant/api/session", Reply::json(200, quantSessionReply(workspace)));
        // The first list read names p1 and later ones find nothing, as when the project vanishes
        // from the account between the two.
        fx.own->queue("GET", projects, Reply::json(200, R"({"items":[{"id":"p1","name":"P"}]})"));
        fx.own->on("GET", projects, Reply::json(200, R"({"items":[]})"));
        // The same pattern for the detail: the first read delivers the project for the editor, and
        // reads after it get 404.
        fx.own->queue("GET", projects + "/p1",
                      Reply::json(200, R"({"project":{"id":"p1","name":"P","language":"dsl","code":"x = 2","version":2}})"));
        fx.own->on("GET", projects + "/p1", Reply::json(404, R"({"error":"not found"})"));
        fx.own->on(method, projects + "/p1", Reply::json(answer, answer == 200 ? R"({"ok":true})" : R"({"error":"not found"})"));
        studio->setAccount("acc-1");
        open("code/projects");
        auto* code = studio->findChild<QPlainTextEdit*>("quantCodeEditor");
        studio->detailButton->click();
        QTRY_COMPARE(code->toPlainText(), QStringLiteral("x = 2"));
        if (method == "PUT") {
            studio->findChild<QPushButton*>("quantAuthorSave")->click();
        } else {
            studio->findChild<QPushButton*>("quantAuthorDelete")->click();
            QMessageBox* box = nullptr;
            // The click on delete returns while the confirmation is open, so the box is found by
            // polling and answered through its Yes button.
            QTRY_VERIFY((box = studio->findChild<QMessageBox*>(QStringLiteral("quantCodeDeleteConfirm"))));
            box->button(QMessageBox::Yes)->click();
        }
        // The second list read is the reload that follows the write; the checks below hold only
        // after it.
        QTRY_COMPARE(fx.own->count("GET", projects), 2);
        QTRY_COMPARE(studio->statusLine->text(), QStringLiteral("本页 0 条   ·   共 0 条"));
        // The outcome stands on the workbench's own label, while the studio's status line has
        // already gone back to the list counts.
        QCOMPARE(studio->findChild<QLabel*>("quantAuthorStatus")->text(), said);
        QCOMPARE(code->toPlainText(), QStringLiteral("x = 2"));
        QCOMPARE(studio->tabs->currentIndex(), 2);
        QCOMPARE(fx.own->count(method, projects + "/p1"), 1);
        // One read came from the detail button and got the project. The other met the standing
        // 404.
        QCOMPARE(fx.own->count("GET", projects + "/p1"), 2);
    }
};

// A class with Q_OBJECT in a .cpp file needs the generated .moc included at the end of that same
// file; without it the meta-object is missing when linking.
TOVRA_TEST(TerminalQuantStudioTest)

#include "terminal_quant_studio_test.moc"
