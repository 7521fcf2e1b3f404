#pragma once

#include "market/cursor_walk.h"
#include "market/market_model.h"

#include <QJsonObject>
#include <QPointer>
#include <QString>
#include <QTabWidget>

#include <functional>

class QComboBox;
class QLabel;
class QPushButton;
class QTreeWidget;
class TerminalCore;
class TovraApi;
struct TovraResult;

// The quote page's company tab: the stock's company data from the own service (profile,
// disclosed facts, filings, evidence, announcements) as a tree, and its embedded Core reader.
// Both are for signed-in members and stocks only.
class CompanyPanel : public QTabWidget {
public:
    struct Hooks {
        std::function<QString()> accountId;
        std::function<QString()> memberName;
        // Whether the panel's page and tab are what the user sees now.
        std::function<bool()> onScreen;
        std::function<void()> signIn;
        std::function<QString(QString, QString, QString)> tr3;
    };

    CompanyPanel(TovraApi* api, Hooks hooks, QWidget* parent = nullptr);

    // A new instrument: every reply of the old one is void, its catalogue and tree go.
    void setInstrument(const Instrument& chosen);
    // An account change: what was read belongs to the previous account.
    void forgetAccount();
    void loadCompany(bool more);
    void ensureCore();
    void resetCore();

    TerminalCore* coreReader() const;

private:
    friend class CompanyPanelTest;

    void clearCompany();
    void acceptCatalogue(const TovraResult& result);
    void acceptDataset(const QString& dataset, bool disclosure, bool more, const TovraResult& result);
    QString tr3(const QString& cn, const QString& tw, const QString& en) const;

    TovraApi* api;
    Hooks hooks;
    Instrument instrument;
    int companyGeneration = 0;
    int instrumentGeneration = 0;
    QJsonObject equityCatalog;
    CursorWalk companyWalk;
    QComboBox* datasetBox = nullptr;
    QComboBox* filingPeriodBox = nullptr;
    QLabel* companyStatus = nullptr;
    QPushButton* nextPageButton = nullptr;
    QTreeWidget* companyTree = nullptr;
    QWidget* coreHost = nullptr;
    QPointer<TerminalCore> coreView;
};
