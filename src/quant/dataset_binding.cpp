/*
 * Turns a choice of market and financial sources into a preparation request, and the detail of a
 * prepared dataset into a research experiment. planRequest checks the choice and adds a transform
 * describing the wanted view to the market source. For an existing dataset, admission maps its
 * version and a model to a profile name, and experiment puts that profile, the dataset reference
 * and the selected states beside a strategy built from the template. experiment takes the profile
 * as given and does not call admission, so the caller has to obtain it first. Nothing is kept
 * between calls except the compiled patterns.
 */
#include "quant/dataset_binding.h"

#include "market/json_member.h"
#include "market/json_number.h"

#include "market/whole_text.h"
#include "service/uuid_check.h"

#include <QJsonDocument>
#include <QSet>

#include <algorithm>

namespace DatasetBinding {
namespace {

// An entry that is not a string becomes an empty string instead of being dropped, so the list
// keeps the array's length and a malformed symbol can still fail planRequest's membership test.
QStringList texts(const QJsonArray& array)
{
    QStringList list;
    for (const QJsonValue& value : array)
        list.append(value.toString());
    return list;
}

// The research template every binding starts from; parsed afresh each time.
const char* const templateText = R"json({
  "schemaVersion": 2,
  "research": {"mode": "statistical_quant", "observationDays": 1},
  "preprocess": {"winsorize": true, "standardize": true, "decorrelation": "drop_correlated", "correlationThreshold": 0.9},
  "target": {"kind": "asset_price", "horizonSessions": 5},
  "model": {"family": "fundamental", "trainWindow": 504, "refitDays": 20},
  "validation": {"holdoutFraction": 0.2, "minTrainDates": 80, "innerFolds": 2, "outerFolds": 2},
  "execution": {"enabled": false, "side": "long_short", "minEdgeBps": 10, "maxPositions": 5, "shorting": "theoretical"},
  "portfolio": {"initialCapital": 1000000, "grossExposure": 1, "maxWeight": 0.3, "rebalanceDays": 1,
                "rebalanceThresholdBps": 25, "netExposureLimit": 2, "sizingMode": "fixed",
                "targetAnnualVolatility": 0.1, "volatilityLookback": 60, "factorExposureLimits": []},
  "costs": {"commissionBps": 2.5, "slippageBps": 3, "sellTaxBps": 5, "transferBps": 0.1, "minCommission": 5,
            "borrowAnnualBps": 300},
  "dataBindings": {"pcd": {}}
})json";

}  // namespace

// The pattern fixes the form at eight ASCII digits, and QDate then rejects days the calendar
// lacks: "20240229" gives a date, "20230229" an invalid one. Callers must test isValid() before
// doing arithmetic with the result.
QDate parseDay(const QString& text)
{
    static const QRegularExpression pattern = wholePattern("[0-9]{8}");
    if (!matchesWhole(pattern, text))
        return {};
    return QDate::fromString(text, QStringLiteral("yyyyMMdd"));
}

