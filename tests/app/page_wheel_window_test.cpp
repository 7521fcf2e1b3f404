#include "support/test_registry.h"
#include "support/wheel_notch.h"

#include "app/window.h"

#include <QApplication>
#include <QComboBox>
#include <QPushButton>
#include <QScrollArea>
#include <QScrollBar>
#include <QSettings>
#include <QTabWidget>
#include <QTest>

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

}  // namespace

// Pages in the real window: the quant page opened from the rail starts at its top, and a
// wheel turned over a box that does not have the focus scrolls the page.
class PageWheelWindowTest : public QObject {
    Q_OBJECT

private slots:
    void init() { QSettings().clear(); }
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
};

TOVRA_TEST(PageWheelWindowTest)
#include "page_wheel_window_test.moc"
