/*
 * Checks how drawings are painted, picked and labelled, using off-screen images and a canvas whose
 * coordinates are plain pixels. Most tests build a drawing as JSON, then ask paintDrawing for its
 * region or paint it into a white image whose pixels are examined. Faster ways of painting, such
 * as kept label pictures, filled lines and bands on several threads, are compared with a plain
 * rendering of the same drawing within a small tolerance. The remaining tests cover kept readings,
 * table widths and the text of the figures.
 */
#include "support/test_registry.h"

#include "chart/drawing_icons.h"
#include "chart/drawing_layer.h"
#include "chart/drawing_painter.h"

#include <QImage>
#include <QJsonArray>
#include <QPainter>
#include <QTest>

#include <functional>

namespace {

// A pane of 400 x 300 at (50, 20) where an anchor's time is its x and its price its y.
DrawingCanvas canvas()
{
    DrawingCanvas c;
    c.area = QRectF(50, 20, 400, 300);
    // Prices are usually drawn upwards, but here a larger price lies lower in the image, since y
    // grows downwards. Keep this in mind when reading the long and short shapes below.
    c.map = [](double time, double price) { return QPointF(time, price); };
    QFont font;
    // A size in pixels keeps text layout independent of the screen's resolution, which matters
    // where label widths are checked.
    font.setPixelSize(12);
    c.font = font;
    return c;
}

// The id, type and points are inserted last and win over the same keys in extra. Whatever else
// extra holds is kept, which is how a built-in icon's own fields get through.
QJsonObject shape(const QString& type, const QList<QPointF>& points, QJsonObject extra = {})
{
    QJsonArray anchors;
    for (const QPointF& p : points)
        anchors.append(QJsonObject{{"time", p.x()}, {"price", p.y()}});
    extra.insert("id", "x");
    extra.insert("type", type);
    extra.insert("points", anchors);
    return extra;
}

// The largest difference of a colour channel between two images of one size, ignoring
// differences of one level (blending a picture and drawing directly round apart).
int difference(const QImage& a, const QImage& b)
{
    int worst = 0;
    // The loops follow the size of the first image, so the second must be at least as large. Alpha
    // is not compared.
    for (int y = 0; y < a.height(); ++y) {
        for (int x = 0; x < a.width(); ++x) {
            const QRgb p = a.pixel(x, y);
            const QRgb q = b.pixel(x, y);
            worst = std::max({worst, std::abs(qRed(p) - qRed(q)), std::abs(qGreen(p) - qGreen(q)),
                              std::abs(qBlue(p) - qBlue(q))});
        }
    }
    // Only a worst difference of one is dropped to 0; a difference of 2 is returned as 2, not as
    // 1. Limits given by callers are therefore in full levels.
    return worst <= 1 ? 0 : worst;
}

}  // namespace

