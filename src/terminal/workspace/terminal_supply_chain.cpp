/*
 * Turns a supply-chain dataset, given as JSON, into a list of years, table rows and graph
 * coordinates. validSeed comes first: the other functions read fields with defaults and rely on
 * its promise that ids are unique and relationships join known entities. supplyYearRows then
 * narrows the relationships to one year, and its result is the yearRows that supplyViewRows and
 * supplyLayout expect. The dataset is never changed, since rows are edited as copies.
 */
#include "terminal/workspace/terminal_supply_chain.h"

#include "market/json_number.h"
#include "market/language_text.h"
#include "market/terminal_records.h"
#include "terminal/workspace/terminal_record_format.h"

#include <QHash>
#include <QRegularExpression>
#include <QSet>

#include <algorithm>
#include <limits>

namespace {

// Spacing of the column grid in supplyLayout. Headings sit at y 0, above the first row; the fourth
// entity of the third layer lands at x 2 * 182 = 364 and y 42 + 3 * 33 = 141.
constexpr double columnSpacing = 182;
constexpr double firstRow = 42;
constexpr double rowSpacing = 33;

QHash<QString, QJsonObject> indexById(const QJsonArray& array)
{
    QHash<QString, QJsonObject> index;
    for (const QJsonValue& element : array) {
        const QJsonObject object = element.toObject();
        // A repeated id keeps the last object. validSeed rules that out for entities but does not
        // check the ids of sources.
        index.insert(object.value(QStringLiteral("id")).toString(), object);
    }
    return index;
}

int yearNumber(const QJsonValue& value)
{
    // A value that yields no whole number within int range becomes 0, one of the years supplyYears
    // leaves for its caller to drop.
    return int(wholeNumber(value, std::numeric_limits<int>::min(), std::numeric_limits<int>::max()).value_or(0));
}

QString yearText(const QJsonValue& value)
{
    // Numbers and strings are brought to one text form so they can be compared: 2024 becomes
    // "2024", without a decimal part. Seventeen digits keep a fractional value from being rounded
    // into a valid year.
    if (value.isDouble())
        return QString::number(value.toDouble(), 'g', 17);
    return value.toString();
}

QString sourceIdOf(const QJsonObject& relationship, const QString& year)
{
    const QJsonValue byYear = relationship.value(QStringLiteral("evidenceByCanonicalYear")).toObject().value(year);
    // Evidence named for the year comes first and the general sourceId serves when the year has no
    // string entry. If the id chosen is empty, the first of sourceIds is used, and the result may
    // still be empty.
    QString id = byYear.isString() ? byYear.toString() : relationship.value(QStringLiteral("sourceId")).toString();
    const QJsonArray ids = relationship.value(QStringLiteral("sourceIds")).toArray();
    if (id.isEmpty() && !ids.isEmpty())
        id = ids.first().toString();
    return id;
}

}  // namespace

bool validSeed(const QJsonObject& dataset)
{
    const QString status = dataset.value(QStringLiteral("status")).toString();
    if (status != QLatin1String("partial") && status != QLatin1String("validated") && status != QLatin1String("published"))
        return false;
    if (!dataset.value(QStringLiteral("financials")).isObject())
        return false;
    for (const char* key : {"entities", "layers", "sources", "relationships"}) {
        if (!dataset.value(QLatin1String(key)).isArray())
            return false;
    }
    // The ids are gathered in full before any relationship is checked, so both ends can be looked
    // up whatever the order of the entities.
    QSet<QString> ids;
    for (const QJsonValue& entity : dataset.value(QStringLiteral("entities")).toArray()) {
        const QString id = entity.toObject().value(QStringLiteral("id")).toString();
        // A missing id reads as an empty string and is refused with it. Uniqueness matters because
        // indexById and supplyLayout use the id as key, where a duplicate would replace the
        // earlier entity.
        if (id.isEmpty() || ids.contains(id))
            return false;
        ids.insert(id);
    }
    for (const QJsonValue& element : dataset.value(QStringLiteral("relationships")).toArray()) {
        const QJsonObject relationship = element.toObject();
        // With both ends known, each link in supplyLayout finds a stored position; an unknown end
        // would be drawn from the origin.
        if (!ids.contains(relationship.value(QStringLiteral("from")).toString())
            || !ids.contains(relationship.value(QStringLiteral("to")).toString())
            || !relationship.value(QStringLiteral("validCanonicalYears")).isArray())
            return false;
    }
    return true;
}

