// The program as the updater tests start it (install helper, health check, restarted previous
// version): the real entry, after the configuration has been taken from the environment, so
// those processes trust the tests' release key, reach fake package tools, wait briefly and
// stop where a test holds them.
#include "service/service_config.h"
#include "updater/updater_config.h"

#include <QFile>
#include <QSslCertificate>
#include <QSslConfiguration>
#include <QString>

#include <cerrno>
#include <cstdio>
#include <unistd.h>

#define main tovraProgramMain
#include "app/main.cpp"
#undef main

namespace {

int waitFrom(const QString& setting, const char* name, int fallback)
{
    for (const QString& part : setting.split(u',', Qt::SkipEmptyParts)) {
        const QStringList pair = part.split(u'=');
        if (pair.size() == 2 && pair[0] == QLatin1String(name))
            return pair[1].toInt();
    }
    return fallback;
}

// Says on standard output that this helper is held at `point`, with its process id, and waits
// until its standard input ends: the test closes it, or it ends with the test, so a test that
// fails or dies never leaves a helper waiting.
void holdAt(const QString& point)
{
    std::printf("held %s %lld\n", point.toUtf8().constData(), static_cast<long long>(::getpid()));
    std::fflush(stdout);
    char byte = 0;
    for (;;) {
        const ssize_t got = ::read(STDIN_FILENO, &byte, 1);
        if (got == 0 || (got < 0 && errno != EINTR))
            return;
    }
}

void applyTestEnvironment()
{
    ServiceConfig service = serviceConfig();
    if (qEnvironmentVariableIsSet("TOVRA_TEST_ORIGIN"))
        service.tovraOrigin = qEnvironmentVariable("TOVRA_TEST_ORIGIN");
    overrideServiceConfig(service);
    // A loopback release host's certificate, trusted like a public one.
    if (const QString trust = qEnvironmentVariable("TOVRA_TEST_TRUST"); !trust.isEmpty()) {
        QSslConfiguration tls = QSslConfiguration::defaultConfiguration();
        tls.addCaCertificates(QSslCertificate::fromPath(trust));
        QSslConfiguration::setDefaultConfiguration(tls);
    }

    UpdaterConfig config = updaterConfig();
    if (qEnvironmentVariableIsSet("TOVRA_TEST_RELEASE_KEY"))
        config.releaseKeyHex = qEnvironmentVariable("TOVRA_TEST_RELEASE_KEY");
    if (const QString tools = qEnvironmentVariable("TOVRA_TEST_TOOLS"); !tools.isEmpty()) {
        config.tools.dpkgDeb = tools + QStringLiteral("/dpkg-deb");
        config.tools.dpkgQuery = tools + QStringLiteral("/dpkg-query");
        config.tools.aptGet = tools + QStringLiteral("/apt-get");
        config.tools.pkexec = tools + QStringLiteral("/pkexec");
    }
    if (qEnvironmentVariableIsSet("TOVRA_TEST_DEB_ROOT"))
        config.tools.debRoot = qEnvironmentVariable("TOVRA_TEST_DEB_ROOT");
    if (qEnvironmentVariableIsSet("TOVRA_TEST_RESTORE_RECORD"))
        config.tools.restoreRecord = qEnvironmentVariable("TOVRA_TEST_RESTORE_RECORD");
    config.releasePort = qEnvironmentVariableIntValue("TOVRA_TEST_RELEASE_PORT");
    const QString waits = qEnvironmentVariable("TOVRA_TEST_WAITS");
    config.waits.parentMs = waitFrom(waits, "parent", config.waits.parentMs);
    config.waits.healthMs = waitFrom(waits, "health", config.waits.healthMs);
    config.waits.toolMs = waitFrom(waits, "tool", config.waits.toolMs);
    config.waits.healthReplyDelayMs = waitFrom(waits, "reply", config.waits.healthReplyDelayMs);
    if (const QString hold = qEnvironmentVariable("TOVRA_TEST_HOLD"); !hold.isEmpty()) {
        config.stepReached = [hold](const QString& point) {
            if (point == hold)
                holdAt(point);
        };
    }
    overrideUpdaterConfig(config);
}

}  // namespace

int main(int argc, char** argv)
{
    applyTestEnvironment();
    return tovraProgramMain(argc, argv);
}
