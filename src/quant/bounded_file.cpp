#include "quant/bounded_file.h"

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
    // The extra byte tells a file that grew past the limit since it was looked at.
    QByteArray read = file.read(limit + 1);
    if (read.size() > limit || file.error() != QFileDevice::NoError)
        return false;
    bytes = std::move(read);
    return true;
}
