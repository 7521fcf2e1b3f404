#include "support/test_registry.h"

#include "window_test_case.h"

#include "app/window.h"
#include "support/fixture_service.h"
#include "support/keyboard_focus.h"
#include "support/service_fixture.h"
#include "support/wait_limits.h"
#include "terminal/workspace/terminal_workspace.h"

#include <QAbstractItemView>
#include <QApplication>
#include <QCalendarWidget>
#include <QJsonArray>
#include <QJsonObject>
#include <QDialog>
#include <QPushButton>
#include <QTabWidget>
#include <QTest>

#include <functional>

namespace {

// A view of the window's pages, filled with the look program's data: the first filled one of
// its kind under what `open` shows, by its object name when it has one.
struct PageView {
    QString name;
    const char* kind;
    std::function<QWidget*(Window&)> open;
    bool inTabs = false;  // on a page of a tab widget
};

QAbstractItemView* filledView(QWidget* root, const QString& name, const char* kind)
{
    if (!root)
        return nullptr;
    for (QAbstractItemView* view : root->findChildren<QAbstractItemView*>(name)) {
        if (qobject_cast<QCalendarWidget*>(view->parentWidget()))
            continue;
        if (view->inherits(kind) && view->isVisible() && view->model() && view->model()->rowCount() > 1 && view->model()->columnCount() > 0)
            return view;
    }
    return nullptr;
}

QWidget* ipoCalendar(Window& window)
{
    window.routeFeature(QStringLiteral("ipo"));
    return &window;
}

// The terminal's records of the stocks area, as a function's reply lists them.
QWidget* stockRecords(Window& window)
{
    window.routeArea(QStringLiteral("stocks"), QStringLiteral("financials"));
    QJsonArray rows;
    for (const char* name : {"Alpha", "Beta", "Gamma", "Delta"})
        rows.append(QJsonObject{{"name", QLatin1String(name)}, {"close", 12.5}, {"volume", 1200}});
    window.terminalWorkspace()->showRecords(rows, QString());
    return &window;
}

QWidget* hotPage(Window& window)
{
    window.routeFeature(QStringLiteral("hot"));
    return &window;
}

// The terminal's Core reader of a member, opened on the stocks area.
QWidget* coreReader(Window& window)
{
    window.membership(QStringLiteral("alice"), QStringLiteral("acc-1"));
    window.routeArea(QStringLiteral("stocks"), QStringLiteral("financials"));
    window.terminalWorkspace()->setInstrument({QStringLiteral("AAPL"), QStringLiteral("Apple Inc."), QStringLiteral("stock"),
                                               QStringLiteral("USD"), QStringLiteral("NASDAQ")});
    auto* open = window.findChild<QPushButton*>(QStringLiteral("terminalCoreEvidence"));
    if (!open || !TOVRA_WAIT_FOR([open] { return open->isVisible(); }))
        return nullptr;
    open->click();
    return window.findChild<QDialog*>(QStringLiteral("terminalCoreReader"));
}

}  // namespace

Q_DECLARE_METATYPE(PageView)

// Tab and Shift+Tab leave every table and list of the window's pages, after a click into it,
// where they walked its cells and wrapped round; the arrows move inside; Ctrl+Tab walks no
// cells and switches the tabs of a tab widget around the view.
class TableTabWindowTest : public WindowTestCase {
    Q_OBJECT

private slots:
    void tabLeavesThePagesViews_data()
    {
        QTest::addColumn<PageView>("page");
        QTest::addColumn<int>("key");
        QTest::addColumn<Qt::KeyboardModifiers>("modifiers");
        const QList<std::pair<const char*, PageView>> pages = {
            {"打新日历 › 全球 IPO 日历", {QString(), "QTableWidget", ipoCalendar}},
            {"股票 › records", {QStringLiteral("terminalRecords"), "QTableView", stockRecords}},
            {"Core reader", {QString(), "QTableWidget", coreReader, true}},
            {"今日热点 › turnover", {QStringLiteral("hotTurnover"), "QTableWidget", hotPage}},
            {"今日热点 › stories", {QString(), "QListWidget", hotPage}},
        };
        for (const auto& [name, page] : pages) {
            QTest::addRow("%s · Tab", name) << page << int(Qt::Key_Tab) << Qt::KeyboardModifiers();
            QTest::addRow("%s · Shift+Tab", name) << page << int(Qt::Key_Backtab) << Qt::KeyboardModifiers(Qt::ShiftModifier);
            QTest::addRow("%s · Ctrl+Tab", name) << page << int(Qt::Key_Tab) << Qt::KeyboardModifiers(Qt::ControlModifier);
        }
    }

    void tabLeavesThePagesViews()
    {
        QFETCH(PageView, page);
        QFETCH(int, key);
        QFETCH(Qt::KeyboardModifiers, modifiers);
        const QString fixtures = QStringLiteral(TOVRA_TEST_SOURCE_DIR "/look/fixtures");
        // The window is made a member without signing in: the member's files answer first.
        const FixtureService ownFiles(fixtures + QStringLiteral("/own"), fixtures + QStringLiteral("/own-member"));
        const FixtureService memberFiles(fixtures + QStringLiteral("/own-member"), fixtures + QStringLiteral("/own-member"));
        const FixtureService providerFiles(fixtures + QStringLiteral("/provider"), fixtures + QStringLiteral("/provider"));
        fx.own->fallback([ownFiles, memberFiles](const LoopbackServer::Request& request) {
            const LoopbackServer::Reply member = memberFiles.answer(request);
            return member.status == 404 ? ownFiles.answer(request) : member;
        });
        fx.provider->fallback([providerFiles](const LoopbackServer::Request& request) { return providerFiles.answer(request); });

        QWidget* root = page.open(*window);
        QVERIFY(root);
        QAbstractItemView* view = nullptr;
        QTRY_VERIFY((view = filledView(root, page.name, page.kind)));
        const auto inView = [view] { return keyboard() == view || view->isAncestorOf(keyboard()); };
        // Where a click puts it; a click on a story would open it.
        view->setFocus(Qt::MouseFocusReason);
        view->setCurrentIndex(view->model()->index(0, 0));
        QVERIFY(inView());
        QTest::keyClick(keyboard(), Qt::Key_Down);
        const QModelIndex current = view->currentIndex();
        QCOMPARE(current.row(), 1);
        QVERIFY(inView());

        auto* tabs = qobject_cast<QTabWidget*>(view->parentWidget());
        for (QWidget* above = view->parentWidget(); above && !tabs; above = above->parentWidget())
            tabs = qobject_cast<QTabWidget*>(above);
        QCOMPARE(tabs != nullptr, page.inTabs);
        const int tab = tabs ? tabs->currentIndex() : -1;
        QTest::keyClick(keyboard(), Qt::Key(key), modifiers);
        QCOMPARE(view->currentIndex(), current);
        if (modifiers & Qt::ControlModifier) {
            if (tabs)
                QCOMPARE(tabs->currentIndex(), (tab + 1) % tabs->count());
            return;
        }
        QVERIFY2(!inView(), keyboard() ? keyboard()->metaObject()->className() : "no widget has the keyboard");
        QVERIFY(keyboard());
        QCOMPARE(keyboard()->window(), view->window());
    }
};

TOVRA_TEST(TableTabWindowTest)
#include "table_tab_window_test.moc"
