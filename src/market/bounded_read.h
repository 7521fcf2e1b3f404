#pragma once

#include <QByteArray>
#include <QtGlobal>

#include <optional>

class QIODevice;

// Reads an open device to its end, but never more than `limit` bytes: nothing when it holds
// more. A size checked beforehand is no bound (a FIFO or a device file reports 0 and never
// ends), so at most limit + 1 bytes are read.
std::optional<QByteArray> readAtMost(QIODevice& device, qint64 limit);
