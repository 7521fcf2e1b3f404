#include "support/test_registry.h"

#include "account_support.h"
#include "app/window.h"
#include "app_fixtures.h"
#include "assistant/chat/chat_pane.h"
#include "assistant/chat/tovra_chat_hub.h"
#include "support/chat_handshake.h"
#include "support/service_fixture.h"
#include "ui/dialogs/save_path.h"

#include <QLabel>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QTemporaryDir>
#include <QUuid>

#include <memory>

namespace {

const QString signOutRunsPath = QStringLiteral("/chat-workspace/api/assistant/runs");

}  // namespace

// The service's side of one assistant run: it starts with nothing proposed, proposes what the
// test gives it, and grants, authorises and records its calls as they come.
struct SignOutRunService {
    QString id;
    QString status = QStringLiteral("RUNNING");
    QJsonArray calls;

    QJsonObject record() const { return {{"id", id}, {"status", status}, {"toolCalls", calls}}; }
    Reply reply(int code, QJsonObject extra = {}) const
    {
        extra.insert(QStringLiteral("run"), record());
        return Reply::json(code, QJsonDocument(extra).toJson(QJsonDocument::Compact));
    }
    void propose(const QString& callId, const QString& name, const QJsonObject& arguments)
    {
        calls.append(QJsonObject{{"id", callId}, {"name", name}, {"arguments", arguments}, {"status", "PROPOSED"}});
        status = QStringLiteral("WAITING_TOOL");
    }
    void setCall(const QString& callId, const char* state)
    {
        for (qsizetype i = 0; i < calls.size(); ++i) {
            QJsonObject call = calls.at(i).toObject();
            if (call.value("id").toString() == callId) {
                call.insert(QStringLiteral("status"), QLatin1String(state));
                calls.replace(i, call);
            }
        }
    }
    Reply answer(const LoopbackServer::Request& request)
    {
        const QStringList parts = request.path.mid(signOutRunsPath.size() + 1).split(QLatin1Char('/'));
        if (id.isEmpty() || parts.first() != id)
            return Reply::json(404, R"({"error":"NOT_FOUND"})");
        if (request.method == "GET" && parts.size() == 1)
            return reply(200);
        if (request.method != "POST" || parts.size() != 4 || parts.at(1) != QLatin1String("tools"))
            return Reply::json(404, R"({"error":"NOT_FOUND"})");
        const QString callId = parts.at(2);
        const QString phase = parts.at(3);
        if (phase == QLatin1String("claim")) {
            setCall(callId, "CLAIMED");
            const QString expires = QDateTime::currentDateTimeUtc().addSecs(60).toString(Qt::ISODateWithMs);
            return reply(200, {{"claim", QJsonObject{{"token", QUuid::createUuid().toString(QUuid::WithoutBraces)},
                                                     {"expiresAt", expires}}}});
        }
        if (phase == QLatin1String("authorize")) {
            setCall(callId, "COMMITTING");
            QString name;
            for (const QJsonValue& call : std::as_const(calls))
                if (call.toObject().value("id").toString() == callId)
                    name = call.toObject().value("name").toString();
            return reply(200, {{"commit", QJsonObject{{"authorized", true}, {"callId", callId}, {"name", name}}}});
        }
        if (phase == QLatin1String("result")) {
            setCall(callId, "COMPLETED");
            status = QStringLiteral("RUNNING");
            return reply(200);
        }
        return Reply::json(404, R"({"error":"PHASE_UNKNOWN"})");
    }
};

// A sign-out while an assistant run goes on: from the moment the user asks to sign out, the
// assistant takes, claims, authorises and performs nothing more for them, also once the window
// shows them signed out; a sign-out that fails hands the run, and the draft, back to the user.
class SignOutRunTest : public QObject {
    Q_OBJECT

    ServiceFixture fx;
    std::unique_ptr<ModalAnswerer> answerer;

    int toolPosts(const char* phase) const
    {
        int found = 0;
        for (const LoopbackServer::Request& request : fx.own->requests())
            found += request.method == "POST" && request.path.startsWith(signOutRunsPath + QLatin1Char('/'))
                && request.path.endsWith(QLatin1Char('/') + QLatin1String(phase));
        return found;
    }
    int claims() const { return toolPosts("claim") + toolPosts("execute") + toolPosts("authorize"); }

