/*
 * Lets an assistant observe and drive the data workbench and the market briefing through checked
 * commands. A read packs the panel's state, its counters and digests of both into one JSON
 * observation, and a command comes back with a target that repeats some of those values.
 * operatorApply takes a fresh observation and has the target compared with it before any widget is
 * touched, so a command built on a state that has changed since is refused. Accepted commands work
 * through the panel's own widgets and its loadCatalog(), refresh() and saveExport().
 */
#include "research/research_panel.h"

#include "market/terminal_controls.h"
#include "market/whole_text.h"
#include "research/briefing_dashboard.h"
#include "research/workbench_data.h"
#include "service/uuid_check.h"
#include "ui/dialogs/save_path.h"

#include <QApplication>
#include <QComboBox>
#include <QDate>
#include <QDateTime>
#include <QDir>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QSpinBox>
#include <QTableWidget>

#include <cmath>

namespace {

// Text, numbers and null would all share one digest, so callers put such values into an object
// first, as dataObservation does with the phase and the limit.
QString digest(const QJsonValue& value)
{
    // Anything but an object or an array is digested as the empty object.
    return TerminalControls::digest(value.isArray() || value.isObject() ? value : QJsonValue(QJsonObject()));
}

// An empty error code is reported as JSON null, which tells "no error" apart from a code without
// comparing text.
QJsonValue nullWhenEmpty(const QString& text)
{
    return text.isEmpty() ? QJsonValue(QJsonValue::Null) : QJsonValue(text);
}

// A target's integer member; missing or not whole counts as 0.
qint64 integer(const QJsonObject& object, const char* key)
{
    const QJsonValue value = object.value(QLatin1String(key));
    // 9007199254740991 is 2^53 - 1, the end of the range in which a double holds each whole number
    // exactly. Beyond it, two neighbouring counters could compare as equal.
    const double number = value.toDouble();
    if (!value.isDouble() || number != std::floor(number) || std::fabs(number) > 9007199254740991.0)
        return 0;
    return qint64(number);
}

// A label is either plain text or an object with a "cn" text. With neither, the result is empty
// text.
QString datasetLabel(const QJsonObject& dataset)
{
    const QJsonValue label = dataset.value(QStringLiteral("label"));
    return label.isString() ? label.toString() : label.toObject().value(QStringLiteral("cn")).toString();
}

// Checks one filter value against its rule before it is put into an editor. Length and characters
// are checked for every type, the form only for date, enum and integer.
bool validFilterText(const QString& text, const QJsonObject& rule)
{
    static const QRegularExpression forbidden(QStringLiteral("[\\x{0000}-\\x{001f}<>]"));
    if (text.size() > 200 || forbidden.match(text).hasMatch())
        return false;
    // Empty text passes ahead of the type checks, so a date or integer filter can be cleared.
    if (text.isEmpty())
        return true;
    const QString type = rule.value(QStringLiteral("type")).toString();
    if (type == QLatin1String("date")) {
        // The parsed day is printed back and compared, which keeps only the yyyy-MM-dd spelling.
        // 2024-02-30 already fails because it is no valid day.
        const QDate day = QDate::fromString(text, Qt::ISODate);
        return day.isValid() && day.toString(Qt::ISODate) == text;
    }
    // The comparison is between JSON values: case counts, and an option given as a number does not
    // match its digits as text.
    if (type == QLatin1String("enum"))
        return rule.value(QStringLiteral("options")).toArray().contains(text);
    if (type == QLatin1String("integer")) {
        // Base 10 is fixed, so "0x10" is refused, and so is a number that does not fit 64 bits.
        bool ok = false;
        text.toLongLong(&ok, 10);
        return ok;
    }
    return true;
}

}  // namespace

// The empty object is the refusal. operatorApply begins with this call, so the conditions here
// guard each action as well: a signed-in member, a known account, a visible panel, and a feature
// and key prefix that fit the module on display.
QJsonObject ResearchPanel::operatorRead(const QString& feature, const QString& key, const QJsonObject& args) const
{
    if (!member || account.isEmpty() || !isVisible())
        return {};
    if (feature == QLatin1String("briefing")) {
        if (module != QLatin1String("briefing") || !key.startsWith(QLatin1String("market-briefing-page:")))
            return {};
        return briefingObservation(args);
    }
    if (feature != QLatin1String("data") || module != QLatin1String("workbench")
        || !key.startsWith(QLatin1String("feature-modal-data:")))
        return {};
    return dataObservation(key, args);
}