class DrawingPainterTest : public QObject {
    Q_OBJECT

private slots:
    // An empty inside list is a stronger demand than it looks: regions() then requires the whole
    // region to be empty, not just the outside points to be missed.
    void regions_data()
    {
        QTest::addColumn<QJsonObject>("object");
        QTest::addColumn<QList<QPointF>>("inside");
        QTest::addColumn<QList<QPointF>>("outside");
        using Points = QList<QPointF>;
        QTest::newRow("no points") << shape("trend", {}) << Points{} << Points{{100, 100}};
        QTest::newRow("horizontal spans the pane, also above its range")
            << shape("horizontal", {{200, 5}}) << Points{{52, 5}, {448, 5}} << Points{{200, 30}};
        QTest::newRow("ray of one point draws nothing") << shape("ray", {{200, 100}, {200, 100}}) << Points{} << Points{{200, 100}};
        // The pane ends at x 450, so the ray from 100 through 150 still covers 440. Nothing is
        // drawn behind its start, hence 60 is outside.
        QTest::newRow("ray runs on from its second point")
            << shape("ray", {{100, 100}, {150, 100}}) << Points{{440, 100}} << Points{{60, 100}};
        QTest::newRow("vertical extended inside")
            << shape("extended", {{200, 100}, {200, 150}}) << Points{{200, 22}, {200, 318}} << Points{};
        // An upright line has no slope to compute with. At x 20 it lies left of the pane, which
        // starts at 50, so extending it must yield nothing instead of moving it to the edge.
        QTest::newRow("vertical extended outside") << shape("extended", {{20, 100}, {20, 150}}) << Points{} << Points{{20, 100}, {52, 100}};
        QTest::newRow("polyline of one point") << shape("polyline", {{200, 100}}) << Points{} << Points{{200, 100}};
        QTest::newRow("rectangle is filled") << shape("rectangle", {{100, 100}, {200, 200}}) << Points{{150, 150}} << Points{{250, 150}};
        // The third point sets the offset of the second side: the band lies between y 100 and y
        // 160, so 130 is in its middle and 200 beyond it.
        QTest::newRow("parallel band") << shape("parallel", {{100, 100}, {300, 100}, {200, 160}}) << Points{{200, 130}} << Points{{200, 200}};
        QTest::newRow("text outside the pane") << shape("text", {{20, 100}}, {{"text", "hello"}}) << Points{} << Points{{25, 105}};
        // The label's box begins close to its anchor and extends right and down, so a point two
        // pixels up and left is already outside.
        QTest::newRow("note label") << shape("note", {{100, 100}}, {{"text", "hello"}}) << Points{{104, 104}} << Points{{98, 98}};
        QTest::newRow("flag pennant") << shape("flag", {{100, 200}}) << Points{{105, 177}} << Points{{140, 177}};
        // The icon is centred on its anchor. A side of 160 around x 250 starts at 170, which puts
        // 171 inside and 169 outside.
        QTest::newRow("icon square of size 500 is 160") << shape("icon", {{250, 170}}, {{"size", 500}, {"glyph", "x"}})
                                                         << Points{{171, 171}} << Points{{169, 171}};
        // 3e9 does not fit into a 32-bit int, so the size has to be limited before any conversion
        // to one.
        QTest::newRow("icon square of size 3e9 is 160") << shape("icon", {{250, 170}}, {{"size", 3e9}, {"glyph", "x"}})
                                                         << Points{{171, 171}} << Points{{169, 171}};
        // The painter raises a size that is too small: a side of 12 around x 250 starts at 244, so
        // 245 is inside and 243 is not.
        QTest::newRow("icon square of size 4 is 12") << shape("icon", {{250, 170}}, {{"size", 4}, {"glyph", "x"}})
                                                       << Points{{245, 165}} << Points{{243, 170}};
    }

    void regions()
    {
        QFETCH(QJsonObject, object);
        QFETCH(QList<QPointF>, inside);
        QFETCH(QList<QPointF>, outside);
        const DrawingCanvas c = canvas();
        // Without a painter nothing is drawn and only the region is built.
        const QPainterPath region = paintDrawing(nullptr, object, c, false);
        for (const QPointF& p : inside)
            QVERIFY2(region.contains(p), qPrintable(QStringLiteral("(%1, %2)").arg(p.x()).arg(p.y())));
        for (const QPointF& p : outside)
            QVERIFY2(!region.contains(p), qPrintable(QStringLiteral("(%1, %2)").arg(p.x()).arg(p.y())));
        if (inside.isEmpty())
            QVERIFY(region.isEmpty());

        // Painting builds the very region the hit test uses; handles are not part of it.
        QImage image(500, 400, QImage::Format_ARGB32);
        QPainter painter(&image);
        QCOMPARE(paintDrawing(&painter, object, c, true), region);
    }

