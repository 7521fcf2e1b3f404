#pragma once

#include <QString>

#include <functional>

// Where the client talks to and how long it waits. The program uses the build's values; the
// only other writer is the test seam below, which points the client at loopback servers and
// shortens the long deadlines so tests need not wait for them.
struct ServiceConfig {
    QString tovraOrigin;     // own web service, https origin without trailing slash
    QString providerOrigin;  // outside public quote service
    QString identityIssuer;  // issuer of the account's shared quant identity
    QString receiverPin;     // this build's native UI receiver, 64 lower-case hex digits
    int transferTimeoutMs = 65000;
    int hardAbortMs = 70000;
    int equityCacheMs = 60000;
    // The wall clock the service's expiry times are compared with, in ms since the epoch;
    // empty for the system clock. Tests set their own, so an expiry passes when they say.
    std::function<qint64()> clockMs = {};
};

const ServiceConfig& serviceConfig();

inline const QString& tovraOrigin() { return serviceConfig().tovraOrigin; }
inline const QString& providerOrigin() { return serviceConfig().providerOrigin; }
// Now by the configured wall clock, in ms since the epoch.
qint64 serviceNowMs();

// Largest reply body the client reads (12 MiB); one byte more aborts the reply.
inline constexpr qint64 maxReplyBytes = 12582912;

// Test seam: replaces the configuration for the rest of the process.
void overrideServiceConfig(const ServiceConfig& config);
