#include "app_fixtures.h"
#include "support/service_fixture.h"
#include "support/test_registry.h"
#include "support/wheel_notch.h"

#include "app/window.h"

#include <QAbstractItemView>
#include <QApplication>
#include <QCalendarWidget>
#include <QComboBox>
#include <QDateEdit>
#include <QLabel>
#include <QPushButton>
#include <QScrollArea>
#include <QScrollBar>
#include <QSettings>
#include <QTabBar>
#include <QTabWidget>
#include <QTest>

#include <memory>

namespace {

// The scrolling page on screen: the shown scroll area the page layout made.
QScrollArea* shownPageScroll(Window& window)
{
    for (QScrollArea* area : window.findChildren<QScrollArea*>(QStringLiteral("pageScroll"))) {
        if (area->isVisible())
            return area;
    }
    return nullptr;
}

// The real window at its minimum size, shown and active.
std::unique_ptr<Window> smallestWindow()
{
    auto window = std::make_unique<Window>();
    window->resize(window->minimumSize());
    window->show();
    QApplication::setActiveWindow(window.get());
    if (!QTest::qWaitForWindowActive(window.get()))
        return nullptr;
    return window;
}

// The shown tab row named so by its object name, its accessible name or one of its tabs.
QTabBar* shownTabRow(Window& window, const QString& name)
{
    for (QTabBar* row : window.findChildren<QTabBar*>()) {
        if (!row->isVisible())
            continue;
        bool named = row->objectName() == name || row->accessibleName() == name;
        for (int tab = 0; tab < row->count() && !named; ++tab)
            named = row->tabText(tab) == name;
        if (named)
            return row;
    }
    return nullptr;
}

// The scroll bar of the nearest area around the widget that has room to scroll: the page a
// wheel over it should move.
QScrollBar* pageScrollAround(QWidget* widget)
{
    for (QWidget* around = widget->parentWidget(); around; around = around->parentWidget()) {
        auto* area = qobject_cast<QAbstractScrollArea*>(around);
        if (area && area->verticalScrollBar()->maximum() > 0)
            return area->verticalScrollBar();
    }
    return nullptr;
}

// The IPO page says so on its status line from the moment it starts a read until the reply.
bool readingIpo(QWidget* page)
{
    for (QLabel* label : page->findChildren<QLabel*>()) {
        if (label->isVisible() && label->text() == QStringLiteral("正在读取日历…"))
            return true;
    }
    return false;
}

}  // namespace

// Pages in the real window: the quant page opened from the rail starts at its top, and a
// wheel turned over a box, a month grid or a tab row that does not have the focus scrolls the
// page.
class PageWheelWindowTest : public QObject {
    Q_OBJECT

    ServiceFixture fx;

private slots:
    void init()
    {
        QSettings().clear();
        QVERIFY(fx.start());
    }
    void cleanup() { QSettings().clear(); }

    void quantPageFromTheRail()
    {
        Window window;
        window.resize(window.minimumSize());
        window.show();
        QApplication::setActiveWindow(&window);
        QVERIFY(QTest::qWaitForWindowActive(&window));
        auto* rail = window.findChild<QPushButton*>(QStringLiteral("feature_quant"));
        rail->click();
        QScrollArea* page = shownPageScroll(window);
        QVERIFY(page);
        QScrollBar* scroll = page->verticalScrollBar();
        QVERIFY(scroll->maximum() > 0);
        auto* box = page->findChild<QComboBox*>();
        QCOMPARE(box->accessibleName(), QStringLiteral("量化工作区"));
        QVERIFY(!box->hasFocus());

        // One notch over the workspace box scrolls the page and leaves the box as it was.
        const int place = box->currentIndex();
        wheelNotchDown(box);
        QCOMPARE(box->currentIndex(), place);
        QVERIFY(scroll->value() > 0);

        // Left scrolled to its end, the page is shown from its top when the rail opens it again.
        scroll->setValue(scroll->maximum());
        window.navigate(Window::HomePage);
        rail->click();
        QCOMPARE(shownPageScroll(window), page);
        QCOMPARE(scroll->value(), 0);
        auto* tabs = page->findChild<QTabWidget*>();
        QVERIFY(page->viewport()->rect().contains(tabs->tabBar()->mapTo(page->viewport(), QPoint(0, 0))));
    }

