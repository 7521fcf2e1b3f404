#pragma once

#include <QString>

// Reader of the update bundle format: the magic "TOVRAUP1", a big-endian 32-bit header length,
// a JSON header listing the entries, then one zlib-compressed data block per file entry.
namespace TovraUpdates {

inline constexpr qint64 maxBundleEntries = 20000;
inline constexpr qint64 maxBundleFileBytes = 268435456;
inline constexpr qint64 maxBundleTotalBytes = 4294967296LL;

// Unpacks a bundle into a staging directory that must not exist yet. Empty on success, else
// the reason; what was written before a failure stays for the caller to deal with.
QString extractBundle(const QString& bundle, const QString& staging);

// A relative path of non-empty segments, none "." or "..", without backslash, NUL or colon,
// of 1 to 999 characters.
bool cleanPath(const QString& path);

}  // namespace TovraUpdates
