#include "authoring_bench.h"
#include "quant_fixtures.h"

#include "quant/authoring_drafts.h"
#include "support/test_registry.h"
#include "ui/dialogs/save_path.h"

#include <QCheckBox>
#include <QComboBox>
#include <QCryptographicHash>
#include <QDateTime>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QLabel>
#include <QLineEdit>
#include <QListWidget>
#include <QMessageBox>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QTableWidget>
#include <QTemporaryDir>
#include <QTest>

namespace {

const QString anCode = QStringLiteral("code/projects");
const QString anFinancial = QStringLiteral("financial/inputs");
const QString anProjects = QStringLiteral("/quant/api/code/projects");
const QString anInputs = QStringLiteral("/quant/api/financial/inputs");

const QByteArray anPack = R"j({"statements":[1,2]})j";

QByteArray anDraftBytes(const QString& folder, const QString& id)
{
    QFile file(folder + QLatin1Char('/') + id + QStringLiteral(".json"));
    return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray();
}

}  // namespace

// An answer that comes later belongs to the draft as it was when the request went out: it is
// applied to that draft only while the draft still holds what was sent, and a draft shown
// next starts clean of what belonged to the one before.
class TerminalQuantAuthoringAnswersTest : public QObject, AuthoringBench {
    Q_OBJECT

    std::unique_ptr<QTemporaryDir> files;

    // Drafts of a mode as stored, the first the newest (the workbench opens on it).
    bool writeDrafts(const QString& mode, const QList<QPair<QString, QByteArray>>& drafts)
    {
        const QString where = folder(account, mode);
        qint64 age = 0;
        for (const auto& [id, json] : drafts) {
            if (!AuthoringDrafts::write(where, id, bodyObject(json)))
                return false;
            QFile file(where + QLatin1Char('/') + id + QStringLiteral(".json"));
            if (!file.open(QIODevice::ReadWrite)
                || !file.setFileTime(QDateTime::currentDateTime().addSecs(-60 * age++), QFileDevice::FileModificationTime))
                return false;
        }
        return true;
    }

    void serveFinancial()
    {
        fx.own->on("GET", "/quant/api/financial/capabilities",
                   Reply::json(200, R"j({"enabled":true,"runner":{"online":true},"operations":{"upload":true,"validate":true}})j"));
        fx.own->on("GET", "/quant/api/financial/definitions", Reply::json(200, authoringDefinitions));
        fx.own->on("GET", "/quant/api/financial/calendars", Reply::json(200, R"j({"items":[{"calendarRef":"cal-1","label":"SSE"}]})j"));
    }

    void openFinancial()
    {
        bench->open(anFinancial, account);
        QTRY_COMPARE(statusText(), QStringLiteral("来源、状态与版本按账户能力开放。"));
    }

    // Uploads Alpha's pack; the read-back of the input it creates (in3) is held.
    void uploadAlphaHeld(const QJsonObject& record)
    {
        fx.own->on("POST", anInputs, Reply::json(200, R"j({"input":{"id":"in3"}})j"));
        fx.own->on("PUT", anInputs + "/in3/content", Reply::json(200, R"j({"ok":true})j"));
        Reply held = Reply::json(200, compactJson(QJsonObject{{QStringLiteral("input"), record}}));
        held.hold = true;
        fx.own->queue("GET", anInputs + "/in3", held);
        QFile pack(files->filePath(QStringLiteral("pack.json")));
        QVERIFY(pack.open(QIODevice::WriteOnly) && pack.write(anPack) == anPack.size());
        pack.close();
        setOpenPathPicker([path = pack.fileName()](QWidget*, const QString&, const QString&, SavePathAnswer answer) { answer(path); });
        child<QPushButton>("quantFinancialChoose")->click();
        auto* save = child<QPushButton>("quantAuthorSave");
        QVERIFY(save->isEnabled());
        save->click();
        QTRY_COMPARE(fx.own->heldCount(), 1);
    }

    // Alpha's financial draft named Gamma: another draft of the same input.
    static QByteArray gammaDraft()
    {
        QByteArray gamma = authoringFinancialAlpha;
        gamma.replace("\"name\":\"Alpha\",\"projectId\"", "\"name\":\"Gamma\",\"projectId\"");
        return gamma;
    }

    // A directory in the way of a draft's file: its writes fail as on a full disk. The file must
    // be there first, written before it is blocked, unless `written` is false: then it must not.
    static bool blockDraftFile(const QString& drafts, const QString& id, bool written = true)
    {
        const QString name = id + QStringLiteral(".json");
        const QString path = drafts + QLatin1Char('/') + name;
        return QFileInfo(path).isFile() == written && (!written || QFile::remove(path)) && QDir(drafts).mkdir(name);
    }

    // The project proj-d1's deletion answered and held; its read then finds it gone, and a
    // project's creation is refused, counted only.
    void serveHeldDeletion()
    {
        Reply deleted = Reply::json(200, R"j({"ok":true})j");
        deleted.hold = true;
        fx.own->queue("DELETE", anProjects + "/proj-d1", deleted);
        fx.own->on("GET", anProjects + "/proj-d1", Reply::json(404, R"j({"error":"not found"})j"));
        fx.own->on("POST", anProjects, Reply::json(409, R"j({"error":"stop here"})j"));
    }

