/*
 * Drives a real Window through its routing calls and checks what its route history records, drops
 * and restores. Each test opens places with routeArea, routeFeature, navigate or pickCommand, then
 * reads the result from the history's entries and index, from the context it reports and from the
 * widgets on screen. The tests share one window pointer, which init fills and cleanup empties, so
 * each starts with the home page as the single entry. The expected entry counts therefore include
 * that home page.
 */
#include "support/test_registry.h"

#include "app/window.h"
#include "quote/quote_page.h"
#include "market/market_model.h"
#include "market/terminal_catalog.h"

#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QSettings>
#include <QTabWidget>
#include <QTest>

#include <memory>

namespace {

// Two routes count as the same place when these five values agree. Of the instrument only the
// symbol is compared, so a difference in its other fields does not matter here.
bool samePlace(const Route& a, const Route& b)
{
    return a.page == b.page && a.area == b.area && a.function == b.function && a.feature == b.feature
        && a.instrument.symbol == b.instrument.symbol;
}

// A stock's or fund's chart, quote and price history, and a stock's Core research, open on
// the quote page, not the terminal; so does the chart of every other area, which the
// terminal hands to the quote page.
bool quotePageView(const QString& area, const QString& function)
{
    // Core and chart match in every area, so debt/chart is a quote page view. The test below is
    // narrower: stocks/quote matches, while debt/quote does not.
    if (function == QLatin1String("core") || function == QLatin1String("chart"))
        return true;
    return (area == QLatin1String("stocks") || area == QLatin1String("etf"))
        && (function == QLatin1String("chart") || function == QLatin1String("quote")
            || function == QLatin1String("price-history"));
}

// 129 different places: every terminal function, then regional desks of the stocks area.
void visitPlaces(Window& window, int count)
{
    // Opens exactly count places, and each has to differ from the one before it, because opening
    // the shown place again adds no entry. Quote page views are passed over without being counted,
    // so that every recorded entry is a workspace page.
    int visited = 0;
    for (const TerminalArea& area : terminalAreas()) {
        for (const TerminalFunction& function : area.functions) {
            if (visited == count)
                return;
            if (quotePageView(area.id, function.id))
                continue;
            window.routeArea(area.id, function.id);
            ++visited;
        }
    }
    // Makes up the remainder once the terminal functions run out. The made-up regions @r0, @r1 and
    // so on are all different, so each one adds an entry of its own.
    for (int region = 0; visited < count; ++region, ++visited)
        window.routeArea(QStringLiteral("stocks"), QStringLiteral("@r%1").arg(region));
}

}  // namespace

// Qt Test runs init and cleanup around every test function and every data row, so no row sees the
// history left by another.
class RouteHistoryTest : public QObject {
    Q_OBJECT

    std::unique_ptr<Window> window;

    // The header labels are looked up by object name, so renaming areaLabel or areaBadge in the
    // window breaks these tests.
    QString headerTitle() const { return window->findChild<QLabel*>(QStringLiteral("areaLabel"))->text(); }
    QString headerBadge() const { return window->findChild<QLabel*>(QStringLiteral("areaBadge"))->text(); }

private slots:
    void init()
    {
        // The settings are cleared before the window is built, so that a language stored by an
        // earlier test cannot reach it. homeContext, for one, expects the locale cn.
        QSettings().clear();
        window = std::make_unique<Window>();
    }

    void cleanup() { window.reset(); }

    void historyKeepsTheLast128Places()
    {
        visitPlaces(*window, 128);  // with the home page: 129 places
        // A copy of the list as it stands now, kept to compare with the history after the walk
        // back and forth.
        const QList<Route> all = window->routes()->entries();
        QCOMPARE(all.size(), RouteHistory::maxHistory);
        // The index counts from the oldest entry, so after a new place it points at the last one.
        QCOMPARE(window->routes()->index(), RouteHistory::maxHistory - 1);
        QCOMPARE(all.first().page, int(Window::WorkspacePage));  // the home page is gone
        // With the home page pushed out, the oldest entry is the first place visited. This needs
        // the first function of the first area to be one that visitPlaces does not skip.
        QCOMPARE(all.first().area, terminalAreas().first().id);
        QCOMPARE(all.first().function, terminalAreas().first().functions.first().id);

        // All the way back and forward again: no step records anything.
        for (int step = RouteHistory::maxHistory - 2; step >= 0; --step) {
            // The walk starts on the last entry, so the first step back lands on maxHistory - 2.
            // With 128 entries the index runs from 126 down to 0.
            window->routes()->restore(-1);
            QCOMPARE(window->routes()->index(), step);
            QCOMPARE(window->routes()->entries().size(), RouteHistory::maxHistory);
            const Route& place = all.at(step);
            QCOMPARE(window->currentPage(), place.page);
            // For a workspace place opened without a feature, the context's page key is the area's
            // id, not the number of the window's page.
            QCOMPARE(window->routes()->context().value(QStringLiteral("page")).toString(), place.area);
            // An empty function is reported as overview, so the expected value has to be
            // translated the same way.
            QCOMPARE(window->routes()->context().value(QStringLiteral("functionId")).toString(),
                     place.function.isEmpty() ? QStringLiteral("overview") : place.function);
        }
        // A step back from the oldest entry leaves the index at 0 instead of running below the
        // list.
        window->routes()->restore(-1);
        QCOMPARE(window->routes()->index(), 0);
        for (int step = 1; step < RouteHistory::maxHistory; ++step) {
            window->routes()->restore(1);
            QCOMPARE(window->routes()->index(), step);
        }
        // The same limit holds at the newest end: a step forward from the last entry changes
        // neither the index nor the list.
        window->routes()->restore(1);
        QCOMPARE(window->routes()->index(), RouteHistory::maxHistory - 1);
        QCOMPARE(window->routes()->entries().size(), RouteHistory::maxHistory);
        // Equal sizes alone would not show an entry that was replaced during the walk, so each
        // place is compared with the copy.
        for (int i = 0; i < all.size(); ++i)
            QVERIFY(samePlace(window->routes()->entries().at(i), all.at(i)));
    }