QList<int> supplyYears(const QJsonObject& dataset)
{
    // The set merges years named by several relationships or by both parts of the dataset: 2023,
    // 2025 and 2023 come out as 2025, 2023.
    QSet<int> years;
    for (const QJsonValue& relationship : dataset.value(QStringLiteral("relationships")).toArray()) {
        for (const QJsonValue& year : relationship.toObject().value(QStringLiteral("validCanonicalYears")).toArray())
            years.insert(yearNumber(year));
    }
    const QJsonObject financials = dataset.value(QStringLiteral("financials")).toObject();
    for (const QJsonValue& perEntity : financials) {
        const QJsonObject byYear = perEntity.toObject();
        // Here the years are object keys and thus text; a key that is not a number converts to 0.
        for (auto it = byYear.begin(); it != byYear.end(); ++it)
            years.insert(it.key().toInt());
    }
    QList<int> sorted(years.begin(), years.end());
    std::sort(sorted.begin(), sorted.end(), std::greater<>());
    return sorted;
}

QJsonArray supplyYearRows(const QJsonObject& dataset, const QString& year)
{
    const QHash<QString, QJsonObject> entities = indexById(dataset.value(QStringLiteral("entities")).toArray());
    const QHash<QString, QJsonObject> sources = indexById(dataset.value(QStringLiteral("sources")).toArray());
    QJsonArray rows;
    for (const QJsonValue& element : dataset.value(QStringLiteral("relationships")).toArray()) {
        // This is a copy, so the fields inserted below reach the returned row and not the dataset.
        QJsonObject relationship = element.toObject();
        const QJsonArray years = relationship.value(QStringLiteral("validCanonicalYears")).toArray();
        // The comparison is by text, so a list holding the number 2024 and one holding the string
        // "2024" both match the year "2024".
        const bool holds = std::any_of(years.begin(), years.end(),
                                       [&year](const QJsonValue& value) { return yearText(value) == year; });
        if (!holds)
            continue;
        const QString sourceId = sourceIdOf(relationship, year);
        // If the entity has no name the looked-up value is undefined, and inserting that removes
        // the key, so the row has no upstream field at all. The downstream name behaves the same
        // way.
        relationship.insert(QStringLiteral("upstream"),
                            entities.value(relationship.value(QStringLiteral("from")).toString()).value(QStringLiteral("name")));
        relationship.insert(QStringLiteral("downstream"),
                            entities.value(relationship.value(QStringLiteral("to")).toString()).value(QStringLiteral("name")));
        // When the id matches no source, the relationship's own source field, if it has one, stays
        // as it was.
        const auto source = sources.constFind(sourceId);
        if (source != sources.constEnd())
            relationship.insert(QStringLiteral("source"), *source);
        rows.append(relationship);
    }
    return rows;
}

QString tickerStem(const QString& ticker)
{
    static const QRegularExpression separator(QStringLiteral("[ /]"));
    // "ABC/D XY" gives "ABC", and a ticker without a separator comes back whole. One that starts
    // with a blank gives an empty string, because the part before the first separator is empty.
    return ticker.section(separator, 0, 0);
}

bool supplyShowsGraph(const QString& function)
{
    // An empty function counts as the overview.
    return function.isEmpty() || function == QLatin1String("overview") || function == QLatin1String("chain")
        || function == QLatin1String("network");
}

bool supplyShowsEntities(const QString& function)
{
    return function == QLatin1String("flows") || function == QLatin1String("xray") || function == QLatin1String("chain")
        || function == QLatin1String("network");
}

