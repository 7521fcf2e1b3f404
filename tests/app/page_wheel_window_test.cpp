#include "support/json_fixtures.h"
#include "support/keyboard_focus.h"
#include "support/service_fixture.h"
#include "support/test_registry.h"
#include "support/wheel_notch.h"

#include "account_support.h"
#include "app/window.h"
#include "app_fixtures.h"

#include <QAbstractItemView>
#include <QApplication>
#include <QCalendarWidget>
#include <QComboBox>
#include <QDateEdit>
#include <QJsonArray>
#include <QLabel>
#include <QPushButton>
#include <QScrollArea>
#include <QScrollBar>
#include <QSettings>
#include <QStackedWidget>
#include <QTabBar>
#include <QTabWidget>
#include <QTest>

#include <memory>

namespace {

// The page shown in the window's page stack.
QWidget* shownPage(Window& window)
{
    return window.findChild<QStackedWidget*>(QStringLiteral("mainTabs"))->currentWidget();
}

// The scroll areas of the page shown that are on screen: the page itself when it is one.
QList<QScrollArea*> shownScrollAreas(Window& window)
{
    QWidget* page = shownPage(window);
    QList<QScrollArea*> areas;
    if (auto* itself = qobject_cast<QScrollArea*>(page))
        areas.append(itself);
    for (QScrollArea* area : page->findChildren<QScrollArea*>()) {
        if (area->isVisible())
            areas.append(area);
    }
    return areas;
}

// Scrolls every scroll area of the page shown to its end; how many moved.
int scrollShownPageToEnd(Window& window)
{
    int moved = 0;
    for (QScrollArea* area : shownScrollAreas(window)) {
        QScrollBar* bar = area->verticalScrollBar();
        if (bar->maximum() > bar->minimum()) {
            bar->setValue(bar->maximum());
            ++moved;
        }
    }
    return moved;
}

// A box of the page shown, by the caption over it or, without one, by its accessible name.
QComboBox* shownBox(Window& window, const QString& name)
{
    QWidget* page = shownPage(window);
    for (QLabel* caption : page->findChildren<QLabel*>()) {
        auto* box = qobject_cast<QComboBox*>(caption->buddy());
        if (box && caption->isVisible() && box->isVisible() && caption->text() == name)
            return box;
    }
    for (QComboBox* box : page->findChildren<QComboBox*>()) {
        if (box->isVisible() && box->accessibleName() == name)
            return box;
    }
    return nullptr;
}

// A key pressed as the user presses it: it goes to the widget holding the focus.
void pressKey(Qt::Key key)
{
    QVERIFY(QApplication::focusWidget());
    QTest::keyClick(QApplication::focusWidget(), key);
}

QJsonObject marketTag(const QString& id, const QString& label)
{
    return {{QStringLiteral("id"), id}, {QStringLiteral("workspace"), QStringLiteral("stocks")},
            {QStringLiteral("kind"), QStringLiteral("market_scope")}, {QStringLiteral("label"), label}};
}

// A published market brief long enough to scroll at the window's smallest size.
QJsonObject marketBrief()
{
    QJsonArray active;
    for (int i = 0; i < 25; ++i)
        active.append(QJsonObject{{"name", QStringLiteral("Row %1").arg(i)}, {"symbol", QStringLiteral("R%1").arg(i)},
                                  {"currency", "USD"}, {"price", 10.5}, {"changePct", 1.0}, {"volume", 123456}});
    return {{"generatedAt", "2024-05-06T07:30:00Z"}, {"market", "us"}, {"rankings", QJsonObject{{"active", active}}}};
}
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
    if (!showActive(window.get()))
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

// Pages in the real window: a place opened from the rail starts at the top of its page, a
// wheel turned over a box, a month grid or a tab row that does not have the focus scrolls the
// page, and a box with the focus keeps it while the page refreshes around it.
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
        const std::unique_ptr<Window> owned = smallestWindow();
        QVERIFY(owned);
        Window& window = *owned;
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
        const std::unique_ptr<Window> owned = smallestWindow();
        QVERIFY(owned);
        Window& window = *owned;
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
        QTRY_COMPARE(fx.own->count("GET", QStringLiteral("/api/tovra-workbench/ipo")), 1);
        QTRY_VERIFY(!readingIpo(page));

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
        QTRY_VERIFY((tabs = shownTabRow(*window, row)));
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