    // Asks to sign out, answered `outcome` and held until released; `presses` times while it
    // is on its way, as an impatient user may.
    bool signOut(int outcome, Window& window, int presses = 1)
    {
        Reply held = Reply::json(outcome, outcome == 200 ? "{}" : R"({"error":"down"})");
        held.hold = true;
        fx.own->queue("POST", QStringLiteral("/api/logout"), held);
        for (int press = 0; press < presses; ++press) {
            answerer->menuChoices = {QStringLiteral("退出账户")};
            window.account()->openDialog();
            if (!TOVRA_WAIT_FOR([&] { return answerer->menuChoices.isEmpty(); }))
                return false;
        }
        return TOVRA_WAIT_FOR([&] { return fx.own->heldCount() == 1; });
    }

    // The member's chat session and document; a run submitted is answered in `status`.
    void serveMember(const QString& status)
    {
        serveChatHandshake(*fx.own);
        fx.own->on("GET", personalPath, Reply::json(200, compactJson(personalReply(QStringLiteral("acc-1"), 1))));
        fx.own->serve("POST", signOutRunsPath, [status](const LoopbackServer::Request& request) {
            const QJsonValue id = QJsonDocument::fromJson(request.body).object().value("clientRequestId");
            return Reply::json(201, QJsonDocument(QJsonObject{{"run", QJsonObject{{"id", id}, {"status", status}}}})
                                        .toJson(QJsonDocument::Compact));
        });
    }

    // The window shown with acc-1 signed in; its hub once the run client has taken the member
    // and the hub's own first reads, its conversation index and goals, are answered: answered
    // only after a sign-out began, they would say the account session changed over the statuses
    // a test watches.
    TovraChatHub* signedIn(Window& window)
    {
        fx.own->on("GET", QStringLiteral("/chat-workspace/api/conversations/index"),
                   Reply::json(200, R"({"conversations":[],"nextCursor":"n1"})"));
        fx.own->on("GET", QStringLiteral("/chat-workspace/api/goals"),
                   Reply::json(200, R"({"goals":[{"id":"a0000000-0000-4000-8000-00000000000a"}]})"));
        window.resize(1400, 900);
        window.show();
        if (!QTest::qWaitForWindowExposed(&window)
            || !TOVRA_WAIT_FOR([&window] { return window.findChild<TovraChatHub*>() != nullptr; }))
            return nullptr;
        TovraChatHub* hub = window.findChild<TovraChatHub*>();
        window.membership(QStringLiteral("li"), QStringLiteral("acc-1"));
        if (!TOVRA_SHARED_STEP("the hub's sign-in", [hub] {
                return hub->assistant->session.account == QLatin1String("acc-1") && !hub->indexCursor.isEmpty()
                    && !hub->goals.isEmpty();
            }))
            return nullptr;
        return hub;
    }

    static bool paneShows(QWidget* pane, const QString& text)
    {
        for (QLabel* label : pane->findChildren<QLabel*>())
            if (label->isVisibleTo(pane) && label->text() == text)
                return true;
        return false;
    }

private slots:
    void init()
    {
        QSettings().clear();
        QVERIFY(fx.start());
        answerer = std::make_unique<ModalAnswerer>();
    }
    void cleanup()
    {
        setOpenPathsPicker({});
        answerer.reset();
        QSettings().clear();
    }

