#include "app/window.h"

#include "app/first_frame.h"
#include "app/window_style.h"
#include "quote/company_panel.h"
#include "research/research_panel.h"
#include "terminal/workspace/terminal_workspace.h"

#include "quote/market_table_page.h"
#include "quote/mini_quotes.h"
#include "quote/news_list_page.h"

#include "market/terminal_catalog.h"
#include "portfolio/portfolio.h"
#include "quote/quote_page.h"
#include "quote/search_results_page.h"
#include "quote/security_search.h"
#include "terminal/overview/terminal_home.h"
#include "ui/dates/calendar_popup.h"
#include "ui/dates/date_field_keys.h"
#include "ui/dates/date_field_press.h"
#include "ui/dates/date_form.h"
#include "ui/fitting/header_fit.h"
#include "ui/fitting/tab_elide.h"
#include "ui/input/refresh_focus.h"
#include "ui/input/table_tab.h"
#include "ui/input/wheel_guard.h"
#include "ui/look/button_height.h"
#include "ui/look/desktop_labels.h"

#include <QFrame>
#include <QJsonArray>
#include <QJsonDocument>
#include <QKeySequence>
#include <QLabel>
#include <QPushButton>
#include <QResizeEvent>
#include <QSettings>
#include <QShortcut>
#include <QStackedWidget>
#include <QVBoxLayout>

#include <cmath>

Window::Window(QWidget* parent, QNetworkAccessManager* manager)
    : QMainWindow(parent)
    , api(this, manager)
{
    setWindowTitle(QStringLiteral("Tovra  ·  SORVANEL"));
    resize(1470, 915);
    setMinimumSize(850, 600);

    QSettings settings;
    dark = settings.value(QStringLiteral("appearance/dark"), false).toBool();
    lang = settings.value(QStringLiteral("appearance/language"), QStringLiteral("cn")).toString();
    // Pages build their texts in the kit's language.
    setDesktopLanguage(lang, nullptr);
    // Widgets built under the finished look are polished once, when first shown.
    applyApplicationLook(dark);
    // Scrolling a page past its boxes, number fields, month grids and tab rows scrolls the
    // page, in every page and dialog: only a field with the focus takes the wheel.
    leaveWheelToPagesEverywhere();
    // Every date field shows 2026-12-17, whatever the language and the machine's locale.
    showDatesInOneFormEverywhere();
    // A date field's calendar opens tall enough for all six weeks and the weekday names.
    fitCalendarPopupsEverywhere();
    // ...and a press beside its arrow or along its edge no longer steps its date.
    keepDateFieldsFromSteppingOnPress();
    // Alt+Down and F4 open it; in it the arrows move a highlight that only Return or a click picks.
    pickDatesFromTheKeyboardEverywhere();
    // A tab row or column heading with too little room ends its text in "…" and tells it whole
    // in the tool tip; no column is narrower than its heading.
    elideTabsEverywhere();
    keepEachHeadingWholeEverywhere();
    // Tab and Shift+Tab leave every table and list; the arrows move inside.
    tabLeavesEveryView();
    // Buttons of one row stand equally high, whatever the script of their texts.
    oneLineHeightForEveryButton();

    search = std::make_unique<SearchBox>(*this);
    watch = std::make_unique<WatchlistFlow>(*this);
    watch->portfoliosChanged = [this](const QJsonArray& portfolios, bool loaded) {
        if (portfolio)
            portfolio->setRemote(portfolios, loaded);
    };
    accountFlow = std::make_unique<AccountFlow>(*this);

    auto* root = new QWidget;
    root->setObjectName(QStringLiteral("root"));
    auto* rootLayout = new QVBoxLayout(root);
    rootLayout->setContentsMargins(0, 0, 0, 0);
    rootLayout->setSpacing(0);
    setCentralWidget(root);

    makeHeader(rootLayout);
    const QList<QPushButton*> quickActions = makeNavigation(rootLayout);
    makePages(makeRail(rootLayout, quickActions));
    makeShortcuts();

    applyTheme(dark);
    Instrument last = decodeInstrument(
        QJsonDocument::fromJson(settings.value(QStringLiteral("market/last")).toByteArray()).object());
    if (last.symbol.isEmpty())
        last = search->firstInstrument();
    instrumentBeforeQuote = last;
    navigate(HomePage);
    setLanguage(QString(lang));

    // The first reads and the kept session's keyring wait for the first frame: their results
    // are never in it.
    const bool remembered = settings.value(QStringLiteral("account/remember"), false).toBool();
    afterFirstFrame(this, [this, remembered] {
        home->refresh();
        chat.hub();
        if (remembered)
            accountFlow->restoreSession();
    });
}

