// The real window against two loopback services that answer from fixture files: the own
// service at 127.0.0.1 and the outside quote service at localhost, as in the tests. For looking
// at pages with data on a machine without either service; never shipped.
#include "app/application_identity.h"
#include "app/window.h"
#include "look/fixture_service.h"
#include "service/service_config.h"
#include "support/loopback_server.h"

#include <QApplication>
#include <QDir>

#include <cstdio>

int main(int argc, char** argv)
{
    QApplication app(argc, argv);
    nameApplication();
    applyQaProfile(argc, argv);
    setApplicationLook();

    QString fixtures = QStringLiteral(TOVRA_LOOK_FIXTURES);
    const QStringList args = QCoreApplication::arguments();
    const qsizetype at = args.indexOf(QStringLiteral("--fixtures"));
    if (at >= 0 && at + 1 < args.size())
        fixtures = QDir(args.at(at + 1)).absolutePath();

    LoopbackServer::trustCertificate();
    LoopbackServer own;
    LoopbackServer provider;
    if (!own.start() || !provider.start()) {
        std::fprintf(stderr, "look: cannot start the loopback services\n");
        return 1;
    }
    const FixtureService ownFiles(fixtures + QStringLiteral("/own"), fixtures + QStringLiteral("/own-member"));
    const FixtureService providerFiles(fixtures + QStringLiteral("/provider"), fixtures + QStringLiteral("/provider"));
    own.fallback([&ownFiles](const LoopbackServer::Request& request) { return ownFiles.answer(request); });
    provider.fallback([&providerFiles](const LoopbackServer::Request& request) { return providerFiles.answer(request); });

    ServiceConfig config = serviceConfig();
    config.tovraOrigin = own.origin(QStringLiteral("127.0.0.1"));
    config.providerOrigin = provider.origin(QStringLiteral("localhost"));
    // The issuer the fixtures' chat session names.
    config.identityIssuer = QStringLiteral("https://identity.look.test");
    overrideServiceConfig(config);
    std::fprintf(stderr, "look: own service %s, outside service %s, fixtures %s\n", qPrintable(config.tovraOrigin),
                 qPrintable(config.providerOrigin), qPrintable(fixtures));

    Window window(nullptr, nullptr);
    window.show();
    return app.exec();
}
