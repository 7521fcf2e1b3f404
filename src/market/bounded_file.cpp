#include "market/bounded_file.h"

#include "market/bounded_read.h"

#include <QFile>
#include <QFileInfo>

#include <utility>

bool readBounded(const QString& path, qint64 limit, QByteArray& bytes)
{
    bytes.clear();
    const QFileInfo info(path);
    if (limit < 0 || !info.isFile() || info.size() > limit)
        return false;
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly))
        return false;
    // Bounded again while reading: the file may have grown since it was looked at.
    std::optional<QByteArray> read = readAtMost(file, limit);
    if (!read || file.error() != QFileDevice::NoError)
        return false;
    bytes = std::move(*read);
    return true;
}