// The first failing check supplies the message. On success `error` is left untouched, so callers
// must judge by whether the returned object is empty, not by the text.
QJsonObject planRequest(const Choice& choice, QString* error)
{
    auto refuse = [error](const QString& text) {
        if (error)
            *error = text;
        return QJsonObject{};
    };
    const QJsonObject scope = choice.market.value(QLatin1String("scope")).toObject();
    QStringList scopeSymbols = texts(scope.value(QLatin1String("symbols")).toArray());
    QStringList chosen = choice.symbols;
    // Sorting makes the order of ticking irrelevant: the test for an exact view further down
    // compares the lists position by position, and the request carries the symbols in sorted
    // order.
    std::sort(scopeSymbols.begin(), scopeSymbols.end());
    std::sort(chosen.begin(), chosen.end());
    const QString name = choice.name.trimmed();
    const QString scopeStart = stringMember(scope, "start");
    const QString scopeEnd = stringMember(scope, "end");
    // Days are compared as text, which works because year, month and day have fixed widths:
    // "20240131" sorts before "20240201". The name was trimmed first, so one made of blanks counts
    // as empty.
    if (name.isEmpty() || chosen.isEmpty() || chosen.size() > 50 || choice.start < scopeStart || choice.end > scopeEnd
        || choice.end < choice.start)
        return refuse(QStringLiteral("输入名称，并选择原始范围内的 1–50 个证券和有效日期。"));
    // Graph datasets add two limits of their own: each symbol is six digits with the suffix .SH or
    // .SZ, and the period is bounded.
    if (choice.graph) {
        static const QRegularExpression listed = wholePattern(R"([0-9]{6}\.(SH|SZ))");
        for (const QString& symbol : std::as_const(chosen)) {
            if (!matchesWhole(listed, symbol))
                return refuse(QStringLiteral("图协议只接受沪深证券。"));
        }
        const QDate start = parseDay(choice.start);
        const QDate end = parseDay(choice.end);
        // daysTo does not count the first day, so 365 stands for 366 days with both ends included.
        // 20240101 to 20241231 gives 365 and passes; 20240101 to 20250101 gives 366 and is
        // refused.
        if (!start.isValid() || !end.isValid() || start.daysTo(end) > 365)
            return refuse(QStringLiteral("图协议最多 366 日。"));
    }
    QJsonArray refs;
    for (const QJsonObject& input : choice.financial) {
        const QJsonObject selection = input.value(QLatin1String("selection")).toObject();
        // Dates must be equal, but symbols need only be contained in the choice: an input covering
        // two of five chosen securities fits.
        bool fits = stringMember(selection, "start") == choice.start && stringMember(selection, "end") == choice.end;
        for (const QString& symbol : texts(selection.value(QLatin1String("symbols")).toArray()))
            fits = fits && chosen.contains(symbol);
        if (!fits)
            return refuse(QStringLiteral("财务输入的日期必须完全一致，证券必须在所选范围内。"));
        refs.append(input.value(QLatin1String("financialRef")).toObject());
    }
    // Counted after the loop, so an input that does not fit is reported before a wrong number of
    // inputs.
    if (refs.isEmpty() || refs.size() > 8)
        return refuse(QStringLiteral("请选择 1–8 个财务输入。"));
    // One symbol fewer or one day less than the source's scope already makes the view an
    // "explicit_subset".
    const bool exact = chosen == scopeSymbols && choice.start == scopeStart && choice.end == scopeEnd;
    // This is a copy, so the caller's market item stays as it was; a "transform" already in the
    // reference is replaced.
    QJsonObject source = choice.market.value(QLatin1String("sourceRef")).toObject();
    source.insert(QStringLiteral("transform"), QJsonObject{
                                                   {QStringLiteral("kind"), QStringLiteral("snapshot_scope_view")},
                                                   {QStringLiteral("version"), 1},
                                                   {QStringLiteral("mode"), exact ? QStringLiteral("exact") : QStringLiteral("explicit_subset")},
                                                   {QStringLiteral("symbols"), QJsonArray::fromStringList(chosen)},
                                                   {QStringLiteral("start"), choice.start},
                                                   {QStringLiteral("end"), choice.end},
                                               });
    return QJsonObject{{QStringLiteral("name"), name},
                       {QStringLiteral("profile"), choice.profile},
                       {QStringLiteral("marketSource"), source},
                       {QStringLiteral("financialInputs"), refs}};
}

bool validIdentity(const QJsonObject& ref)
{
    static const QRegularExpression root = wholePattern("[0-9a-f]{64}");
    return stringMember(ref, "format") == QLatin1String("tovra.quant.research_dataset") && !strictUuid(stringMember(ref, "datasetId")).isNull()
           && matchesWhole(root, stringMember(ref, "datasetRoot"));
}

// 0 is a version that neither validRef nor admission accepts, so a missing or malformed version
// fails there without a check of its own.
int versionOf(const QJsonObject& ref)
{
    return wholeInt(ref.value(QLatin1String("version")), 0);
}

// The flavours do not overlap: version 2 passes only with `graph` false, version 3 only with it
// true.
bool validRef(const QJsonObject& ref, bool graph)
{
    const int version = versionOf(ref);
    return validIdentity(ref) && (graph ? version == 3 : (version == 1 || version == 2));
}

// Works in two stages: version and model pick the single profile that could apply, then the detail
// has to confirm it. Pairs outside the table, such as version 1 with "auto" or version 3 with
// "ridge", admit nothing; version 3 also needs its evidence closure marker.
QString admission(const QJsonObject& detail, const QString& model)
{
    const int version = versionOf(detail.value(QLatin1String("datasetRef")).toObject());
    const bool closure = stringMember(detail, "sourceEvidenceClosure") == QLatin1String("separate_research_dataset_v3");
    QString profile;
    if (version == 1 && model == QLatin1String("ridge"))
        profile = QStringLiteral("financial_compose_50_v1");
    else if (version == 2 && model == QLatin1String("auto"))
        profile = QStringLiteral("financial_fundamental_auto_50_v1");
    else if (version == 2 && model == QLatin1String("ridge"))
        profile = QStringLiteral("financial_snapshot_view_50_v1");
    else if (version == 3 && model == QLatin1String("auto") && closure)
        profile = QStringLiteral("financial_fundamental_graph_auto_50_v1");
    if (profile.isEmpty())
        return {};
    // Comparing with QJsonValue(true) demands a JSON boolean, so the number 1 or the text "true"
    // does not enable binding.
    if (detail.value(QLatin1String("researchBindingEnabled")) != QJsonValue(true) || stringMember(detail, "status") != QLatin1String("ready"))
        return {};
    // "auto" has a further condition that "ridge" lacks: the dataset's preferred admission must
    // name the same profile.
    if (model == QLatin1String("auto")
        && stringMember(detail.value(QLatin1String("preferredResearchAdmission")).toObject(), "profile") != profile)
        return {};
    // One entry has to meet all four conditions by itself; an eligible entry and a different one
    // with an available runner do not add up to an admission.
    for (const QJsonValue& value : detail.value(QLatin1String("researchAdmissions")).toArray()) {
        const QJsonObject entry = value.toObject();
        if (stringMember(entry, "profile") == profile && stringMember(entry, "estimator") == model
            && entry.value(QLatin1String("configurationEligible")) == QJsonValue(true)
            && entry.value(QLatin1String("runnerAvailable")) == QJsonValue(true))
            return profile;
    }
    return {};
}

