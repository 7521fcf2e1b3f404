/*
 * Publishes the places the window can go to, and the controls of the chart on the quote page, as
 * lists of JSON entries, and acts on one entry picked by the caller's arguments. An action builds
 * the list afresh, looks for exactly one supported match, and hands it to the window's routing or
 * to the quote page. A navigation is then confirmed by reading the list again and finding the same
 * id marked current. No list is kept between calls, so an id is judged against the window as it
 * stands at that moment.
 */
#include "app/window_agent.h"

#include "app/window.h"
#include "market/terminal_catalog.h"
#include "quote/quote_page.h"
#include "terminal/workspace/terminal_workspace.h"

namespace {

// An area not named here gets an empty list and so contributes no market entries.
QStringList marketsOf(const QString& area)
{
    if (area == QLatin1String("stocks") || area == QLatin1String("etf"))
        return {"global", "cn", "hk", "us", "jp", "kr", "uk", "eu", "au", "tw"};
    if (area == QLatin1String("debt"))
        return {"global", "cn", "us"};
    if (area == QLatin1String("derivatives"))
        return {"global", "cn"};
    return {};
}

// The one entry the arguments name among `entries`: by id, else function id, else label.
QJsonObject matchEntry(const QJsonArray& entries, const QJsonObject& arguments, QString* error)
{
    QString wanted;
    // targetId is preferred to controlId, and a key holding something other than a string is
    // passed over: targetId 5 with controlId "x" looks for "x".
    for (const char* key : {"targetId", "controlId"}) {
        if (arguments.value(QLatin1String(key)).isString()) {
            wanted = arguments.value(QLatin1String(key)).toString();
            break;
        }
    }
    if (wanted.isNull())
        wanted = arguments.value(QLatin1String("id")).toString();
    const QString function = arguments.value(QLatin1String("functionId")).toString();
    const QString label = arguments.value(QLatin1String("label")).toString();
    const QString hint = arguments.value(QLatin1String("workspaceHint")).toString();
    QJsonArray kept;
    for (const QJsonValue& value : entries) {
        const QJsonObject entry = value.toObject();
        // Compared with a JSON true, so an entry lacking the flag is skipped like one marked
        // false.
        if (entry.value(QLatin1String("supported")) != QJsonValue(true))
            continue;
        // The strongest criterion given decides alone: with an id present, functionId and label
        // are ignored even if they disagree. With none of the three, nothing matches.
        bool named = false;
        if (!wanted.isEmpty())
            named = entry.value(QLatin1String("id")).toString() == wanted;
        else if (!function.isEmpty())
            named = entry.value(QLatin1String("functionId")) == QJsonValue(function);
        else
            named = !label.isEmpty() && entry.value(QLatin1String("label")).toString().compare(label, Qt::CaseInsensitive) == 0;
        // The hint can settle a shared label. With stocks current and debt hinted, both areas list
        // a market labelled US, and the hint keeps the one in debt. Feature entries have no
        // workspace, so a hint rules them out.
        if (named && (hint.isEmpty() || entry.value(QLatin1String("workspace")) == QJsonValue(hint)))
            kept.append(entry);
    }
    // Two matches are refused rather than settled by list order. The empty object returned is the
    // caller's sign of failure.
    if (kept.size() != 1) {
        *error = kept.isEmpty() ? QStringLiteral("TARGET_UNAVAILABLE") : QStringLiteral("TARGET_AMBIGUOUS");
        return {};
    }
    return kept.first().toObject();
}

}  // namespace

