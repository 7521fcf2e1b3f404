/*
 * Drives the TerminalScreener page through its own fields and buttons against a loopback service,
 * from filling in the form to the exported file. A submission is posted as a turn, its receipt
 * names a goal, and the goal leads to a report snapshot that can then be downloaded. The page
 * keeps the pending request in QSettings as four strings, in the order request id, goal id,
 * message digest and status, and the state of its buttons follows from it. The tests read both the
 * page and the stored list, because a request whose outcome is unknown has to outlive a restart.
 */
#include "research_fixtures.h"

#include "research/terminal_screener.h"

#include "research/screener_research.h"
#include "support/chat_handshake.h"
#include "support/service_fixture.h"
#include "support/test_registry.h"
#include "ui/dialogs/save_path.h"

#include <QComboBox>
#include <QCryptographicHash>
#include <QDir>
#include <QFile>
#include <QJsonDocument>
#include <QLabel>
#include <QLineEdit>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QSettings>
#include <QTemporaryDir>
#include <QTest>
#include <QUuid>

namespace {

const QString account = QStringLiteral("acc-1");
const QString turnsPath = QStringLiteral("/chat-workspace/api/conversations/turns");
const QString goalPath = QStringLiteral("/chat-workspace/api/goals/") + goalId;
const QByteArray markdown = "# Screen\n\n| Ticker | Reason |\n";
// Stands for the report itself and must be the same in the snapshot and in the X-Report-Sha256
// header. It is not the digest of the markdown bytes; X-Export-Sha256 carries that.
const QByteArray reportHash = QByteArray(64, 'b');

// Echoes the request id and message that were sent, because the page compares both with what it
// holds. Passing another status makes an otherwise matching receipt.
QJsonObject acceptedTurn(const QJsonObject& sent, const QString& status = QStringLiteral("RUNNING"))
{
    return {{"turn", QJsonObject{{"clientRequestId", sent.value("clientRequestId")}, {"channel", "main"}, {"mode", "research"},
                                 {"model", "sorvanel"}, {"status", status}, {"id", "turn-1"}, {"researchGoalId", goalId},
                                 {"message", sent.value("message")}, {"reply", QJsonObject{{"text", "已开始研究"}}}}}};
}

// manifestUrl has no /chat-workspace prefix, while the tests serve the report under goalPath,
// which has it.
QByteArray goal(const QString& status)
{
    return compactJson({{"goal", QJsonObject{{"id", goalId}, {"status", status},
                                         {"seriesReport", QJsonObject{{"manifestUrl", "/api/goals/" + goalId + "/report"}}}}}});
}

// Reports a complete delivery whatever the goal's status is, so the tests steer the outcome
// through goal() alone.
QByteArray snapshotReply()
{
    const QString hash = QString::fromLatin1(reportHash);
    return compactJson({{"manifest", QJsonObject{{"schemaVersion", "sorvanel.series-report/v33"}, {"reportHash", hash},
                                             {"firstCursor", hash + ":0"},
                                             {"provenance", QJsonObject{{"goalId", goalId}, {"privateReasoningIncluded", false},
                                                                        {"contextPackageBodiesIncluded", false}}},
                                             {"summary", QJsonObject{{"title", "价值股"}, {"summary", "三只候选"}, {"status", "SUCCEEDED"},
                                                                     {"delivery", QJsonObject{{"completeDelivery", true}}}}}}}});
}

}  // namespace

class TerminalScreenerTest : public QObject {
    Q_OBJECT

    ServiceFixture fx;
    // Held by pointer so that a test can replace the page to imitate a restart, and cleanup() can
    // destroy it.
    std::unique_ptr<TerminalScreener> page;
    QTemporaryDir folder;
    // The body of the latest submission, filled in only after serveTurns() has been called.
    QJsonObject lastTurn;

    // Finds a button by its visible text. A missing one ends the run through qFatal(), which does
    // not return, so callers can use the result without a null check.
    QPushButton* action(const char* text) const
    {
        for (QPushButton* each : page->findChildren<QPushButton*>()) {
            if (each->text() == QString::fromUtf8(text))
                return each;
        }
        qFatal("no button %s", text);
        return nullptr;
    }
    // Takes the first label marked with the userContent property, so another marked label ahead of
    // the status line would break the tests that read it.
    QString statusText() const
    {
        for (QLabel* label : page->findChildren<QLabel*>()) {
            if (label->property("userContent").toBool())
                return label->text();
        }
        return QString();
    }
    void fill(const QString& criteria = QStringLiteral("市盈率低于 15"))
    {
        page->findChild<QLineEdit*>(QStringLiteral("screeningUniverse"))->setText(QStringLiteral("沪深 300 成分股"));
        page->findChild<QPlainTextEdit*>(QStringLiteral("screeningCriteria"))->setPlainText(criteria);
    }
    // Reads the settings afresh on each call, so it shows what the page has stored and not what it
    // merely holds in memory.
    QStringList stored() const { return QSettings().value(page->settingsKey()).toStringList(); }

