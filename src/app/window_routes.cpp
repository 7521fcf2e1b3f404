#include "app/window.h"

#include "quote/news_list_page.h"

#include "market/json_member.h"
#include "market/terminal_catalog.h"
#include "portfolio/portfolio.h"
#include "quote/quote_page.h"
#include "terminal/workspace/terminal_workspace.h"

#include <QAbstractItemView>
#include <QComboBox>
#include <QCompleter>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QSignalBlocker>
#include <QStackedWidget>
#include <QStyle>
#include <QTabBar>
#include <QTabWidget>
#include <QTimer>

void Window::navigate(int page)
{
    if (page < 0 || page >= pages->count())
        return;
    showPage(page);
    switch (page) {
    case QuotePage: {
        const QJsonValue workspace = remoteInstrument(currentInstrument()).value(QStringLiteral("workspace"));
        area = workspace.isString() ? workspace.toString() : QStringLiteral("stocks");
        feature.clear();
        function = QStringLiteral("overview");
        break;
    }
    case HomePage:
        area = QStringLiteral("market");
        feature.clear();
        function.clear();
        break;
    case WatchPage:
    case PortfolioPage:
        personalTab = page == WatchPage ? QStringLiteral("watchlist") : QStringLiteral("portfolios");
        feature.clear();
        function.clear();
        break;
    default:
        break;
    }
    updateRoute();
    if (page == WatchPage)
        populateMarkets(true);
    else if (page == MarketsPage)
        populateMarkets(false);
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
        function = functionId;
        updateRoute();
        return;
    }
    area = areaId;
    feature.clear();
    function = functionId;
    // A stock's or fund's chart, quote and price history are the quote page's own views.
    const bool quoteView = functionId == QLatin1String("chart") || functionId == QLatin1String("quote")
        || functionId == QLatin1String("price-history");
    if ((areaId == QLatin1String("stocks") || areaId == QLatin1String("etf")) && quoteView
        && !currentInstrument().symbol.isEmpty()) {
        choose(currentInstrument());
        quote->showTab(functionId == QLatin1String("price-history") ? ::QuotePage::HistoryTab : ::QuotePage::ChartTab);
        function = functionId;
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
    if (currentPage() == WorkspacePage)
        updateRoute();
}

void Window::routeFeature(QString featureId)
{
    // The research library is announced but not open yet: its entry is disabled.
    if (featureId == QLatin1String("reports"))
        return;
    feature = featureId;
    function.clear();
    if (featureId == QLatin1String("briefing") || featureId == QLatin1String("data")) {
        navigate(ResearchPage);
        return;
    }
    // The assistant opens over the current page, which stays where it is.
    if (featureId == QLatin1String("assistant"))
        return;
    showPage(WorkspacePage);
    workspace->tool(featureId);
    updateRoute();
}

