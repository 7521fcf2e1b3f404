/*
 * Drives the authoring workbench through its widgets against a loopback service and checks three
 * things together: what was sent, what status text is shown and what the draft files on disk hold.
 * A test sets up service answers, opens a workspace for an account, types or clicks, and then
 * waits for the status that ends the exchange. Most saves are judged by their read-back: a write
 * counts once the following GET returns matching content, and the shared change counter then goes
 * up by one. Standing and queued answers must be in place before the click that uses them, and
 * held answers keep a request in flight while the test looks at the page.
 */
#include "authoring_bench.h"
#include "quant_fixtures.h"

#include "quant/authoring_drafts.h"
#include "quant/quant_session_reply.h"
#include "quant/terminal_quant_authoring.h"
#include "support/fixture_service.h"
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
#include <QMap>
#include <QMessageBox>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QTableWidget>
#include <QTemporaryDir>
#include <QTest>

#include <memory>
#include <thread>

#include <fcntl.h>
#include <sys/inotify.h>
#include <sys/stat.h>
#include <unistd.h>

namespace {

// State s1 needs the field capex and s2 needs cash, but just capex is listed under fields.
// Selecting s1 alone therefore gives one declaration row, which the start-up test counts.
const QByteArray financialDefinitions = R"({
    "supportedSelection":{"scope":["consolidated","parent"],"flowBasis":["ytd","quarter"]},
    "items":[{"id":"s1","name":"Capex","requiredFields":["capex"]},{"id":"s2","name":"Cash","requiredFields":["cash"]}],
    "unitOptions":[{"nativeUnit":"CNY_10k","currency":"CNY"}],
    "fields":[{"id":"capex","positive_outflow":true}]})";
const QByteArray financialCapabilities =
    R"({"enabled":true,"runner":{"online":true},"operations":{"upload":true,"validate":true,"prepare":true}})";
// No cal-9 is listed here, and the test of an unregistered calendar relies on that.
const QByteArray financialCalendars = R"({"items":[{"calendarRef":"cal-1","label":"SSE"},{"calendarRef":"cal-2","label":"SZSE"},
    {"calendarRef":"cal-3","label":"HKEX"}]})";

// Two financial drafts of inputs shown from the account, each with its own states, scope,
// basis, policy, declarations, calendar and proofs: "in1" (Alpha, uploaded) and "in2" (Beta).
const QByteArray alphaDraft = R"({"name":"Alpha","projectId":"","version":0,"language":"dsl","code":"","kind":"forecast",
    "members":[],"financialInput":{"id":"in1","name":"Alpha","status":"uploaded","uploadSha256":"aa","packRoot":"root-1",
        "inputRoot":{"r":1},"selection":{"selectedStateIds":["s2"],"scope":"consolidated","flowBasis":"ytd"},
        "unitPolicy":"verified_only"},
    "selection":{"selectedStateIds":["s2"],"scope":"consolidated","flowBasis":"ytd"},"unitPolicy":"verified_only",
    "declarationsDraft":[{"id":"cash","unit":"CNY_10k","positive":false,"statement":"现金按万元列示的年报依据"}],
    "calendarRef":"cal-1","proofRefs":"pa"})";
// Differs from Alpha in all five keys that chosen() compares, so a choice carried over from one
// draft to the other would show.
const QByteArray betaDraft = R"({"name":"Beta","projectId":"","version":0,"language":"dsl","code":"","kind":"forecast",
    "members":[],"financialInput":{"id":"in2","name":"Beta","status":"prepared","packRoot":"root-2","inputRoot":{"r":2},
        "selection":{"selectedStateIds":["s1"],"scope":"parent","flowBasis":"quarter"},"unitPolicy":"allow_declared"},
    "selection":{"selectedStateIds":["s1"],"scope":"parent","flowBasis":"quarter"},"unitPolicy":"allow_declared",
    "declarationsDraft":[{"id":"capex","unit":"CNY_10k","positive":true,"statement":"年报附注第七节列示单位"}],
    "calendarRef":"cal-2","proofRefs":"pb"})";

}  // namespace

// QObject has to stay the first base because moc requires it. AuthoringBench is inherited
// privately by default, which keeps its members out of the class's public interface.
class TerminalQuantAuthoringTest : public QObject, AuthoringBench {
    Q_OBJECT

    QString nextOpenPath;

    // The financial service of an account with two calendars and two states, the first
    // requiring a field that can be declared.
    void serveFinancial()
    {
        // These are standing answers, given as often as asked. A test that needs one different
        // answer queues it for the same path, and the queued one is used up first.
        fx.own->on("GET", "/quant/api/financial/capabilities", Reply::json(200, financialCapabilities));
        fx.own->on("GET", "/quant/api/financial/definitions", Reply::json(200, financialDefinitions));
        fx.own->on("GET", "/quant/api/financial/calendars", Reply::json(200, financialCalendars));
    }

    // What a financial draft holds of the user's choices.
    static QJsonObject chosen(const QJsonObject& draft)
    {
        QJsonObject kept;
        // A key missing from the draft stays missing in the result, because inserting an undefined
        // value into a QJsonObject removes the key. A lost choice therefore makes the comparison
        // fail instead of passing as an empty value.
        for (const char* key : {"selection", "unitPolicy", "declarationsDraft", "calendarRef", "proofRefs"})
            kept.insert(QLatin1String(key), draft.value(QLatin1String(key)));
        return kept;
    }

    // Writes the two financial drafts, Beta an hour older so that the workspace opens on Alpha,
    // and returns them as stored.
    QPair<QJsonObject, QJsonObject> writeAlphaAndBeta(const QJsonObject& beta = bodyObject(betaDraft))
    {
        // A failed write or a failed change of file time returns two empty objects, so callers
        // check that the first one is not empty before they go on.
        const QString drafts = folder(account, QStringLiteral("financial/inputs"));
        if (!AuthoringDrafts::write(drafts, QStringLiteral("in2"), beta)
            || !AuthoringDrafts::write(drafts, QStringLiteral("in1"), bodyObject(alphaDraft)))
            return {};
        // The workspace restores the newest draft by file time, and two writes in a row could
        // carry nearly equal times. ReadWrite opens the file without truncating it, and
        // setFileTime needs an open file.
        QFile older(drafts + QStringLiteral("/in2.json"));
        if (!older.open(QIODevice::ReadWrite)
            || !older.setFileTime(QDateTime::currentDateTime().addSecs(-3600), QFileDevice::FileModificationTime))
            return {};
        return {AuthoringDrafts::read(drafts, QStringLiteral("in1")), AuthoringDrafts::read(drafts, QStringLiteral("in2"))};
    }

private slots:
    void init()
    {
        // Runs before each test function and again before each data row, so no row sees the
        // requests or drafts of the one before. If it fails, Qt Test skips that row.
        QVERIFY(startBench());
        // The picker answers at once with nextOpenPath instead of showing a dialog. A test
        // therefore sets the path first, and the file has been handled by the time click()
        // returns.
        setOpenPathPicker([this](QWidget*, const QString&, const QString&, SavePathAnswer answer) { answer(nextOpenPath); });
    }

