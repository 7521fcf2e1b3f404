/*
 * Accepts or refuses a planned change to the personal panel by comparing the target with the
 * observation member by member. The shared part comes first: the key, the account, the revision,
 * the draft hash and the place the panel was in when observed. After that the key picks one of
 * three rules: opening an asset, closing a dialog, or showing a tab with or without a selection.
 * The last rule takes whatever key the first two leave over, so it has to stay last.
 */
#include "native/json_values.h"
#include "native/operation_keys.h"
#include "native/plan_checks.h"

namespace TovraNative {

bool validatePersonal(const QString& key, const QJsonObject& observation, const QJsonObject& target)
{
    if (!personalKey(key) || !knownKey(key))
        return false;
    if (target.value(QLatin1String("kind")) != QJsonValue(QStringLiteral("native-personal-panel"))
        || target.value(QLatin1String("action")) != QJsonValue(key))
        return false;
    for (const char* name : {"accountId", "revision", "draftHash"}) {
        if (target.value(QLatin1String(name)) != observation.value(QLatin1String(name)))
            return false;
    }
    const QJsonObject origin = target.value(QLatin1String("origin")).toObject();
    for (const char* name : {"open", "tab", "folderId", "portfolioId"}) {
        if (origin.value(QLatin1String(name)) != observation.value(QLatin1String(name)))
            return false;
    }

    const QJsonObject candidate = observation.value(QLatin1String("candidate")).toObject();
    const QJsonObject selected = target.value(QLatin1String("selected")).toObject();
    const QJsonValue selectedId = selected.value(QLatin1String("id"));
    // Availability needs a JSON true; a missing member or the text "true" counts as unavailable.
    const bool available = candidate.value(QLatin1String("available")) == QJsonValue(true);

    if (key == QLatin1String("personal-list-details:open-asset")) {
        return available && target.value(QLatin1String("selection")) == candidate.value(QLatin1String("route"))
            && selected.value(QLatin1String("field")) == QJsonValue(QStringLiteral("instrumentId"))
            && selectedId == candidate.value(QLatin1String("id"));
    }
    if (key.endsWith(QLatin1String(":dialog-close"))) {
        return observation.value(QLatin1String("open")) == QJsonValue(true)
            && !target.contains(QLatin1String("selected")) && !target.contains(QLatin1String("tab"));
    }

    // A key ending in "folder-select" leads to the tab "watchlist" and the field "folderId"; a key
    // with neither ending falls to "portfolios" and "portfolioId".
    const bool watchlist = key.endsWith(QLatin1String("watchlist")) || key.endsWith(QLatin1String("folder-select"));
    const QString tab = watchlist ? QStringLiteral("watchlist") : QStringLiteral("portfolios");
    const QString field = watchlist ? QStringLiteral("folderId") : QStringLiteral("portfolioId");
    if (target.value(QLatin1String("tab")) != QJsonValue(tab)
        || selected.value(QLatin1String("field")) != QJsonValue(field))
        return false;
    // Opening a tab picks no item; selecting names the one item the desktop resolved.
    if (!key.endsWith(QLatin1String("-select")))
        return selectedId == QJsonValue(QString());
    // The string test matters because two missing ids would compare equal and pass as a selection.
    return selectedId.isString() && available && selectedId == candidate.value(QLatin1String("id"));
}

}  // namespace TovraNative