void Window::pickCommand(QString command)
{
    // Late suggestion replies and the popup must not act on the cleared box.
    ++suggestionGeneration;
    remoteTimer->stop();
    completer->popup()->hide();
    searchBox->clear();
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

// Name of an area in the rail and the header: three areas are named after what the rail
// shows rather than the catalog's title.
QString Window::areaTitle(const QString& areaId, AreaPlace place) const
{
    if (areaId == QLatin1String("market"))
        return tr3(QStringLiteral("全球市场"), QStringLiteral("全球市場"), QStringLiteral("Global markets"));
    if (areaId == QLatin1String("debt"))
        return tr3(QStringLiteral("固定收益"), QStringLiteral("固定收益"), QStringLiteral("Fixed income"));
    if (areaId == QLatin1String("money"))
        return tr3(QStringLiteral("外汇与利率"), QStringLiteral("外匯與利率"),
                   place == AreaPlace::Header ? QStringLiteral("FX & Rates") : QStringLiteral("FX & rates"));
    const TerminalArea* known = terminalArea(areaId);
    return known ? known->names.text(lang) : QString();
}

void Window::updateRoute()
{
    const int page = currentPage();
    const TerminalArea* known = terminalArea(area);

    QString badge = known ? known->code : QStringLiteral("MKT");
    if (page == HomePage) {
        badge = QStringLiteral("DASHBOARD");
    } else if (page == QuotePage && known) {
        if (const TerminalFunction* open = terminalFunction(area, function))
            badge += u':' + open->code;
    }
    areaBadge->setText(badge);

    QString title = areaTitle(area, AreaPlace::Header);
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

    recordRoute();
}

void Window::recordRoute()
{
    const int page = currentPage();
    if (restoringRoute || page == SearchPage)
        return;
    if (historyIndex >= 0) {
        const Route& shown = history.at(historyIndex);
        if (shown.page == page && shown.area == area && shown.function == function && shown.feature == feature
            && shown.instrument.symbol == currentInstrument().symbol)
            return;
    }
    // A new place drops every place ahead of the current one.
    history.erase(history.begin() + (historyIndex + 1), history.end());
    history.append({page, area, function, feature, currentInstrument()});
    if (history.size() > maxHistory)
        history.removeFirst();
    historyIndex = int(history.size()) - 1;
}

void Window::restoreRoute(int delta)
{
    const int target = historyIndex + delta;
    if (target < 0 || target >= history.size())
        return;
    historyIndex = target;
    const Route place = history.at(target);
    restoringRoute = true;
    if (place.page == QuotePage) {
        choose(place.instrument);
        if (place.function == QLatin1String("core") && place.area == QLatin1String("stocks"))
            quote->showCore();
        else
            quote->showTab(place.function == QLatin1String("price-history") ? ::QuotePage::HistoryTab : ::QuotePage::ChartTab);
        if (area == place.area && terminalFunction(place.area, place.function)) {
            function = place.function;
            updateRoute();
        }
    } else if (!place.feature.isEmpty())
        routeFeature(place.feature);
    else if (place.page == WorkspacePage)
        routeArea(place.area, place.function);
    else {
        // Pages that keep the route texts show the place as it was recorded.
        area = place.area;
        function = place.function;
        feature = place.feature;
        navigate(place.page);
    }
    restoringRoute = false;
}

// The assistant's view of a security applies on the quote page and on terminal functions
// that show data of one security.
bool Window::instrumentContext() const
{
    const int page = currentPage();
    if (page == QuotePage)
        return true;
    if (page != WorkspacePage || function.isEmpty() || function.startsWith(u'@'))
        return false;
    const TerminalFunction* open = terminalFunction(area, function);
    return open && open->needsSecurity;
}

QJsonObject Window::context() const
{
    const bool withInstrument = instrumentContext();
    const TerminalArea* known = terminalArea(area);
    QJsonObject place{
        {QStringLiteral("workspace"), area},
        {QStringLiteral("functionId"), function.isEmpty() ? QStringLiteral("overview") : function},
        {QStringLiteral("locale"), lang},
        {QStringLiteral("page"), feature.isEmpty() ? area : feature},
        {QStringLiteral("title"), withInstrument ? currentInstrument().name : known ? known->names.text(lang) : area},
    };
    if (currentPage() == WorkspacePage && !workspace->currentRegion().isEmpty())
        place.insert(QStringLiteral("marketId"), workspace->currentRegion());
    const QJsonObject listing = withInstrument ? remoteInstrument(currentInstrument()) : QJsonObject();
    if (!listing.isEmpty()) {
        place.insert(QStringLiteral("view"), listing);
        for (auto it = listing.begin(); it != listing.end(); ++it)
            place.insert(it.key(), it.value());
        place.insert(QStringLiteral("instrument"), listing);
    }
    return place;
}

QJsonObject Window::terminalRoute() const
{
    if (currentPage() == WorkspacePage)
        return workspace->terminalRoute();
    if (currentPage() == SearchPage)
        return searchReturnState;
    const QJsonObject place = context();
    return {
        {QStringLiteral("workspace"), stringMember(place, "workspace")},
        {QStringLiteral("functionId"), stringMember(place, "functionId")},
        {QStringLiteral("marketId"), stringMember(place, "marketId")},
        {QStringLiteral("symbol"), stringMember(place, "symbol")},
        {QStringLiteral("asset"), stringMember(place, "asset")},
    };
}
