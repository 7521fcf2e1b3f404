#pragma once

#include <QJsonObject>
#include <QString>

// What saving an experiment sends besides its document, decided before anything is sent. Pure.

// The experiment's own document: its "strategy", or its "spec" when that is empty.
QJsonObject experimentBase(const QJsonObject& experiment);

// The binding part of the save and run requests (frozen reference, admission profile, universe
// snapshot), or the message that stops the save. `workspaceId` is the page's quant workspace.
struct ExperimentPlan {
    QJsonObject bindingPart;
    QString error;
};
ExperimentPlan planExperiment(const QJsonObject& experiment, const QJsonObject& document, const QString& dataSource,
                              const QString& workspaceId, bool run);
