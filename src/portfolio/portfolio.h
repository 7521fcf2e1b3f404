#pragma once

#include "market/market_model.h"

#include <QDate>
#include <QHash>
#include <QJsonArray>
#include <QJsonObject>
#include <QList>
#include <QMap>
#include <QPointer>
#include <QString>
#include <QWidget>

#include <functional>
#include <memory>

class QComboBox;
class QLabel;
class QPushButton;
class QStackedWidget;
class QTabWidget;
class QTableWidget;
class QVBoxLayout;
class TovraApi;
class HoldingDialog;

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

    // How a write handed over by a form ended: taken by the service; refused or never sent,
    // so the form may change it and send anew; of unknown outcome, its receipt kept, so only
    // that very command may go again; stranded, a command of unknown outcome that is not in
    // the portfolio, which has moved on since, so it can neither land nor go again and its
    // receipt waits for the page's check; cut off, as the page was bound to another account.
    enum class WriteEnd { Taken, Failed, Unconfirmed, Stranded, CutOff };
    // The end, the text the page shows for it, and the portfolio as the service holds it when
    // it differed from the form's copy (empty otherwise).
    using WriteDone = std::function<void(WriteEnd end, const QString& text, const QJsonObject& current)>;
    // A text of the sync status line, made in the interface language each time it is shown.
    using SyncText = std::function<QString()>;

    // Account binding and writes.
    void bindAccount(TovraApi* client, const QString& account);
    void setRemote(const QJsonArray& list, bool available);
    QJsonObject selectedPortfolio() const;
    // Writes one command; `done` hears how it ended. False, calling nothing, when ignored:
    // while busy, while another command's receipt is pending, or without an account. The
    // command whose receipt is pending may go again: the service's revision and the check of
    // the document before the save keep it from being applied twice.
    bool submitCommand(QJsonObject command, QJsonObject base, WriteDone done = {});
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
    // What an open account form keeps between its presses.
    struct FormWrite {
        QPointer<HoldingDialog> dialog;
        // The form's own action and its Cancel, which come back after a write of unknown outcome.
        QPointer<QPushButton> action;
        QPointer<QPushButton> cancel;
        // The command sent last while its outcome is unknown: the only one the form may send.
        QJsonObject unsettled;
        // Takes the service's copy of the portfolio after it differed from the form's.
        std::function<void(const QJsonObject& current)> rebase;
    };

    void makeCloudControls(QVBoxLayout* layout);
    void openTradeDialog(const Instrument& instrument, double price);
    // `sender` is the button that sent it, the form's action button when null.
    void sendFromForm(const std::shared_ptr<FormWrite>& write, const QJsonObject& command, const QJsonObject& base,
                      QPushButton* sender = nullptr);
    // Shows `text` in the sync status line, again after every language switch; none clears it.
    void saySync(SyncText text);
    // Ends a submit with `text`; a Failed end whose receipt is still kept is Unconfirmed.
    void completeSubmit(int started, const SyncText& text, WriteEnd end, const QJsonObject& current = {});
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
    // Told how the command on its way ended.
    WriteDone writeDone;
    QJsonObject writing;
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
    SyncText syncText;
    // The user asked to read the account again: the read that comes back supersedes what the
    // sync status line said.
    bool refreshAsked = false;
    QWidget* commandBar = nullptr;
    QList<QPushButton*> commandButtons;
    QHash<QString, double> prices;
    QHash<QString, double> marks;
};
