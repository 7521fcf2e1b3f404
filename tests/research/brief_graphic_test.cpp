#include "research/brief_graphic.h"

#include "support/test_registry.h"

#include <QImage>
#include <QJsonArray>
#include <QTest>

namespace {

QImage painted(int kind, const QJsonObject& section, bool dark, QSize size = QSize(400, 200))
{
    BriefGraphic graphic(kind, section);
    QPalette palette = graphic.palette();
    palette.setColor(QPalette::Window, dark ? QColor("#1b1c19") : QColor("#f7f7f4"));
    palette.setColor(QPalette::WindowText, dark ? QColor("#ecece6") : QColor("#1b1c19"));
    graphic.setPalette(palette);
    graphic.resize(size);
    QImage image(size, QImage::Format_ARGB32);
    image.fill(Qt::transparent);
    graphic.render(&image, QPoint(), QRegion(), QWidget::RenderFlags());  // no background of its own
    return image;
}

}  // namespace

// What the palette changes in the painted graphics: the histogram's band colours follow it,
// the heat map keeps one set of colours, and nothing is painted where a graphic has nothing.
class BriefGraphicTest : public QObject {
    Q_OBJECT

private slots:
    void coloursFollowThePalette()
    {
        QJsonArray bins;
        for (int count : {10, 20, 40, 20, 10})
            bins.append(QJsonObject{{"count", count}});
        const QJsonObject breadth{{"bins", bins}};
        // The middle bar's centre, in the flat colour of each palette.
        QCOMPARE(painted(2, breadth, false).pixelColor(200, 120).name(), QStringLiteral("#6b6d65"));
        QCOMPARE(painted(2, breadth, true).pixelColor(200, 120).name(), QStringLiteral("#b0b0a9"));

        const QJsonObject sectors{{"items", QJsonArray{QJsonObject{{"name", "A"}, {"changePct", -1}, {"marketCap", 3}},
                                                       QJsonObject{{"name", "B"}, {"changePct", 2}, {"marketCap", 1}}}}};
        for (bool dark : {false, true}) {
            const QImage map = painted(3, sectors, dark);
            QCOMPARE(map.pixelColor(20, 190).name(), QStringLiteral("#ae402d"));
            QCOMPARE(map.pixelColor(380, 190).name(), QStringLiteral("#17694b"));
            QCOMPARE(map.pixelColor(300, 100).alpha(), 0);  // the gap between the cells
        }
    }

    void emptyGraphicsPaintNothingOrTheirNote()
    {
        const QImage map = painted(3, {{"items", QJsonArray{QJsonObject{{"marketCap", 0}, {"changePct", 1}}}}}, false);
        bool blank = true;
        for (int y = 0; y < map.height() && blank; y += 7)
            for (int x = 0; x < map.width() && blank; x += 7)
                blank = map.pixelColor(x, y).alpha() == 0;
        QVERIFY(blank);

        // One admitted point: the note in the middle, no line.
        const QImage line = painted(0, {{"points", QJsonArray{QJsonObject{{"time", "2024-05-06T01:30:00Z"}, {"value", 1}}}}},
                                    false, QSize(208, 70));
        bool inked = false;
        for (int x = 60; x < 150 && !inked; ++x)
            inked = line.pixelColor(x, 35).alpha() > 0;
        QVERIFY(inked);
        QCOMPARE(line.pixelColor(4, 4).alpha(), 0);
    }
};

TOVRA_TEST(BriefGraphicTest)
#include "brief_graphic_test.moc"
