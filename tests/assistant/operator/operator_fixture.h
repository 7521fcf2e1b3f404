#pragma once

#include "assistant/operator/tovra_operator.h"
#include "support/loopback_server.h"
#include "support/scripted_replies.h"
#include "support/service_fixture.h"

#include <QJsonArray>
#include <QJsonDocument>
#include <QSettings>
#include <QTest>

#include <memory>

// One operator bound to "acc-1" against the loopback own service, on a clock the test moves.
// The service's run is scripted per test; `/api/me` answers "acc-1" unless a test says more.
struct OperatorFixture : ScriptedReplies {
    static inline const QString account = QStringLiteral("acc-1");
    static inline const QString principal = QStringLiteral("9f0b6a4e-2a44-4a37-b2a4-6d1c8f3e9a01");
    static inline const QString token = QStringLiteral("7c1d2e3f-4a5b-4c6d-8e7f-901234567890");
    static inline const QString runs = QStringLiteral("/chat-workspace/api/assistant/runs/");

    ServiceFixture fx;
    std::unique_ptr<TovraOperator> op;
    qint64 clock = 1'700'000'000'000;
    QList<QPair<QString, QJsonObject>> asked;  // operations the window was asked, with arguments
    QList<bool> askedReadOnly;
    std::function<QJsonObject(const QString&, const QJsonObject&, bool)> window;

    static QJsonObject bodyOf(const LoopbackServer::Request& request)
    {
        return QJsonDocument::fromJson(request.body).object();
    }

    static TovraChatSession session(const QString& who = account)
    {
        return TovraChatSession{who, principal, QStringLiteral("csrf-1"), {}};
    }

    bool start()
    {
        QSettings().clear();
        op.reset();
        asked.clear();
        askedReadOnly.clear();
        window = nullptr;
        if (!fx.start())
            return false;
        fx.own->on("GET", "/api/me", json(200, {{"accountId", account}}));
        op = std::make_unique<TovraOperator>(fx.api.get(), nullptr);
        op->timing.now = [this] { return clock; };
        // Tests read the run themselves; a poll of its own would race their scripted replies.
        op->timing.pollMs = 600000;
        op->nativeCallback = [this](const QString& operation, const QJsonObject& arguments, bool readOnly) {
            asked.append({operation, arguments});
            askedReadOnly.append(readOnly);
            return window ? window(operation, arguments, readOnly) : QJsonObject{};
        };
        op->bind(session());
        return true;
    }

    // Submits a message and answers the submission with `run` (its id set to the new run's).
    void submit(const QString& text, QJsonObject run)
    {
        fx.own->serve("POST", QStringLiteral("/chat-workspace/api/assistant/runs"), [this, run](const LoopbackServer::Request& request) mutable {
            run.insert("id", bodyOf(request).value("clientRequestId"));
            return json(201, {{"run", run}});
        });
        op->submit(text, {}, {});
        openRun = op->runId;
    }

    // The run of the last submission, also once it ended.
    QString openRun;
    QString tool(const QString& callId, const QString& phase) const
    {
        return runs + openRun + QStringLiteral("/tools/") + callId + QLatin1Char('/') + phase;
    }
    void on(const QString& path, const Reply& reply) { fx.own->on("POST", path, reply); }
    void queue(const QString& path, const Reply& reply) { fx.own->queue("POST", path, reply); }
    int posts(const QString& path) const { return fx.own->count("POST", path); }
    QList<LoopbackServer::Request> requestsTo(const QString& path) const
    {
        QList<LoopbackServer::Request> found;
        for (const LoopbackServer::Request& request : fx.own->requests())
            if (request.path == path)
                found << request;
        return found;
    }

    // A run record of the open run.
    QJsonObject record(const QString& state, const QJsonArray& calls = {}) const
    {
        return {{"id", openRun}, {"status", state}, {"toolCalls", calls}};
    }
    static QJsonObject call(const QString& id, const QString& name, const QJsonValue& arguments = QJsonObject{},
                            const QString& state = QStringLiteral("PROPOSED"))
    {
        return {{"id", id}, {"name", name}, {"arguments", arguments}, {"status", state}};
    }
    static QJsonObject with(QJsonObject call, const char* key, const QJsonValue& value)
    {
        call.insert(QLatin1String(key), value);
        return call;
    }
    // A granted claim of `call` for the open run, valid for a minute of the fixture's clock.
    QJsonObject grant(const QJsonObject& call) const
    {
        return {{"run", record("WAITING_TOOL", {with(call, "status", "CLAIMED")})},
                {"claim", QJsonObject{{"token", token},
                                      {"expiresAt", QDateTime::fromMSecsSinceEpoch(clock + 60000, Qt::UTC)
                                                        .toString(Qt::ISODateWithMs)}}}};
    }

    // The user signs out as the window has it, through the client's own sign-out answered
    // `answer`: the run client stops when the user asks; a confirmed sign-out (2xx, 401) lets
    // the member go before the run client may act again, and a failed one hands the run back.
    // The sign-out cuts off the one reply held now, which comes back before the sign-out's
    // answer, or after it when `answeredFirst`. While the sign-out is on its way the run client
    // sends nothing, whatever it is asked.
    bool signOutAnswered = false;
    bool signOutAcross(int answer, bool answeredFirst)
    {
        signOutAnswered = false;
        fx.own->queue("POST", QStringLiteral("/api/logout"),
                      held(json(answer, answer == 200 ? QJsonObject{} : QJsonObject{{"error", "down"}})));
        op->suspend();
        fx.api->logout([this](const TovraResult& result) {
            if (!op)
                return;
            if (result.succeeded() || result.status == 401)
                op->bind({});
            op->resume();
            signOutAnswered = true;
        });
        if (op->status != QStringLiteral("正在退出账户，助手已停止操作。")
            || !TOVRA_WAIT_FOR([&] { return fx.own->heldCount() == 2; }))
            return false;
        if (answeredFirst) {
            fx.own->release(1);
            if (!TOVRA_WAIT_FOR([&] { return signOutAnswered; }))
                return false;
            fx.own->releaseAll();
            return true;
        }
        fx.own->release(0);
        if (!idle())
            return false;
        const qsizetype sent = fx.own->requests().size();
        op->check();
        op->stop();
        op->submit(QStringLiteral("again"), {}, {});
        settle();
        if (fx.own->requests().size() != sent || op->timer.isActive())
            return false;
        fx.own->releaseAll();
        return TOVRA_WAIT_FOR([&] { return signOutAnswered; });
    }

    // Lets replies that are on their way arrive; for checking that nothing more happens.
    static void settle() { QTest::qWait(150); }
    bool idle() { return TOVRA_WAIT_FOR([this] { return !op->busy; }); }
};
