#pragma once

#include "market/market_model.h"
#include "service/tovra_api.h"

#include <QHash>
#include <QJsonObject>
#include <QList>
#include <QMainWindow>
#include <QString>

class QCompleter;
class QGridLayout;
class QHBoxLayout;
class QLabel;
class QLineEdit;
class QNetworkAccessManager;
class QPushButton;
class QStackedWidget;
class QStringListModel;
class QVBoxLayout;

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
    const Instrument& currentInstrument() const { return instrument; }
    const QList<Route>& routeHistory() const { return history; }
    int routeIndex() const { return historyIndex; }
    int currentPage() const;
    TovraApi* client() { return &api; }

protected:
    void resizeEvent(QResizeEvent* event) override;

private:
    void loadLocalSecurities();
    void loadLocalWatchlist(const QVariant& stored);
    void restoreLastInstrument(const QVariant& stored);
    void makeHeader(QVBoxLayout* root);
    void makeNavigation(QVBoxLayout* root);
    QVBoxLayout* makeRail(QVBoxLayout* root);
    void makePages(QVBoxLayout* column);
    void makeShortcuts();
    void refreshPage();
    void focusSearch();
    void openPortal();
    void updateClock();
    void drawBrandMark();
    void relabelFrame();
    QString areaTitle(const QString& area) const;
    bool instrumentContext() const;
    void recordRoute();

    // Matching text for search suggestions, by ticker key.
    QHash<QString, QString> searchText;

    // Frame widgets of the header and the hidden bars.
    QWidget* headerBar = nullptr;
    QWidget* featureBar = nullptr;
    QGridLayout* featureGrid = nullptr;

    // The personal view shown last: "watchlist" or "portfolios".
    QString personalTab = QStringLiteral("watchlist");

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
    Instrument instrument;

    // Signed-in user's name; empty for a guest.
    QString displayName;

    // Raised by every change of the search box so that late suggestion replies are dropped.
    quint64 suggestionGeneration = 0;

    bool dark = false;

    QStackedWidget* pages = nullptr;
    QLineEdit* searchBox = nullptr;
    QCompleter* completer = nullptr;
    QStringListModel* completerModel = nullptr;
    QLabel* clock = nullptr;
    QPushButton* themeButton = nullptr;
    QPushButton* accountButton = nullptr;
    QPushButton* navToggle = nullptr;

    QList<QPushButton*> featureButtons;
    QList<QPushButton*> areaButtons;
};