    // The turns endpoint answers a submission by echoing it as an accepted receipt.
    void serveTurns()
    {
        fx.own->serve("POST", turnsPath, [this](const LoopbackServer::Request& request) {
            lastTurn = QJsonDocument::fromJson(request.body).object();
            return Reply::json(200, compactJson(acceptedTurn(lastTurn)));
        });
    }

private slots:
    void init()
    {
        QVERIFY(fx.start());
        serveChatHandshake(*fx.own, account);
        // Must come before setAccount(), which picks up a stored request; one left by the previous
        // test would start the page with its submit button disabled.
        QSettings().clear();
        page = std::make_unique<TerminalScreener>(fx.api.get());
        page->setAccount(account);
    }
    void cleanup()
    {
        // The page goes first. The picker is then cleared because the ones installed by the tests
        // capture local variables by reference, and those no longer exist.
        page.reset();
        setSavePathPicker({});
    }

    void screenToExportedReport()
    {
        serveTurns();
        fx.own->on("GET", goalPath, Reply::json(200, goal(QStringLiteral("SUCCEEDED"))));
        fx.own->on("GET", goalPath + QStringLiteral("/report"), Reply::json(200, snapshotReply()));
        // Computed over the exact bytes served below, so this download passes the check that
        // mismatchedExportIsNotWritten() makes fail.
        const QByteArray exportHash = QCryptographicHash::hash(markdown, QCryptographicHash::Sha256).toHex();
        fx.own->on("GET", goalPath + QStringLiteral("/report/download"),
                   Reply{200, {{"Content-Type", "text/markdown; charset=utf-8"}, {"X-Report-Sha256", reportHash},
                               {"X-Export-Sha256", exportHash}}, markdown});
        QVERIFY(action("开始研究")->isEnabled());
        QVERIFY(!action("导出报告")->isEnabled());
        fill();
        action("开始研究")->click();
        // This one wait covers the whole chain of posting the turn, reading the goal and reading
        // the snapshot, since the final text depends on all three.
        QTRY_COMPARE(statusText(), QStringLiteral("研究已完整交付。"));
        QCOMPARE(lastTurn.size(), 6);
        QCOMPARE(lastTurn.value("mode").toString(), QStringLiteral("research"));
        QVERIFY(lastTurn.value("message").toString().startsWith(QStringLiteral("TOVRA AI 选股研究\n")));
        // The stored digest must be that of the message actually sent, because later receipts are
        // checked against it.
        QCOMPARE(stored(), (QStringList{page->pendingRequest(), goalId, screener::digest(lastTurn.value("message").toString()),
                                        QStringLiteral("SUCCEEDED")}));
        QVERIFY(page->findChild<QPlainTextEdit*>(QStringLiteral("screeningResult"))->toPlainText().endsWith(QString::fromLatin1(reportHash)));
        QVERIFY(action("新建筛选")->isEnabled());
        QVERIFY(action("导出报告")->isEnabled());

        const QString path = folder.filePath(QStringLiteral("report.md"));
        QString proposed;
        // Replaces the file dialog: it records the proposed name and answers at once with a path
        // in the temporary folder.
        setSavePathPicker([&](QWidget*, const QString&, const QString& name, const QString&, SavePathAnswer answer) {
            proposed = name;
            answer(path);
        });
        action("导出报告")->click();
        QTRY_COMPARE(statusText(), QStringLiteral("已导出研究报告。"));
        QCOMPARE(proposed, QDir(documentsFolder()).filePath(QStringLiteral("sorvanel-report-1f2e3d4c-5b6.md")));
        QFile file(path);
        QVERIFY(file.open(QIODevice::ReadOnly));
        QCOMPARE(file.readAll(), markdown);

        // Starting over removes the stored request, and that is what makes submitting possible
        // again.
        action("新建筛选")->click();
        QVERIFY(!QSettings().contains(page->settingsKey()));
        QVERIFY(action("开始研究")->isEnabled());
    }

