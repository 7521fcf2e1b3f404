/*
 * Lets a caller read the news or analysis page as hashed state and then work one of its controls
 * through the page's own widgets. operatorNews serves both steps: it takes a fresh snapshot on
 * each call, returns it for a read, and for an apply acts only if the target repeats the
 * snapshot's account, action, field and state hash. An instrument first goes through prepareNews,
 * which looks it up in the catalog and leaves the single match in preparedLookup for the read and
 * apply that follow. An empty object as the result means the call was refused.
 */
#include "terminal/workspace/terminal_workspace.h"

#include "market/json_number.h"
#include "market/terminal_controls.h"
#include "service/tovra_api.h"
#include "terminal/news/terminal_news_filters.h"

#include <QApplication>
#include <QComboBox>
#include <QLineEdit>
#include <QMap>
#include <QPushButton>
#include <QStackedWidget>
#include <QTabBar>
#include <QUrlQuery>

#include <limits>

namespace {

// Maps action keys to field names. Its values also serve fieldNameFor as the list of known fields,
// so a new field has to be entered here to be accepted under either page's keys.
const QMap<QString, QString>& keys()
{
    static const QMap<QString, QString> table{
        {QStringLiteral("news-page:search"), QStringLiteral("query")},
        {QStringLiteral("news-page:library"), QStringLiteral("library")},
        {QStringLiteral("analysis-page:library"), QStringLiteral("library")},
        {QStringLiteral("news-page:filters"), QStringLiteral("filters")},
        {QStringLiteral("news-page:workspace"), QStringLiteral("workspace")},
        {QStringLiteral("news-page:market"), QStringLiteral("market")},
        {QStringLiteral("news-page:asset"), QStringLiteral("asset")},
        {QStringLiteral("news-page:period"), QStringLiteral("period")},
        {QStringLiteral("news-page:publisher"), QStringLiteral("publisher")},
        {QStringLiteral("news-page:sort"), QStringLiteral("sort")},
        {QStringLiteral("news-page:reset"), QStringLiteral("reset")},
        {QStringLiteral("news-page:more"), QStringLiteral("more")},
        {QStringLiteral("news-page:refresh"), QStringLiteral("refresh")},
        {QStringLiteral("news-page:tag"), QStringLiteral("tag")},
        {QStringLiteral("news-page:instrument"), QStringLiteral("instrument")},
    };
    return table;
}

// Gives an empty string for an unknown key. The key "analysis-page:filter" carries its field in
// the arguments instead, and the table must list it: "sort" comes back as "sort", while an
// unlisted name comes back empty.
QString fieldNameFor(const QString& key, const QJsonObject& args)
{
    if (key != QLatin1String("analysis-page:filter"))
        return keys().value(key);
    const QString field = args.value(QStringLiteral("field")).toString();
    const QList<QString> fields = keys().values();
    return fields.contains(field) ? field : QString();
}

// Anything but an object goes through toArray(), so a bare string or number would digest like an
// empty array. Callers here pass objects and arrays only.
QString hash(const QJsonValue& value)
{
    return TerminalControls::digest(value.isObject() ? value : QJsonValue(value.toArray()));
}

// Section -1 counts from the end: "futures:ice" gives "ice", and a text without a colon comes back
// whole.
QString afterLastColon(const QString& text)
{
    return text.section(QLatin1Char(':'), -1);
}

QString choice(const QComboBox* box)
{
    return box->currentData().toString();
}

// What one call sees of the news page: the addressed control with its options and match, the
// state with its digests.
struct NewsSnapshot {
    QString field;
    QString key;
    QJsonObject args;
    QJsonValue requested;
    // Stays null for fields that have no combo box, such as "query", "more" or "instrument".
    QComboBox* box = nullptr;
    QString deskData, tag, desk, market, asset, period, publisher, sort, query;
    bool library = false;
    QJsonArray options;
    int matchCount = 0;
    // Position in the box itself, not in options; it stays -1 unless exactly one entry matches.
    int matchedIndex = -1;
    QJsonValue selectedValue;
    QJsonObject state;
    QString stateHash, scopeHash, recordsHash, cursorHash, filterHash;
    bool moreAvailable = false;
};

}  // namespace