// Builds the workbench observation without changing the panel. The key decides only how the
// "candidate" part is worked out; the rest is the same for each action.
QJsonObject ResearchPanel::dataObservation(const QString& key, const QJsonObject& args) const
{
    const QString selected = currentDataset().value(QStringLiteral("id")).toString();
    const QString category = categoryBox->currentData().toString();
    const QString search = searchEdit->text();
    const QJsonArray rules = parameters();
    const QString limit = QString::number(rowLimit->value());
    // Two digests of different width: controlsHash also follows the phase, the search text and the
    // category, while formHash covers just the selected dataset, its rules and the row limit. A
    // member added to either object changes the digest that targets are compared with.
    const QJsonObject controls{{QStringLiteral("phase"), phase},       {QStringLiteral("search"), search},
                               {QStringLiteral("category"), category}, {QStringLiteral("selected"), selected},
                               {QStringLiteral("rules"), rules},       {QStringLiteral("limit"), limit}};
    const QJsonObject form{{QStringLiteral("selected"), selected}, {QStringLiteral("rules"), rules}, {QStringLiteral("limit"), limit}};

    // Tells whether the requested value could be applied now. For actions other than search,
    // category and dataset, "available" stays false.
    QJsonObject candidate;
    if (args.contains(QStringLiteral("value")))
        candidate.insert(QStringLiteral("requested"), args.value(QStringLiteral("value")));
    const QString requested = args.value(QStringLiteral("value")).toString();
    bool available = false;
    if (key == QLatin1String("feature-modal-data:search")) {
        available = true;
    } else if (key == QLatin1String("feature-modal-data:category")) {
        for (int i = 0; i < categoryBox->count() && !available; ++i)
            available = categoryBox->itemData(i).toString() == requested;
    } else if (key == QLatin1String("feature-modal-data:dataset")) {
        // A dataset may be named by its id or its label, whatever the case, but must be named
        // without doubt. If two datasets carry the requested label, matches is 2, "available" is
        // false and the id stays empty.
        const QString wanted = requested.trimmed();
        QString matchedId;
        int matches = 0;
        for (int i = 0; i < datasetBox->count(); ++i) {
            const QJsonObject dataset = datasetBox->itemData(i).toJsonObject();
            const QString id = dataset.value(QStringLiteral("id")).toString();
            if (id.compare(wanted, Qt::CaseInsensitive) == 0 || datasetLabel(dataset).compare(wanted, Qt::CaseInsensitive) == 0) {
                ++matches;
                matchedId = id;
            }
        }
        available = matches == 1;
        candidate.insert(QStringLiteral("id"), available ? matchedId : QString());
    }
    candidate.insert(QStringLiteral("available"), available);

    const bool succeededQuery = queryState == QLatin1String("succeeded");
    // "epoch" repeats catalogGeneration, so a target made before a newer catalog read no longer
    // fits. resultRows counts the kept rows whatever the query state, so it has to be read
    // together with resultReady.
    return QJsonObject{
        {QStringLiteral("schemaVersion"), QStringLiteral("tovra.native-data-ui-observation/v1")},
        {QStringLiteral("connected"), true},
        {QStringLiteral("accountId"), account},
        {QStringLiteral("feature"), QStringLiteral("data")},
        {QStringLiteral("open"), true},
        {QStringLiteral("epoch"), catalogGeneration},
        {QStringLiteral("phase"), phase},
        {QStringLiteral("controlsHash"), digest(controls)},
        {QStringLiteral("catalogReady"), phase == QLatin1String("ready") && catalogGeneration > 0},
        {QStringLiteral("catalogHash"), digest(catalog)},
        {QStringLiteral("catalogGeneration"), catalogGeneration},
        {QStringLiteral("selected"), selected},
        {QStringLiteral("renderedSelected"), selected},
        {QStringLiteral("formConnected"), datasetBox->currentIndex() >= 0},
        {QStringLiteral("formHash"), digest(form)},
        {QStringLiteral("parameterRules"), rules},
        {QStringLiteral("maxRows"), rowLimit->maximum()},
        {QStringLiteral("limit"), rowLimit->value()},
        {QStringLiteral("queryAvailable"), actionButton->isEnabled()},
        {QStringLiteral("parametersValid"), validParameters()},
        {QStringLiteral("querySequence"), querySequence},
        {QStringLiteral("queryState"), queryState},
        {QStringLiteral("resultReady"), succeededQuery},
        {QStringLiteral("resultRows"), int(results.size())},
        {QStringLiteral("resultRendered"), resultTable->isVisible() && succeededQuery},
        {QStringLiteral("resultHash"), workbenchResultHash(resultFields, results)},
        {QStringLiteral("exportSequence"), exportSequence},
        {QStringLiteral("lastExport"), lastExport.isEmpty() ? QJsonValue(QJsonValue::Null) : QJsonValue(lastExport)},
        {QStringLiteral("retryAvailable"), phase == QLatin1String("catalog-error") && actionButton->isEnabled()},
        {QStringLiteral("nativeErrorCode"), nullWhenEmpty(nativeErrorCode)},
        {QStringLiteral("failureVisible"), !nativeErrorCode.isEmpty() && !statusLabel->text().isEmpty()},
        {QStringLiteral("candidate"), candidate},
        {QStringLiteral("search"), search},
        {QStringLiteral("category"), category},
        {QStringLiteral("headingReady"), titleLabel->isVisible() && !titleLabel->text().isEmpty()},
    };
}

