#pragma once

#include "market/market_model.h"

#include <QHash>
#include <QJsonObject>
#include <QList>
#include <QString>
#include <QWidget>

#include <functional>

class MiniQuotes;
class QComboBox;
class QLabel;
class QPushButton;
class QTableWidget;

// A table of instruments with a compact daily quote per row: the global markets page (the
// window's instrument list by asset category) or the watchlist page (the local watchlist for
// guests, the account watchlist with folders when signed in). Quotes are asked only for the
// rows in view; a double click opens the instrument.
class MarketTablePage : public QWidget {
public:
    // What the window holds and does for the page.
    struct Hooks {
        std::function<const QList<Instrument>&()> instruments;
        std::function<const QList<Instrument>&()> localWatch;
        std::function<const QJsonObject&()> personal;
        std::function<bool()> personalLoaded;
        std::function<QString()> accountId;
        std::function<void(Instrument)> openInstrument;
        std::function<void()> refreshPersonal;
        std::function<void()> manageFolders;
        std::function<void()> signIn;
        std::function<QString(QString, QString, QString)> tr3;
    };

    MarketTablePage(bool watch, MiniQuotes* quotes, Hooks hooks, QWidget* parent = nullptr);

    void populate();
    void loadVisibleQuotes();
    // The refresh button and the window's Refresh shortcut: every row may be asked again.
    void refresh(bool rereadPersonal);
    void exportBackup();
    // Texts of the page in the interface language (the dictionary does the rest).
    void relabel();
    // Chooses a category without refilling; an unknown one leaves no item selected.
    void setCategory(const QString& kind);

    QTableWidget* table() const { return grid; }
    // The watchlist page's folder picker; the window fills it from the personal document, with
    // the item for all folders first.
    QComboBox* folderBox() const { return folders; }
    QString allFoldersText() const;

private:
    void fillQuote(int row, const QString& key, const QString& message);
    Instrument rowInstrument(int row) const;
    QList<Instrument> rows() const;

    bool watch;
    MiniQuotes* quotes;
    Hooks hooks;
    QString category;
    // The rows of each ticker key, so a quote reply touches its own rows only.
    QHash<QString, QList<int>> rowsByKey;
    QLabel* title = nullptr;
    QLabel* info = nullptr;
    QComboBox* categoryBox = nullptr;
    QComboBox* folders = nullptr;
    QPushButton* backupButton = nullptr;
    QTableWidget* grid = nullptr;
};
