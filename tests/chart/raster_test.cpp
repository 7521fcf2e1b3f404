/*
 * Draws through ChartRaster and reads single pixels back to pin where its fills, lines, clip and
 * blending land. Tests hand begin() a painter, a logical size and a background, draw, and look at
 * the image once the painter has ended. Where direct() holds, the pixels are in the image without
 * a flush(); on the other route flush() carries the drawing to the painter. Expected coordinates
 * are device pixels, while the raster takes logical units.
 */
#include "support/test_registry.h"

#include "chart/chart_raster.h"

#include <QImage>
#include <QPainter>
#include <QPicture>
#include <QTest>

namespace {

const QColor kWhite(Qt::white);
const QColor kInk("#087e67");

// Counts exact matches only, so a pixel blended with its neighbour or the background is left out.
int countColor(const QImage& image, const QColor& color)
{
    int count = 0;
    for (int y = 0; y < image.height(); ++y) {
        for (int x = 0; x < image.width(); ++x)
            count += image.pixelColor(x, y) == color;
    }
    return count;
}

}  // namespace

class ChartRasterTest : public QObject {
    Q_OBJECT

private slots:
    void drawsStraightIntoAnImage()
    {
        QImage image(40, 30, QImage::Format_ARGB32_Premultiplied);
        // Red is neither background nor ink, so a red pixel afterwards is one the raster left
        // alone.
        image.fill(Qt::red);
        {
            QPainter painter(&image);
            painter.translate(5, 4);
            ChartRaster raster;
            raster.begin(painter, QSizeF(20, 10), kWhite);
            QVERIFY(raster.direct());
            raster.fillRect(QRectF(2, 2, 3, 3), kInk);
            raster.flush(painter);
        }
        // The translation (5, 4) and the size 20 by 10 cover x 5 to 24 and y 4 to 13, so these
        // reads sit just inside and just outside two opposite corners.
        QCOMPARE(image.pixelColor(4, 3), QColor(Qt::red));
        QCOMPARE(image.pixelColor(5, 4), kWhite);
        QCOMPARE(image.pixelColor(24, 13), kWhite);
        QCOMPARE(image.pixelColor(25, 14), QColor(Qt::red));
        QCOMPARE(image.pixelColor(7, 6), kInk);
        QCOMPARE(countColor(image, kInk), 9);
    }

    void twiceThePixels()
    {
        QImage image(20, 20, QImage::Format_ARGB32_Premultiplied);
        // At ratio 2 the 20 by 20 pixels are 10 by 10 logical units. The unit square at (1, 1)
        // thus fills pixels 2 and 3 on both axes, four in all.
        image.setDevicePixelRatio(2);
        image.fill(Qt::red);
        QPainter painter(&image);
        ChartRaster raster;
        raster.begin(painter, QSizeF(10, 10), kWhite);
        QVERIFY(raster.direct());
        raster.fillRect(QRectF(1, 1, 1, 1), kInk);
        painter.end();
        QCOMPARE(countColor(image, kInk), 4);
        QCOMPARE(image.pixelColor(2, 3), kInk);
        QCOMPARE(image.pixelColor(4, 4), kWhite);
    }

    void fallsBackToASurface()
    {
        // A recorded picture has no pixels to draw into.
        QPicture picture;
        {
            // The inner block ends the painter, and with it the recording, before the picture is
            // replayed.
            QPainter painter(&picture);
            ChartRaster raster;
            raster.begin(painter, QSizeF(30, 20), kWhite);
            QVERIFY(!raster.direct());
            raster.fillRect(QRectF(0, 0, 2, 2), kInk);
            raster.flush(painter);
        }
        QImage image(30, 20, QImage::Format_ARGB32_Premultiplied);
        image.fill(Qt::red);
        QPainter player(&image);
        player.drawPicture(0, 0, picture);
        player.end();
        QCOMPARE(image.pixelColor(1, 1), kInk);
        QCOMPARE(image.pixelColor(20, 10), kWhite);

        QImage clear(30, 20, QImage::Format_ARGB32_Premultiplied);
        clear.fill(Qt::red);
        {
            QPainter painter(&clear);
            ChartRaster raster;
            // A see-through background rules out the direct route even on an image; with nothing
            // drawn, flush() must leave the red showing.
            raster.begin(painter, QSizeF(10, 10), QColor(255, 255, 255, 0));
            QVERIFY(!raster.direct());
            raster.flush(painter);
        }
        QCOMPARE(clear.pixelColor(5, 5), QColor(Qt::red));

        QImage shifted(30, 20, QImage::Format_ARGB32_Premultiplied);
        QPainter painter(&shifted);
        // Half a pixel of offset puts the raster's grid out of step with the image's, so direct
        // drawing is refused.
        painter.translate(0.5, 0);
        ChartRaster raster;
        raster.begin(painter, QSizeF(10, 10), kWhite);
        QVERIFY(!raster.direct());
        painter.end();
    }

