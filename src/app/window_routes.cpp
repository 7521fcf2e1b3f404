#include "app/window.h"

#include "research/research_panel.h"

#include "app/area_title.h"

#include "quote/news_list_page.h"

#include "market/terminal_catalog.h"
#include "portfolio/portfolio.h"
#include "quote/quote_page.h"
#include "terminal/workspace/terminal_workspace.h"
#include "ui/layouts/page_scroll.h"

#include <QLabel>
#include <QPushButton>
#include <QStackedWidget>

void Window::navigate(int page)
{
    if (page < 0 || page >= pages->count())
        return;
    showPage(page);
    RouteHistory::Place& place = history.place();
    switch (page) {
    case QuotePage: {
        const QJsonValue workspace = remoteInstrument(currentInstrument()).value(QStringLiteral("workspace"));
        place = {workspace.isString() ? workspace.toString() : QStringLiteral("stocks"), QStringLiteral("overview"), {}};
        break;
    }
    case HomePage:
        place = {};
        break;
    case WatchPage:
    case PortfolioPage:
        place.feature.clear();
        place.function.clear();
        break;
    default:
        break;
    }
    updateRoute();
    showFromTop();
    if (page == WatchPage)
        watchTablePage()->populate();
    else if (page == MarketsPage)
        marketsTablePage()->populate();
    else if (page == NewsPage && !newsPage->hasItems() && !newsPage->loading())
        newsPage->loadNews();
    else if (page == PortfolioPage)
        portfolio->reload();
}

void Window::routeArea(QString areaId, QString functionId)
{
    if (!terminalArea(areaId))
        return;
    if (areaId == QLatin1String("market") && functionId.isEmpty()) {
        navigate(HomePage);
        return;
    }
    if (!functionId.isEmpty() && !functionId.startsWith(u'@') && !terminalFunction(areaId, functionId))
        return;
    // A security's Core research is shown on the quote page's company tab.
    if (areaId == QLatin1String("stocks") && functionId == QLatin1String("core") && !currentInstrument().symbol.isEmpty()) {
        choose(currentInstrument());
        quote->showCore();
        history.place().function = functionId;
        updateRoute();
        return;
    }
    history.place() = {areaId, functionId, {}};
    // A stock's or fund's chart, quote and price history are the quote page's own views.
    const bool quoteView = functionId == QLatin1String("chart") || functionId == QLatin1String("quote")
        || functionId == QLatin1String("price-history");
    if ((areaId == QLatin1String("stocks") || areaId == QLatin1String("etf")) && quoteView
        && !currentInstrument().symbol.isEmpty()) {
        choose(currentInstrument());
        quote->showTab(functionId == QLatin1String("price-history") ? ::QuotePage::HistoryTab : ::QuotePage::ChartTab);
        history.place().function = functionId;
        updateRoute();
        return;
    }
    showPage(WorkspacePage);
    if (functionId.startsWith(u'@'))
        workspace->openRegion(areaId, functionId.mid(1));
    else
        workspace->open(areaId, functionId);
    // The workspace hands a security's chart to the quote page without a history entry of
    // its own; the place is then already shown and recorded as it was.
    if (currentPage() == WorkspacePage) {
        updateRoute();
        showFromTop();
    }
}

void Window::routeFeature(QString featureId)
{
    // The research library is announced but not open yet: its entry is disabled.
    if (featureId == QLatin1String("reports"))
        return;
    history.place().feature = featureId;
    history.place().function.clear();
    if (featureId == QLatin1String("briefing") || featureId == QLatin1String("data")) {
        navigate(ResearchPage);
        research->showModule(featureId == QLatin1String("briefing") ? QStringLiteral("briefing") : QStringLiteral("workbench"));
        return;
    }
    // The assistant opens over the current page, which stays where it is.
    if (featureId == QLatin1String("assistant")) {
        chat.openAssistant();
        return;
    }
    showPage(WorkspacePage);
    workspace->tool(featureId);
    updateRoute();
    showFromTop();
}

// A place opened from the rail, a link, a command or the history shows its page from the top,
// every place alike, not where an earlier visit to the page left it scrolled: pages are kept
// while out of view, and several places share one page (the data center and the market
// brief, the workspace's areas and tools). Returning from the search results is no new place
// and keeps the page as it was.
void Window::showFromTop()
{
    scrollPageToStart(pages->currentWidget());
}

void Window::pickCommand(QString command)
{
    // Late suggestion replies and the popup must not act on the cleared box.
    search->clear();
    if (command.startsWith(u'!')) {
        routeFeature(command.mid(1));
        return;
    }
    const qsizetype slash = command.indexOf(u'/');
    if (slash < 0)
        routeArea(command, QString());
    else
        routeArea(command.left(slash), command.mid(slash + 1));
}

void Window::updateRoute()
{
    const int page = currentPage();
    const auto& [area, function, feature] = history.place();
    const TerminalArea* known = terminalArea(area);

    QString badge = known ? known->code : QStringLiteral("MKT");
    if (page == HomePage) {
        badge = QStringLiteral("DASHBOARD");
    } else if (page == QuotePage && known) {
        if (const TerminalFunction* open = terminalFunction(area, function))
            badge += u':' + open->code;
    }
    areaBadge->setText(badge);

    QString title = areaTitle(area, AreaPlace::Header, lang);
    for (const TerminalFeature& entry : terminalFeatures()) {
        if (entry.id == feature) {
            title = entry.names.text(lang);
            break;
        }
    }
    if (page == QuotePage)
        title = currentInstrument().symbol;
    else if (page == PortfolioPage)
        title = tr3(QStringLiteral("模拟交易"), QStringLiteral("模擬交易"), QStringLiteral("Paper trade"));
    else if (page == WatchPage)
        title = tr3(QStringLiteral("自选列表"), QStringLiteral("自選清單"), QStringLiteral("Watchlist"));
    else if (page == HomePage)
        title = tr3(QStringLiteral("市场总览"), QStringLiteral("市場總覽"), QStringLiteral("Market overview"));
    areaLabel->setText(title);

    const bool areaPage = page == QuotePage || page == HomePage || page == WorkspacePage;
    for (QPushButton* link : std::as_const(areaButtons))
        link->setChecked(feature.isEmpty() && areaPage && link->property("area").toString() == area);
    for (QPushButton* link : std::as_const(featureButtons))
        link->setChecked(link->property("feature").toString() == feature);
    if (page == QuotePage)
        quote->markFunction(function);

    history.record();
    chat.setContext(history.context());
}

