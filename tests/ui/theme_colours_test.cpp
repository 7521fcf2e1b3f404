#include "support/test_registry.h"

#include "ui/theme.h"

#include <QTest>

#include <cmath>

class ThemeColoursTest : public QObject {
    Q_OBJECT

private slots:
    void fillsEveryPlaceholder_data()
    {
        QTest::addColumn<bool>("dark");
        QTest::addColumn<QString>("filled");
        QTest::newRow("light") << false
                               << "a { background: #f8f8f5; b: #ffffff; c: #eeeee8; d: #1a1b18; e: #64675e; f: #ddded6; "
                                  "g: #e7e9df; h: #1a1b18; i: url(x-light.png); }";
        QTest::newRow("dark") << true
                              << "a { background: #151713; b: #20231e; c: #2d302a; d: #f0f0e9; e: #b1b3a9; f: #41453c; "
                                 "g: #3e4339; h: #f0f0e9; i: url(x-dark.png); }";
    }

    // Each placeholder takes its own colour; the accent (@blue) is the text colour.
    void fillsEveryPlaceholder()
    {
        QFETCH(bool, dark);
        QFETCH(QString, filled);
        const QString sheet = QStringLiteral("a { background: @bg; b: @surface; c: @raised; d: @txt; e: @muted; f: @edge; "
                                             "g: @selected; h: @blue; i: url(x-@mode.png); }");
        QCOMPARE(fillThemeColours(sheet, dark), filled);
    }

    // Every text the palette draws on a view's surface stays readable there: links too.
    void paletteTextsContrastWithTheSurface()
    {
        const auto luminance = [](const QColor& colour) {
            const auto channel = [](double value) {
                return value <= 0.03928 ? value / 12.92 : std::pow((value + 0.055) / 1.055, 2.4);
            };
            return 0.2126 * channel(colour.redF()) + 0.7152 * channel(colour.greenF()) + 0.0722 * channel(colour.blueF());
        };
        for (const bool dark : {false, true}) {
            const QPalette palette = themePalette(dark);
            const double surface = luminance(palette.color(QPalette::Base));
            for (const QPalette::ColorRole role : {QPalette::Text, QPalette::Link, QPalette::LinkVisited}) {
                const double shown = luminance(palette.color(role));
                const double contrast = (std::max(shown, surface) + 0.05) / (std::min(shown, surface) + 0.05);
                QVERIFY2(contrast >= 4.5, qPrintable(QStringLiteral("role %1, dark %2: %3").arg(role).arg(dark).arg(contrast)));
            }
        }
    }
};

TOVRA_TEST(ThemeColoursTest)
#include "theme_colours_test.moc"