QJsonObject TerminalWorkspace::operatorNews(const QString& operation, const QJsonObject& arguments)
{
    const bool apply = operation == QLatin1String("apply_news_native");
    const bool newsTool = tool_ == QLatin1String("news") || tool_ == QLatin1String("analysis");
    // The snapshot is read from live widgets and the actions click them, so both operations are
    // refused unless the news data page and its filters are on screen.
    if (!member || account.isEmpty() || !newsTool || !isVisible() || pageStack->currentWidget() != dataPage
        || !newsFilters->isVisible() || (!apply && operation != QLatin1String("read_news_native")))
        return {};

    NewsSnapshot s;
    const QJsonObject command = arguments.value(QStringLiteral("command")).toObject();
    // An apply nests the key and arguments under "command"; a read has them at the top level.
    s.key = apply ? command.value(QStringLiteral("canonicalActionKey")).toString()
                  : arguments.value(QStringLiteral("key")).toString();
    s.args = apply ? command.value(QStringLiteral("args")).toObject() : arguments.value(QStringLiteral("args")).toObject();
    const QJsonObject target = arguments.value(QStringLiteral("target")).toObject();
    s.field = fieldNameFor(s.key, s.args);
    // Keys are tied to their page: an "analysis-page:" key is refused on the news tool, and a
    // "news-page:" key on the analysis tool.
    if (s.field.isEmpty() || s.key.startsWith(QLatin1String("analysis-page:")) != (tool_ == QLatin1String("analysis")))
        return {};

    s.deskData = choice(deskScope);
    s.tag = newsFilters->tag(s.deskData);
    // Dropping the five characters of "desk:" turns "desk:futures" into "futures"; data without
    // that prefix, such as "global", leaves the desk empty.
    s.desk = s.deskData.startsWith(QLatin1String("desk:")) ? s.deskData.mid(5) : QString();
    s.market = afterLastColon(choice(newsFilters->market));
    s.asset = choice(newsFilters->asset);
    s.period = choice(newsFilters->period);
    s.publisher = choice(newsFilters->source);
    s.sort = choice(newsFilters->sort);
    s.query = searchBox->text().trimmed();
    s.library = newsFilters->library->isChecked();
    const QJsonObject scope{{QStringLiteral("tag"), s.tag}, {QStringLiteral("desk"), s.desk},
                            {QStringLiteral("market"), s.market}, {QStringLiteral("asset"), s.asset}};
    // A missing or null "value" falls back to "targetId", and to null when that is absent too.
    s.requested = s.args.value(QStringLiteral("value"));
    if (s.requested.isUndefined() || s.requested.isNull())
        s.requested = s.args.contains(QStringLiteral("targetId")) ? s.args.value(QStringLiteral("targetId"))
                                                                  : QJsonValue(QJsonValue::Null);

    const QMap<QString, QComboBox*> boxes{
        {QStringLiteral("tag"), newsFilters->tagChoice}, {QStringLiteral("workspace"), deskScope},
        {QStringLiteral("market"), newsFilters->market}, {QStringLiteral("asset"), newsFilters->asset},
        {QStringLiteral("period"), newsFilters->period}, {QStringLiteral("publisher"), newsFilters->source},
        {QStringLiteral("sort"), newsFilters->sort}};
    s.box = boxes.value(s.field);
    // The workspace box may be hidden while the desk tabs stand in for it, so visible tabs also
    // count as offering it.
    const bool offered = s.box && s.box->isEnabled()
        && (s.box->isVisible() || (s.field == QLatin1String("workspace") && deskTabs->isVisible()));
    // When the box is not offered, the match count stays 0 and the options stay empty; a read then
    // reports the control as unavailable and an apply is refused.
    if (offered) {
        const QString prefix = s.desk.isEmpty() ? QStringLiteral("market") : s.desk;
        const QString wanted = s.requested.isString() ? TerminalControls::folded(s.requested.toString()) : QString();
        QList<int> exact;
        QList<int> loose;
        for (int i = 0; i < s.box->count(); ++i) {
            QString value = s.box->itemData(i).toString();
            const QString label = s.box->itemText(i);
            QJsonArray aliases;
            if (s.field == QLatin1String("market")) {
                // The box can hold markets of several desks. With the desk "futures", an entry
                // "market:us" is skipped and "futures:ice" is offered as "ice"; without a desk the
                // prefix is "market". An entry with empty data is kept for every desk.
                if (!value.isEmpty() && value.section(QLatin1Char(':'), 0, 0) != prefix)
                    continue;
                value = afterLastColon(value);
            } else if (s.field == QLatin1String("workspace")) {
                // Lets a caller name a desk by its short form: "global" also answers to "all", and
                // "desk:futures" to "futures".
                aliases.append(value == QLatin1String("global") ? QStringLiteral("all") : afterLastColon(value));
            }
            s.options.append(QJsonObject{{QStringLiteral("value"), value}, {QStringLiteral("label"), label},
                                         {QStringLiteral("aliases"), aliases}});
            // Options are collected before this test, so their hash does not depend on what was
            // requested.
            if (!s.requested.isString())
                continue;
            if (TerminalControls::folded(value) == wanted)
                exact.append(i);
            else if (TerminalControls::folded(label) == wanted || aliases.contains(QJsonValue(wanted)))
                loose.append(i);
        }
        // Label and alias matches count only when no value matches, so an entry whose label equals
        // another entry's value does not make the request ambiguous.
        const QList<int>& matches = exact.isEmpty() ? loose : exact;
        s.matchCount = int(matches.size());
        if (s.matchCount == 1) {
            s.matchedIndex = matches.first();
            const QString value = s.box->itemData(s.matchedIndex).toString();
            s.selectedValue = s.field == QLatin1String("market") ? afterLastColon(value) : value;
        }
    }

    const QJsonValue catalogError = newsFilters->catalogError.isEmpty() ? QJsonValue(QJsonValue::Null)
                                                                        : QJsonValue(newsFilters->catalogError);
    const QJsonValue readErrorValue = readError.isEmpty() ? QJsonValue(QJsonValue::Null) : QJsonValue(readError);
    // All of this goes into stateHash, which an apply must repeat. A new read, another record
    // count, an error or a changed search text after the caller's read therefore makes its plan
    // stale.
    s.state = {
        {QStringLiteral("tag"), s.tag},
        {QStringLiteral("q"), s.query},
        {QStringLiteral("window"), s.period},
        {QStringLiteral("sort"), s.sort},
        {QStringLiteral("publisher"), s.publisher},
        {QStringLiteral("asset"), s.asset},
        {QStringLiteral("library"), s.library},
        {QStringLiteral("requestRevision"), requestRevision},
        {QStringLiteral("readRevision"), readRevision},
        {QStringLiteral("completedRead"), completedRead},
        {QStringLiteral("successRead"), successRead},
        {QStringLiteral("pages"), feedPages},
        {QStringLiteral("recordCount"), recordRows.size()},
        {QStringLiteral("busy"), busy},
        {QStringLiteral("errors"), readError.isEmpty() ? QJsonArray() : QJsonArray{readError}},
        {QStringLiteral("directoryLoaded"), newsFilters->catalogLoaded},
        {QStringLiteral("fullLoaded"), newsFilters->catalogLoaded},
        {QStringLiteral("catalogRevision"), newsFilters->catalogRevision},
        {QStringLiteral("catalogLoading"), newsFilters->catalogLoading},
        {QStringLiteral("catalogError"), catalogError},
        {QStringLiteral("readError"), readErrorValue},
        {QStringLiteral("cursorRecovered"), cursorRecovered},
    };
    // Reduces each row to its tag, id and publication time, so recordsHash ignores other changes
    // in a row. A missing id or time is left out, not written as null.
    QJsonArray records;
    for (const QJsonValue& row : std::as_const(recordRows)) {
        const QJsonObject item = row.toObject();
        QJsonObject record{{QStringLiteral("scope"), s.tag}};
        if (item.contains(QStringLiteral("id")))
            record.insert(QStringLiteral("id"), item.value(QStringLiteral("id")));
        if (item.contains(QStringLiteral("published_at")))
            record.insert(QStringLiteral("publishedAt"), item.value(QStringLiteral("published_at")));
        records.append(record);
    }
    // Unlike the state, this holds no revisions or counts: filterHash changes with the language,
    // tool or filters, but not when a further page of records is loaded.
    const QJsonArray filter{language, tool_, s.tag, s.query, s.period, s.sort, s.publisher, s.asset, s.library};
    s.stateHash = hash(s.state);
    s.scopeHash = hash(scope);
    s.recordsHash = hash(records);
    s.cursorHash = hash(QJsonArray{s.tag, nextCursor});
    s.filterHash = hash(filter);
    s.moreAvailable = moreButton->isVisible() && moreButton->isEnabled() && !nextCursor.isEmpty();

    if (!apply) {
        // Fields without a box count as available at this point; the instrument is judged again
        // below. Two matches give "available" false, "ambiguous" true and a null value.
        QJsonObject control{
            {QStringLiteral("field"), s.field},
            {QStringLiteral("requestedValue"), s.requested},
            {QStringLiteral("available"), s.matchCount == 1 || !s.box},
            {QStringLiteral("value"), s.field == QLatin1String("query") ? QJsonValue(s.requested.toString().trimmed())
                                      : s.matchCount == 1             ? s.selectedValue
                                                                      : QJsonValue(QJsonValue::Null)},
            {QStringLiteral("optionsHash"), hash(s.options)},
            {QStringLiteral("ambiguous"), s.matchCount > 1},
        };
        if (s.field == QLatin1String("instrument")) {
            const QString executionId = arguments.value(QStringLiteral("executionId")).toString();
            // A prepared lookup counts only for the same execution, account, requested value and
            // scope; after a switch of desk, market or asset the scope hash differs and the
            // instrument is unavailable again.
            const bool matched = !executionId.isEmpty()
                && preparedLookup.value(QStringLiteral("id")) == QJsonValue(executionId)
                && preparedLookup.value(QStringLiteral("owner")) == QJsonValue(account)
                && preparedLookup.value(QStringLiteral("requested")) == s.requested
                && preparedLookup.value(QStringLiteral("scope")) == QJsonValue(s.scopeHash);
            // Replaces the value set above, which is true for any field without a box.
            control.insert(QStringLiteral("available"), matched);
            if (matched) {
                control.insert(QStringLiteral("lookupExecutionId"), executionId);
                control.insert(QStringLiteral("lookupScopeHash"), s.scopeHash);
                control.insert(QStringLiteral("lookupHash"), preparedLookup.value(QStringLiteral("hash")));
                control.insert(QStringLiteral("value"),
                               preparedLookup.value(QStringLiteral("entry")).toObject().value(QStringLiteral("id")));
            }
        }
        // Opening the filters depends on the catalog, so that field reports the catalog's error;
        // the others report the error of the record read.
        const QString nativeError = s.field == QLatin1String("filters") ? newsFilters->catalogError : readError;
        // The extra entries are added to a copy after hashing, so stateHash covers s.state alone
        // and an apply can compute it again without them.
        QJsonObject observation = s.state;
        const QJsonObject extra{
            {QStringLiteral("schemaVersion"), QStringLiteral("tovra.native-news-observation/v1")},
            {QStringLiteral("mode"), tool_},
            {QStringLiteral("connected"), true},
            {QStringLiteral("ready"), QApplication::activeModalWidget() == nullptr},
            {QStringLiteral("accountId"), account},
            {QStringLiteral("stateHash"), s.stateHash},
            {QStringLiteral("scopeHash"), s.scopeHash},
            {QStringLiteral("recordsHash"), s.recordsHash},
            {QStringLiteral("cursorHash"), s.cursorHash},
            {QStringLiteral("filterHash"), s.filterHash},
            {QStringLiteral("desk"), s.desk},
            {QStringLiteral("renderedTag"), s.tag},
            {QStringLiteral("renderedQuery"), searchBox->text()},
            {QStringLiteral("renderedMarket"), s.market},
            {QStringLiteral("renderedAsset"), s.asset},
            {QStringLiteral("renderedPeriod"), s.period},
            {QStringLiteral("renderedPublisher"), s.publisher},
            {QStringLiteral("renderedSort"), s.sort},
            {QStringLiteral("renderedWorkspace"), s.deskData},
            {QStringLiteral("filtersExpanded"), newsFilters->tagRow->isVisible() && newsFilters->catalogLoaded},
            {QStringLiteral("moreAvailable"), s.moreAvailable},
            {QStringLiteral("libraryAvailable"), newsFilters->library->isVisible()},
            {QStringLiteral("nativeErrorCode"), nativeError.isEmpty() ? QJsonValue(QJsonValue::Null) : QJsonValue(nativeError)},
            {QStringLiteral("control"), control},
        };
        for (auto it = extra.begin(); it != extra.end(); ++it)
            observation.insert(it.key(), it.value());
        return observation;
    }

    // Apply: the plan must describe this very page state.
    const auto text = [&target](const char* key) {
        // A missing or non-string entry reads as empty text, which cannot equal the account or a
        // digest in the checks below.
        const QJsonValue value = target.value(QLatin1String(key));
        return value.isString() ? value.toString() : QString();
    };
    // Gives -1, which lies outside the accepted range, when wholeNumber returns no value.
    const auto integer = [&target](const char* key) {
        return int(wholeNumber(target.value(QLatin1String(key)), 0, std::numeric_limits<int>::max()).value_or(-1));
    };
    const QJsonObject acted{{QStringLiteral("acted"), true}};
    if (QApplication::activeModalWidget() || busy)
        return {};
    // The state was hashed anew in this call, so a match on beforeHash shows that the page still
    // stands as the caller read it.
    if (text("kind") != QLatin1String("native-data-control") || text("feature") != tool_ || text("action") != s.key
        || text("accountId") != account || text("field") != s.field || text("beforeHash") != s.stateHash)
        return {};
    // Handled ahead of the read revision check, because this action is tied to the catalog
    // revision instead.
    if (s.field == QLatin1String("filters")) {
        // The plan names the catalog revision it expects afterwards. At revision 3, a catalog
        // neither loaded nor loading needs 4, and one loaded or on its way needs 3.
        const bool idle = !newsFilters->catalogLoaded && !newsFilters->catalogLoading;
        if (integer("catalogRevision") != newsFilters->catalogRevision + (idle ? 1 : 0))
            return {};
        if (!newsFilters->more->isChecked()) {
            newsFilters->more->click();
        } else if (idle) {
            // The panel is already open but its catalog is idle. One click would leave it closed;
            // two run the button's handlers again and end with it open.
            newsFilters->more->click();
            newsFilters->more->click();
        }
        return acted;
    }
    // A click on the checked button would switch the library off, so a request for it is answered
    // without a click, and only if the plan expected nothing to happen.
    if (s.field == QLatin1String("library") && s.library)
        return target.value(QStringLiteral("noop")) == QJsonValue(true) ? acted : QJsonObject();
    // The remaining actions must name the read they are to cause: with readRevision at 7, the plan
    // has to say 8.
    if (integer("readRevision") != readRevision + 1)
        return {};

    if (s.field == QLatin1String("instrument")) {
        const QJsonObject entry = preparedLookup.value(QStringLiteral("entry")).toObject();
        const QString id = entry.value(QStringLiteral("id")).toString();
        // The lookup is checked again because the account, request or scope may differ from those
        // it was prepared for. The execution id is not compared by itself but is part of the
        // lookup hash.
        if (id.isEmpty() || preparedLookup.value(QStringLiteral("owner")) != QJsonValue(account)
            || preparedLookup.value(QStringLiteral("requested")) != s.requested
            || preparedLookup.value(QStringLiteral("scope")) != QJsonValue(s.scopeHash)
            || target.value(QStringLiteral("lookupHash")) != preparedLookup.value(QStringLiteral("hash"))
            || text("value") != id || text("tag") != id)
            return {};
        // The button toggles, so it is clicked only while the panel is closed.
        if (!newsFilters->more->isChecked())
            newsFilters->more->click();
        QComboBox* tags = newsFilters->tagChoice;
        int index = tags->findData(id, Qt::UserRole, Qt::MatchExactly | Qt::MatchCaseSensitive);
        // The instrument may be missing from the box, so it is added under its label in the
        // current language, else its general label, else its id.
        if (index < 0) {
            QString label = entry.value(QStringLiteral("label_") + language).toString();
            if (label.isEmpty())
                label = entry.value(QStringLiteral("label")).toString();
            tags->addItem(label.isEmpty() ? id : label, id);
            index = tags->count() - 1;
        }
        tags->setCurrentIndex(index);
        // Qt emits activated for choices made by the user, not for setCurrentIndex, so the signal
        // is raised by hand to run the same handlers.
        emit tags->activated(index);
        return acted;
    }
    if (s.field == QLatin1String("more")) {
        // Both hashes must match, so that the page fetched next continues the list the caller saw,
        // from the same cursor and under the same filters.
        if (!s.moreAvailable || text("cursorHash") != s.cursorHash || text("filterHash") != s.filterHash)
            return {};
        moreButton->click();
        return acted;
    }
    if (s.field == QLatin1String("reset")) {
        newsFilters->resetButton->click();
        return acted;
    }
    if (s.field == QLatin1String("refresh")) {
        refreshButton->click();
        return acted;
    }
    if (s.field == QLatin1String("library")) {
        newsFilters->library->click();
        return acted;
    }
    if (s.field == QLatin1String("query")) {
        if (!s.requested.isString())
            return {};
        const QString query = s.requested.toString().trimmed();
        // The limit applies after trimming, and the plan must hold the trimmed text: a request for
        // " gold " needs the value "gold".
        if (query.size() > 120 || text("value") != query)
            return {};
        searchBox->setText(query);
        reload();
        return acted;
    }
    // What is left are the fields with a combo box. No match, several matches or a plan made for
    // another value are all refused.
    if (!s.box || s.matchCount != 1 || target.value(QStringLiteral("value")) != s.selectedValue)
        return {};
    const QString selected = s.selectedValue.toString();
    if (s.field == QLatin1String("workspace") && text("tag") != selected)
        return {};
    if (s.field == QLatin1String("market")) {
        const QString prefix = s.desk.isEmpty() ? QStringLiteral("market") : s.desk;
        // Builds the tag the choice should lead to: "ice" on the desk "futures" gives
        // "futures:ice", and an empty market gives "desk:futures". Without a desk, "market" takes
        // its place.
        const QString expected = selected.isEmpty() ? QStringLiteral("desk:") + prefix : prefix + QLatin1Char(':') + selected;
        if (text("tag") != expected)
            return {};
        // For an empty market on the global desk the expected tag is "desk:market", so the desk
        // has to move there before the market signal is raised.
        if (selected.isEmpty() && s.deskData == QLatin1String("global"))
            deskScope->setCurrentIndex(deskScope->findData(QStringLiteral("desk:market")));
        // The asset goes back to its first entry before the market is activated, so the old asset
        // is not carried into the new market.
        newsFilters->asset->setCurrentIndex(0);
    }
    // The index counts the entries skipped in the search too, so it fits the box directly.
    s.box->setCurrentIndex(s.matchedIndex);
    emit s.box->activated(s.matchedIndex);
    return acted;
}