    // A report whose bytes do not match the service's export hash is never written.
    void mismatchedExportIsNotWritten()
    {
        serveTurns();
        // The goal is still running, yet the report can be exported once its snapshot has been
        // read; only the status text differs from a finished run.
        fx.own->on("GET", goalPath, Reply::json(200, goal(QStringLiteral("RUNNING"))));
        fx.own->on("GET", goalPath + QStringLiteral("/report"), Reply::json(200, snapshotReply()));
        // The report hash matches here and only the export hash is wrong, so the refusal can come
        // from nothing but the check on the bytes.
        fx.own->on("GET", goalPath + QStringLiteral("/report/download"),
                   Reply{200, {{"Content-Type", "text/markdown"}, {"X-Report-Sha256", reportHash}, {"X-Export-Sha256", QByteArray(64, 'c')}},
                         markdown});
        fill();
        action("开始研究")->click();
        QTRY_COMPARE(statusText(), QStringLiteral("已读取研究进度快照。"));
        const QString path = folder.filePath(QStringLiteral("mismatch.md"));
        setSavePathPicker([&](QWidget*, const QString&, const QString&, const QString&, SavePathAnswer answer) { answer(path); });
        action("导出报告")->click();
        QTRY_COMPARE(statusText(), QStringLiteral("报告文件校验未通过。"));
        QVERIFY(!QFile::exists(path));
        // A failed export must also end the busy state, or the page would stay locked.
        QVERIFY(!page->working());
    }

    // What matters is whether the service may have taken the turn. A plain 422 is a refusal, but a
    // 422 with the read-back code, a 503 and a dropped connection all leave it open and count as
    // UNKNOWN.
    void unconfirmedSubmissions_data()
    {
        QTest::addColumn<Reply>("reply");
        QTest::addColumn<QString>("status");
        QTest::addColumn<QString>("tail");
        QTest::newRow("read-back code") << Reply::json(422, R"({"error":{"code":"COMMIT_UNKNOWN_REQUIRES_READBACK"}})")
                                        << "UNKNOWN" << "保留原请求编号，请读取研究进度。";
        QTest::newRow("refused") << Reply::json(422, R"({"error":{"code":"INVALID_SCREEN"}})") << "REJECTED" << "研究请求已被拒绝。";
        QTest::newRow("server error") << Reply::json(503, "{}") << "UNKNOWN" << "保留原请求编号，请读取研究进度。";
        Reply dropped;
        dropped.drop = true;
        QTest::newRow("dropped") << dropped << "UNKNOWN" << "保留原请求编号，请读取研究进度。";
    }
    void unconfirmedSubmissions()
    {
        QFETCH(Reply, reply);
        QFETCH(QString, status);
        QFETCH(QString, tail);
        fx.own->on("POST", turnsPath, reply);
        fill();
        action("开始研究")->click();
        QTRY_VERIFY(statusText().endsWith(tail));
        QCOMPARE(page->requestStatus(), status);
        QCOMPARE(stored().value(3), status);
        QCOMPARE(stored().value(0), page->pendingRequest());
        // While the request is pending, a second submission could start the same research twice,
        // so only reading progress is offered. Starting over becomes possible after a refusal,
        // when nothing is left to look up.
        QVERIFY(!action("开始研究")->isEnabled());
        QVERIFY(action("读取研究进度")->isEnabled());
        QCOMPARE(action("新建筛选")->isEnabled(), status == QLatin1String("REJECTED"));
        // Exactly one post: the page must not repeat a submission by itself.
        QCOMPARE(fx.own->count("POST", turnsPath), 1);
    }

    // The client's own 409 (the account session changed while the turn was on its way) says
    // nothing about whether the service took the turn: it stays unknown and is read back.
    void sessionChangeDuringSubmissionIsNotARefusal()
    {
        Reply held = Reply::json(200, "{}");
        held.hold = true;
        fx.own->on("POST", turnsPath, held);
        fill();
        action("开始研究")->click();
        // The request has to be at the server before the session is dropped; otherwise the turn
        // would not be on its way when the session changes.
        QTRY_COMPARE(fx.own->heldCount(), 1);
        fx.api->dropSession();
        fx.own->releaseAll();
        QTRY_VERIFY(!page->working());
        QCOMPARE(page->requestStatus(), QStringLiteral("UNKNOWN"));
        QVERIFY(statusText().endsWith(QStringLiteral("保留原请求编号，请读取研究进度。")));
        QVERIFY(!action("新建筛选")->isEnabled());
    }

