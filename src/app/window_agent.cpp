/*
 * Turns an operation name and its JSON arguments into a call on the page that answers it, and
 * returns that reply in the same call. operatorAction tries the names in turn and the first match
 * decides. Terminal controls take a further step through terminalControl, which checks the
 * window's state and then answers for the search results, the workspace page or the reader in the
 * quote page's company tab. An action on the search results goes through only if the target sent
 * with it still fits what is observed now. The functions here keep nothing between calls; they ask
 * the window and its pages afresh.
 */
#include "app/window_agent.h"

#include "app/window.h"
#include "chart/chart.h"
#include "market/terminal_controls.h"
#include "quote/company_panel.h"
#include "quote/quote_page.h"
#include "quote/search_results_page.h"
#include "research/research_panel.h"
#include "terminal/data/terminal_core.h"
#include "terminal/workspace/terminal_workspace.h"

#include <QApplication>

namespace {

// The comparison is exact and case-sensitive, so "Read_hot_native" would match no branch.
bool among(const QString& operation, std::initializer_list<const char*> names)
{
    for (const char* name : names)
        if (operation == QLatin1String(name))
            return true;
    return false;
}

}  // namespace

// The read-only flag works in two ways: names starting with "apply_" are refused at once, while
// open_asset, perform_control, navigate_tovra and open_personal_panel hand the flag on to the
// method that serves them. A new operation that acts needs one or the other.
QJsonObject WindowAgent::operatorAction(const QString& operation, const QJsonObject& arguments, bool readOnly)
{
    // A page action asked for with the read-only flag is refused here: a read must not act.
    if (readOnly && operation.startsWith(QLatin1String("apply_")))
        return refusal("READ_ONLY");
    if (among(operation, {"read_terminal_native", "apply_terminal_native"}))
        return terminalControl(operation, arguments);
    // The pages keep their own guards (signed in, shown, no modal dialog). Asking builds a page
    // not yet used, without showing it, so that it answers as one built with the window would.
    if (among(operation, {"read_hot_native", "apply_hot_native"}))
        return window.terminalWorkspace()->operatorHot(operation, arguments);
    if (among(operation, {"read_quant_native", "apply_quant_native"}))
        return window.terminalWorkspace()->operatorQuant(operation, arguments);
    // The family is both part of the operation name and the first argument to the research page:
    // "data" serves read_data_native and apply_data_native. Reads carry "key" and "args", applies
    // carry "command" and "target".
    for (const char* family : {"data", "briefing"}) {
        const QString name = QLatin1String(family);
        if (operation == QStringLiteral("read_%1_native").arg(name))
            return window.researchPage()->operatorRead(name, arguments.value(QLatin1String("key")).toString(),
                                                       arguments.value(QLatin1String("args")).toObject());
        if (operation == QStringLiteral("apply_%1_native").arg(name))
            return window.researchPage()->operatorApply(name, arguments.value(QLatin1String("command")).toObject(),
                                                        arguments.value(QLatin1String("target")).toObject());
    }
    if (among(operation, {"read_news_native", "apply_news_native"}))
        return window.terminalWorkspace()->operatorNews(operation, arguments);
    if (among(operation, {"read_ipo_native", "apply_ipo_native"}))
        return window.terminalWorkspace()->operatorIpo(operation, arguments);
    // With the read-only flag set, open_personal_panel is served as a read instead of being
    // refused.
    if (among(operation, {"read_personal_panel", "open_personal_panel"}))
        return personalAction(arguments, readOnly || operation == QLatin1String("read_personal_panel"));
    // Needs both an account id and the read-only flag; the lack of either gives the same code.
    if (operation == QLatin1String("ingest_search")) {
        if (window.account()->id().isEmpty() || !readOnly)
            return refusal("ACCOUNT_REQUIRED");
        return ingestSearch(arguments);
    }
    if (operation == QLatin1String("read_chart_native"))
        return chartObservation();
    // With no security in the context, "instrument" is present as JSON null, not as an empty
    // object, so the reply keeps its shape.
    if (operation == QLatin1String("read_current_asset")) {
        const QJsonObject context = window.routes()->context();
        const QJsonObject instrument = context.value(QLatin1String("instrument")).toObject();
        return {{QStringLiteral("instrument"), instrument.isEmpty() ? QJsonValue() : QJsonValue(instrument)},
                {QStringLiteral("context"), context}};
    }
    if (among(operation, {"resolve_asset", "open_asset"}))
        return resolveAsset(operation, arguments, readOnly);
    if (operation == QLatin1String("read_controls"))
        return readControls();
    if (operation == QLatin1String("read_navigation"))
        return {{QStringLiteral("schemaVersion"), QStringLiteral("tovra.navigation/v1")},
                {QStringLiteral("entries"), navigationEntries(arguments.value(QLatin1String("workspaceHint")).toString())},
                {QStringLiteral("current"), window.routes()->context()}};
    if (among(operation, {"perform_control", "navigate_tovra"}))
        return actOnEntry(operation, arguments, readOnly);
    return refusal("TOOL_UNSUPPORTED");
}