    // A place of the rail, left scrolled down, shows its page from the top when the rail opens
    // it again, whatever scrolls it: the page's own scroll area, the page being one, or a
    // panel's; the market brief shares its page with the data center. The places are those
    // whose page scrolls at the smallest size; the others open through the same routes.
    void placesFromTheRailShowTheirPageFromTheTop_data()
    {
        QTest::addColumn<QString>("left");
        QTest::addColumn<QString>("opened");
        QTest::newRow("全球市场") << "area_market" << "area_market";
        QTest::newRow("股票") << "area_stocks" << "area_stocks";
        QTest::newRow("市场快报") << "feature_briefing" << "feature_briefing";
        QTest::newRow("市场快报 after the data center") << "feature_data" << "feature_briefing";
        QTest::newRow("今日热点") << "feature_hot" << "feature_hot";
        QTest::newRow("量化工具") << "feature_quant" << "feature_quant";
        QTest::newRow("打新日历") << "feature_ipo" << "feature_ipo";
        QTest::newRow("数据中心") << "feature_data" << "feature_data";
        QTest::newRow("AI 选股") << "feature_picker" << "feature_picker";
    }
    void placesFromTheRailShowTheirPageFromTheTop()
    {
        QFETCH(QString, left);
        QFETCH(QString, opened);
        fx.own->on("GET", personalPath, Reply::json(200, compactJson(personalReply(QStringLiteral("acc-1"), 7))));
        fx.own->on("GET", QStringLiteral("/api/terminal/market-briefing"), Reply::json(200, compactJson(marketBrief())));
        const std::unique_ptr<Window> owned = smallestWindow();
        QVERIFY(owned);
        Window& window = *owned;
        // Members are shown the market brief.
        window.membership(QStringLiteral("alice"), QStringLiteral("acc-1"));
        const auto rail = [&window](const QString& name) { return window.findChild<QPushButton*>(name); };
        for (const QString& name : {left, QStringLiteral("navWatch"), opened})
            QVERIFY(rail(name));
        rail(left)->click();
        QTRY_VERIFY(scrollShownPageToEnd(window) > 0);
        rail(QStringLiteral("navWatch"))->click();
        rail(opened)->click();
        for (QScrollArea* area : shownScrollAreas(window)) {
            QCOMPARE(area->verticalScrollBar()->value(), area->verticalScrollBar()->minimum());
            QCOMPARE(area->horizontalScrollBar()->value(), area->horizontalScrollBar()->minimum());
        }
    }

    // A filter box given the focus takes one step on each Down and keeps the focus, though
    // each step refreshes the bar around it: a keyboard user steps on without clicking again.
    void filterBoxesKeepTheFocusAcrossTheirChanges_data()
    {
        QTest::addColumn<QString>("place");
        QTest::addColumn<QString>("box");
        for (const char* place : {"feature_news", "feature_analysis"}) {
            const QString tool = QString::fromLatin1(place) == QLatin1String("feature_news") ? "全球资讯" : "AI 分析";
            for (const char* box : {"收录时间", "排序", "资产类别", "市场"})
                QTest::newRow(qPrintable(tool + QStringLiteral(" · ") + QString::fromUtf8(box))) << place << box;
        }
        // A catalog view whose year steps reload the records under the year box.
        QTest::newRow("货币供应 · 年度") << "money/money-supply" << "年度";
    }
    void filterBoxesKeepTheFocusAcrossTheirChanges()
    {
        QFETCH(QString, place);
        QFETCH(QString, box);
        fx.own->on("GET", QStringLiteral("/news/api/catalog"),
                   Reply::json(200, compactJson(QJsonObject{{"tags", QJsonArray{marketTag("us:nyse", "NYSE"),
                                                                                marketTag("hk:hkex", "HKEX")}}})));
        const std::unique_ptr<Window> owned = smallestWindow();
        QVERIFY(owned);
        Window& window = *owned;
        // From the rail; a place the rail does not list, by its command.
        if (auto* entry = window.findChild<QPushButton*>(place))
            entry->click();
        else
            window.pickCommand(place);
        QComboBox* shown = shownBox(window, box);
        QVERIFY(shown);
        shown->setFocus(Qt::MouseFocusReason);
        QVERIFY(shown->hasFocus());
        // The markets come from the catalog, read once the box is first focused.
        QTRY_VERIFY(shown->count() >= 3);
        const int first = shown->currentIndex();

        pressKey(Qt::Key_Down);
        QCOMPARE(shown->currentIndex(), first + 1);
        QVERIFY(shown->hasFocus());
        pressKey(Qt::Key_Down);
        QCOMPARE(shown->currentIndex(), first + 2);
        QVERIFY(shown->hasFocus());
    }

    // The route row's menu of further functions keeps the focus while each function it opens
    // rebuilds the row: Down opens the next one.
    void functionMenuKeepsTheFocusAcrossTheFunctionsItOpens()
    {
        const std::unique_ptr<Window> owned = smallestWindow();
        QVERIFY(owned);
        Window& window = *owned;
        window.findChild<QPushButton*>(QStringLiteral("area_supply"))->click();
        QComboBox* menu = shownBox(window, QStringLiteral("更多研究"));
        QVERIFY(menu);
        menu->setFocus(Qt::MouseFocusReason);

        pressKey(Qt::Key_Down);
        const QString once = window.routes()->place().function;
        QVERIFY(!once.isEmpty());
        QVERIFY(menu->hasFocus());
        pressKey(Qt::Key_Down);
        QVERIFY(window.routes()->place().function != once);
        QVERIFY(menu->hasFocus());
    }
};

TOVRA_TEST(PageWheelWindowTest)
#include "page_wheel_window_test.moc"
