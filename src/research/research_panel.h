#pragma once

#include <QHash>
#include <QJsonArray>
#include <QJsonObject>
#include <QString>
#include <QStringList>
#include <QWidget>

#include <functional>

class BriefingDashboard;
class QComboBox;
class QDateEdit;
class QFormLayout;
class QLabel;
class QLineEdit;
class QPushButton;
class QScrollArea;
class QSpinBox;
class QStackedWidget;
class QTabBar;
class QTableWidget;
class QTreeWidget;
class TovraApi;
struct TovraResult;

// The research page of the main window: the data workbench (catalog, filters, query, result
// table, CSV), the A-share IPO query, the published market briefing and the entry to the
// research chat, behind one tab bar. Its texts are fixed Simplified Chinese; the window's
// dictionary relabels those it knows.
class ResearchPanel : public QWidget {
public:
    std::function<void()> openChat;

    ResearchPanel(TovraApi* api, QWidget* parent = nullptr);

    void setMember(bool signedIn, const QString& accountId);
    // "ipo", "briefing" and "chat" open those modules; anything else the workbench.
    void showModule(QString module);
    void setInstrument(const QString& symbol, const QString& asset);

    // The module's request: a catalog read, a workbench query, an IPO read or a briefing read.
    void refresh();
    // Writes the kept result as CSV; true when the file was committed.
    bool saveExport(const QString& path);
    QByteArray csvResult() const;
    QJsonArray parameters() const;
    bool validParameters() const;

    // The assistant's hooks of the families "data" (the workbench) and "briefing": an
    // observation, or an empty object when the panel cannot be observed for them; an action's
    // {"acted": true}, or an empty object when it is refused.
    QJsonObject operatorRead(const QString& feature, const QString& key, const QJsonObject& args) const;
    QJsonObject operatorApply(const QString& feature, const QJsonObject& command, const QJsonObject& target);

    // What the assistant's observation reads.
    const QString& currentModule() const { return module; }
    const QString& currentPhase() const { return phase; }
    const QString& currentQueryState() const { return queryState; }
    const QString& errorCode() const { return nativeErrorCode; }
    const QJsonObject& lastExportSummary() const { return lastExport; }
    int catalogReads() const { return catalogGeneration; }
    int queries() const { return querySequence; }
    int exports() const { return exportSequence; }
    int briefingReads() const { return requestRevision; }

    struct BriefEdition {
        QJsonObject data;
        qint64 fetchedAt = 0;
    };

private:
    void build();
    void wire();
    void openBriefing();
    void renderBriefing();
    void loadCatalog();
    void filterCatalog();
    void buildFilters();
    void filterChanged();
    void clearResults();
    void rowLimitChanged();
    void answered(const TovraResult& result, const QString& requestModule);
    void rows(const QJsonArray& data, const QStringList& fields, const QJsonObject& units);
    void exportDialog();
    QJsonObject currentDataset() const;
    QJsonObject dataObservation(const QString& key, const QJsonObject& args) const;
    QJsonObject briefingObservation(const QJsonObject& args) const;
    bool applyData(const QString& action, const QJsonObject& args, const QJsonObject& target, const QJsonObject& seen);
    bool applyBriefing(const QString& key, const QJsonObject& args, const QJsonObject& target, const QJsonObject& seen);
    bool setFilterValues(const QJsonObject& args, const QJsonObject& target, const QJsonObject& seen);
    bool exportForAssistant(const QJsonObject& target, const QJsonObject& seen);
    void setActionEnabled();
    // Shows why a range is refused beside the module's dates; true when the module's start
    // comes after its end, so that nothing is sent.
    bool refuseReversedRange();

    TovraApi* api;
    QString module = QStringLiteral("workbench");
    QString symbol;
    QString account;
    qint64 generation = 0;
    bool member = false;
    QJsonArray catalog;
    QJsonObject currentBriefing;
    QHash<QString, BriefEdition> editions;
    BriefingDashboard* dashboard = nullptr;
    QTabBar* tabs = nullptr;
    QStackedWidget* pages = nullptr;
    QLabel* titleLabel = nullptr;
    QLabel* subtitleLabel = nullptr;
    QLabel* statusLabel = nullptr;
    QPushButton* actionButton = nullptr;
    QComboBox* datasetBox = nullptr;
    QComboBox* marketBox = nullptr;
    QComboBox* rankingBox = nullptr;
    QFormLayout* filterForm = nullptr;
    QScrollArea* filterArea = nullptr;
    QDateEdit* startDate = nullptr;
    QDateEdit* endDate = nullptr;
    // Beside the workbench's filters and the IPO dates: why a reversed range was not sent.
    QLabel* workbenchRangeNote = nullptr;
    QLabel* ipoRangeNote = nullptr;
    QTableWidget* resultTable = nullptr;
    QHash<QString, QWidget*> filterEditors;
    QLineEdit* searchEdit = nullptr;
    QComboBox* categoryBox = nullptr;
    QSpinBox* rowLimit = nullptr;
    QPushButton* exportButton = nullptr;
    QTreeWidget* catalogList = nullptr;
    QJsonArray results;
    QStringList resultFields;
    QString queryState = QStringLiteral("none");
    QString phase = QStringLiteral("idle");
    QString nativeErrorCode;
    QString loadedMarket;
    int catalogGeneration = 0;
    int querySequence = 0;
    int exportSequence = 0;
    int requestRevision = 0;
    QJsonObject lastExport;
};
