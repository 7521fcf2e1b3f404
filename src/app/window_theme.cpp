#include "app/window.h"

#include "app/application_identity.h"
#include "app/frame_glyphs.h"
#include "app/stored_setting.h"
#include "app/window_style.h"
#include "quote/quote_page.h"

#include <QApplication>
#include <QFontMetricsF>
#include <QPainter>
#include <QPainterPath>
#include <QPushButton>

namespace {

// Buttons that name a catalogue icon in their "glyph" property get it drawn for the theme;
// the others keep their icons.
void renderGlyphs(const QWidget* root, bool dark)
{
    for (QPushButton* button : root->findChildren<QPushButton*>()) {
        const QString glyph = button->property("glyph").toString();
        if (glyph.isEmpty())
            continue;
        const QIcon icon = frameGlyphIcon(glyph, dark);
        if (!icon.isNull())
            button->setIcon(icon);
    }
}

// The header's brand: the letter mark and the two words, in the theme's text colour, drawn
// at twice the size for sharp edges on high-density screens.
QPixmap brandMark(bool dark)
{
    const QColor ink = themeColours(dark).text;
    QPixmap pixmap(240, 88);
    pixmap.fill(Qt::transparent);
    QPainter painter(&pixmap);
    painter.setRenderHint(QPainter::Antialiasing);
    painter.setRenderHint(QPainter::TextAntialiasing);
    painter.scale(2, 2);

    painter.save();
    painter.translate(0, 2);
    painter.scale(0.37, 0.37);
    QPainterPath mark;  // odd-even fill: the triangle is the letter's counter
    mark.addPolygon(QPolygonF({{6, 104}, {41, 12}, {59, 12}, {86, 82}, {64, 82}, {60, 73}, {38, 73}, {26, 104}}));
    mark.closeSubpath();
    mark.addPolygon(QPolygonF({{44, 56}, {56, 56}, {50, 37}}));
    mark.closeSubpath();
    mark.addPolygon(QPolygonF({{68, 92}, {90, 92}, {96, 108}, {74, 108}}));
    mark.closeSubpath();
    painter.fillPath(mark, ink);
    painter.restore();

    painter.setPen(ink);
    // Both words are set in sizes of the style sheet's type scale, whose font engines the
    // window loads anyway: each other size would be one more to match at start-up.
    QFont font = QApplication::font();
    font.setWeight(QFont::Bold);
    font.setPixelSize(18);
    // A wide platform font would run the word past the mark's 120-unit width.
    while (font.pixelSize() > 12 && QFontMetricsF(font).horizontalAdvance(QStringLiteral("TOVRA")) > 74)
        font.setPixelSize(font.pixelSize() - 1);
    painter.setFont(font);
    painter.drawText(QPointF(45, 25), QStringLiteral("TOVRA"));
    // The small caption: 12 pixels drawn at two thirds, 8 units high.
    constexpr double caption = 8.0 / 12.0;
    font.setPixelSize(12);
    font.setLetterSpacing(QFont::AbsoluteSpacing, 2.9 / caption);
    painter.setFont(font);
    painter.scale(caption, caption);
    painter.drawText(QPointF(46 / caption, 37 / caption), QStringLiteral("TERMINAL"));
    painter.end();
    pixmap.setDevicePixelRatio(2.0);
    return pixmap;
}

}  // namespace

void Window::applyTheme(bool darkTheme)
{
    dark = darkTheme;
    storeSetting(QStringLiteral("appearance/dark"), dark);

    applyApplicationLook(dark);
    brandButton->setIcon(QIcon(brandMark(dark)));
    brandButton->setIconSize(QSize(120, 44));
    renderGlyphs(this, dark);
    if (quote)
        quote->themeChanged();
}

