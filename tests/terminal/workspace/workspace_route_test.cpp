/*
 * Checks how the workspace moves between areas, regions, tools, languages, securities and
 * accounts, and which of those moves are announced or cause a new read. The routeChanged callback
 * appends each announced route to a shared list, which the tests compare with the workspace's own
 * current area, region and route. Widgets such as tabs and selectors are looked up by object name
 * and read directly. Most checks follow the call at once; those that count server reads poll, or
 * wait a fixed time to show that no further read came.
 */
#include "support/test_registry.h"
#include "terminal/workspace/workspace_fixture.h"

#include <QLineEdit>
#include <QTest>

class WorkspaceRouteTest : public QObject {
    Q_OBJECT

    WorkspaceFixture fx;
    // Announced area and function pairs in call order. A region takes the function's place as
    // "@cn", and a tool is announced as two empty strings.
    QList<QPair<QString, QString>> reported;

    void record()
    {
        fx.ws->routeChanged = [this](const QString& area, const QString& function) { reported.append({area, function}); };
    }

private slots:
    void init()
    {
        // The start must come first, since record writes to fx.ws. The list is a member that
        // outlives a single test, so it is cleared here as well.
        QVERIFY(fx.start());
        reported.clear();
        record();
    }
    void cleanup() { fx.stop(); }

    // The years run from the clock's 2026 down to 1990, which makes 2026 - 1990 + 1 = 37 entries
    // with 1990 at index 36.
    void startsEmptyWithYearsFromTheClock()
    {
        auto* years = fx.child<QComboBox>("supplyYear");
        QCOMPARE(years->count(), 37);
        QCOMPARE(years->itemData(0).toInt(), 2026);
        QCOMPARE(years->itemText(36), QStringLiteral("1990"));
        QCOMPARE(fx.ws->currentPage(), int(TerminalWorkspace::DataPage));
        QCOMPARE(fx.service.own->requests().size(), 0);
        auto* deskTabs = fx.child<QTabBar>("editorialDeskTabs");
        QCOMPARE(deskTabs->count(), 8);
        QCOMPARE(deskTabs->tabText(0), QStringLiteral("全部"));
    }

    // Begins from a valid stocks and hk route, so that a refused call which changed something
    // would be noticed. Unsupported area and region pairs, unknown areas and unknown tools must
    // leave the route alone and announce nothing.
    void refusedRoutesChangeNothing()
    {
        fx.ws->openRegion("stocks", "hk");
        reported.clear();
        fx.ws->openRegion("debt", "hk");
        fx.ws->openRegion("derivatives", "us");
        fx.ws->openRegion("market", "cn");
        fx.ws->openRegion("stocks", "zz");
        fx.ws->open("nowhere", "");
        fx.ws->tool("bogus");
        QCOMPARE(fx.ws->currentRegion(), QStringLiteral("hk"));
        QCOMPARE(fx.ws->currentArea(), QStringLiteral("stocks"));
        QVERIFY(reported.isEmpty());

        // A function the other area lacks drops the region and nothing else.
        fx.ws->open("etf", "no-such-function");
        QCOMPARE(fx.ws->currentRegion(), QString());
        QCOMPARE(fx.ws->currentArea(), QStringLiteral("stocks"));
        QVERIFY(reported.isEmpty());
    }

    // With openFeature set, the market front is handed out as "home" and the workspace keeps its
    // empty area. With the callback null, it opens the area itself.
    void marketHomeGoesToTheWindow()
    {
        QStringList features;
        fx.ws->openFeature = [&features](const QString& target) { features.append(target); };
        fx.ws->open("market", "");
        QCOMPARE(features, QStringList{"home"});
        QCOMPARE(fx.ws->currentArea(), QString());
        QVERIFY(reported.isEmpty());
        fx.ws->openFeature = nullptr;
        fx.ws->open("market", "");
        QCOMPARE(fx.ws->currentArea(), QStringLiteral("market"));
    }