    void newPlaceDropsForwardEntries()
    {
        // The history becomes home, stocks, debt, etf with the index at 3. Two steps back put it
        // at 1, on stocks.
        window->routeArea(QStringLiteral("stocks"), QString());
        window->routeArea(QStringLiteral("debt"), QString());
        window->routeArea(QStringLiteral("etf"), QString());
        window->routes()->restore(-1);
        window->routes()->restore(-1);
        QCOMPARE(window->routes()->index(), 1);
        window->routeArea(QStringLiteral("money"), QStringLiteral("fx"));
        // Opening money/fx from stocks drops debt and etf and adds itself, which leaves home,
        // stocks, money. There is nothing ahead of it, so the step forward below stays at index 2.
        QCOMPARE(window->routes()->entries().size(), 3);
        QCOMPARE(window->routes()->entries().last().area, QStringLiteral("money"));
        window->routes()->restore(1);
        QCOMPARE(window->routes()->index(), 2);
    }

    void reapplyingTheShownPlaceRecordsNothing()
    {
        window->routeArea(QStringLiteral("stocks"), QString());
        window->routeFeature(QStringLiteral("hot"));
        // Back from hot to stocks, with hot still ahead. If either call below recorded a place,
        // hot would be dropped and the last step forward could not reach it.
        window->routes()->restore(-1);
        QCOMPARE(window->routes()->index(), 1);
        window->routeArea(QStringLiteral("stocks"), QString());
        window->setLanguage(QStringLiteral("en"));  // runs updateRoute again
        QCOMPARE(window->routes()->entries().size(), 3);
        QCOMPARE(window->routes()->index(), 1);
        window->routes()->restore(1);
        QCOMPARE(window->routes()->context().value(QStringLiteral("page")).toString(), QStringLiteral("hot"));
    }

    void searchResultsAreNeverRecorded()
    {
        // The search page is shown, yet the history still holds the home page alone.
        window->navigate(Window::SearchPage);
        QCOMPARE(window->currentPage(), int(Window::SearchPage));
        QCOMPARE(window->routes()->entries().size(), 1);
    }

    void restoringAPersonalPageRestoresItsPlace()
    {
        // The entries are home, debt, the watch page and etf, so one step back from etf returns to
        // the watch page.
        window->routeArea(QStringLiteral("debt"), QString());
        window->navigate(Window::WatchPage);
        window->routeArea(QStringLiteral("etf"), QString());
        window->routes()->restore(-1);
        QCOMPARE(window->currentPage(), int(Window::WatchPage));
        // The watch page has no area of its own here; it keeps debt, the area it was opened from,
        // and restoring it must bring that back in place of etf.
        QCOMPARE(window->routes()->context().value(QStringLiteral("workspace")).toString(), QStringLiteral("debt"));
        window->setLanguage(QStringLiteral("tw"));
        QCOMPARE(window->routes()->entries().size(), 4);
    }

