/*
 * Holds the ordered list of operation keys and sorts keys into classes by their text alone. The
 * list is built once, and knownKey answers from a set made out of that same list, so the two
 * cannot drift apart. key() takes the key out of a command without looking it up, and the class
 * tests read prefixes or a few exact keys. A key can therefore pass a class test and still be
 * unlisted; validateNews and validatePet ask both questions for that reason.
 */
#include "native/operation_keys.h"

#include <QSet>

namespace TovraNative {

namespace {

// The advertised list is compared with the service's copy member by member: its order is part
// of the protocol, so it is neither sorted nor grouped.
QStringList advertisedKeys()
{
    // A key added here becomes known to knownKey with no further change. Its text has two working
    // parts: the part up to the colon decides the class in most of the tests below, and for news
    // and analysis keys the part after it becomes the field. A new prefix belongs to no class
    // until a test below names it.
    return QStringList{
        QStringLiteral("tovra:navigate-workspace"),
        QStringLiteral("tovra:navigate-function"),
        QStringLiteral("drawing:magnet"),
        QStringLiteral("drawing:eye"),
        QStringLiteral("chart:select-drawing-tool"),
        QStringLiteral("chart:display"),
        QStringLiteral("chart:latest"),
        QStringLiteral("chart:reset"),
        QStringLiteral("chart:zoom-in"),
        QStringLiteral("chart:zoom-out"),
        QStringLiteral("chart:configure-indicator"),
        QStringLiteral("chart:range"),
        QStringLiteral("chart:granularity"),
        QStringLiteral("chart:date-range"),
        QStringLiteral("chart:expand"),
        QStringLiteral("chart:pan"),
        QStringLiteral("chart:pinch"),
        QStringLiteral("chart-object-edit:cancel"),
        QStringLiteral("tovra:select-market"),
        QStringLiteral("tovra:open-feature"),
        QStringLiteral("personal:open-watchlist"),
        QStringLiteral("personal:open-portfolios"),
        QStringLiteral("personal-list-details:folder-select"),
        QStringLiteral("personal-list-details:portfolio-select"),
        QStringLiteral("personal-list-details:dialog-close"),
        QStringLiteral("compact-additional:pet-move"),
        QStringLiteral("companion-and-floating-window:pet-drag"),
        QStringLiteral("companion-and-floating-window:pet-grow"),
        QStringLiteral("companion-and-floating-window:pet-shrink"),
        QStringLiteral("companion-and-floating-window:pet-size-reset"),
        QStringLiteral("ipo-page:month"),
        QStringLiteral("ipo-page:market"),
        QStringLiteral("ipo-page:event"),
        QStringLiteral("ipo-page:view"),
        QStringLiteral("ipo-page:day"),
        QStringLiteral("ipo-page:search"),
        QStringLiteral("ipo-page:refresh"),
        QStringLiteral("ipo-page:today"),
        QStringLiteral("news-page:search"),
        QStringLiteral("news-page:library"),
        QStringLiteral("news-page:workspace"),
        QStringLiteral("news-page:period"),
        QStringLiteral("news-page:publisher"),
        QStringLiteral("news-page:sort"),
        QStringLiteral("news-page:asset"),
        QStringLiteral("news-page:reset"),
        QStringLiteral("news-page:more"),
        QStringLiteral("news-page:refresh"),
        QStringLiteral("news-page:filters"),
        QStringLiteral("news-page:market"),
        QStringLiteral("analysis-page:library"),
        QStringLiteral("analysis-page:filter"),
        QStringLiteral("tovra-search-and-data:help"),
        QStringLiteral("terminal-guide:open"),
        QStringLiteral("terminal-guide:start"),
        QStringLiteral("terminal-guide:locate"),
        QStringLiteral("terminal-guide:current-company"),
        QStringLiteral("terminal-guide:back"),
        QStringLiteral("terminal-guide:next"),
        QStringLiteral("terminal-guide:pause"),
        QStringLiteral("terminal-guide:skip"),
        QStringLiteral("terminal-guide:replay"),
        QStringLiteral("terminal-guide:close"),
        QStringLiteral("compact-ui:assistant-mode"),
        QStringLiteral("compact-ui:research-mode"),
        QStringLiteral("compact-ui:open"),
        QStringLiteral("compact-ui:hide"),
        QStringLiteral("compact-ui:hide-answer"),
        QStringLiteral("compact-ui:receipt"),
        QStringLiteral("compact-ui:memory-replay"),
        QStringLiteral("chart-object-edit:finish"),
        QStringLiteral("personal-list-details:open-asset"),
        QStringLiteral("quant-workspaces:overview"),
        QStringLiteral("quant-workspaces:mode"),
        QStringLiteral("quant-workspaces:universe"),
        QStringLiteral("quant-workspaces:state"),
        QStringLiteral("quant-workspaces:financial"),
        QStringLiteral("quant-workspaces:datasets"),
        QStringLiteral("quant-workspaces:model-function"),
        QStringLiteral("quant-workspaces:community"),
        QStringLiteral("quant-workspaces:recipes"),
        QStringLiteral("quant-workspaces:researches"),
        QStringLiteral("quant-workspaces:compare"),
        QStringLiteral("feature-modal-data:open"),
        QStringLiteral("feature-modal-data:search"),
        QStringLiteral("feature-modal-data:category"),
        QStringLiteral("feature-modal-data:dataset"),
        QStringLiteral("feature-modal-data:parameters"),
        QStringLiteral("feature-modal-data:query"),
        QStringLiteral("feature-modal-data:export"),
        QStringLiteral("feature-modal-data:retry"),
        QStringLiteral("market-briefing-page:market"),
        QStringLiteral("market-briefing-page:ranking"),
        QStringLiteral("market-briefing-page:refresh"),
        QStringLiteral("ipo-page:export-ics"),
        QStringLiteral("ipo-page:source"),
        QStringLiteral("ipo-alternate-modal:range"),
        QStringLiteral("ipo-alternate-modal:month"),
        QStringLiteral("ipo-alternate-modal:query"),
        QStringLiteral("ipo-alternate-modal:view"),
        QStringLiteral("ipo-alternate-modal:export"),
        QStringLiteral("tovra-search-and-data:core-year"),
        QStringLiteral("tovra-search-and-data:core-period"),
        QStringLiteral("tovra-search-and-data:core-section"),
        QStringLiteral("tovra-search-and-data:core-function"),
        QStringLiteral("tovra-search-and-data:core-subsection"),
        QStringLiteral("tovra-search-and-data:supply-year"),
        QStringLiteral("tovra-search-and-data:supply-node"),
        QStringLiteral("tovra-search-and-data:search-return"),
        QStringLiteral("hot-page:refresh"),
        QStringLiteral("hot-page:activity"),
        QStringLiteral("hot-page:kind"),
        QStringLiteral("hot-page:pause"),
        QStringLiteral("hot-page:lane-pause"),
        QStringLiteral("hot-page:desk"),
        QStringLiteral("news-page:instrument"),
        QStringLiteral("news-page:tag"),
    };
}

bool isNewsField(const QString& field)
{
    // These are field names, not key endings. "search" and "filter" are missing because newsField
    // turns the first into "query" and replaces the second by an argument; "filters", one letter
    // longer, is a field of its own.
    static const QStringList newsFields{
        QStringLiteral("query"),   QStringLiteral("library"),   QStringLiteral("tag"),
        QStringLiteral("instrument"), QStringLiteral("workspace"), QStringLiteral("market"),
        QStringLiteral("period"),  QStringLiteral("publisher"), QStringLiteral("sort"),
        QStringLiteral("asset"),   QStringLiteral("reset"),     QStringLiteral("more"),
        QStringLiteral("refresh"), QStringLiteral("filters"),
    };
    return newsFields.contains(field);
}

}  // namespace

// The reference stays valid until the program ends, so callers may keep it instead of copying the
// list.
const QStringList& keys()
{
    // Built on the first call; the language makes this initialisation happen once even when
    // threads arrive together.
    static const QStringList list = advertisedKeys();
    return list;
}

bool knownKey(const QString& key)
{
    // The two iterators come from two calls of keys(), which works because both return the same
    // list. If keys() returned by value, they would belong to different lists. The set makes a
    // lookup independent of the position in the list.
    static const QSet<QString> known(keys().cbegin(), keys().cend());
    return known.contains(key);
}

// An empty result means that the command carries no operation key. The text found is not checked
// against the list, so an unlisted key comes back unchanged and the caller has to ask knownKey.
// knownKey also refuses the empty result, as the list has no empty entry.
QString key(const QJsonObject& command)
{
    const QJsonValue category = command.value(QLatin1String("category"));
    // A missing category, or one that is not text, equals neither word and ends here.
    if (category != QJsonValue(QStringLiteral("navigation")) && category != QJsonValue(QStringLiteral("appearance")))
        return {};
    // When "command" is missing or not an object, toObject() gives an empty object and the lookup
    // finds nothing, so no separate test is needed. With "command" holding {"canonicalActionKey":
    // "chart:pan"} the result is "chart:pan".
    const QJsonValue inner = command.value(QLatin1String("command")).toObject().value(QLatin1String("canonicalActionKey"));
    return inner.isString() ? inner.toString() : QString();
}

// The tests exclude one another, so their order inside this function does not matter.
QString featureFamily(const QString& key)
{
    if (key.startsWith(QLatin1String("quant-workspaces:")))
        return QStringLiteral("quant");
    if (key.startsWith(QLatin1String("feature-modal-data:")))
        return QStringLiteral("data");
    if (key.startsWith(QLatin1String("market-briefing-page:")))
        return QStringLiteral("briefing");
    // The two page keys are compared whole, because their prefix is shared with keys outside the
    // family: "ipo-page:source" gives "ipo", "ipo-page:month" gives an empty text.
    if (key.startsWith(QLatin1String("ipo-alternate-modal:")) || key == QLatin1String("ipo-page:source")
        || key == QLatin1String("ipo-page:export-ics"))
        return QStringLiteral("ipo");
    return {};
}

bool guideKey(const QString& key)
{
    // The help key is compared whole since the rest of its prefix, such as
    // "tovra-search-and-data:core-year", is no guide key.
    return key == QLatin1String("tovra-search-and-data:help") || key.startsWith(QLatin1String("terminal-guide:"));
}

bool marketKey(const QString& key)
{
    return key.startsWith(QLatin1String("hot-page:")) || key.startsWith(QLatin1String("tovra-search-and-data:"));
}

bool newsKey(const QString& key)
{
    // The prefixes include the colon, so a longer page name that merely starts the same does not
    // match. The ending is not looked at.
    return key.startsWith(QLatin1String("news-page:")) || key.startsWith(QLatin1String("analysis-page:"));
}

bool personalKey(const QString& key)
{
    // Because of its colon the first prefix does not cover "personal-list-details:", which
    // therefore needs its own test.
    return key.startsWith(QLatin1String("personal:")) || key.startsWith(QLatin1String("personal-list-details:"));
}

bool petKey(const QString& key)
{
    // This prefix runs on through "pet-", so other keys of the same group stay outside.
    // validatePet later tells the pet keys apart by their endings, which makes the endings part of
    // the rule.
    return key.startsWith(QLatin1String("companion-and-floating-window:pet-"))
        || key == QLatin1String("compact-additional:pet-move");
}

// "news-page:search" has its colon at 9, leaving "search", which becomes "query".
// "analysis-page:filter" with the argument "field" set to "period" gives "period". The class of
// the key is not tested: "chart:pan" would give "pan", so validateNews asks newsKey first.
QString newsField(const QString& key, const QJsonObject& args)
{
    const qsizetype colon = key.indexOf(QLatin1Char(':'));
    // Without the test for a missing colon, -1 + 1 would start at 0 and return the whole key as a
    // field.
    const QString part = colon < 0 ? QString() : key.mid(colon + 1);
    if (part == QLatin1String("filter")) {
        const QJsonValue field = args.value(QLatin1String("field"));
        // The argument is handed back as it stands, so it can be a text that is no field;
        // newsFieldAllowed has to follow. It is not translated either: "search" given here stays
        // "search" and is refused there.
        return field.isString() ? field.toString() : QString();
    }
    if (part == QLatin1String("search"))
        return QStringLiteral("query");
    return part;
}

bool newsFieldAllowed(const QString& field)
{
    // An empty field is refused too, which is how a filter key without a usable "field" argument
    // ends.
    return isNewsField(field);
}

}  // namespace TovraNative
