#include "support/test_registry.h"

#include "assistant/chat_data/attachment_files.h"

#include <QDir>
#include <QFile>
#include <QImage>
#include <QImageReader>
#include <QTemporaryDir>
#include <QTest>
#include <QtEndian>

#include <zlib.h>

namespace {

const QString tooLarge = QStringLiteral("这张图片过大或无法读取。");

QString writeFile(const QTemporaryDir& dir, const QString& name, const QByteArray& bytes)
{
    const QString path = dir.filePath(name);
    QFile file(path);
    if (!file.open(QIODevice::WriteOnly) || file.write(bytes) != bytes.size())
        return {};
    return path;
}

QByteArray pngChunk(const QByteArray& type, const QByteArray& data)
{
    char number[4];
    qToBigEndian(quint32(data.size()), number);
    QByteArray chunk(number, 4);
    const QByteArray body = type + data;
    chunk.append(body);
    qToBigEndian(quint32(crc32(0, reinterpret_cast<const Bytef*>(body.constData()), uInt(body.size()))), number);
    chunk.append(number, 4);
    return chunk;
}

// A well-formed PNG that claims the given size but holds only a few bytes of pixel data.
QByteArray pngHeader(quint32 width, quint32 height)
{
    char number[4];
    QByteArray header;
    qToBigEndian(width, number);
    header.append(number, 4);
    qToBigEndian(height, number);
    header.append(number, 4);
    header.append("\x08\x02\x00\x00\x00", 5);
    return QByteArray("\x89PNG\r\n\x1a\n", 8) + pngChunk("IHDR", header)
        + pngChunk("IDAT", QByteArray("\x78\x9c\x63\x00\x00", 5)) + pngChunk("IEND", {});
}

QImage decoded(const QJsonObject& image)
{
    const QString prefix = QStringLiteral("data:image/jpeg;base64,");
    const QString url = image.value("dataUrl").toString();
    if (!url.startsWith(prefix))
        return {};
    return QImage::fromData(QByteArray::fromBase64(url.mid(prefix.size()).toLatin1()), "JPEG");
}

}  // namespace

class AttachmentFilesTest : public QObject {
    Q_OBJECT

    QTemporaryDir dir;

private slots:
    void textFile_data()
    {
        QTest::addColumn<QString>("draft");
        QTest::addColumn<QByteArray>("bytes");
        QTest::addColumn<QString>("result");
        QTest::addColumn<QString>("refusal");
        const QString tooBig = QStringLiteral("文本文件过大，未附加。");
        const QString overDraft = QStringLiteral("文本超出本次消息的 6000 字限制。");
        QTest::newRow("single line to an empty draft") << "" << QByteArray("line\n") << "note.txt\nline" << "";
        QTest::newRow("appended after a blank line") << "ask" << QByteArray("数据") << "ask\n\nnote.txt\n数据" << "";
        // 6000 characters are taken even when trimming shortens them; 6001 are not.
        QTest::newRow("exactly 6000") << "" << QByteArray(6000 - 11, ' ') << "note.txt" << "";
        QTest::newRow("6001") << "" << QByteArray(6001 - 11, ' ') << "" << overDraft;
        // 24000 bytes are read (and then exceed the draft); one byte more is not read at all.
        QTest::newRow("24000 bytes are read") << "" << QByteArray(24000, 'a') << "" << overDraft;
        QTest::newRow("24001 bytes") << "" << QByteArray(24001, 'a') << "" << tooBig;
        QTest::newRow("not UTF-8") << "keep" << QByteArray("\xff\xfe\x00a") << ""
                                   << QStringLiteral("文本文件不是 UTF-8 编码，未附加。");
        QTest::newRow("cut in a character") << "" << QByteArray("caf\xc3") << ""
                                            << QStringLiteral("文本文件不是 UTF-8 编码，未附加。");
    }

