/*
 * Maps between operation keys, "#quant/…" hashes and the tab, stage or catalog that a page shows.
 * One table of keys and routes decides which hashes are accepted, and only accepted ones are given
 * a place. Going the other way, a parsed route's step is matched against a tab and catalog to tell
 * whether that view already shows it, so the tab numbers and catalog names in both directions must
 * agree. A separate digest identifies the state of a draft.
 */
#include "quant/quant_routes.h"

#include <QCryptographicHash>
#include <QJsonDocument>
#include <QStringList>

#include <utility>

namespace QuantRoutes {

namespace {

// Both the acceptance test and the key lookup read this table, so a new row takes effect in both
// at once. The two universe hashes are accepted separately because they have no row here.
const std::pair<const char*, const char*> operationRoutes[] = {
    {"quant-workspaces:overview", "#quant/statistical"},
    {"quant-workspaces:mode", "#quant/modes"},
    {"quant-workspaces:state", "#quant/studio/state"},
    {"quant-workspaces:financial", "#quant/studio/financial"},
    {"quant-workspaces:datasets", "#quant/studio/datasets/source"},
    {"quant-workspaces:model-function", "#quant/studio/code"},
    {"quant-workspaces:community", "#quant/community"},
    {"quant-workspaces:recipes", "#quant/recipes"},
    {"quant-workspaces:researches", "#quant/researches"},
    {"quant-workspaces:compare", "#quant/compare"},
};

}  // namespace

// Splits without checking whether the hash is accepted. "#quant/studio/datasets/source" gives mode
// "studio" and step "datasets"; "#quant/recipes" gives "guided" and "recipes".
QJsonObject parse(const QString& hash)
{
    const QStringList segments = hash.mid(1).split(u'/');
    const QString second = segments.size() > 1 ? segments.at(1) : QString();
    const bool studio = segments.size() > 1 && second == QLatin1String("studio");
    // "studio" and "easy" are prefixes, so the step is the segment after them; otherwise it
    // directly follows "quant".
    const int k = segments.size() > 1 && (studio || second == QLatin1String("easy")) ? 2 : 1;
    return {{QStringLiteral("hash"), hash},
            {QStringLiteral("view"), QStringLiteral("quant")},
            {QStringLiteral("mode"), studio ? QStringLiteral("studio") : QStringLiteral("guided")},
            {QStringLiteral("step"), k < segments.size() ? segments.at(k) : QString()}};
}

bool accepted(const QString& hash)
{
    if (hash == QLatin1String("#quant/easy/universe") || hash == QLatin1String("#quant/studio/universe"))
        return true;
    for (const auto& [key, route] : operationRoutes) {
        if (hash == QLatin1String(route))
            return true;
    }
    return false;
}

// The entries are tab, stage and catalog; a hash that is not accepted gives a default place.
Place place(const QString& hash)
{
    if (!accepted(hash))
        return {};
    if (hash == QLatin1String("#quant/modes"))
        return {5, {}, {}};
    if (hash == QLatin1String("#quant/statistical"))
        return {0, {}, {}};
    if (hash == QLatin1String("#quant/community"))
        return {2, {}, {}};
    if (hash == QLatin1String("#quant/researches"))
        return {3, {}, {}};
    if (hash.endsWith(QLatin1String("/universe")) || hash.endsWith(QLatin1String("/state"))) {
        // The state page opens "research"; of the two universe hashes, the studio one opens
        // "graph" and the easy one "universe".
        const QString stage = hash.endsWith(QLatin1String("/state"))       ? QStringLiteral("research")
                              : hash.contains(QLatin1String("/studio/")) ? QStringLiteral("graph")
                                                                         : QStringLiteral("universe");
        return {1, stage, {}};
    }
    // Reached by the five accepted routes not handled above. "datasets" is the fallback, so a new
    // table row without its own branch would land in that catalog.
    QString catalog = QStringLiteral("datasets");
    if (hash == QLatin1String("#quant/recipes"))
        catalog = QStringLiteral("research-presets");
    else if (hash == QLatin1String("#quant/compare"))
        catalog = QStringLiteral("statistical-quant/comparisons");
    else if (hash.endsWith(QLatin1String("/financial")))
        catalog = QStringLiteral("financial/inputs");
    else if (hash.endsWith(QLatin1String("/code")))
        catalog = QStringLiteral("code/projects");
    return {4, {}, catalog};
}

QString operationRoute(const QString& key)
{
    for (const auto& [name, route] : operationRoutes) {
        if (key == QLatin1String(name))
            return QLatin1String(route);
    }
    return {};
}

// The universe operation is known although it has no single route, so looking up its route still
// gives an empty text.
bool knownOperation(const QString& key)
{
    return key == QLatin1String("quant-workspaces:universe") || !operationRoute(key).isEmpty();
}

// Tabs other than 4 are decided by the step alone, ignoring mode and catalog, so both universe
// hashes count as shown on tab 1.
bool shows(const QJsonObject& route, int tab, const QString& catalog)
{
    const QString step = route.value(QStringLiteral("step")).toString();
    switch (tab) {
    case 0:
        return step == QLatin1String("statistical");
    case 1:
        return step == QLatin1String("universe") || step == QLatin1String("state");
    case 2:
        return step == QLatin1String("community");
    case 3:
        return step == QLatin1String("researches");
    case 5:
        return step == QLatin1String("modes");
    case 4: {
        // These pairs repeat the catalog choice made when placing a hash; if one side changes
        // alone, a page no longer recognises its own route.
        static const std::pair<const char*, const char*> pairs[] = {
            {"recipes", "research-presets"},   {"compare", "statistical-quant/comparisons"},
            {"financial", "financial/inputs"}, {"code", "code/projects"},
            {"datasets", "datasets"},
        };
        for (const auto& [shownStep, shownCatalog] : pairs) {
            if (step == QLatin1String(shownStep) && catalog == QLatin1String(shownCatalog))
                return true;
        }
        return false;
    }
    default:
        return false;
    }
}

QString draftFingerprint(const QString& strategyText, const QJsonObject& experiment, const QString& source,
                         const QString& strategyId, int strategyVersion, const QString& upload)
{
    // QJsonObject keeps its keys sorted, so equal inputs give the same bytes and digest. Named
    // members also keep the fields apart, so text moving from one field to another changes the
    // result.
    const QJsonObject draft{
        {QStringLiteral("strategy"), strategyText},   {QStringLiteral("saved"), experiment},
        {QStringLiteral("source"), source},           {QStringLiteral("strategyId"), strategyId},
        {QStringLiteral("strategyVersion"), strategyVersion}, {QStringLiteral("upload"), upload},
    };
    return QString::fromLatin1(
        QCryptographicHash::hash(QJsonDocument(draft).toJson(QJsonDocument::Compact), QCryptographicHash::Sha256)
            .toHex());
}

}  // namespace QuantRoutes
