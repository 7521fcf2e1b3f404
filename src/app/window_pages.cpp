#include "app/window.h"

#include "research/research_panel.h"

#include "portfolio/portfolio.h"
#include "quote/market_table_page.h"
#include "quote/mini_quotes.h"
#include "quote/news_list_page.h"
#include "quote/quote_page.h"
#include "quote/search_results_page.h"
#include "quote/security_search.h"
#include "terminal/workspace/terminal_workspace.h"
#include "ui/input/refresh_focus.h"
#include "ui/look/desktop_labels.h"
#include "ui/widget_kit.h"

#include <QStackedWidget>

// Pages that are not on screen at start are built when first asked for, so that starting up
// builds and polishes only what the first frame shows. A page built later takes the window's
// state the way an early one would have received it: language, instrument and account.

void Window::placePage(int index, QWidget* page)
{
    if (index <= ResearchPage)
        page->setContentsMargins(pageMargins);
    // The kept slot is never the current page (showPage builds first), so swapping it moves
    // no current index and sends no change of page.
    QWidget* slot = pages->widget(index);
    pages->insertWidget(index, page);
    pages->removeWidget(slot);
    delete slot;
    // Standard widgets in the interface language at once, as a language setting leaves the
    // pages built before it; the kit would otherwise relabel them only as they are shown.
    relabelWidgetTree(page);
    // As the home page: a box whose change refreshes the bar around it keeps the focus.
    keepFocusThroughRefreshes(page);
}

void Window::showPage(int page)
{
    // Every page change starts from the collapsed chart.
    if (quote)
        quote->expandChart(false);
    chat.agent().pageShown(page);
    switch (page) {
    case QuotePage:
        quotePage();
        break;
    case MarketsPage:
        marketsTablePage();
        break;
    case NewsPage:
        newsListPage();
        break;
    case WatchPage:
        watchTablePage();
        break;
    case PortfolioPage:
        portfolioPage();
        break;
    case ResearchPage:
        researchPage();
        break;
    case WorkspacePage:
        terminalWorkspace();
        break;
    case SearchPage:
        searchResultsPage();
        break;
    default:
        break;
    }
    pages->setCurrentIndex(page);
}

::QuotePage* Window::quotePage()
{
    if (quote)
        return quote;
    ::QuotePage::Hooks hooks;
    hooks.openFunction = [this](const QString& areaId, const QString& functionId) { routeArea(areaId, functionId); };
    hooks.functionChosen = [this](const QString& functionId) {
        history.place().function = functionId;
        updateRoute();
    };
    hooks.toggleWatch = [this] { watch->toggleWatch(); };
    hooks.accountId = [this] { return accountFlow->id(); };
    hooks.memberName = [this] { return accountFlow->name(); };
    hooks.signIn = [this] { accountFlow->openDialog(); };
    hooks.priceShown = [this](const Instrument& shown, double lastClose, bool daily) {
        offerPortfolioPrice(shown, lastClose, daily);
    };
    hooks.trade = [this](const Instrument& traded, double lastClose) { portfolioPage()->record(traded, lastClose); };
    hooks.askResearch = [this] { chat.openAssistant(); };
    quote = new ::QuotePage(&api, std::move(hooks), pages);
    quote->setInstrument(instrumentBeforeQuote);
    quote->relabel();
    if (!accountFlow->name().isEmpty()) {
        quote->setSignedIn(true);
        quote->bindChartAccount(accountFlow->id());
    }
    watch->attachWatchButton(quote->watchButton());
    placePage(QuotePage, quote);
    // The page's frame texts and its watch button, as the window last set them.
    relabelFrame();
    watch->updateWatchButton();
    return quote;
}

MarketTablePage* Window::marketsTablePage()
{
    if (!marketsPage) {
        marketsPage = new MarketTablePage(false, miniQuotes, tableHooks(), pages);
        placePage(MarketsPage, marketsPage);
    }
    return marketsPage;
}

MarketTablePage* Window::watchTablePage()
{
    if (!watchPage) {
        watchPage = new MarketTablePage(true, miniQuotes, tableHooks(), pages);
        watchPage->relabel();
        placePage(WatchPage, watchPage);
        watch->attachWatchPage(watchPage);
    }
    return watchPage;
}

NewsListPage* Window::newsListPage()
{
    if (!newsPage) {
        newsPage = new NewsListPage(&api, pages);
        placePage(NewsPage, newsPage);
    }
    return newsPage;
}

ResearchPanel* Window::researchPage()
{
    if (research)
        return research;
    research = new ResearchPanel(&api, pages);
    placePage(ResearchPage, research);
    research->openChat = [this] { chat.openDock(); };
    // What the panel would have been told had it been there from the start.
    research->setMember(!accountFlow->name().isEmpty(), accountFlow->id());
    research->setInstrument(tovraSymbol(currentInstrument()), tovraAsset(currentInstrument()));
    return research;
}

Portfolio* Window::portfolioPage()
{
    if (!portfolio) {
        portfolio = new Portfolio(pages);
        portfolio->openInstrument = [this](Instrument chosen) { choose(std::move(chosen)); };
        portfolio->refreshPersonal = [this] { watch->refreshPersonal(); };
        if (!accountFlow->id().isEmpty()) {
            portfolio->bindAccount(&api, accountFlow->id());
            watch->feedPortfolios();
        }
        for (const auto& [shown, close] : std::as_const(pricesBeforePortfolio.dailyCloses))
            portfolio->updatePrice(shown, close);
        portfolio->setInstrument(pricesBeforePortfolio.instrument, pricesBeforePortfolio.price);
        pricesBeforePortfolio = {};
        placePage(PortfolioPage, portfolio);
    }
    return portfolio;
}

void Window::offerPortfolioPrice(const Instrument& instrument, double price, bool daily)
{
    if (portfolio) {
        if (daily)
            portfolio->updatePrice(instrument, price);
        portfolio->setInstrument(instrument, price);
        return;
    }
    // Kept as the page would have kept them, so that building it late changes nothing.
    if (daily) {
        QList<std::pair<Instrument, double>>& closes = pricesBeforePortfolio.dailyCloses;
        closes.removeIf([&](const std::pair<Instrument, double>& kept) { return kept.first == instrument; });
        closes.append({instrument, price});
    }
    pricesBeforePortfolio.instrument = instrument;
    pricesBeforePortfolio.price = price;
}

TerminalWorkspace* Window::terminalWorkspace()
{
    if (!workspace) {
        workspace = new TerminalWorkspace(&api, pages);
        wireWorkspace();
        workspace->setInstrument(currentInstrument());
        workspace->setLanguage(lang);
        if (!accountFlow->name().isEmpty())
            workspace->setMember(true, accountFlow->id());
        placePage(WorkspacePage, workspace);
    }
    return workspace;
}

SearchResultsPage* Window::searchResultsPage()
{
    if (!searchPage) {
        SearchResultsPage::Hooks hooks;
        hooks.account = [this] { return accountFlow->id(); };
        hooks.resolveRows = [this](const QJsonObject& body) {
            // The listed securities join the search box's list first, so every row can resolve.
            chat.agent().operatorAction(QStringLiteral("ingest_search"),
                                 {{QStringLiteral("packet"), body}, {QStringLiteral("query"), searchPage->query()}}, true);
            return searchResultInstruments(tovraRows(body), search->instruments());
        };
        hooks.openInstrument = [this](const Instrument& found) { choose(found); };
        hooks.returnRequested = [this] { search->returnFromResults(); };
        searchPage = new SearchResultsPage(&api, std::move(hooks), pages);
        placePage(SearchPage, searchPage);
    }
    return searchPage;
}
