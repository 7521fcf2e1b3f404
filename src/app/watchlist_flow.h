#pragma once

#include "market/market_model.h"

#include <QJsonArray>
#include <QJsonObject>
#include <QList>
#include <QObject>
#include <QPointer>

#include <functional>
#include <memory>

class MarketTablePage;
class QComboBox;
class QPushButton;
class WatchFolderDialog;
class Window;

// The user's watchlists: the local one for guests, the account one in the personal document
// (read, saved, its folders edited), the quote page's watch button and the watchlist page's
// folder picker.
class WatchlistFlow : public QObject {
public:
    explicit WatchlistFlow(Window& window);

    // Told the account's portfolios of the document, and whether it is read.
    std::function<void(const QJsonArray& portfolios, bool loaded)> portfoliosChanged;

    // The watch button of the quote page and the watchlist page, once each is built.
    void attachWatchButton(QPushButton* button);
    void attachWatchPage(MarketTablePage* page);

    // Adds or removes the shown security.
    void toggleWatch();
    void updateWatchButton();
    void refreshPersonal();
    bool acceptPersonal(const QJsonObject& reply);
    void manageFolders();
    // Whatever was read belongs to the previous account.
    void resetPersonal(bool member);
    void feedPortfolios();

    const QList<Instrument>& localWatchlist() const { return localWatch; }
    const QJsonObject& personalDocument() const { return personal; }
    bool personalLoaded() const { return personalReady; }
    bool personalWriting() const { return personalSaving; }
    // The watchlist page's folder picker, once that page is built.
    QComboBox* folders() const { return folderPicker; }

private:
    // An open folder dialog and what it was opened on: the account, the document's revision
    // and state.
    struct FolderEdit {
        QPointer<WatchFolderDialog> dialog;
        QString account;
        QJsonValue revision;
        QJsonObject state;
    };

    void saveFolders(const std::shared_ptr<FolderEdit>& edit);
    void settleFolders(const FolderEdit& edit, const QJsonArray& sent);
    QString reopenFoldersText() const;
    void changeCloudWatch();
    void updateRemoteButton();
    void rebuildFolderPicker();
    void populateShownWatchlist();

    Window& window;
    QList<Instrument> localWatch;
    // The personal document ("ok", "accountId", "revision", "state") last accepted, whether
    // it may be used, and whether a write of it is in flight.
    QJsonObject personal;
    bool personalReady = false;
    bool personalSaving = false;
    // Raised by every personal-document read and write and every account change, so that
    // replies of older requests are dropped.
    int personalGeneration = 0;
    QPushButton* watchToggle = nullptr;
    MarketTablePage* watchPage = nullptr;
    QComboBox* folderPicker = nullptr;
    QPointer<WatchFolderDialog> folderEditor;
    // Told once the next read of the document is in, after a folder save failed.
    std::function<void()> readBack;
};
