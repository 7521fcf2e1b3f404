/*
 * Turns what is typed in the header box into a security, a command or a page of results. Edits
 * start two timers whose searches fill the completer's list; Return goes through doSearch, which
 * tries local matches before asking the server. A security found either way ends in choose, which
 * hands it to the pages and opens the quote page. Replies arrive late, so suggestionGeneration is
 * raised by each edit, search and choice, and a reply holding an older number is dropped. The
 * results page remembers where it was opened from and can lead back there.
 */
#include "app/window.h"
#include "terminal/workspace/terminal_workspace.h"

#include "quote/company_panel.h"

#include "portfolio/portfolio.h"
#include "quote/quote_page.h"
#include "quote/search_results_page.h"
#include "quote/security_search.h"

#include <QAbstractItemView>
#include <QAction>
#include <QCompleter>
#include <QJsonDocument>
#include <QLineEdit>
#include <QPointer>
#include <QPushButton>
#include <QSettings>
#include <QShortcut>
#include <QStackedWidget>
#include <QStringListModel>
#include <QStyle>
#include <QTimer>

#include <cmath>

// The header box's two suggestion passes: local lines on the next turn of the event loop,
// remote ones after 300 ms without edits.
void Window::wireSearchBox()
{
    localTimer = new QTimer(this);
    localTimer->setSingleShot(true);
    localTimer->setInterval(0);
    remoteTimer = new QTimer(this);
    remoteTimer->setSingleShot(true);
    remoteTimer->setInterval(300);
    connect(localTimer, &QTimer::timeout, this, [this] {
        // The focus can leave the box between the edit and this turn of the event loop.
        if (searchBox->hasFocus())
            searchSuggestions(searchBox->text().trimmed(), false);
    });
    connect(remoteTimer, &QTimer::timeout, this, [this] { searchSuggestions(searchBox->text().trimmed(), true); });

    // textEdited reports the user's edits only, so clearing the box from code starts no new
    // search.
    connect(searchBox, &QLineEdit::textEdited, this, [this](const QString& text) {
        // Replies already on their way for the previous text become outdated at once, before
        // either timer fires.
        ++suggestionGeneration;
        if (!text.trimmed().isEmpty()) {
            localTimer->start();
            remoteTimer->start();
            return;
        }
        localTimer->stop();
        remoteTimer->stop();
        suggestions.clear();
        suggestionCommands.clear();
        completerModel->setStringList({});
        completer->popup()->hide();
    });
    connect(searchBox, &QLineEdit::returnPressed, this, &Window::doSearch);
    // Queued: the box writes the picked line into itself after this connection, and the
    // choice must clear the box afterwards.
    connect(completer, qOverload<const QString&>(&QCompleter::activated), this, [this](const QString& text) {
        // An edit is still waiting for its local pass, so the open list belongs to older text and
        // the pick is dropped.
        if (localTimer->isActive())
            return;
        const int row = int(completerModel->stringList().indexOf(text));
        if (row < 0)
            return;
        // Securities fill the first rows and commands follow: with 3 suggestions and 2 commands,
        // row 4 is suggestionCommands.at(1), and row 5 does nothing.
        if (row < suggestions.size())
            choose(suggestions.at(row));
        else if (row - suggestions.size() < suggestionCommands.size())
            pickCommand(suggestionCommands.at(row - suggestions.size()));
    }, Qt::QueuedConnection);
}

// Shows local matches at once, or asks the server and shows them joined with its rows. Each call
// takes a new generation, so the latest call wins whichever reply comes first.
void Window::searchSuggestions(const QString& text, bool remote)
{
    if (text.isEmpty())
        return;
    const quint64 generation = ++suggestionGeneration;
    QList<Instrument> local = localMatches(instruments, searchText, text);
    if (!remote) {
        showSuggestions(local, text, generation);
        return;
    }
    const bool member = !displayName.isEmpty();
    // The reply may arrive after the window is gone; the pointer is then null.
    const QPointer<Window> self(this);
    TovraCallback reply = [self, local, text, generation, member](const TovraResult& result) {
        // A failed reply changes nothing, so local lines already on screen stay.
        if (!self || result.status < 200 || result.status > 299 || !result.message.isEmpty())
            return;
        // The two searches answer in different shapes. A public reply without a quotes array gives
        // no rows, which leaves the local matches.
        const QJsonArray rows =
            member ? tovraRows(result.body) : result.body.value(QLatin1String("quotes")).toArray();
        self->showSuggestions(withRemoteRows(local, rows), text, generation);
    };
    if (member)
        api.search(text, std::move(reply));
    else
        api.publicSearch(text, std::move(reply));
}

