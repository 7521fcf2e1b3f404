#include "support/test_registry.h"

#include "app/application_identity.h"
#include "app/window.h"
#include "app/window_style.h"
#include "chart/drawing_icons.h"

#include <QApplication>
#include <QFile>
#include <QFontDatabase>
#include <QFontInfo>
#include <QLabel>
#include <QTextBrowser>
#include <QPushButton>
#include <QRegularExpression>
#include <QSettings>
#include <QTest>

class ThemeTest : public QObject {
    Q_OBJECT

private slots:
    void init() { QSettings().clear(); }

    void templateHoldsEveryRule()
    {
        const QString sheet = themeStyleTemplate();
        const QStringList rules = sheet.split(u'\n', Qt::SkipEmptyParts);
        QCOMPARE(rules.size(), 141);
        for (const QString& rule : rules)
            QVERIFY2(rule.count(u'{') == 1 && rule.trimmed().endsWith(u'}'), qPrintable(rule));
        const QList<std::pair<const char*, int>> placeholders = {
            {"@edge", 28}, {"@muted", 27}, {"@surface", 20}, {"@txt", 14}, {"@blue", 16},
            {"@bg", 11},   {"@raised", 12}, {"@selected", 10}, {"@mode", 5}};
        for (const auto& [name, count] : placeholders)
            QCOMPARE(sheet.count(QLatin1String(name)), count);
    }

    void sheetOfEachTheme_data()
    {
        QTest::addColumn<bool>("dark");
        QTest::addColumn<QString>("background");
        QTest::addColumn<QString>("text");
        QTest::addColumn<QString>("selected");
        QTest::newRow("light") << false << "#f8f8f5" << "#1a1b18" << "#e7e9df";
        QTest::newRow("dark") << true << "#151713" << "#f0f0e9" << "#3e4339";
    }

    void sheetOfEachTheme()
    {
        QFETCH(bool, dark);
        QFETCH(QString, background);
        QFETCH(QString, text);
        QFETCH(QString, selected);
        const QString sheet = themeStyleSheet(dark);
        QVERIFY(!sheet.contains(u'@'));
        QVERIFY(sheet.contains(dark ? QLatin1String(":/assets/chevron-dark.png") : QLatin1String(":/assets/chevron-light.png")));
        // Every image the sheet names is compiled in: a missing one leaves its arrow blank.
        static const QRegularExpression image(QStringLiteral("url\\((:[^)]+)\\)"));
        int images = 0;
        for (const QRegularExpressionMatch& match : image.globalMatch(sheet)) {
            ++images;
            QVERIFY2(QFile::exists(match.captured(1)), qPrintable(match.captured(1)));
        }
        QCOMPARE(images, 5);
        QVERIFY(sheet.contains(QStringLiteral("QMainWindow, QDialog, QWidget#root { background: %1; }").arg(background)));
        // The accent is the text colour: checked and focused states draw in it.
        QVERIFY(sheet.contains(QStringLiteral("QPushButton:checked { background: %1; color: %2; border-color: %2; }").arg(selected, text)));
        QVERIFY(sheet.contains(QStringLiteral("QTabBar::tab:selected { border-bottom: 2px solid %1;").arg(text)));
        // Fixed colours that do not follow the theme.
        QVERIFY(sheet.contains(QLatin1String("QPushButton[rail=\"true\"]:checked { background: #155aeb; color: #fff; }")));
        QVERIFY(sheet.contains(QLatin1String("QFrame#quoteSummary { background: #20231e;")));

        const QPalette palette = themePalette(dark);
        QCOMPARE(palette.color(QPalette::Window).name(), background);
        QCOMPARE(palette.color(QPalette::Inactive, QPalette::WindowText).name(), text);
        QCOMPARE(palette.color(QPalette::Disabled, QPalette::Highlight).name(), selected);
        QCOMPARE(palette.color(QPalette::Base), themeColours(dark).surface);
        QCOMPARE(palette.color(QPalette::PlaceholderText), themeColours(dark).muted);
    }

    void toggleTwiceRestoresTheStart()
    {
        Window window;
        const QString sheet = qApp->styleSheet();
        const QPalette palette = QApplication::palette();
        auto* toggle = window.findChild<QPushButton*>(QStringLiteral("themeButton"));
        toggle->click();
        QVERIFY(window.darkTheme());
        QCOMPARE(QSettings().value(QStringLiteral("appearance/dark")).toBool(), true);
        QVERIFY(qApp->styleSheet() != sheet);
        QCOMPARE(QApplication::palette().color(QPalette::Window).name(), QStringLiteral("#151713"));
        toggle->click();
        QVERIFY(!window.darkTheme());
        QCOMPARE(QSettings().value(QStringLiteral("appearance/dark")).toBool(), false);
        QCOMPARE(qApp->styleSheet(), sheet);
        for (auto role : {QPalette::Window, QPalette::Text, QPalette::Button, QPalette::Highlight, QPalette::PlaceholderText})
            QCOMPARE(QApplication::palette().color(role), palette.color(role));
        QCOMPARE(QApplication::font().pixelSize(), 14);
    }

