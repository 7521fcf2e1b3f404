#pragma once

#include "market/market_model.h"
#include "quote/market_table_page.h"
#include "service/tovra_api.h"

#include <QHash>
#include <QJsonObject>
#include <QList>
#include <QMargins>
#include <QMainWindow>
#include <QString>
#include <QStringList>

class QComboBox;
class QCompleter;
class QGridLayout;
class QHBoxLayout;
class QLabel;
class QLineEdit;
class QNetworkAccessManager;
class Portfolio;
class QPushButton;
class MiniQuotes;
class NewsListPage;
class QuotePage;
class SearchResultsPage;
class TerminalWorkspace;
class QStackedWidget;
class QStringListModel;
class QTimer;
class QVBoxLayout;
class TerminalHome;

// The one main window: header, navigation rail, the stack of nine pages and the route that
// says where the user is. Pages talk to it through the callbacks it installs in them.
class Window : public QMainWindow {
public:
    // One place of the navigation history.
    struct Route {
        int page = 0;
        QString area;
        QString function;
        QString feature;
        Instrument instrument;
    };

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

    static constexpr int maxHistory = 128;

    explicit Window(QWidget* parent = nullptr, QNetworkAccessManager* manager = nullptr);

    // Interface language.
    QString tr3(const QString& cn, const QString& tw, const QString& en) const;
    void setLanguage(QString language);

    // Theme.
    void applyTheme(bool dark);
    void updateThemeText();

    // Routes and history.
    void navigate(int page);
    void routeArea(QString area, QString function);
    void routeFeature(QString feature);
    void pickCommand(QString command);
    void updateRoute();
    void restoreRoute(int delta);
    QJsonObject context() const;
    QJsonObject terminalRoute() const;

    const QString& language() const { return lang; }
    bool darkTheme() const { return dark; }
    const Instrument& currentInstrument() const;
    const QList<Route>& routeHistory() const { return history; }
    int routeIndex() const { return historyIndex; }
    int currentPage() const;
    TovraApi* client() { return &api; }

    // Account: the sign-in dialog for a guest, the account menu when signed in; membership
    // applies a sign-in, a restored session or a sign-out (both texts empty) to the window.
    void accountDialog();
    void membership(const QString& name, const QString& account);
    const QString& memberName() const { return displayName; }
    const QString& memberAccount() const { return accountId; }

    // Watchlists: the local one for guests, the account one in the personal document.
    void setWatch();
    void changeCloudWatch();
    void updateWatchButton();
    void updateRemoteButton();
    void refreshPersonal();
    bool acceptPersonal(const QJsonObject& reply);
    void manageWatchFolders();
    const QList<Instrument>& localWatchlist() const { return localWatch; }
    const QJsonObject& personalDocument() const { return personal; }
    bool personalLoaded() const { return personalReady; }

    void feedbackDialog();

    // The pages the window holds; each owns its widgets and state. All but the home
    // page are built on first use: asking for one builds it.
    ::QuotePage* quotePage();
    SearchResultsPage* searchResultsPage();
    TerminalWorkspace* terminalWorkspace();
    Portfolio* portfolioPage();
    // The research panel's page; it is not open yet and says so.
    QWidget* researchPage();
    MarketTablePage* marketsTablePage();
    MarketTablePage* watchTablePage();
    NewsListPage* newsListPage();

    // The markets and watchlist tables, and the global markets page with a category chosen.
    void populateMarkets(bool watch);
    void category(const QString& kind);

