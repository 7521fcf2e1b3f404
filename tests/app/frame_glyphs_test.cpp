/*
 * Checks the icons drawn in the window frame against the chart's icon renderer, pixel for pixel.
 * One test collects the names from the push buttons of a live window, so a newly used icon is
 * checked without a list to maintain here. The others cover requests that draw nothing, and the
 * pixel size an icon hands out at two device ratios.
 */
#include "support/test_registry.h"

#include "app/frame_glyphs.h"
#include "app/window.h"
#include "chart/drawing_icons.h"

#include <QPushButton>
#include <QSet>
#include <QSettings>
#include <QTest>

class FrameGlyphsTest : public QObject {
    Q_OBJECT

private slots:
    // Every icon the frame names is in the frame's own resource and comes out exactly as the
    // chart's renderer draws that catalogue icon, in both themes.
    void frameIconsMatchTheCatalogue_data()
    {
        QTest::addColumn<bool>("dark");
        QTest::newRow("light") << false;
        QTest::newRow("dark") << true;
    }

    void frameIconsMatchTheCatalogue()
    {
        QFETCH(bool, dark);
        QSettings().clear();
        Window window;
        QSet<QString> names;
        for (const QPushButton* button : window.findChildren<QPushButton*>()) {
            const QString glyph = button->property("glyph").toString();
            if (!glyph.isEmpty())
                names.insert(glyph);
        }
        // Without this, a renamed property would leave the set empty and both loops below would
        // pass without checking anything.
        QVERIFY(names.size() > 10);
        // Gaps are collected before any drawing is compared, and sorted because a QSet has no
        // fixed order, so one failure lists them all.
        QStringList missing;
        for (const QString& name : std::as_const(names)) {
            if (frameGlyph(name, 40, dark).isNull())
                missing << name;
        }
        missing.sort();
        QVERIFY2(missing.isEmpty(), qPrintable(QStringLiteral("add with tools/make_frame_icons.py: ") + missing.join(u' ')));
        for (const QString& name : std::as_const(names))
            QVERIFY2(frameGlyph(name, 40, dark) == DrawingIcons::render(DrawingIcons::builtIn(name), 40, dark), qPrintable(name));
    }

    void unknownNameDrawsNothing()
    {
        QVERIFY(frameGlyph(QStringLiteral("no-such-icon"), 40, false).isNull());
        // This name does draw at other sizes, as the icon test below shows, so only the size of 0
        // can make it null.
        QVERIFY(frameGlyph(QStringLiteral("settings"), 0, false).isNull());
        QVERIFY(frameGlyphIcon(QStringLiteral("no-such-icon"), false).isNull());
    }

    // The icon draws the glyph at the size it is shown at, in device pixels, not a larger
    // image scaled down.
    void iconDrawsAtTheSizeShown_data()
    {
        QTest::addColumn<qreal>("ratio");
        QTest::addColumn<int>("side");
        QTest::newRow("1x") << 1.0 << 17;
        // The side is the logical 17 times the ratio: 17 × 2 = 34 device pixels.
        QTest::newRow("2x") << 2.0 << 34;
    }

    void iconDrawsAtTheSizeShown()
    {
        QFETCH(qreal, ratio);
        QFETCH(int, side);
        const QIcon icon = frameGlyphIcon(QStringLiteral("settings"), true);
        QVERIFY(!icon.isNull());
        const QImage shown = icon.pixmap(QSize(17, 17), ratio).toImage().convertToFormat(QImage::Format_ARGB32_Premultiplied);
        QImage drawn = frameGlyph(QStringLiteral("settings"), side, true).convertToFormat(QImage::Format_ARGB32_Premultiplied);
        // QCOMPARE on images also compares format and device pixel ratio, so both must agree
        // before the pixels are compared.
        drawn.setDevicePixelRatio(ratio);
        QCOMPARE(shown.size(), QSize(side, side));
        QCOMPARE(shown, drawn);
    }
};

TOVRA_TEST(FrameGlyphsTest)
#include "frame_glyphs_test.moc"