    // A card of the quant page's overview, pressed with the pointer (so it holds the focus when
    // its tab goes), opens its place from the top, not where the focus moved to.
    void quantPlaceFromACard()
    {
        Window window;
        window.resize(window.minimumSize());
        window.show();
        QApplication::setActiveWindow(&window);
        QVERIFY(QTest::qWaitForWindowActive(&window));
        window.findChild<QPushButton*>(QStringLiteral("feature_quant"))->click();
        QScrollArea* page = shownPageScroll(window);
        QVERIFY(page);
        QPushButton* card = nullptr;
        for (QPushButton* each : page->findChildren<QPushButton*>(QStringLiteral("researchDestination"))) {
            if (each->accessibleName() == QStringLiteral("模型代码") && each->isVisible())
                card = each;
        }
        QVERIFY(card);
        QTest::mouseClick(card, Qt::LeftButton);
        auto* tabs = page->findChild<QTabWidget*>();
        QVERIFY(tabs->currentIndex() != 0);
        QVERIFY(page->verticalScrollBar()->maximum() > 0);
        QCOMPARE(page->verticalScrollBar()->value(), 0);
    }

    // On the IPO page's subscription tab, a notch over the month grid with the focus
    // elsewhere scrolls the page: the month and both date fields stay, and the records are not
    // read again.
    void ipoMonthGridLeavesTheWheelToThePage()
    {
        fx.own->on("GET", QStringLiteral("/api/tovra-workbench/ipo"), Reply::json(200, R"({"items":[]})"));
        std::unique_ptr<Window> window = smallestWindow();
        QVERIFY(window);
        window->routeFeature(QStringLiteral("ipo"));
        QTabBar* tabs = shownTabRow(*window, QStringLiteral("A 股申购"));
        QVERIFY(tabs);
        QTest::mouseClick(tabs, Qt::LeftButton, {}, tabs->tabRect(1).center());
        QCOMPARE(tabs->currentIndex(), 1);
        QWidget* page = tabs->parentWidget();
        QTRY_COMPARE_WITH_TIMEOUT(fx.own->count("GET", QStringLiteral("/api/tovra-workbench/ipo")), 1, 10000);
        QTRY_VERIFY_WITH_TIMEOUT(!readingIpo(page), 10000);

        auto* grid = page->findChild<QCalendarWidget*>();
        QVERIFY(grid && grid->isVisible() && !grid->hasFocus());
        const QList<QDateEdit*> dates = page->findChildren<QDateEdit*>();
        QCOMPARE(dates.size(), 2);
        const QDate start = dates.at(0)->date();
        const QDate end = dates.at(1)->date();
        const int month = grid->monthShown();
        const int year = grid->yearShown();
        QScrollBar* scroll = pageScrollAround(grid);
        QVERIFY(scroll);
        const int at = scroll->value();

        wheelNotchDown(grid->findChild<QAbstractItemView*>()->viewport());
        QCOMPARE(grid->monthShown(), month);
        QCOMPARE(grid->yearShown(), year);
        QCOMPARE(dates.at(0)->date(), start);
        QCOMPARE(dates.at(1)->date(), end);
        QVERIFY(!readingIpo(page));
        QVERIFY(scroll->value() > at);
    }

    // A notch over a tab row with the focus elsewhere scrolls the page around it and leaves the
    // tab as it was: a tab row by itself, one heading a card, a tab widget's.
    void aTabRowLeavesTheWheelToThePage_data()
    {
        QTest::addColumn<QString>("place");
        QTest::addColumn<QString>("row");
        QTest::newRow("hot: trading activity") << QStringLiteral("hot") << QStringLiteral("hotActivityTabs");
        QTest::newRow("market brief: rankings") << QStringLiteral("briefing") << QStringLiteral("热门榜");
        QTest::newRow("quant research") << QStringLiteral("quant") << QStringLiteral("研究数据");
    }

    void aTabRowLeavesTheWheelToThePage()
    {
        QFETCH(QString, place);
        QFETCH(QString, row);
        // The market brief is read for members only; an edition without rows still has its tabs.
        fx.own->on("GET", QStringLiteral("/api/terminal/market-briefing"),
                   Reply::json(200, R"({"generatedAt":"2026-12-01T01:30:00Z","market":"us"})"));
        std::unique_ptr<Window> window = smallestWindow();
        QVERIFY(window);
        window->membership(QStringLiteral("alice"), QStringLiteral("acc-1"));
        window->routeFeature(place);
        QTabBar* tabs = nullptr;
        QTRY_VERIFY_WITH_TIMEOUT((tabs = shownTabRow(*window, row)), 10000);
        QVERIFY(tabs->count() > tabs->currentIndex() + 1);  // one notch down would pick the next tab
        QVERIFY(!tabs->hasFocus());
        QScrollBar* scroll = pageScrollAround(tabs);
        QVERIFY(scroll);
        const int tab = tabs->currentIndex();
        const int at = scroll->value();

        wheelNotchDown(tabs);
        QCOMPARE(tabs->currentIndex(), tab);
        QVERIFY(scroll->value() > at);
    }
};

TOVRA_TEST(PageWheelWindowTest)
#include "page_wheel_window_test.moc"
