#pragma once

#include "updater/updater_core.h"

#include <QJsonObject>
#include <QString>

// File tools of the updater and the layout of the files that one update leaves on disk. Every
// JSON update file is one compact object, mode 0600, replaced atomically, and never read when
// it has 1 MiB or more.
namespace TovraUpdates {

inline constexpr qint64 maxJsonFileBytes = 1048576;

// A read-only descriptor of the regular file at `path` (its links followed or, without
// `followLinks`, refused), or -1. A FIFO, device or socket is never opened, so nothing
// waits on it and no driver sees an open. The caller closes the descriptor.
int openRegular(const QString& path, bool followLinks);
// Empty when the file has the release's size and SHA-256 digest, else the reason.
QString verifyFile(const QString& path, const Release& release);
// Lower-case hexadecimal SHA-256 of a file read in chunks; empty when it cannot be read.
QString fileDigest(const QString& path);
// The file's object, or an empty object when it is missing, too large or not an object.
QJsonObject readJson(const QString& path);
// Empty on success, else the file device's own error description.
QString writeJson(const QString& path, const QJsonObject& object);
// Copies a program tree (links as links, files with their permissions) into a new directory.
QString copyTree(const QString& source, const QString& target);

// Paths beside an installation root that an AppImage transaction uses.
QString stagedPath(const QString& root, const QString& token);
QString backupPath(const QString& root, const QString& token);
QString rejectedPath(const QString& root, const QString& token);
// The install lock of a root, in the cache directory that holds the task directories.
QString installLockPath(const QString& cacheDirectory, const QString& root);

}  // namespace TovraUpdates
