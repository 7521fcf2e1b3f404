/*
 * Builds signed release manifests for the tests from the inside out: artifactEntry describes one
 * file, releaseEntry puts files under a version, manifestPayload adds the sequence and validity
 * times, and ReleaseKey::envelope serialises and signs the whole. Each stage returns a plain JSON
 * object, so a test can change a member before signing for an authentic but wrong manifest, or
 * after signing for a broken envelope.
 */
#pragma once

#include "service/service_config.h"

#include <QByteArray>
#include <QCryptographicHash>
#include <QDateTime>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QString>

#include <sodium.h>

// A release publisher of the tests' own: a fresh Ed25519 key pair per run (no private key is
// kept anywhere) and builders of signed manifests.
struct ReleaseKey {
    // crypto_sign_keypair writes into these buffers in place, so they need their full length
    // beforehand.
    QByteArray publicKey = QByteArray(crypto_sign_PUBLICKEYBYTES, '\0');
    QByteArray secretKey = QByteArray(crypto_sign_SECRETKEYBYTES, '\0');

    ReleaseKey()
    {
        // sodium_init returns 1 when the library is already running, so further keys in the same
        // process pass; only a negative result is a failure.
        if (sodium_init() < 0)
            qFatal("libsodium cannot start");
        crypto_sign_keypair(reinterpret_cast<unsigned char*>(publicKey.data()),
                            reinterpret_cast<unsigned char*>(secretKey.data()));
    }

    QString keyId() const
    {
        // Sixteen lower-case hex digits, the first eight bytes of the key's digest.
        return QString::fromLatin1(QCryptographicHash::hash(publicKey, QCryptographicHash::Sha256).toHex().left(16));
    }

    QByteArray sign(const QByteArray& message) const
    {
        QByteArray signature(crypto_sign_BYTES, '\0');
        crypto_sign_detached(reinterpret_cast<unsigned char*>(signature.data()), nullptr,
                             reinterpret_cast<const unsigned char*>(message.constData()),
                             static_cast<unsigned long long>(message.size()),
                             reinterpret_cast<const unsigned char*>(secretKey.constData()));
        return signature;
    }

    QJsonObject envelope(const QByteArray& payload) const
    {
        // The signature covers the raw payload bytes; Base64 only carries them, and keyId and
        // schema lie outside it.
        return {{QStringLiteral("schema"), 1},
                {QStringLiteral("keyId"), keyId()},
                {QStringLiteral("payload"), QString::fromLatin1(payload.toBase64())},
                {QStringLiteral("signature"), QString::fromLatin1(sign(payload).toBase64())}};
    }

    QJsonObject envelope(const QJsonObject& payload) const
    {
        return envelope(QJsonDocument(payload).toJson(QJsonDocument::Compact));
    }
};

// A time `seconds` from now by the clock the manifest checks read.
inline QString momentIn(qint64 seconds)
{
    return QDateTime::fromMSecsSinceEpoch(serviceNowMs(), Qt::UTC).addSecs(seconds).toString(Qt::ISODateWithMs);
}

inline QString sha256Hex(const QByteArray& bytes)
{
    return QString::fromLatin1(QCryptographicHash::hash(bytes, QCryptographicHash::Sha256).toHex());
}

// A valid payload around the given releases.
inline QJsonObject manifestPayload(const QJsonArray& releases, qint64 sequence = 7)
{
    // Issued a minute ago and valid for another hour, so a test that doesn't care about time
    // needn't set any.
    return {{QStringLiteral("schema"), 1},
            {QStringLiteral("channel"), QStringLiteral("stable")},
            {QStringLiteral("sequence"), sequence},
            {QStringLiteral("issuedAt"), momentIn(-60)},
            {QStringLiteral("expiresAt"), momentIn(3600)},
            {QStringLiteral("releases"), releases}};
}

inline QJsonObject artifactEntry(const QString& platform, const QString& version, const QByteArray& content,
                                 const QString& host = QStringLiteral("127.0.0.1"))
{
    // The kind also ends the file name: linux-deb-x86_64 with version 0.3.5 gives kind deb and the
    // path /desktop/releases/0.3.5/tovra-0.3.5.deb. A platform with neither prefix becomes a
    // bundle.
    const QString kind = platform.startsWith(QLatin1String("linux-appimage")) ? QStringLiteral("appimage")
        : platform.startsWith(QLatin1String("linux-deb"))                    ? QStringLiteral("deb")
                                                                              : QStringLiteral("bundle");
    return {{QStringLiteral("platform"), platform},
            {QStringLiteral("kind"), kind},
            {QStringLiteral("url"), QStringLiteral("https://%1/desktop/releases/%2/tovra-%2.%3").arg(host, version, kind)},
            {QStringLiteral("size"), content.size()},
            {QStringLiteral("sha256"), sha256Hex(content)}};
}

inline QJsonObject releaseEntry(const QString& version, const QJsonArray& artifacts, const QString& notes = QString())
{
    return {{QStringLiteral("version"), version}, {QStringLiteral("notes"), notes}, {QStringLiteral("artifacts"), artifacts}};
}
