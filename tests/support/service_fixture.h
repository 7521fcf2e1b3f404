#pragma once

#include "service/service_config.h"
#include "service/tovra_api.h"
#include "support/loopback_server.h"

#include <QList>

#include <memory>

// Two loopback HTTPS servers playing the own service (at 127.0.0.1) and the outside quote
// service (at localhost), and a client pointed at them.
struct ServiceFixture {
    std::unique_ptr<LoopbackServer> own;
    std::unique_ptr<LoopbackServer> provider;
    std::unique_ptr<TovraApi> api;

    static constexpr const char* identityIssuer = "https://identity.tovra.test";

    // Fresh servers and client; `timing` gives the deadlines (the program's by default).
    bool start(const ServiceConfig& timing = ServiceConfig{})
    {
        api.reset();
        own = std::make_unique<LoopbackServer>();
        provider = std::make_unique<LoopbackServer>();
        LoopbackServer::trustCertificate();
        if (!own->start() || !provider->start())
            return false;
        ServiceConfig config = timing;
        config.tovraOrigin = own->origin(QStringLiteral("127.0.0.1"));
        config.providerOrigin = provider->origin(QStringLiteral("localhost"));
        config.identityIssuer = QString::fromLatin1(identityIssuer);
        config.receiverPin = QStringLiteral("0123456789abcdef0123456789abcdef0123456789abcdef0123456789abcdef");
        overrideServiceConfig(config);
        api = std::make_unique<TovraApi>();
        return true;
    }

    QUrl ownUrl(const QString& path) const { return QUrl(own->origin() + path); }
    QUrl providerUrl(const QString& path) const { return QUrl(provider->origin(QStringLiteral("localhost")) + path); }
};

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
