#include "updater/update_files.h"

#include <QCryptographicHash>
#include <QDir>
#include <QDirIterator>
#include <QFile>
#include <QFileInfo>
#include <QJsonDocument>
#include <QSaveFile>

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

namespace TovraUpdates {

namespace {

// The raw target of a link, as stored; empty when it is not a link.
QString linkTarget(const QString& path)
{
    QByteArray buffer(4096, '\0');
    const ssize_t length = ::readlink(QFile::encodeName(path).constData(), buffer.data(), buffer.size());
    if (length <= 0 || length >= buffer.size())
        return {};
    return QFile::decodeName(buffer.left(length));
}

// Opens a regular file through openRegular; false when there is none.
bool openFile(QFile& file, const QString& path)
{
    const int descriptor = openRegular(path, true);
    if (descriptor < 0)
        return false;
    if (file.open(descriptor, QIODevice::ReadOnly, QFileDevice::AutoCloseHandle))
        return true;
    ::close(descriptor);
    return false;
}

}  // namespace

int openRegular(const QString& path, bool followLinks)
{
    // A path-only descriptor tells the file's type without opening the file itself.
    const int flags = O_PATH | O_CLOEXEC | (followLinks ? 0 : O_NOFOLLOW);
    const int located = ::open(QFile::encodeName(path).constData(), flags);
    if (located < 0)
        return -1;
    struct stat found{};
    if (::fstat(located, &found) != 0 || !S_ISREG(found.st_mode)) {
        ::close(located);
        return -1;
    }
    const QByteArray handle = "/proc/self/fd/" + QByteArray::number(located);
    const int descriptor = ::open(handle.constData(), O_RDONLY | O_CLOEXEC | O_NONBLOCK | O_NOCTTY);
    ::close(located);
    struct stat opened{};
    if (descriptor >= 0 && ::fstat(descriptor, &opened) == 0 && S_ISREG(opened.st_mode) && opened.st_dev == found.st_dev
        && opened.st_ino == found.st_ino)
        return descriptor;
    if (descriptor >= 0)
        ::close(descriptor);
    return -1;
}

QString verifyFile(const QString& path, const Release& release)
{
    QFile file;
    if (!openFile(file, path) || file.size() != release.size)
        return QStringLiteral("更新文件大小不匹配。");
    QCryptographicHash hash(QCryptographicHash::Sha256);
    if (!hash.addData(&file) || QString::fromLatin1(hash.result().toHex()) != release.sha256)
        return QStringLiteral("更新文件校验失败，请重新下载。");
    return {};
}

QString fileDigest(const QString& path)
{
    QFile file;
    QCryptographicHash hash(QCryptographicHash::Sha256);
    if (!openFile(file, path) || !hash.addData(&file))
        return {};
    return QString::fromLatin1(hash.result().toHex());
}

QJsonObject readJson(const QString& path)
{
    QFile file;
    if (!openFile(file, path) || file.size() >= maxJsonFileBytes)
        return {};
    // Read no more than the limit even when the file grows meanwhile.
    const QByteArray bytes = file.read(maxJsonFileBytes);
    if (bytes.size() >= maxJsonFileBytes)
        return {};
    return QJsonDocument::fromJson(bytes).object();
}

QString writeJson(const QString& path, const QJsonObject& object)
{
    QSaveFile file(path);
    if (!file.open(QIODevice::WriteOnly))
        return file.errorString();
    // Owner only before any byte is written: tokens and paths are nobody else's business.
    ::fchmod(file.handle(), S_IRUSR | S_IWUSR);
    const QByteArray text = QJsonDocument(object).toJson(QJsonDocument::Compact);
    if (file.write(text) != text.size() || !file.commit())
        return file.errorString();
    return {};
}

QString copyTree(const QString& source, const QString& target)
{
    if (QFileInfo::exists(target) || QFileInfo(target).isSymLink() || !QDir().mkpath(target))
        return QStringLiteral("无法建立更新助手。");
    const QDir sourceDir(source);
    QDirIterator walk(source, QDir::AllEntries | QDir::Hidden | QDir::System | QDir::NoDotAndDotDot,
                      QDirIterator::Subdirectories);
    while (walk.hasNext()) {
        const QString path = walk.next();
        const QFileInfo entry = walk.fileInfo();
        const QString destination = target + u'/' + sourceDir.relativeFilePath(path);
        if (entry.isSymLink()) {
            QString linked = linkTarget(path);
            if (QDir::isAbsolutePath(linked))
                linked = entry.absoluteDir().relativeFilePath(linked);
            if (linked.isEmpty() || ::symlink(QFile::encodeName(linked).constData(), QFile::encodeName(destination).constData()) != 0)
                return QStringLiteral("无法复制更新助手链接。");
        } else if (entry.isDir()) {
            if (!QDir().mkpath(destination))
                return QStringLiteral("无法复制更新助手目录。");
        } else if (!QFile::copy(path, destination)) {
            return QStringLiteral("无法复制更新助手文件。");
        }
    }
    return {};
}

QString stagedPath(const QString& root, const QString& token)
{
    return root + QStringLiteral(".tovra-new-") + token;
}

QString backupPath(const QString& root, const QString& token)
{
    return root + QStringLiteral(".tovra-previous-") + token;
}

QString rejectedPath(const QString& root, const QString& token)
{
    return root + QStringLiteral(".tovra-rejected-") + token;
}

QString installLockPath(const QString& cacheDirectory, const QString& root)
{
    const QByteArray digest = QCryptographicHash::hash(QDir::cleanPath(root).toUtf8(), QCryptographicHash::Sha256).toHex();
    return cacheDirectory + QStringLiteral("/install-") + QString::fromLatin1(digest) + QStringLiteral(".lock");
}

}  // namespace TovraUpdates
