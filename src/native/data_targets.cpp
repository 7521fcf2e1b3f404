/*
 * Plans the target of each data workbench action from the page's snapshot, or returns an empty
 * object to refuse. dataTarget runs in stages: opening and retrying need little, searching and
 * choosing a dataset need a ready catalog, and parameters, query and export also need the selected
 * dataset's form. Each stage adds to base the hashes and ids that tie the plan to what the page
 * showed, so the order of the branches decides which checks an action must pass.
 */
#include "native/feature_targets.h"

#include "market/whole_text.h"
#include "native/feature_values.h"
#include "native/page_failure_codes.h"

#include <QHash>
#include <QJsonArray>

namespace TovraNative {

namespace {

// These limits are inclusive: 32 entries are accepted and 33 are not.
constexpr qsizetype mostParameters = 32;
// Counted as QString counts, in UTF-16 units, so a character outside the basic plane uses two of
// the 200.
constexpr qsizetype longestParameter = 200;
constexpr qint64 mostRows = 1000;

bool datasetId(const QJsonValue& value)
{
    // Compiled once and reused. An id of 80 characters passes; an empty one, one of 81 or one with
    // a space does not.
    static const QRegularExpression id = wholePattern("[A-Za-z0-9_-]{1,80}");
    return matchesWhole(id, textOf(value));
}

// The rule the page declares under each name; where a name comes twice, the later one.
QHash<QString, QJsonObject> rulesByName(const QJsonArray& rules)
{
    QHash<QString, QJsonObject> byName;
    for (const QJsonValue& rule : rules) {
        const QJsonObject object = rule.toObject();
        const QJsonValue name = member(object, "name");
        // A rule without a text name is left out, since no entered parameter could refer to it.
        if (name.isString())
            byName.insert(name.toString(), object);
    }
    return byName;
}

bool integerText(const QString& text)
{
    bool ok = false;
    const qlonglong number = text.toLongLong(&ok, 10);
    // ok has to be tested as well as the range: a failed or overflowing conversion returns 0,
    // which lies inside the bounds. "12" passes and "12a" does not.
    return ok && number >= -qint64(largestExactInteger) && number <= qint64(largestExactInteger);
}

// A value the form will take: text, short, without control characters or angle brackets, and of
// the declared type unless empty.
bool parameterValue(const QJsonValue& value, const QJsonObject& rule)
{
    static const QRegularExpression forbidden(QStringLiteral("[\\x{0000}-\\x{001f}<>]"));
    if (!value.isString())
        return false;
    const QString text = value.toString();
    // Length and characters are checked before the type, so they bind every parameter, whatever
    // its rule declares. The range in the pattern includes tabs and line ends.
    if (text.size() > longestParameter || forbidden.match(text).hasMatch())
        return false;
    // Empty text means the field is left blank, and it passes even for an enum that has no empty
    // option.
    if (text.isEmpty())
        return true;
    const QString type = textMember(rule, "type");
    if (type == QLatin1String("date"))
        return featureDate(text);
    // The entry must equal one of the declared options exactly, including upper and lower case.
    if (type == QLatin1String("enum"))
        return member(rule, "options").toArray().contains(value);
    if (type == QLatin1String("integer"))
        return integerText(text);
    // Any other type, or none, has no further rule beyond the length and character tests.
    return true;
}

bool parametersAllowed(const QJsonObject& args, const QJsonObject& snapshot)
{
    const QJsonValue values = member(args, "values");
    if (!values.isObject() || values.toObject().size() > mostParameters)
        return false;
    const QJsonValue limit = member(args, "limit");
    const std::optional<qint64> maxRows = wholeNumber(member(snapshot, "maxRows"));
    // The limit must pass featureInteger before its wholeNumber is dereferenced at the end of the
    // chain. With maxRows 500, a limit of 500 passes and 501 fails; a page declaring 2000 is
    // refused whatever the limit.
    if (!featureInteger(limit, 1) || !maxRows || *maxRows > mostRows || *wholeNumber(limit) > *maxRows)
        return false;
    const QHash<QString, QJsonObject> rules = rulesByName(member(snapshot, "parameterRules").toArray());
    const QJsonObject entered = values.toObject();
    for (auto it = entered.constBegin(); it != entered.constEnd(); ++it) {
        // An entered name needs a rule on the page, and one bad entry refuses the whole set. A
        // declared parameter that was not entered is not reported here.
        const auto rule = rules.constFind(it.key());
        if (rule == rules.constEnd() || !parameterValue(it.value(), *rule))
            return false;
    }
    return true;
}

}  // namespace

QJsonObject dataTarget(const QString& key, const QJsonObject& args, const QJsonObject& snapshot, QJsonObject base)
{
    // Required of every action, including opening: the snapshot must come from the open data page
    // and carry a usable epoch and controls hash.
    if (!isText(snapshot, "feature", QLatin1String("data")) || !isTrue(snapshot, "open")
        || !featureInteger(member(snapshot, "epoch"), 0) || !featureHex(member(snapshot, "controlsHash")))
        return {};
    // base is this function's own copy, so a later refusal returns a fresh empty object and
    // nothing half filled leaves the function.
    for (const char* name : {"epoch", "controlsHash", "phase"})
        base.insert(QLatin1String(name), member(snapshot, name));

    if (key == QLatin1String("feature-modal-data:open"))
        return isText(snapshot, "phase", QLatin1String("ready")) ? base : QJsonObject();
    if (key == QLatin1String("feature-modal-data:retry")) {
        // A retry plans the catalog generation that follows the snapshot's, and is refused when
        // nextCount gives none. It applies only in the error phase, so it has to be handled before
        // the ready test below.
        const std::optional<QJsonValue> generation = nextCount(member(snapshot, "catalogGeneration"));
        if (!isText(snapshot, "phase", QLatin1String("catalog-error")) || !isTrue(snapshot, "retryAvailable")
            || !isTrue(snapshot, "failureVisible") || !generation)
            return {};
        base.insert(QStringLiteral("catalogGeneration"), *generation);
        base.insert(QStringLiteral("failureCodes"), QJsonArray{PageFailure::dataCatalog});
        return base;
    }

    if (!isText(snapshot, "phase", QLatin1String("ready")) || !isTrue(snapshot, "catalogReady")
        || !featureHex(member(snapshot, "catalogHash")))
        return {};
    base.insert(QStringLiteral("catalogHash"), member(snapshot, "catalogHash"));

    const QJsonObject candidate = objectMember(snapshot, "candidate");
    const QJsonValue value = member(args, "value");
    if (key == QLatin1String("feature-modal-data:search") || key == QLatin1String("feature-modal-data:category")) {
        // Any search text the page echoed is fine; a category must be one the list holds.
        if (member(candidate, "requested") != value
            || (key.endsWith(QLatin1String(":category")) && !isTrue(candidate, "available")))
            return {};
        base.insert(QStringLiteral("value"), value);
        return base;
    }
    // The page resolves the requested value to a candidate, and the plan carries that candidate's
    // id rather than the text in args.
    if (key == QLatin1String("feature-modal-data:dataset")) {
        if (member(candidate, "requested") != value || !isTrue(candidate, "available")
            || !datasetId(member(candidate, "id")))
            return {};
        base.insert(QStringLiteral("datasetId"), member(candidate, "id"));
        return base;
    }

    // From here on an action works on the selected dataset, so the page must have drawn that
    // selection and connected its form. formHash ties the plan to the form as it stood.
    if (member(snapshot, "renderedSelected") != member(snapshot, "selected") || !isTrue(snapshot, "formConnected")
        || !featureHex(member(snapshot, "formHash")) || !datasetId(member(snapshot, "selected")))
        return {};
    base.insert(QStringLiteral("datasetId"), member(snapshot, "selected"));
    base.insert(QStringLiteral("formHash"), member(snapshot, "formHash"));

    if (key == QLatin1String("feature-modal-data:parameters")) {
        if (!parametersAllowed(args, snapshot))
            return {};
        // The whole argument object is planned, so the row limit travels with the values.
        base.insert(QStringLiteral("parameters"), args);
        return base;
    }
    // The parameters must already be valid on the page; this action does not read args. The
    // planned sequence is the one after the snapshot's, which tells the new query from an earlier
    // one.
    if (key == QLatin1String("feature-modal-data:query")) {
        if (!isTrue(snapshot, "queryAvailable") || !isTrue(snapshot, "parametersValid")
            || !featureInteger(member(snapshot, "querySequence"), 0))
            return {};
        base.insert(QStringLiteral("querySequence"), *nextCount(member(snapshot, "querySequence")));
        base.insert(QStringLiteral("failureCodes"), QJsonArray{PageFailure::dataQuery});
        return base;
    }
    // Needs a result with at least one row. resultHash fixes which result is to be exported, and
    // the next exportSequence separates this export from previous ones.
    if (key == QLatin1String("feature-modal-data:export")) {
        if (!isTrue(snapshot, "resultReady") || !featureInteger(member(snapshot, "resultRows"), 1)
            || !featureHex(member(snapshot, "resultHash")) || !featureInteger(member(snapshot, "exportSequence"), 0))
            return {};
        base.insert(QStringLiteral("resultHash"), member(snapshot, "resultHash"));
        base.insert(QStringLiteral("exportSequence"), *nextCount(member(snapshot, "exportSequence")));
        return base;
    }
    // An unknown key is refused here, even though base has been filled by then.
    return {};
}

}  // namespace TovraNative