QJsonObject ResearchPanel::briefingObservation(const QJsonObject& args) const
{
    // Sections 3 and 4 are the gainers and the losers; any other index reports "active".
    // renderedRanking tells them apart: at section 1 the ranking is "active" but renderedRanking
    // is null, at section 4 both are "losers".
    const int section = rankingBox->currentIndex();
    const QString ranking = section == 3 ? QStringLiteral("gainers") : section == 4 ? QStringLiteral("losers") : QStringLiteral("active");
    const QString market = marketBox->currentData().toString();
    // No flag of its own: a disabled action button is what counts as a running read here, and
    // applyBriefing refuses while it lasts.
    const bool loading = !actionButton->isEnabled();
    // All that the briefing's stateHash covers. A target repeats this digest as beforeHash, so a
    // changed market, ranking, read counter or briefing makes it stale.
    const QJsonObject state{{QStringLiteral("market"), market},         {QStringLiteral("ranking"), ranking},
                            {QStringLiteral("requestRevision"), requestRevision}, {QStringLiteral("loading"), loading},
                            {QStringLiteral("loadedMarket"), loadedMarket}, {QStringLiteral("source"), currentBriefing}};
    QJsonObject observation{
        {QStringLiteral("schemaVersion"), QStringLiteral("tovra.native-briefing-observation/v1")},
        {QStringLiteral("connected"), true},
        {QStringLiteral("ready"), QApplication::activeModalWidget() == nullptr},
        {QStringLiteral("accountId"), account},
        {QStringLiteral("loading"), loading},
        {QStringLiteral("market"), market},
        {QStringLiteral("renderedMarket"), market},
        {QStringLiteral("ranking"), ranking},
        {QStringLiteral("renderedRanking"), section <= 2 ? QJsonValue(QJsonValue::Null) : QJsonValue(ranking)},
        {QStringLiteral("rankingAvailable"), !currentBriefing.isEmpty()},
        {QStringLiteral("requestRevision"), requestRevision},
        {QStringLiteral("loadedMarket"), loadedMarket},
        {QStringLiteral("loaded"), !currentBriefing.isEmpty()},
        {QStringLiteral("stateHash"), digest(state)},
        {QStringLiteral("dataHash"), digest(currentBriefing)},
        {QStringLiteral("rendered"), dashboard->isVisible() && !currentBriefing.isEmpty()},
        {QStringLiteral("nativeErrorCode"), nullWhenEmpty(nativeErrorCode)},
        {QStringLiteral("error"), nullWhenEmpty(nativeErrorCode)},
    };
    // Added after stateHash is computed, so the requested value does not influence the digest.
    if (args.contains(QStringLiteral("value")))
        observation.insert(QStringLiteral("requestedValue"), args.value(QStringLiteral("value")));
    return observation;
}

// Runs one command or refuses it with an empty object. The observation is taken anew with the
// command's own key and arguments, which gives the apply methods the current state and the
// candidate for just this request.
QJsonObject ResearchPanel::operatorApply(const QString& feature, const QJsonObject& command, const QJsonObject& target)
{
    const QString key = command.value(QStringLiteral("canonicalActionKey")).toString();
    const QJsonObject args = command.value(QStringLiteral("args")).toObject();
    const QJsonObject seen = operatorRead(feature, key, args);
    // The target has to name the same action and account as the command and the panel. An open
    // modal dialog blocks the action, as it would block the user's own clicks.
    if (seen.isEmpty() || target.value(QStringLiteral("kind")).toString() != QLatin1String("native-data-control")
        || !target.value(QStringLiteral("action")).isString() || target.value(QStringLiteral("action")).toString() != key
        || target.value(QStringLiteral("accountId")) != QJsonValue(account) || QApplication::activeModalWidget())
        return {};
    // The workbench action is what follows the first colon: "feature-modal-data:search" becomes
    // "search".
    const bool acted = feature == QLatin1String("briefing")
                           ? applyBriefing(key, args, target, seen)
                           : applyData(key.section(QLatin1Char(':'), 1), args, target, seen);
    return acted ? QJsonObject{{QStringLiteral("acted"), true}} : QJsonObject();
}