QJsonArray supplyViewRows(const QJsonObject& dataset, const QString& function, const QString& entityId,
                          const QString& year, const QJsonArray& yearRows, const QString& language)
{
    const auto pick = [&language](const char* cn, const char* tw, const char* en) {
        return QString::fromUtf8(pickLanguage<const char*>(language, cn, tw, en));
    };
    // The graph views list all entities of the dataset, whatever year or entity is chosen; only
    // the links of the graph depend on those.
    if (supplyShowsGraph(function))
        return dataset.value(QStringLiteral("entities")).toArray();
    QJsonArray rows;
    if (function == QLatin1String("xray")) {
        const QJsonValue chosen(entityId);
        for (const QJsonValue& element : yearRows) {
            QJsonObject row = element.toObject();
            // When the chosen entity is the receiving end, the row describes a supplier and is
            // filed as upstream. The to end is tested first, so a relationship from an entity to
            // itself appears once, as upstream.
            const bool supplied = row.value(QStringLiteral("to")) == chosen;
            if (!supplied && row.value(QStringLiteral("from")) != chosen)
                continue;
            row.insert(QStringLiteral("section"), supplied ? pick("上游", "上游", "Upstream")
                                                           : pick("下游", "下游", "Downstream"));
            rows.append(row);
        }
        return rows;
    }
    if (function == QLatin1String("flows")) {
        // Each missing step of the lookup gives an empty object, so an entity without figures for
        // the year simply yields no rows.
        const QJsonObject figures = dataset.value(QStringLiteral("financials"))
                                        .toObject()
                                        .value(entityId)
                                        .toObject()
                                        .value(year)
                                        .toObject();
        const QJsonObject flow = figures.value(QStringLiteral("flow")).toObject();
        for (auto it = flow.begin(); it != flow.end(); ++it) {
            // Currency and scale are stored once beside the flow, so they are copied into every
            // row to let each value be read alone.
            rows.append(QJsonObject{
                {QStringLiteral("label"), it.key()},
                {QStringLiteral("value"), it.value()},
                {QStringLiteral("currency"), figures.value(QStringLiteral("currency"))},
                {QStringLiteral("scale"), figures.value(QStringLiteral("scale"))},
                {QStringLiteral("year"), year},
            });
        }
        return rows;
    }
    if (function == QLatin1String("evidence"))
        return yearRows;
    // Every remaining function gets this summary. The relationship count follows the chosen year,
    // while entities and sources are counted over the whole dataset.
    rows.append(QJsonObject{{QStringLiteral("label"), pick("实体", "實體", "Entities")},
                            {QStringLiteral("value"), dataset.value(QStringLiteral("entities")).toArray().size()}});
    rows.append(QJsonObject{{QStringLiteral("label"), pick("当年关系", "當年關係", "Relationships in year")},
                            {QStringLiteral("value"), yearRows.size()}});
    rows.append(QJsonObject{{QStringLiteral("label"), pick("证据来源", "證據來源", "Evidence sources")},
                            {QStringLiteral("value"), dataset.value(QStringLiteral("sources")).toArray().size()}});
    for (const char* key : {"coverage", "queue", "status"}) {
        // Without this test an absent key would still be handed to group; skipping it keeps the
        // summary to what the dataset contains.
        if (!dataset.contains(QLatin1String(key)))
            continue;
        for (const QJsonValue& record : group(QLatin1String(key), dataset.value(QLatin1String(key))))
            rows.append(record);
    }
    return rows;
}

SupplyLayout supplyLayout(const QJsonObject& dataset, const QJsonArray& yearRows, const QString& function,
                          const QString& entityId, const QString& language)
{
    SupplyLayout layout;
    const bool network = function == QLatin1String("network");
    QHash<QString, int> layerColumn;
    const QJsonArray layers = dataset.value(QStringLiteral("layers")).toArray();
    for (int i = 0; i < layers.size(); ++i) {
        const QJsonObject layer = layers.at(i).toObject();
        // The column of a layer is its place in the layers array, so reordering that array moves
        // the columns.
        layerColumn.insert(layer.value(QStringLiteral("id")).toString(), i);
        // The network view gets no headings because its entities may sit at their own coordinates
        // instead of in columns.
        if (!network)
            layout.headings.append({TerminalRecords::scalar(layer.value(QStringLiteral("label")), language),
                                    QPointF(i * columnSpacing, 0)});
    }
    QHash<QString, QPointF> positions;
    QHash<QString, int> perLayer;
    for (const QJsonValue& element : dataset.value(QStringLiteral("entities")).toArray()) {
        const QJsonObject entity = element.toObject();
        const QString id = entity.value(QStringLiteral("id")).toString();
        const QJsonValue x = entity.value(QStringLiteral("x"));
        const QJsonValue y = entity.value(QStringLiteral("y"));
        QPointF at;
        // Both coordinates must be numbers, otherwise the entity takes a place in the column grid
        // even in the network view. The factors stretch x more than y: x 50 and y 40 become 450
        // and 200.
        if (network && x.isDouble() && y.isDouble()) {
            at = QPointF(x.toDouble() * 9, y.toDouble() * 5);
        } else {
            const QString layer = entity.value(QStringLiteral("layer")).toString();
            // An unseen layer starts at 0, so its first entity is at y 42, the next at 75, in
            // dataset order.
            const int k = perLayer.value(layer);
            perLayer.insert(layer, k + 1);
            at = QPointF(layerColumn.value(layer, 0) * columnSpacing, firstRow + rowSpacing * k);
        }
        // All positions must be stored before the loop over yearRows, which looks up both ends of
        // each link here.
        positions.insert(id, at);
        layout.nodes.append({id, entity.value(QStringLiteral("name")).toString(), at, id == entityId});
    }
    const bool chainOnly = function == QLatin1String("chain");
    for (const QJsonValue& element : yearRows) {
        const QJsonObject row = element.toObject();
        const QString from = row.value(QStringLiteral("from")).toString();
        const QString to = row.value(QStringLiteral("to")).toString();
        // The chain view drops links that do not touch the chosen entity, but the nodes added
        // above all stay.
        if (chainOnly && from != entityId && to != entityId)
            continue;
        // Only the exact status "disclosed" sets the flag; another status or a missing one leaves
        // it false.
        layout.links.append({positions.value(from), positions.value(to),
                             row.value(QStringLiteral("evidenceStatus")).toString() == QLatin1String("disclosed")});
    }
    return layout;
}
