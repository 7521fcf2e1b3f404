#pragma once

#include <QJsonObject>
#include <QString>

// Adding a community factor to the strategy or experiment in the editor. Pure: the page writes
// the returned document and shows the editor tab.
struct FactorAdmission {
    // Written back when `changed`.
    QJsonObject document;
    bool changed = false;
    // The editor tab is shown (the factor was added or the strategy already holds it).
    bool showEditor = false;
    // Why an experiment refuses the factor; empty otherwise.
    QString message;
};

// `dataSource` is the editor's data source and `experiment` the experiment it holds (for the
// frozen financial states). `freshId` names the entry in an asset-return study, where the same
// factor may be added more than once.
FactorAdmission admitFactor(const QJsonObject& document, const QJsonObject& factor, const QString& dataSource,
                            const QJsonObject& experiment, const QString& freshId);
