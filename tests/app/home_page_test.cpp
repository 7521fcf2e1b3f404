/*
 * Drives a real window against a loopback server and counts the requests that reach it, to pin
 * down when the home page reads and what its callbacks open. Before each test, init clears the
 * settings, sets two canned empty replies and builds a window; cleanup destroys that window while
 * the fixture still exists. The first-paint test builds its own window around a network manager
 * that notes request paths, and an event filter records how long that list was when painting
 * began.
 */
#include "support/test_registry.h"

#include "app/window.h"
#include "app_fixtures.h"
#include "support/loopback_server.h"
#include "support/service_fixture.h"
#include "quote/news_list_page.h"
#include "terminal/overview/terminal_home.h"

#include <QJsonObject>
#include <QKeySequence>
#include <QListWidget>
#include <QNetworkAccessManager>
#include <QNetworkRequest>
#include <QSettings>
#include <QStackedWidget>
#include <QTest>

#include <memory>

namespace {

const QString editionPath = QStringLiteral("/news/api/edition");
const QString frontPath = QStringLiteral("/api/terminal/front-page");

// A real access manager that notes the path of each request it is asked to start.
class NotingManager : public QNetworkAccessManager {
public:
    QStringList paths;

protected:
    QNetworkReply* createRequest(Operation operation, const QNetworkRequest& request, QIODevice* body) override
    {
        // Noted before the base class starts the request, so a path counts even if no reply ever
        // comes.
        paths << request.url().path();
        return QNetworkAccessManager::createRequest(operation, request, body);
    }
};

// Notes how many requests had been started when the window's first paint began.
class FirstPaint : public QObject {
public:
    explicit FirstPaint(const NotingManager& manager) : manager(manager) {}
    // Stays -1 until a paint is seen, which tells "not painted yet" apart from "painted with 0
    // requests started".
    int requestsBefore = -1;

protected:
    bool eventFilter(QObject*, QEvent* event) override
    {
        if (event->type() == QEvent::Paint && requestsBefore < 0)
            requestsBefore = int(manager.paths.size());
        // Returning false passes the event on, so the window still paints as usual while it is
        // watched.
        return false;
    }

private:
    const NotingManager& manager;
};

}  // namespace

// The window's side of the home page: page 6, one reload at start, language, account,
// the Refresh key and the page's callbacks.
class HomePageTest : public QObject {
    Q_OBJECT

    ServiceFixture fx;
    std::unique_ptr<Window> window;

    TerminalHome* home() const
    {
        // The cast is unchecked: it relies on the stack holding the home page at index
        // Window::HomePage.
        return static_cast<TerminalHome*>(window->findChild<QStackedWidget*>(QStringLiteral("mainTabs"))
                                              ->widget(Window::HomePage));
    }

private slots:
    void init()
    {
        QSettings().clear();
        QVERIFY(fx.start());
        // Both replies are registered before the window is built, so its first read already finds
        // an answer.
        fx.own->on("GET", editionPath, Reply::json(200, R"({"items":[]})"));
        fx.own->on("GET", frontPath, Reply::json(200, R"({"home":{}})"));
        window = std::make_unique<Window>();
    }

    void cleanup()
    {
        window.reset();
    }

    void startsOnHome()
    {
        QCOMPARE(window->currentPage(), int(Window::HomePage));
        QCOMPARE(home()->objectName(), QStringLiteral("globalDashboard"));
        QTRY_COMPARE(fx.own->count("GET", editionPath), 1);
        // The count has just reached 1; the pause gives a second start-up read time to arrive
        // before the count is checked again.
        QTest::qWait(50);
        QCOMPARE(fx.own->count("GET", editionPath), 1);

        window->setLanguage(QStringLiteral("en"));
        QCOMPARE(home()->currentLanguage(), QStringLiteral("en"));
        QTRY_COMPARE(fx.own->count("GET", editionPath), 2);
        QCOMPARE(fx.own->requests().constLast().query.queryItemValue(QStringLiteral("lang")), QStringLiteral("en"));

        window->show();
        QVERIFY(QTest::qWaitForWindowExposed(window.get()));
        QTest::keySequence(window.get(), QKeySequence(QKeySequence::Refresh));
        QTRY_COMPARE(fx.own->count("GET", editionPath), 3);
    }

    // The home page's first read (and the TLS backend it loads) waits until the shown window
    // has painted its first frame, then goes at once.
    void firstReadWaitsForTheFirstFrame()
    {
        // The window from init goes first, so that no read of its own can add to the count of 1
        // expected at the end.
        window.reset();
        NotingManager manager;
        // Declared after the manager it is given, so it is destroyed before it.
        Window shown(nullptr, &manager);
        FirstPaint watch(manager);
        // The filter must be in place before show, or the first paint could pass unseen and a
        // later one be measured instead.
        shown.installEventFilter(&watch);
        shown.show();
        QVERIFY(QTest::qWaitForWindowExposed(&shown));
        QTRY_VERIFY(watch.requestsBefore >= 0);
        QCOMPARE(watch.requestsBefore, 0);
        QTRY_VERIFY(manager.paths.contains(editionPath));
        QTRY_COMPARE(fx.own->count("GET", editionPath), 1);
    }

    void followsTheAccount()
    {
        window->membership(QStringLiteral("alice"), QStringLiteral("acc-1"));
        QCOMPARE(home()->currentAccount(), QStringLiteral("acc-1"));
        QCOMPARE(home()->property("activeOwner").toString(), QStringLiteral("acc-1"));
        QTRY_COMPARE(fx.own->count("GET", frontPath), 1);
        // Empty strings stand for nobody signed in, and the page's owner must return to empty with
        // them.
        window->membership(QString(), QString());
        QCOMPARE(home()->property("activeOwner").toString(), QString());
    }

    void callbacksRouteTheWindow()
    {
        home()->openArea(QStringLiteral("stocks"), QStringLiteral("@cn"));
        QCOMPARE(window->currentPage(), int(Window::WorkspacePage));
        // "market" leads to the home page rather than the workspace; coming from the workspace
        // opened just above makes the change of page visible.
        home()->openArea(QStringLiteral("market"), QString());
        QCOMPARE(window->currentPage(), int(Window::HomePage));
        home()->openInstrument(Instrument{"SPX", "S&P 500", "index", "USD", "us"});
        QCOMPARE(window->currentPage(), int(Window::QuotePage));
        QCOMPARE(window->currentInstrument().symbol, QStringLiteral("SPX"));
        // A headline opens on the news page, first in its list.
        home()->openArticle(QJsonObject{{"id", "a1"}, {"title", "Rates & markets"}, {"publisher", "Wire"}});
        QCOMPARE(window->currentPage(), int(Window::NewsPage));
        QVERIFY(window->newsListPage()->findChild<QListWidget*>()->item(0)->text().contains(QStringLiteral("Rates & markets")));
    }
};

TOVRA_TEST(HomePageTest)
#include "home_page_test.moc"
