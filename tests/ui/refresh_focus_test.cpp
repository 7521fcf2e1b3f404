#include "support/test_registry.h"

#include "ui/input/refresh_focus.h"

#include <QApplication>
#include <QComboBox>
#include <QLineEdit>
#include <QStackedWidget>
#include <QTest>
#include <QVBoxLayout>

#include <memory>

namespace {

// A window holding a stack of two pages; the first has a line above a bar with one box.
struct RefreshFixture {
    std::unique_ptr<QWidget> window = std::make_unique<QWidget>();
    QStackedWidget* pages = new QStackedWidget(window.get());
    QWidget* page = new QWidget;
    QLineEdit* line = new QLineEdit(page);
    QWidget* bar = new QWidget(page);
    QComboBox* box = new QComboBox(bar);
    QLineEdit* elsewhere = new QLineEdit;

    RefreshFixture()
    {
        (new QVBoxLayout(window.get()))->addWidget(pages);
        auto* layout = new QVBoxLayout(page);
        layout->addWidget(line);
        layout->addWidget(bar);
        (new QVBoxLayout(bar))->addWidget(box);
        box->addItems({QStringLiteral("24"), QStringLiteral("48")});
        pages->addWidget(page);
        pages->addWidget(elsewhere);
        keepFocusThroughRefreshes(page);
        window->show();
        QApplication::setActiveWindow(window.get());
    }
};

}  // namespace

// A control of a page keeps the keyboard focus while the page hides and shows again the bar
// around it, and only then.
class RefreshFocusTest : public QObject {
    Q_OBJECT

private slots:
    // The bar refreshed around the focused box: the focus rests on the page meanwhile, never on
    // another control, and comes back.
    void controlShownAgainTakesTheFocusBack()
    {
        // Outlives the window, whose closing moves the focus once more.
        QList<QWidget*> focused;
        RefreshFixture fx;
        QVERIFY(QTest::qWaitForWindowActive(fx.window.get()));
        fx.box->setFocus();
        connect(qApp, &QApplication::focusChanged, fx.window.get(), [&focused](QWidget*, QWidget* now) { focused.append(now); });
        fx.bar->hide();
        QCOMPARE(QApplication::focusWidget(), fx.page);
        fx.bar->show();
        QVERIFY(fx.box->hasFocus());
        QCOMPARE(focused, (QList<QWidget*>{fx.page, fx.box}));
    }

    // A bar that stays hidden leaves the focus on the page, from where Tab goes on; the focus
    // moved elsewhere meanwhile is not taken back.
    void controlGoneLeavesTheFocusWhereItWent()
    {
        RefreshFixture fx;
        QVERIFY(QTest::qWaitForWindowActive(fx.window.get()));
        fx.box->setFocus();
        fx.bar->hide();
        QCOMPARE(QApplication::focusWidget(), fx.page);
        QTest::keyClick(fx.page, Qt::Key_Tab);
        QVERIFY(fx.line->hasFocus());
        fx.bar->show();
        QVERIFY(fx.line->hasFocus());
    }

    // Another page shown: the focus moves on to it as Qt moves it, not to the page left.
    void pageLeftMovesTheFocusOn()
    {
        RefreshFixture fx;
        QVERIFY(QTest::qWaitForWindowActive(fx.window.get()));
        fx.box->setFocus();
        fx.pages->setCurrentWidget(fx.elsewhere);
        QVERIFY(fx.elsewhere->hasFocus());
    }
};

TOVRA_TEST(RefreshFocusTest)
#include "refresh_focus_test.moc"