    void textFile()
    {
        QFETCH(QString, draft);
        QFETCH(QByteArray, bytes);
        QFETCH(QString, result);
        QFETCH(QString, refusal);
        const chat::TextAttachment attached = chat::attachTextFile(draft, writeFile(dir, QStringLiteral("note.txt"), bytes));
        QCOMPARE(attached.accepted, refusal.isEmpty());
        QCOMPARE(attached.refusal, refusal);
        if (attached.accepted)
            QCOMPARE(attached.draft, result);
        QCOMPARE(chat::attachTextFile(draft, dir.filePath(QStringLiteral("missing.txt"))).refusal,
                 QStringLiteral("文本文件过大，未附加。"));
    }

    void imagesAreScaledAndEncoded_data()
    {
        QTest::addColumn<QSize>("stored");
        QTest::addColumn<QSize>("sent");
        QTest::newRow("photograph") << QSize(4000, 3000) << QSize(1280, 960);
        QTest::newRow("portrait") << QSize(1000, 2560) << QSize(500, 1280);
        QTest::newRow("small keeps its size") << QSize(800, 600) << QSize(800, 600);
    }

    void imagesAreScaledAndEncoded()
    {
        QFETCH(QSize, stored);
        QFETCH(QSize, sent);
        QImage image(stored, QImage::Format_RGB32);
        image.fill(QColor(40, 90, 160));
        const QString name = QString(130, QLatin1Char('n')) + QStringLiteral(".png");
        const QString path = dir.filePath(name);
        QVERIFY(image.save(path, "PNG"));
        const chat::ImageAttachment attached = chat::attachImageFile(path);
        QCOMPARE(attached.outcome, chat::ImageAttachment::Attached);
        QCOMPARE(attached.image.value("name").toString(), name.left(120));
        QCOMPARE(attached.image.value("mimeType").toString(), QStringLiteral("image/jpeg"));
        QCOMPARE(decoded(attached.image).size(), sent);
    }

    void oversizedImagesAreRefusedByTheirHeader()
    {
        // The header claims 65535 × 65535; the file holds no pixels, so only the header is read.
        const QString claimed = writeFile(dir, QStringLiteral("claims.png"), pngHeader(65535, 65535));
        QCOMPARE(QImageReader(claimed).size(), QSize(65535, 65535));
        chat::ImageAttachment attached = chat::attachImageFile(claimed);
        QCOMPARE(attached.outcome, chat::ImageAttachment::Refused);
        QCOMPARE(attached.refusal, tooLarge);

        // Just over 40,000,000 pixels is refused. The same form of file within the limit is read
        // past its header and only fails to decode, which is skipped without a message.
        QCOMPARE(chat::attachImageFile(writeFile(dir, QStringLiteral("over.png"), pngHeader(8001, 5000))).outcome,
                 chat::ImageAttachment::Refused);
        attached = chat::attachImageFile(writeFile(dir, QStringLiteral("cut.png"), pngHeader(100, 100)));
        QCOMPARE(attached.outcome, chat::ImageAttachment::Skipped);
        QVERIFY(attached.refusal.isEmpty());

        // A file over 18 MiB is refused by its size alone.
        const QString big = dir.filePath(QStringLiteral("big.png"));
        QFile file(big);
        QVERIFY(file.open(QIODevice::WriteOnly));
        QVERIFY(file.write(pngHeader(10, 10)) > 0);
        QVERIFY(file.resize(20 * 1024 * 1024));
        file.close();
        attached = chat::attachImageFile(big);
        QCOMPARE(attached.outcome, chat::ImageAttachment::Refused);
        QCOMPARE(attached.refusal, tooLarge);

        // Not an image at all: its size cannot be read.
        attached = chat::attachImageFile(writeFile(dir, QStringLiteral("text.png"), QByteArray("hello")));
        QCOMPARE(attached.outcome, chat::ImageAttachment::Refused);
    }
};

TOVRA_TEST(AttachmentFilesTest)
#include "attachment_files_test.moc"
