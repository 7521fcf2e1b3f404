/*
 * Answers the assistant's reads and changes of what the terminal page is showing. operatorTerminal
 * serves an open Core reader first and otherwise the supply-chain year and entity selectors: it
 * builds an observation of the control, returns it for a read, and for a change goes on only if
 * the target worked out from that observation equals the planned one. The other three methods
 * check that their tool's page is on top and forward the request to it. An empty object means the
 * request was refused.
 */
#include "terminal/workspace/terminal_workspace.h"

#include "terminal/overview/terminal_hot.h"
#include "quant/terminal_quant.h"
#include "terminal/ipo/terminal_ipo.h"
#include "terminal/workspace/terminal_supply_chain.h"

#include "market/terminal_controls.h"
#include "terminal/data/terminal_core.h"

#include <QComboBox>
#include <QRegularExpression>
#include <QStackedWidget>
#include <QTableView>

namespace {

// The entities that the requested value names by id, name, ticker or a per-language name.
QList<QJsonObject> matchingEntities(const QJsonArray& entities, const QString& requested, QJsonArray* options)
{
    // The request and the aliases go through the same folding before they are compared, so both
    // sides must keep using it.
    const QString wanted = TerminalControls::folded(requested);
    QList<QJsonObject> matches;
    for (const QJsonValue& element : entities) {
        const QJsonObject entity = element.toObject();
        // The id is collected whether or not the entity matches, so the options digest describes
        // the whole list and does not vary with the requested value.
        options->append(entity.value(QStringLiteral("id")));
        QStringList aliases{entity.value(QStringLiteral("id")).toString(), entity.value(QStringLiteral("name")).toString(),
                            tickerStem(entity.value(QStringLiteral("ticker")).toString())};
        // "name" may hold a plain string, already taken above, or an object of names by language.
        // toObject() on a string gives an empty object, so the loop adds nothing in that case.
        for (const char* key : {"name", "names"}) {
            const QJsonObject names = entity.value(QLatin1String(key)).toObject();
            for (const QJsonValue& name : names) {
                if (name.isString())
                    aliases.append(name.toString());
            }
        }
        // Empty aliases are skipped, so an entity lacking a name or ticker is not matched by an
        // empty request on that account.
        const bool match = std::any_of(aliases.begin(), aliases.end(), [&wanted](const QString& alias) {
            return !alias.isEmpty() && TerminalControls::folded(alias) == wanted;
        });
        if (match)
            matches.append(entity);
    }
    return matches;
}

}  // namespace

