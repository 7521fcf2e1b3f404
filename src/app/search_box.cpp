/*
 * Runs the window's search field: suggestions while the user types, the action on Return, and the
 * way to the results page and back. An edit starts two timers, for a local and a remote pass, and
 * both passes end in showSuggestions(), which fills the completer's list. suggestionGeneration
 * goes up with edits, passes, cancels and account changes, and replies carrying an older number
 * are dropped. The rows of the list are the entries of suggestions followed by those of
 * suggestionCommands, so these must change together with the model.
 */
#include "app/search_box.h"

#include "app/first_frame.h"
#include "app/window.h"
#include "quote/quote_page.h"
#include "quote/search_results_page.h"
#include "quote/security_search.h"
#include "ui/fitting/eliding_rows.h"
#include "ui/look/desktop_labels.h"
#include "ui/widget_kit.h"

#include <QAbstractItemView>
#include <QAction>
#include <QCompleter>
#include <QEvent>
#include <QHBoxLayout>
#include <QJsonArray>
#include <QLabel>
#include <QLineEdit>
#include <QPainter>
#include <QPointer>
#include <QShortcut>
#include <QStringListModel>
#include <QStyle>
#include <QStyleOptionFrame>
#include <QTimer>
#include <QToolButton>

#include <algorithm>


namespace {

// Painted in code, so the leading icon needs no image file and no image format plugin.
QPixmap searchGlyph()
{
    QPixmap pixmap(22, 22);
    pixmap.fill(Qt::transparent);
    QPainter painter(&pixmap);
    painter.setRenderHint(QPainter::Antialiasing);
    painter.setPen(QPen(QColor(QStringLiteral("#637082")), 2));
    painter.drawEllipse(QRectF(4, 3, 11, 11));
    painter.drawLine(QPointF(13, 13), QPointF(19, 19));
    return pixmap;
}

}  // namespace

// Until openResults() records a real place, the place to return to is the home page in the market
// area.
SearchBox::SearchBox(Window& window)
    : window(window)
    , known(universe())
    , searchReturn{Window::HomePage, QStringLiteral("market"), {}, {}, {}}
{
    searchBox = new QLineEdit;
    searchBox->setObjectName(QStringLiteral("symbolSearch"));
    // The placeholder says what the box is for, until the user types.
    setAccessibleNames(searchBox, QStringLiteral("搜索公司、代码、拼音或功能"), QStringLiteral("搜尋公司、代碼、拼音或功能"),
                       QStringLiteral("Search companies, tickers or functions"));
    searchBox->setMinimumWidth(130);
    searchBox->setMaximumWidth(480);
    searchBox->setMinimumHeight(38);

    // Both live in the box's widget tree, so they are found among the window's children.
    completerModel = new QStringListModel(searchBox);
    completer = new QCompleter(completerModel, searchBox);
    // The rows arrive already matched, partly by search words that a row's text need not contain.
    // The completer's own filter would drop such rows.
    completer->setCompletionMode(QCompleter::UnfilteredPopupCompletion);
    completer->setCaseSensitivity(Qt::CaseInsensitive);
    // Named for the style sheet, which gives its rows room to breathe.
    completer->popup()->setObjectName(QStringLiteral("searchSuggestions"));
    // A long security name ends in "…" within the box's width, whole in its tool tip.
    fitRowsToView(completer->popup());
    searchBox->setCompleter(completer);
    searchBox->installEventFilter(this);
    wire();
}

QList<Instrument>& SearchBox::instruments()
{
    // Returns the live list, so a security that a caller appends takes part in the next match.
    loadLocalSecurities();
    return known;
}

Instrument SearchBox::firstInstrument()
{
    // Spares the local load while the built-in list has an entry. If both sources are empty,
    // value(0) gives a default Instrument instead of failing.
    if (known.isEmpty())
        loadLocalSecurities();
    return known.value(0);
}

QHash<QString, QString>& SearchBox::searchWords()
{
    loadLocalSecurities();
    return searchText;
}