void Window::showSuggestions(const QList<Instrument>& list, const QString& text, quint64 generation)
{
    // The list must still fit the box: a reply for "AA" is dropped once the box holds "AAP", has
    // lost the focus or a newer search has begun.
    if (generation != suggestionGeneration || searchBox->text().trimmed() != text || !searchBox->hasFocus())
        return;
    suggestions = list;
    const SuggestionLines lines = suggestionLines(list, text, lang);
    suggestionCommands = lines.commands;
    // Setting the model resets it and loses the popup's current line, so an unchanged list is left
    // alone.
    if (completerModel->stringList() != lines.lines)
        completerModel->setStringList(lines.lines);
    if (lines.lines.isEmpty())
        completer->popup()->hide();
    else
        completer->complete();
}

// Tries the cheapest and most exact reading first and stops at the first hit: command, known
// symbol, suggestion, word, sole suggestion, then the server.
void Window::doSearch()
{
    // Return on the open list with a line current belongs to the list: the completer
    // activates that line right after the box has seen the key, and it is chosen once.
    if (const QAbstractItemView* popup = completer->popup(); popup->isVisible() && popup->currentIndex().isValid())
        return;
    QString text = searchBox->text().trimmed();
    if (text.isEmpty())
        return;
    if (const QString command = directCommand(text, lang); !command.isEmpty()) {
        pickCommand(command);
        return;
    }
    text = suggestionSymbol(text);
    if (const Instrument known = findInstrument(instruments, text); !known.symbol.isEmpty()) {
        choose(known);
        return;
    }
    if (const Instrument suggested = findInstrument(suggestions, text); !suggested.symbol.isEmpty()) {
        choose(suggested);
        return;
    }
    // A single character matches too many words; it has to be an exact hit above or go on to the
    // steps below.
    if (text.size() >= 2) {
        if (const Instrument word = searchWordMatch(instruments, searchText, text); !word.symbol.isEmpty()) {
            choose(word);
            return;
        }
    }
    // The one suggestion may stem from earlier text, so it is taken only if its search text
    // contains what is typed now.
    if (searchBox->hasFocus() && suggestions.size() == 1
        && searchText.value(tickerKey(suggestions.constFirst().symbol)).contains(text, Qt::CaseInsensitive)) {
        choose(suggestions.constFirst());
        return;
    }
    if (!isTickerText(text)) {
        searchSuggestions(text, true);
        return;
    }

    const QString ticker = text.toUpper();
    // An edit or a choice made while the request runs raises the number again, so the reply cannot
    // pull the user away from it.
    const quint64 generation = ++suggestionGeneration;
    const QPointer<Window> self(this);
    if (!accountId.isEmpty()) {
        api.search(ticker, [self, ticker, generation](const TovraResult& result) {
            if (!self || generation != self->suggestionGeneration || result.status < 200 || result.status > 299
                || !result.message.isEmpty())
                return;
            // The listed securities join the window's list, so that the ticker resolves.
            mergeSearchRows(self->instruments, result.body);
            const Instrument found = findInstrument(self->instruments, ticker);
            if (found.symbol.isEmpty())
                self->searchSuggestions(ticker, true);
            else
                self->choose(found);
        });
        return;
    }
    api.publicSearch(ticker, [self, ticker, generation](const TovraResult& result) {
        if (!self || generation != self->suggestionGeneration)
            return;
        // Nothing is merged here; choose adds the security to the list itself when no display name
        // is set.
        const Instrument found = outsideTickerInstrument(result.body, ticker);
        if (found.symbol.isEmpty())
            self->searchSuggestions(ticker, true);
        else
            self->choose(found);
    });
}