    // Picking and the painted region are one region: every shape of the tool table, on a
    // pixel grid around it, at a thin and a thick width.
    void pickingMatchesTheRegion_data()
    {
        QTest::addColumn<QJsonObject>("object");
        // Arrow and forecast appear a second time pointing to the left, so that code relying on
        // the direction of a piece is covered both ways.
        const QList<std::pair<const char*, QList<QPointF>>> shapes{
            {"trend", {{120, 110}, {330, 240}}},
            {"arrow", {{120, 110}, {330, 240}}},
            {"arrow", {{300, 100}, {140, 90}}},
            {"ray", {{120, 110}, {200, 160}}},
            {"extended", {{120, 110}, {200, 160}}},
            {"horizontal", {{200, 150}}},
            {"vertical", {{200, 150}}},
            {"price-alert", {{200, 150}}},
            {"polyline", {{100, 100}, {180, 220}, {260, 120}, {340, 260}}},
            {"freehand", {{100, 100}, {120, 140}, {150, 150}, {200, 130}}},
            {"forecast", {{100, 100}, {180, 220}, {260, 120}, {340, 260}}},
            {"forecast", {{300, 250}, {200, 120}}},
            {"parallel", {{100, 100}, {300, 140}, {200, 200}}},
            {"fibonacci", {{120, 100}, {320, 260}}},
            {"rectangle", {{120, 100}, {320, 260}}},
            {"ellipse", {{120, 100}, {320, 260}}},
            {"long", {{150, 180}, {300, 120}, {300, 210}}},
            {"short", {{150, 180}, {300, 220}, {300, 150}}},
            {"ruler", {{120, 100}, {320, 260}}},
            {"comment", {{200, 200}}},
            {"note", {{200, 200}}},
            {"text", {{200, 200}}},
            {"flag", {{200, 200}}},
            {"icon", {{200, 200}}},
            {"table", {{200, 200}}},
        };
        for (const double width : {2.0, 6.0}) {
            for (const auto& [type, points] : shapes) {
                QJsonObject extra{{"width", width}, {"text", "label"}};
                // Cells are what a table consists of, and the model refuses one without them; the
                // other shapes must not carry them.
                if (QLatin1String(type) == QLatin1String("table"))
                    extra.insert("table", QJsonArray{QJsonArray{"a", "b"}, QJsonArray{"c", "d"}});
                // The first point is part of the title because type and width alone would give
                // both arrows the same name.
                QTest::addRow("%s %g (%g, %g)", type, width, points.first().x(), points.first().y())
                    << shape(QString::fromLatin1(type), points, extra);
            }
        }
    }
    void pickingMatchesTheRegion()
    {
        QFETCH(QJsonObject, object);
        const DrawingCanvas c = canvas();
        const QPainterPath region = paintDrawing(nullptr, object, c, false);
        // With an empty region, a hit test that always says no would agree at every point and the
        // comparison would prove nothing.
        QVERIFY(!region.isEmpty());
        const DrawingReading reading = readDrawing(object);
        int differ = 0;
        QString first;
        // Samples lie on pixel centres, two pixels apart: 200 across and 150 down, 30000 for each
        // shape and width. The drawing is read once beforehand and that reading serves them all.
        for (double y = c.area.top() + 0.5; y < c.area.bottom(); y += 2) {
            for (double x = c.area.left() + 0.5; x < c.area.right(); x += 2) {
                const QPointF p(x, y);
                // The counter is only reached when the two answers differ, and its old value is 0
                // just once, so the text keeps the first such point while the count goes on.
                if (drawingHit(reading, c, p) != region.contains(p) && differ++ == 0)
                    first = QStringLiteral("(%1, %2)").arg(x).arg(y);
            }
        }
        QVERIFY2(differ == 0, qPrintable(QStringLiteral("%1 points differ, first %2").arg(differ).arg(first)));
    }

    void labelIsPinnedAndWrapped()
    {
        const DrawingCanvas c = canvas();
        // Without a space there is nowhere to wrap. Anchored at x 440, the label is moved left
        // until it meets the pane's left edge at 50, and no further.
        const QString unbroken(400, QLatin1Char('w'));
        const QRectF pinned = paintDrawing(nullptr, shape("note", {{440, 100}}, {{"text", unbroken}}), c, false).boundingRect();
        QCOMPARE(pinned.left(), 50.0);
        const QString words = QStringLiteral("word ").repeated(100);
        const QRectF wrapped = paintDrawing(nullptr, shape("note", {{440, 100}}, {{"text", words}}), c, false).boundingRect();
        // Text with spaces is broken into lines instead. The box then fits into the pane and is
        // moved left just far enough to end at the right edge, 50 + 400 = 450.
        QVERIFY(wrapped.width() <= 340.5);
        QCOMPARE(wrapped.right(), 450.0);
        // Even a label of three characters does not fit into the ten pixels right of its anchor,
        // so it is shifted in the same way.
        const QRectF wide = paintDrawing(nullptr, shape("note", {{440, 100}}, {{"text", "a b"}}), c, false).boundingRect();
        QCOMPARE(wide.right(), 450.0);
    }