    void routeAreaRules()
    {
        // An unknown area, an unknown function and an id in the wrong case are all ignored: the
        // page stays and nothing is recorded.
        window->routeArea(QStringLiteral("nowhere"), QString());
        window->routeArea(QStringLiteral("stocks"), QStringLiteral("nothing"));
        window->routeArea(QStringLiteral("Market"), QString());
        QCOMPARE(window->currentPage(), int(Window::HomePage));
        QCOMPARE(window->routes()->entries().size(), 1);

        // A function that starts with @ names a region and is accepted, although a plain unknown
        // name such as nothing is refused above. Such a desk puts no instrument in the context.
        window->routeArea(QStringLiteral("stocks"), QStringLiteral("@hk"));
        QCOMPARE(window->currentPage(), int(Window::WorkspacePage));
        QCOMPARE(window->routes()->context().value(QStringLiteral("functionId")).toString(), QStringLiteral("@hk"));
        QVERIFY(!window->routes()->context().contains(QStringLiteral("instrument")));

        // The market area without a function is the home page. It is recorded again as a third
        // entry, since the place before it was the regional desk.
        window->routeArea(QStringLiteral("market"), QString());
        QCOMPARE(window->currentPage(), int(Window::HomePage));
        QCOMPARE(window->routes()->entries().size(), 3);
    }

    void routeFeatureRules()
    {
        // This feature leaves the window where it is: no entry is added and the context still
        // names the market.
        window->routeFeature(QStringLiteral("reports"));
        QCOMPARE(window->routes()->entries().size(), 1);
        QCOMPARE(window->routes()->context().value(QStringLiteral("page")).toString(), QStringLiteral("market"));

        window->routeFeature(QStringLiteral("briefing"));
        QCOMPARE(window->currentPage(), int(Window::ResearchPage));
        QCOMPARE(window->routes()->context().value(QStringLiteral("page")).toString(), QStringLiteral("briefing"));
        QCOMPARE(headerTitle(), QStringLiteral("市场快报"));

        window->routeFeature(QStringLiteral("hot"));
        QCOMPARE(window->currentPage(), int(Window::WorkspacePage));
        // While a feature is shown its own button is checked and no area link is. Area links are
        // told from other buttons by their area property.
        QVERIFY(window->findChild<QPushButton*>(QStringLiteral("feature_hot"))->isChecked());
        for (const QPushButton* link : window->findChildren<QPushButton*>()) {
            if (link->property("area").isValid())
                QVERIFY(!link->isChecked());
        }
        // The count is taken here so that the check below concerns the assistant call alone: it
        // neither leaves the page nor adds an entry.
        const int recorded = int(window->routes()->entries().size());
        window->routeFeature(QStringLiteral("assistant"));
        QCOMPARE(window->currentPage(), int(Window::WorkspacePage));
        QCOMPARE(window->routes()->entries().size(), recorded);

        // A place recorded with a feature comes back through that feature.
        window->routeArea(QStringLiteral("debt"), QString());
        window->routes()->restore(-1);
        QCOMPARE(window->routes()->context().value(QStringLiteral("page")).toString(), QStringLiteral("hot"));
    }

    void commands_data()
    {
        QTest::addColumn<QString>("command");
        QTest::addColumn<int>("page");
        QTest::addColumn<QString>("workspace");
        QTest::addColumn<QString>("functionId");
        QTest::addColumn<QString>("pageKey");
        // A feature changes only the page key: workspace and functionId stay at market and
        // overview, the values of the home page the command was given on.
        QTest::newRow("feature") << "!briefing" << int(Window::ResearchPage) << "market" << "overview" << "briefing";
        QTest::newRow("area alone") << "debt" << int(Window::WorkspacePage) << "debt" << "overview" << "debt";
        QTest::newRow("area and function") << "money/fx" << int(Window::WorkspacePage) << "money" << "fx" << "money";
        // A known area with an unknown function is refused as a whole, so the window stays on the
        // home page instead of opening money.
        QTest::newRow("unknown function") << "money/nothing" << int(Window::HomePage) << "market" << "overview" << "market";
    }

    void commands()
    {
        QFETCH(QString, command);
        QFETCH(int, page);
        QFETCH(QString, workspace);
        QFETCH(QString, functionId);
        QFETCH(QString, pageKey);
        auto* search = window->findChild<QLineEdit*>(QStringLiteral("symbolSearch"));
        // Text is put in the search box first, so that an empty box afterwards shows that
        // pickCommand cleared it. This holds for the refused command too.
        search->setText(QStringLiteral("typed"));
        window->pickCommand(command);
        QVERIFY(search->text().isEmpty());
        QCOMPARE(window->currentPage(), page);
        const QJsonObject context = window->routes()->context();
        QCOMPARE(context.value(QStringLiteral("workspace")).toString(), workspace);
        QCOMPARE(context.value(QStringLiteral("functionId")).toString(), functionId);
        QCOMPARE(context.value(QStringLiteral("page")).toString(), pageKey);
    }