    // Search: suggestions, Return in the box, choosing a security, the results page.
    void searchSuggestions(const QString& text, bool remote);
    void doSearch();
    // By value: the lists a chosen instrument may come from are cleared on the way.
    void choose(Instrument chosen);
    void openSearchResults();
    void returnSearchResults();
    const QList<Instrument>& suggestionList() const { return suggestions; }

protected:
    void resizeEvent(QResizeEvent* event) override;

private:
    void loadLocalSecurities();
    void loadLocalWatchlist(const QVariant& stored);
    void restoreLastInstrument(const QVariant& stored);
    static void applyApplicationLook(bool dark);
    void makeHeader(QVBoxLayout* root);
    void makeNavigation(QVBoxLayout* root);
    QVBoxLayout* makeRail(QVBoxLayout* root);
    // The rail's width for a wide or a narrow window: widened by what the longest entry of the
    // language lacks in a wide window, so no language elides there.
    int railWidth(bool wide) const;
    // Sets the rail's width after the entries changed their texts.
    void fitRail();
    void makePages(QVBoxLayout* column);
    // Window pages (the stack's first six) share one frame; the others lay out their own.
    static constexpr QMargins pageMargins{23, 16, 23, 12};
    // Builds the page of a stack index if it is not built yet.
    void ensurePage(int page);
    // Puts a page built on first use into the slot kept for it.
    void placePage(int index, QWidget* page);
    void showPage(int page);
    void feedPortfolio();
    // A security and price for the portfolio page's trades, with whether the price is a
    // daily close (which also prices positions); kept until that page is built.
    void offerPortfolioPrice(const Instrument& instrument, double price, bool daily);
    void wireWorkspace();
    void makeShortcuts();
    void refreshPage();
    void focusSearch();
    void openPortal();
    void updateClock();
    void drawBrandMark();
    void renderGlyphs();
    void relabelFrame();
    // Where an area's name is shown: the rail and the header differ in one capital.
    enum class AreaPlace { Rail, Header };
    QString areaTitle(const QString& area, AreaPlace place) const;
    bool instrumentContext() const;
    void recordRoute();
    void restoreSession();
    void showAccountMenu();
    void finishSignOut(const TovraResult& result);
    void rebuildFolderPicker();
    MarketTablePage::Hooks tableHooks();

    // Matching text for search suggestions, by ticker key.
    QHash<QString, QString> searchText;

    // Frame widgets of the header and the hidden bars.
    QWidget* headerBar = nullptr;
    QWidget* featureBar = nullptr;
    QGridLayout* featureGrid = nullptr;

    // The personal document ("ok", "accountId", "revision", "state") last accepted, whether
    // it may be used, and whether a write of it is in flight.
    bool personalReady = false;
    bool personalSaving = false;
    QJsonObject personal;

    // Signed-in account id; empty exactly when the display name is.
    QString accountId;

    // The personal view shown last: "watchlist" or "portfolios".
    QString personalTab = QStringLiteral("watchlist");

    // Raised by every personal-document read and write and every account change, so that
    // replies of older requests are dropped.
    int personalGeneration = 0;

    // The terminal route of the page from which the search results were opened.
    QJsonObject searchReturnState;

    QString lang = QStringLiteral("cn");
    QString area = QStringLiteral("market");
    QString function;
    QString feature;
    QList<Route> history;
    int historyIndex = -1;
    bool restoringRoute = false;

    QLabel* areaBadge = nullptr;
    QLabel* areaLabel = nullptr;
    QPushButton* brandButton = nullptr;
    QPushButton* copyToChat = nullptr;
    QPushButton* watchButton = nullptr;
    QPushButton* guideButton = nullptr;
    QPushButton* feedbackButton = nullptr;
    QPushButton* chatWindowButton = nullptr;

    TovraApi api;
    QList<Instrument> instruments;
    QList<Instrument> localWatch;
    // The instrument of the quote page while that page is not built yet.
    Instrument instrumentBeforeQuote;

    // Signed-in user's name; empty for a guest.
    QString displayName;

    // Raised by every change of the search box so that late suggestion replies are dropped.
    quint64 suggestionGeneration = 0;

    bool dark = false;

    QStackedWidget* pages = nullptr;
    TerminalHome* home = nullptr;
    QLineEdit* searchBox = nullptr;
    QCompleter* completer = nullptr;
    QStringListModel* completerModel = nullptr;
    QLabel* clock = nullptr;
    QPushButton* themeButton = nullptr;
    QPushButton* accountButton = nullptr;
    // The quote page's watch button (clicked: setWatch) and the watchlist page's folder
    // picker, kept from the pages that hold them when they are built.
    QPushButton* watchToggle = nullptr;
    QComboBox* folderPicker = nullptr;
    QPushButton* navToggle = nullptr;

    QList<QPushButton*> featureButtons;
    QList<QPushButton*> areaButtons;

    ::QuotePage* quote = nullptr;
    SearchResultsPage* searchPage = nullptr;
    TerminalWorkspace* workspace = nullptr;
    Portfolio* portfolio = nullptr;
    QWidget* researchSlot = nullptr;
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

    // Search (window_search.cpp).
    void wireSearchBox();
    void wireSearchResults();
    void showSuggestions(const QList<Instrument>& list, const QString& text, quint64 generation);
    QList<Instrument> suggestions;
    QStringList suggestionCommands;
    QTimer* localTimer = nullptr;
    QTimer* remoteTimer = nullptr;
    Route searchReturn{HomePage, QStringLiteral("market"), {}, {}, {}};
    int searchReturnTab = 0;
};