    // Labels come from kept pictures: the same pixels as drawing them directly, and a changed
    // text or colour never shows an old picture.
    void labelPicturesMatchDrawingThem()
    {
        DrawingCanvas direct = canvas();
        direct.palette.setColor(QPalette::Base, Qt::white);
        DrawingLabels labels;
        DrawingCanvas kept = direct;
        // The canvas holds only a pointer, so labels has to outlive each render made with it. The
        // other canvas has none and draws its text directly.
        kept.labels = &labels;
        const auto render = [](const DrawingCanvas& c, const QJsonObject& object) {
            QImage image(500, 400, QImage::Format_ARGB32_Premultiplied);
            image.fill(Qt::white);
            QPainter painter(&image);
            painter.setRenderHint(QPainter::Antialiasing);
            drawDrawing(painter, object, c, false);
            return image;
        };
        // Anchors off the pixel grid show whether a kept picture is placed with the same rounding
        // as direct drawing.
        const QJsonObject note = shape("note", {{100.3, 100.6}}, {{"text", "支撑 12.5\nsecond line"}, {"color", "#c95067"}});
        const QJsonObject fibonacci = shape("fibonacci", {{120.4, 200.2}, {260.7, 120.9}});
        for (const QJsonObject& object : {note, fibonacci}) {
            const QImage expected = render(direct, object);
            QCOMPARE(difference(render(kept, object), expected), 0);
            // The second render has to match whether the sweep kept the pictures or dropped them.
            labels.sweep();
            QCOMPARE(difference(render(kept, object), expected), 0);
        }

        // The anchor and the label store stay the same while first the text and then only the
        // colour changes. A picture looked up by less than both would come out stale in one of the
        // two steps.
        QJsonObject edited = note;
        edited.insert("text", "moved on");
        QCOMPARE(difference(render(kept, edited), render(direct, edited)), 0);
        edited.insert("color", "#15946e");
        QCOMPARE(difference(render(kept, edited), render(direct, edited)), 0);
    }

