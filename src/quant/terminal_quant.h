#pragma once

#include <QJsonArray>
#include <QJsonObject>
#include <QString>
#include <QWidget>

class QComboBox;
class QLabel;
class QLineEdit;
class QPlainTextEdit;
class QPushButton;
class QStackedWidget;
class QTabWidget;
class QTreeWidget;
class TerminalQuantCommunity;
class TerminalQuantStudio;
class TerminalStrategy;
class TerminalSummary;
class TovraApi;

// The quant research page, the terminal's tool "quant": the signed-in user's strategies,
// factors and runs, the strategy editor (text, staged forms, pipeline graph), the studio
// catalogs and the ways to start a research. The strategy lives only as the editor's text.
// Lists are guarded by listGeneration, writes, reports and cancels by accountGeneration.
class TerminalQuant : public QWidget {
public:
    explicit TerminalQuant(TovraApi* api, QWidget* parent = nullptr);
    ~TerminalQuant() override;

    void setAccount(const QString& accountId);
    void reload();

    // Opens the place a quant route names; any other text does nothing.
    void navigate(const QString& hash);
    // The route object of the place shown, or an empty object when the route and what is shown
    // disagree.
    QJsonObject observedRoute() const;
    // The assistant's observation of the page, or an empty object.
    QJsonObject operatorRead(const QString& key, const QJsonObject& args) const;
    // Navigates to the workspace a validated plan names: {"acted": true} or an empty object.
    QJsonObject operatorApply(const QJsonObject& command, const QJsonObject& target);

    // Puts an experiment into the editor; keep makes it the current experiment. Documents of
    // any schema but 2 change nothing.
    void editExperiment(const QJsonObject& experiment, bool keep);
    // A new experiment {"strategy", "datasetBinding"} from the frozen-dataset sources: opened
    // and kept when its binding names this page's quant workspace (or the page has none yet).
    void takeExperiment(const QJsonObject& experiment);
    // What the editor holds: text, experiment, data source, workspace and account.
    QString draftIdentity() const;

private:
    friend class TerminalQuantTest;

    // Shell (terminal_quant.cpp).
    void select();
    void setBusy(bool busy);
    void showResultMessage(const QString& text);
    void renderList();
    void tabChanged(int index);
    QJsonObject selectedRecord(bool* found = nullptr) const;
    QString dataSource() const;
    void useFactor(const QJsonObject& factor);

    // Strategy document and submission (terminal_quant_submit.cpp).
    void resetEditor();
    void openInWorkbench();
    void importStrategy();
    void exportStrategy();
    void importMarketData();
    void submit(bool run);
    void submitExperiment(const QJsonObject& body, bool run);
    void admitFactor();

    // Runs (terminal_quant_runs.cpp).
    void readReport(bool exportFile);
    void writeReport(const QString& path, const QJsonObject& report);
    void cancelRun();

    TovraApi* api = nullptr;
    QString accountId;
    QString workspaceId;
    QString currentRoute = QStringLiteral("#quant/statistical");
    bool navigating = false;
    quint64 accountGeneration = 0;
    quint64 listGeneration = 0;
    // Moves on whenever the editor takes another draft (resetEditor): a save answered later
    // binds its record to the editor only while this still holds the value it was sent with.
    quint64 draftGeneration = 0;
    QString recordId;
    QString strategyId;
    int strategyVersion = 0;
    QJsonArray items;
    bool busy = false;
    QJsonObject experiment;

    QComboBox* workspaceBox = nullptr;
    QTabWidget* tabs = nullptr;
    QTreeWidget* records = nullptr;
    QStackedWidget* recordStack = nullptr;
    QLabel* message = nullptr;
    TerminalSummary* summary = nullptr;
    QPlainTextEdit* details = nullptr;
    QPlainTextEdit* editor = nullptr;
    QComboBox* sourceBox = nullptr;
    QLineEdit* marketFile = nullptr;
    QLabel* status = nullptr;
    TerminalStrategy* strategy = nullptr;
    TerminalQuantStudio* studio = nullptr;
    TerminalQuantCommunity* community = nullptr;
    QPushButton* openButton = nullptr;
    QPushButton* detailsButton = nullptr;
    QPushButton* forkButton = nullptr;
    QPushButton* contributeButton = nullptr;
    QPushButton* reportButton = nullptr;
    QPushButton* cancelButton = nullptr;
    QPushButton* exportButton = nullptr;
    QPushButton* runButton = nullptr;
    QPushButton* saveButton = nullptr;
};
