#pragma once

#include "app/route_history.h"
#include "market/market_model.h"

#include <QHash>
#include <QJsonObject>
#include <QList>
#include <QObject>
#include <QString>
#include <QStringList>

class QAction;
class QCompleter;
class QLineEdit;
class QStringListModel;
class QTimer;
class Window;

// The header's search box: the securities it knows, its suggestions (local ones at once, the
// service's after a pause), Return in the box, and the results page with the place it was
// opened from.
class SearchBox : public QObject {
public:
    explicit SearchBox(Window& window);

    QLineEdit* lineEdit() const { return searchBox; }
    // The glyph and the shortcut hint, added once the box sits in the header.
    void decorate();
    void relabel();
    void focus();

    // The securities the box resolves, with those the service listed since.
    QList<Instrument>& instruments();
    // The first of them, without reading the program's list of securities, which the first
    // frame does not need, when the built-in ones come first.
    Instrument firstInstrument();
    // Matching words by ticker key; the assistant's directory results add theirs.
    QHash<QString, QString>& searchWords();

    void searchSuggestions(const QString& text, bool remote);
    void doSearch();
    const QList<Instrument>& suggestionList() const { return suggestions; }
    // Late suggestion replies and the open list must not act on what comes next.
    void cancel();
    void clear();
    // A sign-in, sign-out or switch: suggestions of another account are dropped.
    void accountChanged(bool switched);

    void openResults();
    void returnFromResults();
    // The terminal route of the page from which the results were opened.
    const QJsonObject& returnState() const { return searchReturnState; }

protected:
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    // Shows the longest placeholder of the language that the box has room for.
    void fitPlaceholder();
    void loadLocalSecurities();
    // The clear button and the action that opens every result, once the first frame is shown.
    void addTextActions();
    // The results action's text and tool tip in the current language.
    void nameResultsAction();
    void wire();
    void showSuggestions(const QList<Instrument>& list, const QString& text, quint64 generation);

    Window& window;
    QLineEdit* searchBox = nullptr;
    // The trailing action that opens every result; the box owns it.
    QAction* allResults = nullptr;
    QStringListModel* completerModel = nullptr;
    QCompleter* completer = nullptr;
    QTimer* localTimer = nullptr;
    QTimer* remoteTimer = nullptr;
    // The placeholder texts of the language, longest first.
    QStringList placeholders;

    QList<Instrument> known;
    bool localLoaded = false;
    // Matching text for suggestions, by ticker key.
    QHash<QString, QString> searchText;

    QList<Instrument> suggestions;
    QStringList suggestionCommands;
    // Raised by every change of the box so that late suggestion replies are dropped.
    quint64 suggestionGeneration = 0;

    Route searchReturn{0, QStringLiteral("market"), {}, {}, {}};
    int searchReturnTab = 0;
    QJsonObject searchReturnState;
};
