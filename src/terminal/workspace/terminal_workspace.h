#pragma once

#include "market/market_model.h"
#include "terminal/workspace/terminal_clock.h"
#include "terminal/workspace/terminal_reload_router.h"

#include <QCache>
#include <QDialog>
#include <QJsonArray>
#include <QJsonObject>
#include <QPointer>
#include <QString>
#include <QWidget>

#include <functional>

class QComboBox;
class QGraphicsView;
class QLabel;
class QLineEdit;
class QPushButton;
class QSplitter;
class QStackedWidget;
class QTabBar;
class QTableView;
class QTreeWidget;
class QTreeWidgetItem;
class QVBoxLayout;
class TerminalArticleGrid;
class TerminalCore;
class TerminalDesk;
class TerminalHot;
class TerminalIpo;
class TerminalQuant;
class TerminalRecordFilter;
class TerminalRecordModel;
class TerminalNewsFilters;
class TerminalScreener;
class TovraApi;

// What the workspace has handed the regional desk page: its last reset, market sections and
// headlines, as the desk page renders them.
struct TerminalDeskFeed {
    QString area;
    QString regionId;
    QString language;
    QJsonArray rows;
    QJsonArray secondaryRows;
    QString source;
    QString emptyText;
    int marketCalls = 0;
    QJsonArray articles;
    QString articlesText;
    int newsCalls = 0;
};

// The terminal page: keeps the route (an area with a function and an optional region, or a
// tool), hosts the terminal pages in its own stack and shows on its data page what the route
// selects. It talks upward only through the four callbacks its creator sets.
class TerminalWorkspace : public QWidget {
public:
    std::function<void(QString)> openFeature;
    std::function<void(Instrument)> openInstrument;
    std::function<void(QString)> researchPrompt;
    std::function<void(QString area, QString function)> routeChanged;

    // Indexes of the page stack.
    enum Page { DataPage = 0, QuantPage, ScreenerPage, IpoPage, DiscoveryPage, DeskPage };

    // A published news edition kept for a language, tool and tag.
    struct CachedEdition {
        QJsonArray articles;
        QString caption;
        qint64 fetchedAt = 0;
    };

    explicit TerminalWorkspace(TovraApi* api, QWidget* parent = nullptr);
    ~TerminalWorkspace() override;

    void setMember(bool member, const QString& account);
    void setInstrument(const Instrument& instrument);
    void setLanguage(const QString& language);
    void open(const QString& area, const QString& function);
    void openRegion(const QString& area, const QString& regionId);
    void tool(const QString& id);
    QJsonObject terminalRoute() const;
    void closeTransient();
    // Opens the article reader on an article, with a preview from what the page holds.
    void readArticle(const QString& id);
    // The assistant's reads and changes of the supply-chain year and entity selectors.
    QJsonObject operatorTerminal(const QString& operation, const QJsonObject& payload);
    // The discovery and IPO pages' assistant operations, answered only while their tool is shown.
    QJsonObject operatorHot(const QString& operation, const QJsonObject& payload);
    QJsonObject operatorIpo(const QString& action, const QJsonObject& request);
    // The quant page's assistant navigation, answered only while its tool is shown.
    QJsonObject operatorQuant(const QString& action, const QJsonObject& request);
    // The news and analysis pages' assistant control: an observation, one planned action, and
    // the catalog lookup an instrument action needs first. `done` is called exactly once.
    QJsonObject operatorNews(const QString& operation, const QJsonObject& arguments);
    void prepareNews(const QString& controlId, const QJsonObject& args, const QString& executionId,
                     std::function<void(bool)> done);

    // The route as it stands, for the main window and the assistant.
    const QString& currentArea() const { return area; }
    const QString& currentFunction() const { return function; }
    const QString& currentTool() const { return tool_; }
    const QString& currentRegion() const { return regionId; }
    const QString& currentLanguage() const { return language; }
    const QJsonArray& shownRecords() const { return recordRows; }
    const QJsonObject& supplyDataset() const { return supplyData; }
    const QString& supplyEntity() const { return supplyEntityId; }
    const TerminalDeskFeed& deskFeed() const { return deskState; }
    int currentPage() const;

    // Shows a record list on the data page: the one way every view of the page shows records.
    void showRecords(const QJsonArray& rows, const QString& sourceText);

    // Picks the Simplified, Traditional or English text by the interface language.
    QString tr3(const QString& cn, const QString& tw, const QString& en) const;

private:
    // Route, tabs, regions (terminal_workspace.cpp).
    void changeRoute(const QString& area, const QString& function, const QString& tool);
    void rebuildTabs();
    void rebuildRegions();
    void rebuildDeskScope();