    void cleanup() { stopBench(); }

    void codeSaves_data()
    {
        // The service's answer is varied in three ways: the status, the version it assigns and
        // whether it alters the code. The expected text also tells codeSaves whether the row is a
        // verified save.
        QTest::addColumn<int>("postStatus");
        QTest::addColumn<int>("postVersion");
        QTest::addColumn<bool>("serviceTrims");
        QTest::addColumn<QString>("expected");
        QTest::newRow("verified") << 201 << 1 << false << QStringLiteral("已保存并重新读取账户记录。");
        // The POST succeeds with version 1, yet the read-back holds "rank(close)" without the two
        // newlines that were typed. Content that differs only in trailing whitespace is still not
        // what was saved.
        QTest::newRow("service trims the code") << 201 << 1 << true
                                                << QStringLiteral("保存结果尚未核验；本机草稿保留，请刷新账户记录。");
        // A first save answered with version 0 shows no step forward, so a 201 status alone is not
        // enough.
        QTest::newRow("no greater version") << 201 << 0 << false << QStringLiteral("服务未返回可核验的新版本；草稿保留。");
        // The body is the same as in the verified row, so it is the 409 status that decides the
        // outcome.
        QTest::newRow("conflict") << 409 << 1 << false
                                  << QStringLiteral("账户项目版本已变更。本机改动保留，请读取新版本后合并。");
    }

    void codeSaves()
    {
        QFETCH(int, postStatus);
        QFETCH(int, postVersion);
        QFETCH(bool, serviceTrims);
        QFETCH(QString, expected);
        // Both handlers capture by copy, so the object they share has to live behind a pointer:
        // what the POST handler stores is what the GET handler later returns. It also keeps the
        // object alive for as long as a handler exists.
        auto stored = std::make_shared<QJsonObject>();
        fx.own->serve("POST", "/quant/api/code/projects", [=](const LoopbackServer::Request& request) {
            QJsonObject item = bodyObject(request.body);
            item.insert(QStringLiteral("id"), QStringLiteral("p1"));
            item.insert(QStringLiteral("version"), postVersion);
            // Turns "rank(close)\n\n" into "rank(close)" in both the POST answer and the later
            // read-back.
            if (serviceTrims)
                item.insert(QStringLiteral("code"), item.value(QLatin1String("code")).toString().trimmed());
            *stored = item;
            return Reply::json(postStatus, compactJson(QJsonObject{{QStringLiteral("item"), item}}));
        });
        fx.own->serve("GET", "/quant/api/code/projects/p1", [=](const LoopbackServer::Request&) {
            return Reply::json(200, compactJson(QJsonObject{{QStringLiteral("item"), *stored}}));
        });
        bench->open(QStringLiteral("code/projects"), account);
        auto* save = child<QPushButton>("quantAuthorSave");
        // With no name and no code there is nothing to save, so the button starts off and comes on
        // once both are filled in below.
        QVERIFY(!save->isEnabled());
        // The spaces around the name are dropped before sending, while the newlines ending the
        // code must arrive untouched, since whitespace in code belongs to the user.
        child<QLineEdit>("quantAuthorName")->setText(QStringLiteral("  Alpha "));
        child<QPlainTextEdit>("quantCodeEditor")->setPlainText(QStringLiteral("rank(close)\n\n"));
        QVERIFY(save->isEnabled());
        save->click();
        // The button goes off within the click itself, before any answer arrives, so a second
        // click cannot send the same project twice.
        QVERIFY(!save->isEnabled());
        QTRY_COMPARE(statusText(), expected);
        const QJsonObject body = sent("POST", QStringLiteral("/quant/api/code/projects")).first();
        // The whole body is compared, so an extra key such as an id or a version in a first save
        // would fail here too.
        QCOMPARE(body, (QJsonObject{{QStringLiteral("name"), QStringLiteral("Alpha")}, {QStringLiteral("language"), QStringLiteral("dsl")},
                                    {QStringLiteral("code"), QStringLiteral("rank(close)\n\n")}}));
        const bool verified = expected == QStringLiteral("已保存并重新读取账户记录。");
        QCOMPARE(changes, verified ? 1 : 0);
        const QString drafts = folder(account, QStringLiteral("code/projects"));
        // The draft file takes the id from the service only after the read-back matched. In the
        // other rows p1 was answered as well, but the draft must stay under its own id.
        QCOMPARE(QFile::exists(drafts + QStringLiteral("/p1.json")), verified);
        if (verified) {
            QCOMPARE(child<QLabel>("quantAuthorStatus")->text(), expected);
            QVERIFY(child<QPushButton>("quantAuthorDelete")->isEnabled());
        } else {
            // Nothing typed is lost: the draft still holds the editor's text.
            const auto entries = AuthoringDrafts::list(drafts);
            // One entry, not two: a save that was not verified neither drops the draft nor leaves
            // a second copy beside it.
            QCOMPARE(entries.size(), 1);
            QCOMPARE(AuthoringDrafts::read(drafts, entries.first().id).value(QLatin1String("code")).toString(),
                     QStringLiteral("rank(close)\n\n"));
            QVERIFY(save->isEnabled());
        }
    }

    // A save whose account check the user's sign-out cut off was never sent: after the failed
    // sign-out the workbench says so, and the save can be sent again.
    void aSaveCutOffByAFailedSignOutCanBeSentAgain()
    {
        bench->open(QStringLiteral("code/projects"), account);
        auto* save = child<QPushButton>("quantAuthorSave");
        child<QLineEdit>("quantAuthorName")->setText(QStringLiteral("Alpha"));
        child<QPlainTextEdit>("quantCodeEditor")->setPlainText(QStringLiteral("rank(close)"));
        // A save first asks which account is signed in. Holding that answer stops the save between
        // the check and the POST, which is where the sign-out has to fall.
        Reply check = Reply::json(200, R"({"accountId":"acc-1"})");
        check.hold = true;
        fx.own->queue("GET", "/api/me", check);
        save->click();
        // The check must be in flight before the sign-out starts, otherwise the sign-out would not
        // cut anything off.
        QTRY_COMPARE(fx.own->heldCount(), 1);
        ResultLog signedOut;
        QVERIFY(fx.signOutHeld(500, signedOut.slot()));
        QTRY_COMPARE(fx.own->heldCount(), 2);
        // The check's answer is let go first, then the sign-out's 500, which has moved up to index
        // 0. The check itself succeeds, but it arrives during the sign-out and must not let the
        // save go on.
        fx.own->release(0);
        fx.own->release(0);
        QTRY_COMPARE(statusText(), QStringLiteral("退出账户未完成，本次保存未发送，可以再次保存。"));
        QCOMPARE(signedOut.size(), 1);
        QVERIFY(save->isEnabled());
        // The message promises that nothing was sent, and this count proves it.
        QCOMPARE(fx.own->count("POST", "/quant/api/code/projects"), 0);
    }

