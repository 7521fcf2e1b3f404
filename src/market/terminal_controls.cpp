/*
 * Checks a page observation against an assistant command and, if they agree, describes the change
 * the command should bring about. target first tests the schema, the ready flag and the route,
 * then uses field to tell value controls from the search-return control, and each branch has its
 * own checks. An empty object is the single answer to any failed check, with no reason given.
 * digest and folded are independent helpers for hashing and comparing values; no state is kept
 * between calls.
 */
#include "market/terminal_controls.h"
#include "market/whole_text.h"

#include <QCryptographicHash>
#include <QHash>
#include <QJsonArray>
#include <QJsonDocument>
#include <QRegularExpression>

namespace {

const QLatin1String controlPrefix("tovra-search-and-data:");
const QLatin1String observationSchema("tovra.native-terminal-observation/v1");
// This id carries the common prefix too, but field has no entry for "search-return", so target
// passes over the value branch and reaches the search branch.
const QLatin1String searchReturn("tovra-search-and-data:search-return");

// Only a JSON true counts; a missing key, the number 1 or the string "true" does not.
bool isTrue(const QJsonValue& value)
{
    return value == QJsonValue(true);
}

// The route must carry exactly the five keys the planner hashed.
bool exactRoute(const QJsonObject& route)
{
    // QJsonObject::keys returns sorted keys, so this list must stay in alphabetical order for the
    // comparison to hold. An extra key fails it just as a missing one does.
    static const QStringList keys{QStringLiteral("asset"), QStringLiteral("functionId"),
                                  QStringLiteral("marketId"), QStringLiteral("symbol"),
                                  QStringLiteral("workspace")};
    return route.keys() == keys;
}

// These names must match the core values in the table of field; a core field missing here would
// skip the workspace and symbol checks in target.
bool coreField(const QString& field)
{
    return field == QLatin1String("coreYearKey") || field == QLatin1String("corePeriodKey")
        || field == QLatin1String("coreSection") || field == QLatin1String("coreFunction")
        || field == QLatin1String("coreSubsection");
}

}  // namespace

QString TerminalControls::field(const QString& controlId)
{
    static const QHash<QString, QString> fields{
        {QStringLiteral("core-year"), QStringLiteral("coreYearKey")},
        {QStringLiteral("core-period"), QStringLiteral("corePeriodKey")},
        {QStringLiteral("core-section"), QStringLiteral("coreSection")},
        {QStringLiteral("core-function"), QStringLiteral("coreFunction")},
        {QStringLiteral("core-subsection"), QStringLiteral("coreSubsection")},
        {QStringLiteral("supply-year"), QStringLiteral("year")},
        {QStringLiteral("supply-node"), QStringLiteral("entityId")},
    };
    if (!controlId.startsWith(controlPrefix))
        return {};
    // The prefix ends in the first colon, so this takes all that follows it:
    // "tovra-search-and-data:core-year" gives "core-year" and then "coreYearKey". An unknown name
    // gives an empty string.
    return fields.value(controlId.section(QLatin1Char(':'), 1));
}

