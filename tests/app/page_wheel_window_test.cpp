#include "support/json_fixtures.h"
#include "support/service_fixture.h"
#include "support/test_registry.h"
#include "support/wheel_notch.h"

#include "account_support.h"
#include "app/window.h"
#include "app_fixtures.h"

#include <QApplication>
#include <QComboBox>
#include <QJsonArray>
#include <QLabel>
#include <QPushButton>
#include <QScrollArea>
#include <QScrollBar>
#include <QSettings>
#include <QStackedWidget>
#include <QTabWidget>
#include <QTest>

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

}  // namespace

// Pages in the real window: a place opened from the rail starts at the top of its page, a
// wheel turned over a box that does not have the focus scrolls the page, and a box with the
// focus keeps it while the page refreshes around it.
class PageWheelWindowTest : public QObject {
    Q_OBJECT

    ServiceFixture fx;

    // A window of the smallest size, shown and active, talking to the loopback service.
    static void showSmallest(Window& window)
    {
        window.resize(window.minimumSize());
        window.show();
        QApplication::setActiveWindow(&window);
    }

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
        Window window;
        showSmallest(window);
        QVERIFY(QTest::qWaitForWindowActive(&window));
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
        Window window;
        showSmallest(window);
        QVERIFY(QTest::qWaitForWindowActive(&window));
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
        Window window;
        showSmallest(window);
        QVERIFY(QTest::qWaitForWindowActive(&window));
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