// The result has the layout that planExperiment and admitFactor read for the "ready_dataset"
// source, so its key names must stay in step with theirs.
QJsonObject experiment(const QJsonObject& detail, const QString& model, const QString& profile,
                       const QString& workspaceId, const QJsonArray& definitions)
{
    const QJsonObject scope = detail.value(QLatin1String("scope")).toObject();
    const QJsonValue selectedValue = detail.value(QLatin1String("summary")).toObject().value(QLatin1String("selectedStateIds"));
    const QDate start = parseDay(stringMember(scope, "start"));
    const QDate end = parseDay(stringMember(scope, "end"));
    const QJsonArray symbols = scope.value(QLatin1String("symbols")).toArray();
    // A reversed range is refused, while a single day, with start equal to end, is accepted and
    // gets no testStart below.
    if (!start.isValid() || !end.isValid() || start > end || !scope.value(QLatin1String("symbols")).isArray()
        || symbols.isEmpty() || !selectedValue.isArray() || selectedValue.toArray().isEmpty())
        return {};
    const QJsonArray selected = selectedValue.toArray();
    // `seen` refuses repeated state ids, which would give two factors the same id, and later picks
    // the definitions that belong to the selection.
    QSet<QString> seen;
    QJsonArray factors;
    for (const QJsonValue& value : selected) {
        const QString id = value.toString();
        if (!value.isString() || id.isEmpty() || seen.contains(id))
            return {};
        seen.insert(id);
        // The state id also serves as the expression. admitFactor looks up a factor's expression
        // in selectedStateIds, so the two must remain the same text.
        factors.append(QJsonObject{{QStringLiteral("id"), id},
                                   {QStringLiteral("expression"), id},
                                   {QStringLiteral("direction"), 1},
                                   {QStringLiteral("role"), QStringLiteral("predictor")}});
    }
    // States follow the order of `definitions`, not of the selection. A selected id without a
    // definition keeps its factor and merely has no entry here.
    QJsonArray states;
    for (const QJsonValue& value : definitions) {
        const QJsonObject definition = value.toObject();
        const QJsonValue id = definition.value(QLatin1String("id"));
        if (id.isString() && seen.contains(id.toString()))
            states.append(QJsonObject{{QStringLiteral("id"), id}, {QStringLiteral("name"), definition.value(QLatin1String("name"))}});
    }

    QJsonObject strategy = QJsonDocument::fromJson(templateText).object();
    strategy.insert(QStringLiteral("name"), stringMember(detail, "name") + QStringLiteral(" · 财务预测"));
    strategy.insert(QStringLiteral("universe"), scope);
    strategy.insert(QStringLiteral("factors"), factors);
    // value() returns a copy, so the changed section has to be inserted again; the template's
    // other model settings survive.
    QJsonObject modelSection = strategy.value(QLatin1String("model")).toObject();
    modelSection.insert(QStringLiteral("estimator"), model);
    strategy.insert(QStringLiteral("model"), modelSection);
    // The test period starts after 80 percent of the span, rounded down to whole days. From
    // 20240101 to 20240108 the span is 7, 0.8 * 7 = 5.6 becomes 5, and testStart is 20240106.
    if (start < end) {
        QJsonObject validation = strategy.value(QLatin1String("validation")).toObject();
        const qint64 days = static_cast<qint64>(0.8 * static_cast<double>(start.daysTo(end)));
        validation.insert(QStringLiteral("testStart"), start.addDays(days).toString(QStringLiteral("yyyyMMdd")));
        strategy.insert(QStringLiteral("validation"), validation);
    }
    // The scope stored here is also the strategy's universe. planExperiment later compares the
    // edited universe with the strategy's, so a changed stock pool no longer passes for this
    // dataset.
    const QJsonObject binding{
        {QStringLiteral("datasetRef"), detail.value(QLatin1String("datasetRef"))},
        {QStringLiteral("scope"), scope},
        {QStringLiteral("admissionProfile"), profile},
        {QStringLiteral("workspaceId"), workspaceId},
        {QStringLiteral("selectedStateIds"), selected},
        {QStringLiteral("stateDefinitions"), states},
    };
    return QJsonObject{{QStringLiteral("strategy"), strategy}, {QStringLiteral("datasetBinding"), binding}};
}

}  // namespace DatasetBinding