// Makes a security the current one everywhere and opens the quote page. It takes a copy because
// callers pass elements of lists such as suggestions, which may change while the choice is carried
// out.
void Window::choose(Instrument chosen)
{
    if (chosen.symbol.isEmpty())
        return;

    // A continuous future cannot be traded, so the button is disabled and its tooltip says why;
    // any other security enables it and clears the tooltip.
    if (auto* trade = findChild<QPushButton*>(QStringLiteral("tradeButton"))) {
        const bool continuous = isContinuousFuture(chosen);
        trade->setEnabled(!continuous);
        trade->setToolTip(continuous ? tr3(QStringLiteral("连续合约仅供观察，请选择具体到期月份的合约。"),
                                           QStringLiteral("連續合約僅供觀察，請選擇具體到期月份的合約。"),
                                           QStringLiteral("A continuous series has no delivery month. Choose a dated contract."))
                                     : QString());
    }

    // Pending suggestions are dropped before the box is cleared, so none can reopen the popup over
    // the new page.
    ++suggestionGeneration;
    remoteTimer->stop();
    completer->popup()->hide();
    searchBox->clear();

    const bool guest = displayName.isEmpty();
    // The symbol is checked first, so choosing it again adds no second entry.
    if (guest && findInstrument(instruments, chosen.symbol).symbol.isEmpty())
        instruments.append(chosen);
    if (guest)
        QSettings().setValue(QStringLiteral("market/last"),
                             QJsonDocument(encodeInstrument(chosen)).toJson(QJsonDocument::Compact));

    // This builds the page if needed, which is why quote is used below without a check.
    quotePage()->showInstrument(chosen);
    if (workspace)
        workspace->setInstrument(chosen);
    // No price is known yet: NaN stands for that, and false keeps it from being recorded as a
    // daily close.
    offerPortfolioPrice(chosen, std::nan(""), false);
    updateWatchButton();
    quote->bindChartAccount(accountId);

    // This resets the place to the security's overview; routeArea relies on that order and sets
    // its own function after choose returns.
    navigate(QuotePage);
    quote->refreshCompany();
    quote->loadHistory(true);
}

// The results page's ways in: Ctrl+Return and the box's trailing action; leaving the page
// ends its search.
void Window::wireSearchResults()
{
    auto* shortcut = new QShortcut(QKeySequence(QStringLiteral("Ctrl+Return")), this);
    shortcut->setContext(Qt::WindowShortcut);
    connect(shortcut, &QShortcut::activated, this, &Window::openSearchResults);

    QAction* all = searchBox->addAction(style()->standardIcon(QStyle::SP_FileDialogDetailedView), QLineEdit::TrailingPosition);
    all->setObjectName(QStringLiteral("searchAllResults"));
    all->setToolTip(tr3(QStringLiteral("显示全部搜索结果 · Ctrl+Return"), QStringLiteral("顯示全部搜尋結果 · Ctrl+Return"),
                        QStringLiteral("Show all search results · Ctrl+Return")));
    all->setVisible(!searchBox->text().trimmed().isEmpty());
    // textChanged also reports changes made by code, so the action disappears when choose clears
    // the box.
    connect(searchBox, &QLineEdit::textChanged, all, [all](const QString& text) { all->setVisible(!text.trimmed().isEmpty()); });
    connect(all, &QAction::triggered, this, &Window::openSearchResults);

    connect(pages, &QStackedWidget::currentChanged, this, [this](int index) {
        // The embedded Core reader lives only while the quote page (or the results page
        // opened from it) is on screen.
        if (index != QuotePage && index != SearchPage)
            if (quote)
                quote->companyPanel()->resetCore();
        // This covers leaving by any route, such as the rail or a command, and not only by the way
        // back.
        if (index != SearchPage && searchPage && searchPage->isOpen())
            searchPage->cancelSearchResults();
        // The workspace's reader dialog belongs to the workspace page.
        if (index != WorkspacePage && workspace)
            workspace->closeTransient();
    });
}

void Window::openSearchResults()
{
    const QString text = searchBox->text().trimmed();
    if (text.isEmpty())
        return;
    // Re-opening from the page itself keeps the place the first search started from.
    if (!searchResultsPage()->isOpen()) {
        // The place is saved before navigate changes it. The tab falls back to 0 when the quote
        // page has not been built.
        searchReturnState = terminalRoute();
        searchReturn = {currentPage(), area, function, feature, currentInstrument()};
        searchReturnTab = quote ? quote->currentTab() : 0;
    }
    ++suggestionGeneration;
    remoteTimer->stop();
    completer->popup()->hide();

    searchPage->begin(text, accountId);
    navigate(SearchPage);
    searchPage->loadSearchResults();
}

// Leads back to the place the search began from; without an open search it does nothing.
void Window::returnSearchResults()
{
    if (!searchPage || !searchPage->isOpen())
        return;
    const Route place = searchReturn;
    searchPage->cancelSearchResults();
    searchBox->clear();
    // The place is restored by hand and shown with showPage, because navigate would overwrite
    // function and feature and scroll to the top.
    area = place.area;
    function = place.function;
    feature = place.feature;
    showPage(place.page);
    if (place.page == QuotePage)
        quote->showTab(searchReturnTab);
    updateRoute();
}