    // A rectangle covers the pixels whose centres it holds: left and top edges in, the others out.
    void aliasedRectanglesFollowPixelCentres()
    {
        QImage image(20, 20, QImage::Format_ARGB32_Premultiplied);
        QPainter painter(&image);
        ChartRaster raster;
        raster.begin(painter, QSizeF(20, 20), kWhite);
        raster.fillRect(QRectF(2.5, 3.2, 1, 0.9), kInk);     // x centre 2.5 in, y centre 3.5 in
        raster.fillRect(QRectF(10.6, 10.6, 0.8, 0.8), kInk);  // holds no centre
        // The clip ends at x 15, so the rectangle from 14 to 19 keeps one pixel. With the first
        // fill that makes the two ink pixels counted below.
        raster.setClip(QRectF(0, 0, 15, 20));
        raster.fillRect(QRectF(14, 0, 5, 1), kInk);
        painter.end();
        QCOMPARE(image.pixelColor(2, 3), kInk);
        QCOMPARE(image.pixelColor(11, 11), kWhite);
        QCOMPARE(image.pixelColor(14, 0), kInk);
        QCOMPARE(image.pixelColor(15, 0), kWhite);
        QCOMPARE(countColor(image, kInk), 2);
    }

    void translucentFillsBlend()
    {
        QImage image(4, 4, QImage::Format_ARGB32_Premultiplied);
        QPainter painter(&image);
        ChartRaster raster;
        raster.begin(painter, QSizeF(4, 4), kWhite);
        QColor half(Qt::black);
        half.setAlpha(128);
        raster.fillRect(QRectF(0, 0, 2, 4), half);
        // Column 0 is covered twice: 255 falls to about 127, then to about 63. Column 1 is covered
        // once.
        raster.fillRect(QRectF(0, 0, 1, 4), half);
        // Starts halfway across pixel 2, which therefore ends up midway between white and ink:
        // about (255 + 8) / 2 = 131 in red.
        raster.fillRectSmooth(QRectF(2.5, 0, 1, 1), kInk);
        painter.end();
        QVERIFY(std::abs(image.pixelColor(1, 0).red() - 127) <= 1);
        QVERIFY(std::abs(image.pixelColor(0, 0).red() - 63) <= 1);
        const QColor edge = image.pixelColor(2, 0);
        QVERIFY(std::abs(edge.red() - (255 + kInk.red()) / 2) <= 2);
    }

    // The segments of one polyline share no pixel, so a translucent line is even where they meet.
    void polylineJointsAreNotBlendedTwice()
    {
        QImage image(40, 20, QImage::Format_ARGB32_Premultiplied);
        QPainter painter(&image);
        ChartRaster raster;
        raster.begin(painter, QSizeF(40, 20), kWhite);
        QColor ink(Qt::black);
        ink.setAlpha(100);
        // A width of 1 centred on y 10.5 fills just row 10. The two segments meet at x 20, so
        // pixels 19 and 20 are where a double blend would show.
        raster.drawLine(QPointF(2, 10.5), QPointF(20, 10.5), 1, ink, true);
        raster.drawLine(QPointF(20, 10.5), QPointF(38, 10.5), 1, ink, true);
        painter.end();
        const QColor middle = image.pixelColor(10, 10);
        QCOMPARE(image.pixelColor(19, 10), middle);
        QCOMPARE(image.pixelColor(20, 10), middle);
        QCOMPARE(image.pixelColor(10, 9), kWhite);
        QVERIFY(middle != kWhite);
    }

    void steepAndPointLines()
    {
        QImage image(20, 40, QImage::Format_ARGB32_Premultiplied);
        QPainter painter(&image);
        ChartRaster raster;
        raster.begin(painter, QSizeF(20, 40), kWhite);
        raster.drawLine(QPointF(5.5, 2), QPointF(6.5, 30), 1.7, kInk, false);
        // A line of no length still has to mark the pixel it stands on.
        raster.drawLine(QPointF(15.5, 20.5), QPointF(15.5, 20.5), 1.25, kInk, true);
        painter.end();
        // The first line drifts from column 5 to column 6 on its way down, and no row between its
        // end rows may lack a fully inked pixel.
        for (int y = 3; y < 29; ++y)
            QVERIFY2(image.pixelColor(5, y) == kInk || image.pixelColor(6, y) == kInk, qPrintable(QString::number(y)));
        QCOMPARE(image.pixelColor(12, 15), kWhite);
        QCOMPARE(image.pixelColor(15, 20), kInk);
    }
};

TOVRA_TEST(ChartRasterTest)
#include "raster_test.moc"