    void deletionIsVerified_data()
    {
        // The DELETE is answered with success in both rows. Only the status of the GET that
        // follows it differs, so the rows show that the page relies on that check and not on the
        // DELETE's own answer.
        QTest::addColumn<int>("checkStatus");
        QTest::newRow("gone") << 404;
        QTest::newRow("still there") << 200;
    }

    void deletionIsVerified()
    {
        QFETCH(int, checkStatus);
        fx.own->on("DELETE", "/quant/api/code/projects/p1", Reply::json(200, R"({"ok":true})"));
        fx.own->on("GET", "/quant/api/code/projects/p1",
                   Reply::json(checkStatus, R"({"item":{"id":"p1","version":2,"code":"x","name":"n","language":"dsl"}})"));
        bench->open(QStringLiteral("code/projects"), account);
        // Puts the project on the page directly, with an id and a version, which is what makes
        // deletion available.
        bench->showItem(bodyObject(R"({"id":"p1","version":2,"code":"x","name":"n","language":"dsl"})"));
        QCOMPARE(child<QLabel>("quantAuthorStatus")->text(), QString());
        auto* remove = child<QPushButton>("quantAuthorDelete");
        QVERIFY(remove->isEnabled());
        remove->click();
        QMessageBox* box = nullptr;
        // The confirmation does not block, since click() has already returned, so the box is
        // looked up repeatedly until it exists. The extra parentheses keep the assignment a single
        // condition inside the macro.
        QTRY_VERIFY((box = bench->findChild<QMessageBox*>(QStringLiteral("quantCodeDeleteConfirm"))));
        box->button(QMessageBox::Yes)->click();
        if (checkStatus == 404) {
            QTRY_VERIFY(!remove->isEnabled() && changes == 1);
            // Deleting the account's project does not delete the local work: the draft keeps its
            // code "x" and only loses its link to the project.
            const QJsonObject kept = AuthoringDrafts::read(folder(account, QStringLiteral("code/projects")), QStringLiteral("p1"));
            QCOMPARE(kept.value(QLatin1String("projectId")).toString(), QString());
            QCOMPARE(kept.value(QLatin1String("code")).toString(), QStringLiteral("x"));
        } else {
            QTRY_COMPARE(statusText(), QStringLiteral("尚未确认项目已删除，请刷新。"));
            QVERIFY(remove->isEnabled());
            QCOMPARE(changes, 0);
        }
        // A single DELETE in both rows: an unconfirmed deletion is reported to the user and not
        // repeated by the page.
        QCOMPARE(fx.own->count("DELETE", "/quant/api/code/projects/p1"), 1);
    }

    void importChecksTheFile()
    {
        bench->open(QStringLiteral("code/projects"), account);
        QTemporaryDir files;
        // Returns the full path whether or not the write worked. A file that could not be written
        // would show up as a wrong status or a wrong editor text below.
        auto write = [&files](const char* name, const QByteArray& bytes) {
            QFile file(files.filePath(QString::fromLatin1(name)));
            if (file.open(QIODevice::WriteOnly))
                file.write(bytes);
            return file.fileName();
        };
        auto* editor = child<QPlainTextEdit>("quantCodeEditor");
        auto* import = child<QPushButton>("quantCodeImport");
        // One byte over the limit: 1 MiB is 1048576 bytes. The limit.py case below has exactly
        // that size and must be accepted.
        nextOpenPath = write("big.txt", QByteArray(1048577, 'a'));
        import->click();
        QCOMPARE(statusText(), QStringLiteral("代码文件无法读取或超过1 MiB。"));
        // The length is given because a plain C string would end at the zero byte and leave just
        // "a". A zero byte is valid UTF-8, so it needs a refusal of its own.
        nextOpenPath = write("nul.txt", QByteArray("a\0b", 3));
        import->click();
        QCOMPARE(statusText(), QStringLiteral("代码文件须为 UTF-8 文本。"));
        // The bytes FF and FE occur nowhere in valid UTF-8, so the decoding has to be strict;
        // replacing them with placeholder characters would let the file through.
        nextOpenPath = write("bad.txt", QByteArray("\xff\xfe"));
        import->click();
        QCOMPARE(statusText(), QStringLiteral("代码文件须为 UTF-8 文本。"));
        // None of the three refused files may have touched the editor.
        QVERIFY(editor->toPlainText().isEmpty());
        // The suffix is matched by case: .PY imports the text but leaves the language at dsl,
        // while limit.py below switches it to python.
        nextOpenPath = write("upper.PY", "x = 1");
        import->click();
        QCOMPARE(editor->toPlainText(), QStringLiteral("x = 1"));
        QCOMPARE(child<QComboBox>("quantCodeLanguage")->currentData().toString(), QStringLiteral("dsl"));
        nextOpenPath = write("limit.py", QByteArray(1048576, 'b'));
        import->click();
        QCOMPARE(editor->toPlainText().size(), 1048576);
        QCOMPARE(child<QComboBox>("quantCodeLanguage")->currentData().toString(), QStringLiteral("python"));
    }

    // A code file or a pack that is a FIFO is refused before it is opened, so the window never
    // waits for a writer.
    void fifoIsRefusedUnopened_data()
    {
        // The same FIFO is offered to two import buttons, each of which has its own refusal text.
        QTest::addColumn<QString>("mode");
        QTest::addColumn<QByteArray>("button");
        QTest::addColumn<QString>("refusal");
        QTest::newRow("code import") << QStringLiteral("code/projects") << QByteArray("quantCodeImport")
                                     << QStringLiteral("代码文件无法读取或超过1 MiB。");
        QTest::newRow("financial pack") << QStringLiteral("financial/inputs") << QByteArray("quantFinancialChoose")
                                        << QStringLiteral("输入包必须为1字节至服务允许的大小，最多24 MiB。");
    }