// The checks narrow step by step: the controls for all actions, the catalog from "search" on, the
// chosen dataset and its form for "parameters", "query" and "export". A new action belongs below
// the checks it relies on.
bool ResearchPanel::applyData(const QString& action, const QJsonObject& args, const QJsonObject& target, const QJsonObject& seen)
{
    // These are compared as JSON values. A member missing from the target is undefined and never
    // equals the observed one, so an incomplete target is refused.
    for (const char* member : {"controlsHash", "epoch", "phase"}) {
        if (target.value(QLatin1String(member)) != seen.value(QLatin1String(member)))
            return false;
    }
    const bool ready = phase == QLatin1String("ready");
    // Changes nothing; it confirms that the workbench is open with its catalog loaded.
    if (action == QLatin1String("open"))
        return ready;
    // Stands ahead of the ready check because a failed catalog is not ready. The target names the
    // read it expects to cause: with 2 reads counted, it must say 3.
    if (action == QLatin1String("retry")) {
        if (phase != QLatin1String("catalog-error") || integer(target, "catalogGeneration") != qint64(catalogGeneration) + 1)
            return false;
        loadCatalog();
        return true;
    }
    if (!ready || target.value(QStringLiteral("catalogHash")) != seen.value(QStringLiteral("catalogHash")))
        return false;
    const QString value = args.value(QStringLiteral("value")).toString();
    if (action == QLatin1String("search")) {
        if (args.value(QStringLiteral("value")) != target.value(QStringLiteral("value")))
            return false;
        searchEdit->setText(value);
        return true;
    }
    if (action == QLatin1String("category")) {
        // findData gives -1 for an unknown category, which must not reach setCurrentIndex, where
        // it would clear the selection.
        const int index = categoryBox->findData(value);
        if (index < 0 || categoryBox->itemData(index).toString() != value
            || args.value(QStringLiteral("value")) != target.value(QStringLiteral("value")))
            return false;
        categoryBox->setCurrentIndex(index);
        // The combo box signals only a changed index; this call filters the list even when the
        // category was already chosen.
        filterCatalog();
        return true;
    }
    const QString datasetId = target.value(QStringLiteral("datasetId")).toString();
    if (action == QLatin1String("dataset")) {
        // The candidate was resolved from the argument a moment ago. Comparing its id with the
        // target's refuses a name that now leads to another dataset.
        const QJsonObject candidate = seen.value(QStringLiteral("candidate")).toObject();
        if (!candidate.value(QStringLiteral("available")).toBool() || candidate.value(QStringLiteral("id")).toString() != datasetId)
            return false;
        int found = -1;
        for (int i = 0; i < datasetBox->count(); ++i) {
            if (datasetBox->itemData(i).toJsonObject().value(QStringLiteral("id")).toString() == datasetId)
                found = i;
        }
        if (found < 0)
            return false;
        datasetBox->setCurrentIndex(found);
        return true;
    }
    // The remaining actions work on the selected dataset, so another selection or an edited form
    // since the observation refuses them.
    if (datasetId != seen.value(QStringLiteral("selected")).toString()
        || target.value(QStringLiteral("formHash")) != seen.value(QStringLiteral("formHash")))
        return false;
    if (action == QLatin1String("parameters"))
        return setFilterValues(args, target, seen);
    if (action == QLatin1String("query")) {
        // With 4 queries counted the target must say 5, which ties the command to one particular
        // query.
        if (!validParameters() || !actionButton->isEnabled() || integer(target, "querySequence") != qint64(querySequence) + 1)
            return false;
        refresh();
        return true;
    }
    if (action == QLatin1String("export"))
        return exportForAssistant(target, seen);
    return false;
}

