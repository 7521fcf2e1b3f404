#include "app/frame_glyphs.h"

#include <QApplication>
#include <QFile>
#include <QHash>
#include <QIconEngine>
#include <QJsonDocument>
#include <QJsonObject>
#include <QPainter>
#include <QPixmap>
#include <QStyle>
#include <QStyleOption>
#include <QSvgRenderer>

#include <algorithm>
#include <utility>

namespace {

const QJsonObject& frameIcons()
{
    static const QJsonObject icons = [] {
        QFile file(QStringLiteral(":/assets/frame-icons.json"));
        return file.open(QIODevice::ReadOnly) ? QJsonDocument::fromJson(file.readAll()).object() : QJsonObject();
    }();
    return icons;
}

// Draws the glyph for each size and mode asked, once. Other modes than the normal one get the
// style's rendering of the normal image, as for an icon of images.
class FrameGlyphEngine : public QIconEngine {
public:
    FrameGlyphEngine(QString name, bool dark) : name(std::move(name)), dark(dark) {}

    QPixmap pixmap(const QSize& size, QIcon::Mode mode, QIcon::State) override
    {
        const int side = std::min(size.width(), size.height());
        const quint64 key = (quint64(side) << 8) | quint64(mode);
        const auto found = drawn.constFind(key);
        if (found != drawn.constEnd())
            return *found;
        QPixmap image = QPixmap::fromImage(frameGlyph(name, side, dark));
        if (mode != QIcon::Normal && !image.isNull()) {
            QStyleOption option;
            option.palette = QApplication::palette();
            image = QApplication::style()->generatedIconPixmap(mode, image, &option);
        }
        drawn.insert(key, image);
        return image;
    }

    void paint(QPainter* painter, const QRect& rect, QIcon::Mode mode, QIcon::State state) override
    {
        const qreal ratio = painter->device()->devicePixelRatioF();
        QPixmap image = pixmap(rect.size() * ratio, mode, state);
        image.setDevicePixelRatio(ratio);
        painter->drawPixmap(rect, image);
    }

    QIconEngine* clone() const override { return new FrameGlyphEngine(*this); }

private:
    QString name;
    bool dark;
    QHash<quint64, QPixmap> drawn;
};

}  // namespace

QIcon frameGlyphIcon(const QString& name, bool dark)
{
    if (!frameIcons().value(name).toString().contains(QLatin1Char(',')))
        return {};
    return QIcon(new FrameGlyphEngine(name, dark));
}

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