    void regionAndToolRoutesAreReported()
    {
        fx.ws->setLanguage("en");
        fx.ws->openRegion("etf", "cn");
        QCOMPARE(reported.last(), (QPair<QString, QString>{"etf", "@cn"}));
        QCOMPARE(fx.title()->text(), QStringLiteral("Mainland China"));
        QCOMPARE(fx.ws->terminalRoute().value("marketId").toString(), QStringLiteral("cn"));

        fx.ws->openRegion("etf", "");
        QCOMPARE(reported.last(), (QPair<QString, QString>{"etf", ""}));
        QCOMPARE(fx.ws->currentRegion(), QString());

        // A region is chosen first so that the tool has something to drop.
        fx.ws->openRegion("stocks", "us");
        fx.ws->tool("news");
        QCOMPARE(reported.last(), (QPair<QString, QString>{"", ""}));
        QCOMPARE(fx.ws->currentRegion(), QString());
        QCOMPARE(fx.title()->text(), QStringLiteral("Global news"));
        QCOMPARE(fx.child<QLabel>("terminalBreadcrumb")->text(), QStringLiteral("TOVRA   /   Terminal tools"));
        // Although the tool was announced with an empty function, the stored route reads
        // "overview".
        QCOMPARE(fx.ws->terminalRoute(),
                 QJsonObject({{"workspace", ""}, {"functionId", "overview"}, {"marketId", ""}, {"symbol", ""}, {"asset", ""}}));
    }

    void functionTabsFollowAreaRegionAndSecurity()
    {
        fx.ws->openRegion("etf", "hk");
        QCOMPARE(fx.tabIds(), (QStringList{"overview", "quote", "chart"}));
        QVERIFY(fx.child<QComboBox>("terminalResearchMenu")->isHidden());

        fx.ws->openRegion("etf", "cn");
        QVERIFY(fx.tabIds().size() >= 3);
        QVERIFY(!fx.child<QComboBox>("terminalResearchMenu")->isHidden());

        // An index on the financials route narrows the choice to four tabs and two menu entries.
        fx.ws->setInstrument({"000300.SH", "CSI 300", "index", "CNY", "SSE"});
        fx.ws->open("stocks", "financials");
        QCOMPARE(fx.tabIds(), (QStringList{"overview", "financials", "quote", "chart"}));
        auto* menu = fx.child<QComboBox>("terminalResearchMenu");
        QCOMPARE(menu->count(), 2);
        QCOMPARE(menu->itemData(1).toString(), QStringLiteral("price-history"));
        QVERIFY(!fx.tabIds().contains("status"));

        // The security is still the index, yet the area front brings the news tab and the longer
        // menu back, so the narrowing depends on the route as well.
        fx.ws->open("stocks", "");
        QVERIFY(fx.tabIds().contains("news"));
        QVERIFY(menu->count() > 2);
    }

    // A route change must move both desk selectors back to "All", not the combo box alone.
    void routeChangeResetsBothDeskSelectors()
    {
        auto* scope = fx.child<QComboBox>("terminalDeskScope");
        auto* tabs = fx.child<QTabBar>("editorialDeskTabs");
        fx.ws->open("stocks", "");
        // Setting the tab must move the combo box to the same index. Both have to be away from 0,
        // or the reset below would prove nothing.
        tabs->setCurrentIndex(2);
        QCOMPARE(scope->currentIndex(), 2);
        fx.ws->open("etf", "");
        QCOMPARE(scope->currentIndex(), 0);
        QCOMPARE(tabs->currentIndex(), 0);

        tabs->setCurrentIndex(3);
        // On an open route a language change also resets both selectors;
        // languageWithoutRouteKeepsTheDesk covers the opposite case.
        fx.ws->setLanguage("en");
        QCOMPARE(scope->currentIndex(), 0);
        QCOMPARE(tabs->currentIndex(), 0);
        QCOMPARE(tabs->tabText(0), QStringLiteral("All"));
    }