    // Long and clipped pieces take other ways through the paint engine; they still reach
    // where they should and nowhere else.
    void piecesReachTheirEnds_data()
    {
        QTest::addColumn<QJsonObject>("object");
        QTest::addColumn<QList<QPointF>>("painted");
        QTest::addColumn<QList<QPointF>>("clear");
        using Points = QList<QPointF>;
        // The ray follows x + y = 400 and leaves the pane at the top, at (380, 20). Of the clear
        // points, one lies behind the start and one 20 pixels below the line.
        QTest::newRow("slanted ray to the pane's edge")
            << shape("ray", {{100, 300}, {140, 260}}) << Points{{120, 280}, {300, 100}, {360, 40}} << Points{{90, 310}, {300, 120}};
        // The round end reaches half the width, 3 pixels, past the last point: (401, 59) is about
        // 1.4 away and painted, (406, 54) about 8.5 away and clear.
        QTest::newRow("long trend with round ends, wide pen")
            << shape("trend", {{100, 300}, {400, 60}}, {{"width", 6}}) << Points{{100, 300}, {250, 180}, {401, 59}}
            << Points{{95, 305}, {406, 54}, {250, 200}};
        // Only the start is expected to be painted, as a point further along could fall into a gap
        // between dashes.
        QTest::newRow("long dashed forecast")
            << shape("forecast", {{60, 300}, {440, 30}}) << Points{{60, 300}} << Points{{60, 250}, {440, 300}};
        QTest::newRow("rectangle sides") << shape("rectangle", {{100, 100}, {200, 180}})
                                         << Points{{100, 140}, {200, 140}, {150, 100}, {150, 180}} << Points{{96, 96}, {204, 184}};
        QTest::newRow("translucent slanted trend")
            << shape("trend", {{100, 300}, {400, 60}}, {{"color", "#80397df6"}, {"width", 4}}) << Points{{250, 180}}
            << Points{{250, 200}};
        // A solid polyline's straight runs are drawn as one piece each; points that turn or
        // run back along the line still bound what is drawn.
        QTest::newRow("polyline back along the line")
            << shape("polyline", {{100, 100}, {200, 100}, {300, 100}, {200, 100}}, {{"width", 2}})
            << Points{{150, 100}, {298, 100}} << Points{{305, 100}};
        // The level run ends at x 200 and the line then goes down almost upright. Joining the two
        // runs would cut the corner, and letting the first run on would colour (206, 100).
        QTest::newRow("polyline turning")
            << shape("polyline", {{100, 100}, {150, 100}, {200, 100}, {200.4, 140}, {200.8, 180}}, {{"width", 2}})
            << Points{{200, 120}, {201, 179}} << Points{{150, 140}, {206, 100}};
        // All five points lie on one line, each step 0.75 across and 7 up, so they can be merged.
        // The merged piece must still stop near the last point, at y 272, and leave y 266 clear.
        QTest::newRow("dense steep polyline")
            << shape("polyline", {{100, 300}, {100.75, 293}, {101.5, 286}, {102.25, 279}, {103, 272}}, {{"width", 2}})
            << Points{{101, 290}, {103, 273}} << Points{{103, 266}, {110, 290}};
    }

    void piecesReachTheirEnds()
    {
        QFETCH(QJsonObject, object);
        QFETCH(QList<QPointF>, painted);
        QFETCH(QList<QPointF>, clear);
        QImage image(500, 400, QImage::Format_ARGB32_Premultiplied);
        image.fill(Qt::white);
        QPainter painter(&image);
        painter.setRenderHint(QPainter::Antialiasing);
        painter.setClipRect(canvas().area);
        drawDrawing(painter, object, canvas(), false);
        // Painting is finished before the pixels are read.
        painter.end();
        // Any tint counts as painted, since an antialiased edge may be faint, whereas a clear
        // point has to be exactly white.
        for (const QPointF& p : painted)
            QVERIFY2(image.pixelColor(p.toPoint()) != QColor(Qt::white), qPrintable(QStringLiteral("(%1, %2)").arg(p.x()).arg(p.y())));
        for (const QPointF& p : clear)
            QCOMPARE(image.pixelColor(p.toPoint()), QColor(Qt::white));
    }

    // Long level and upright pieces are filled rather than stroked; they look as the engine's
    // stroke of them does, to a few levels of rounding, at any device pixel ratio.
    void longPiecesLookStroked_data()
    {
        QTest::addColumn<QJsonObject>("object");
        // Ends of the pieces, two by two.
        QTest::addColumn<QList<QPointF>>("pieces");
        QTest::addColumn<double>("ratio");
        using Lines = QList<QPointF>;
        // The fractional y makes the line cover its outer pixel rows only partly, which is where a
        // filled piece and a stroked one could differ.
        const QJsonObject level = shape("horizontal", {{120, 100.3}});
        const Lines across{{50, 100.3}, {450, 100.3}};
        QTest::newRow("level") << level << across << 1.0;
        QTest::newRow("level, ratio 2") << level << across << 2.0;
        // 1.2 wide at a ratio of 1.5 gives 1.8 device pixels, so neither the width nor the
        // position falls on whole pixels.
        QTest::newRow("upright, ratio 1.5, thin") << shape("vertical", {{200.6, 50}}, {{"width", 1.2}})
                                                  << Lines{{200.6, 20}, {200.6, 320}} << 1.5;
        QTest::newRow("rectangle") << shape("rectangle", {{80.25, 60.7}, {330.6, 250.1}})
                                   << Lines{{80.25, 60.7}, {330.6, 60.7}, {330.6, 60.7}, {330.6, 250.1},
                                            {330.6, 250.1}, {80.25, 250.1}, {80.25, 250.1}, {80.25, 60.7}}
                                   << 1.0;
    }

