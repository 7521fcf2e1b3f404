/*
 * Checks the theme's light and dark colours in two ways. One test fills a small style sheet that
 * holds nine placeholders and compares the whole result with a written-out string, so a changed
 * colour, a swapped pair or a placeholder left unfilled fails it. The other takes the palette for
 * each mode and measures its text colours against the Base colour.
 */
#include "support/test_registry.h"

#include "support/ink_contrast.h"
#include "ui/look/theme.h"

#include <QTest>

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
        // The mode's name is filled in as well as the colours, even inside a longer word:
        // x-@mode.png becomes x-dark.png.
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
        for (const bool dark : {false, true}) {
            const QPalette palette = themePalette(dark);
            for (const QPalette::ColorRole role : {QPalette::Text, QPalette::Link, QPalette::LinkVisited}) {
                const double contrast = contrastRatio(palette.color(role), palette.color(QPalette::Base));
                // The first failure ends the test, so the message names the role by its enum
                // number and the mode as 0 or 1.
                QVERIFY2(contrast >= 4.5, qPrintable(QStringLiteral("role %1, dark %2: %3").arg(role).arg(dark).arg(contrast)));
            }
        }
    }
};

TOVRA_TEST(ThemeColoursTest)
#include "theme_colours_test.moc"
