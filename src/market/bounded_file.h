#pragma once

#include <QByteArray>
#include <QString>

// Reads at most `limit` bytes of a regular file into `bytes`; a file that is larger, not
// regular (a FIFO, a device, a folder) or unreadable leaves `bytes` empty and gives false.
// The type is checked before the file is opened, and again on the file opened without
// waiting, so a FIFO without a writer or a terminal never holds up the caller.
bool readBounded(const QString& path, qint64 limit, QByteArray& bytes);