const Instrument& Window::currentInstrument() const
{
    return quote ? quote->instrument() : instrumentBeforeQuote;
}

int Window::currentPage() const
{
    return pages ? pages->currentIndex() : -1;
}

// The stack of the nine pages. The home page, shown first, is built here; every other page is
// built on first use (see window_pages.cpp) into the slot kept for it, and takes the window's
// language, instrument and account as it joins. Pages are built inside the stack: under the
// application style sheet, moving a finished page into it would restyle every widget again.
void Window::makePages(QVBoxLayout* column)
{
    pages = new QStackedWidget;
    pages->setObjectName(QStringLiteral("mainTabs"));
    column->addWidget(pages);

    // QuotePage: built on first use.
    pages->addWidget(new QWidget);
    miniQuotes = new MiniQuotes(&api, this);
    // MarketsPage, NewsPage, WatchPage, PortfolioPage: built on first use.
    for (int i = MarketsPage; i <= PortfolioPage; ++i)
        pages->addWidget(new QWidget);
    auto* researchSlot = new QWidget;
    researchSlot->setContentsMargins(pageMargins);
    pages->addWidget(researchSlot);  // ResearchPage
    home = new TerminalHome(&api, pages);
    home->openInstrument = [this](Instrument chosen) { choose(chosen); };
    home->openArea = [this](QString areaId, QString functionId) { routeArea(areaId, functionId); };
    home->openArticle = [this](QJsonObject article) {
        newsListPage()->showArticle(article);
        navigate(NewsPage);
    };
    pages->addWidget(home);  // HomePage
    // A box whose change refreshes the bar around it keeps the focus, on every page.
    keepFocusThroughRefreshes(home);
    // WorkspacePage, SearchPage: built on first use.
    pages->addWidget(new QWidget);
    pages->addWidget(new QWidget);

    connect(pages, &QStackedWidget::currentChanged, this, [this](int index) {
        // The embedded Core reader lives only while the quote page (or the results page
        // opened from it) is on screen.
        if (index != QuotePage && index != SearchPage)
            if (quote)
                quote->companyPanel()->resetCore();
        // Leaving the results page ends its search.
        if (index != SearchPage && searchPage && searchPage->isOpen())
            searchPage->cancelSearchResults();
        // The workspace's reader dialog belongs to the workspace page.
        if (index != WorkspacePage && workspace)
            workspace->closeTransient();
    });
}

void Window::makeShortcuts()
{
    const auto shortcut = [this](const QKeySequence& keys, auto action) {
        auto* made = new QShortcut(keys, this);
        made->setContext(Qt::WindowShortcut);
        connect(made, &QShortcut::activated, this, action);
    };
    shortcut(QKeySequence(QStringLiteral("Alt+Left")), [this] { history.restore(-1); });
    shortcut(QKeySequence(QStringLiteral("Alt+Right")), [this] { history.restore(1); });
    shortcut(QKeySequence(QKeySequence::Find), [this] { search->focus(); });
    shortcut(QKeySequence(QStringLiteral("Ctrl+K")), [this] { search->focus(); });
    const QList<TerminalArea>& areas = terminalAreas();
    for (int i = 0; i < areas.size(); ++i) {
        const QString id = areas.at(i).id;
        shortcut(QKeySequence(QStringLiteral("Alt+%1").arg(i + 1)), [this, id] { routeArea(id, QString()); });
    }
    shortcut(QKeySequence(QKeySequence::Refresh), [this] { refreshPage(); });
}

// Reloads what the shown page shows; pages without data of their own ignore it.
void Window::refreshPage()
{
    if (currentPage() == QuotePage) {
        quote->loadHistory(false);
        return;
    }
    if (currentPage() == NewsPage) {
        newsPage->loadNews();
        return;
    }
    if (currentPage() == MarketsPage || currentPage() == WatchPage) {
        // Every row may be asked again; the personal document is not re-read here.
        (currentPage() == WatchPage ? watchPage : marketsPage)->refresh(false);
        return;
    }
    if (currentPage() == HomePage) {
        home->refresh();
        return;
    }
    if (currentPage() != WorkspacePage)
        return;
    const RouteHistory::Place place = history.place();
    if (!place.feature.isEmpty())
        routeFeature(place.feature);
    else
        routeArea(place.area, place.function);
}

void Window::resizeEvent(QResizeEvent* event)
{
    QMainWindow::resizeEvent(event);
    auto* rail = findChild<QFrame*>(QStringLiteral("rail"));
    if (!rail)
        return;
    const bool wide = event->size().width() >= 1080;
    fitRail(wide);
    if (auto* hkt = findChild<QLabel*>(QStringLiteral("hkt")))
        hkt->setVisible(wide);
}

