#pragma once

#include <QDate>
#include <QJsonArray>
#include <QJsonObject>
#include <QList>
#include <QString>
#include <QStringList>

// The widget-free rules of frozen research datasets: the preparation request a choice of
// sources makes, the identity record of a dataset, its admission for research and the
// experiment that binds a new research to it.
namespace DatasetBinding {

// What the sources dialog holds when a plan is asked for.
struct Choice {
    QString name;                    // dataset name as typed
    QJsonObject market;              // the chosen market source item
    QStringList symbols;             // ticked securities
    QString start, end;              // "yyyyMMdd"
    QList<QJsonObject> financial;    // ticked financial input items, in list order
    bool graph = false;
    QString profile;
};

// The plan request without "requestId", or an empty object with `error` set.
QJsonObject planRequest(const Choice& choice, QString* error);

// The QDate of a "yyyyMMdd" text; invalid for anything else.
QDate parseDay(const QString& text);

// A frozen dataset reference names a research dataset by a non-nil UUID and a lower-case
// content digest.
bool validIdentity(const QJsonObject& ref);
// Its "version" when that is a whole JSON number, else 0.
int versionOf(const QJsonObject& ref);
// A dataset's identity record passes the local check (identity and the version of the
// flavour: 3 for graph datasets, 1 or 2 otherwise).
bool validRef(const QJsonObject& ref, bool graph);

// The admission profile the detail D of a dataset admits for the model ("auto" or "ridge"),
// or an empty text.
QString admission(const QJsonObject& detail, const QString& model);

// The experiment {"strategy", "datasetBinding"} for an admitted dataset detail, or an empty
// object when its scope or states are incomplete.
QJsonObject experiment(const QJsonObject& detail, const QString& model, const QString& profile,
                       const QString& workspaceId, const QJsonArray& definitions);

}  // namespace DatasetBinding