QJsonObject TerminalControls::target(const QString& controlId, const QJsonObject& command,
                                     const QJsonObject& observation)
{
    const QJsonObject route = observation.value(QLatin1String("route")).toObject();
    if (observation.value(QLatin1String("schemaVersion")) != QJsonValue(observationSchema))
        return {};
    // A missing or non-object route has become an empty object by now and fails the key check.
    if (!isTrue(observation.value(QLatin1String("ready"))) || !exactRoute(route))
        return {};

    QJsonObject result{
        {QStringLiteral("kind"), QStringLiteral("native-terminal-action")},
        {QStringLiteral("action"), controlId},
        {QStringLiteral("origin"), route},
    };

    const QString fieldName = field(controlId);
    if (!fieldName.isEmpty()) {
        const QJsonObject control = observation.value(QLatin1String("control")).toObject();
        const QJsonValue requested = command.value(QLatin1String("value"));
        const QJsonValue current = control.value(QLatin1String("value"));
        const QJsonValue optionsHash = control.value(QLatin1String("optionsHash"));
        static const QRegularExpression hashPattern = wholePattern("[a-f0-9]{64}");
        // The observation must have been made for this very value, so one taken for another
        // request is refused. A hash that is not a string turns into an empty one and cannot match
        // 64 hex digits.
        if (!requested.isString() || control.value(QLatin1String("requestedValue")) != requested
            || !isTrue(control.value(QLatin1String("available")))
            || control.value(QLatin1String("field")) != QJsonValue(fieldName) || !current.isString()
            || !matchesWhole(hashPattern, optionsHash.toString()))
            return {};

        const bool supplyField = fieldName == QLatin1String("entityId") || fieldName == QLatin1String("year");
        if (supplyField && route.value(QLatin1String("workspace")) != QJsonValue(QStringLiteral("supply")))
            return {};
        // Core fields belong to one company, so they need the stocks workspace and a non-empty
        // symbol.
        if (coreField(fieldName)
            && (route.value(QLatin1String("workspace")) != QJsonValue(QStringLiteral("stocks"))
                || route.value(QLatin1String("symbol")).toString().isEmpty()))
            return {};
        // Apart from the node control, the current value must equal the rendered one, so a page
        // that has not yet drawn its state is refused.
        const bool node = fieldName == QLatin1String("entityId");
        if (!node && current != control.value(QLatin1String("renderedValue")))
            return {};

        QJsonObject controlTarget{
            {QStringLiteral("field"), fieldName},
            {QStringLiteral("value"), requested},
            {QStringLiteral("beforeValue"), current},
            {QStringLiteral("optionsHash"), optionsHash},
        };
        if (node) {
            const QString materialized = control.value(QLatin1String("materializedValue")).toString();
            const QJsonValue symbolAfter = control.value(QLatin1String("symbolAfter"));
            if (materialized.isEmpty() || !symbolAfter.isString())
                return {};
            // Replaces the requested value with the materialized one, since choosing a node may
            // resolve to another value. The symbol expected afterwards may be an empty string, but
            // it must be a string.
            controlTarget.insert(QStringLiteral("value"), materialized);
            result.insert(QStringLiteral("expectedSymbol"), symbolAfter);
        }
        result.insert(QStringLiteral("control"), controlTarget);
        return result;
    }

    if (controlId == searchReturn) {
        const QJsonObject search = observation.value(QLatin1String("search")).toObject();
        const QString mode = command.value(QLatin1String("mode")).toString();
        if (!isTrue(search.value(QLatin1String("active"))))
            return {};
        if (mode != QLatin1String("return") && mode != QLatin1String("retry"))
            return {};
        // A retry needs a query and a search that is explicitly not pending; a missing "pending"
        // is not equal to false and is refused as well.
        if (mode == QLatin1String("retry")
            && (!isTrue(search.value(QLatin1String("hasQuery")))
                || search.value(QLatin1String("pending")) != QJsonValue(false)))
            return {};
        result.insert(QStringLiteral("search"),
                      QJsonObject{{QStringLiteral("mode"), command.value(QLatin1String("mode"))},
                                  {QStringLiteral("queryHash"), search.value(QLatin1String("queryHash"))}});
        return result;
    }
    return {};
}

QString TerminalControls::digest(const QJsonValue& value)
{
    // Wrapping in an array lets Qt's writer serialise any value, a bare string included;
    // the brackets are then cut off again.
    const QByteArray text = QJsonDocument(QJsonArray{value}).toJson(QJsonDocument::Compact);
    // The text ["a"] has five bytes, so three are kept from position 1: the "a" with its quotes.
    // The string "1" and the number 1 therefore hash differently.
    const QByteArray inner = text.mid(1, text.size() - 2);
    return QString::fromLatin1(QCryptographicHash::hash(inner, QCryptographicHash::Sha256).toHex());
}

QString TerminalControls::folded(const QString& text)
{
    // Compatibility normalisation turns full-width letters into plain ones before case folding, so
    // a full-width "ＥＴＦ" and "etf" compare equal.
    return text.normalized(QString::NormalizationForm_KC).trimmed().toCaseFolded();
}
