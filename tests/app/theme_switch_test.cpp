#include "support/test_registry.h"
#include "support/theme_restore.h"

#include "app/window.h"

#include <QApplication>
#include <QHash>
#include <QPointer>
#include <QSettings>
#include <QTest>

#include <algorithm>

namespace {

// Counts the style changes each widget is told of while it is installed on the application.
class StyleChangeCounter : public QObject {
public:
    QHash<const QObject*, int> counts;

protected:
    bool eventFilter(QObject* watched, QEvent* event) override
    {
        if (event->type() == QEvent::StyleChange && watched->isWidgetType())
            ++counts[watched];
        return false;
    }
};

// The palette of each widget of the window on screen now.
using Palettes = QList<std::pair<QPointer<QWidget>, QPalette>>;

Palettes shownPalettes(QWidget* window)
{
    Palettes shown;
    for (QWidget* widget : window->findChildren<QWidget*>()) {
        if (widget->isVisible())
            shown.append({widget, widget->palette()});
    }
    return shown;
}

QString describe(const QWidget* widget)
{
    return QString::fromLatin1(widget->metaObject()->className()) + QLatin1Char('#') + widget->objectName();
}

// Lists the first faults found and fails when there is any.
void report(const QStringList& faults)
{
    for (const QString& fault : faults.first(std::min<qsizetype>(faults.size(), 20)))
        qWarning("%s", qPrintable(fault));
    QVERIFY2(faults.isEmpty(), qPrintable(QString::number(faults.size()) + QStringLiteral(" widgets, the first listed above")));
}

// Shows the window with the quote page, a table page, the research panel and terminal pages
// opened once and the home page on screen; false when the window never showed.
bool openPages(Window& window)
{
    window.resize(1280, 800);
    window.show();
    if (!QTest::qWaitForWindowExposed(&window))
        return false;
    for (const int page : {Window::QuotePage, Window::MarketsPage, Window::ResearchPage})
        window.navigate(page);
    window.routeArea(QStringLiteral("supply"), QString());
    for (const char* feature : {"hot", "analysis", "quant"})
        window.routeFeature(QLatin1String(feature));
    window.navigate(Window::HomePage);
    QCoreApplication::processEvents();
    return true;
}

}  // namespace

// A theme switch with pages built restyles each widget on screen once and leaves the hidden
// pages until they are next shown, when they look as the new theme draws them.
class ThemeSwitchTest : public QObject {
    Q_OBJECT

private slots:
    void init() { QSettings().clear(); }
    void cleanup() { QSettings().clear(); }

    void directions_data()
    {
        QTest::addColumn<bool>("dark");
        QTest::newRow("light to dark") << false;
        QTest::newRow("dark to light") << true;
    }

    void shownWidgetsAreRestyledOnceAndHiddenOnesNot_data() { directions_data(); }
    void shownWidgetsAreRestyledOnceAndHiddenOnesNot()
    {
        QFETCH(bool, dark);
        const auto restore = restoreThemeAtEnd();
        QSettings().setValue(QStringLiteral("appearance/dark"), dark);
        Window window;
        QVERIFY(openPages(window));
        QVERIFY(window.darkTheme() == dark);
        StyleChangeCounter counter;
        qApp->installEventFilter(&counter);
        window.applyTheme(!dark);
        qApp->removeEventFilter(&counter);
        QStringList faults;
        int hidden = 0;
        for (QWidget* widget : window.findChildren<QWidget*>()) {
            const int count = counter.counts.value(widget);
            hidden += widget->isVisible() ? 0 : 1;
            if (count > (widget->isVisible() ? 1 : 0))
                faults << QStringLiteral("%1 %2 restyled %3 times")
                              .arg(describe(widget), QLatin1String(widget->isVisible() ? "shown" : "hidden"))
                              .arg(count);
        }
        QVERIFY(hidden > 1000);
        report(faults);
    }

    void hiddenPagesTakeTheNewColoursWhenShown_data() { directions_data(); }
    void hiddenPagesTakeTheNewColoursWhenShown()
    {
        QFETCH(bool, dark);
        const auto restore = restoreThemeAtEnd();
        QSettings().setValue(QStringLiteral("appearance/dark"), dark);
        Window window;
        QVERIFY(openPages(window));
        window.applyTheme(!dark);
        // The page on screen at once, then each page hidden at the switch as it is shown.
        Palettes seen = shownPalettes(&window);
        const auto show = [&](auto route) {
            route();
            QCoreApplication::processEvents();
            seen += shownPalettes(&window);
        };
        for (const int page : {Window::QuotePage, Window::MarketsPage, Window::ResearchPage})
            show([&] { window.navigate(page); });
        show([&] { window.routeArea(QStringLiteral("supply"), QString()); });
        for (const char* feature : {"hot", "analysis", "quant"})
            show([&] { window.routeFeature(QLatin1String(feature)); });
        // What Qt gives every widget when the application's sheet is set anew, ancestors first.
        qApp->setStyleSheet(qApp->styleSheet() + QLatin1Char('\n'));
        QStringList faults;
        for (const auto& [widget, palette] : std::as_const(seen)) {
            if (widget && widget->palette() != palette)
                faults << QStringLiteral("%1 not in the new colours").arg(describe(widget));
        }
        QVERIFY(seen.size() > 500);
        report(faults);
    }
};

TOVRA_TEST(ThemeSwitchTest)
#include "theme_switch_test.moc"
