#pragma once

#include <QJsonArray>
#include <QJsonObject>
#include <QList>
#include <QPointF>
#include <QString>

// The supply-chain dataset of the supply area: the check a dataset must pass before anything
// is shown, the years it covers, the rows of each view and the layout of its graph. Pure.

// True when the dataset may be shown: a known status, the financials object, the four arrays,
// unique non-empty entity ids and relationships between known entities with a year list.
bool validSeed(const QJsonObject& dataset);

// Every year named by the relationships and the financials, latest first (zero and below
// included, for the caller to leave out).
QList<int> supplyYears(const QJsonObject& dataset);

// The relationships that hold in the year, each with "upstream", "downstream" and, where the
// year's evidence names a known source, "source" set.
QJsonArray supplyYearRows(const QJsonObject& dataset, const QString& yearText);

// The part of an entity's ticker before its first blank or slash: the symbol it stands for.
QString tickerStem(const QString& ticker);

// The views: which show the graph and which the entity selector.
bool supplyShowsGraph(const QString& function);
bool supplyShowsEntities(const QString& function);

// The record rows of a view for the chosen entity and year.
QJsonArray supplyViewRows(const QJsonObject& dataset, const QString& function, const QString& entityId,
                          const QString& yearText, const QJsonArray& yearRows, const QString& language);

struct SupplyLayout {
    struct Heading {
        QString text;
        QPointF at;
    };
    struct Node {
        QString id;
        QString name;
        QPointF at;
        bool chosen = false;
    };
    struct Link {
        QPointF from;
        QPointF to;
        bool disclosed = false;
    };
    QList<Heading> headings;
    QList<Node> nodes;
    QList<Link> links;
};

// Where the graph views put headings, nodes and links.
SupplyLayout supplyLayout(const QJsonObject& dataset, const QJsonArray& yearRows, const QString& function,
                          const QString& entityId, const QString& language);
