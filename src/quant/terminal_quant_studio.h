#pragma once

#include <QJsonArray>
#include <QJsonObject>
#include <QJsonValue>
#include <QPointer>
#include <QString>
#include <QWidget>

#include <functional>

class QComboBox;
class QLabel;
class QLineEdit;
class QPushButton;
class QSplitter;
class QTabWidget;
class QTreeWidget;
class TerminalQuantAuthoring;
class TerminalQuantSources;
class TerminalSummary;
class TovraApi;

// The research-data tab of the quant page: twelve read-only catalogs of the quant service,
// listed (paged where the service pages), shown as a summary and a field tree, and read in
// detail with a check that the reply is the record asked for. Templates and verified
// experiments go to the page's editor through `edit`; verified projects, comparisons and input
// packs to the authoring tab; the dataset catalogs open the frozen-dataset sources dialog.
class TerminalQuantStudio : public QWidget {
public:
    // Set by the page: put an experiment into the editor; keep makes it the current experiment.
    std::function<void(QJsonObject record, bool keep)> edit;
    // Set by the page and copied into each sources dialog: the page's draft identity, and the
    // taker of an experiment the dialog created.
    std::function<QString()> owner;
    std::function<void(const QJsonObject&)> created;

    TerminalQuantStudio(TovraApi* api, QWidget* parent = nullptr);
    ~TerminalQuantStudio() override;

    QString catalogId() const;
    void setAccount(const QString& accountId);
    // Shows the catalog from its first page; an id of no catalog changes nothing.
    void openCatalog(const QString& id);
    void reload();

private:
    friend class TerminalQuantStudioTest;

    void selected();
    void detail();
    void showDetails(const QJsonValue& value);
    void openSources();
    void closeSources();
    void applyList(const QJsonObject& body, const QString& catalog, bool paged);
    void applyDetail(const QJsonObject& body, const QString& catalog, const QString& id, const QJsonObject& reference);

    TovraApi* api = nullptr;
    QString accountId;
    quint64 generation = 0;
    int page = 1;
    int total = 0;
    QComboBox* catalogs = nullptr;
    QLineEdit* search = nullptr;
    QPushButton* previousButton = nullptr;
    QPushButton* nextButton = nullptr;
    QPushButton* detailButton = nullptr;
    QPushButton* sourcesButton = nullptr;
    QPointer<TerminalQuantSources> sources;
    TerminalSummary* summary = nullptr;
    TerminalQuantAuthoring* authoring = nullptr;
    QTabWidget* tabs = nullptr;
    QSplitter* splitter = nullptr;
    QTreeWidget* list = nullptr;
    QTreeWidget* fields = nullptr;
    QLabel* statusLine = nullptr;
    QJsonArray rows;
};