QJsonObject TerminalWorkspace::operatorTerminal(const QString& operation, const QJsonObject& payload)
{
    const bool apply = operation == QLatin1String("apply_terminal_native");
    // tool_ must be empty because this method covers the area pages; the discovery, IPO and quant
    // tools have their own methods below. Operation names other than the two known ones are
    // refused here, so from now on `apply` alone tells a read from a change.
    if (!member || account.isEmpty() || !isVisible() || !tool_.isEmpty()
        || (!apply && operation != QLatin1String("read_terminal_native")))
        return {};
    const QJsonObject command = payload.value(QStringLiteral("command")).toObject();
    // A change carries its control key and arguments inside the planned command, a read carries
    // them at the top level of the payload.
    const QString controlId = apply ? command.value(QStringLiteral("canonicalActionKey")).toString()
                                    : payload.value(QStringLiteral("key")).toString();
    const QJsonObject args = apply ? command.value(QStringLiteral("args")).toObject()
                                   : payload.value(QStringLiteral("args")).toObject();
    const QJsonObject planned = payload.value(QStringLiteral("target")).toObject();
    const QJsonObject route = terminalRoute();
    // While a reader is open this branch always returns, so the selectors of the page behind it
    // cannot be read or changed.
    if (TerminalCore* reader = coreReader()) {
        // Only the reader's own selectors, and only for the security it was opened on.
        if (!controlId.startsWith(QLatin1String("tovra-search-and-data:core-"))
            || tovraSymbol(instrument) != reader->property("coreSymbol").toString())
            return {};
        if (!apply) {
            QJsonObject observation = reader->observe(controlId, args, route);
            observation.insert(QStringLiteral("accountId"), account);
            return observation;
        }
        // The planned target and the route are handed to the reader, whose answer becomes the
        // "acted" value; the comparison further down is not reached on this path.
        return {{QStringLiteral("acted"), reader->apply(controlId, args, planned, route)}};
    }
    // The selectors mean something only with a supply data set loaded and the data page on top of
    // the stack.
    if (area != QLatin1String("supply") || supplyData.isEmpty() || pageStack->currentWidget() != dataPage)
        return {};

    const QString field = TerminalControls::field(controlId);
    const QJsonValue requested = args.value(QStringLiteral("value"));
    QJsonObject control;
    // The item data is turned into strings for comparison, so the request must be a string too:
    // "2023" is available if the box lists that year, the number 2023 is not.
    if (field == QLatin1String("year")) {
        QJsonArray options;
        for (int i = 0; i < yearBox->count(); ++i)
            options.append(yearBox->itemData(i).toString());
        const QString value = yearBox->currentData().toString();
        control = {
            {QStringLiteral("field"), field},
            {QStringLiteral("value"), value},
            {QStringLiteral("renderedValue"), yearBox->currentData().toString()},
            {QStringLiteral("requestedValue"), requested},
            {QStringLiteral("available"),
             yearBox->isVisible() && requested.isString() && options.contains(QJsonValue(requested.toString()))},
            {QStringLiteral("optionsHash"), TerminalControls::digest(options)},
        };
    } else if (field == QLatin1String("entityId")) {
        QJsonArray options;
        const QList<QJsonObject> matches =
            matchingEntities(supplyData.value(QStringLiteral("entities")).toArray(), requested.toString(), &options);
        // Exactly one entity has to match. If two share the requested name, available is false and
        // the materialized id and symbol stay empty, so neither is picked by chance.
        const bool single = matches.size() == 1;
        control = {
            {QStringLiteral("field"), field},
            {QStringLiteral("value"), supplyEntityId},
            {QStringLiteral("nodeViewApplied"), function == QLatin1String("xray")
                                                     && entityBox->currentData().toString() == supplyEntityId
                                                     && recordTable->isVisible()},
            {QStringLiteral("requestedValue"), requested},
            {QStringLiteral("available"), single && requested.isString()},
            {QStringLiteral("materializedValue"),
             single ? matches.first().value(QStringLiteral("id")).toString() : QString()},
            {QStringLiteral("symbolAfter"),
             single ? tickerStem(matches.first().value(QStringLiteral("ticker")).toString()) : QString()},
            {QStringLiteral("optionsHash"), TerminalControls::digest(options)},
        };
    } else {
        return {};
    }
    QJsonObject observation{
        {QStringLiteral("schemaVersion"), QStringLiteral("tovra.native-terminal-observation/v1")},
        {QStringLiteral("accountId"), account},
        {QStringLiteral("route"), route},
        {QStringLiteral("ready"), true},
        {QStringLiteral("control"), control},
    };
    if (!apply)
        return observation;

    // The target is derived again from the page as it is now. If something that enters it has
    // changed since the plan was made, the two objects differ and nothing is touched.
    const QJsonObject expected = TerminalControls::target(controlId, args, observation);
    if (expected.isEmpty() || expected != planned)
        return {};
    if (field == QLatin1String("year")) {
        // The lookup uses an integer, so the year box has to keep integers as item data even
        // though the options above are read as strings.
        const int index = yearBox->findData(requested.toString().toInt());
        if (index >= 0)
            yearBox->setCurrentIndex(index);
        // Qt emits activated for a user's choice and not for setCurrentIndex, so it is emitted by
        // hand to run the handlers connected to it.
        emit yearBox->activated(yearBox->currentIndex());
    } else {
        // The id comes from the checked target instead of the raw request, which may have been a
        // name or a ticker.
        selectSupplyEntity(expected.value(QStringLiteral("control")).toObject().value(QStringLiteral("value")).toString());
    }
    return {{QStringLiteral("acted"), true}};
}

QJsonObject TerminalWorkspace::operatorHot(const QString& operation, const QJsonObject& payload)
{
    // The tool name alone is not enough: the discovery page must also be the widget on top of the
    // stack.
    if (!member || tool_ != QLatin1String("hot") || pageStack->currentWidget() != hot)
        return {};
    return hot->action(operation, payload);
}

QJsonObject TerminalWorkspace::operatorIpo(const QString& action, const QJsonObject& request)
{
    // Passing these checks means a signed-in member is looking at the IPO page; the account is
    // then handed along with both the read and the change.
    if (!member || account.isEmpty() || tool_ != QLatin1String("ipo") || !isVisible()
        || pageStack->currentWidget() != ipo)
        return {};
    if (action == QLatin1String("read_ipo_native"))
        return ipo->operatorRead(account, request.value(QStringLiteral("key")).toString(),
                                 request.value(QStringLiteral("args")).toObject());
    if (action == QLatin1String("apply_ipo_native"))
        return ipo->operatorApply(account, request.value(QStringLiteral("command")).toObject(),
                                  request.value(QStringLiteral("target")).toObject());
    return {};
}

QJsonObject TerminalWorkspace::operatorQuant(const QString& action, const QJsonObject& request)
{
    // The same conditions as for the IPO page, but the account is only checked here and not passed
    // on.
    if (!member || account.isEmpty() || tool_ != QLatin1String("quant") || !isVisible()
        || pageStack->currentWidget() != quant)
        return {};
    if (action == QLatin1String("read_quant_native"))
        return quant->operatorRead(request.value(QStringLiteral("key")).toString(),
                                   request.value(QStringLiteral("args")).toObject());
    if (action == QLatin1String("apply_quant_native"))
        return quant->operatorApply(request.value(QStringLiteral("command")).toObject(),
                                    request.value(QStringLiteral("target")).toObject());
    return {};
}
