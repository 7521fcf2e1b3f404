#pragma once

#include "market/market_model.h"

#include <QDate>
#include <QHash>
#include <QJsonArray>
#include <QJsonObject>
#include <QList>
#include <QMap>
#include <QString>
#include <QWidget>

#include <functional>

class QComboBox;
class QLabel;
class QPushButton;
class QStackedWidget;
class QTabWidget;
class QTableWidget;
class QVBoxLayout;
class TovraApi;

// The paper-trading page. A guest's trades go to the local journal; with an account bound the
// page shows the account's portfolios from the personal document and writes ledger commands
// to it one at a time, under the document's revision, with a receipt that outlives a restart
// whenever the outcome of a write is not known.
class Portfolio : public QWidget {
public:
    // Set by the window: re-read the personal document (its portfolios come back through
    // setRemote), and open an instrument on the quote page.
    std::function<void()> refreshPersonal;
    std::function<void(Instrument)> openInstrument;

    explicit Portfolio(QWidget* parent = nullptr);
    ~Portfolio() override;

    // From the window and the quote page.
    void setInstrument(const Instrument& instrument, double price);
    void updatePrice(const Instrument& instrument, double price);
    void record(const Instrument& instrument, double price);
    void reload();

    // Account binding and writes.
    void bindAccount(TovraApi* client, const QString& account);
    void setRemote(const QJsonArray& list, bool available);
    QJsonObject selectedPortfolio() const;
    void submitCommand(QJsonObject command, QJsonObject base);
    void checkPending(bool userAsked);
    bool setPending(const QJsonObject& receipt);
    QString receiptKey() const;

    // Account views.
    void showCloudPortfolio();
    void showAllPortfolios();
    void showAnalytics();
    void loadBenchmark();

    // Draws the account views again in the interface language the window has just set: their
    // notes and figure names are written from code.
    void relabel();

    // Account forms.
    void accountForm(const QString& type);
    void managePortfolio();

    // For the window's assistant hooks and for tests.
    const QJsonObject& pendingReceipt() const { return pending; }
    bool isBusy() const { return busy; }
    const QJsonArray& accountPortfolios() const { return portfolios; }

private:
    void makeCloudControls(QVBoxLayout* layout);
    void openTradeDialog(const Instrument& instrument, double price);
    void completeSubmit(int started, const QString& text);
    void fillTradeSecurities(QComboBox* securities, const QJsonObject& chosen) const;

    QTableWidget* positionsTable = nullptr;
    QTableWidget* tradesTable = nullptr;
    QLabel* statusLine = nullptr;
    QTabWidget* tabs = nullptr;
    QWidget* accountPage = nullptr;
    QComboBox* picker = nullptr;
    QTableWidget* cloudHoldings = nullptr;
    QLabel* accountNote = nullptr;
    QJsonArray portfolios;
    QStackedWidget* accountStack = nullptr;
    QTableWidget* allPortfolios = nullptr;
    QTableWidget* allBalances = nullptr;
    QTableWidget* allHoldings = nullptr;
    TovraApi* api = nullptr;
    QString accountId;
    int generation = 0;
    bool busy = false;
    QJsonObject pending;
    QPushButton* verifyButton = nullptr;
    Instrument instrument;
    double price = 0;
    QTableWidget* cashTable = nullptr;
    QTableWidget* flowTable = nullptr;
    QTableWidget* navTable = nullptr;
    QTableWidget* metricsTable = nullptr;
    QTableWidget* returnsTable = nullptr;
    QComboBox* periodBox = nullptr;
    QComboBox* benchmarkBox = nullptr;
    QComboBox* navCurrencyBox = nullptr;
    QLabel* analyticsNote = nullptr;
    int benchmarkGeneration = 0;
    QMap<QDate, double> benchmark;
    QLabel* syncStatus = nullptr;
    QWidget* commandBar = nullptr;
    QList<QPushButton*> commandButtons;
    QHash<QString, double> prices;
    QHash<QString, double> marks;
};