// Search texts for suggestions, and the listed securities that the built-in universe lacks,
// read once on first use.
void SearchBox::loadLocalSecurities()
{
    if (localLoaded)
        return;
    // Set before the loop, so a load that yields nothing is not tried again.
    localLoaded = true;
    for (const QJsonValue& value : localSecurities()) {
        const QJsonObject entry = value.toObject();
        const QString symbol = entry.value(QStringLiteral("symbol")).toString();
        const QJsonObject names = entry.value(QStringLiteral("names")).toObject();
        const QString cn = names.value(QStringLiteral("cn")).toString();
        const QString tw = names.value(QStringLiteral("tw")).toString();
        const QString en = names.value(QStringLiteral("en")).toString();
        const QString search = entry.value(QStringLiteral("search")).toString();
        // Stored before the duplicate check, so built-in securities get their search words too.
        // The text is lower case and joins the search field with the three names.
        searchText.insert(tickerKey(symbol), (search + u' ' + cn + u' ' + tw + u' ' + en).toLower());
        // A miss comes back as an instrument with an empty symbol. A symbol already in the list is
        // skipped, so a built-in entry wins over a local one and a repeated local one is added
        // once.
        if (!findInstrument(known, symbol).symbol.isEmpty())
            continue;

        // Narrow asset codes are folded into broad ones: "hk-stock" becomes "stock",
        // "global-index" becomes "index", and others stay as they are. The workspace test comes
        // last and overrides this, so a "us-stock" entry in the "etf" workspace ends as "fund".
        QString asset = entry.value(QStringLiteral("asset")).toString();
        if (asset == QLatin1String("hk-stock") || asset == QLatin1String("us-stock"))
            asset = QStringLiteral("stock");
        else if (asset == QLatin1String("global-index"))
            asset = QStringLiteral("index");
        if (entry.value(QStringLiteral("workspace")).toString() == QLatin1String("etf"))
            asset = QStringLiteral("fund");
        // A missing Chinese name falls back to the symbol, while an empty one that is present is
        // kept as it is.
        const QJsonValue cnName = names.value(QStringLiteral("cn"));
        known.append({symbol, cnName.isString() ? cnName.toString() : symbol, asset,
                      entry.value(QStringLiteral("currency")).toString(),
                      entry.value(QStringLiteral("marketId")).toString()});
    }
}

void SearchBox::decorate()
{
    searchBox->addAction(QIcon(searchGlyph()), QLineEdit::LeadingPosition);
    QLabel* hint = label(QKeySequence(QStringLiteral("Ctrl+K")).toString(QKeySequence::NativeText), "hintKey");
    // The hint lies over the text field, so clicks on it must pass through to the field.
    hint->setAttribute(Qt::WA_TransparentForMouseEvents);
    auto* hintRow = new QHBoxLayout(searchBox);
    hintRow->setContentsMargins(0, 0, 10, 0);
    hintRow->addStretch();
    hintRow->addWidget(hint, 0, Qt::AlignVCenter);
    // Keeps text from running under the hint: a hint 40 wide reserves 50, its own right margin
    // included. The margin is set once and stays when the hint hides.
    searchBox->setTextMargins(0, 0, hint->sizeHint().width() + 10, 0);
    connect(searchBox, &QLineEdit::textChanged, hint, [hint](const QString& text) { hint->setVisible(text.isEmpty()); });

    // The results page's ways in: Ctrl+Return and the box's trailing action.
    auto* shortcut = new QShortcut(QKeySequence(QStringLiteral("Ctrl+Return")), &window);
    // The shortcut works wherever the focus is in the window, not just in the box.
    shortcut->setContext(Qt::WindowShortcut);
    connect(shortcut, &QShortcut::activated, this, &SearchBox::openResults);

    // The clear button and the results action show only over typed text, and finding their
    // icons reads the platform's icon theme, a sixth of a start's instructions: both join once
    // the first frame is painted.
    afterFirstFrame(&window, [self = QPointer<SearchBox>(this)] {
        // The deferred work belongs to the window, so the box may be gone by the time it runs.
        if (self)
            self->addTextActions();
    });
}

void SearchBox::addTextActions()
{
    searchBox->setClearButtonEnabled(true);
    QAction* all = searchBox->addAction(window.style()->standardIcon(QStyle::SP_FileDialogDetailedView), QLineEdit::TrailingPosition);
    all->setObjectName(QStringLiteral("searchAllResults"));
    allResults = all;
    // relabel() may have run before the action existed, when naming it did nothing, so the name is
    // set here as well.
    nameResultsAction();
    // The user may have typed before the action joined, so its first state comes from the present
    // text. White space alone counts as no text.
    all->setVisible(!searchBox->text().trimmed().isEmpty());
    connect(searchBox, &QLineEdit::textChanged, all, [all](const QString& text) { all->setVisible(!text.trimmed().isEmpty()); });
    connect(all, &QAction::triggered, this, &SearchBox::openResults);
}

