#include "updater/update_bundle.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QSaveFile>
#include <QSet>
#include <QtEndian>

#include <unistd.h>
#include <zlib.h>

namespace TovraUpdates {

namespace {

constexpr qint64 minHeaderBytes = 10;
constexpr qint64 maxHeaderBytes = 1048576;
constexpr qint64 minPackedBytes = 4;
// Deflate never expands data by more than this factor: a larger declared size cannot be met.
constexpr qint64 maxInflateRatio = 1032;

qint64 bundleInteger(const QJsonValue& value)
{
    return value.isDouble() ? value.toInteger(-1) : -1;
}

struct Entry {
    QString path;
    QString type;
    QString target;
    qint64 size = -1;
    qint64 packedSize = -1;
    bool executable = false;
};

// Inflates one block of exactly `size` bytes; the spare output byte exposes a longer stream.
QString inflateBlock(QByteArrayView packed, qint64 size, QByteArray& out)
{
    if (size > packed.size() * maxInflateRatio)
        return QStringLiteral("更新压缩数据不完整或超出声明容量。");
    out = QByteArray(size + 1, Qt::Uninitialized);
    z_stream stream{};
    if (inflateInit(&stream) != Z_OK)
        return QStringLiteral("无法初始化更新解压器。");
    stream.next_in = reinterpret_cast<Bytef*>(const_cast<char*>(packed.data()));
    stream.avail_in = static_cast<uInt>(packed.size());
    stream.next_out = reinterpret_cast<Bytef*>(out.data());
    stream.avail_out = static_cast<uInt>(out.size());
    const int result = inflate(&stream, Z_FINISH);
    const qint64 produced = static_cast<qint64>(stream.total_out);
    const bool consumed = stream.avail_in == 0;
    inflateEnd(&stream);
    if (result != Z_STREAM_END || produced != size || !consumed)
        return QStringLiteral("更新压缩数据不完整或超出声明容量。");
    out.truncate(size);
    return {};
}

QString writeEntryFile(const QString& destination, const QByteArray& bytes, bool executable)
{
    QSaveFile file(destination);
    if (!file.open(QIODevice::WriteOnly) || file.write(bytes) != bytes.size() || !file.commit())
        return QStringLiteral("无法写入更新文件。");
    const QFileDevice::Permissions readable = QFileDevice::ReadOwner | QFileDevice::WriteOwner | QFileDevice::ReadGroup
        | QFileDevice::ReadOther;
    const QFileDevice::Permissions runnable = QFileDevice::ExeOwner | QFileDevice::ExeGroup | QFileDevice::ExeOther;
    QFile::setPermissions(destination, executable ? readable | runnable : readable);
    return {};
}

}  // namespace

bool cleanPath(const QString& path)
{
    if (path.isEmpty() || path.size() > 999 || path.startsWith(u'/'))
        return false;
    if (path.contains(u'\\') || path.contains(QChar(u'\0')) || path.contains(u':'))
        return false;
    for (const QStringView segment : QStringView(path).split(u'/')) {
        if (segment.isEmpty() || segment == u"." || segment == u"..")
            return false;
    }
    return true;
}

QString extractBundle(const QString& bundle, const QString& staging)
{
    QFile file(bundle);
    if (!file.open(QIODevice::ReadOnly) || file.read(8) != QByteArrayLiteral("TOVRAUP1"))
        return QStringLiteral("更新包格式无效。");
    const QByteArray lengthBytes = file.read(4);
    if (lengthBytes.size() != 4)
        return QStringLiteral("更新包头已损坏。");
    const qint64 headerLength = qFromBigEndian<quint32>(lengthBytes.constData());
    if (headerLength < minHeaderBytes || headerLength > maxHeaderBytes)
        return QStringLiteral("更新包头超出范围。");
    const QJsonObject header = QJsonDocument::fromJson(file.read(headerLength)).object();
    const QJsonValue entriesValue = header.value(QLatin1String("entries"));
    const QJsonArray list = entriesValue.toArray();
    if (header.value(QLatin1String("schema")).toDouble(0) != 1.0 || !entriesValue.isArray() || list.isEmpty()
        || list.size() > maxBundleEntries)
        return QStringLiteral("更新包目录无效。");

    // Validation pass: nothing touches the disk until every entry is known to be sound.
    QList<Entry> entries;
    entries.reserve(list.size());
    QSet<QString> seen;
    QSet<QString> links;
    qint64 total = 0;
    for (const QJsonValue& value : list) {
        const QJsonObject object = value.toObject();
        Entry entry;
        entry.path = object.value(QLatin1String("path")).toString();
        entry.type = object.value(QLatin1String("type")).toString();
        const QString folded = entry.path.toCaseFolded();
        if (!cleanPath(entry.path) || seen.contains(folded))
            return QStringLiteral("更新包路径无效。");
        if (entry.type != QLatin1String("file") && entry.type != QLatin1String("directory")
            && entry.type != QLatin1String("symlink"))
            return QStringLiteral("更新包路径无效。");
        seen.insert(folded);
        if (entry.type == QLatin1String("symlink")) {
            entry.target = object.value(QLatin1String("target")).toString();
            const QString joined = QDir::cleanPath(QFileInfo(entry.path).path() + u'/' + entry.target);
            if (entry.target.startsWith(u'/') || entry.target.contains(u'\\') || entry.target.contains(u':')
                || !cleanPath(joined))
                return QStringLiteral("更新包链接无效。");
            links.insert(folded);
        } else if (entry.type == QLatin1String("file")) {
            entry.size = bundleInteger(object.value(QLatin1String("size")));
            entry.packedSize = bundleInteger(object.value(QLatin1String("packedSize")));
            entry.executable = object.value(QLatin1String("executable")) == QJsonValue(true);
            if (entry.packedSize < minPackedBytes || entry.packedSize > maxBundleFileBytes || entry.size < 0
                || entry.size > maxBundleFileBytes)
                return QStringLiteral("更新包文件超出范围。");
            total += entry.size;
            if (total > maxBundleTotalBytes)
                return QStringLiteral("更新包容量超出范围。");
        }
        entries.append(entry);
    }

    // Nothing is ever written through a link: no entry may lie below one.
    for (const Entry& entry : std::as_const(entries)) {
        const QString folded = entry.path.toCaseFolded();
        for (qsizetype slash = folded.indexOf(u'/'); slash > 0; slash = folded.indexOf(u'/', slash + 1)) {
            if (links.contains(folded.left(slash)))
                return QStringLiteral("更新包不能写入链接目录。");
        }
    }

    if (QFileInfo::exists(staging) || QFileInfo(staging).isSymLink() || !QDir().mkpath(staging))
        return QStringLiteral("无法创建更新暂存目录。");

    for (const Entry& entry : std::as_const(entries)) {
        const QString destination = staging + u'/' + entry.path;
        if (!QDir().mkpath(QFileInfo(destination).path()))
            return QStringLiteral("无法创建更新目录。");
        if (entry.type == QLatin1String("directory")) {
            if (!QDir().mkpath(destination))
                return QStringLiteral("无法创建更新目录。");
        } else if (entry.type == QLatin1String("file")) {
            // A block that cannot be there is refused before its bytes are allocated.
            if (file.size() - file.pos() < entry.packedSize)
                return QStringLiteral("更新文件被截断。");
            const QByteArray block = file.read(entry.packedSize);
            if (block.size() != entry.packedSize || qFromBigEndian<quint32>(block.constData()) != entry.size)
                return QStringLiteral("更新文件被截断。");
            QByteArray content;
            if (QString failure = inflateBlock(QByteArrayView(block).sliced(4), entry.size, content); !failure.isEmpty())
                return failure;
            if (QString failure = writeEntryFile(destination, content, entry.executable); !failure.isEmpty())
                return failure;
        }
    }
    if (!file.read(1).isEmpty())
        return QStringLiteral("更新包含多余数据。");

    for (const Entry& entry : std::as_const(entries)) {
        if (entry.type != QLatin1String("symlink"))
            continue;
        const QString destination = staging + u'/' + entry.path;
        if (::symlink(QFile::encodeName(entry.target).constData(), QFile::encodeName(destination).constData()) != 0)
            return QStringLiteral("无法创建更新链接。");
    }
    return {};
}

}  // namespace TovraUpdates
