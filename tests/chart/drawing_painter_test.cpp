#include "support/test_registry.h"

#include "chart/drawing_painter.h"

#include <QImage>
#include <QJsonArray>
#include <QPainter>
#include <QTest>

namespace {

// A pane of 400 x 300 at (50, 20) where an anchor's time is its x and its price its y.
DrawingCanvas canvas()
{
    DrawingCanvas c;
    c.area = QRectF(50, 20, 400, 300);
    c.map = [](const QJsonObject& anchor) {
        return QPointF(anchor.value("time").toDouble(), anchor.value("price").toDouble());
    };
    QFont font;
    font.setPixelSize(12);
    c.font = font;
    return c;
}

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

}  // namespace

class DrawingPainterTest : public QObject {
    Q_OBJECT

private slots:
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
        QTest::newRow("ray runs on from its second point")
            << shape("ray", {{100, 100}, {150, 100}}) << Points{{440, 100}} << Points{{60, 100}};
        QTest::newRow("vertical extended inside")
            << shape("extended", {{200, 100}, {200, 150}}) << Points{{200, 22}, {200, 318}} << Points{};
        QTest::newRow("vertical extended outside") << shape("extended", {{20, 100}, {20, 150}}) << Points{} << Points{{20, 100}, {52, 100}};
        QTest::newRow("polyline of one point") << shape("polyline", {{200, 100}}) << Points{} << Points{{200, 100}};
        QTest::newRow("rectangle is filled") << shape("rectangle", {{100, 100}, {200, 200}}) << Points{{150, 150}} << Points{{250, 150}};
        QTest::newRow("parallel band") << shape("parallel", {{100, 100}, {300, 100}, {200, 160}}) << Points{{200, 130}} << Points{{200, 200}};
        QTest::newRow("text outside the pane") << shape("text", {{20, 100}}, {{"text", "hello"}}) << Points{} << Points{{25, 105}};
        QTest::newRow("note label") << shape("note", {{100, 100}}, {{"text", "hello"}}) << Points{{104, 104}} << Points{{98, 98}};
        QTest::newRow("flag pennant") << shape("flag", {{100, 200}}) << Points{{105, 177}} << Points{{140, 177}};
        QTest::newRow("icon square of size 500 is 160") << shape("icon", {{250, 170}}, {{"size", 500}, {"glyph", "x"}})
                                                         << Points{{171, 171}} << Points{{169, 171}};
        QTest::newRow("icon square of size 4 is 12") << shape("icon", {{250, 170}}, {{"size", 4}, {"glyph", "x"}})
                                                       << Points{{245, 165}} << Points{{243, 170}};
    }

    void regions()
    {
        QFETCH(QJsonObject, object);
        QFETCH(QList<QPointF>, inside);
        QFETCH(QList<QPointF>, outside);
        const DrawingCanvas c = canvas();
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

    void labelIsPinnedAndWrapped()
    {
        const DrawingCanvas c = canvas();
        const QString unbroken(400, QLatin1Char('w'));
        const QRectF pinned = paintDrawing(nullptr, shape("note", {{440, 100}}, {{"text", unbroken}}), c, false).boundingRect();
        QCOMPARE(pinned.left(), 50.0);
        const QString words = QStringLiteral("word ").repeated(100);
        const QRectF wrapped = paintDrawing(nullptr, shape("note", {{440, 100}}, {{"text", words}}), c, false).boundingRect();
        QVERIFY(wrapped.width() <= 340.5);
        QCOMPARE(wrapped.right(), 450.0);
        const QRectF wide = paintDrawing(nullptr, shape("note", {{440, 100}}, {{"text", "a b"}}), c, false).boundingRect();
        QCOMPARE(wide.right(), 450.0);
    }

    void tableColumnsAreCapped()
    {
        DrawingCanvas c = canvas();
        c.area = QRectF(0, 0, 2000, 1000);
        const QJsonArray rows{QJsonArray{QString(40, 'x'), "a"}, QJsonArray{"b"}};
        const QRectF box = paintDrawing(nullptr, shape("table", {{10, 10}}, {{"table", rows}}), c, false).boundingRect();
        QCOMPARE(box.width(), 210.0 + 56.0);
    }

    void figures_data()
    {
        QTest::addColumn<QString>("text");
        QTest::addColumn<QString>("expected");
        QTest::newRow("short") << positionSummary(100, 90, 105, 2, false)
                               << QStringLiteral("开仓 100 · 数量 2\n目标 90 · 盈亏 20\n止损 105 · 盈亏 -10\n盈亏比 2");
        QTest::newRow("long without risk") << positionSummary(100, 110, 100, 1, true)
                                           << QStringLiteral("开仓 100 · 数量 1\n目标 110 · 盈亏 10\n止损 100 · 盈亏 0\n盈亏比 —");
        QTest::newRow("ruler from zero") << rulerSummary(0, 5, QJsonValue(1000)) << QStringLiteral("Δ 5");
        QTest::newRow("ruler with amount") << rulerSummary(200, 210, QJsonValue(1000))
                                           << QStringLiteral("Δ 10 (5%)\n金额 1000 · 盈亏 50");
        QTest::newRow("ruler without amount") << rulerSummary(3, 3.5, QJsonValue(QJsonValue::Undefined))
                                              << QStringLiteral("Δ 0.5 (16.66667%)");
        QTest::newRow("seven digits") << drawingNumber(1234.5678) << QStringLiteral("1234.568");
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