void SearchBox::relabel()
{
    // The order matters: longest first, because fitPlaceholder() stops at the first text that
    // fits.
    placeholders = {window.tr3(QStringLiteral("搜索公司、代码、拼音或功能"), QStringLiteral("搜尋公司、代碼、拼音或功能"),
                               QStringLiteral("Search companies, tickers or functions")),
                    window.tr3(QStringLiteral("搜索代码或功能"), QStringLiteral("搜尋代碼或功能"), QStringLiteral("Search tickers or functions")),
                    window.tr3(QStringLiteral("搜索代码"), QStringLiteral("搜尋代碼"), QStringLiteral("Search tickers"))};
    nameResultsAction();
    fitPlaceholder();
}

// The action shows only an icon: its text is what a screen reader says for it.
void SearchBox::nameResultsAction()
{
    if (!allResults)
        return;
    allResults->setText(window.tr3(QStringLiteral("显示全部搜索结果"), QStringLiteral("顯示全部搜尋結果"),
                                   QStringLiteral("Show all search results")));
    allResults->setToolTip(allResults->text() + QStringLiteral(" · Ctrl+Return"));
}

bool SearchBox::eventFilter(QObject* watched, QEvent* event)
{
    const QEvent::Type type = event->type();
    if (watched == searchBox && (type == QEvent::Resize || type == QEvent::FontChange || type == QEvent::StyleChange))
        fitPlaceholder();
    // The base filter returns false, so the box still handles the event itself.
    return QObject::eventFilter(watched, event);
}

// The box cuts a placeholder wider than its text room; the first of the texts that fits is
// shown, the shortest when none does.
void SearchBox::fitPlaceholder()
{
    // There are no texts before the first relabel(), and constLast() below needs at least one.
    if (placeholders.isEmpty())
        return;
    QStyleOptionFrame option;
    option.initFrom(searchBox);
    // QLineEdit::initStyleOption() is protected, so the frame width is filled in by hand; the
    // style needs it to work out the content rectangle.
    option.lineWidth = searchBox->hasFrame() ? searchBox->style()->pixelMetric(QStyle::PM_DefaultFrameWidth, &option, searchBox) : 0;
    QRect room = searchBox->style()->subElementRect(QStyle::SE_LineEditContents, &option, searchBox).marginsRemoved(searchBox->textMargins());
    // The glyph and any shown action take their room from the text's.
    for (QToolButton* side : searchBox->findChildren<QToolButton*>(Qt::FindDirectChildrenOnly)) {
        // Visibility is asked relative to the box, so the answer holds even while the window
        // itself is not shown.
        if (!side->isVisibleTo(searchBox))
            continue;
        // A button centred in the left half moves the left edge, any other the right edge. In a
        // box 400 wide, a glyph covering 8 to 29 has its centre at 18 and moves the left edge to
        // 30. max and min keep an edge that is already further in.
        if (side->geometry().center().x() < searchBox->width() / 2)
            room.setLeft(std::max(room.left(), side->geometry().right() + 1));
        else
            room.setRight(std::min(room.right(), side->geometry().left() - 1));
    }
    const int width = room.width() - 4;  // the box's own margin on either side of its text
    QString shown = placeholders.constLast();
    for (const QString& text : std::as_const(placeholders)) {
        if (searchBox->fontMetrics().horizontalAdvance(text) <= width) {
            shown = text;
            break;
        }
    }
    if (searchBox->placeholderText() != shown)
        searchBox->setPlaceholderText(shown);
}

void SearchBox::focus()
{
    searchBox->setFocus(Qt::OtherFocusReason);
    // With the old text selected, the next key typed replaces it.
    searchBox->selectAll();
}

