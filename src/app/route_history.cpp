/*
 * Keeps the visited places with a cursor into them, and describes the place shown as JSON.
 * record() compares the window's page, instrument and route texts with the entry at the cursor and
 * appends when they differ. restore() moves the cursor and replays an entry through the window's
 * navigation, with restoring set so that the replay records nothing. terminalRoute() picks its
 * members from context() unless the workspace or the search page supplies the route itself.
 */
#include "app/route_history.h"

#include "app/search_box.h"
#include "app/window.h"
#include "market/json_member.h"
#include "market/terminal_catalog.h"
#include "quote/quote_page.h"
#include "terminal/workspace/terminal_workspace.h"

void RouteHistory::record()
{
    const int page = window.currentPage();
    // The search page is no entry of its own; the search box remembers where to return from it.
    if (restoring || page == Window::SearchPage)
        return;
    const Instrument& instrument = window.currentInstrument();
    if (historyIndex >= 0) {
        // Instruments are compared by symbol alone, so a changed name or currency adds no entry.
        const Route& current = history.at(historyIndex);
        if (current.page == page && current.area == shown.area && current.function == shown.function
            && current.feature == shown.feature && current.instrument.symbol == instrument.symbol)
            return;
    }
    // A new place drops every place ahead of the current one.
    history.erase(history.begin() + (historyIndex + 1), history.end());
    history.append({page, shown.area, shown.function, shown.feature, instrument});
    if (history.size() > maxHistory)
        history.removeFirst();
    // With places A, B, C and the cursor on A, a visit to D leaves A, D and the cursor at 1. A
    // 129th entry pushes out the oldest, and the cursor stays at 127.
    historyIndex = int(history.size()) - 1;
}

void RouteHistory::clear()
{
    history.clear();
    historyIndex = -1;
}

void RouteHistory::restore(int delta)
{
    // A step past either end does nothing: from index 0 a delta of -1 gives -1 and is refused. An
    // empty history refuses every step.
    const int target = historyIndex + delta;
    if (target < 0 || target >= history.size())
        return;
    historyIndex = target;
    // Copied, since a reference into the list would dangle if the window calls below changed it.
    const Route place = history.at(target);
    restoring = true;
    if (place.page == Window::QuotePage) {
        // The instrument comes first and the tab after it, so the recorded view has the last word.
        window.choose(place.instrument);
        ::QuotePage* quote = window.quotePage();
        if (place.function == QLatin1String("core") && place.area == QLatin1String("stocks"))
            quote->showCore();
        else
            quote->showTab(place.function == QLatin1String("price-history") ? ::QuotePage::HistoryTab : ::QuotePage::ChartTab);
        // The function is put back only if the area shown now is the recorded one and the
        // catalogue knows the function there.
        if (shown.area == place.area && terminalFunction(place.area, place.function)) {
            shown.function = place.function;
            window.updateRoute();
        }
    } else if (!place.feature.isEmpty())
        window.routeFeature(place.feature);
    else if (place.page == Window::WorkspacePage)
        window.routeArea(place.area, place.function);
    else {
        // Pages that keep the route texts show the place as it was recorded.
        shown = {place.area, place.function, place.feature};
        window.navigate(place.page);
    }
    restoring = false;
}

// The assistant's view of a security applies on the quote page and on terminal functions
// that show data of one security.
bool RouteHistory::instrumentContext() const
{
    const int page = window.currentPage();
    if (page == Window::QuotePage)
        return true;
    // A function starting with "@" is not looked up and counts as having no security. One that the
    // catalogue lacks gives null below, with the same result.
    if (page != Window::WorkspacePage || shown.function.isEmpty() || shown.function.startsWith(u'@'))
        return false;
    const TerminalFunction* open = terminalFunction(shown.area, shown.function);
    return open && open->needsSecurity;
}

QJsonObject RouteHistory::context() const
{
    const bool withInstrument = instrumentContext();
    const QString& lang = window.language();
    const TerminalArea* known = terminalArea(shown.area);
    // Empty texts get defaults: area "market" alone gives workspace "market", functionId
    // "overview" and page "market". The title is the security's name where one applies, else the
    // area's name in the interface language, else the area code.
    QJsonObject place{
        {QStringLiteral("workspace"), shown.area},
        {QStringLiteral("functionId"), shown.function.isEmpty() ? QStringLiteral("overview") : shown.function},
        {QStringLiteral("locale"), lang},
        {QStringLiteral("page"), shown.feature.isEmpty() ? shown.area : shown.feature},
        {QStringLiteral("title"), withInstrument ? window.currentInstrument().name : known ? known->names.text(lang) : shown.area},
    };
    if (window.currentPage() == Window::WorkspacePage && !window.terminalWorkspace()->currentRegion().isEmpty())
        place.insert(QStringLiteral("marketId"), window.terminalWorkspace()->currentRegion());
    const QJsonObject listing = withInstrument ? remoteInstrument(window.currentInstrument()) : QJsonObject();
    if (!listing.isEmpty()) {
        place.insert(QStringLiteral("view"), listing);
        // The listing's members are also copied to the top level, where terminalRoute() reads the
        // symbol and asset. insert() replaces, so a member sharing a key with an entry above takes
        // its place.
        for (auto it = listing.begin(); it != listing.end(); ++it)
            place.insert(it.key(), it.value());
        place.insert(QStringLiteral("instrument"), listing);
    }
    return place;
}

QJsonObject RouteHistory::terminalRoute() const
{
    if (window.currentPage() == Window::WorkspacePage)
        return window.terminalWorkspace()->terminalRoute();
    if (window.currentPage() == Window::SearchPage)
        return window.searchBox()->returnState();
    const QJsonObject place = context();
    return {
        {QStringLiteral("workspace"), stringMember(place, "workspace")},
        {QStringLiteral("functionId"), stringMember(place, "functionId")},
        {QStringLiteral("marketId"), stringMember(place, "marketId")},
        {QStringLiteral("symbol"), stringMember(place, "symbol")},
        {QStringLiteral("asset"), stringMember(place, "asset")},
    };
}