    // One sign-out after another, each asked for twice while on its way: the second asks
    // nothing of the service, and each sign-out's own answer is what the window says.
    void nothingActsForAUserSigningOut_data()
    {
        QTest::addColumn<QList<int>>("outcomes");
        QTest::addColumn<bool>("signedOut");
        QTest::newRow("signed out") << QList<int>{200} << true;
        QTest::newRow("sign-out refused") << QList<int>{500} << false;
        QTest::newRow("refused, then signed out") << QList<int>{500, 200} << true;
        QTest::newRow("refused twice") << QList<int>{500, 500} << false;
    }
    void nothingActsForAUserSigningOut()
    {
        QFETCH(QList<int>, outcomes);
        QFETCH(bool, signedOut);
        serveChatHandshake(*fx.own);
        fx.own->on("GET", personalPath, Reply::json(200, compactJson(personalReply(QStringLiteral("acc-1"), 1))));
        SignOutRunService run;
        fx.own->serve("POST", signOutRunsPath, [&run](const LoopbackServer::Request& request) {
            run.id = QJsonDocument::fromJson(request.body).object().value("clientRequestId").toString();
            return run.reply(201);
        });
        fx.own->fallback([&run](const LoopbackServer::Request& request) {
            if (request.path.startsWith(signOutRunsPath + QLatin1Char('/')))
                return run.answer(request);
            return Reply::json(404, R"({"error":"not found"})");
        });

        Window window;
        TovraChatHub* hub = signedIn(window);
        QVERIFY(hub);

        // What the assistant does to the desktop, and whether the window showed the user then.
        QList<bool> performedWhileShown;
        const NativeCallback pages = hub->nativeCallback;
        hub->nativeCallback = [&](const QString& operation, const QJsonObject& arguments, bool readOnly) {
            if (!readOnly)
                performedWhileShown.append(!window.account()->name().isEmpty());
            return pages(operation, arguments, readOnly);
        };
        // A brisk poll, so that the run would move on many times while the sign-out is held.
        hub->assistant->timing.pollMs = 50;
        hub->assistant->submit(QStringLiteral("打开打新日历"), {}, {});
        QTRY_VERIFY(fx.own->count("GET", signOutRunsPath + QLatin1Char('/') + run.id) >= 2);

        int refused = 0;
        for (qsizetype i = 0; i < outcomes.size(); ++i) {
            QVERIFY(signOut(outcomes.at(i), window, 2));
            // The run now proposes a step; while the sign-out is on its way nothing takes it up,
            // the user's check neither, also once a sign-out before failed.
            if (i == 0)
                run.propose(QStringLiteral("call_1_navigate"), QStringLiteral("navigate_tovra"),
                            {{"targetId", "feature:ipo"}});
            hub->assistant->check();
            QTest::qWait(1500);
            QCOMPARE(window.account()->name(), QStringLiteral("li"));
            QCOMPARE(claims(), 0);
            QVERIFY(performedWhileShown.isEmpty());
            QCOMPARE(hub->assistant->status, QStringLiteral("正在退出账户，助手已停止操作。"));
            QCOMPARE(fx.own->count("POST", QStringLiteral("/api/logout")), int(i + 1));
            fx.own->releaseAll();
            if (outcomes.at(i) != 200) {
                ++refused;
                QTRY_COMPARE(answerer->boxes.size(), refused);
                QCOMPARE(answerer->boxes.last().title, QStringLiteral("退出失败"));
                QCOMPARE(answerer->boxes.last().text, QStringLiteral("down"));
                QCOMPARE(window.account()->name(), QStringLiteral("li"));
            }
        }
        if (signedOut) {
            QTRY_VERIFY(window.account()->name().isEmpty());
            const int reads = int(fx.own->requests().size());
            QTest::qWait(500);
            QCOMPARE(answerer->boxes.size(), refused);
            QCOMPARE(fx.own->count("POST", QStringLiteral("/api/logout")), int(outcomes.size()));
            QCOMPARE(claims(), 0);
            QCOMPARE(toolPosts("result"), 0);
            QVERIFY(performedWhileShown.isEmpty());
            for (const LoopbackServer::Request& request : fx.own->requests().mid(reads))
                QVERIFY2(!request.path.startsWith(signOutRunsPath), qPrintable(request.path));
            return;
        }
        QCOMPARE(fx.own->count("POST", QStringLiteral("/api/logout")), int(outcomes.size()));
        // Still signed in: the user checks the run and it goes on from the step it proposes.
        hub->assistant->check();
        QTRY_COMPARE(toolPosts("result"), 1);
        QCOMPARE(toolPosts("claim"), 1);
        QCOMPARE(performedWhileShown, QList<bool>{true});
    }