// The two suggestion passes: local lines on the next turn of the event loop, remote ones
// after 300 ms without edits.
void SearchBox::wire()
{
    localTimer = new QTimer(this);
    localTimer->setSingleShot(true);
    localTimer->setInterval(0);
    remoteTimer = new QTimer(this);
    remoteTimer->setSingleShot(true);
    remoteTimer->setInterval(300);
    connect(localTimer, &QTimer::timeout, this, [this] {
        // Checked here as well as in showSuggestions(), so that a pass without focus neither
        // matches the whole list nor raises the generation.
        if (searchBox->hasFocus())
            searchSuggestions(searchBox->text().trimmed(), false);
    });
    connect(remoteTimer, &QTimer::timeout, this, [this] { searchSuggestions(searchBox->text().trimmed(), true); });

    // textEdited comes from the user's edits and not from setText(), so writing a picked line into
    // the box starts no new search.
    connect(searchBox, &QLineEdit::textEdited, this, [this](const QString& text) {
        // Raised at once, not when a timer fires, so a reply to the earlier text cannot show up in
        // between.
        ++suggestionGeneration;
        if (!text.trimmed().isEmpty()) {
            localTimer->start();
            // Starting a running timer restarts it, so a burst of keys leads to one remote
            // request, 300 ms after the last.
            remoteTimer->start();
            return;
        }
        // With the text gone, both passes stop, and the rows and the lists behind them are emptied
        // together.
        localTimer->stop();
        remoteTimer->stop();
        suggestions.clear();
        suggestionCommands.clear();
        completerModel->setStringList({});
        completer->popup()->hide();
    });
    connect(searchBox, &QLineEdit::returnPressed, this, &SearchBox::doSearch);
    // Queued: the box writes the picked line into itself after this connection, and the
    // choice must clear the box afterwards.
    connect(completer, qOverload<const QString&>(&QCompleter::activated), this, [this](const QString& text) {
        // An active timer means the text was edited and the rows still belong to the older text,
        // so the pick is dropped.
        if (localTimer->isActive())
            return;
        // Securities come first and commands after them: with 5 securities, row 6 is the command
        // at index 1. If two lines read alike, the first is taken.
        const int row = int(completerModel->stringList().indexOf(text));
        if (row < 0)
            return;
        if (row < suggestions.size())
            window.choose(suggestions.at(row));
        else if (row - suggestions.size() < suggestionCommands.size())
            window.pickCommand(suggestionCommands.at(row - suggestions.size()));
    }, Qt::QueuedConnection);
}

void SearchBox::cancel()
{
    // Replies on their way now carry an old number and are ignored on arrival; the requests
    // themselves are not aborted here.
    ++suggestionGeneration;
    remoteTimer->stop();
    completer->popup()->hide();
}

void SearchBox::clear()
{
    cancel();
    searchBox->clear();
}

void SearchBox::accountChanged(bool switched)
{
    // The rows are dropped only when the account was switched. The generation goes up either way,
    // since members and others are served by different requests.
    if (switched) {
        suggestions.clear();
        suggestionCommands.clear();
        completerModel->setStringList({});
    }
    ++suggestionGeneration;
}

void SearchBox::searchSuggestions(const QString& text, bool remote)
{
    if (text.isEmpty())
        return;
    // Each pass takes a new number, so it outdates earlier passes of both kinds.
    const quint64 generation = ++suggestionGeneration;
    // The local matches serve both passes: shown at once in the local one, and kept as the base
    // for the service's rows in the remote one.
    QList<Instrument> local = localMatches(instruments(), searchWords(), text);
    if (!remote) {
        showSuggestions(local, text, generation);
        return;
    }
    // Decided once and captured, so the reply is read in the layout of the request that was sent,
    // even if the user signs in or out meanwhile.
    const bool member = !window.account()->name().isEmpty();
    const QPointer<SearchBox> self(this);
    TovraCallback reply = [self, local, text, generation, member](const TovraResult& result) {
        // A failed request leaves the lines already shown in place. A reply with a 2xx status that
        // carries a message also counts as failed.
        if (!self || result.status < 200 || result.status > 299 || !result.message.isEmpty())
            return;
        const QJsonArray rows =
            member ? tovraRows(result.body) : result.body.value(QLatin1String("quotes")).toArray();
        self->showSuggestions(withRemoteRows(local, rows), text, generation);
    };
    if (member)
        window.client()->search(text, std::move(reply));
    else
        window.client()->publicSearch(text, std::move(reply));
}

void SearchBox::showSuggestions(const QList<Instrument>& list, const QString& text, quint64 generation)
{
    // The number rules out older passes, the text comparison catches changes made without an edit,
    // and the focus check keeps the list from opening after the user has moved on.
    if (generation != suggestionGeneration || searchBox->text().trimmed() != text || !searchBox->hasFocus())
        return;
    // Kept in step with the model, since the activation handler turns a row number back into an
    // entry through these two lists.
    suggestions = list;
    const SuggestionLines lines = suggestionLines(list, text, window.language());
    suggestionCommands = lines.commands;
    // Setting the list resets the model, which an unchanged list is spared.
    if (completerModel->stringList() != lines.lines)
        completerModel->setStringList(lines.lines);
    if (lines.lines.isEmpty())
        completer->popup()->hide();
    else
        completer->complete();
}