    // The program sets its look before building the window, so that buttons without a font of
    // their own in the style sheet show the interface font from the start, not after a toggle.
    void plainButtonsStartInTheInterfaceFont()
    {
        // As a new process has it: the platform's font and no style sheet yet.
        qApp->setStyleSheet(QString());
        QApplication::setFont(QFontDatabase::systemFont(QFontDatabase::GeneralFont));
        setApplicationLook();
        {
            Window window;
            window.show();
            for (const char* name : {"accountButton", "tovraUpdate", "themeButton"}) {
                auto* button = window.findChild<QPushButton*>(QLatin1String(name));
                QVERIFY2(button, name);
                QCOMPARE(QFontInfo(button->font()).pixelSize(), 14);
            }
        }
        QCOMPARE(QApplication::font().pixelSize(), 14);
    }

    void brandMarkFollowsTheTheme()
    {
        Window window;
        auto* brand = window.findChild<QPushButton*>(QStringLiteral("brandButton"));
        QVERIFY(brand->text().isEmpty());
        QCOMPARE(brand->iconSize(), QSize(120, 44));
        const QImage light = brand->icon().pixmap(QSize(120, 44), 2.0).toImage();
        window.applyTheme(true);
        const QImage dark = brand->icon().pixmap(QSize(120, 44), 2.0).toImage();
        QVERIFY(!light.isNull() && !dark.isNull());
        QVERIFY(light != dark);
        // The letter's left leg is filled in the text colour of each theme.
        const QColor ink = dark.pixelColor(dark.width() * 10 / 240, dark.height() * 76 / 88);
        QCOMPARE(ink.name(), QStringLiteral("#f0f0e9"));
    }

    // Glyph buttons show their catalogue icon drawn for the theme and no stand-in character.
    void glyphIconsFollowTheTheme()
    {
        Window window;
        for (const char* name : {"toggleNavigation", "preferences"}) {
            auto* button = window.findChild<QPushButton*>(QLatin1String(name));
            QVERIFY(button->text().isEmpty());
            QVERIFY(!button->property("glyph").toString().isEmpty());
        }
        auto* toggle = window.findChild<QPushButton*>(QStringLiteral("toggleNavigation"));
        window.applyTheme(false);
        const QImage light = toggle->icon().pixmap(QSize(40, 40)).toImage();
        window.applyTheme(true);
        const QImage dark = toggle->icon().pixmap(QSize(40, 40)).toImage();
        QVERIFY(!light.isNull());
        QVERIFY(light != dark);
        QCOMPARE(dark, DrawingIcons::render(DrawingIcons::builtIn("panel-left"), 40, true).convertToFormat(dark.format()));
        int glyphs = 0;
        for (QPushButton* button : window.findChildren<QPushButton*>()) {
            if (!button->property("glyph").toString().isEmpty()) {
                ++glyphs;
                QVERIFY2(!button->icon().isNull(), qPrintable(button->property("glyph").toString()));
            }
        }
        QVERIFY(glyphs > 10);
    }

    // A text view that asks for no frame gets none from the style sheet (the article reader,
    // the news list's story and the Core evidence).
    void textViewsKeepTheirFrameShape()
    {
        Window window;
        auto* view = new QTextBrowser(&window);
        view->setFrameShape(QFrame::NoFrame);
        view->resize(200, 100);
        view->ensurePolished();
        QCOMPARE(view->contentsRect(), view->rect());
    }

    void laterRulesWin()
    {
        Window window;
        // The section title's later rule sets 18 pixels over the earlier 24.
        QLabel section(QStringLiteral("全球"), &window);
        section.setObjectName(QStringLiteral("homeSection"));
        section.ensurePolished();
        QCOMPARE(section.font().pixelSize(), 18);
        QLabel hero(QStringLiteral("全球"), &window);
        hero.setObjectName(QStringLiteral("homeHero"));
        hero.ensurePolished();
        QCOMPARE(hero.font().pixelSize(), 32);
        // The interface font's families, whose CJK face follows the language.
        QCOMPARE(hero.font().families(), QApplication::font().families());
    }
};

TOVRA_TEST(ThemeTest)
#include "theme_test.moc"
