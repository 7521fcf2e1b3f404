/*
 * Holds the one process-wide configuration, built on first use from the build's values. Reads hand
 * out a reference to that same object, so a later override shows through references taken earlier.
 */
#include "service/service_config.h"

#include "build_config.h"

#include <QDateTime>

namespace {

ServiceConfig& current()
{
    static ServiceConfig config{
        QStringLiteral(TOVRA_BUILD_ORIGIN),
        QStringLiteral(TOVRA_BUILD_PROVIDER_ORIGIN),
        QStringLiteral(TOVRA_BUILD_IDENTITY_ISSUER),
        QStringLiteral(TOVRA_BUILD_RECEIVER_PIN),
    };
    return config;
}

}  // namespace

const ServiceConfig& serviceConfig()
{
    return current();
}

void overrideServiceConfig(const ServiceConfig& config)
{
    current() = config;
}

qint64 serviceNowMs()
{
    const ServiceConfig& config = current();
    return config.clockMs ? config.clockMs() : QDateTime::currentMSecsSinceEpoch();
}