    void fifoIsRefusedUnopened()
    {
        QFETCH(QString, mode);
        QFETCH(QByteArray, button);
        QFETCH(QString, refusal);
        bench->open(mode, account);
        // A start-up status arriving after the click would replace the refusal text that is
        // compared at the end.
        if (mode == QLatin1String("financial/inputs"))
            QTRY_VERIFY(!statusText().isEmpty());  // the start-up reads have ended
        QTemporaryDir files;
        nextOpenPath = files.filePath(QStringLiteral("pipe.json"));
        // The system calls below need the path in the file system's own encoding.
        const QByteArray path = QFile::encodeName(nextOpenPath);
        QCOMPARE(mkfifo(path.constData(), 0600), 0);
        // Every open of the FIFO is recorded, whether or not anything is read through it.
        const int watch = inotify_init1(IN_NONBLOCK | IN_CLOEXEC);
        QVERIFY(watch >= 0);
        // The watch has to be in place before the click, or an open made by the page would go
        // unrecorded.
        QVERIFY(inotify_add_watch(watch, path.constData(), IN_OPEN) >= 0);
        // A writer in waiting: should the page open the FIFO after all, it finds this one and
        // an end of file at once instead of hanging the test.
        std::thread writer([path] {
            // Opening a FIFO for writing blocks until a reader opens it. While it waits here the
            // open is not complete and raises no event, so the writer does not disturb the watch.
            const int end = ::open(path.constData(), O_WRONLY | O_CLOEXEC);
            if (end >= 0)
                ::close(end);
        });
        const QString before = child<QPlainTextEdit>("quantCodeEditor")->toPlainText();
        bench->findChild<QPushButton*>(QString::fromLatin1(button))->click();
        // The kernel fills the buffer with inotify_event records, so it needs their alignment.
        alignas(inotify_event) char events[4096];
        // The descriptor is non-blocking, so -1 means that no event was queued. The read has to
        // come before the test opens the FIFO itself, because that open would be recorded too.
        const ssize_t opened = ::read(watch, events, sizeof events);
        // Let the writer go with a reader that does not wait, then tidy up.
        const int release = ::open(path.constData(), O_RDONLY | O_NONBLOCK | O_CLOEXEC);
        writer.join();
        if (release >= 0)
            ::close(release);
        ::close(watch);
        // The checks wait until the thread is joined. A failing QCOMPARE returns from the
        // function, and destroying a std::thread that is still joinable ends the whole program.
        QCOMPARE(opened, ssize_t(-1));
        QCOMPARE(statusText(), refusal);
        QCOMPARE(child<QPlainTextEdit>("quantCodeEditor")->toPlainText(), before);
    }

    // Until the restored draft has been shown with the account's definitions, the state list,
    // selectors, declarations and calendar are empty: a draft written meanwhile keeps the
    // draft's own choices.
    void financialChoicesSurviveTheStartUp_data()
    {
        // The first two rows write, or could write, a draft before the start-up reads are in; the
        // last two do so after one of those reads has failed for good.
        QTest::addColumn<QString>("moment");
        QTest::newRow("opened again, as a navigation to the shown workspace does") << QStringLiteral("reopened");
        QTest::newRow("name typed while the start-up reads run") << QStringLiteral("typed while reading");
        QTest::newRow("name typed after the definitions read failed") << QStringLiteral("definitions failed");
        QTest::newRow("name typed after the calendars read failed") << QStringLiteral("calendars failed");
    }

    void financialChoicesSurviveTheStartUp()
    {
        QFETCH(QString, moment);
        serveFinancial();
        const QString drafts = folder(account, QStringLiteral("financial/inputs"));
        // The key "extra" has no control on the page. It must survive a rewrite all the same,
        // which a selection rebuilt from the widgets alone would not manage.
        const QJsonObject selection = bodyObject(R"({"selectedStateIds":["s1"],"scope":"parent","flowBasis":"quarter","extra":1})");
        QJsonObject input = bodyObject(R"({"id":"in1","name":"Pack","status":"prepared","packRoot":"root-1","inputRoot":{"r":1},
            "unitPolicy":"allow_declared"})");
        input.insert(QStringLiteral("selection"), selection);
        const QJsonObject saved{
            {QStringLiteral("name"), QStringLiteral("Pack")},
            {QStringLiteral("financialInput"), input},
            {QStringLiteral("selection"), selection},
            {QStringLiteral("unitPolicy"), QStringLiteral("allow_declared")},
            {QStringLiteral("declarationsDraft"),
             QJsonArray{bodyObject(R"({"id":"capex","unit":"CNY_10k","positive":true,"statement":"年报附注第七节列示单位"})")}},
            {QStringLiteral("calendarRef"), QStringLiteral("cal-2")},
            {QStringLiteral("proofRefs"), QStringLiteral("p1, p2")}};
        QVERIFY(AuthoringDrafts::write(drafts, QStringLiteral("in1"), saved));
        const QString ready = QStringLiteral("来源、状态与版本按账户能力开放。");
        // The page's widgets exist before the workspace is opened, so this pointer can be fetched
        // early and used in the branches below.
        auto* name = child<QLineEdit>("quantAuthorName");

        if (moment == QLatin1String("reopened")) {
            bench->open(QStringLiteral("financial/inputs"), account);
            QTRY_COMPARE(statusText(), ready);
            // Two opens with no event loop between them: the second comes before the first has
            // received any answer, while the lists are still being filled again.
            bench->open(QStringLiteral("financial/inputs"), account);
            bench->open(QStringLiteral("financial/inputs"), account);
        } else if (moment == QLatin1String("typed while reading")) {
            Reply held = Reply::json(200, financialDefinitions);
            held.hold = true;
            // The queued answer is taken ahead of the standing one and then held, so the page sits
            // in its start-up with no definitions.
            fx.own->queue("GET", "/quant/api/financial/definitions", held);
            bench->open(QStringLiteral("financial/inputs"), account);
            QTRY_COMPARE(fx.own->heldCount(), 1);
            // Typing a name writes the draft immediately. With the state list still empty, taking
            // the choices from the widgets would store an empty selection.
            name->setText(QStringLiteral("Pack 2"));
        } else {
            // Just the first read of the chosen path fails. The other start-up reads get their
            // standing answers, so each row tests one missing part.
            const bool definitions = moment == QLatin1String("definitions failed");
            fx.own->queue("GET", definitions ? QStringLiteral("/quant/api/financial/definitions") : QStringLiteral("/quant/api/financial/calendars"),
                          Reply::json(503, R"({"error":"later"})"));
            bench->open(QStringLiteral("financial/inputs"), account);
            // The text of the failure is not fixed here. It is enough that the start-up has ended
            // and that it did not end as ready.
            QTRY_VERIFY(!statusText().isEmpty());
            QVERIFY(statusText() != ready);
            name->setText(QStringLiteral("Pack 2"));
        }
        // The name is left out of the comparison because two of the branches change it. The
        // remaining choices must be equal to what was saved, "extra" included.
        QCOMPARE(chosen(AuthoringDrafts::read(drafts, QStringLiteral("in1"))), chosen(saved));

