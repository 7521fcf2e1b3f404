/*
 * Decides whether a planned news or analysis command fits its key, its arguments and the observed
 * page; it compares and changes nothing. validateNews narrows step by step: the key, the state of
 * the page, the identity of the target, then the rule of the addressed field, and the first
 * mismatch answers false. Fields that carry a value end in valueFieldAgrees, which sets the
 * request, the observation's control and the target side by side.
 */
#include "native/json_values.h"
#include "native/operation_keys.h"
#include "native/plan_checks.h"

namespace TovraNative {

namespace {

bool is(const QJsonValue& value, const char* text)
{
    return value == QJsonValue(QLatin1String(text));
}

// The tag a market choice selects: the desk's own tag for an empty value, else desk and market.
QString marketTag(const QJsonObject& observation, const QString& value)
{
    QString desk = textOf(observation.value(QLatin1String("desk")));
    if (desk.isEmpty())
        desk = QStringLiteral("market");
    // With no desk, the value "us" gives "market:us" and an empty value gives "desk:market".
    return value.isEmpty() ? QStringLiteral("desk:") + desk : desk + QLatin1Char(':') + value;
}

bool valueFieldAgrees(const QString& field, const QJsonValue& value, const QJsonObject& control,
                      const QJsonObject& observation, const QJsonObject& target)
{
    // The control must have been observed for this same value; otherwise its availability and
    // hashes speak of another request.
    if (control.value(QLatin1String("requestedValue")) != value)
        return false;
    const QJsonValue planned = target.value(QLatin1String("value"));
    // Typed text needs no available choice: " gold " must be planned as "gold", while the control
    // keeps the untrimmed form.
    if (field == QLatin1String("query"))
        return value.isString() && planned == QJsonValue(value.toString().trimmed());
    // A missing "available" refuses, a missing "ambiguous" does not.
    if (control.value(QLatin1String("available")) != QJsonValue(true)
        || control.value(QLatin1String("ambiguous")) == QJsonValue(true)
        || planned != control.value(QLatin1String("value")))
        return false;
    const QJsonValue tag = target.value(QLatin1String("tag"));
    if (field == QLatin1String("instrument")) {
        const QJsonValue lookupHash = target.value(QLatin1String("lookupHash"));
        // Two missing hashes would compare equal, so the hash must also be non-empty text. The
        // scope test ties the lookup to the scope now observed.
        return tag == planned && lookupHash == control.value(QLatin1String("lookupHash")) && lookupHash.isString()
            && !lookupHash.toString().isEmpty()
            && observation.value(QLatin1String("scopeHash")) == control.value(QLatin1String("lookupScopeHash"));
    }
    if (field == QLatin1String("tag") || field == QLatin1String("workspace"))
        return tag == planned;
    if (field == QLatin1String("market"))
        return tag == QJsonValue(marketTag(observation, textOf(planned)));
    // Period, publisher, sort and asset end here; their tag is not compared.
    return true;
}

}  // namespace

bool validateNews(const QString& key, const QJsonObject& args, const QJsonObject& observation,
                  const QJsonObject& target)
{
    // newsKey looks at the prefix alone; knownKey refuses an unlisted ending.
    if (!newsKey(key) || !knownKey(key))
        return false;
    const QString field = newsField(key, args);
    const QString feature = key.startsWith(QLatin1String("analysis-page:")) ? QStringLiteral("analysis")
                                                                            : QStringLiteral("news");
    const QJsonObject control = observation.value(QLatin1String("control")).toObject();

    // The field of a filter key is free text from the arguments, so it is tested here. A missing
    // "busy" is not equal to false and refuses.
    if (!newsFieldAllowed(field) || !is(observation.value(QLatin1String("schemaVersion")), "tovra.native-news-observation/v1")
        || observation.value(QLatin1String("mode")) != QJsonValue(feature)
        || observation.value(QLatin1String("ready")) != QJsonValue(true)
        || observation.value(QLatin1String("connected")) != QJsonValue(true)
        || observation.value(QLatin1String("busy")) != QJsonValue(false))
        return false;
    // beforeHash binds the plan to the observed state: once the state hash changes, an older plan
    // no longer passes.
    if (!is(target.value(QLatin1String("kind")), "native-data-control")
        || target.value(QLatin1String("action")) != QJsonValue(key)
        || target.value(QLatin1String("feature")) != QJsonValue(feature)
        || target.value(QLatin1String("accountId")) != observation.value(QLatin1String("accountId"))
        || target.value(QLatin1String("beforeHash")) != observation.value(QLatin1String("stateHash"))
        || target.value(QLatin1String("field")) != QJsonValue(field)
        || control.value(QLatin1String("field")) != QJsonValue(field))
        return false;

    if (field == QLatin1String("filters")) {
        const std::optional<qint64> revision = wholeNumber(observation.value(QLatin1String("catalogRevision")));
        if (!revision)
            return false;
        // Opening the filters reads the catalogue only when nothing is loaded or loading.
        const bool reads = observation.value(QLatin1String("directoryLoaded")) != QJsonValue(true)
            && observation.value(QLatin1String("catalogLoading")) != QJsonValue(true);
        // From revision 7 the plan must name 8 when a read starts, and 7 when the catalogue is
        // already loaded or loading.
        return target.value(QLatin1String("catalogRevision")) == QJsonValue(*revision + (reads ? 1 : 0));
    }
    // With the library already shown the plan expects no read, so this case must come before the
    // read revision test.
    if (field == QLatin1String("library") && observation.value(QLatin1String("library")) == QJsonValue(true))
        return target.value(QLatin1String("noop")) == QJsonValue(true);

    const std::optional<qint64> readRevision = wholeNumber(observation.value(QLatin1String("readRevision")));
    // From read revision 4 the plan must say 5.
    if (!readRevision || target.value(QLatin1String("readRevision")) != QJsonValue(*readRevision + 1))
        return false;
    if (field == QLatin1String("more")) {
        // The next page depends on where the list stands, so the plan must repeat the cursor, the
        // filter and both counts as observed.
        return observation.value(QLatin1String("moreAvailable")) == QJsonValue(true)
            && target.value(QLatin1String("cursorHash")) == observation.value(QLatin1String("cursorHash"))
            && target.value(QLatin1String("filterHash")) == observation.value(QLatin1String("filterHash"))
            && target.value(QLatin1String("beforePages")) == observation.value(QLatin1String("pages"))
            && target.value(QLatin1String("beforeCount")) == observation.value(QLatin1String("recordCount"));
    }
    if (field == QLatin1String("reset") || field == QLatin1String("refresh") || field == QLatin1String("library"))
        return true;

    // A "value" that is present wins even when it is null; "targetId" serves only when that name
    // is absent.
    const QJsonValue value = args.contains(QLatin1String("value")) ? args.value(QLatin1String("value"))
                                                                   : args.value(QLatin1String("targetId"));
    return valueFieldAgrees(field, value, control, observation, target);
}

}  // namespace TovraNative
