#pragma once

#include <QJsonObject>
#include <QString>

// Turning a chosen file into an attachment: a text file appended to the chat draft, or an
// image re-encoded as a small JPEG for an assistant message. No dialogs here.
namespace chat {

inline constexpr qint64 maxTextFileBytes = 24000;
inline constexpr qsizetype maxDraftCharacters = 6000;
inline constexpr int maxImages = 3;
inline constexpr qint64 maxImagePixels = 40000000;
inline constexpr qint64 maxImageFileBytes = 18874368;
inline constexpr int imageEdge = 1280;
inline constexpr int jpegQuality = 75;
inline constexpr qint64 maxJpegBytes = 1048576;

struct TextAttachment {
    bool accepted = false;
    QString draft;    // the new draft when accepted
    QString refusal;  // the status text when not
};

// The draft with the file's name and text appended after a blank line.
TextAttachment attachTextFile(const QString& draft, const QString& path);

struct ImageAttachment {
    enum Outcome { Attached, Refused, Skipped };
    Outcome outcome = Skipped;
    QJsonObject image;  // "name", "mimeType", "dataUrl" when attached
    QString refusal;    // the status text when refused
};

// The image as an attachment. Its stored size is checked from the header before any pixel is
// decoded, and a large picture is decoded directly at the reduced size.
ImageAttachment attachImageFile(const QString& path);

}  // namespace chat