// Workspaces and features are listed for the whole catalog, but markets and functions just for the
// area of the current route and the one named by the hint. To reach a function of another area,
// the caller has to hint that area.
QJsonArray WindowAgent::navigationEntries(const QString& hint) const
{
    const RouteHistory::Place& place = window.routes()->place();
    const QString language = window.language();
    const bool workspaceShown = window.currentPage() == Window::WorkspacePage;
    // The market the workspace shows: its region, none for the global view.
    const QString workspaceMarket = workspaceShown ? window.terminalWorkspace()->currentRegion() : QString();
    const bool hasSecurity = !window.currentInstrument().symbol.isEmpty();
    QJsonArray entries;
    for (const TerminalArea& area : terminalAreas()) {
        const bool currentArea = area.id == place.area;
        entries.append(QJsonObject{
            {QStringLiteral("id"), QStringLiteral("workspace:") + area.id},
            {QStringLiteral("kind"), QStringLiteral("workspace")},
            {QStringLiteral("label"), area.names.text(language)},
            {QStringLiteral("workspace"), area.id},
            {QStringLiteral("supported"), true},
            {QStringLiteral("current"), currentArea},
        });
        if (!currentArea && area.id != hint)
            continue;
        for (const QString& market : marketsOf(area.id)) {
            // The id keeps the word while marketId is empty, to compare equal with the region of
            // the global view: market:debt:global carries "", market:debt:us carries "us".
            const QString marketId = market == QLatin1String("global") ? QString() : market;
            // The current flag also needs the workspace page to be shown. Without that test, the
            // empty region used for other pages would mark the global market as current.
            entries.append(QJsonObject{
                {QStringLiteral("id"), QStringLiteral("market:%1:%2").arg(area.id, market)},
                {QStringLiteral("kind"), QStringLiteral("market")},
                {QStringLiteral("label"), market.toUpper()},
                {QStringLiteral("workspace"), area.id},
                {QStringLiteral("marketId"), marketId},
                {QStringLiteral("supported"), true},
                {QStringLiteral("current"), workspaceShown && currentArea && workspaceMarket == marketId},
            });
        }
        for (const TerminalFunction& function : area.functions) {
            // A function that lacks its source or its security is still listed, with supported
            // false, so a reader sees it while matchEntry passes over it.
            entries.append(QJsonObject{
                {QStringLiteral("id"), QStringLiteral("function:%1:%2").arg(area.id, function.id)},
                {QStringLiteral("kind"), QStringLiteral("function")},
                {QStringLiteral("label"), function.names.text(language)},
                {QStringLiteral("workspace"), area.id},
                {QStringLiteral("functionId"), function.id},
                {QStringLiteral("supported"),
                 function.source != QLatin1String("unavailable") && (!function.needsSecurity || hasSecurity)},
                {QStringLiteral("current"), currentArea && function.id == place.function},
            });
        }
    }
    for (const TerminalFeature& feature : terminalFeatures()) {
        entries.append(QJsonObject{
            {QStringLiteral("id"), QStringLiteral("feature:") + feature.id},
            {QStringLiteral("kind"), QStringLiteral("feature")},
            {QStringLiteral("label"), feature.names.text(language)},
            {QStringLiteral("supported"), feature.id != QLatin1String("reports")},
            {QStringLiteral("current"), feature.id == place.feature},
        });
    }
    return entries;
}

// Empty away from the quote page, so a control requested there ends as TARGET_UNAVAILABLE instead
// of changing a chart out of view.
QJsonArray WindowAgent::chartEntries() const
{
    if (window.currentPage() != Window::QuotePage)
        return {};
    return window.quotePage()->chartEntries();
}

QJsonObject WindowAgent::readControls() const
{
    const QJsonArray entries = chartEntries();
    QJsonArray charts;
    // The one observation takes its id from the first entry, which treats the entries as belonging
    // to a single chart. Without entries, charts is an empty array.
    if (!entries.isEmpty()) {
        QJsonObject observation = chartObservation();
        observation.insert(QStringLiteral("id"), entries.first().toObject().value(QLatin1String("chartId")));
        observation.insert(QStringLiteral("symbol"), window.currentInstrument().symbol);
        charts.append(observation);
    }
    return {{QStringLiteral("schemaVersion"), QStringLiteral("tovra.chart-controls/v1")},
            {QStringLiteral("charts"), charts},
            {QStringLiteral("entries"), entries}};
}

QJsonObject WindowAgent::actOnEntry(const QString& operation, const QJsonObject& arguments, bool readOnly)
{
    const bool control = operation == QLatin1String("perform_control");
    const QJsonArray entries =
        control ? chartEntries() : navigationEntries(arguments.value(QLatin1String("workspaceHint")).toString());
    QString error;
    const QJsonObject entry = matchEntry(entries, arguments, &error);
    if (entry.isEmpty())
        return {{QStringLiteral("error"), error}};
    const QString id = entry.value(QLatin1String("id")).toString();
    // A read-only call stops once the target is resolved, so it tells whether the arguments name
    // one entry without moving the window.
    if (readOnly)
        return {{QStringLiteral("targetId"), id}};
    if (control)
        return window.quotePage()->applyChartEntry(entry, arguments.value(QLatin1String("value")));

    const QString area = entry.value(QLatin1String("workspace")).toString();
    if (id.startsWith(QLatin1String("feature:"))) {
        window.routeFeature(id.mid(id.indexOf(u':') + 1));
    } else if (id.startsWith(QLatin1String("market:"))) {
        const QString market = entry.value(QLatin1String("marketId")).toString();
        // The @ tells a market from a function in the second argument: market:stocks:us passes
        // "@us", and the global market passes an empty string.
        window.routeArea(area, market.isEmpty() ? QString() : u'@' + market);
    } else {
        // Serves functions and workspaces alike; a workspace entry has no functionId, so its
        // second argument is empty.
        window.routeArea(area, entry.value(QLatin1String("functionId")).toString());
    }
    // No hint is needed here: if the routing took effect, the target's area is the current one and
    // its markets and functions are listed.
    const QJsonArray after =
        operatorAction(QStringLiteral("read_navigation"), {}, true).value(QLatin1String("entries")).toArray();
    for (const QJsonValue& value : after) {
        const QJsonObject listed = value.toObject();
        if (listed.value(QLatin1String("id")).toString() == id && listed.value(QLatin1String("current")) == QJsonValue(true))
            return {{QStringLiteral("navigationRequested"), true}, {QStringLiteral("id"), id}, {QStringLiteral("target"), listed}};
    }
    // The window may have moved even so; this says just that the target was not current right
    // after routing.
    return {{QStringLiteral("error"), QStringLiteral("NAVIGATION_NOT_OBSERVED")}};
}
