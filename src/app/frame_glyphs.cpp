#include "app/frame_glyphs.h"

#include <QFile>
#include <QJsonDocument>
#include <QJsonObject>
#include <QPainter>
#include <QSvgRenderer>

namespace {

const QJsonObject& frameIcons()
{
    static const QJsonObject icons = [] {
        QFile file(QStringLiteral(":/assets/frame-icons.json"));
        return file.open(QIODevice::ReadOnly) ? QJsonDocument::fromJson(file.readAll()).object() : QJsonObject();
    }();
    return icons;
}

}  // namespace

QImage frameGlyph(const QString& name, int size, bool dark)
{
    const QString data = frameIcons().value(name).toString();
    const qsizetype comma = data.indexOf(QLatin1Char(','));
    if (comma < 0 || size < 1)
        return {};
    // The resource is compiled in and its documents hold only plain shapes (see the tool), so
    // they need none of the sanitising a user's icon gets.
    QSvgRenderer renderer(QByteArray::fromPercentEncoding(data.mid(comma + 1).toLatin1()));
    if (!renderer.isValid())
        return {};
    QImage image(size, size, QImage::Format_ARGB32_Premultiplied);
    image.fill(Qt::transparent);
    QPainter painter(&image);
    renderer.render(&painter, QRectF(0, 0, size, size));
    painter.end();
    image = image.convertToFormat(QImage::Format_ARGB32);
    if (dark)
        image.invertPixels(QImage::InvertRgb);
    return image;
}
