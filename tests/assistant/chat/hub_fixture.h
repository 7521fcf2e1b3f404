#pragma once

#include "assistant/chat/chat_hub_timing.h"
#include "assistant/chat/tovra_chat_hub.h"
#include "support/chat_handshake.h"
#include "support/loopback_server.h"
#include "support/scripted_replies.h"
#include "support/service_fixture.h"

#include <QJsonArray>
#include <QJsonDocument>
#include <QPointer>
#include <QSettings>
#include <QSignalSpy>
#include <QTest>
#include <QWidget>

#include <memory>

// A main hub against the loopback own service, which plays the chat-session handshake for
// "acc-1" and, unless a test scripts more, an empty conversation index and goal list.
struct HubFixture : ScriptedReplies {
    static inline const QString member = QStringLiteral("acc-1");
    static inline const QString conversation = QStringLiteral("c0000000-0000-4000-8000-000000000001");
    static inline const QString goalA = QStringLiteral("a0000000-0000-4000-8000-00000000000a");
    static inline const QString goalB = QStringLiteral("b0000000-0000-4000-8000-00000000000b");
    static inline const QString prefix = QStringLiteral("/chat-workspace/api/");

    ServiceFixture fx;
    std::unique_ptr<QWidget> window;
    QPointer<TovraChatHub> hub;


    // Polling runs every 50 ms here; the binding time-out stays the program's unless a test
    // shortens it before `start`.
    bool start(ChatHubTiming timing = {22000, 50})
    {
        overrideChatHubTiming(timing);
        QSettings().clear();
        hub.clear();
        window.reset();
        if (!fx.start())
            return false;
        serveChatHandshake(*fx.own, member);
        on("GET", "conversations/index", json(200, {{"conversations", QJsonArray{}}}));
        on("GET", "goals", json(200, {{"goals", QJsonArray{}}}));
        window = std::make_unique<QWidget>();
        hub = new TovraChatHub(fx.api.get(), window.get());
        return true;
    }

    void on(const QByteArray& method, const QString& path, const Reply& reply) { fx.own->on(method, prefix + path, reply); }
    void queue(const QByteArray& method, const QString& path, const Reply& reply)
    {
        fx.own->queue(method, prefix + path, reply);
    }
    int count(const QByteArray& method, const QString& path) const { return fx.own->count(method, prefix + path); }

    // Signs the member in and waits until the hub holds the bound session and its first index
    // and goal reads have reached the service.
    bool signIn(TovraChatHub* target = nullptr)
    {
        TovraChatHub* chosen = target ? target : hub.data();
        const int indexReads = count("GET", "conversations/index");
        const int goalReads = count("GET", "goals");
        chosen->setMember(member);
        return TOVRA_SHARED_STEP("the hub's sign-in", [&] {
            return !chosen->session.account.isEmpty() && count("GET", "conversations/index") > indexReads
                && count("GET", "goals") > goalReads;
        });
    }

    // The user signs out through the client's own sign-out, its answer (`answer`) held until
    // released; a confirmed one lets the member go, as the window does. True once the sign-out
    // has reached the service.
    bool signOutAnswered = false;
    bool signOut(int answer)
    {
        signOutAnswered = false;
        return fx.signOutHeld(answer, [this](const TovraResult& result) {
            if ((result.succeeded() || result.status == 401) && hub)
                hub->setMember(QString());
            signOutAnswered = true;
        });
    }
    // Answers the held sign-out, which is the last reply held.
    bool answerSignOut()
    {
        fx.own->release(fx.own->heldCount() - 1);
        return TOVRA_WAIT_FOR([&] { return signOutAnswered; });
    }

    // Requests to a workspace path, in arrival order.
    QList<LoopbackServer::Request> requestsTo(const QByteArray& method, const QString& path) const
    {
        QList<LoopbackServer::Request> found;
        for (const LoopbackServer::Request& request : fx.own->requests())
            if (request.method == method && request.path == prefix + path)
                found << request;
        return found;
    }

    // Lets replies that are on their way arrive; for checking that nothing more happens.
    static void settle() { QTest::qWait(150); }
};
