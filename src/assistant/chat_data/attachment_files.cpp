/*
 * Loads a chosen file into memory under a byte limit, then turns it into either a longer draft or
 * a JSON image record. Both functions run a chain of checks and return at the first one that
 * fails, so the draft or image is filled in only after the last check. Text must decode as UTF-8
 * and fit the draft limit, while a picture must pass a pixel limit, a decode and a JPEG size
 * limit.
 */
#include "assistant/chat_data/attachment_files.h"

#include "market/bounded_file.h"

#include <QBuffer>
#include <QFileInfo>
#include <QImage>
#include <QImageReader>
#include <QStringDecoder>

namespace chat {

TextAttachment attachTextFile(const QString& draft, const QString& path)
{
    TextAttachment outcome;
    QByteArray bytes;
    if (!readBounded(path, maxTextFileBytes, bytes)) {
        outcome.refusal = QStringLiteral("文本文件过大，未附加。");
        return outcome;
    }
    // Stateless, so a sequence cut at the end of the file counts as an error too.
    QStringDecoder decoder(QStringDecoder::Utf8, QStringConverter::Flag::Stateless);
    const QString text = decoder.decode(bytes);
    if (decoder.hasError()) {
        outcome.refusal = QStringLiteral("文本文件不是 UTF-8 编码，未附加。");
        return outcome;
    }
    const QString candidate = draft + QStringLiteral("\n\n") + QFileInfo(path).fileName() + QLatin1Char('\n') + text;
    // Counted before trimming: with an empty draft, the two leading line breaks still use up two
    // of the 6000 characters.
    if (candidate.size() > maxDraftCharacters) {
        outcome.refusal = QStringLiteral("文本超出本次消息的 6000 字限制。");
        return outcome;
    }
    outcome.accepted = true;
    outcome.draft = candidate.trimmed();
    return outcome;
}

ImageAttachment attachImageFile(const QString& path)
{
    ImageAttachment outcome;
    const QString tooLarge = QStringLiteral("这张图片过大或无法读取。");
    // The bytes first and the pictures from them: a reader given the path would open a FIFO
    // or a terminal and wait on it.
    QByteArray bytes;
    if (!readBounded(path, maxImageFileBytes, bytes)) {
        outcome.outcome = ImageAttachment::Refused;
        outcome.refusal = tooLarge;
        return outcome;
    }
    QBuffer source(&bytes);
    source.open(QIODevice::ReadOnly);
    QImageReader reader(&source);
    reader.setAutoTransform(true);
    const QSize stored = reader.size();
    // An unknown size comes back as -1 by -1 and is refused here. The product is taken in 64 bits
    // because 50000 by 50000 would overflow an int.
    if (stored.width() < 0 || stored.height() < 0
        || qint64(stored.width()) * qint64(stored.height()) > maxImagePixels) {
        outcome.outcome = ImageAttachment::Refused;
        outcome.refusal = tooLarge;
        return outcome;
    }
    // A 4000 by 3000 picture becomes 1280 by 960. A small picture would grow, so the scaled size
    // is set only when it is narrower than the stored one.
    const QSize fitted = stored.scaled(imageEdge, imageEdge, Qt::KeepAspectRatio);
    if (fitted.width() < stored.width())
        reader.setScaledSize(fitted);
    const QImage image = reader.read();
    // Leaves the outcome at Skipped with no refusal text, unlike the size checks.
    if (image.isNull())
        return outcome;

    QByteArray jpeg;
    QBuffer buffer(&jpeg);
    buffer.open(QIODevice::WriteOnly);
    if (!image.save(&buffer, "JPEG", jpegQuality))
        return outcome;
    // Measured before base64, which adds a third: 1048576 bytes become 1398104 characters.
    if (jpeg.size() > maxJpegBytes) {
        outcome.outcome = ImageAttachment::Refused;
        outcome.refusal = QStringLiteral("这张图片压缩后仍过大。");
        return outcome;
    }
    outcome.outcome = ImageAttachment::Attached;
    outcome.image = QJsonObject{
        {QStringLiteral("name"), QFileInfo(path).fileName().left(120)},
        {QStringLiteral("mimeType"), QStringLiteral("image/jpeg")},
        {QStringLiteral("dataUrl"), QStringLiteral("data:image/jpeg;base64,") + QString::fromLatin1(jpeg.toBase64())},
    };
    return outcome;
}

}  // namespace chat