    // Router and its views (terminal_workspace_reload.cpp).
    void reload();
    void clearData();
    void showClosed(const QString& text);
    void loadDesk();
    void loadCatalog();
    bool showContinuousContractQuote(const TovraResult& result, quint64 generation);
    // The Core reader of the current security and function: as a dialog from the Core button,
    // or inline in place of a view whose provider turned the read down or sent nothing.
    void openCoreReader();
    bool showInlineCore(const QString& text);
    TerminalCore* coreReader() const;

    // News feed (terminal_workspace_news.cpp).
    void loadFeed(bool more);
    void readFeed(bool more, const QString& tag);
    void finishFeed(bool ok, bool appended);
    void showNewsRows(const QJsonArray& rows);

    // Regional overview and the desk (terminal_workspace_region.cpp).
    void loadRegion();
    void displayDesk(const QJsonObject& reply);
    void deskReset();
    void deskMarket(const QJsonArray& rows, const QJsonArray& secondaryRows, const QString& source,
                    const QString& emptyText);
    void deskNews(const QJsonArray& articles, const QString& emptyText);
    void deskSetSource(const QString& source);

    // Record table, inspector, opening, export (terminal_workspace_records.cpp).
    void applyFilter();
    void showDetails();
    void expandRecord(QTreeWidgetItem* item);
    void copyInspectorItem();
    // Opens a record by its row in recordRows.
    void openSelection(int row);
    // The recordRows row of the table's current row, or -1.
    int currentRecord() const;
    void exportRecords();

    // Supply chain (terminal_workspace_supply.cpp).
    void loadSupply();
    void showSupply();
    void fillSupplySelectors();
    void selectSupplyEntity(const QString& id);
    void selectGraphEntity();

    void fillYears();

    TovraApi* api = nullptr;
    QString language = QStringLiteral("cn");
    QString area;
    QString function;
    QString tool_;
    QString account;
    QString supplyEntityId;
    Instrument instrument;
    bool member = false;
    quint64 requestGeneration = 0;

    QComboBox* researchMenu = nullptr;
    QComboBox* yearBox = nullptr;
    QComboBox* deskScope = nullptr;
    QComboBox* entityBox = nullptr;
    QTabBar* functionTabs = nullptr;
    QLabel* breadcrumb = nullptr;
    QLabel* titleLabel = nullptr;
    QLabel* dataStatus = nullptr;
    QLabel* sourceLabel = nullptr;
    QLabel* noRecords = nullptr;
    QLineEdit* searchBox = nullptr;
    QPushButton* refreshButton = nullptr;
    QPushButton* exportButton = nullptr;
    QPushButton* coreButton = nullptr;
    QPushButton* moreButton = nullptr;
    TerminalNewsFilters* newsFilters = nullptr;
    TerminalArticleGrid* articleGrid = nullptr;
    QTableView* recordTable = nullptr;
    TerminalRecordModel* recordModel = nullptr;
    TerminalRecordFilter* recordFilter = nullptr;
    QTreeWidget* recordInspector = nullptr;
    QGraphicsView* supplyView = nullptr;
    QStackedWidget* pageStack = nullptr;
    QWidget* dataPage = nullptr;
    // The rows of the records page, inside its scroll area.
    QVBoxLayout* dataLayout = nullptr;
    QWidget* toolbar = nullptr;
    QSplitter* recordSplitter = nullptr;
    QTabBar* deskTabs = nullptr;
    QComboBox* regionCombo = nullptr;

    TerminalQuant* quant = nullptr;
    TerminalScreener* screener = nullptr;
    TerminalIpo* ipo = nullptr;
    TerminalHot* hot = nullptr;
    TerminalDesk* desk = nullptr;
    TerminalDeskFeed deskState;

    PublishedDesks publishedDesks;
    QJsonArray recordRows;
    // The record the table's current row stays on while the filter leaves it out or a refill
    // resets the model, as an item table keeps a current row through hiding and refilling.
    int heldRecord = -1;
    // The compact JSON text of each shown record, made on the first filter keystroke.
    QStringList recordSearchTexts;
    QJsonObject supplyData;
    QString regionId;
    QPointer<QDialog> transientDialog;

    // News read state; the assistant's news observation reports it.
    QString nextCursor;
    QString securityNewsTag;
    int readRevision = 0;
    int completedRead = 0;
    int successRead = 0;
    int feedPages = 0;
    int requestRevision = 0;
    bool busy = false;
    bool cursorRecovered = false;
    bool keepReadRevision = false;
    QString readError;
    QCache<QString, CachedEdition> editionCache;
    QJsonObject preparedLookup;
};