// Tries the readings that need no request first and stops at the first that fits: a command, a
// known security, a suggested one, a search word, the sole suggestion. Only then does it ask the
// service.
void SearchBox::doSearch()
{
    // Return on the open list with a line current belongs to the list: the completer
    // activates that line right after the box has seen the key, and it is chosen once.
    if (const QAbstractItemView* popup = completer->popup(); popup->isVisible() && popup->currentIndex().isValid())
        return;
    QString text = searchBox->text().trimmed();
    if (text.isEmpty())
        return;
    // Commands are tested before securities, so a text that names both runs the command.
    if (const QString command = directCommand(text, window.language()); !command.isEmpty()) {
        window.pickCommand(command);
        return;
    }
    text = suggestionSymbol(text);
    if (const Instrument found = findInstrument(instruments(), text); !found.symbol.isEmpty()) {
        window.choose(found);
        return;
    }
    if (const Instrument suggested = findInstrument(suggestions, text); !suggested.symbol.isEmpty()) {
        window.choose(suggested);
        return;
    }
    // A single character skips the word match and goes on to the steps below.
    if (text.size() >= 2) {
        if (const Instrument word = searchWordMatch(instruments(), searchWords(), text); !word.symbol.isEmpty()) {
            window.choose(word);
            return;
        }
    }
    // The sole suggestion is taken only if its own search words contain the text, so a row left
    // from an unrelated text is not chosen. A security without stored words does not qualify.
    if (searchBox->hasFocus() && suggestions.size() == 1
        && searchWords().value(tickerKey(suggestions.constFirst().symbol)).contains(text, Qt::CaseInsensitive)) {
        window.choose(suggestions.constFirst());
        return;
    }
    // Text that cannot be a ticker gets remote suggestions to pick from instead of a direct jump.
    if (!isTickerText(text)) {
        searchSuggestions(text, true);
        return;
    }

    const QString ticker = text.toUpper();
    // An edit, a cancel or another search before the reply raises the number again, and the late
    // reply then cannot navigate.
    const quint64 generation = ++suggestionGeneration;
    const QPointer<SearchBox> self(this);
    if (!window.account()->id().isEmpty()) {
        window.client()->search(ticker, [self, ticker, generation](const TovraResult& result) {
            if (!self || generation != self->suggestionGeneration || result.status < 200 || result.status > 299
                || !result.message.isEmpty())
                return;
            // The listed securities join the box's list, so that the ticker resolves.
            self->window.assistant().agent().operatorAction(
                QStringLiteral("ingest_search"),
                {{QStringLiteral("packet"), result.body}, {QStringLiteral("query"), ticker}}, true);
            // The same look-up as before the request, now over the list with the reply's
            // securities taken in. A second miss falls back to suggestions.
            const Instrument found = findInstrument(self->instruments(), ticker);
            if (found.symbol.isEmpty())
                self->searchSuggestions(ticker, true);
            else
                self->window.choose(found);
        });
        return;
    }
    window.client()->publicSearch(ticker, [self, ticker, generation](const TovraResult& result) {
        if (!self || generation != self->suggestionGeneration)
            return;
        // Without an account nothing joins the list; the instrument is read straight from the
        // reply.
        const Instrument found = outsideTickerInstrument(result.body, ticker);
        if (found.symbol.isEmpty())
            self->searchSuggestions(ticker, true);
        else
            self->window.choose(found);
    });
}

void SearchBox::openResults()
{
    const QString text = searchBox->text().trimmed();
    if (text.isEmpty())
        return;
    SearchResultsPage* page = window.searchResultsPage();
    // Re-opening from the page itself keeps the place the first search started from.
    if (!page->isOpen()) {
        // Recorded before navigate() below, after which the current page would be the search page
        // itself.
        searchReturnState = window.routes()->terminalRoute();
        const RouteHistory::Place& place = window.routes()->place();
        searchReturn = {window.currentPage(), place.area, place.function, place.feature, window.currentInstrument()};
        // The tab has a meaning only on the quote page; returnFromResults() reads it for that page
        // alone.
        searchReturnTab = window.currentPage() == Window::QuotePage ? window.quotePage()->currentTab() : 0;
    }
    // Drops pending suggestions, so that none open over the results.
    cancel();

    // The page gets its text and account before the window shows it, and the loading starts last.
    page->begin(text, window.account()->id());
    window.navigate(Window::SearchPage);
    page->loadSearchResults();
}

void SearchBox::returnFromResults()
{
    // An open search is always the page shown: leaving the page ends it.
    if (window.currentPage() != Window::SearchPage || !window.searchResultsPage()->isOpen())
        return;
    SearchResultsPage* page = window.searchResultsPage();
    const Route place = searchReturn;
    page->cancelSearchResults();
    searchBox->clear();
    // The route texts go back before the page is shown. updateRoute() comes last, when page, tab
    // and texts agree again.
    window.routes()->place() = {place.area, place.function, place.feature};
    window.showPage(place.page);
    if (place.page == Window::QuotePage)
        window.quotePage()->showTab(searchReturnTab);
    window.updateRoute();
}