    void longPiecesLookStroked()
    {
        QFETCH(QJsonObject, object);
        QFETCH(QList<QPointF>, pieces);
        QFETCH(double, ratio);
        const DrawingCanvas c = canvas();
        const auto render = [&](const std::function<void(QPainter&)>& draw) {
            // The image grows with the ratio while the coordinates stay the same: at 1.5 it has
            // 750 x 600 pixels for the same 500 x 400 area.
            QImage image(int(500 * ratio), int(400 * ratio), QImage::Format_ARGB32_Premultiplied);
            image.setDevicePixelRatio(ratio);
            image.fill(Qt::white);
            QPainter painter(&image);
            painter.setRenderHint(QPainter::Antialiasing);
            painter.setClipRect(c.area);
            draw(painter);
            return image;
        };
        const QImage filled = render([&](QPainter& painter) { drawDrawing(painter, object, c, false); });
        const QImage stroked = render([&](QPainter& painter) {
            // The reference needs the same translucent fill beneath its sides. Entries 0 and 4 of
            // the pieces are opposite corners, (80.25, 60.7) and (330.6, 250.1). Antialiasing is
            // off for the fill only, so its edges fall on whole pixels.
            if (object.value("type") == "rectangle") {
                QColor fill(0x39, 0x7d, 0xf6, 40);
                painter.setRenderHint(QPainter::Antialiasing, false);
                painter.fillRect(QRectF(pieces[0], pieces[4]), fill);
                painter.setRenderHint(QPainter::Antialiasing);
            }
            // Colour and width repeat the painter's defaults for a drawing that names neither, so
            // this line has to change along with them. Square caps close the rectangle's corners.
            painter.setPen(QPen(QColor(0x39, 0x7d, 0xf6), object.value("width").toDouble(1.5), Qt::SolidLine, Qt::SquareCap));
            painter.drawLines(pieces.constData(), int(pieces.size() / 2));
        });
        // Makes sure that something was painted at all before the two images are compared.
        QVERIFY(filled != render([](QPainter&) {}));
        QVERIFY2(difference(filled, stroked) <= 4, qPrintable(QString::number(difference(filled, stroked))));
    }

    // Drawings painted in bands on several threads, layer by layer as they are recorded, look
    // as in one pass, where pieces, fills, labels and icons cross from one band into the next:
    // a row painted twice or left out, or a layer painted out of turn, shows in the
    // translucent fills. Slanted pieces that a band's edge cuts are rasterized from their cut
    // ends, up to five levels apart on their antialiased edges.
    void bandsPaintAsOnePass_data()
    {
        QTest::addColumn<double>("ratio");
        QTest::addColumn<int>("threads");
        QTest::newRow("ratio 1, 4 threads") << 1.0 << 4;
        QTest::newRow("ratio 1.5, 2 threads") << 1.5 << 2;
        QTest::newRow("ratio 2, 3 threads") << 2.0 << 3;
    }