    // Deletes the project of the draft shown as the user does: 删除代码项目, then 是.
    bool confirmDeletion()
    {
        child<QPushButton>("quantAuthorDelete")->click();
        QMessageBox* box = nullptr;
        if (!TOVRA_WAIT_FOR([&] { return (box = bench->findChild<QMessageBox*>(QStringLiteral("quantCodeDeleteConfirm"))); }))
            return false;
        box->button(QMessageBox::Yes)->click();
        return true;
    }

    static QJsonObject uploadedRecord()
    {
        QJsonObject record = bodyObject(authoringAlphaInput);
        record.insert(QStringLiteral("id"), QStringLiteral("in3"));
        record.insert(QStringLiteral("uploadSha256"),
                      QString::fromLatin1(QCryptographicHash::hash(anPack, QCryptographicHash::Sha256).toHex()));
        return record;
    }

private slots:
    void init()
    {
        QVERIFY(startBench());
        files = std::make_unique<QTemporaryDir>();
    }

    void cleanup() { stopBench(); }

    // A save held while the studio shows the same project from the account: the project's
    // draft now holds the account's code, the typed code lives on in a draft of its own. The
    // new version is linked to neither, so each one's next save meets the version check.
    void aSaveAnswerLinksOnlyTheCodeItSent()
    {
        const QString drafts = folder(account, anCode);
        QVERIFY(writeDrafts(anCode, {{QStringLiteral("p1"), R"j({"name":"Alpha","projectId":"p1","version":2,"language":"dsl",
            "code":"new()","kind":"forecast","members":[]})j"}}));
        Reply saved = Reply::json(200, R"j({"item":{"id":"p1","version":3,"name":"Alpha","language":"dsl","code":"new()"}})j");
        saved.hold = true;
        fx.own->queue("PUT", anProjects + "/p1", saved);
        fx.own->on("GET", anProjects + "/p1",
                   Reply::json(200, R"j({"item":{"id":"p1","version":3,"name":"Alpha","language":"dsl","code":"new()"}})j"));
        fx.own->on("PUT", anProjects + "/p1", Reply::json(409, R"j({"error":"version"})j"));
        bench->open(anCode, account);
        child<QPushButton>("quantAuthorSave")->click();
        QTRY_COMPARE(fx.own->heldCount(), 1);

        bench->showItem(bodyObject(R"j({"id":"p1","version":2,"name":"Alpha","language":"dsl","code":"old()"})j"));
        QCOMPARE(child<QPlainTextEdit>("quantCodeEditor")->toPlainText(), QStringLiteral("old()"));
        QString forkId;
        for (const AuthoringDrafts::Entry& entry : AuthoringDrafts::list(drafts)) {
            if (entry.id != QLatin1String("p1"))
                forkId = entry.id;
        }
        QVERIFY(!forkId.isEmpty());
        const QByteArray project = anDraftBytes(drafts, QStringLiteral("p1"));
        const QByteArray fork = anDraftBytes(drafts, forkId);
        QCOMPARE(AuthoringDrafts::read(drafts, forkId).value(QLatin1String("code")).toString(), QStringLiteral("new()"));

        fx.own->releaseAll();
        QTRY_COMPARE(statusText(),
                                  QStringLiteral("草稿「Alpha」：已保存为账户项目 p1 v3 并重新读取，未能记入该草稿（草稿已不在或已换了记录）；"
                                                 "当前草稿未改动，请刷新账户记录。"));
        QCOMPARE(anDraftBytes(drafts, QStringLiteral("p1")), project);
        QCOMPARE(anDraftBytes(drafts, forkId), fork);
        QCOMPARE(child<QPlainTextEdit>("quantCodeEditor")->toPlainText(), QStringLiteral("old()"));

        // Each one's save is based on version 2: the service refuses it instead of replacing v3.
        for (const QString& id : {QStringLiteral("p1"), forkId}) {
            QVERIFY(pickDraft(id));
            auto* save = child<QPushButton>("quantAuthorSave");
            QTRY_VERIFY(save->isEnabled());
            const int before = fx.own->count("PUT", anProjects + "/p1");
            save->click();
            QTRY_COMPARE(fx.own->count("PUT", anProjects + "/p1"), before + 1);
            QTRY_COMPARE(statusText(), QStringLiteral("账户项目版本已变更。本机改动保留，请读取新版本后合并。"));
        }
        const QList<QJsonObject> puts = sent("PUT", anProjects + "/p1");
        QCOMPARE(puts.size(), 3);
        QCOMPARE(puts.at(1), bodyObject(R"j({"name":"Alpha","language":"dsl","code":"old()","version":2})j"));
        QCOMPARE(puts.at(2), bodyObject(R"j({"name":"Alpha","language":"dsl","code":"new()","version":2})j"));
    }

    // Typing on while a save is on its way keeps the draft that project's: the answer links it
    // at the new version, what was typed since stays its local change, and its next save
    // updates the project instead of creating a second one.
    void typingOnDuringASaveKeepsTheProject_data()
    {
        QTest::addColumn<QByteArray>("draft");
        QTest::addColumn<QByteArray>("method");
        QTest::addColumn<QString>("project");
        QTest::addColumn<int>("version");
        QTest::newRow("a new draft, created")
            << QByteArray(R"j({"name":"H2","projectId":"","version":0,"language":"dsl","code":"rank(close)","kind":"forecast","members":[]})j")
            << QByteArray("POST") << "p5" << 1;
        QTest::newRow("a project's draft, updated")
            << QByteArray(R"j({"name":"H2","projectId":"p5","version":2,"language":"dsl","code":"rank(close)","kind":"forecast","members":[]})j")
            << QByteArray("PUT") << "p5" << 3;
    }

    void typingOnDuringASaveKeepsTheProject()
    {
        QFETCH(QByteArray, draft);
        QFETCH(QByteArray, method);
        QFETCH(QString, project);
        QFETCH(int, version);
        const QString drafts = folder(account, anCode);
        const QString draftId = method == "POST" ? QStringLiteral("0c6f3e52-5d1a-4c35-9a43-3b7d0a1e2f40") : project;
        QVERIFY(writeDrafts(anCode, {{draftId, draft}}));
        const QByteArray record = "{\"item\":{\"id\":\"" + project.toLatin1() + "\",\"version\":" + QByteArray::number(version)
            + ",\"name\":\"H2\",\"language\":\"dsl\",\"code\":\"rank(close)\"}}";
        const QString path = method == "POST" ? anProjects : anProjects + QLatin1Char('/') + project;
        Reply saved = Reply::json(200, record);
        saved.hold = true;
        fx.own->queue(method, path, saved);
        fx.own->on("GET", anProjects + QLatin1Char('/') + project, Reply::json(200, record));
        fx.own->on("PUT", anProjects + QLatin1Char('/') + project, Reply::json(409, R"j({"error":"version"})j"));
        bench->open(anCode, account);
        auto* save = child<QPushButton>("quantAuthorSave");
        save->click();
        QTRY_COMPARE(fx.own->heldCount(), 1);
        auto* editor = child<QPlainTextEdit>("quantCodeEditor");
        QTest::keyClick(editor, Qt::Key_End, Qt::ControlModifier);
        QTest::keyClicks(editor, QStringLiteral(" + 1"));
        fx.own->releaseAll();

        QTRY_COMPARE(statusText(),
                                  QStringLiteral("已保存为账户项目 %1 v%2 并重新读取；保存后输入的改动保留在本草稿，尚未保存。")
                                      .arg(project)
                                      .arg(version));
        QCOMPARE(editor->toPlainText(), QStringLiteral("rank(close) + 1"));
        const QJsonObject stored = AuthoringDrafts::read(drafts, draftId);
        QCOMPARE(stored.value(QLatin1String("projectId")).toString(), project);
        QCOMPARE(stored.value(QLatin1String("version")).toInt(), version);
        QCOMPARE(stored.value(QLatin1String("code")).toString(), QStringLiteral("rank(close) + 1"));
        QCOMPARE(AuthoringDrafts::list(drafts).size(), 1);

        QTRY_VERIFY(save->isEnabled());
        save->click();
        QTRY_COMPARE(fx.own->count("PUT", anProjects + QLatin1Char('/') + project), method == "PUT" ? 2 : 1);
        QCOMPARE(fx.own->count("POST", anProjects), method == "POST" ? 1 : 0);
        QCOMPARE(sent("PUT", anProjects + QLatin1Char('/') + project).constLast(),
                 QJsonObject({{QStringLiteral("name"), QStringLiteral("H2")},
                              {QStringLiteral("language"), QStringLiteral("dsl")},
                              {QStringLiteral("code"), QStringLiteral("rank(close) + 1")},
                              {QStringLiteral("version"), version}}));
    }

    // A name typed with spaces around it is saved trimmed; the verified save keeps the one
    // draft, spaces and all, and forks nothing.
    void aNamesSpacesForkNothing()
    {
        const QString drafts = folder(account, anCode);
        QVERIFY(writeDrafts(anCode, {{QStringLiteral("p1"), R"j({"name":"H3 ","projectId":"p1","version":2,"language":"dsl",
            "code":"rank(close)","kind":"forecast","members":[]})j"}}));
        const QByteArray record = R"j({"item":{"id":"p1","version":3,"name":"H3","language":"dsl","code":"rank(close)"}})j";
        fx.own->on("PUT", anProjects + "/p1", Reply::json(200, record));
        fx.own->on("GET", anProjects + "/p1", Reply::json(200, record));
        bench->open(anCode, account);
        for (int save = 1; save <= 2; ++save) {
            auto* button = child<QPushButton>("quantAuthorSave");
            QTRY_VERIFY(button->isEnabled());
            button->click();
            QTRY_COMPARE(statusText(), QStringLiteral("已保存并重新读取账户记录。"));
        }
        QCOMPARE(sent("PUT", anProjects + "/p1").constFirst().value(QLatin1String("name")).toString(), QStringLiteral("H3"));
        QCOMPARE(AuthoringDrafts::list(drafts).size(), 1);
        QCOMPARE(child<QLineEdit>("quantAuthorName")->text(), QStringLiteral("H3 "));
    }

    // A save answered while its draft's file cannot be written (a directory in the way, a full
    // disk): what is said never claims the draft holds the answer.
    void aFailedDraftWriteIsSaid_data()
    {
        QTest::addColumn<bool>("pickAnother");
        QTest::newRow("the draft stays on screen") << false;
        QTest::newRow("another draft is picked before the read-back") << true;
    }

    void aFailedDraftWriteIsSaid()
    {
        QFETCH(bool, pickAnother);
        const QString drafts = folder(account, anCode);
        QVERIFY(writeDrafts(anCode, {{QStringLiteral("p1"), R"j({"name":"Alpha","projectId":"p1","version":2,"language":"dsl",
            "code":"new()","kind":"forecast","members":[]})j"}, {QStringLiteral("db"), R"j({"name":"Beta","projectId":"","version":0,
            "language":"dsl","code":"rank(close)","kind":"forecast","members":[]})j"}}));
        const QByteArray record = R"j({"item":{"id":"p1","version":3,"name":"Alpha","language":"dsl","code":"new()"}})j";
        for (const QByteArray& method : {QByteArray("PUT"), QByteArray("GET")}) {
            Reply held = Reply::json(200, record);
            held.hold = true;
            fx.own->queue(method, anProjects + "/p1", held);
        }
        bench->open(anCode, account);
        child<QPushButton>("quantAuthorSave")->click();
        QTRY_COMPARE(fx.own->heldCount(), 1);
        QVERIFY(blockDraftFile(drafts, QStringLiteral("p1")));
        fx.own->releaseAll();
        QTRY_COMPARE(fx.own->count("GET", anProjects + "/p1"), 1);
        QTRY_COMPARE(fx.own->heldCount(), 1);
        if (pickAnother)
            QVERIFY(pickDraft(QStringLiteral("db")));
        fx.own->releaseAll();

        if (pickAnother) {
            QTRY_COMPARE(statusText(),
                                      QStringLiteral("草稿「Alpha」：已保存为账户项目 p1 v3 并重新读取，未能写入该草稿的文件（磁盘已满或文件夹不可写）；"
                                                     "当前草稿未改动，请刷新账户记录。"));
            return;
        }
        QTRY_COMPARE(statusText(),
                                  QStringLiteral("已保存并重新读取账户记录；本机草稿未能写入文件（磁盘已满或文件夹不可写），改动只在窗口中。"));
        // The owner's reload would open another draft in place of this one.
        QCOMPARE(changes, 0);
        QCOMPARE(child<QPlainTextEdit>("quantCodeEditor")->toPlainText(), QStringLiteral("new()"));
    }

    // A deletion verified while the studio showed the same project again (the same code, or
    // other code kept in a fork first): the answer concerns the project, so every draft of it
    // is a plain local draft now, and the next save creates a project instead of updating the
    // one that is gone.
    void aDeletionUnlinksTheProjectWhateverIsShown_data()
    {
        QTest::addColumn<QString>("code");
        QTest::newRow("the same code read again") << "rank(close)";
        QTest::newRow("other code read again, the typing forked") << "rank(open)";
    }

    void aDeletionUnlinksTheProjectWhateverIsShown()
    {
        QFETCH(QString, code);
        const QString drafts = folder(account, anCode);
        QVERIFY(writeDrafts(anCode, {{QStringLiteral("proj-d1"), R"j({"name":"D1","projectId":"proj-d1","version":2,
            "language":"dsl","code":"rank(close)","kind":"forecast","members":[]})j"}}));
        serveHeldDeletion();
        bench->open(anCode, account);
        auto* remove = child<QPushButton>("quantAuthorDelete");
        QVERIFY(remove->isEnabled());
        QVERIFY(confirmDeletion());
        QTRY_COMPARE(fx.own->heldCount(), 1);

        QJsonObject record{{QStringLiteral("id"), QStringLiteral("proj-d1")}, {QStringLiteral("version"), 2},
                           {QStringLiteral("name"), QStringLiteral("D1")}, {QStringLiteral("language"), QStringLiteral("dsl")},
                           {QStringLiteral("code"), code}};
        bench->showItem(record);
        QCOMPARE(child<QPlainTextEdit>("quantCodeEditor")->toPlainText(), code);
        const int expectedDrafts = code == QLatin1String("rank(close)") ? 1 : 2;
        QCOMPARE(AuthoringDrafts::list(drafts).size(), expectedDrafts);
        fx.own->releaseAll();

        QTRY_COMPARE(changes, 1);
        QCOMPARE(statusText(), QStringLiteral("账户项目 proj-d1 已删除，本机草稿保留。"));
        QVERIFY(!remove->isEnabled());
        bool hintShown = false;
        for (QLabel* label : bench->findChildren<QLabel*>())
            hintShown = hintShown || label->text() == QStringLiteral("账户项目已删除 · 本机草稿保留");
        QVERIFY(hintShown);
        const QList<AuthoringDrafts::Entry> entries = AuthoringDrafts::list(drafts);
        QCOMPARE(entries.size(), expectedDrafts);
        for (const AuthoringDrafts::Entry& entry : entries) {
            const QJsonObject stored = AuthoringDrafts::read(drafts, entry.id);
            QCOMPARE(stored.value(QLatin1String("projectId")).toString(), QString());
            QCOMPARE(stored.value(QLatin1String("version")).toInt(), 0);
        }
        QCOMPARE(AuthoringDrafts::read(drafts, QStringLiteral("proj-d1")).value(QLatin1String("code")).toString(), code);

        // Each draft's next save creates a project; none goes to the deleted one.
        for (const AuthoringDrafts::Entry& entry : entries) {
            QVERIFY(pickDraft(entry.id));
            auto* save = child<QPushButton>("quantAuthorSave");
            QTRY_VERIFY(save->isEnabled());
            const int before = fx.own->count("POST", anProjects);
            save->click();
            QTRY_COMPARE(fx.own->count("POST", anProjects), before + 1);
        }
        QCOMPARE(fx.own->count("PUT", anProjects + "/proj-d1"), 0);
        QCOMPARE(fx.own->count("DELETE", anProjects + "/proj-d1"), 1);
    }

    // A deletion that unlinks a draft whose file cannot be written names that draft, whichever
    // draft is shown; the draft keeps its unlinking for the session, so its save creates a
    // project.
    void aDeletionNamesTheDraftItCouldNotWrite_data()
    {
        QTest::addColumn<QString>("blocked");
        QTest::addColumn<QString>("picked");
        QTest::addColumn<QString>("expected");
        const QString unwritten = QStringLiteral("未能写入文件（磁盘已满或文件夹不可写），改动只在窗口中。");
        QTest::newRow("a fork, the deleted draft shown")
            << "f1" << QString() << QStringLiteral("账户项目 proj-d1 已删除；草稿「G2」") + unwritten;
        QTest::newRow("a fork, an unrelated draft picked")
            << "f1" << "db"
            << QStringLiteral("草稿「D1」：账户项目 proj-d1 已删除，该草稿保留为本机草稿；草稿「G2」") + unwritten
                   + QStringLiteral("当前草稿未改动，请刷新账户记录。");
        QTest::newRow("the deleted draft, its fork picked")
            << "proj-d1" << "f1" << QStringLiteral("账户项目 proj-d1 已删除；草稿「D1」") + unwritten;
    }

    void aDeletionNamesTheDraftItCouldNotWrite()
    {
        QFETCH(QString, blocked);
        QFETCH(QString, picked);
        QFETCH(QString, expected);
        const QString drafts = folder(account, anCode);
        QVERIFY(writeDrafts(anCode, {{QStringLiteral("proj-d1"), R"j({"name":"D1","projectId":"proj-d1","version":2,
            "language":"dsl","code":"rank(close)","kind":"forecast","members":[]})j"}, {QStringLiteral("f1"), R"j({"name":"G2",
            "projectId":"proj-d1","version":2,"language":"dsl","code":"rank(open)","kind":"forecast","members":[]})j"},
            {QStringLiteral("db"), R"j({"name":"Beta","projectId":"","version":0,"language":"dsl","code":"rank(high)",
            "kind":"forecast","members":[]})j"}}));
        serveHeldDeletion();
        bench->open(anCode, account);
        auto* editor = child<QPlainTextEdit>("quantCodeEditor");
        if (blocked == QLatin1String("f1")) {
            // Typed into while its file cannot be written: kept for the session only.
            QVERIFY(pickDraft(QStringLiteral("f1")));
            QVERIFY(blockDraftFile(drafts, QStringLiteral("f1")));
            QTest::keyClick(editor, Qt::Key_End, Qt::ControlModifier);
            QTest::keyClicks(editor, QStringLiteral(" + 1"));
            QVERIFY(pickDraft(QStringLiteral("proj-d1")));
        }
        QCOMPARE(editor->toPlainText(), QStringLiteral("rank(close)"));
        QVERIFY(confirmDeletion());
        QTRY_COMPARE(fx.own->heldCount(), 1);
        if (blocked == QLatin1String("proj-d1"))
            QVERIFY(blockDraftFile(drafts, QStringLiteral("proj-d1")));
        if (!picked.isEmpty())
            QVERIFY(pickDraft(picked));
        fx.own->releaseAll();

        QTRY_COMPARE(statusText(), expected);
        QCOMPARE(changes, 0);
        // The draft that could not be written is unlinked all the same: its save creates a project.
        QVERIFY(pickDraft(blocked));
        auto* save = child<QPushButton>("quantAuthorSave");
        QTRY_VERIFY(save->isEnabled());
        save->click();
        QTRY_COMPARE(fx.own->count("POST", anProjects), 1);
        QCOMPARE(fx.own->count("PUT", anProjects + "/proj-d1"), 0);
    }

    // A save or a deletion answered 404 asks whether the project is still in the account: gone,
    // every draft of it becomes a plain local draft, said so, and its next save creates a
    // project; still there, nothing changes and the next save updates it again.
    void aProjectGoneFromTheAccountIsUnlinked_data()
    {
        QTest::addColumn<QByteArray>("method");
        QTest::addColumn<int>("check");
        QTest::newRow("a save, the project gone") << QByteArray("PUT") << 404;
        QTest::newRow("a deletion, the project gone") << QByteArray("DELETE") << 404;
        QTest::newRow("a save, the project still there") << QByteArray("PUT") << 200;
        QTest::newRow("a deletion, the project still there") << QByteArray("DELETE") << 200;
    }

    void aProjectGoneFromTheAccountIsUnlinked()
    {
        QFETCH(QByteArray, method);
        QFETCH(int, check);
        const QString drafts = folder(account, anCode);
        const QString project = anProjects + QStringLiteral("/proj-g1");
        QVERIFY(writeDrafts(anCode, {{QStringLiteral("proj-g1"), R"j({"name":"G1","projectId":"proj-g1","version":2,
            "language":"dsl","code":"rank(close)","kind":"forecast","members":[]})j"}, {QStringLiteral("f1"), R"j({"name":"G2",
            "projectId":"proj-g1","version":2,"language":"dsl","code":"rank(open)","kind":"forecast","members":[]})j"}}));
        fx.own->on(method, project, Reply::json(404, R"j({"error":"project not found"})j"));
        fx.own->on("GET", project, check == 404 ? Reply::json(404, R"j({"error":"not found"})j")
                                                : Reply::json(200, R"j({"item":{"id":"proj-g1","version":2,"name":"G1",
                                                      "language":"dsl","code":"rank(close)"}})j"));
        fx.own->on("POST", anProjects, Reply::json(409, R"j({"error":"stop here"})j"));
        bench->open(anCode, account);
        const QByteArray g1 = anDraftBytes(drafts, QStringLiteral("proj-g1"));
        const QByteArray g2 = anDraftBytes(drafts, QStringLiteral("f1"));
        if (method == "PUT")
            child<QPushButton>("quantAuthorSave")->click();
        else
            QVERIFY(confirmDeletion());
        QTRY_COMPARE(fx.own->count("GET", project), 1);
        auto* save = child<QPushButton>("quantAuthorSave");
        QTRY_VERIFY(save->isEnabled());
        QCOMPARE(fx.own->count(method, project), 1);

        if (check == 200) {
            QCOMPARE(statusText(), QStringLiteral("project not found"));
            QCOMPARE(changes, 0);
            QVERIFY(child<QPushButton>("quantAuthorDelete")->isEnabled());
            QCOMPARE(anDraftBytes(drafts, QStringLiteral("proj-g1")), g1);
            QCOMPARE(anDraftBytes(drafts, QStringLiteral("f1")), g2);
            save->click();
            QTRY_COMPARE(fx.own->count("PUT", project), method == "PUT" ? 2 : 1);
            QCOMPARE(fx.own->count("POST", anProjects), 0);
            return;
        }
        QCOMPARE(statusText(), QStringLiteral("项目 proj-g1 已不在账户中，本机草稿保留；再次保存将新建项目。"));
        QCOMPARE(changes, 1);
        QVERIFY(!child<QPushButton>("quantAuthorDelete")->isEnabled());
        for (const QString& id : {QStringLiteral("proj-g1"), QStringLiteral("f1")}) {
            const QJsonObject stored = AuthoringDrafts::read(drafts, id);
            QCOMPARE(stored.value(QLatin1String("projectId")).toString(), QString());
            QCOMPARE(stored.value(QLatin1String("version")).toInt(), 0);
        }
        QCOMPARE(AuthoringDrafts::read(drafts, QStringLiteral("f1")).value(QLatin1String("code")).toString(), QStringLiteral("rank(open)"));

        // The next save of each creates a project; none goes to the one that is gone.
        for (const QString& id : {QStringLiteral("proj-g1"), QStringLiteral("f1")}) {
            QVERIFY(pickDraft(id));
            QTRY_VERIFY(save->isEnabled());
            const int before = fx.own->count("POST", anProjects);
            save->click();
            QTRY_COMPARE(fx.own->count("POST", anProjects), before + 1);
            QTRY_COMPARE(statusText(), QStringLiteral("账户项目版本已变更。本机改动保留，请读取新版本后合并。"));
        }
        QCOMPARE(fx.own->count(method, project), 1);
        QCOMPARE(fx.own->count("PUT", project), method == "PUT" ? 1 : 0);
        QCOMPARE(fx.own->count("GET", project), 1);
    }

    // Leaving a draft whose file cannot be written keeps what was typed for the session: the
    // picker still lists it, and picking it brings the typing back, said as unwritten, until a
    // write goes through.
    void leavingAnUnwrittenDraftKeepsItsTyping_data()
    {
        QTest::addColumn<QString>("leave");
        QTest::newRow("another draft picked") << "pick";
        QTest::newRow("a new draft") << "new";
        QTest::newRow("the studio's reload") << "reload";
        QTest::newRow("the studio shows another project") << "show";
    }

    void leavingAnUnwrittenDraftKeepsItsTyping()
    {
        QFETCH(QString, leave);
        const QString drafts = folder(account, anCode);
        QVERIFY(writeDrafts(anCode, {{QStringLiteral("p1"), R"j({"name":"Alpha","projectId":"p1","version":2,"language":"dsl",
            "code":"new()","kind":"forecast","members":[]})j"}, {QStringLiteral("db"), R"j({"name":"Beta","projectId":"",
            "version":0,"language":"dsl","code":"rank(close)","kind":"forecast","members":[]})j"}}));
        bench->open(anCode, account);
        auto* editor = child<QPlainTextEdit>("quantCodeEditor");
        QCOMPARE(editor->toPlainText(), QStringLiteral("new()"));
        QVERIFY(blockDraftFile(drafts, QStringLiteral("p1")));
        QTest::keyClick(editor, Qt::Key_End, Qt::ControlModifier);
        QTest::keyClicks(editor, QStringLiteral(" + 1"));
        QCOMPARE(statusText(), QStringLiteral("本机草稿未能写入文件（磁盘已满或文件夹不可写），改动只在窗口中。"));

        if (leave == QLatin1String("pick"))
            QVERIFY(pickDraft(QStringLiteral("db")));
        else if (leave == QLatin1String("new"))
            child<QPushButton>("quantAuthorNew")->click();
        else if (leave == QLatin1String("reload"))
            bench->open(anCode, account);
        else
            bench->showItem(bodyObject(R"j({"id":"p2","version":1,"name":"Gamma","language":"dsl","code":"gamma()"})j"));
        QVERIFY(editor->toPlainText() != QStringLiteral("new() + 1"));
        QCOMPARE(statusText(), QString());

        auto* picker = child<QComboBox>("quantDraftPicker");
        const int listed = picker->findData(QStringLiteral("p1"));
        QVERIFY(listed >= 0);
        QCOMPARE(picker->itemText(listed), QStringLiteral("Alpha"));
        QVERIFY(pickDraft(QStringLiteral("p1")));
        QCOMPARE(editor->toPlainText(), QStringLiteral("new() + 1"));
        QCOMPARE(statusText(), QStringLiteral("本机草稿未能写入文件（磁盘已满或文件夹不可写），改动只在窗口中。"));

        // Once the file can be written again, the typing reaches it and nothing more is said.
        QVERIFY(QDir(drafts).rmdir(QStringLiteral("p1.json")));
        QTest::keyClick(editor, Qt::Key_End, Qt::ControlModifier);
        QTest::keyClicks(editor, QStringLiteral("0"));
        QCOMPARE(statusText(), QString());
        QCOMPARE(AuthoringDrafts::read(drafts, QStringLiteral("p1")).value(QLatin1String("code")).toString(),
                 QStringLiteral("new() + 10"));
    }

    // An upload's input id that its draft's file cannot take is said with the answer, on screen
    // or named, and the owner's reload does not replace the status that says it.
    void anUnwrittenUploadIdIsSaid_data()
    {
        QTest::addColumn<bool>("pickAnother");
        QTest::newRow("the draft stays on screen") << false;
        QTest::newRow("another draft is picked") << true;
    }

    void anUnwrittenUploadIdIsSaid()
    {
        QFETCH(bool, pickAnother);
        serveFinancial();
        const QString drafts = folder(account, anFinancial);
        QVERIFY(writeDrafts(anFinancial, {{QStringLiteral("in1"), authoringFinancialAlpha}, {QStringLiteral("in2"), gammaDraft()}}));
        openFinancial();
        Reply created = Reply::json(200, R"j({"input":{"id":"in3"}})j");
        created.hold = true;
        fx.own->queue("POST", anInputs, created);
        uploadAlphaHeld(uploadedRecord());
        QVERIFY(blockDraftFile(drafts, QStringLiteral("in1")));
        if (pickAnother)
            QVERIFY(pickDraft(QStringLiteral("in2")));
        fx.own->releaseAll();
        QTRY_COMPARE(fx.own->count("GET", anInputs + "/in3"), 1);
        QTRY_COMPARE(fx.own->heldCount(), 1);
        fx.own->releaseAll();

        if (pickAnother) {
            QTRY_COMPARE(statusText(),
                                      QStringLiteral("草稿「Alpha」：已上传并重新读取账户记录 in3，未能写入该草稿的文件（磁盘已满或文件夹不可写）；"
                                                     "已存为草稿；当前草稿未改动，请刷新账户记录。"));
            return;
        }
        QTRY_COMPARE(statusText(),
                                  QStringLiteral("已保存并重新读取账户记录；本机草稿未能写入文件（磁盘已满或文件夹不可写），改动只在窗口中。"));
        QCOMPARE(changes, 0);
    }

    // An input read back for a draft no longer shown: its draft is written beside the others,
    // and a failed write is said as failed; when the input's own draft is the one shown, the
    // record goes through the value shown, so the next edit keeps it.
    void anUploadedInputIsKeptOrSaidSo_data()
    {
        QTest::addColumn<bool>("inputShown");
        QTest::newRow("the input's draft is not there, and cannot be written") << false;
        QTest::newRow("the input's draft is the one shown") << true;
    }

    void anUploadedInputIsKeptOrSaidSo()
    {
        QFETCH(bool, inputShown);
        serveFinancial();
        const QString drafts = folder(account, anFinancial);
        QByteArray gamma = gammaDraft();
        gamma.replace("\"proofRefs\":\"pa\"", "\"proofRefs\":\"pg\"");
        const QString gammaId = inputShown ? QStringLiteral("in3") : QStringLiteral("in2");
        QVERIFY(writeDrafts(anFinancial, {{QStringLiteral("in1"), authoringFinancialAlpha}, {gammaId, gamma}}));
        if (!inputShown)
            QVERIFY(blockDraftFile(drafts, QStringLiteral("in3"), false));
        openFinancial();
        const QJsonObject record = uploadedRecord();
        uploadAlphaHeld(record);
        QVERIFY(pickDraft(gammaId));
        fx.own->releaseAll();

        if (!inputShown) {
            QTRY_COMPARE(statusText(),
                                      QStringLiteral("草稿「Alpha」：已上传并重新读取账户记录 in3，未能存为草稿；当前草稿未改动，请刷新账户记录。"));
            return;
        }
        QTRY_COMPARE(statusText(), QStringLiteral("已保存并重新读取账户记录。"));
        QCOMPARE(child<QLineEdit>("quantAuthorName")->text(), QStringLiteral("Gamma"));
        QCOMPARE(child<QLineEdit>("quantFinancialProofs")->text(), QStringLiteral("pg"));
        child<QLineEdit>("quantAuthorName")->setText(QStringLiteral("Gamma 2"));
        const QJsonObject stored = AuthoringDrafts::read(drafts, QStringLiteral("in3"));
        QCOMPARE(stored.value(QLatin1String("name")).toString(), QStringLiteral("Gamma 2"));
        QCOMPARE(stored.value(QLatin1String("financialInput")).toObject(), record);
    }

    // A declaration row typed, its state unticked and ticked again, comes back as typed.
    void aTypedDeclarationRowComesBack()
    {
        serveFinancial();
        QVERIFY(writeDrafts(anFinancial, {{QStringLiteral("in1"), authoringFinancialAlpha}}));
        openFinancial();
        auto* table = child<QTableWidget>("quantFinancialDeclarations");
        QCOMPARE(table->rowCount(), 1);
        auto* unit = qobject_cast<QComboBox*>(table->cellWidget(0, 1));
        unit->setCurrentIndex(unit->findData(QStringLiteral("CNY_100m")));
        emit unit->activated(unit->currentIndex());
        qobject_cast<QCheckBox*>(table->cellWidget(0, 2))->setChecked(false);
        qobject_cast<QLineEdit*>(table->cellWidget(0, 3))->setText(QStringLiteral("年报附注第七节按亿元列示"));

        auto* states = child<QListWidget>("quantFinancialStates");
        states->item(0)->setCheckState(Qt::Unchecked);
        QCOMPARE(table->rowCount(), 0);
        states->item(0)->setCheckState(Qt::Checked);
        QCOMPARE(table->rowCount(), 1);
        QCOMPARE(qobject_cast<QComboBox*>(table->cellWidget(0, 1))->currentData().toString(), QStringLiteral("CNY_100m"));
        QVERIFY(!qobject_cast<QCheckBox*>(table->cellWidget(0, 2))->isChecked());
        QCOMPARE(qobject_cast<QLineEdit*>(table->cellWidget(0, 3))->text(), QStringLiteral("年报附注第七节按亿元列示"));
        QCOMPARE(AuthoringDrafts::read(folder(account, anFinancial), QStringLiteral("in1")).value(QLatin1String("declarationsDraft")),
                 QJsonValue(bodyObject(R"j({"rows":[{"id":"capex","unit":"CNY_100m","positive":false,
                     "statement":"年报附注第七节按亿元列示"}]})j").value(QLatin1String("rows"))));
    }

    // The draft shown next starts its own undo history and hears nothing said of the one
    // before; what names a draft stays.
    void theNextDraftStartsClean()
    {
        const QString drafts = folder(account, anCode);
        const QByteArray beta = R"j({"name":"Beta","projectId":"","version":0,"language":"dsl","code":"rank(close)",
            "kind":"forecast","members":[]})j";
        QVERIFY(writeDrafts(anCode, {{QStringLiteral("da"), R"j({"name":"Alpha","projectId":"p1","version":2,"language":"dsl",
            "code":"rank(close)","kind":"forecast","members":[]})j"}, {QStringLiteral("db"), beta}}));
        fx.own->on("PUT", anProjects + "/p1", Reply::json(409, R"j({"error":"version"})j"));
        bench->open(anCode, account);
        auto* editor = child<QPlainTextEdit>("quantCodeEditor");
        QTest::keyClick(editor, Qt::Key_End, Qt::ControlModifier);
        QTest::keyClicks(editor, QStringLiteral("*2"));
        QTest::keyClick(editor, Qt::Key_Backspace);
        QTest::keyClick(editor, Qt::Key_Backspace);
        QCOMPARE(editor->toPlainText(), QStringLiteral("rank(close)"));
        child<QPushButton>("quantAuthorSave")->click();
        QTRY_COMPARE(statusText(), QStringLiteral("账户项目版本已变更。本机改动保留，请读取新版本后合并。"));

        QVERIFY(pickDraft(QStringLiteral("db")));
        QCOMPARE(statusText(), QString());
        QVERIFY(!editor->document()->isUndoAvailable());
        QTest::keyClick(editor, Qt::Key_Z, Qt::ControlModifier);
        QTest::keyClick(editor, Qt::Key_Z, Qt::ControlModifier);
        QCOMPARE(editor->toPlainText(), QStringLiteral("rank(close)"));
        QCOMPARE(AuthoringDrafts::read(drafts, QStringLiteral("db")).value(QLatin1String("code")).toString(), QStringLiteral("rank(close)"));
    }
};

TOVRA_TEST(TerminalQuantAuthoringAnswersTest)

#include "terminal_quant_authoring_answers_test.moc"
