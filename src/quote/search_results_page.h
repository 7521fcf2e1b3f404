#pragma once

#include "market/market_model.h"

#include <QJsonObject>
#include <QList>
#include <QString>
#include <QWidget>

#include <functional>

class QLabel;
class QPushButton;
class QTableWidget;
class TovraApi;

// The security search results page: the service's full search for one query, one row per
// listing. The window opens it with the header box's text and decides what choosing a row
// and leaving the page do. Texts follow the kit's interface language; the window calls
// relabel() after a switch.
class SearchResultsPage : public QWidget {
public:
    struct Hooks {
        // The signed-in account id; empty for a guest.
        std::function<QString()> account;
        // Adds a service search reply's listed securities to the window's list and returns
        // the reply's rows resolved in it.
        std::function<QList<Instrument>(const QJsonObject& body)> resolveRows;
        // A row was chosen.
        std::function<void(const Instrument&)> openInstrument;
        // The return button was clicked.
        std::function<void()> returnRequested;
    };

    SearchResultsPage(TovraApi* api, Hooks hooks, QWidget* parent = nullptr);

    // Starts a search of `query` for `account`; loadSearchResults() sends it once the page
    // is the one shown.
    void begin(const QString& query, const QString& account);
    void loadSearchResults();
    // Ends the search: late replies are dropped and the rows emptied.
    void cancelSearchResults();
    bool isOpen() const { return resultsOpen; }
    // The account the search was opened for.
    const QString& openedAccount() const { return resultsAccount; }
    const QString& query() const { return resultsQuery; }
    bool loading() const { return resultsLoading; }
    const QList<Instrument>& searchResultList() const { return searchResults; }

    void relabel();

private:
    bool shown() const;
    // Sets the status line from a text that is written again after a language switch.
    void showStatus(std::function<QString()> text);

    TovraApi* api;
    Hooks hooks;
    bool resultsOpen = false;
    bool resultsLoading = false;
    qint64 resultsSerial = 0;
    QString resultsQuery;
    QString resultsAccount;
    QList<Instrument> searchResults;
    std::function<QString()> status;
    QLabel* title = nullptr;
    QPushButton* back = nullptr;
    QTableWidget* resultsTable = nullptr;
    QLabel* resultsStatus = nullptr;
    QPushButton* retryButton = nullptr;
};
