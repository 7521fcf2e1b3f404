/*
 * Turns a signed release envelope into the one artifact this installation may use. select first
 * has authenticate check the signature over the raw payload bytes, then checks the manifest's
 * dates and sequence, and finally walks the releases, testing each matching artifact before it is
 * taken. Failures come back as texts, so a caller must look at the text before it uses the
 * release. The remaining functions describe the running installation and order versions.
 */
#include "updater/updater_core.h"

#include "service/json_text.h"
#include "service/service_config.h"
#include "updater/ed25519.h"
#include "updater/updater_config.h"

#include <QCryptographicHash>
#include <QFileInfo>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonValue>
#include <QRegularExpression>

namespace TovraUpdates {

namespace {

const QString incomplete = QStringLiteral("更新发布信息不完整。");
const QString badSignature = QStringLiteral("无法验证 Tovra 发布签名。");
const QString malformed = QStringLiteral("发布信息格式无效。");
const QString expired = QStringLiteral("发布信息已过期或版本顺序无效。请重新检查更新。");
const QString badVersion = QStringLiteral("发布版本格式无效。");
const QString badArtifact = QStringLiteral("更新文件的身份或下载地址无效。");

// 24 hours: how far the publisher's clock may run ahead of the service time before a manifest is
// refused.
constexpr qint64 maxIssueAheadMs = 86400000;
constexpr int maxNotes = 4000;

// \z rather than $: a trailing line end must not slip through.
const QRegularExpression& versionPattern()
{
    static const QRegularExpression pattern(QStringLiteral("\\A[0-9]+\\.[0-9]+\\.[0-9]+\\z"));
    return pattern;
}

const QRegularExpression& digestPattern()
{
    static const QRegularExpression pattern(QStringLiteral("\\A[0-9a-f]{64}\\z"));
    return pattern;
}

// Strict decoding: a stray character gives an empty array, which authenticate refuses, instead of
// being skipped.
QByteArray base64Member(const QJsonObject& object, const char* key)
{
    const auto decoded = QByteArray::fromBase64Encoding(object.value(QLatin1String(key)).toString().toLatin1(),
                                                         QByteArray::AbortOnBase64DecodingErrors);
    return decoded ? *decoded : QByteArray();
}

bool isNumberOne(const QJsonValue& value)
{
    return value.isDouble() && value.toDouble() == 1.0;
}

// A whole number that fits 64 bits, else `fallback`.
qint64 integral(const QJsonValue& value, qint64 fallback)
{
    // A fraction such as 1.5 gives the fallback too. Callers pass -1, which their range checks
    // refuse.
    return value.isDouble() ? value.toInteger(fallback) : fallback;
}

// Digits without leading zeros compare by length, then by text: no overflow on long segments.
int compareSegments(QStringView a, QStringView b)
{
    // The last digit stays, so "000" becomes "0". "007" against "10" is then one digit against
    // two, hence smaller.
    while (a.size() > 1 && a.front() == u'0')
        a = a.mid(1);
    while (b.size() > 1 && b.front() == u'0')
        b = b.mid(1);
    if (a.size() != b.size())
        return a.size() < b.size() ? -1 : 1;
    return a.compare(b);
}

bool artifactValid(const QUrl& url, const QString& version, const QString& kind, const QString& sha256,
                   qint64 size, const QString& platform)
{
    if (!url.isValid() || url.scheme() != QLatin1String("https"))
        return false;
    // An unset origin has an empty host; the second test keeps that from matching an address
    // without one.
    if (url.host(QUrl::FullyDecoded) != releaseHost() || releaseHost().isEmpty())
        return false;
    // An explicit port is refused even when it is 443, so the signed address has a single accepted
    // form.
    if (url.authority(QUrl::FullyEncoded).contains(u'@') || url.hasQuery() || url.hasFragment() || url.port() != -1)
        return false;
    // Decoded before the tests, so that "%2e%2e" is seen as "..". Version 1.4.0 must lie under
    // "/desktop/releases/1.4.0/", which ties the file to the release that names it.
    const QString path = QUrl::fromPercentEncoding(url.path(QUrl::FullyEncoded).toLatin1());
    if (!path.startsWith(QStringLiteral("/desktop/releases/") + version + u'/') || path.contains(QLatin1String("..")))
        return false;
    if (!digestPattern().match(sha256).hasMatch())
        return false;
    if (size < 1 || size > maxArtifactBytes)
        return false;
    return kind == requiredKind(platform);
}

}  // namespace

QString platform()
{
    return qEnvironmentVariableIsSet("APPIMAGE") ? appImagePlatform : debPlatform;
}

QByteArray trustedKey()
{
    // Any length other than 32 bytes makes authenticate refuse each envelope.
    return QByteArray::fromHex(updaterConfig().releaseKeyHex.toLatin1());
}

QString releaseHost()
{
    return QUrl(serviceConfig().tovraOrigin).host(QUrl::FullyDecoded);
}

// The order matters: sizes and key id first, then the signature, and JSON parsing only for bytes
// that the key has signed. `payload` is left untouched on failure.
QString authenticate(const QJsonObject& envelope, const QByteArray& key, QJsonObject& payload)
{
    const QByteArray bytes = base64Member(envelope, "payload");
    const QByteArray signature = base64Member(envelope, "signature");
    // The key id is the first 16 hexadecimal digits, 8 bytes, of the key's SHA-256.
    const QString keyId = QString::fromLatin1(QCryptographicHash::hash(key, QCryptographicHash::Sha256).toHex().left(16));
    const QJsonValue envelopeKeyId = envelope.value(QLatin1String("keyId"));
    if (key.size() != 32 || signature.size() != 64 || bytes.isEmpty() || bytes.size() > maxPayloadBytes
        || !isNumberOne(envelope.value(QLatin1String("schema"))) || !envelopeKeyId.isString()
        || envelopeKeyId.toString() != keyId)
        return incomplete;
    if (!ed25519Verify(signature, key, bytes))
        return badSignature;
    QJsonParseError error;
    const QJsonDocument document = QJsonDocument::fromJson(bytes, &error);
    if (error.error != QJsonParseError::NoError || !document.isObject())
        return malformed;
    payload = document.object();
    return {};
}

QString select(const QJsonObject& envelope, const QByteArray& key, const QString& platform,
               const QString& installed, qint64 storedSequence, Release& release, bool newer)
{
    QJsonObject payload;
    if (QString failure = authenticate(envelope, key, payload); !failure.isEmpty())
        return failure;

    // The publisher's times are UTC, as the service's are, and read against the same clock:
    // one without an offset is not this machine's local time.
    const qint64 now = serviceNowMs();
    const std::optional<qint64> expiresAt = utcInstant(payload.value(QLatin1String("expiresAt")).toString());
    const std::optional<qint64> issuedAt = utcInstant(payload.value(QLatin1String("issuedAt")).toString());
    const qint64 sequence = integral(payload.value(QLatin1String("sequence")), -1);
    const QJsonValue releases = payload.value(QLatin1String("releases"));
    // With a stored sequence of 12, 12 and 13 pass and 11 is refused, so an older manifest cannot
    // be replayed. A missing sequence reads as -1 and fails. The expiry instant itself already
    // counts as expired.
    if (!isNumberOne(payload.value(QLatin1String("schema"))) || payload.value(QLatin1String("channel")) != QJsonValue(QStringLiteral("stable"))
        || !releases.isArray() || sequence < storedSequence || sequence <= 0 || !expiresAt || !issuedAt
        || *issuedAt > now + maxIssueAheadMs || now >= *expiresAt || *issuedAt >= *expiresAt)
        return expired;

    // Clears what an earlier call left. `envelope` must not be the manifest inside this same
    // `release`, since it would be emptied before the copy below.
    release = Release{};
    release.sequence = sequence;
    release.manifest = envelope;

    QString best;
    for (const QJsonValue& entry : releases.toArray()) {
        const QJsonObject candidate = entry.toObject();
        const QString version = candidate.value(QLatin1String("version")).toString();
        // One malformed version rejects the whole manifest, even if that entry would not have been
        // chosen.
        if (!versionPattern().match(version).hasMatch())
            return badVersion;
        // The exact choice compares text, so "1.02.0" is not "1.2.0" here although compareVersions
        // calls them equal.
        if (newer ? compareVersions(version, installed) <= 0 : version != installed)
            continue;
        // Of two entries with equal versions, the first one with a usable artifact stays.
        if (!best.isEmpty() && compareVersions(version, best) <= 0)
            continue;
        for (const QJsonValue& item : candidate.value(QLatin1String("artifacts")).toArray()) {
            const QJsonObject artifact = item.toObject();
            const QJsonValue artifactPlatform = artifact.value(QLatin1String("platform"));
            if (!artifactPlatform.isString() || artifactPlatform.toString() != platform)
                continue;
            const QUrl url(artifact.value(QLatin1String("url")).toString(), QUrl::TolerantMode);
            const QString kind = artifact.value(QLatin1String("kind")).toString();
            const QString sha256 = artifact.value(QLatin1String("sha256")).toString();
            const qint64 size = integral(artifact.value(QLatin1String("size")), -1);
            // An invalid artifact for this platform ends the search with an error rather than
            // falling back to another release.
            if (!artifactValid(url, version, kind, sha256, size, platform))
                return badArtifact;
            release.version = version;
            release.notes = candidate.value(QLatin1String("notes")).toString().left(maxNotes);
            release.kind = kind;
            release.sha256 = sha256;
            release.url = url;
            release.size = size;
            // Moves only once an artifact was accepted. With 1.2.0 installed, a 1.4.0 that lacks
            // this platform does not hide a 1.3.0 that has it.
            best = version;
        }
    }
    return {};
}

QString requiredKind(const QString& platform)
{
    if (platform.startsWith(QLatin1String("linux-appimage")))
        return QStringLiteral("appimage");
    if (platform.startsWith(QLatin1String("linux-deb")))
        return QStringLiteral("deb");
    return QStringLiteral("bundle");
}

QString installationKind()
{
    return requiredKind(platform());
}

QString installedRoot()
{
    // Resolves links, so the swap acts on the real file; the result is empty when that file no
    // longer exists.
    if (qEnvironmentVariableIsSet("APPIMAGE"))
        return QFileInfo(qEnvironmentVariable("APPIMAGE")).canonicalFilePath();
    return updaterConfig().tools.debRoot;
}

QString executableIn(const QString& root)
{
    return root;
}

int compareVersions(const QString& a, const QString& b)
{
    const QList<QStringView> left = QStringView(a).split(u'.');
    const QList<QStringView> right = QStringView(b).split(u'.');
    // Missing segments count as 0, so "1.2" equals "1.2.0".
    for (qsizetype i = 0; i < std::max(left.size(), right.size()); ++i) {
        const QStringView x = i < left.size() ? left[i] : QStringView(u"0");
        const QStringView y = i < right.size() ? right[i] : QStringView(u"0");
        if (const int order = compareSegments(x, y); order != 0)
            return order;
    }
    return 0;
}

}  // namespace TovraUpdates