    void bandsPaintAsOnePass()
    {
        QFETCH(double, ratio);
        QFETCH(int, threads);
        DrawingCanvas c = canvas();
        c.palette.setColor(QPalette::Base, Qt::white);
        DrawingLabels labels;
        c.labels = &labels;
        // The shapes overlap on purpose and their order in the list is the order of painting, so a
        // layer that comes too early or too late changes the blended colours.
        const QList<QJsonObject> objects{
            shape("ray", {{60.3, 300.7}, {140.2, 250.1}}),
            shape("forecast", {{60, 310}, {200, 60}, {440, 200}}),
            shape("fibonacci", {{120.4, 240.2}, {300.7, 70.9}}),
            shape("ellipse", {{90.5, 90.5}, {250.2, 290.8}}, {{"color", "#c95067"}}),
            shape("rectangle", {{200, 40}, {420.6, 180.3}}, {{"width", 4}}),
            shape("trend", {{70, 60}, {430, 300}}, {{"color", "#80397df6"}, {"width", 5}}),
            shape("polyline", {{100, 200}, {150, 120}, {151, 118}, {152, 116}, {300, 250}}, {{"width", 3}}),
            shape("horizontal", {{120, 150.5}}),
            shape("note", {{300.2, 145.6}}, {{"text", "支撑 12.5\nsecond line"}}),
            shape("long", {{330, 160}, {400, 110}, {420, 200}}),
            shape("icon", {{380, 240}}, DrawingIcons::builtIn("star")),
            shape("flag", {{250, 80}}, {{"text", "flag"}}),
            shape("parallel", {{100, 250}, {300, 200}, {200, 280}}),
        };
        // Drawings go into layers of `perLayer` each, a table among them at `table`; the bands
        // take the first `banded` layers.
        const auto render = [&](int parts, int perLayer, qsizetype table, int banded = 100) {
            QImage image(int(500 * ratio), int(400 * ratio), QImage::Format_ARGB32_Premultiplied);
            image.setDevicePixelRatio(ratio);
            image.fill(Qt::white);
            QPainter painter(&image);
            painter.setRenderHint(QPainter::Antialiasing);
            // A copy, because the table is inserted only in some renders and the shared list has
            // to stay as it is. A negative position means no table.
            QList<QJsonObject> drawn = objects;
            if (table >= 0)
                drawn.insert(table, shape("table", {{70, 270}}, {{"table", QJsonArray{QJsonArray{"a", "b"}, QJsonArray{"c"}}}}));
            DrawingLayers layers(painter, c.area, parts, banded);
            DrawingLayer* layer = nullptr;
            // A new layer starts at every multiple of perLayer. With the 13 drawings, 100 gives
            // one layer, 3 gives five and 1 gives thirteen.
            for (qsizetype i = 0; i < drawn.size(); ++i) {
                if (i % perLayer == 0)
                    layer = &layers.next();
                // Just the trend is recorded with the last argument set, so the bands also have to
                // deal with one drawing in that state.
                recordDrawing(*layer, readDrawing(drawn[i]), c, drawn[i].value("type") == "trend");
            }
            // The image may be read only after this call, as recorded layers need not have reached
            // the painter before it.
            layers.finish();
            return image;
        };
        // The reference: everything in a single layer and a single part.
        const QImage onePass = render(1, 100, -1);
        QVERIFY(onePass != QImage(onePass.size(), onePass.format()));
        for (int perLayer : {100, 3, 1}) {
            const int worst = difference(render(threads, perLayer, -1), onePass);
            QVERIFY2(worst <= 5, qPrintable(QStringLiteral("%1 a layer: %2").arg(perLayer).arg(worst)));
        }
        // One drawing to a layer and only the first four layers banded, so the other nine have to
        // follow by the other way and still land on top.
        const int beyond = difference(render(threads, 1, -1, 4), onePass);
        QVERIFY2(beyond <= 5, qPrintable(QStringLiteral("layers past those banded: %1").arg(beyond)));
        // Text is drawn on this thread: from its layer on, in one pass.
        const QImage withTable = render(1, 100, 5);
        // The table is the sixth drawing. With two to a layer it is the second one in the third
        // layer, so two layers come before its own and four after it.
        for (int perLayer : {100, 2}) {
            const int worst = difference(render(threads, perLayer, 5), withTable);
            QVERIFY2(worst <= 5, qPrintable(QStringLiteral("%1 a layer, table: %2").arg(perLayer).arg(worst)));
        }
    }