QJsonObject WindowAgent::chartObservation() const
{
    // The quote page tells whether its chart is mounted; one not yet used is built, not shown.
    return window.quotePage()->chartObservation();
}

// Also serves as the state an action is checked against in terminalControl, so a change to these
// fields can change which targets are accepted. Asking for the page builds it if it was not used
// yet.
QJsonObject WindowAgent::searchObservation() const
{
    SearchResultsPage* page = window.searchResultsPage();
    const QString& account = window.account()->id();
    // Results count as active only while open, on show and opened under the account now signed in.
    // Otherwise the query is left out: the digest is taken over an empty text, and "hasQuery" and
    // "pending" are false.
    const bool active = page->isOpen() && window.currentPage() == Window::SearchPage && page->openedAccount() == account;
    return {
        {QStringLiteral("schemaVersion"), QStringLiteral("tovra.native-terminal-observation/v1")},
        {QStringLiteral("accountId"), account},
        {QStringLiteral("route"), window.routes()->terminalRoute()},
        {QStringLiteral("ready"), !page->loading()},
        {QStringLiteral("search"), QJsonObject{
            {QStringLiteral("active"), active},
            {QStringLiteral("queryHash"), TerminalControls::digest(active ? page->query() : QString())},
            {QStringLiteral("hasQuery"), active && !page->query().isEmpty()},
            {QStringLiteral("pending"), active && page->loading()},
        }},
    };
}

// Reads and applies differ in shape: a read has "key" and "args" at the top level, an apply keeps
// them inside "command" as "canonicalActionKey" and "args", with "target" beside it. Both are
// brought to one key and one set of arguments before the page is picked.
QJsonObject WindowAgent::terminalControl(const QString& operation, const QJsonObject& arguments)
{
    // An id without a name, or a name without an id, does not count as signed in. An open modal
    // dialog blocks reads as well as actions.
    const bool signedIn = !window.account()->id().isEmpty() && !window.account()->name().isEmpty();
    if (!signedIn || !window.isVisible() || QApplication::activeModalWidget())
        return {};
    const bool read = operation == QLatin1String("read_terminal_native");
    const QJsonObject command = arguments.value(QLatin1String("command")).toObject();
    const QString key = read ? arguments.value(QLatin1String("key")).toString()
                             : command.value(QLatin1String("canonicalActionKey")).toString();
    const QJsonObject keyArguments = read ? arguments.value(QLatin1String("args")).toObject()
                                          : command.value(QLatin1String("args")).toObject();
    // Tested before the current page is looked at, so a read of this key is answered whichever
    // page is shown.
    if (key == QLatin1String("tovra-search-and-data:search-return")) {
        const QJsonObject observation = searchObservation();
        if (read)
            return observation;
        // The target is worked out again from the present observation and must equal the one the
        // caller sent. If they differ, or no target results, nothing is done and the reply is {}.
        const QJsonObject expected = TerminalControls::target(key, keyArguments, observation);
        if (expected.isEmpty() || expected != arguments.value(QLatin1String("target")).toObject())
            return {};
        // Only the mode "return" leaves the results; any other mode that got past the target check
        // loads them.
        if (keyArguments.value(QLatin1String("mode")) == QJsonValue(QStringLiteral("return")))
            window.searchBox()->returnFromResults();
        else
            window.searchResultsPage()->loadSearchResults();
        return {{QStringLiteral("acted"), true}};
    }
    if (window.currentPage() == Window::WorkspacePage)
        return window.terminalWorkspace()->operatorTerminal(operation, arguments);
    // The Core reader embedded in the quote page's company tab, opened for the current security.
    if (window.currentPage() != Window::QuotePage)
        return {};
    ::QuotePage* quote = window.quotePage();
    // The reader answers only when the company tab is chosen, its view at index 1 is current, and
    // the reader was opened for the window's present security. Without the last test, a reader
    // still holding the previous security would answer for the new one. The null test on the
    // reader has to come before openedFor().
    CompanyPanel* company = quote->companyPanel();
    TerminalCore* core = company->coreReader();
    if (quote->currentTab() != ::QuotePage::CompanyTab || company->currentIndex() != 1 || !core
        || core->openedFor() != tovraSymbol(window.currentInstrument()))
        return {};
    const QJsonObject route = window.routes()->terminalRoute();
    // "acted" is whatever the reader reports, so it can be false here, unlike in the search branch
    // above.
    if (!read)
        return {{QStringLiteral("acted"), core->apply(key, keyArguments, arguments.value(QLatin1String("target")).toObject(), route)}};
    // The account id is added only to an observation that has content; adding it to an empty one
    // would make "cannot answer now" look like an answer.
    QJsonObject observation = core->observe(key, keyArguments, route);
    if (!observation.isEmpty())
        observation.insert(QStringLiteral("accountId"), window.account()->id());
    return observation;
}
