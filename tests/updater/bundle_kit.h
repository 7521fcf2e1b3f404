/*
 * Assembles an update bundle in memory: the mark TOVRAUP1, the header's length, a compact JSON
 * header, then the data blocks back to back. The adding methods return the kit so that calls
 * chain, and bytes() joins the parts. An entry records its block's length but no offset, so blocks
 * must stay in the order of their entries.
 */
#pragma once

#include <QByteArray>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QList>
#include <QString>
#include <QtEndian>

#include <zlib.h>

// Builds update bundles for tests: entries in order, file data compressed with zlib, and
// hooks to spoil a block or the header on purpose.
struct BundleKit {
    QJsonArray entries;
    QByteArray blocks;

    static QByteArray compressed(const QByteArray& data)
    {
        // compressBound gives the worst case; compress then writes the real length back, and the
        // resize below drops the unused zero bytes.
        uLongf length = compressBound(static_cast<uLong>(data.size()));
        QByteArray out(static_cast<qsizetype>(length), '\0');
        compress(reinterpret_cast<Bytef*>(out.data()), &length, reinterpret_cast<const Bytef*>(data.constData()),
                 static_cast<uLong>(data.size()));
        out.resize(static_cast<qsizetype>(length));
        return out;
    }

    // For example, 300 becomes the bytes 00 00 01 2c.
    static QByteArray bigEndian(quint32 value)
    {
        QByteArray out(4, '\0');
        qToBigEndian(value, out.data());
        return out;
    }

    // A file entry; `block` replaces the proper data block when given.
    BundleKit& file(const QString& path, const QByteArray& data, bool executable = false, QByteArray block = {})
    {
        // Only a null block asks for the proper one; an empty, non-null block is used as given.
        // The four size bytes count towards packedSize.
        if (block.isNull())
            block = bigEndian(static_cast<quint32>(data.size())) + compressed(data);
        QJsonObject entry{{"path", path}, {"type", "file"}, {"size", data.size()}, {"packedSize", block.size()}};
        if (executable)
            entry.insert("executable", true);
        entries.append(entry);
        blocks += block;
        return *this;
    }

    BundleKit& directory(const QString& path)
    {
        entries.append(QJsonObject{{"path", path}, {"type", "directory"}});
        return *this;
    }

    BundleKit& link(const QString& path, const QString& target)
    {
        entries.append(QJsonObject{{"path", path}, {"type", "symlink"}, {"target", target}});
        return *this;
    }

    // Adds a value of whatever JSON kind as it stands, without a block.
    BundleKit& entry(const QJsonValue& value)
    {
        entries.append(value);
        return *this;
    }

    static QByteArray framed(const QByteArray& header)
    {
        return QByteArrayLiteral("TOVRAUP1") + bigEndian(static_cast<quint32>(header.size())) + header;
    }

    QByteArray bytes() const
    {
        return framed(QJsonDocument(QJsonObject{{"schema", 1}, {"entries", entries}}).toJson(QJsonDocument::Compact)) + blocks;
    }
};
