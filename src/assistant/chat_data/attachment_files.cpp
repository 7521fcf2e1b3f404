#include "assistant/chat_data/attachment_files.h"

#include <QBuffer>
#include <QFile>
#include <QFileInfo>
#include <QImage>
#include <QImageReader>
#include <QStringDecoder>

namespace chat {

TextAttachment attachTextFile(const QString& draft, const QString& path)
{
    TextAttachment outcome;
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly) || file.size() > maxTextFileBytes) {
        outcome.refusal = QStringLiteral("文本文件过大，未附加。");
        return outcome;
    }
    // Read one byte past the limit, in case the file grew since its size was taken.
    const QByteArray bytes = file.read(maxTextFileBytes + 1);
    if (bytes.size() > maxTextFileBytes) {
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
    if (QFileInfo(path).size() > maxImageFileBytes) {
        outcome.outcome = ImageAttachment::Refused;
        outcome.refusal = tooLarge;
        return outcome;
    }
    QImageReader reader(path);
    reader.setAutoTransform(true);
    const QSize stored = reader.size();
    if (stored.width() < 0 || stored.height() < 0
        || qint64(stored.width()) * qint64(stored.height()) > maxImagePixels) {
        outcome.outcome = ImageAttachment::Refused;
        outcome.refusal = tooLarge;
        return outcome;
    }
    const QSize fitted = stored.scaled(imageEdge, imageEdge, Qt::KeepAspectRatio);
    if (fitted.width() < stored.width())
        reader.setScaledSize(fitted);
    const QImage image = reader.read();
    if (image.isNull())
        return outcome;

    QByteArray jpeg;
    QBuffer buffer(&jpeg);
    buffer.open(QIODevice::WriteOnly);
    if (!image.save(&buffer, "JPEG", jpegQuality))
        return outcome;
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