MarketTablePage::Hooks Window::tableHooks()
{
    MarketTablePage::Hooks hooks;
    hooks.instruments = [this]() -> const QList<Instrument>& { return search->instruments(); };
    hooks.localWatch = [this]() -> const QList<Instrument>& { return watch->localWatchlist(); };
    hooks.personal = [this]() -> const QJsonObject& { return watch->personalDocument(); };
    hooks.personalLoaded = [this] { return watch->personalLoaded(); };
    hooks.accountId = [this] { return accountFlow->id(); };
    hooks.openInstrument = [this](Instrument chosen) { choose(std::move(chosen)); };
    hooks.refreshPersonal = [this] { watch->refreshPersonal(); };
    hooks.manageFolders = [this] { watch->manageFolders(); };
    hooks.signIn = [this] { accountFlow->openDialog(); };
    hooks.tr3 = [this](QString cn, QString tw, QString en) { return tr3(cn, tw, en); };
    return hooks;
}


void Window::choose(Instrument chosen)
{
    if (chosen.symbol.isEmpty())
        return;

    if (auto* trade = findChild<QPushButton*>(QStringLiteral("tradeButton"))) {
        const bool continuous = isContinuousFuture(chosen);
        trade->setEnabled(!continuous);
        trade->setToolTip(continuous ? tr3(QStringLiteral("连续合约仅供观察，请选择具体到期月份的合约。"),
                                           QStringLiteral("連續合約僅供觀察，請選擇具體到期月份的合約。"),
                                           QStringLiteral("A continuous series has no delivery month. Choose a dated contract."))
                                     : QString());
    }

    search->clear();

    const bool guest = accountFlow->name().isEmpty();
    QList<Instrument>& known = search->instruments();
    if (guest && findInstrument(known, chosen.symbol).symbol.isEmpty())
        known.append(chosen);
    if (guest)
        QSettings().setValue(QStringLiteral("market/last"),
                             QJsonDocument(encodeInstrument(chosen)).toJson(QJsonDocument::Compact));

    quotePage()->showInstrument(chosen);
    if (workspace)
        workspace->setInstrument(chosen);
    if (research)
        research->setInstrument(tovraSymbol(chosen), tovraAsset(chosen));
    offerPortfolioPrice(chosen, std::nan(""), false);
    watch->updateWatchButton();
    quote->bindChartAccount(accountFlow->id());

    navigate(QuotePage);
    quote->refreshCompany();
    quote->loadHistory(true);
}

void Window::membership(const QString& name, const QString& account)
{
    // The quote page removes its embedded Core view here, once that view is part of the window.
    if (searchPage && searchPage->isOpen()) {
        searchPage->cancelSearchResults();
        pages->setCurrentIndex(HomePage);
    }

    const bool changed = !accountFlow->id().isEmpty() && accountFlow->id() != account;
    int page = currentPage();
    accountFlow->adoptId(account);
    if (changed) {
        const QList<Instrument>& known = search->instruments();
        if (!known.isEmpty()) {
            if (quote)
                quote->setInstrument(known.first());
            else
                instrumentBeforeQuote = known.first();
        }
        if (workspace)
            workspace->setInstrument(currentInstrument());
        history.clear();
        if (quote)
            quote->displayHistory(Prices());
        page = HomePage;
    }
    search->accountChanged(changed);
    // Here the security facts reset, the quote page forgets its company data and the terminal
    // workspace takes the instrument, as each joins the window.
    if (portfolio)
        portfolio->bindAccount(&api, account);

    // Late price histories and cached series belong to the previous account.
    if (quote)
        quote->forgetAccount();
    miniQuotes->clear();
    miniQuotes->setAccount(account);

    watch->resetPersonal(!name.isEmpty());
    accountFlow->adoptName(name);
    // Here the quote page raises its company generation and clears its company tree, as it
    // joins the window.

    const bool signedIn = !name.isEmpty();
    if (quote) {
        quote->setSignedIn(signedIn);
        quote->bindChartAccount(account);
    }

    chat.setMember(signedIn ? account : QString());
    if (workspace)
        workspace->setMember(signedIn, account);
    if (research)
        research->setMember(signedIn, account);
    home->setAccount(account);
    // Here the quote chart follows the account, as it joins the window.

    if (page == QuotePage) {
        choose(currentInstrument());
    } else {
        watch->updateWatchButton();
        navigate(page);
    }
    if (signedIn)
        watch->refreshPersonal();
}