    // A failed sign-out puts the run's status back in its place among the statuses: what the
    // hub said after it (a picture it could not read) is still the newer one.
    void aStatusPutBackKeepsItsPlace()
    {
        serveMember(QStringLiteral("SUCCEEDED"));
        QTemporaryDir dir;
        const QString broken = dir.filePath(QStringLiteral("broken.png"));
        QFile file(broken);
        QVERIFY(file.open(QIODevice::WriteOnly) && file.write("not a picture") > 0);
        file.close();
        setOpenPathsPicker([broken](QWidget*, const QString&, const QString&, OpenPathsAnswer answer) {
            answer(QStringList{broken});
        });

        Window window;
        TovraChatHub* hub = signedIn(window);
        QVERIFY(hub);
        hub->openAssistant();
        QWidget* pane = hub->assistantPane;
        const QString done = QStringLiteral("已完成");
        const QString refused = QStringLiteral("这张图片过大或无法读取。");
        QVERIFY(hub->assistant->submit(QStringLiteral("看看茅台"), {}, {}));
        QTRY_VERIFY(paneShows(pane, done));
        hub->attachImage();
        QVERIFY(paneShows(pane, refused));

        QVERIFY(signOut(500, window));
        QVERIFY(paneShows(pane, QStringLiteral("正在退出账户，助手已停止操作。")));
        fx.own->releaseAll();
        QTRY_COMPARE(answerer->boxes.size(), 1);
        QVERIFY(paneShows(pane, refused));
        QVERIFY(!paneShows(pane, done));
    }

    // A message typed in the compact assistant while the sign-out is on its way is not sent:
    // the pane says why, and the draft and its image stay for after a failed sign-out.
    void aDraftWaitsOutTheSignOut_data()
    {
        QTest::addColumn<int>("outcome");
        QTest::newRow("sign-out refused") << 500;
        QTest::newRow("signed out") << 200;
    }
    void aDraftWaitsOutTheSignOut()
    {
        QFETCH(int, outcome);
        serveMember(QStringLiteral("RUNNING"));

        Window window;
        TovraChatHub* hub = signedIn(window);
        QVERIFY(hub);
        hub->assistant->timing.pollMs = 600000;
        hub->openAssistant();
        QWidget* pane = hub->assistantPane;
        auto* draft = pane->findChild<QPlainTextEdit*>(QStringLiteral("operatorDraft"));
        auto* send = pane->findChild<QPushButton*>(QStringLiteral("chatSubmit"));
        draft->setPlainText(QStringLiteral("看看茅台"));
        hub->images = QJsonArray{QJsonObject{{"name", "chart.png"}}};
        emit hub->changed();
        QVERIFY(send->isEnabled());

        QVERIFY(signOut(outcome, window));
        send->click();
        // Whatever else submits the draft (a shortcut) leaves it as it is too.
        hub->submitAssistant();
        QTest::qWait(300);
        QCOMPARE(fx.own->count("POST", signOutRunsPath), 0);
        QCOMPARE(hub->assistantDraft, QStringLiteral("看看茅台"));
        QCOMPARE(draft->toPlainText(), QStringLiteral("看看茅台"));
        QCOMPARE(hub->images.size(), 1);
        const QString signingOut = QStringLiteral("正在退出账户，助手已停止操作。");
        QVERIFY(paneShows(pane, signingOut));
        QVERIFY(!send->isEnabled());

        fx.own->releaseAll();
        if (outcome == 200) {
            // The member's draft leaves with them, unsent.
            QTRY_VERIFY(window.account()->name().isEmpty());
            QVERIFY(hub->assistantDraft.isEmpty() && hub->images.isEmpty());
            QTest::qWait(300);
            QCOMPARE(fx.own->count("POST", signOutRunsPath), 0);
            return;
        }
        QTRY_COMPARE(answerer->boxes.size(), 1);
        QVERIFY(!paneShows(pane, signingOut));
        QVERIFY(send->isEnabled());
        send->click();
        QTRY_COMPARE(fx.own->count("POST", signOutRunsPath), 1);
        QJsonObject sent;
        for (const LoopbackServer::Request& request : fx.own->requests())
            if (request.method == "POST" && request.path == signOutRunsPath)
                sent = QJsonDocument::fromJson(request.body).object();
        QCOMPARE(sent.value("message"), QJsonValue(QStringLiteral("看看茅台")));
        QCOMPARE(sent.value("images").toArray().size(), 1);
        QTRY_VERIFY(hub->assistantDraft.isEmpty());
    }
};

TOVRA_TEST(SignOutRunTest)
#include "sign_out_run_test.moc"
