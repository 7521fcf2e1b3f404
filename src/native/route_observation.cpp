/*
 * Turns what the window reports into observations for navigation and chart keys. For navigation,
 * one report supplies both the current route and the list of entries, and the command's target is
 * looked up in that list. For charts, the reported state is checked first, then completed with
 * identity and digests, and a second read adds the controls. Each path gives an empty object when
 * its checks fail, so a caller must test for that before using the result.
 */
#include "native/route_observation.h"

#include "native/feature_observation.h"
#include "native/label_matching.h"
#include "native/receiver_capability.h"

#include <QJsonArray>

namespace TovraNative {

namespace {

// A missing or non-text member becomes an empty string, so the route has the same five text
// members whatever the window left out.
QJsonObject routeOf(const QJsonObject& current)
{
    QJsonObject route;
    for (const char* name : {"asset", "symbol", "workspace", "marketId", "functionId"})
        route.insert(QLatin1String(name), current.value(QLatin1String(name)).toString());
    return route;
}

// "function:current:x" and "market:current:x" name a destination of the current workspace.
QString resolvedTarget(QString id, const QString& workspace)
{
    // In the workspace "stocks", "market:current:x" becomes "market:stocks:x". An id with neither
    // prefix passes unchanged, and a rewritten function id cannot meet the second test because it
    // still starts with "function:".
    const QLatin1String functionPrefix("function:current:");
    const QLatin1String marketPrefix("market:current:");
    if (id.startsWith(functionPrefix))
        id = QStringLiteral("function:") + workspace + QLatin1Char(':') + id.mid(functionPrefix.size());
    if (id.startsWith(marketPrefix))
        id = QStringLiteral("market:") + workspace + QLatin1Char(':') + id.mid(marketPrefix.size());
    return id;
}

// Finds a feature by exact id or by cleaned label and insists on a single match. Two supported
// features sharing a label are therefore refused rather than settled by their order in the list.
QJsonObject featureCandidate(const QJsonArray& entries, const QString& target, const QJsonObject& route)
{
    if (protectedFeature(target))
        return {};
    const QString wanted = cleaned(target);
    QJsonArray matched;
    for (const QJsonValue& value : entries) {
        const QJsonObject entry = value.toObject();
        if (entry.value(QLatin1String("kind")) != QJsonValue(QStringLiteral("feature"))
            || entry.value(QLatin1String("supported")) != QJsonValue(true))
            continue;
        // An empty target never matches by label: an entry without a label is not named by it.
        if (entry.value(QLatin1String("id")) == QJsonValue(target)
            || (!target.isEmpty() && cleaned(entry.value(QLatin1String("label")).toString()) == wanted))
            matched.append(entry);
    }
    if (matched.size() != 1)
        return {};
    // The protected test is repeated on the id found: the request may have been a label, which the
    // first test does not link to the protected feature's id.
    const QJsonObject candidate = matched.first().toObject();
    if (protectedFeature(candidate.value(QLatin1String("id")).toString()))
        return {};
    return QJsonObject{{"schemaVersion", "tovra.qt-feature-observation/v1"},
                       {"ready", true},
                       {"route", route},
                       {"candidate", candidate}};
}

}  // namespace

QJsonObject observeNavigation(const NativeCallback& callback, const QString& key, const QJsonObject& args)
{
    const QJsonObject report = callback(QStringLiteral("read_navigation"), QJsonObject(), true);
    const QJsonObject current = report.value(QLatin1String("current")).toObject();
    if (report.value(QLatin1String("schemaVersion")) != QJsonValue(QStringLiteral("tovra.navigation/v1")))
        return {};
    const QString workspace = current.value(QLatin1String("workspace")).toString();
    if (workspace.isEmpty())
        return {};
    const QJsonObject route = routeOf(current);
    const QString requested = args.value(QLatin1String("targetId")).toString();
    const QString resolved = resolvedTarget(requested, workspace);
    const QJsonArray entries = report.value(QLatin1String("entries")).toArray();

    // Features are looked up by the target as requested; the "current" short forms apply to the
    // other navigation keys.
    if (key == QLatin1String("tovra:open-feature"))
        return featureCandidate(entries, requested, route);

    // A key other than the two named here is taken to want a function.
    const QString expectedKind = key == QLatin1String("tovra:navigate-workspace") ? QStringLiteral("workspace")
        : key == QLatin1String("tovra:select-market")                             ? QStringLiteral("market")
                                                                                  : QStringLiteral("function");
    for (const QJsonValue& value : entries) {
        const QJsonObject entry = value.toObject();
        // An unsupported entry is passed over without ending the search, so a later supported
        // entry with the same id can still be used.
        if (entry.value(QLatin1String("id")) != QJsonValue(resolved)
            || entry.value(QLatin1String("supported")) != QJsonValue(true))
            continue;
        // The first supported entry with the id decides, whatever later entries say.
        if (entry.value(QLatin1String("kind")) != QJsonValue(expectedKind)
            || entry.value(QLatin1String("workspace")).toString().isEmpty())
            return {};
        // Both ids are kept, since they differ when a short form was used: "function:current:x"
        // stays as the requested id while the id itself names the workspace.
        const QJsonObject candidate{
            {"kind", expectedKind},
            {"requestedTargetId", requested},
            {"id", resolved},
            {"supported", true},
            {"workspace", entry.value(QLatin1String("workspace"))},
            {"functionId", entry.value(QLatin1String("functionId")).toString()},
            {"marketId", entry.value(QLatin1String("marketId")).toString()},
            {"current", entry.value(QLatin1String("current")).toBool(false)},
        };
        return QJsonObject{{"schemaVersion", "tovra.native-terminal-observation/v1"},
                           {"ready", true},
                           {"route", route},
                           {"candidate", candidate}};
    }
    return {};
}

QJsonObject observeChart(const NativeCallback& callback, const TovraChatSession& session, const QString& instanceId)
{
    QJsonObject chart = callback(QStringLiteral("read_chart_native"), QJsonObject(), true);
    if (!chart.value(QLatin1String("ready")).toBool(false))
        return {};
    // A chart that does not say whether it is busy is taken to be busy.
    if (chart.value(QLatin1String("busy")).toBool(true))
        return {};
    // Unlike the busy flag, a missing connection flag is read as connected; an explicit false
    // refuses the chart. The flag is written as true further down, so the finished observation
    // always carries it.
    if (!chart.value(QLatin1String("connected")).toBool(true))
        return {};
    // The key must have four parts separated by bars, as in "a|b|c|d". A missing key reads as an
    // empty string, which splits into one part and is refused.
    if (chart.value(QLatin1String("instrumentKey")).toString().split(QLatin1Char('|')).size() != 4)
        return {};
    if (!chart.value(QLatin1String("state")).isObject() || !chart.value(QLatin1String("paintEpoch")).isDouble()
        || !chart.value(QLatin1String("sequence")).isDouble())
        return {};

    // These inserts replace members of the same name in the window's report, so the identity comes
    // from the session and the caller, not from the chart.
    chart.insert(QStringLiteral("schemaVersion"), QStringLiteral("tovra.native-chart-observation/v1"));
    chart.insert(QStringLiteral("connected"), true);
    chart.insert(QStringLiteral("accountId"), session.account);
    chart.insert(QStringLiteral("instanceId"), instanceId);
    // Account, principal and instance are hashed together, so a change in one of them changes the
    // binding. The object keeps its members in key order, which makes the order written here
    // irrelevant.
    chart.insert(QStringLiteral("ownerBindingHash"),
                 digest(QJsonObject{{"accountId", session.account},
                                    {"principalId", session.principalId},
                                    {"instanceId", instanceId}}));
    chart.insert(QStringLiteral("stateHash"), digest(chart.value(QLatin1String("state")).toObject()));

    const QJsonObject controlRead = callback(QStringLiteral("read_controls"), QJsonObject(), true);
    const QJsonValue chartId = chart.value(QLatin1String("chartId"));
    QJsonArray controls;
    // The read may list controls of other charts, so entries are kept by chart id. With no match
    // the list is empty and the observation is still returned.
    for (const QJsonValue& value : controlRead.value(QLatin1String("entries")).toArray()) {
        const QJsonObject entry = value.toObject();
        if (entry.value(QLatin1String("chartId")) != chartId)
            continue;
        // Just the id and the support flag are carried over; a control that does not state its
        // support counts as unsupported.
        controls.append(QJsonObject{{"id", entry.value(QLatin1String("id"))},
                                    {"supported", entry.value(QLatin1String("supported")).toBool(false)}});
    }
    chart.insert(QStringLiteral("controls"), controls);
    return chart;
}

}  // namespace TovraNative