// Checks the whole request first and writes afterwards, so that one refused value does not leave
// the form half filled. Filters that the request does not name keep their contents.
bool ResearchPanel::setFilterValues(const QJsonObject& args, const QJsonObject& target, const QJsonObject& seen)
{
    if (target.value(QStringLiteral("parameters")).toObject() != args)
        return false;
    const QJsonObject values = args.value(QStringLiteral("values")).toObject();
    const QJsonValue limitValue = args.value(QStringLiteral("limit"));
    const double limit = limitValue.toDouble();
    // The limit is required: a missing one is not a number and is refused, as are 2.5, 0 and
    // anything above the spin box's maximum.
    if (!limitValue.isDouble() || limit != std::floor(limit) || limit < 1 || limit > rowLimit->maximum())
        return false;
    QHash<QString, QJsonObject> rules;
    for (const QJsonValue& rule : seen.value(QStringLiteral("parameterRules")).toArray())
        rules.insert(rule.toObject().value(QStringLiteral("name")).toString(), rule.toObject());
    // Each name must belong to an existing editor. A name without a rule gets an empty one, which
    // leaves just the length and character checks.
    for (auto it = values.begin(); it != values.end(); ++it) {
        if (!it.value().isString() || !filterEditors.contains(it.key())
            || !validFilterText(it.value().toString(), rules.value(it.key())))
            return false;
    }
    // For a combo box without an item for the value, such as empty text, findData returns -1 and
    // the box is left with no selection.
    for (auto it = values.begin(); it != values.end(); ++it) {
        QWidget* editor = filterEditors.value(it.key());
        if (auto* line = qobject_cast<QLineEdit*>(editor))
            line->setText(it.value().toString());
        else if (auto* box = qobject_cast<QComboBox*>(editor))
            box->setCurrentIndex(box->findData(it.value().toString(), Qt::UserRole, Qt::MatchExactly | Qt::MatchCaseSensitive));
    }
    rowLimit->setValue(int(limit));
    return true;
}

bool ResearchPanel::exportForAssistant(const QJsonObject& target, const QJsonObject& seen)
{
    // Only the result that the assistant observed may be written: the query succeeded, the digest
    // of fields and rows still fits, and the target names the next export.
    if (!seen.value(QStringLiteral("resultReady")).toBool()
        || target.value(QStringLiteral("resultHash")) != seen.value(QStringLiteral("resultHash"))
        || integer(target, "exportSequence") != qint64(exportSequence) + 1)
        return false;
    const QString dataset = seen.value(QStringLiteral("selected")).toString();
    // The id becomes part of the file name, where a separator would lead into another folder.
    if (dataset.contains(QLatin1Char('/')) || dataset.contains(QLatin1Char('\\')))
        return false;
    // A new UUID names a folder for each export, so files with equal names do not collide.
    const QString folder = documentsFolder() + QStringLiteral("/Tovra Exports/") + newUuid();
    if (!QDir().mkpath(folder))
        return false;
    // The result is that of saveExport, so the action counts as done only when the file was
    // committed.
    return saveExport(folder + QLatin1Char('/') + workbenchExportName(dataset, QDateTime::currentDateTimeUtc()));
}

// Handles two fields, the ranking and the market. Unlike the workbench, one digest, beforeHash,
// covers the whole state.
bool ResearchPanel::applyBriefing(const QString& key, const QJsonObject& args, const QJsonObject& target, const QJsonObject& seen)
{
    if (target.value(QStringLiteral("beforeHash")) != seen.value(QStringLiteral("stateHash"))
        || seen.value(QStringLiteral("loading")).toBool())
        return false;
    const QString field = target.value(QStringLiteral("field")).toString();
    const QString value = target.value(QStringLiteral("value")).toString();
    const QString argued = args.value(QStringLiteral("value")).toString();
    if (field == QLatin1String("ranking")) {
        // The reverse of the mapping in briefingObservation; both must change together. "active"
        // goes to section 5, which reads back as "active".
        const int section = value == QLatin1String("gainers") ? 3 : value == QLatin1String("losers") ? 4
                                                                   : value == QLatin1String("active") ? 5 : -1;
        if (section < 0 || argued != value || !seen.value(QStringLiteral("rankingAvailable")).toBool())
            return false;
        rankingBox->setCurrentIndex(section);
        return true;
    }
    if (field != QLatin1String("market"))
        return false;
    int item = -1;
    for (int i = 0; i < marketBox->count() && item < 0; ++i) {
        if (marketBox->itemData(i).toString() == value)
            item = i;
    }
    // A refresh or a switch of market expects one more read, choosing the current market again
    // expects none. With requestRevision at 7, the first two need a target of 8 and the last needs
    // 7.
    const bool refreshing = key.endsWith(QLatin1String(":refresh"));
    const bool current = item == marketBox->currentIndex();
    const int step = refreshing || !current ? 1 : 0;
    if (item < 0 || integer(target, "requestRevision") != qint64(requestRevision) + step || (!refreshing && argued != value))
        return false;
    if (current) {
        if (refreshing)
            refresh();
        return true;
    }
    // The kept edition goes before the index changes, so whatever the change sets off no longer
    // finds an old one for this market.
    editions.remove(value);
    marketBox->setCurrentIndex(item);
    return true;
}
