#pragma once

#include <QByteArray>

// True when `signature` (64 bytes) is a valid Ed25519 signature (RFC 8032) of `message` under
// `publicKey` (32 bytes). Any other length is simply not valid.
bool ed25519Verify(const QByteArray& signature, const QByteArray& publicKey, const QByteArray& message);
