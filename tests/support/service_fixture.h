#pragma once

#include "service/service_config.h"
#include "service/tovra_api.h"
#include "support/loopback_server.h"
#include "support/wait_limits.h"

#include <QList>
#include <QNetworkAccessManager>
#include <QNetworkReply>
#include <QTest>

#include <algorithm>
#include <memory>

// The client's raw pipeline, private to pages, open to the service tests.
struct TovraApiTestAccess {
    static void request(TovraApi& api, const QUrl& url, const QByteArray& payload, bool write, TovraCallback callback,
                        const TovraChatSession& session = {}, const QByteArray& verb = {})
    {
        api.request(url, payload, write, std::move(callback), session, verb);
    }
    static void get(TovraApi& api, const QString& path, const QUrlQuery& query, TovraCallback callback)
    {
        api.get(path, query, std::move(callback));
    }
    static void reject(TovraApi& api, const QString& message, TovraCallback callback)
    {
        api.reject(message, std::move(callback));
    }
    static QNetworkAccessManager* network(TovraApi& api) { return api.network; }
};

// Every request `api` has sent is answered, one still waiting for a free connection or on a
// new connection to the other service included: the servers' counts are whole.
inline bool clientIdle(TovraApi& api)
{
    const QList<QNetworkReply*> replies = TovraApiTestAccess::network(api)->findChildren<QNetworkReply*>();
    return std::none_of(replies.cbegin(), replies.cend(), [](const QNetworkReply* reply) { return reply->isRunning(); });
}

// Collects the results a test's callbacks receive, in arrival order.
struct ResultLog {
    QList<TovraResult> results;
    QList<int> order;

    TovraCallback slot(int tag = 0)
    {
        return [this, tag](const TovraResult& result) {
            results.append(result);
            order.append(tag);
        };
    }
    int size() const { return results.size(); }
    const TovraResult& last() const { return results.constLast(); }
};

// Two loopback HTTPS servers playing the own service (at 127.0.0.1 unless told otherwise)
// and the outside quote service (at localhost), and a client pointed at them.
struct ServiceFixture {
    std::unique_ptr<LoopbackServer> own;
    std::unique_ptr<LoopbackServer> provider;
    std::unique_ptr<TovraApi> api;

    static constexpr const char* identityIssuer = "https://identity.tovra.test";

    // The own service's host name in the client's base URL.
    QString ownHost = QStringLiteral("127.0.0.1");

    // Fresh servers and client; `timing` gives the deadlines (the program's by default), and
    // the own service is reached as `host` (a host name, where cookie domains differ).
    bool start(const ServiceConfig& timing = ServiceConfig{}, const QString& host = QStringLiteral("127.0.0.1"))
    {
        ownHost = host;
        api.reset();
        own = std::make_unique<LoopbackServer>();
        provider = std::make_unique<LoopbackServer>();
        LoopbackServer::trustCertificate();
        if (!own->start() || !provider->start() || !own->answers())
            return false;
        ServiceConfig config = timing;
        config.tovraOrigin = own->origin(ownHost);
        config.providerOrigin = provider->origin(QStringLiteral("localhost"));
        config.identityIssuer = QString::fromLatin1(identityIssuer);
        config.receiverPin = QStringLiteral("0123456789abcdef0123456789abcdef0123456789abcdef0123456789abcdef");
        overrideServiceConfig(config);
        api = std::make_unique<TovraApi>();
        return true;
    }

    void request(const QUrl& url, const QByteArray& payload, bool write, TovraCallback callback,
                 const TovraChatSession& session = {}, const QByteArray& verb = {}) const
    {
        TovraApiTestAccess::request(*api, url, payload, write, std::move(callback), session, verb);
    }
    void get(const QString& path, const QUrlQuery& query, TovraCallback callback) const
    {
        TovraApiTestAccess::get(*api, path, query, std::move(callback));
    }

    // The user signs out through the client; the own service holds its answer `answer` (2xx
    // or 401 confirms the sign-out, any other fails it) until the test releases it, and `done`
    // hears it. True once the sign-out has reached the service.
    bool signOutHeld(int answer, TovraCallback done) const
    {
        LoopbackServer::Reply reply = LoopbackServer::Reply::json(answer, answer == 200 ? "{}" : R"({"error":"down"})");
        reply.hold = true;
        const QString path = QStringLiteral("/api/logout");
        const int before = own->count("POST", path);
        own->queue("POST", path, reply);
        api->logout(std::move(done));
        return TOVRA_WAIT_FOR([&] { return own->count("POST", path) > before; });
    }

    QUrl ownUrl(const QString& path) const { return QUrl(own->origin(ownHost) + path); }
    QUrl providerUrl(const QString& path) const { return QUrl(provider->origin(QStringLiteral("localhost")) + path); }

    // For a call that must be refused on the spot: answered later, never before the call
    // returned, with status 0, the message and no body; nothing reaches either service.
    void expectLocalRefusal(const ResultLog& log, const QString& message) const
    {
        QCOMPARE(log.size(), 0);
        QTRY_COMPARE(log.size(), 1);
        QCOMPARE(log.last().status, 0);
        QCOMPARE(log.last().message, message);
        QVERIFY(log.last().body.isEmpty());
        QTest::qWait(50);
        QCOMPARE(own->requests().size(), 0);
        QCOMPARE(provider->requests().size(), 0);
    }
};