    void inconsistentReceiptChangesNothing()
    {
        fx.own->serve("POST", turnsPath, [](const LoopbackServer::Request& request) {
            // Only the lower-case status is wrong in this receipt, which is enough for the page to
            // refuse all of it.
            return Reply::json(200, compactJson(acceptedTurn(QJsonDocument::fromJson(request.body).object(), QStringLiteral("running"))));
        });
        fill();
        action("开始研究")->click();
        QTRY_COMPARE(statusText(), QStringLiteral("研究回执与原请求不一致。"));
        // The stored status is still UNKNOWN and the goal id from the refused receipt has not been
        // taken over, so the request can still be looked up.
        QCOMPARE(stored().value(3), QStringLiteral("UNKNOWN"));
        QVERIFY(page->goal().isEmpty());
    }

    void formIsCheckedBeforeAnythingIsSent()
    {
        // One character over the limit of 2000; the last part of this test shows that exactly 2000
        // is accepted.
        fill(QString(2001, u'x'));
        action("开始研究")->click();
        QCOMPARE(statusText(), QStringLiteral("请填写股票范围，以及最多 2000 字的筛选条件。"));
        // A universe made only of spaces counts as empty, even with valid criteria.
        page->findChild<QLineEdit*>(QStringLiteral("screeningUniverse"))->setText(QStringLiteral("   "));
        page->findChild<QPlainTextEdit*>(QStringLiteral("screeningCriteria"))->setPlainText(QStringLiteral("x"));
        action("开始研究")->click();
        QTest::qWait(50);
        // Not even the chat handshake may go out for a form that fails its check, and no pending
        // request may be stored.
        QCOMPARE(fx.own->requests().size(), 0);
        QVERIFY(!QSettings().contains(page->settingsKey()));

        serveTurns();
        fill(QString(2000, u'x'));
        action("开始研究")->click();
        QTRY_COMPARE(fx.own->count("POST", turnsPath), 1);
    }

    // A restart finds the pending request and looks it up by its id; an account change drops
    // replies still on their way.
    void pendingRequestAcrossRestartAndAccounts()
    {
        const QString pending = QUuid::createUuid().toString(QUuid::WithoutBraces);
        const QString key = page->settingsKey();
        // Written before the new page gets its account, since that is when the stored request is
        // looked up. The goal id is empty, so the page has to ask by request id.
        QSettings().setValue(key, QStringList{pending, QString(), screener::digest(QStringLiteral("m")), QStringLiteral("UNKNOWN")});
        page = std::make_unique<TerminalScreener>(fx.api.get());
        page->setAccount(account);
        QCOMPARE(page->pendingRequest(), pending);
        QVERIFY(!action("开始研究")->isEnabled());
        QVERIFY(action("读取研究进度")->isEnabled());

        // A consistent receipt with a final status and no message to compare: if the account had
        // not changed, it would be applied. The checks below therefore prove that it was dropped
        // because of the change.
        Reply held = Reply::json(200, compactJson({{"turn", QJsonObject{{"clientRequestId", pending}, {"channel", "main"},
                                                                   {"mode", "research"}, {"model", "sorvanel"},
                                                                   {"status", "FAILED"}, {"id", "t"}}}}));
        held.hold = true;
        fx.own->on("GET", turnsPath, held);
        page->refresh();
        QTRY_COMPARE(fx.own->heldCount(), 1);
        const LoopbackServer::Request read = fx.own->requests().constLast();
        QCOMPARE(read.query.queryItemValue(QStringLiteral("clientRequestId")), pending);

        // The second account has its own settings key, so it starts without a pending request
        // while the first account's entry stays in place.
        page->setAccount(QStringLiteral("acc-2"));
        QVERIFY(page->pendingRequest().isEmpty());
        fx.own->releaseAll();
        QTest::qWait(100);
        QVERIFY(page->requestStatus().isEmpty());
        QVERIFY(statusText().isEmpty());
        // The late FAILED must not reach the first account's entry either; it stays UNKNOWN and
        // can be read again later.
        QCOMPARE(QSettings().value(key).toStringList().value(3), QStringLiteral("UNKNOWN"));

        // An empty account means signed out: refresh() then only shows the sign-in text, and all
        // four buttons are disabled.
        page->setAccount(QString());
        page->refresh();
        QCOMPARE(statusText(), QStringLiteral("登录 Tovra 后即可发起选股研究。"));
        for (const char* text : {"开始研究", "读取研究进度", "新建筛选", "导出报告"})
            QVERIFY(!action(text)->isEnabled());
    }
};

TOVRA_TEST(TerminalScreenerTest)
#include "terminal_screener_test.moc"
