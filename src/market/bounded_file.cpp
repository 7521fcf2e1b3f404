#include "market/bounded_file.h"

#include "market/bounded_read.h"

#include <QFile>
#include <QFileInfo>

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <utility>

bool readBounded(const QString& path, qint64 limit, QByteArray& bytes)
{
    bytes.clear();
    // The name is looked at first, so a device is never opened at all.
    const QFileInfo info(path);
    if (limit < 0 || !info.isFile() || info.size() > limit)
        return false;
    // Opened without waiting and checked again on the open file: a FIFO or a terminal put in
    // the file's place after the look cannot hold up the caller.
    const QByteArray name = QFile::encodeName(path);
    const int descriptor = ::open(name.constData(), O_RDONLY | O_NONBLOCK | O_NOCTTY | O_CLOEXEC);
    if (descriptor < 0)
        return false;
    struct stat status {};
    if (::fstat(descriptor, &status) != 0 || !S_ISREG(status.st_mode) || status.st_size > limit) {
        ::close(descriptor);
        return false;
    }
    QFile file;
    if (!file.open(descriptor, QIODevice::ReadOnly, QFileDevice::AutoCloseHandle)) {
        ::close(descriptor);
        return false;
    }
    // Bounded again while reading: the file may have grown since it was looked at.
    std::optional<QByteArray> read = readAtMost(file, limit);
    if (!read || file.error() != QFileDevice::NoError)
        return false;
    bytes = std::move(*read);
    return true;
}
