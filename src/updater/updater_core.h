#pragma once

#include <QByteArray>
#include <QJsonObject>
#include <QString>
#include <QUrl>

// The updater's pure core: the signed release manifest and the choice of a release for this
// installation. Every operation reports failure as a non-empty user-facing text (Simplified
// Chinese only) and success as an empty text.
namespace TovraUpdates {

// The chosen release and artifact, carried through download, hand-off and installation.
struct Release {
    QString version;
    QString notes;
    QString kind;
    QString sha256;
    QUrl url;
    qint64 size = 0;
    qint64 sequence = 0;
    QJsonObject manifest;  // the whole envelope as received, for a later fresh check
};

inline constexpr qint64 maxPayloadBytes = 1048576;
inline constexpr qint64 maxArtifactBytes = 2147483648LL;

// The platform identifiers of the manifest's artifacts.
inline const QString appImagePlatform = QStringLiteral("linux-appimage-x86_64");
inline const QString debPlatform = QStringLiteral("linux-deb-x86_64");
// Texts of the install steps shared by the program and its privileged helper.
inline const QString invalidTask = QStringLiteral("更新任务无效。");
inline const QString recordFailed = QStringLiteral("无法保存更新恢复记录，原版本未改变。");

// appImagePlatform when APPIMAGE is set (even empty), else debPlatform.
QString platform();
// The release publisher's 32-byte public key.
QByteArray trustedKey();
// The host that the manifest and every artifact come from.
QString releaseHost();

// Checks the envelope's signature under `key`; on success stores the signed payload object.
QString authenticate(const QJsonObject& envelope, const QByteArray& key, QJsonObject& payload);

// Authenticates and validates the manifest, then picks the newest release above `installed`
// (newer) or the release of exactly `installed` (not newer) with an artifact for `platform`.
// On success `release` carries the manifest's sequence and envelope even when its version is
// empty (nothing qualifies).
QString select(const QJsonObject& envelope, const QByteArray& key, const QString& platform,
               const QString& installed, qint64 storedSequence, Release& release, bool newer);

// The artifact kind a platform identifier requires.
QString requiredKind(const QString& platform);
// "deb", "appimage" or "bundle" for the running installation.
QString installationKind();
// The canonical path of the running AppImage, or the installed program of the package.
QString installedRoot();
// The program to start for an installation root (the root itself here).
QString executableIn(const QString& root);

// Numeric, segment by segment: negative, zero or positive like a comparison.
int compareVersions(const QString& a, const QString& b);

}  // namespace TovraUpdates