    // A kept reading follows every change of its object: an edited colour, moved point or
    // new text at the same place of the list is read afresh.
    void readingsFollowEdits()
    {
        DrawingReadings readings;
        QJsonObject object = shape("note", {{100, 100}, {120, 90}}, {{"color", "#c95067"}, {"text", "a"}});
        // The first argument is the drawing's place in the list. Place 0 is reused for each edit
        // below, so a reading kept by place alone would return the old values.
        QCOMPARE(readings.read(0, object).colour, QColor("#c95067"));
        object.insert("color", "#15946e");
        QCOMPARE(readings.read(0, object).colour, QColor("#15946e"));
        // Only the second point moves while colour and text stay, so comparing the first point or
        // the other fields would miss the change.
        object = shape("note", {{100, 100}, {130, 95}}, {{"color", "#15946e"}, {"text", "a"}});
        QCOMPARE(readings.read(0, object).anchors, (QList<QPointF>{{100, 100}, {130, 95}}));
        object.insert("text", "b");
        QCOMPARE(readings.read(0, object).text, QStringLiteral("b"));
        // A drawing without a colour gets the default one, and a second place does not disturb the
        // first.
        QCOMPARE(readings.read(1, shape("trend", {{1, 2}})).colour, QColor(0x39, 0x7d, 0xf6));
        // After the list is cut to one entry, place 1 is filled by another drawing and must not
        // return the trend that was there.
        readings.keep(1);
        QCOMPARE(readings.read(1, shape("ray", {{1, 2}})).type, QStringLiteral("ray"));
    }

    void tableColumnsAreCapped()
    {
        DrawingCanvas c = canvas();
        // A pane this large keeps its edges from limiting the box, so only the column rules decide
        // the width.
        c.area = QRectF(0, 0, 2000, 1000);
        // The second row is shorter than the first, so rows do not need equal lengths.
        const QJsonArray rows{QJsonArray{QString(40, 'x'), "a"}, QJsonArray{"b"}};
        const QRectF box = paintDrawing(nullptr, shape("table", {{10, 10}}, {{"table", rows}}), c, false).boundingRect();
        // The column with 40 letters stops at 210 and the one with a single letter takes 56, which
        // makes the box 266 wide.
        QCOMPARE(box.width(), 210.0 + 56.0);
    }

    void figures_data()
    {
        QTest::addColumn<QString>("text");
        QTest::addColumn<QString>("expected");
        // For a short position the gain comes from a falling price: (100 - 90) * 2 = 20 at the
        // target and (100 - 105) * 2 = -10 at the stop, a ratio of 10 to 5, or 2.
        QTest::newRow("short") << positionSummary(100, 90, 105, 2, false)
                               << QStringLiteral("开仓 100 · 数量 2\n目标 90 · 盈亏 20\n止损 105 · 盈亏 -10\n盈亏比 2");
        // The stop equals the entry, so the risk is zero and the ratio would be a division by
        // zero; a dash is shown in its place.
        QTest::newRow("long without risk") << positionSummary(100, 110, 100, 1, true)
                                           << QStringLiteral("开仓 100 · 数量 1\n目标 110 · 盈亏 10\n止损 100 · 盈亏 0\n盈亏比 —");
        // A start of zero allows no percentage. The amount line depends on that percentage and is
        // left out as well, although an amount of 1000 is given.
        QTest::newRow("ruler from zero") << rulerSummary(0, 5, QJsonValue(1000)) << QStringLiteral("Δ 5");
        // 10 of 200 is 5%, and 5% of 1000 is 50.
        QTest::newRow("ruler with amount") << rulerSummary(200, 210, QJsonValue(1000))
                                           << QStringLiteral("Δ 10 (5%)\n金额 1000 · 盈亏 50");
        // An undefined amount drops the second line. 0.5 / 3 also shows the rounding to seven
        // significant digits, 16.66667.
        QTest::newRow("ruler without amount") << rulerSummary(3, 3.5, QJsonValue(QJsonValue::Undefined))
                                              << QStringLiteral("Δ 0.5 (16.66667%)");
        // Seven digits are counted from the first one, not after the point: 1234.5678 keeps three
        // decimals.
        QTest::newRow("seven digits") << drawingNumber(1234.5678) << QStringLiteral("1234.568");
        // The product of two doubles need not be exactly 23.6; rounding removes the stray last
        // digits, and no trailing zeros are added.
        QTest::newRow("level") << drawingNumber(100 * 0.236) << QStringLiteral("23.6");
    }

    void figures()
    {
        QFETCH(QString, text);
        QFETCH(QString, expected);
        QCOMPARE(text, expected);
    }
};

TOVRA_TEST(DrawingPainterTest)

#include "drawing_painter_test.moc"
