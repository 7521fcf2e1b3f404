#pragma once

#include "market/market_model.h"
#include "quote/history_loading.h"

#include <QDate>
#include <QJsonArray>
#include <QJsonObject>
#include <QList>
#include <QPointer>
#include <QString>
#include <QWidget>

#include <functional>

class ChartWidget;
class HistoryModel;
class QComboBox;
class QLabel;
class QMenu;
class QPushButton;
class QShortcut;
class QTabBar;
class QTabWidget;
class QTableWidget;
class CompanyPanel;
class SecurityFacts;
class TovraApi;

// The quote page: one security's function row, title lines, summary of the last candle and
// its tabs (chart with range and period controls, price history with CSV export,
// statistics). It loads and shows the security's price history; the window decides which
// security that is and where the page's links lead. Texts follow the kit's interface
// language (desktopLanguage); the window calls relabel() after a switch.
class QuotePage : public QWidget {
public:
    struct Hooks {
        // A terminal function of an area that is not one of the page's own views.
        std::function<void(const QString& area, const QString& function)> openFunction;
        // One of the page's own function tabs (overview, chart, quote) was picked.
        std::function<void(const QString& function)> functionChosen;
        // The watch button was clicked; the window keeps its text (watchButton()).
        std::function<void()> toggleWatch;
        // The company tab's account: who is signed in, and the way to sign in.
        std::function<QString()> accountId;
        std::function<QString()> memberName;
        std::function<void()> signIn;
        // A shown series with candles: its security and last close, and whether it is daily.
        std::function<void(const Instrument& instrument, double lastClose, bool daily)> priceShown;
        // The paper-trade button: the security and the last shown close (NaN without one).
        std::function<void(const Instrument& instrument, double lastClose)> trade;
    };

    // Tabs of the page, in order.
    enum Tab { ChartTab = 0, HistoryTab = 1, StatisticsTab = 2, CompanyTab = 3, FundamentalsTab = 4 };

    QuotePage(TovraApi* api, Hooks hooks, QWidget* parent = nullptr);

    // The current security. setInstrument only records it; showInstrument also writes the
    // title lines and rebuilds the function row for it.
    const Instrument& instrument() const { return current; }
    void setInstrument(const Instrument& instrument);
    void showInstrument(const Instrument& instrument);

    // Whether a member is signed in: the own service reads the history, and intraday ranges
    // exist only for the markets it serves.
    void setSignedIn(bool signedIn);
    // Late histories and cached series belong to the previous account.
    void forgetAccount();

    // The language changed: every code-level text of the page is written again.
    void relabel();
    // The route's function: its tab, or its research item with the tab bar drawn inactive.
    void markFunction(const QString& function);
    int currentTab() const;
    void showTab(int tab);
    // The company tab reads the current security when it is the tab shown.
    void refreshCompany();
    // The company tab with the security's Core research in front (the route "stocks/core").
    void showCore();
    CompanyPanel* companyPanel() const { return company; }
    SecurityFacts* securityFacts() const { return facts; }
    QPushButton* watchButton() const { return watchToggle; }
    // The chart paints in theme colours of its own, outside the style sheet.
    void themeChanged();
    // Binds the chart's drawings to the account (empty for a guest) and the current security.
    void bindChartAccount(const QString& account);
    ChartWidget* priceChart() const { return chart; }

    void updateQuoteToolbar();
    void setRange(QString range);
    bool intradayAvailable() const;
    void loadHistory(bool useCache);
    void displayHistory(Prices series);
    void drawHistory();
    void exportCSV();
    const Prices& displayedPrices() const { return prices; }
    const QString& currentRange() const { return range; }
    // The assistant's view of the chart: the chart's observation with the page's range, period,
    // expansion and dates; {"error": "CHART_NOT_MOUNTED"} while the chart tab is not shown.
    QJsonObject chartObservation() const;
    // The chart's own control entries followed by the page's ranges, periods, expand toggle and
    // date range; empty while the chart tab is not shown.
    QJsonArray chartEntries() const;
    // Performs one entry with its value: the outcome with the state before and after, or
    // {"acted": false, "error": code}.
    QJsonObject applyChartEntry(const QJsonObject& entry, const QJsonValue& value);
    // Shows the chart alone in the window, or restores exactly what the expansion hid.
    void expandChart(bool expand);
    bool chartExpanded() const { return expanded; }
    // Test seam: the loader's durations (fallback head start, recent-series lifetime).
    void setHistoryTiming(const HistoryTiming& timing) { historyTiming = timing; }

private:
    QString workspaceOfInstrument() const;
    void functionTabClicked(int index);
    void changePeriod(int index);
    void openDateRange();
    void relabelTabs();
    // The fundamentals tab reads the current security for the signed-in account.
    void showFacts();
    QMenu* chartSettingsMenu();
    // The session line and statistics note of the shown series, in the current language.
    void relabelSummary();
    bool chartMounted() const;
    void relabelExpand();

    TovraApi* api;
    Hooks hooks;
    // The page outlives the window's client (a child widget goes after the window's own
    // members), so a reply finished while the client shuts down still finds the cache.
    RecentCharts recentCharts{recentChartCapacity};
    HistoryTiming historyTiming;
    Instrument current;
    bool signedIn = false;

    QTabBar* functionTabs = nullptr;
    QComboBox* researchBox = nullptr;
    QLabel* eyebrowLabel = nullptr;
    QLabel* titleLabel = nullptr;
    QPushButton* watchToggle = nullptr;
    QLabel* sessionLabel = nullptr;
    QLabel* priceLabel = nullptr;
    QLabel* changeLabel = nullptr;
    QLabel* openLabel = nullptr;
    QLabel* highLabel = nullptr;
    QLabel* lowLabel = nullptr;
    QLabel* volumeLabel = nullptr;
    QTabWidget* quoteTabs = nullptr;
    CompanyPanel* company = nullptr;
    SecurityFacts* facts = nullptr;
    QList<QPushButton*> rangeButtons;
    QComboBox* periodBox = nullptr;
    ChartWidget* chart = nullptr;
    HistoryModel* historyModel = nullptr;
    QTableWidget* statsTable = nullptr;
    QLabel* statsNote = nullptr;
    QLabel* quoteStatus = nullptr;

    QString range = QStringLiteral("1y");
    QString presetRange = QStringLiteral("1y");
    QDate customFrom;
    QDate customTo;
    // Counts changes of the chart's controls (range, period, expansion).
    qint64 controlSequence = 0;
    bool expanded = false;
    QList<QPointer<QWidget>> hiddenByExpand;
    QPushButton* expandButton = nullptr;
    QShortcut* collapseShortcut = nullptr;
    Prices prices;
    // Whether the shown series was read for an intraday range.
    bool shownIntraday = false;
    int historyGeneration = 0;
    // Raised by every shown security, so that replies about an earlier one are dropped.
    int instrumentGeneration = 0;
};