        if (moment == QLatin1String("reopened") || moment == QLatin1String("typed while reading")) {
            // Once the definitions are in, the workspace shows those choices again.
            fx.own->releaseAll();
            QTRY_COMPARE(statusText(), ready);
            auto* states = child<QListWidget>("quantFinancialStates");
            QCOMPARE(states->item(0)->checkState(), Qt::Checked);
            QCOMPARE(child<QComboBox>("quantFinancialScope")->currentData().toString(), QStringLiteral("parent"));
            QCOMPARE(child<QComboBox>("quantFinancialCalendar")->currentData().toString(), QStringLiteral("cal-2"));
            auto* table = child<QTableWidget>("quantFinancialDeclarations");
            // The one selected state, s1, requires one field, capex, so there is one row. Column 3
            // of the table holds the statement.
            QCOMPARE(table->rowCount(), 1);
            QCOMPARE(qobject_cast<QLineEdit*>(table->cellWidget(0, 3))->text(), QStringLiteral("年报附注第七节列示单位"));
            // and what the user changes from here on is written.
            states->item(1)->setCheckState(Qt::Checked);
            // Ticking s2 writes the draft at once, so no wait is needed. The ids are stored in
            // list order, s1 before s2.
            QCOMPARE(AuthoringDrafts::read(drafts, QStringLiteral("in1")).value(QLatin1String("selection")).toObject()
                         .value(QLatin1String("selectedStateIds")),
                     QJsonValue(QJsonArray{QStringLiteral("s1"), QStringLiteral("s2")}));
        }
    }

    // A picked draft whose calendar is no longer registered shows no calendar, not the one of
    // the draft shown before, and writes none.
    void pickedDraftTakesNoOtherCalendar()
    {
        serveFinancial();
        QJsonObject unregistered = bodyObject(betaDraft);
        unregistered.insert(QStringLiteral("calendarRef"), QStringLiteral("cal-9"));
        // The first of the pair is Alpha, and it is non-empty only when both drafts were written
        // and Beta was made older.
        QVERIFY(!writeAlphaAndBeta(unregistered).first.isEmpty());
        bench->open(QStringLiteral("financial/inputs"), account);
        auto* calendar = child<QComboBox>("quantFinancialCalendar");
        QTRY_COMPARE(statusText(), QStringLiteral("来源、状态与版本按账户能力开放。"));
        // Alpha's calendar has to be showing first. Otherwise the check after the pick could not
        // tell a cleared selector from one that never held anything.
        QCOMPARE(calendar->currentData().toString(), QStringLiteral("cal-1"));
        QVERIFY(pickDraft(QStringLiteral("in2")));
        // Index 0 is the entry for no calendar. A lookup for cal-9 finds nothing, and the selector
        // must then be reset rather than left on cal-1.
        QCOMPARE(calendar->currentIndex(), 0);
        // Any edit rewrites the draft from the page, and that is the moment when a wrongly shown
        // calendar would be stored in Beta.
        child<QLineEdit>("quantFinancialProofs")->setText(QStringLiteral("pb, pc"));
        QCOMPARE(AuthoringDrafts::read(folder(account, QStringLiteral("financial/inputs")), QStringLiteral("in2"))
                     .value(QLatin1String("calendarRef")).toString(),
                 QString());
    }

    void draftsStayWithTheirAccount()
    {
        bench->open(QStringLiteral("code/projects"), account);
        child<QLineEdit>("quantAuthorName")->setText(QStringLiteral("First"));
        // Typing a name is enough to create a draft, and the picker follows the name as it is
        // typed.
        QCOMPARE(child<QComboBox>("quantDraftPicker")->currentText(), QStringLiteral("First"));
        bench->open(QStringLiteral("code/projects"), QStringLiteral("acc-2"));
        QVERIFY(child<QLineEdit>("quantAuthorName")->text().isEmpty());
        // One entry for the second account: First must not be offered to anyone but the account
        // that wrote it.
        QCOMPARE(child<QComboBox>("quantDraftPicker")->count(), 1);
        child<QLineEdit>("quantAuthorName")->setText(QStringLiteral("Second"));
        // Goes back to the first account by way of another workspace, so the restore has to get
        // both the account and the workspace right.
        bench->open(QStringLiteral("statistical-quant/comparisons"), account);
        bench->open(QStringLiteral("code/projects"), account);
        QCOMPARE(child<QLineEdit>("quantAuthorName")->text(), QStringLiteral("First"));
        // Still one file each, so opening a workspace again restores its draft and does not add a
        // new one.
        QCOMPARE(QDir(folder(account, QStringLiteral("code/projects"))).entryList(QDir::Files).size(), 1);
        QCOMPARE(QDir(folder(QStringLiteral("acc-2"), QStringLiteral("code/projects"))).entryList(QDir::Files).size(), 1);
        QVERIFY(QDir(folder(account, QStringLiteral("statistical-quant/comparisons"))).exists());

        // Signed out: nothing is written and the buttons stay off.
        bench->open(QStringLiteral("code/projects"), QString());
        QCOMPARE(statusText(), QStringLiteral("登录后使用账户工作区。"));
        child<QLineEdit>("quantAuthorName")->setText(QStringLiteral("Nobody"));
        QVERIFY(!child<QPushButton>("quantAuthorSave")->isEnabled());
        // The draft folder is named by a digest of the account id, and an empty id has a digest
        // too. This makes sure that no such folder was created for a user who is signed out.
        QVERIFY(!QDir(profile->path() + QStringLiteral("/quant-drafts/") + AuthoringDrafts::accountDigest(QString())).exists());

        // A newest draft that cannot be restored leaves the workbench without a current draft.
        const QString drafts = folder(account, QStringLiteral("code/projects"));
        // Gives the broken file a later modification time than First's draft, so that it is the
        // newest and is the one tried for restoring.
        QTest::qWait(20);
        QFile corrupt(drafts + QStringLiteral("/zzz.json"));
        QVERIFY(corrupt.open(QIODevice::WriteOnly));
        corrupt.write("{broken");
        corrupt.close();
        bench->open(QStringLiteral("code/projects"), account);
        QVERIFY(child<QLineEdit>("quantAuthorName")->text().isEmpty());
        child<QLineEdit>("quantAuthorName")->setText(QStringLiteral("typed"));
        // The two files are First's draft and the broken one. Text typed with no current draft
        // adds no third file, and the page does not fall back to First and overwrite it.
        QCOMPARE(QDir(drafts).entryList(QDir::Files).size(), 2);
    }

    void comparisonsPageAndVerify()
    {
        QJsonArray items;
        // An id with a slash would change the path of a request built from it. Four items are
        // served and three must be listed, starting with a1.
        items.append(QJsonObject{{QStringLiteral("id"), QStringLiteral("bad/id")}, {QStringLiteral("status"), QStringLiteral("done")}});
        for (int i = 1; i <= 3; ++i)
            items.append(QJsonObject{{QStringLiteral("id"), QStringLiteral("a%1").arg(i)}, {QStringLiteral("status"), QStringLiteral("done")}});
        // The total of 31 is more than the page holds, so Next is on even though the answer
        // carries just a few items.
        fx.own->on("GET", "/quant/api/statistical-quant/forecasts",
                   Reply::json(200, compactJson(QJsonObject{{QStringLiteral("items"), items}, {QStringLiteral("total"), 31}})));
        fx.own->on("POST", "/quant/api/statistical-quant/comparisons", Reply::json(200, R"({"comparison":{"id":"c1"}})"));
        // The first read-back has the members as a3, a1 although a1, a3 was sent, so that save
        // stays unverified. Later reads get the standing answer with the order as sent.
        fx.own->queue("GET", "/quant/api/statistical-quant/comparisons/c1",
                      Reply::json(200, R"({"comparison":{"id":"c1","kind":"forecast","members":["a3","a1"]}})"));
        fx.own->on("GET", "/quant/api/statistical-quant/comparisons/c1",
                   Reply::json(200, R"({"comparison":{"id":"c1","kind":"forecast","members":["a1","a3"],"controlledComparison":true}})"));
        bench->open(QStringLiteral("statistical-quant/comparisons"), account);
        auto* members = child<QListWidget>("quantComparisonMembers");
        QTRY_COMPARE(members->count(), 3);
        QCOMPARE(members->item(0)->text(), QStringLiteral("a1  · done"));
        QCOMPARE(statusText(), QStringLiteral("31 项产物 · 第 1 页"));
        QVERIFY(child<QPushButton>("quantComparisonNext")->isEnabled());
        QVERIFY(!child<QPushButton>("quantComparisonPrevious")->isEnabled());
        auto* save = child<QPushButton>("quantAuthorSave");
        child<QLineEdit>("quantAuthorName")->setText(QStringLiteral("Cmp"));
        members->item(0)->setCheckState(Qt::Checked);
        // A comparison needs at least two members, so one tick leaves the button off even with a
        // name filled in.
        QVERIFY(!save->isEnabled());
        members->item(2)->setCheckState(Qt::Checked);
        QVERIFY(save->isEnabled());
        save->click();
        QTRY_COMPARE(statusText(), QStringLiteral("保存结果尚未核验；本机草稿保留，请刷新账户记录。"));
        // The members are sent in the order of the list: the ticked rows 0 and 2 are a1 and a3.
        QCOMPARE(sent("POST", QStringLiteral("/quant/api/statistical-quant/comparisons")).first().value(QLatin1String("members")),
                 QJsonValue(QJsonArray{QStringLiteral("a1"), QStringLiteral("a3")}));
        save->click();
        QTRY_COMPARE(statusText(), QStringLiteral("已保存并重新读取账户记录。"));
        QStringList shown;
        // The label is found by its text among all labels of the page. It appears because the
        // second read-back carries controlledComparison as true.
        for (QLabel* label : bench->findChildren<QLabel*>())
            shown << label->text();
        QVERIFY(shown.contains(QStringLiteral("已核对一致条件的比较")));
        // Two saves were sent, but only the verified one counts as a change.
        QCOMPARE(changes, 1);
    }

    void financialUploadRetriesWithoutASecondCreate()
    {
        fx.own->on("GET", "/quant/api/financial/capabilities",
                   Reply::json(200, R"({"enabled":true,"runner":{"online":true},"operations":{"upload":true,"validate":true,"prepare":true}})"));
        fx.own->on("GET", "/quant/api/financial/definitions", Reply::json(200, R"({"items":[],"supportedSelection":{"scope":["consolidated"],"flowBasis":["quarter"]}})"));
        fx.own->on("GET", "/quant/api/financial/calendars", Reply::json(200, R"({"items":[{"calendarRef":"cal-1","label":"SSE"}]})"));
        // The create fails once with 500 and then succeeds, and the content upload fails once with
        // 503 in the same way. Three clicks are therefore needed, each getting one step further.
        fx.own->queue("POST", "/quant/api/financial/inputs", Reply::json(500, R"({"error":"busy"})"));
        fx.own->on("POST", "/quant/api/financial/inputs", Reply::json(200, R"({"input":{"id":"in1"}})"));
        fx.own->queue("PUT", "/quant/api/financial/inputs/in1/content", Reply::json(503, R"({"error":"later"})"));
        fx.own->on("PUT", "/quant/api/financial/inputs/in1/content", Reply::json(200, R"({"ok":true})"));
        // The spaces are deliberate: the pack is 24 bytes as written but would be 20 if it were
        // parsed and written out compactly. The hash and the byteLength sent must both describe
        // the file's raw bytes.
        const QByteArray pack = R"( {"statements": [1, 2]} )";
        const QString sha = QString::fromLatin1(QCryptographicHash::hash(pack, QCryptographicHash::Sha256).toHex());
        fx.own->on("GET", "/quant/api/financial/inputs/in1",
                   Reply::json(200, compactJson(QJsonObject{{QStringLiteral("input"), QJsonObject{{QStringLiteral("id"), QStringLiteral("in1")},
                                                                                        {QStringLiteral("name"), QStringLiteral("Pack")},
                                                                                        {QStringLiteral("status"), QStringLiteral("uploaded")},
                                                                                        {QStringLiteral("uploadSha256"), sha}}}})));
        fx.own->queue("POST", "/quant/api/financial/inputs/in1/validate", Reply::json(502, R"({"error":"node"})"));
        fx.own->on("POST", "/quant/api/financial/inputs/in1/validate", Reply::json(200, R"({"input":{"id":"in1"}})"));

        bench->open(QStringLiteral("financial/inputs"), account);
        QTRY_COMPARE(statusText(), QStringLiteral("来源、状态与版本按账户能力开放。"));
        QTemporaryDir files;
        QFile file(files.filePath(QStringLiteral("pack.json")));
        QVERIFY(file.open(QIODevice::WriteOnly));
        file.write(pack);
        file.close();
        nextOpenPath = file.fileName();
        child<QPushButton>("quantFinancialChoose")->click();
        auto* calendar = child<QComboBox>("quantFinancialCalendar");
        calendar->setCurrentIndex(1);
        // setCurrentIndex does not emit activated, which Qt reserves for a choice made by the
        // user, so the test emits it to have the change treated as one.
        emit calendar->activated(1);
        child<QLineEdit>("quantAuthorName")->setText(QStringLiteral("Pack"));
        // The second separator is a full-width comma and p1 occurs twice. Both kinds of comma must
        // split the list, and the repeat is dropped, which leaves p1 and p2.
        child<QLineEdit>("quantFinancialProofs")->setText(QStringLiteral("p1, p2，p1"));
        auto* save = child<QPushButton>("quantAuthorSave");
        QVERIFY(save->isEnabled());

        save->click();  // the create fails
        QTRY_VERIFY(save->isEnabled());
        save->click();  // created, but the content upload fails
        // Only the beginning is compared, so whatever detail follows it is left open.
        QTRY_VERIFY(statusText().startsWith(QStringLiteral("上传未确认，输入描述已保留，可使用同一请求重试。")));
        save->click();  // only the upload again
        QTRY_COMPARE(statusText(), QStringLiteral("已保存并重新读取账户记录。"));
        const auto creates = sent("POST", QStringLiteral("/quant/api/financial/inputs"));
        // Two creates for three clicks: the failed one and the one that succeeded. The third click
        // already has an input in1 and goes straight to the upload.
        QCOMPARE(creates.size(), 2);
        // The first create's outcome is unknown to the page after a 500. Reusing the request id
        // lets the service recognise the repeat as the same request.
        QCOMPARE(creates[0].value(QLatin1String("requestId")), creates[1].value(QLatin1String("requestId")));
        QCOMPARE(creates[0].value(QLatin1String("proofRefs")), QJsonValue(QJsonArray{QStringLiteral("p1"), QStringLiteral("p2")}));
        QCOMPARE(creates[0].value(QLatin1String("byteLength")).toInt(), pack.size());
        QCOMPARE(fx.own->count("PUT", "/quant/api/financial/inputs/in1/content"), 2);
        // The last request is the read of the input itself, so the success shown rests on what the
        // service stored and not on the answer to the PUT.
        QVERIFY(fx.own->requests().constLast().path == QStringLiteral("/quant/api/financial/inputs/in1"));
        QCOMPARE(changes, 1);

        // The input is current now; a failed validate repeated unchanged reuses its request id.
        auto* validate = child<QPushButton>("quantFinancialValidate");
        QVERIFY(validate->isEnabled());
        validate->click();
        // The button coming back on marks the end of the failed first validate; a click before
        // that would have no effect.
        QTRY_VERIFY(validate->isEnabled());
        validate->click();
        QTRY_COMPARE(fx.own->count("POST", "/quant/api/financial/inputs/in1/validate"), 2);
        const auto validations = sent("POST", QStringLiteral("/quant/api/financial/inputs/in1/validate"));
        QCOMPARE(validations[0].value(QLatin1String("requestId")), validations[1].value(QLatin1String("requestId")));
        // The validate names the content it refers to by its hash, which here is the hash of the
        // file that was picked.
        QCOMPARE(validations[0].value(QLatin1String("expectedUploadSha256")).toString(), sha);
        QTRY_COMPARE(statusText(), QStringLiteral("已保存并重新读取账户记录。"));
        // The service's record of the input carries no calendar, so this value comes from the
        // user's choice and must survive the draft being updated from that record.
        QCOMPARE(AuthoringDrafts::read(folder(account, QStringLiteral("financial/inputs")), QStringLiteral("in1"))
                     .value(QLatin1String("calendarRef")).toString(),
                 QStringLiteral("cal-1"));
    }

    // The look program's financial fixtures carry the example pack through the upload and the
    // check with their read-backs verified, and hold back just those two writes, long enough to
    // pick another draft meanwhile (here they are held until released).
    void lookFixturesUploadAndCheckTheExamplePack()
    {
        const QString look = QStringLiteral(TOVRA_TEST_SOURCE_DIR "/look/fixtures");
        const FixtureService files(look + QStringLiteral("/own-member"), look + QStringLiteral("/own-member"));
        // Kept by the server past this test's end, so it holds what it uses.
        auto delays = std::make_shared<QMap<QString, int>>();
        // The handler takes its own copy of the fixture service and shares the map of delays with
        // the test, which reads it at the end.
        fx.own->fallback([files, delays](const LoopbackServer::Request& request) {
            Reply reply = files.answer(request);
            // The key is the method and the last part of the path, such as "PUT content". A later
            // request with the same key replaces the earlier delay.
            delays->insert(QString::fromLatin1(request.method) + QLatin1Char(' ') + request.path.section(QLatin1Char('/'), -1),
                          reply.delayMs);
            // A reply the fixture delays is held until the test has seen the page wait for it.
            reply.hold = reply.delayMs > 0;
            // The hold takes the place of the delay, so the test does not have to sit through it
            // after releasing the reply.
            reply.delayMs = 0;
            return reply;
        });
        bench->open(QStringLiteral("financial/inputs"), account);
        QTRY_COMPARE(statusText(), QStringLiteral("来源、状态与版本按账户能力开放。"));
        auto* calendar = child<QComboBox>("quantFinancialCalendar");
        QCOMPARE(calendar->count(), 4);
        QCOMPARE(child<QListWidget>("quantFinancialStates")->count(), 3);

        nextOpenPath = look + QStringLiteral("/examples/financial-pack.json");
        child<QPushButton>("quantFinancialChoose")->click();
        calendar->setCurrentIndex(1);
        emit calendar->activated(1);
        child<QLineEdit>("quantAuthorName")->setText(QStringLiteral("半年报"));
        auto* save = child<QPushButton>("quantAuthorSave");
        save->click();
        QTRY_COMPARE(fx.own->heldCount(), 1);  // the content write
        QVERIFY(!save->isEnabled());
        fx.own->releaseAll();
        QTRY_COMPARE(statusText(), QStringLiteral("已保存并重新读取账户记录。"));
        // The fixtures derive the new input's id from the request id the page sent, so the test
        // works it out the same way. Using value(0) gives an empty object rather than a crash if
        // no create was sent.
        const QString id = QStringLiteral("fin-")
            + sent("POST", QStringLiteral("/quant/api/financial/inputs")).value(0).value(QLatin1String("requestId")).toString();
        QCOMPARE(child<QComboBox>("quantDraftPicker")->currentData().toString(), id);

        auto* validate = child<QPushButton>("quantFinancialValidate");
        QVERIFY(validate->isEnabled());
        validate->click();
        QVERIFY(!validate->isEnabled());
        QTRY_COMPARE(fx.own->heldCount(), 1);  // the check
        QVERIFY(!validate->isEnabled());
        fx.own->releaseAll();
        // One read-back followed the upload and the second follows the check. The status text is
        // the same after both, so the count is what shows that the check has been read back.
        QTRY_COMPARE(fx.own->count("GET", QStringLiteral("/quant/api/financial/inputs/") + id), 2);
        QTRY_VERIFY(validate->isEnabled());
        QCOMPARE(statusText(), QStringLiteral("已保存并重新读取账户记录。"));
        QCOMPARE(fx.own->count("POST", QStringLiteral("/quant/api/financial/inputs/") + id + QStringLiteral("/validate")), 1);
        // The two held writes carry a delay of 4000 ms in the fixtures and all other requests
        // carry none, so the rest of the page stays quick.
        for (auto it = delays->cbegin(); it != delays->cend(); ++it)
            QCOMPARE(it.value(), it.key() == QLatin1String("PUT content") || it.key() == QLatin1String("POST validate") ? 4000 : 0);
        // Without this the loop above would also pass if one of the two writes had never been
        // seen.
        QVERIFY(delays->contains(QStringLiteral("PUT content")) && delays->contains(QStringLiteral("POST validate")));
    }

    void revisionSendsCheckedDeclarations()
    {
        fx.own->on("GET", "/quant/api/financial/capabilities",
                   Reply::json(200, R"({"enabled":true,"runner":{"online":true},"operations":{"upload":true,"validate":true,"prepare":true}})"));
        // The two states overlap: s1 needs revenue and capex, s2 needs capex again. Of the two
        // fields, capex alone is listed with positive_outflow.
        fx.own->on("GET", "/quant/api/financial/definitions", Reply::json(200, R"({
            "supportedSelection":{"scope":["consolidated","parent"],"flowBasis":["ytd","quarter"]},
            "items":[{"id":"s1","name":"Revenue","requiredFields":["revenue","capex"]},{"id":"s2","name":"Capex","requiredFields":["capex"]}],
            "unitOptions":[{"nativeUnit":"CNY_10k","currency":"CNY"}],
            "fields":[{"id":"capex","positive_outflow":true}]})"));
        // With no calendar, uploading is not possible, but the revision below still has to work
        // for an input that is already stored.
        fx.own->on("GET", "/quant/api/financial/calendars", Reply::json(200, R"({"items":[]})"));
        bench->open(QStringLiteral("financial/inputs"), account);
        QTRY_COMPARE(statusText(), QStringLiteral("当前账户没有可用登记日历，暂不能上传财务输入；已保存输入和本机草稿仍可读取。"));
        const QJsonObject input = bodyObject(R"({"id":"in1","name":"Pack","status":"uploaded","packRoot":"root-1","inputRoot":{"r":1},
            "selection":{"selectedStateIds":["s1"],"scope":"parent","flowBasis":"quarter","extra":1},"unitPolicy":"allow_declared"})");
        bench->showItem(input);
        auto* table = child<QTableWidget>("quantFinancialDeclarations");
        auto* states = child<QListWidget>("quantFinancialStates");
        auto* confirm = child<QCheckBox>("quantFinancialConfirm");
        auto* revise = child<QPushButton>("quantFinancialRevise");
        QCOMPARE(table->rowCount(), 2);
        QCOMPARE(table->item(0, 0)->text(), QStringLiteral("revenue"));
        QCOMPARE(child<QComboBox>("quantFinancialScope")->currentText(), QStringLiteral("母公司报表"));
        // Revenue is not listed as a field with a positive outflow, so its box is off, while the
        // one for capex can be ticked.
        QVERIFY(!qobject_cast<QCheckBox*>(table->cellWidget(0, 2))->isEnabled());
        QVERIFY(qobject_cast<QCheckBox*>(table->cellWidget(1, 2))->isEnabled());

        confirm->setChecked(true);
        // Changing the selection takes back the confirmation, because what the user confirmed is
        // no longer what would be sent. Revise goes off along with it.
        states->item(1)->setCheckState(Qt::Checked);  // capex again: no second row
        QCOMPARE(table->rowCount(), 2);
        QVERIFY(!confirm->isChecked());
        QVERIFY(!revise->isEnabled());

        auto* unit = qobject_cast<QComboBox*>(table->cellWidget(1, 1));
        unit->setCurrentIndex(1);
        // As with the calendar, the signal is emitted by hand to pass for a user's choice. Index 1
        // is the first real unit, CNY_10k.
        emit unit->activated(1);
        qobject_cast<QCheckBox*>(table->cellWidget(1, 2))->setChecked(true);
        // Eleven characters as typed but nine once the spaces are trimmed, so it falls short of
        // the ten that are required.
        qobject_cast<QLineEdit*>(table->cellWidget(1, 3))->setText(QStringLiteral(" 123456789 "));
        confirm->setChecked(true);
        revise->click();
        QCOMPARE(statusText(), QStringLiteral("每项单位声明需至少10字的明确依据。"));
        // The short statement is refused on the page, before any request is made.
        QCOMPARE(fx.own->count("POST", "/quant/api/financial/inputs/in1/revisions"), 0);

        const QJsonObject sentSelection = bodyObject(R"({"selectedStateIds":["s1","s2"],"scope":"parent","flowBasis":"quarter","extra":1})");
        fx.own->on("POST", "/quant/api/financial/inputs/in1/revisions", Reply::json(200, R"({"input":{"id":"in2"}})"));
        // The service answers a revision with a new input, in2, and leaves in1 as it was. The
        // read-back has the same contents except for the id and the selection.
        QJsonObject revised = input;
        revised.insert(QStringLiteral("id"), QStringLiteral("in2"));
        revised.insert(QStringLiteral("selection"), sentSelection);
        fx.own->on("GET", "/quant/api/financial/inputs/in2", Reply::json(200, compactJson(QJsonObject{{QStringLiteral("input"), revised}})));
        // Eleven characters, which is enough.
        qobject_cast<QLineEdit*>(table->cellWidget(1, 3))->setText(QStringLiteral("年报附注第七节列示单位"));
        // Editing a statement takes back the confirmation too, so it has to be given again before
        // Revise works.
        QVERIFY(!confirm->isChecked());
        confirm->setChecked(true);
        revise->click();
        QTRY_COMPARE(statusText(), QStringLiteral("已保存并重新读取账户记录。"));
        const QJsonObject body = sent("POST", QStringLiteral("/quant/api/financial/inputs/in1/revisions")).first();
        // The selection combines the new tick with what the input already had, including the key
        // "extra" that the page has no control for.
        QCOMPARE(body.value(QLatin1String("selection")).toObject(), sentSelection);
        QCOMPARE(body.value(QLatin1String("expectedPackRoot")).toString(), QStringLiteral("root-1"));
        const QJsonArray declared = body.value(QLatin1String("declarations")).toArray();
        // The table has two rows, but no unit was chosen for revenue, so capex is the only
        // declaration sent.
        QCOMPARE(declared.size(), 1);
        // The currency is not typed anywhere: it comes from the unit option that was chosen. The
        // input root is copied from the input being revised, which ties the declaration to that
        // content.
        QCOMPARE(declared.first().toObject(), bodyObject(R"({"fieldId":"capex","inputRoot":{"r":1},"nativeUnit":"CNY_10k",
            "currency":"CNY","positiveOutflow":true,"statement":"年报附注第七节列示单位"})"));
        // The draft now lies under the new id and still has the declarations as edited, so the
        // user's wording is not lost with the move to in2.
        QVERIFY(AuthoringDrafts::read(folder(account, QStringLiteral("financial/inputs")), QStringLiteral("in2")).contains(QLatin1String("declarationsDraft")));
    }
};

// Registers the class with the test program. The moc include below has to follow the class,
// because a Q_OBJECT class defined in a source file needs its generated code compiled in the same
// place.
TOVRA_TEST(TerminalQuantAuthoringTest)

#include "terminal_quant_authoring_test.moc"