    void languageWithoutRouteKeepsTheDesk()
    {
        auto* scope = fx.child<QComboBox>("terminalDeskScope");
        // The desk is found by its data, which stays the same across languages, unlike its label.
        scope->setCurrentIndex(scope->findData("desk:stocks"));
        fx.ws->setLanguage("tw");
        QCOMPARE(scope->currentData().toString(), QStringLiteral("desk:stocks"));
        QCOMPARE(fx.child<QTabBar>("editorialDeskTabs")->currentIndex(), scope->currentIndex());
        // Language codes are matched by exact case, so "EN" is not "en" and falls back to "cn", as
        // do the empty and unknown codes. Starting from "tw" makes the first fallback a real
        // change.
        for (const char* odd : {"EN", "", "fr"}) {
            fx.ws->setLanguage(odd);
            QCOMPARE(fx.ws->currentLanguage(), QStringLiteral("cn"));
        }
        QCOMPARE(fx.ws->tr3("a", "b", "c"), QStringLiteral("a"));
        QCOMPARE(fx.service.own->requests().size(), 0);
    }

    // The selector is rebuilt for each area: four entries for etf, three for debt and just one for
    // supply, where it is hidden as there is nothing to choose.
    void regionSelectorPerArea()
    {
        auto* regions = fx.child<QComboBox>("terminalRegion");
        fx.ws->setLanguage("en");
        fx.ws->open("etf", "");
        QStringList names;
        for (int i = 0; i < regions->count(); ++i)
            names.append(regions->itemText(i));
        QCOMPARE(names, (QStringList{"Global", "Mainland China", "Hong Kong", "United States"}));
        fx.ws->open("debt", "");
        QCOMPARE(regions->count(), 3);
        QCOMPARE(regions->itemData(1, Qt::ToolTipRole).toString(), QStringLiteral("SSE · SZSE · BSE"));
        fx.ws->open("supply", "");
        QCOMPARE(regions->count(), 1);
        QVERIFY(regions->isHidden());
    }

    // Setting an equal instrument again must not repeat the read, while a different one reloads
    // the open view without another call to open.
    void sameInstrumentKeepsTheView()
    {
        fx.service.own->on("GET", "/api/terminal/stock-detail", LoopbackServer::Reply::json(200, R"({"data":{"rows":[]}})"));
        fx.ws->setInstrument(appleShare());
        fx.ws->open("stocks", "overview");
        QTRY_COMPARE(fx.reads("/api/terminal/stock-detail"), 1);
        fx.ws->setInstrument(appleShare());
        QTest::qWait(100);
        QCOMPARE(fx.reads("/api/terminal/stock-detail"), 1);
        fx.ws->setInstrument({"MSFT", "Microsoft", "stock", "USD", "NASDAQ"});
        QTRY_COMPARE(fx.reads("/api/terminal/stock-detail"), 2);
        QCOMPARE(fx.ws->terminalRoute().value("symbol").toString(), QStringLiteral("MSFT"));
    }

    // Reloads follow a change of account and not the call itself: guest to guest and acc-1 to
    // acc-1 send nothing, while guest to acc-1 reads the front page a second time.
    void guestStayingGuestDoesNotReload()
    {
        fx.service.own->on("GET", "/api/terminal/front-page", LoopbackServer::Reply::json(200, R"({})"));
        fx.service.own->on("GET", "/news/api/edition", LoopbackServer::Reply::json(200, R"({"items":[]})"));
        fx.ws->open("stocks", "");
        QTRY_COMPARE(fx.reads("/api/terminal/front-page"), 1);
        fx.ws->setMember(false, "");
        fx.ws->setMember(false, "");
        QTest::qWait(100);
        QCOMPARE(fx.reads("/api/terminal/front-page"), 1);
        fx.ws->setMember(true, "acc-1");
        QTRY_COMPARE(fx.reads("/api/terminal/front-page"), 2);
        fx.ws->setMember(true, "acc-1");
        QTest::qWait(100);
        QCOMPARE(fx.reads("/api/terminal/front-page"), 2);
    }
};

TOVRA_TEST(WorkspaceRouteTest)
#include "workspace_route_test.moc"
