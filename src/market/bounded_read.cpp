#include "market/bounded_read.h"

#include <QIODevice>

std::optional<QByteArray> readAtMost(QIODevice& device, qint64 limit)
{
    // A pipe hands its bytes over in pieces: read until the end, or past the limit.
    QByteArray bytes;
    while (bytes.size() <= limit) {
        const QByteArray piece = device.read(limit + 1 - bytes.size());
        if (piece.isEmpty())
            break;
        bytes += piece;
    }
    if (bytes.size() > limit)
        return std::nullopt;
    return bytes;
}
