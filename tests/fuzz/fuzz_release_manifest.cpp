// Feeds arbitrary bytes to the manifest check: with a first byte of 0 the rest is the
// envelope as served; otherwise the rest is a payload, signed with a key of this program so
// that the payload rules and the release choice are reached.
#include "service/service_config.h"
#include "updater/updater_core.h"

#include <QCryptographicHash>
#include <QJsonDocument>
#include <QJsonObject>

#include <sodium.h>

#include <cstddef>
#include <cstdint>

namespace {

struct Publisher {
    QByteArray publicKey = QByteArray(crypto_sign_PUBLICKEYBYTES, '\0');
    QByteArray secretKey = QByteArray(crypto_sign_SECRETKEYBYTES, '\0');
    QString keyId;

    Publisher()
    {
        if (sodium_init() < 0)
            __builtin_trap();
        const unsigned char seed[crypto_sign_SEEDBYTES] = {7};
        crypto_sign_seed_keypair(reinterpret_cast<unsigned char*>(publicKey.data()),
                                 reinterpret_cast<unsigned char*>(secretKey.data()), seed);
        keyId = QString::fromLatin1(QCryptographicHash::hash(publicKey, QCryptographicHash::Sha256).toHex().left(16));
        ServiceConfig config = serviceConfig();
        config.tovraOrigin = QStringLiteral("https://127.0.0.1");
        overrideServiceConfig(config);
    }

    QJsonObject envelope(const QByteArray& payload) const
    {
        QByteArray signature(crypto_sign_BYTES, '\0');
        crypto_sign_detached(reinterpret_cast<unsigned char*>(signature.data()), nullptr,
                             reinterpret_cast<const unsigned char*>(payload.constData()),
                             static_cast<unsigned long long>(payload.size()),
                             reinterpret_cast<const unsigned char*>(secretKey.constData()));
        return {{QStringLiteral("schema"), 1},
                {QStringLiteral("keyId"), keyId},
                {QStringLiteral("payload"), QString::fromLatin1(payload.toBase64())},
                {QStringLiteral("signature"), QString::fromLatin1(signature.toBase64())}};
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
