/*
 * Measures how strongly text stands out in a picture, by comparing the luminance of its pixels
 * with that of a ground colour. commonestColour() can supply the ground, and inkContrast() then
 * keeps the highest contrastRatio() against it. Both clip the area to the image first; with
 * nothing left, they return black and 1.
 */
#include "support/ink_contrast.h"

#include <QHash>

#include <algorithm>
#include <cmath>

namespace {

double relativeLuminance(const QColor& colour)
{
    const auto channel = [](double value) { return value <= 0.03928 ? value / 12.92 : std::pow((value + 0.055) / 1.055, 2.4); };
    return 0.2126 * channel(colour.redF()) + 0.7152 * channel(colour.greenF()) + 0.0722 * channel(colour.blueF());
}

}  // namespace

double contrastRatio(const QColor& a, const QColor& b)
{
    const double x = relativeLuminance(a);
    const double y = relativeLuminance(b);
    // The 0.05 keeps black from dividing by zero: white on black gives 1.05 / 0.05 = 21.
    return (std::max(x, y) + 0.05) / (std::min(x, y) + 0.05);
}

QColor commonestColour(const QImage& image, const QRect& area)
{
    const QRect inside = area & image.rect();
    QHash<QRgb, int> counts;
    QRgb commonest = 0;
    int most = 0;
    for (int y = inside.top(); y <= inside.bottom(); ++y) {
        for (int x = inside.left(); x <= inside.right(); ++x) {
            const QRgb pixel = image.pixel(x, y);
            const int count = ++counts[pixel];
            // On a tie, the colour that reached the count first stays.
            if (count > most) {
                most = count;
                commonest = pixel;
            }
        }
    }
    return QColor::fromRgb(commonest);
}

double inkContrast(const QImage& image, const QRect& area, const QColor& ground)
{
    const QRect inside = area & image.rect();
    double strongest = 1;
    for (int y = inside.top(); y <= inside.bottom(); ++y) {
        for (int x = inside.left(); x <= inside.right(); ++x)
            strongest = std::max(strongest, contrastRatio(image.pixelColor(x, y), ground));
    }
    return strongest;
}
