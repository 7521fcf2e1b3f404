#pragma once

#include "app/account_flow.h"
#include "app/chat_wiring.h"
#include "app/route_history.h"
#include "app/search_box.h"
#include "app/watchlist_flow.h"
#include "market/market_model.h"
#include "quote/market_table_page.h"
#include "service/tovra_api.h"

#include <QList>
#include <QMargins>
#include <QMainWindow>
#include <QString>

#include <memory>

class QLabel;
class QNetworkAccessManager;
class Portfolio;
class QPushButton;
class MiniQuotes;
class NewsListPage;
class QuotePage;
class ResearchPanel;
class SearchResultsPage;
class TerminalWorkspace;
class QStackedWidget;
class QVBoxLayout;
class TerminalHome;

// The one main window: header, navigation rail and the stack of nine pages. It builds the
// frame, creates the pages and wires them to each other and to the search box, the
// watchlists, the route history and the account flow; pages talk to it through the callbacks
// it installs in them.
class Window : public QMainWindow {
public:
    // Indexes of the page stack; other components refer to pages by these numbers.
    enum Page {
        QuotePage = 0,
        MarketsPage = 1,
        NewsPage = 2,
        WatchPage = 3,
        PortfolioPage = 4,
        ResearchPage = 5,
        HomePage = 6,
        WorkspacePage = 7,
        SearchPage = 8,
    };

    explicit Window(QWidget* parent = nullptr, QNetworkAccessManager* manager = nullptr);

    // Interface language.
    QString tr3(const QString& cn, const QString& tw, const QString& en) const;
    void setLanguage(QString language);
    const QString& language() const { return lang; }

    // Theme.
    void applyTheme(bool dark);
    bool darkTheme() const { return dark; }

    // Routes: a page, a terminal area and function, a feature, or a command of the search box.
    void navigate(int page);
    void routeArea(QString area, QString function);
    void routeFeature(QString feature);
    void pickCommand(QString command);
    // Shows the route of the page shown in the header and records it in the history.
    void updateRoute();
    // Shows a page without touching the route texts, building it first if needed.
    void showPage(int page);
    // By value: the lists a chosen instrument may come from are cleared on the way.
    void choose(Instrument chosen);

    const Instrument& currentInstrument() const;
    int currentPage() const;
    TovraApi* client() { return &api; }

    // Applies a sign-in, a restored session or a sign-out (both texts empty) to the pages.
    void membership(const QString& name, const QString& account);
    void feedbackDialog();

    SearchBox* searchBox() { return search.get(); }
    WatchlistFlow* watchlists() { return watch.get(); }
    RouteHistory* routes() { return &history; }
    AccountFlow* account() { return accountFlow.get(); }
    ChatWiring& assistant() { return chat; }

    // The pages the window holds; each owns its widgets and state. All but the home
    // page are built on first use: asking for one builds it.
    ::QuotePage* quotePage();
    SearchResultsPage* searchResultsPage();
    TerminalWorkspace* terminalWorkspace();
    Portfolio* portfolioPage();
    ResearchPanel* researchPage();
    MarketTablePage* marketsTablePage();
    MarketTablePage* watchTablePage();
    NewsListPage* newsListPage();

protected:
    void resizeEvent(QResizeEvent* event) override;

private:
    void makeHeader(QVBoxLayout* root);
    // The navigation bar; gives the quick actions that move into the settings menu.
    QList<QPushButton*> makeNavigation(QVBoxLayout* root);
    QVBoxLayout* makeRail(QVBoxLayout* root, const QList<QPushButton*>& quickActions);
    // Sets the rail's width for a wide or a narrow window: widened by what the longest entry
    // of the language lacks in a wide window, so no language elides there; a narrow window
    // keeps the narrow width, and the entries too long for it elide.
    void fitRail(bool wide);
    void makePages(QVBoxLayout* column);
    // Window pages (the stack's first six) share one frame; the others lay out their own.
    static constexpr QMargins pageMargins{23, 16, 23, 12};
    // Puts a page built on first use into the slot kept for it.
    void placePage(int index, QWidget* page);
    // A security and price for the portfolio page's trades, with whether the price is a
    // daily close (which also prices positions); kept until that page is built.
    void offerPortfolioPrice(const Instrument& instrument, double price, bool daily);
    void wireWorkspace();
    void makeShortcuts();
    void refreshPage();
    // Shows the page of a place just opened from its top.
    void showFromTop();
    void relabelFrame();
    MarketTablePage::Hooks tableHooks();

    QString lang = QStringLiteral("cn");
    bool dark = false;

    // Frame widgets kept for the language, the theme and the route.
    QWidget* headerBar = nullptr;
    QPushButton* brandButton = nullptr;
    QPushButton* themeButton = nullptr;
    QPushButton* navToggle = nullptr;
    QPushButton* watchButton = nullptr;
    QLabel* areaBadge = nullptr;
    QLabel* areaLabel = nullptr;
    QList<QPushButton*> featureButtons;
    QList<QPushButton*> areaButtons;

    TovraApi api;
    // The instrument of the quote page while that page is not built yet.
    Instrument instrumentBeforeQuote;

    QStackedWidget* pages = nullptr;
    TerminalHome* home = nullptr;
    ::QuotePage* quote = nullptr;
    SearchResultsPage* searchPage = nullptr;
    TerminalWorkspace* workspace = nullptr;
    Portfolio* portfolio = nullptr;
    ResearchPanel* research = nullptr;
    // What the portfolio page is handed when it is built: the last security and price offered,
    // and the daily closes offered before, one per security.
    struct PortfolioPrices {
        Instrument instrument;
        double price = 0;
        QList<std::pair<Instrument, double>> dailyCloses;
    };
    PortfolioPrices pricesBeforePortfolio;
    MarketTablePage* marketsPage = nullptr;
    MarketTablePage* watchPage = nullptr;
    NewsListPage* newsPage = nullptr;
    // The month series behind both tables' quote cells; emptied on every account change.
    MiniQuotes* miniQuotes = nullptr;

    // Declared after the client: they go first, so no reply reaches them half torn down.
    RouteHistory history{*this};
    std::unique_ptr<SearchBox> search;
    std::unique_ptr<WatchlistFlow> watch;
    std::unique_ptr<AccountFlow> accountFlow;
    ChatWiring chat{*this};
};
