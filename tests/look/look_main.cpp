// The real window against two loopback services that answer from fixture files: the own
// service at 127.0.0.1 and the outside quote service at localhost, as in the tests. For looking
// at pages with data on a machine without either service; never shipped.
#include "app/application_identity.h"
#include "app/window.h"
#include "support/fixture_personal.h"
#include "support/fixture_service.h"
#include "look/look_run_script.h"
#include "service/service_config.h"
#include "support/loopback_server.h"
#include "updater/release_kit.h"
#include "updater/updater_config.h"
#include "updater/updater_core.h"

#include <QApplication>
#include <QDir>
#include <QJsonDocument>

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
    // Each step of the scripted assistant run waits this long after the one before.
    int paceMs = 3000;
    const qsizetype paceAt = args.indexOf(QStringLiteral("--run-pace"));
    if (paceAt >= 0 && paceAt + 1 < args.size()) {
        bool ok = false;
        const int given = args.at(paceAt + 1).toInt(&ok);
        if (ok && given >= 0 && given <= 600000)
            paceMs = given;
    }
    // The member's personal document, kept as written for the session.
    FixturePersonal personal(ownFiles);
    LookRunScript runScript(ownFiles, personal, paceMs);
    // The release channel lists only the running version, signed by a key made for this run,
    // so a check for updates finds the latest version installed.
    const ReleaseKey releaseKey;
    UpdaterConfig updates = updaterConfig();
    updates.releaseKeyHex = QString::fromLatin1(releaseKey.publicKey.toHex());
    overrideUpdaterConfig(updates);
    own.fallback([&ownFiles, &releaseKey, &runScript, &personal](const LoopbackServer::Request& request) {
        if (std::optional<LoopbackServer::Reply> scripted = runScript.answer(request))
            return *scripted;
        if (std::optional<LoopbackServer::Reply> kept = personal.answer(request))
            return *kept;
        if (request.path != QLatin1String("/desktop/stable.json"))
            return ownFiles.answer(request);
        const QString version = QCoreApplication::applicationVersion();
        const QJsonObject payload = manifestPayload(
            {releaseEntry(version, {artifactEntry(TovraUpdates::platform(), version, QByteArrayLiteral("installed"))})});
        return LoopbackServer::Reply::json(200, QJsonDocument(releaseKey.envelope(payload)).toJson(QJsonDocument::Compact));
    });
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