// Resolves an instrument before it is read or applied, and reports through done whether the caller
// may go on. Other fields need no lookup and succeed at once.
void TerminalWorkspace::prepareNews(const QString& controlId, const QJsonObject& args, const QString& executionId,
                                    std::function<void(bool)> done)
{
    if (fieldNameFor(controlId, args) != QLatin1String("instrument")) {
        done(true);
        return;
    }
    const QString value = args.value(QStringLiteral("value")).toString().trimmed();
    const bool newsTool = tool_ == QLatin1String("news") || tool_ == QLatin1String("analysis");
    // A running read is refused as well, since its completion would alter the state that is
    // compared when the catalog replies.
    if (account.isEmpty() || !isVisible() || !newsTool || executionId.isEmpty() || busy || value.isEmpty()
        || value.size() > 160) {
        done(false);
        return;
    }
    const QJsonObject read{{QStringLiteral("key"), controlId}, {QStringLiteral("args"), args},
                           {QStringLiteral("executionId"), executionId}};
    // Goes through the same read as the caller's, which applies the page checks and yields the
    // hashes to compare later.
    const QJsonObject before = operatorNews(QStringLiteral("read_news_native"), read);
    if (before.value(QStringLiteral("ready")) != QJsonValue(true)) {
        done(false);
        return;
    }
    const QString scopeHash = before.value(QStringLiteral("scopeHash")).toString();
    const QString stateHash = before.value(QStringLiteral("stateHash")).toString();
    const QString desk = before.value(QStringLiteral("desk")).toString();
    const QString market = before.value(QStringLiteral("renderedMarket")).toString();
    const QString asset = before.value(QStringLiteral("asset")).toString();
    const QString owner = account;
    const quint64 generation = requestGeneration;

    QUrlQuery query;
    query.addQueryItem(QStringLiteral("lang"), language);
    // Searches by the last part alone, "GC" for "instrument:futures:GC"; the full value is still
    // what the reply is matched against.
    query.addQueryItem(QStringLiteral("q"), value.startsWith(QLatin1String("instrument:")) ? afterLastColon(value) : value);
    if (!desk.isEmpty())
        query.addQueryItem(QStringLiteral("workspace"), desk);
    if (!market.isEmpty())
        query.addQueryItem(QStringLiteral("market"), market);
    if (!asset.isEmpty())
        query.addQueryItem(QStringLiteral("asset"), asset);

    const QPointer<TerminalWorkspace> self(this);
    // The reply may outlive the workspace; the completion is still owed exactly once.
    api->terminalRead(QStringLiteral("/news/api/catalog"), query,
                      [self, read, executionId, value, done = std::move(done), scopeHash, stateHash, desk, market, asset,
                       owner, generation](const TovraResult& result) {
        // The pointer is tested first because the later conditions read through it. A reply for an
        // earlier request generation or another account is dropped.
        if (!self || !result.succeeded() || self->requestGeneration != generation || self->account != owner) {
            done(false);
            return;
        }
        const QJsonObject after = self->operatorNews(QStringLiteral("read_news_native"), read);
        // The generation alone does not show a filter or search text changed without a new
        // request, so the state and scope are read again and must be the same as before the call.
        if (after.value(QStringLiteral("stateHash")).toString() != stateHash
            || after.value(QStringLiteral("scopeHash")).toString() != scopeHash) {
            done(false);
            return;
        }
        const QString wanted = TerminalControls::folded(value);
        // Keyed by id, so a tag that the catalog lists twice still counts as one candidate.
        QMap<QString, QJsonObject> exact;
        QMap<QString, QJsonObject> loose;
        for (const QJsonValue& element : result.body.value(QStringLiteral("tags")).toArray()) {
            const QJsonObject tag = element.toObject();
            const QString id = tag.value(QStringLiteral("id")).toString();
            if (!id.startsWith(QLatin1String("instrument:")))
                continue;
            // Each filter that is set must agree with the tag. The desk may also be shown by the
            // id: "instrument:futures:GC" passes for "futures" whatever its workspace says.
            if ((!asset.isEmpty() && tag.value(QStringLiteral("asset")).toString() != asset)
                || (!market.isEmpty() && tag.value(QStringLiteral("market")).toString() != market)
                || (!desk.isEmpty() && tag.value(QStringLiteral("workspace")).toString() != desk
                    && !id.startsWith(QStringLiteral("instrument:") + desk + QLatin1Char(':'))))
                continue;
            if (TerminalControls::folded(id) == wanted) {
                exact.insert(id, tag);
                continue;
            }
            for (const QString& name : {QStringLiteral("symbol"), QStringLiteral("label"),
                                        QStringLiteral("label_") + self->language, QStringLiteral("label_cn"),
                                        QStringLiteral("label_tw"), QStringLiteral("label_en")}) {
                // One matching name is enough, in any of the three languages and not just the
                // current one.
                if (TerminalControls::folded(tag.value(name).toString()) == wanted) {
                    loose.insert(id, tag);
                    break;
                }
            }
        }
        // A match on the id outranks names. Two instruments sharing a label are refused rather
        // than guessed between.
        const QMap<QString, QJsonObject>& candidates = exact.isEmpty() ? loose : exact;
        if (candidates.size() != 1) {
            done(false);
            return;
        }
        const QJsonObject entry = candidates.first();
        // Replaces any earlier lookup, so one is held at a time. A read hands out this hash and
        // the apply must bring it back, which ties the choice to this execution, account, scope,
        // value and entry.
        self->preparedLookup = {
            {QStringLiteral("id"), executionId},
            {QStringLiteral("owner"), owner},
            {QStringLiteral("requested"), value},
            {QStringLiteral("scope"), scopeHash},
            {QStringLiteral("entry"), entry},
            {QStringLiteral("hash"), hash(QJsonArray{executionId, owner, scopeHash, value, entry})},
        };
        done(true);
    });
}