    // A security's Core research opens on the quote page's company tab, also from history.
    void coreOpensOnTheQuotePage()
    {
        auto* tabs = window->quotePage()->findChild<QTabWidget*>(QStringLiteral("quoteTabs"));
        window->pickCommand(QStringLiteral("stocks/core"));
        QCOMPARE(window->currentPage(), int(Window::QuotePage));
        QCOMPARE(tabs->currentIndex(), 3);
        QCOMPARE(window->routes()->context().value(QStringLiteral("functionId")).toString(), QStringLiteral("core"));
        QCOMPARE(window->routes()->context().value(QStringLiteral("workspace")).toString(), QStringLiteral("stocks"));

        window->routeArea(QStringLiteral("debt"), QString());
        // Moves the quote page off the company tab, index 3, so that the check after the step back
        // passes only if restoring selects the tab again.
        tabs->setCurrentIndex(0);
        window->routes()->restore(-1);
        QCOMPARE(window->currentPage(), int(Window::QuotePage));
        QCOMPARE(tabs->currentIndex(), 3);
        QCOMPARE(window->routes()->context().value(QStringLiteral("functionId")).toString(), QStringLiteral("core"));
    }

    void header_data()
    {
        QTest::addColumn<QString>("language");
        QTest::addColumn<QString>("area");
        QTest::addColumn<QString>("badge");
        QTest::addColumn<QString>("title");
        QTest::newRow("stocks cn") << "cn" << "stocks" << "EQT" << "股票";
        QTest::newRow("debt en") << "en" << "debt" << "FI" << "Fixed income";
        QTest::newRow("money en") << "en" << "money" << "FX" << "FX & Rates";
        QTest::newRow("supply tw") << "tw" << "supply" << "SPLC" << "供應鏈";
    }

    void header()
    {
        QFETCH(QString, language);
        QFETCH(QString, area);
        QFETCH(QString, badge);
        QFETCH(QString, title);
        window->setLanguage(language);
        window->routeArea(area, QString());
        QCOMPARE(headerBadge(), badge);
        QCOMPARE(headerTitle(), title);
        // Exactly those links whose area property equals the opened area may be checked, so a link
        // left checked from before fails as well.
        for (const QPushButton* link : window->findChildren<QPushButton*>()) {
            if (link->property("area").isValid())
                QCOMPARE(link->isChecked(), link->property("area").toString() == area);
        }
        // A personal page puts its own title in the header, but the badge remains that of the area
        // opened before it.
        window->navigate(Window::PortfolioPage);
        QCOMPARE(headerTitle(), window->tr3(QStringLiteral("模拟交易"), QStringLiteral("模擬交易"), QStringLiteral("Paper trade")));
        QCOMPARE(headerBadge(), badge);
    }

    void homeContext()
    {
        const QJsonObject context = window->routes()->context();
        // The whole object is compared, so an extra key fails too. On the home page there is no
        // instrument or view key.
        QCOMPARE(context, (QJsonObject{{"workspace", "market"}, {"functionId", "overview"}, {"locale", "cn"},
                                       {"page", "market"}, {"title", "市场"}}));
        // The terminal route keeps all five keys without a security, with empty strings for the
        // three that describe one.
        QCOMPARE(window->routes()->terminalRoute(), (QJsonObject{{"workspace", "market"}, {"functionId", "overview"},
                                                       {"marketId", ""}, {"symbol", ""}, {"asset", ""}}));
    }

    // A terminal function that shows one security hands the assistant that security.
    void securityContext()
    {
        window->routeArea(QStringLiteral("stocks"), QStringLiteral("overview"));
        const QJsonObject context = window->routes()->context();
        const QJsonObject listing = remoteInstrument(window->currentInstrument());
        // Without this check two empty objects would compare equal below, and the test would pass
        // with no security at all.
        QVERIFY(!listing.isEmpty());
        QCOMPARE(context.value(QStringLiteral("view")).toObject(), listing);
        QCOMPARE(context.value(QStringLiteral("instrument")).toObject(), listing);
        QCOMPARE(context.value(QStringLiteral("title")).toString(), window->currentInstrument().name);
        QCOMPARE(context.value(QStringLiteral("symbol")), listing.value(QStringLiteral("symbol")));
        QCOMPARE(window->routes()->terminalRoute().value(QStringLiteral("symbol")), listing.value(QStringLiteral("symbol")));
        // QJsonObject returns its keys sorted, so the expected list is in alphabetical order.
        QCOMPARE(window->routes()->terminalRoute().keys(),
                 (QStringList{"asset", "functionId", "marketId", "symbol", "workspace"}));

        window->routeArea(QStringLiteral("stocks"), QStringLiteral("vwap"));  // needs a security too
        QVERIFY(window->routes()->context().contains(QStringLiteral("instrument")));
        // The instrument must leave the context once a function without a security is shown, even
        // though the places before it had one.
        window->routeArea(QStringLiteral("debt"), QStringLiteral("curves"));
        QVERIFY(!window->routes()->context().contains(QStringLiteral("instrument")));
    }
};

// The class with Q_OBJECT is defined in this source file, so its moc output has to be included
// here, after the class.
TOVRA_TEST(RouteHistoryTest)
#include "route_history_test.moc"
