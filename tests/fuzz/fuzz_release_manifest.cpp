// Feeds arbitrary bytes to the manifest check: with a first byte of 0 the rest is the
// envelope as served; otherwise the rest is a payload, signed with a key of this program so
// that the payload rules and the release choice are reached.
#include "service/service_config.h"
#include "updater/updater_core.h"
#include "../updater/release_kit.h"

#include <QJsonDocument>
#include <QJsonObject>

#include <cstddef>
#include <cstdint>

namespace {

// A publisher of this program; the release host is set once for the address rules.
struct Publisher : ReleaseKey {
    Publisher()
    {
        ServiceConfig config = serviceConfig();
        config.tovraOrigin = QStringLiteral("https://127.0.0.1");
        overrideServiceConfig(config);
    }
};

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    static const Publisher publisher;
    if (size == 0)
        return 0;
    const QByteArray rest = QByteArray(reinterpret_cast<const char*>(data) + 1, qsizetype(size - 1));
    const QJsonObject envelope = data[0] == 0 ? QJsonDocument::fromJson(rest).object() : publisher.envelope(rest);
    for (const bool newer : {true, false}) {
        for (const char* platform : {"linux-appimage-x86_64", "linux-deb-x86_64"}) {
            TovraUpdates::Release release;
            const QString failure = TovraUpdates::select(envelope, publisher.publicKey, QLatin1String(platform),
                                                         QStringLiteral("0.3.5"), 0, release, newer);
            // A chosen artifact always keeps to the signed limits.
            if (failure.isEmpty() && !release.version.isEmpty()
                && (release.size < 1 || release.size > TovraUpdates::maxArtifactBytes || release.url.port() != -1
                    || release.notes.size() > 4000))
                __builtin_trap();
        }
    }
    return 0;
}
